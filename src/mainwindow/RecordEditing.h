#pragma once

// The commands on the record of the record page: its conversion to the local
// format with the site's scripts, the ISBN checks, a record pasted from the
// clipboard, the user's macros, the sorting of its lines and its leader, the
// character-set tools of the XML page and the transliteration of the field
// grid.

#include "mainwindow/WindowHooks.h"

#include <QObject>

#include <functional>
#include <optional>

class IMainWindow;
class QAction;
class QTabWidget;
class QWidget;
class TRecordCopy;
class TRecordPage;
class TResultPage;
class TSearchPage;
class TSRU;
class TZ3950;
class TZ3950Thrd;

class TRecordEditing : public QObject
{
public:
    // The window's actions of the same names.
    struct TActions
    {
        QAction *aTransform = nullptr;
        QAction *ISBNValidate = nullptr;
        QAction *aPasteFromClipboard = nullptr;
        QAction *aHelpMacro = nullptr;
        // The record actions that follow MemoX's text.
        QAction *aSort = nullptr;
        QAction *aDoubling = nullptr;
        QAction *aFusion = nullptr;
        // The record actions that a leader written by the combos turns on.
        QAction *aTranslitterate = nullptr;
        QAction *aCopyRecord = nullptr;
    };
    // What the commands ask of the window beyond the pages.
    struct THooks
    {
        // A text of the main window's rows by its id.
        std::function<QString(const QString &)> MainText;
        // The results come from an OAI harvest: a refused record is dropped
        // without a word.
        std::function<bool()> FromOAI;
        // A script refused the record being converted (ExportCanceled).
        std::function<void()> Refused;
        // A paste starts: no refusal yet, and its results come neither from
        // an OAI harvest nor from an SRU search.
        std::function<void()> BeginPaste;
        // The HTML view of MemoX made again, or emptied.
        std::function<void()> LoadBrowser;
        std::function<void()> EmptyBrowser;
        // The record copy taken back from the field grid's edit.
        std::function<void()> LoadMemoResult;
        // The received text shows the record copy.
        std::function<void()> ShowCopy;
        // The current record saved into its entry ("Enregistrer").
        std::function<void()> SaveRecord;
    };

    // z3950 holds the results and the record object; the paste empties the
    // runner's list and sru's results unless it merges; recordCopy is the
    // list page's current record; window parents the ISBN checker and owns
    // the macro keys F2 to F5, forDialogs is the window as the checker sees
    // it; pages holds the record page.
    TRecordEditing(TRecordPage &record, TResultPage &results, TSearchPage &search, TZ3950 &z3950,
                   TZ3950Thrd &runner, TSRU &sru, TRecordCopy &recordCopy, IMainWindow &forDialogs,
                   QWidget &window, QTabWidget &pages, const TActions &actions, TWindowHooks hooks,
                   THooks editing);

    // Set by the export dialog while it is open: a site that the site box
    // lacks is then taken from Z3950's HostName.
    bool ExportDialogOpen = false;
    // Converts MemoX to the local format of the site named in cSite (its
    // rules, UNIMARC or INTERMARC conversion, its scripts) and writes the
    // result back to MemoX; ExportCanceled tells whether a script refused
    // the record. No stored entry changes.
    void aTransformExecute(QObject *Sender = nullptr);
    // Converts a record's lines, as the record page's memo shows them (see
    // recorddisplay::LinesAsShown), to the local format into the memo; returns
    // the lines it shows then (none when a script refused the record), or
    // nothing when the record was not converted (no site to convert by, an
    // error said) and the memo shows it as it was.
    std::optional<QStringList> TransformLines(QStringList lines, QObject *Sender = nullptr);
    // The ISBN checker, modal.
    void ISBNValidateClick();
    // "Coller": one record from the clipboard (MARC text copied from a
    // catalogue's display, an ISO 2709 or MARCXML record) into a new result
    // list, or into the current one when results are merged.
    void aPasteFromClipboardExecute();
    // A paste needs the site of its record: without one in the site box,
    // "Source?" and the box dropped down; false then.
    bool PasteSiteChosen();
    // MARC text copied from a web display made MARC text lines (CR LF
    // between them): tags alone on their lines joined to their data, the
    // header lines before 001 dropped (the leader kept when they hold one),
    // indicators put side by side.
    static QString NormalizePastedMarc(const QString &text);
    // A text decoded as Windows-1252 that was UTF-8 made right again; any
    // other text comes back as it is.
    static QString RepairUtf8ShownAsAnsi(const QString &text);
    // F2 to F5: the user's macro inserted at MemoX's caret ("#" between the
    // fields it adds), the lines sorted with the leader line first.
    void MacroKey(int number);
    void aHelpMacroExecute();
    // MemoX's text decides which record actions can run.
    void MemoXChange();
    // "Trier": MemoX's lines sorted for display (TfMain::SortedRecordLines)
    // and written back; the HTML view follows.
    void aSortExecute();
    // The record-type and level combos write the leader.
    void CTypeChange();
    // "Modifier le leader": the leader asked for, shown and given to the
    // current entry.
    void Modifierleleader1Click();
    // The character-set tools of the XML page, on the whole text of MXML.
    void XmlToolClick(const QString &tool);
    // A transliteration file's pairs applied to the field grid's selection.
    void MyOnClick(const QString &fileName);
    // One line transliterated: every left side becomes the right side,
    // except a subfield code equal to the left side.
    static QString TransliterateLine(const QString &line, const QString &left,
                                     const QString &right);
    // One "ISBN ... invalid" message for each bad ISBN of the lines' 020s.
    void CheckRecordISBNs(const QStringList &lines);

private:
    // Connects the editing and conversion actions.
    void SetUpRecordEditing();
    // The profile's scripts on the work list L of a conversion (its leader
    // line taken off into leader); false when a script refused the record.
    bool RunSiteScripts(QStringList &L, QString &leader);
    QString MainText(const QString &id) const { return m_hooks.MainText(id); }

    TRecordPage &m_record;
    TResultPage &m_results;
    TSearchPage &m_search;
    TZ3950 &m_z3950;
    TZ3950Thrd &m_runner;
    TSRU &m_sru;
    TRecordCopy &m_recordCopy;
    IMainWindow &m_forDialogs;
    QWidget &m_parent;
    QTabWidget &m_pages;
    TActions m_actions;
    TWindowHooks m_window;
    THooks m_hooks;
};
