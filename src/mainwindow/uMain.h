#pragma once

// The main window and the program's shell: its creation, window events,
// message dialog ShowMyMessage, status bar, shell commands and closing
// (uMain.cpp); the first showing with its start-up steps on the splash
// (uMain_startup.cpp); the version check (uMain_version.cpp); Initialize,
// which (re)loads every setting and hands the mapping tables to the engine,
// the language menu, fonts and application style (uMain_settings.cpp).
// The pages (search, list, record) are widgets of their own; the commands on
// them come with their own modules.

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include "dialogs/uSplash.h"
#include "mainwindow/WindowHooks.h"
#include "platform/ClientDataSet.h"
#include "platform/Job.h"
#include "search/RecordCopy.h"
#include "search/SearchRequest.h"

#include <functional>
#include <memory>

#include "ui_uMain.h"

class QLabel;
class QModelIndex;
class TDelivery;
class TRequestFiles;
class TEnrichment;
class TFileImport;
class TfBrowse;
class TfConfig;
class TfExportDLG;
class TfFilter;
class TfFilterRecord;
class TfImportDLG;
class TfWaitForResults;
class TAuthorityPanel;
class TFCheckAuthorities;
class TFGoogle;
class TFVericat;
class TJsonPanel;
class IMainWindow;
class IRecordMemo;
class ITextBox;
class TCurrentRecord;
class TRecordEditing;
class TRecordPage;
class TResultActions;
class TResultPage;
class TResultTreePanel;
class TSearchPage;
class TSRU;
class TSruPage;
class TOaiPage;
class TWebPageWorker;
class TXmlPanels;
class TValidation;
class TZ3950;
class TZ3950Thrd;
struct TZ3950ThrdEvent;
enum class TSortType : quint8;

class TfMain : public QMainWindow
{
    Q_OBJECT

public:
    // The program's version, shown in the caption and compared with the
    // version file of the web site.
    static QString Version();
    // How long the version check may take.
    static constexpr int VersionCheckTimeoutMs = 5000;

    // The window's creation: the search components, the lock, the pages;
    // 1150 x 780 pixels, the record page shown.
    explicit TfMain(QWidget *parent = nullptr);
    ~TfMain() override;

    Ui::TfMain ui;
    TRecordPage *RecordPage = nullptr;
    TResultPage *ResultPage = nullptr;
    TSearchPage *SearchPage = nullptr;

    // --- search components ---
    std::unique_ptr<TZ3950> Z3950;   // holds the result list and the current record
    std::unique_ptr<TZ3950> ZA;      // authority searches
    std::unique_ptr<TZ3950> Z;       // scratch: pasting, headings, alignment lookups
    std::unique_ptr<TZ3950> Z_CADDY; // the basket of kept records
    std::unique_ptr<TSRU> SRU;       // web searches of Z3950
    std::unique_ptr<TSRU> SRU_ALIGN; // web searches of Z
    // The multi-site search runner; destroyed first, which stops its workers.
    std::unique_ptr<TZ3950Thrd> Z3950Thrd;
    // The scratch profile tables of the basket's record and of the main
    // search's.
    TClientDataSet CDSTemp;
    TClientDataSet CDSTEMP;

    // --- fields of the shell ---
    // The current entry's record as the list page shows it: read from the
    // entry, or as the grid gives it back; it feeds the field grid and the
    // copy and save actions, and goes back into the entry only when changed.
    TRecordCopy RecordCopy;
    bool firstLog = true;
    QString CptName; // the user name; names the user's record file
    QString IP;
    QString GoogleURL;
    QString AmazonURL;
    QString SummaryZone;
    QString CDTitlesZone;
    bool IsVirtuaPresent = true;
    // The record the last merge fetched has a 040 naming the main search's
    // site (the feeding then leaves the client's 040 alone).
    bool Code040Exists = false;
    bool administrator = false;
    // The command line's unattended-export switches.
    bool forAutoExport = false;
    QString StyleSheetForAutoExport;
    QString IndexfileForAutoExport;
    QString DefFileForAutoExport;
    QString CustomNodesForAutoExport;
    QString ExportFormat;
    // The unattended export wrote its output.
    bool AutoExportWritten = false;
    // The exit statuses of an unattended run.
    enum UnattendedStatus : int {
        UnattendedWritten = 0, // the export was written
        UnattendedExportFailed = 1,
        UnattendedRequestUnreadable = 2, // the request file could not be read
        UnattendedLaunchRefused = 3,     // no site ticked or no word
        UnattendedAllSitesFailed = 4,    // no site could answer
        UnattendedAlreadyRunning = 5,    // another instance runs
        UnattendedSomeSitesFailed = 6,   // written, without the sites that failed
    };
    // After the command line: launches the search of the request loaded;
    // the window closes at once when the request failed to load or the
    // launch was refused.
    void RunUnattended();
    // What the unattended run ends with.
    int UnattendedExitStatus() const;
    // The export dialog while it is open.
    TfExportDLG *fExportDLG = nullptr;
    // The arguments the program was started with (without the program).
    QStringList CommandLine;
    // The command line asks for an unattended export: its first argument is
    // a switch. Known before the command line is read.
    bool AutoExportRequested() const;

    // Loads every setting; false when the installation's ini file is missing
    // (the reason is in the search component's log).
    bool Initialize();
    // With a translation file loaded, the language of the user's settings
    // becomes active (1 when it cannot be read).
    void GetLanguage();
    // Keeps a language (not 0) in the user's settings.
    void SetLanguage(int Lang);
    void LoadFontsAndStyle();
    // The application style number (of the configuration's style box).
    int AppStyle() const { return fAppStyle; }
    void SetAppStyle(int style);
    // Gives the style to the window's parts, when the window is visible.
    void AppStyleChange();
    // Shows an HTML text in the window's message dialog and waits for it to
    // be closed. Text from outside must be escaped (EscapeForMessage).
    void ShowMyMessage(const QString &s);
    static QString EscapeForMessage(const QString &text);

    // --- the result tree (ResultTreePanel.cpp) ---
    // (TTWExpanded, SaveSortResult, FromOAI and FromSRU are the search's.)
    // The tree built from the result list, and the commands that need results.
    std::unique_ptr<TResultTreePanel> ResultTree;
    void SetUpResultTree();
    // The list page's panels of the current record emptied (received text,
    // record copy, short display, field grid).
    void ClearRecordPanels();

    // --- result-list actions (ResultActions.cpp) ---
    // The basket and the commands on the result list and its current entry.
    std::unique_ptr<TResultActions> ResultActions;

    // --- the current record (uRecordPage.cpp) ---
    // The moves from entry to entry and the cover (CurrentRecord.cpp).
    std::unique_ptr<TCurrentRecord> CurrentRecord;
    // A node of the tree became current (a group node passes it on to its
    // first child).
    void TTWChange(const QModelIndex &node);
    // Shows the current entry (ActiveRecord) on the list page, and selects it
    // into the record page when that page is shown. Gives the entry's lines
    // as it read them (none after an index scan).
    QStringList Navigate();
    void ShowRecordNumber();
    // The list page's panels from entry id (1-based); gives the entry's lines
    // as it read them.
    QStringList ShowRecord(int id);
    // The current entry becomes the record of the record page.
    void aSelectNoticeExecute(QObject *Sender = nullptr);
    // The profile of the site named in cSite loaded into the record object.
    void cSite2Click();
    // The field grid filled from MARC text lines (TResultPage::LoadGrid),
    // with a row for each line of the record copy at least.
    void LoadGrid(const QStringList &S);
    // The record copy (changed by the cataloguer's edit) and MResultRec
    // rebuilt from the grid.
    void LoadMemoResult();
    // The HTML view of MemoX (or, with isXML, the answer file of a delivery).
    void LoadBrowser(bool isXML);
    void EmptyBrowser();
    // The lines of a record sorted for display: the leader line first, exact
    // duplicates once, blank lines dropped.
    static QStringList SortedRecordLines(const QStringList &lines);
    void aSaveRecordExecute();
    void aDeleteZoneExecute();
    void aCopyMarcGridExecute();
    // The grid's in-place editing ended: a pending change is saved or
    // dropped, as the cataloguer answers.
    void SGEditingDone();

    // --- book data and CD titles (Enrichment.cpp) ---
    std::unique_ptr<TEnrichment> Enrichment;

    // --- editing and converting the record (RecordEditing.cpp) ---
    std::unique_ptr<TRecordEditing> RecordEditing;
    // --- validation (Validation.cpp) ---
    std::unique_ptr<TValidation> Validation;

    // Status bar panels 0 to 3.
    QString StatusPanel(int index) const;
    void SetStatusPanel(int index, const QString &text);
    void ShowFilterMark(bool on);
    // The "Proxy on" label above the pages.
    void ShowProxyOn(bool on);
    // The configuration's chosen font on the record's texts and the first
    // two search terms at once, named in status panel 2.
    void ShowChosenFont(const QString &family, int size);
    // Appends the separator and the version in parentheses to the caption,
    // unless the caption holds the version already.
    void ShowVersionInCaption(const QString &separator);

    // The user name as it names a file: letters, digits, ".", "_" and "-".
    static QString UserFileName(const QString &name);

    // True once the first showing's steps are over.
    bool StartupDone() const { return fStartupDone; }
    // The splash while start-up runs, else null.
    TfSplash *Splash() const { return fSplash; }
    // The window as the dialogs see it, given to those that need it when
    // they are created.
    IMainWindow &ForDialogs() { return *fForDialogs; }

    // The windows the main window owns for the whole run: made once it
    // exists (CreateDialogs), in the order of start-up, and destroyed before
    // it, in the reverse order. Null before CreateDialogs.
    void CreateDialogs();
    std::unique_ptr<TfWaitForResults> fWaitForResults;
    std::unique_ptr<TfConfig> fConfig;
    std::unique_ptr<TfFilter> fFilter;
    std::unique_ptr<TfFilterRecord> fFilterRecord;
    std::unique_ptr<TFVericat> FVericat;
    std::unique_ptr<TfImportDLG> fImportDLG;
    std::unique_ptr<TfBrowse> fBrowse;
    std::unique_ptr<TFGoogle> FGoogle;
    std::unique_ptr<TFCheckAuthorities> FCheckAuthorities;

    // --- searching (uMain_search.cpp) ---

    // The sort order before a search (the result tree puts it back).
    TSortType SaveSortResult{};
    bool FromOAI = false;
    bool FromSRU = false;
    bool FromHeadings = false;
    bool ExportCanceled = false;
    bool TTWExpanded = false;

    // --- the SRU and OAI pages (SruPage.cpp, OaiPage.cpp) ---
    std::unique_ptr<TSruPage> SRUPage;
    std::unique_ptr<TOaiPage> OAIPage;
    // The worker fetching SRU pages and OAI packets.
    TWebPageWorker *WebPages() const { return fWebPages; }

    // The launch (the button "Lancer", Enter in a term): checks the input,
    // resets the results (unless they are to be merged), builds the query
    // and hands each ticked site out.
    void bLaunchClick();
    // Terms, criteria and operators of the page into Z3950.
    void BuildZ3950Query();
    // The Bib-1 options of the option combos into Option1-Option3 of Z3950.
    void SetQueryOptions();
    // The sort window's order and filter into a search component.
    void ApplyFilter(TZ3950 &Z);
    // Each ticked site to the runner, or its index scanned at once.
    void SearchZ3950Local();
    // "Nouvelle recherche": the whole search back to its start.
    void aEmptyExecute();
    // "Supprimer Filtre et tri...": the options, the order and the filters
    // back to none.
    void BSuppressFilterClick();
    // One of the page's search options is on (for the sort window's filter
    // state).
    bool SearchOptionsSet() const;
    // From a launch that handed a site out until its results are handed
    // over (or the search is stopped).
    bool SearchRunning() const;

    // One progress message of a search, a copy of its parts: the site's row
    // of the progress window (fixed when the site was handed out), its name,
    // and its hit count or the number of the record being added.
    struct TSearchProgress
    {
        enum Kind { Hits, Record };
        int Row = 0;
        QString Site;
        Kind What = Hits;
        quint32 Value = 0;
    };
    // One progress message: the site's row shows its hits, its bar moves.
    void WMSearchProgress(const TSearchProgress &progress);

    // Handlers of the runner's events.
    void Z3950ThrdBeginSearch(const TZ3950ThrdEvent &e);
    void Z3950ThrdGetRecordNumber(const TZ3950ThrdEvent &e);
    void Z3950ThrdRenderRecord(const TZ3950ThrdEvent &e);
    void Z3950ThrdEndSearch(const TZ3950ThrdEvent &e);
    void Z3950ThrdError(const TZ3950ThrdEvent &e);
    void Z3950ThrdThreadException(const TZ3950ThrdEvent &e);
    // All sites have ended: the collected records go to Z3950.
    void Z3950ThrdSearchDone();
    // The runner's entries move to Z3950's list, which is then shown as the
    // result tree (or saved to a file, or kept undisplayed, as the search
    // page's options say); a scan's lines go to the received-record pane.
    void HandOverResults(bool scan);
    // Handlers of Z3950's own events.
    void Z3950BeginSearch();
    void Z3950CheckFile(const QString &Site);
    void Z3950DownloadFile(const QString &Site);

    // --- search request files (RequestFiles.cpp) ---
    std::unique_ptr<TRequestFiles> RequestFiles;

    // --- shell commands ---
    void aConfigurationExecute();
    // "Z39.50 connection test": the connection-test window, modal.
    void aConTestExecute();
    // The script editor, shown modally.
    void aModifyExecute();
    void AboutClick();
    void aHTMLHelpExecute();
    void Quitter1Click();
    void W7ToolButton1Click();
    // A language of the menu: made active, its item checked, kept.
    void LanguageClick(int language);
    // Page change of the pager: the list page's record actions (selection,
    // headings, go-to) only on the list page, the record page's (client,
    // duplicates, merge, authorities, validation) only on the record page,
    // each only with a received record; a running search keeps them as
    // they are.
    void PControlChange(int index);
    // Actions by name, on or off; those whose commands are not built yet
    // are left out.
    void SetActionsEnabled(const QStringList &names, bool on);

    // --- importing record files (FileImport.cpp) ---
    std::unique_ptr<TFileImport> FileImport;

    // --- the JSON and XML panels (JsonPanel.cpp, XmlPanels.cpp) ---
    std::unique_ptr<TJsonPanel> JsonPanel;
    std::unique_ptr<TXmlPanels> XmlPanels;

    // --- authority control (AuthorityPanel.cpp) ---
    std::unique_ptr<TAuthorityPanel> Authority;

    // --- delivery to the cataloguing system (Delivery.cpp) ---
    std::unique_ptr<TDelivery> Delivery;

    // --- tools (uMain_tools.cpp) ---
    // "Doubles": the current record checked against the target catalogue.
    void aDoublingExecute();
    // "Recherche par liste": the batch lookup window, modal.
    void aHLISOExecute();
    // "Headings": the headings list of the result records, modal.
    void Aliases1Click();

Q_SIGNALS:
    // A start-up step written on the splash.
    void startupStep(const QString &text);
    // The first showing's steps are over.
    void startupFinished();
    // The version check has answered (and the window said so if it had to).
    void versionChecked();
    // The window was closed; the program ends.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The import of record files, made with what it asks of the window
    // (uMain_import.cpp).
    void MakeFileImport();
    // The delivery, made with what it asks of the window (uMain_virtua.cpp).
    void MakeDelivery();
    // The JSON and XML panels (uMain_panels.cpp).
    void SetUpRecordViews();
    // The editing and conversion of the record, made with what they ask of
    // the window (uMain_edit.cpp).
    void MakeRecordEditing();
    // The moves from entry to entry, made with what they ask of the window
    // (uMain_current.cpp).
    void MakeCurrentRecord();
    // Connects the result tree and the record panels (uRecordPage.cpp).
    void SetUpRecordPanels();
    void MResultChange();
    // The record copy and MResultRec take the lines, as MResultChange would
    // with the grid left as it is; ShowReceived also fills the grid from
    // them.
    void SetReceivedText(const QStringList &lines);
    // MResultRec shows the record copy, and the copy action follows it.
    void ShowCopy();
    void ShowReceived(const QStringList &lines);
    // The selection of the current entry whose lines (as received) were
    // read already: a record of megabytes is read and split once.
    void SelectRecord(const QStringList &receivedLines, QObject *Sender);
    // Ok or No to a question in the window's message dialog; true for Ok.
    bool AskOkNo(const QString &text, const QString &objectName);
    // Book data and CD titles, made with what they ask of the window
    // (uMain_enrich.cpp).
    void MakeEnrichment();
    void FormShow();
    void FormClose();
    // What the log holds now counts as told: closing does not show it again.
    void MarkLogTold();
    void FormActivate();
    void FormResize();
    void StartVersionCheck();
    void VersionChecked(bool ok, const QString &text, const QString &domain, const QUrl &folder);
    void FindUserName();
    void ReadCommandLine();
    // An argument written as a switch: a dash of any kind, then a letter.
    static bool IsSwitchLike(const QString &argument);
    void ShowStartPage();
    void OpenAddress(const QString &address);
    void CheckLanguageItem();
    void Pause(int milliseconds);
    void SplashStep(const QString &text, int pauseBefore = 0, int pauseAfter = 0);
    QString MainText(const QString &id) const;

    // The basket, the list's actions and their menus (uMain_results.cpp).
    void SetUpResultActions();
    // Searching (uMain_search.cpp).
    void SetUpSearch();
    // The SRU and OAI pages and the hooks of the pages' drivers
    // (uMain_panels.cpp).
    void SetUpWebPages();
    TWindowHooks PageHooks();
    TWebPageWorker *fWebPages = nullptr;
    // Why the unattended run ended before its export (0: it did not).
    int fUnattendedFailure = 0;
    // Some site of the last search answered, with records or without.
    bool SomeSiteAnswered() const;
    // Cancels a running search; what it collected is dropped and nothing
    // of it reaches the windows afterwards.
    void StopSearch();
    void EndSearchState();
    // "Stop" of the progress window.
    void StopSites();
    void SetBusyCursor(bool busy);
    void cbSortChange(int index);
    void aFilterExecute();
    int ProgressRow(const QString &site) const;
    // A site's failure: its line (the site and the reason) in the progress
    // window's error list and, elided, in the site's row, whose bar goes;
    // kept for the hand-over, which names every failed site.
    void ShowSiteError(const QString &site, const QString &line);
    // After the hand-over: the failed sites with their reasons in the
    // status line, or in a message when no record came back; "0 rec." only
    // when a site answered.
    void ReportSearchOutcome();

    // The splash, a child of the window while start-up runs.
    TfSplash *fSplash = nullptr;
    std::unique_ptr<IMainWindow> fForDialogs;
    // The start page last shown, so that a change of language shows it in
    // the new one while it is still there.
    QUrl fStartPage;
    std::unique_ptr<IRecordMemo> fMemoX;
    std::unique_ptr<ITextBox> fLangBox;
    std::unique_ptr<ITextBox> fCountryBox;
    QList<QLabel *> fPanels;
    // The filter's picture, just before panel 2.
    QLabel *fFilterMark = nullptr;
    int fAppStyle = 0;
    bool fShownOnce = false;
    // The last line of the search component's log when start-up ended: what
    // start-up logged was told while it ran, and closing shows only what
    // came after it.
    QString fLogToldUpTo;
    bool fStartupDone = false;
    bool fClosing = false;
    // A version answer that came while start-up still ran waits for its end.
    std::function<void()> fPendingVersionAnswer;
    TJob fVersionCheck;
    // The authority panel and the validation, made with what they ask of
    // the window (uMain_panels.cpp).
    void SetUpAuthority();
    void SetUpValidation();
    // The record panels' own state.
    bool fRecordInBrowser = false;
    bool fAskingSave = false;
    // The current entry has not been selected into the record page since it
    // became current (the selection action's state follows the page).
    bool fSelectionPending = false;

    // Searching.
    // From a launch that handed a site out until its results are handed
    // over or the search is stopped; the runner's reports count only then.
    bool fSearchRunning = false;
    QHash<QString, int> fProgressRows;
    // The failure lines of this search, one per site, in the order they came.
    QStringList fSiteFailures;
    QSet<QString> fFailedSites;
    bool fBusyCursor = false;
};
