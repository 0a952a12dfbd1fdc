#pragma once

// The authority control of the record page: the headings of MemoX looked up
// in the authority site on the lookups' own thread, the candidates in the
// panel's section list LBA, a candidate applied by a double-click and a
// replaced line restored from the menu; and the web check of the name
// headings (GND or IdRef) in the window TFCheckAuthorities.

#include "mainwindow/WindowHooks.h"
#include "search/AuthorityCheck.h"

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QTabWidget;
class QTreeWidgetItem;
class TFCheckAuthorities;
class TRecordPage;
class TZ3950;

class TAuthorityPanel : public QObject
{
public:
    // What the authority control asks of the window beyond the record page.
    struct THooks
    {
        // The current entry selected into the record page.
        std::function<void()> SelectRecord;
        // The HTML view of MemoX made again.
        std::function<void()> LoadBrowser;
        // The window of the web check's candidates (made with the window's
        // dialogs, after the panel).
        std::function<TFCheckAuthorities *()> CandidatesWindow;
        // A text of the main window's rows by its id.
        std::function<QString(const QString &)> MainText;
    };

    // z3950 is the main search (the current entry, the authority site and
    // the option that checks every selected record); za keeps the lines a
    // candidate replaced (its Caddy); pages holds the record page; check is
    // "Autorités", webCheck the web check's button.
    TAuthorityPanel(TRecordPage &record, TZ3950 &z3950, TZ3950 &za, QTabWidget &pages,
                    QAction &check, QAction &webCheck, TWindowHooks window, THooks hooks);

    // "Autorités": the headings of MemoX looked up in the authority site;
    // the candidates fill the panel's section list LBA.
    // Both return at once; the panel is filled once the look-up has ended,
    // and then runs after it (at once when nothing is looked up).
    void aAuthorityExecute(const std::function<void()> &then = {});
    void ShowAuthority(const std::function<void()> &then = {});
    // An authority look-up is under way (what it finds is not shown yet).
    bool AuthorityBusy() const;
    // A candidate (section, candidate) applied: its authority line replaces
    // the heading's line in MemoX.
    void RestoreAuthority(int SectionIdx, int subitemidx);
    // "Rétablir": the selected candidate's line as it was before its
    // replacement.
    void Rtablir1Click();
    // The web check of MemoX's name headings in the authority site (GND or
    // IdRef), its candidates in the window TFCheckAuthorities.
    void BAuthorityClick();
    void SearchAuthorities(const QString &Site);
    // Where the authority lookups go: the settings of the main search.
    authority::TSettings AuthoritySettings() const;

private:
    // The list's handlers and the menu of a candidate.
    void SetUpAuthority(QAction &check, QAction &webCheck);
    // The line index and candidate of a candidate item ("candidate@index").
    static int AuthorityLineIndex(const QTreeWidgetItem *item);
    static QString AuthorityCandidate(const QTreeWidgetItem *item);
    // The section of a heading line (tag + " " + text) and its marks.
    void MarkAuthoritySection(QTreeWidgetItem *section, int mark);
    // Line index of MemoX rewritten, unless it is no longer expected (the
    // cataloguer edited it) or the record is cut for the display.
    bool ReplaceMemoXLine(int index, const QString &expected, const QString &line);
    // The web check's candidates into the window TFCheckAuthorities.
    void ShowWebCheck(const authority::TWebCheck &check, const QStringList &lines,
                      const QString &Site);

    TRecordPage &m_record;
    TZ3950 &m_z3950;
    TZ3950 &m_za;
    QTabWidget &m_pages;
    TWindowHooks m_window;
    THooks m_hooks;
    // The lookups' thread.
    std::unique_ptr<authority::TAuthorityWorker> fAuthorityWorker;
    // MemoX's lines as the web check searched them, kept as they are
    // changed, so that an edited line is not overwritten.
    QStringList fWebCheckLines;
};
