#pragma once

// The OAI page of the search page: a repository harvested packet by packet.
// The page worker fetches the packets and follows the resumption tokens; each
// packet is run through the page's style sheet and imported into the result
// list here, on the window's thread, in the order the packets came.

#include "mainwindow/WindowHooks.h"
#include "mainwindow/uSearchPage.h"

#include <QObject>

#include <deque>

class QFileDialog;
class TRecordPage;
class TResultPage;
class TSRU;
class TWebPageWorker;
class TZ3950;
class TZ3950Thrd;

class TOaiPage : public QObject
{
public:
    // What a harvest asks of the window beyond the pages.
    struct THooks
    {
        // The window's search state as a harvest begins: where the results
        // come from, no conversion refused yet.
        std::function<void()> BeginHarvest;
        // The XML source pane's text read (TXmlPanels::ProcessXmlSource) and
        // its records imported into the list (TXmlPanels::BCopyToGridClick).
        std::function<bool(const QString &)> ProcessXmlSource;
        std::function<void()> CopyToGrid;
        // The entries imported so far handed over as at the end of a search.
        std::function<void()> HandOverImport;
        // A text of the main window's rows by its id.
        std::function<QString(const QString &)> MainText;
    };

    // Z3950 takes the records; SRU lends its HTTP options; the runner's list
    // keeps the packets imported before the current one; fileDialog is the
    // window's shared file dialog.
    TOaiPage(TSearchPage &page, TRecordPage &record, TResultPage &results, TZ3950 &z3950, TSRU &sru,
             TZ3950Thrd &runner, TWebPageWorker &worker, QFileDialog &fileDialog,
             TWindowHooks window, THooks hooks);

    // "Lancer": harvests the page's repository from its token (or from the
    // start), packet by packet, into the result list.
    void bSearchOAIClick();
    // "Stop": the harvest ends after its current packet, whose records stay.
    void BStopClick();
    // Fills the address, verb, format and set from the chosen site's profile.
    void cOaiSitesClick();
    // "...": chooses the style sheet, kept in "oai.ini" when there is one.
    void TntButton1Click();

private:
    struct TOaiPacket
    {
        int number = 0;
        QString xml; // null: none (the harvest's end)
        QString token;
    };
    void OaiPacketArrived(TOaiPacket packet);
    void ImportOaiPacket(const TOaiPacket &packet);
    void EndHarvest();

    TSearchPage &m_page;
    TRecordPage &m_record;
    TResultPage &m_results;
    TZ3950 &m_z3950;
    TSRU &m_sru;
    TZ3950Thrd &m_runner;
    TWebPageWorker &m_worker;
    QFileDialog &m_fileDialog;
    TWindowHooks m_window;
    THooks m_hooks;
    TSearchPage::TOaiWidgets m_ui;

    std::deque<TOaiPacket> fOaiPending;
    bool fOaiBusy = false;   // a packet is being imported
    bool fOaiEnded = false;  // the worker has ended; the end waits for the packets
    bool fOaiFailed = false; // a packet could not be imported
    QString fOaiEnd;         // what ended the harvest, when not its last packet
};
