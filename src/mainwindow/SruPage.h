#pragma once

// The SRU page of the search page: one web site searched at a time through
// the window's web-search component, its pages fetched by the page worker so
// that the window stays usable and "Stop" is heard; the index lists of the
// site's explain file; the last site used kept in the user's settings.

#include "mainwindow/WindowHooks.h"
#include "mainwindow/uSearchPage.h"

#include <QObject>

class QAction;
class QStatusBar;
class TRecordList;
class TRecordPage;
class TResultPage;
class TSRU;
class TWebPageWorker;
class TZ3950;
class TZ3950Thrd;
struct TSruProgress;

class TSruPage : public QObject
{
public:
    // What a search of the page changes in the window's own state.
    struct THooks
    {
        // The record panels emptied for a search: the received text and the
        // record copy, and the field grid unless the results are merged.
        std::function<void(bool merge)> ClearRecord;
        // The window's search state as a search of the page begins: the order
        // to put back, where the results come from, the tree not expanded.
        std::function<void()> BeginSearch;
        // The sort window's order and filters (its locations too) into the
        // main search.
        std::function<void()> ApplyFilter;
        // The wait window's summary of the search: emptied, or a line added.
        std::function<void()> ClearSearchSummary;
        std::function<void(const QString &)> AppendToSummary;
        // "Supprimer Filtre et tri..." of the page.
        std::function<void()> SuppressFilter;
    };

    // Z3950 holds the results; SRU searches for it, SRUAlign for the
    // alignment lookups; the status bar's pop-up copies the address of the
    // request shown in panel 3 (copyUrl).
    TSruPage(TSearchPage &page, TRecordPage &record, TResultPage &results, TZ3950 &z3950, TSRU &sru,
             TSRU &sruAlign, TZ3950Thrd &runner, TWebPageWorker &worker, QStatusBar &statusBar,
             QAction &copyUrl, TWindowHooks window, THooks hooks);

    // Copies the SRU page's indexes, terms, operators and maximum (plus the
    // entries listed, for a merged search) into SRU; isHeadingOrNot marks a
    // search for headings.
    void BuildSRUQuery(bool isHeadingOrNot);
    // The SRU page's "Lancer" (and Enter in its terms): one web search of
    // the page's site on the page worker; the results join the list.
    void BLaunchSRUClick();
    // Makes the page's site current: its address, "Marc complet", and the
    // index lists of its explain file; bySender: the cataloguer chose it.
    void CSRUSitesClick(bool bySender);
    // "Stop" of the SRU page: the search ends after its current page.
    void BCancelClick();
    // The record and count events of a web search (the page's, SRU's and
    // SRU_ALIGN's): status panels 1 and 3, and the hit count.
    void SRUGetRecord(const TSruProgress &p);
    void SRUGetRecordNumber(const TSruProgress &p);

private:
    void SRUPageShown();
    void SRUPageLeft();
    void SRUSearchDone(TRecordList &entries, const TSruProgress &p, const QString &error);
    void CopySRUURLExecute();

    TSearchPage &m_page;
    TRecordPage &m_record;
    TResultPage &m_results;
    TZ3950 &m_z3950;
    TSRU &m_sru;
    TZ3950Thrd &m_runner;
    TWebPageWorker &m_worker;
    QStatusBar &m_statusBar;
    TWindowHooks m_window;
    THooks m_hooks;
    TSearchPage::TSruWidgets m_ui;
};
