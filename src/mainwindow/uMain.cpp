/*
 * Builds the program's main window: three pages in a tab widget, status panels and toolbar
 * buttons, four search components plus two SRU objects tied to two of them, and the adapters
 * through which the record object and the dialogs reach the window. The dialogs see the window
 * only through MainWindowForDialogs, which forwards each call to the Z3950 component, a page or a
 * part the window built. CreateDialogs must run before any shell command uses a dialog. showEvent
 * queues FormShow after the first show. On close, FormClose stops the lookups and the search,
 * clears the components, closes the tables and shows whatever the log still holds; the destructor
 * then resets the dialogs and unlinks the components from the window's widgets and tables.
 */
#include "mainwindow/uMain.h"

#include "mainwindow/ResultTree.h"

#include "dialogs/IMainWindow.h"
#include "dialogs/uBrowse.h"
#include "dialogs/uConfig.h"
#include "dialogs/uFilter.h"
#include "dialogs/uFilterRecord.h"
#include "dialogs/uImportDlg.h"
#include "dialogs/uSplash.h"
#include "dialogs/uTestPorts.h"
#include "dialogs/uTransform.h"
#include "dialogs/uVericat.h"
#include "dialogs/uWaitForResults.h"
#include "gui/GuiMessageSink.h"
#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "gui/StatusPanels.h"
#include "mainwindow/AuthorityPanel.h"
#include "mainwindow/CoverLoader.h"
#include "mainwindow/Delivery.h"
#include "mainwindow/Enrichment.h"
#include "mainwindow/FileImport.h"
#include "mainwindow/JsonPanel.h"
#include "mainwindow/OaiPage.h"
#include "mainwindow/RecordEditing.h"
#include "mainwindow/RequestFiles.h"
#include "mainwindow/ResultActions.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/SruPage.h"
#include "mainwindow/Validation.h"
#include "mainwindow/XmlPanels.h"
#include "mainwindow/uAbout.h"
#include "mainwindow/uCheckAuthorities.h"
#include "mainwindow/uGoogle.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/IniFile.h"
#include "platform/LatestRequestRunner.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/ConfigUpdate.h"
#include "search/ProfileTable.h"
#include "search/ResultImport.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"
#include "search/uZ3950compo_thrd.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The name under which the window registers with the language dispatcher and from which MainText
// reads its texts.
const QString kWindow = u"TfMain"_s;

// The record text memo as the record object sees it. The main window's
// record object is used on the GUI thread only.
class MemoAdapter : public IRecordMemo
{
public:
    explicit MemoAdapter(QPlainTextEdit *memo)
        : m_memo(memo)
    {}
    // The memo's text cut at each newline; an empty list once the memo widget is destroyed, since
    // the QPointer then turns null.
    QStringList lines() const override
    {
        return m_memo ? m_memo->toPlainText().split(u'\n') : QStringList();
    }
    void setLines(const QStringList &lines) override
    {
        // Nothing happens once the memo is destroyed; otherwise the lines are joined with newlines
        // and replace the whole text.
        if (m_memo)
            m_memo->setPlainText(lines.join(u'\n'));
    }

private:
    QPointer<QPlainTextEdit> m_memo;
};

// Gives the record object the current text of an editable combo box, the language and country
// boxes here; like MemoAdapter it does nothing once the box is destroyed.
class ComboAdapter : public ITextBox
{
public:
    explicit ComboAdapter(QComboBox *box)
        : m_box(box)
    {}
    void setText(const QString &text) override
    {
        if (m_box)
            m_box->setCurrentText(text);
    }
    QString text() const override { return m_box ? m_box->currentText() : QString(); }

private:
    QPointer<QComboBox> m_box;
};

// The face the dialogs get of the main window; it holds only a reference to TfMain, so it must not
// outlive the window that makes it.
class MainWindowForDialogs : public IMainWindow
{
public:
    explicit MainWindowForDialogs(TfMain &main)
        : m_main(main)
    {}
    TProgramSettings &Settings() override { return m_main.Z3950->Settings(); }
    QString ConfigFolder() const override { return m_main.Z3950->ConfigFolder(); }
    TVikNotice &RecordObject() override { return *m_main.Z3950->Notice; }
    TListSettings &ListSettings() override { return m_main.Z3950->ListSettings(); }
    TRecordList &Results() override { return m_main.Z3950->RecordList; }
    TResultImport ResultImport() override { return TResultImport(*m_main.Z3950); }
    bool SearchProfileLoaded(const QString &site) const override
    {
        return m_main.Z3950->ProfileLoaded(site);
    }
    QStringList ReplaceLocation(const QStringList &lines) override
    {
        return m_main.Z3950->ReplaceLocation(lines);
    }
    void WriteLog(const QString &msg) override { m_main.Z3950->WriteLog(msg); }
    const QStringList &LogMsg() const override { return m_main.Z3950->LogMsg; }
    TConfigUpdate ConfigUpdate() override { return TConfigUpdate(*m_main.Z3950); }
    void SortListAgain() override { m_main.Z3950->SortListAgain(); }
    QStringList &RecordsToDelete() override { return m_main.Z3950->RecordsToDelete; }
    QString ExpandRecordMacros(const QString &text, const QStringList &lines) const override
    {
        return m_main.Z3950->ExpandRecordMacros(text, lines);
    }
    bool LoadSearchProfile(const QString &site) override
    {
        return m_main.Z3950->LoadFromProfile(site);
    }
    void OpenProfileTable() override { m_main.Z3950->OpenCfgTable(); }
    QString ClientLanguage() override
    {
        TZ3950 &z = *m_main.Z3950;
        // Empty when the component has no InitializeSteps to ask.
        return z.InitializeSteps ? z.InitializeSteps->CheckVirtuaLanguage(z) : QString();
    }
    TProxy &Proxy() override { return m_main.Z3950->Proxy; }
    TFontDescription EditorFont() const override { return m_main.Z3950->Font(); }
    void SetEditorFont(const TFontDescription &font) override { m_main.Z3950->SetFont(font); }
    // Stopping only raises the component's Terminated flag; nothing here waits for the search to
    // end.
    void StopSearch() override { m_main.Z3950->Terminated = true; }
    std::atomic<bool> &StopImport() override { return m_main.Z3950->StopImport; }
    void SetSaveSortResult(TSortType order) override { m_main.SaveSortResult = order; }
    QString SearchedSite() const override { return m_main.Z3950->HostName; }
    QRect Geometry() const override { return m_main.geometry(); }
    QString StatusPanel(int index) const override { return m_main.StatusPanel(index); }
    void SetStatusPanel(int index, const QString &text) override
    {
        m_main.SetStatusPanel(index, text);
    }
    void ShowFilterMark(bool on) override { m_main.ShowFilterMark(on); }
    void SetAppStyle(int style) override { m_main.SetAppStyle(style); }
    void ShowSortCaptions(const QStringList &captions, int index) override
    {
        m_main.SearchPage->ShowSortCaptions(captions, index);
    }
    void ShowSortOrder(int index) override { m_main.SearchPage->ShowSortOrder(index); }
    void ResetSRUSortOrder() override { m_main.SearchPage->SetSRUSortIndex(0); }
    void EnableSuppressFilter(bool on) override { m_main.SearchPage->EnableSuppressFilter(on); }
    bool SearchOptionsSet() const override { return m_main.SearchOptionsSet(); }
    void ApplyFilter() override { m_main.ApplyFilter(*m_main.Z3950); }
    bool ResultsShown() const override
    {
        // Results count as shown when the tree's model has at least one top-level row.
        return m_main.ResultTree->TTWModel()->TopLevelCount() > 0;
    }
    void ClearRecordPanels() override { m_main.ClearRecordPanels(); }
    void ShowMyMessage(const QString &html) override { m_main.ShowMyMessage(html); }
    void ShowGrid() override { m_main.ResultTree->ShowGrid(); }
    bool NoDisplay() const override { return m_main.SearchPage->NoDisplay(); }
    int ActiveResult() const override { return m_main.Z3950->ActiveRecord; }
    // The active number is set first, then Navigate and the select step run, so both act on the
    // new number.
    void SelectResult(int number) override
    {
        m_main.Z3950->ActiveRecord = number;
        m_main.Navigate();
        m_main.aSelectNoticeExecute();
    }
    void StopCopyToVirtua() override { m_main.Validation->StopCopyToVirtua = true; }
    QStringList SiteNames() const override { return m_main.SearchPage->SiteNames(); }
    QString SearchCriterion(int line) const override
    {
        return m_main.SearchPage->Criterion(line)->currentText();
    }
    QString SearchTerm(int line) const override
    {
        return m_main.SearchPage->SearchEdit(line)->text();
    }
    bool WordAsMarcTable() const override { return m_main.ResultPage->WordAsMarcTable(); }
    void ShowInXmlPane(const QString &text) override { m_main.RecordPage->SetXmlText(text); }

    void HandOverImport() override { m_main.FileImport->HandOverImport(); }
    void SetNoDisplay(bool on) override { m_main.SearchPage->SetNoDisplay(on); }
    void SetSiteBox(const QString &site) override { m_main.RecordPage->SetSite(site); }
    bool FromOAI() const override { return m_main.FromOAI; }
    void SetFromOAI(bool on) override { m_main.FromOAI = on; }
    QString OaiSite() const override { return m_main.SearchPage->OaiSite(); }
    QString ConvertHarvested(const TRecord &entry) override
    {
        return m_main.FileImport->ConvertHarvested(entry);
    }
    QString XslOutput() const override { return m_main.XmlPanels->XslOutput(); }
    void RemoveDuplicates() override { m_main.FileImport->deletedoubles(); }
    // With no results nothing changes; otherwise the first record (numbering starts at 1) becomes
    // active and the list page is shown before Navigate.
    void ShowFirstResult() override
    {
        if (m_main.Z3950->RecordList.IsEmpty())
            return;
        m_main.Z3950->ActiveRecord = 1;
        m_main.ui.PControl->setCurrentWidget(m_main.ResultPage);
        m_main.Navigate();
    }
    bool LoadJsonFromFile(const QString &fileName) override
    {
        return m_main.JsonPanel->LoadJsonFromFile(fileName);
    }
    QString RecordText() const override { return m_main.RecordPage->MarcText(); }
    bool Code040Exists() const override { return m_main.Code040Exists; }
    void SetCode040Exists(bool on) override { m_main.Code040Exists = on; }
    void AddToBasket(const QStringList &lines, const QString &leader) override
    {
        m_main.ResultActions->AddToCaddy(lines, leader);
    }

    bool Administrator() const override { return m_main.administrator; }
    void SetAdministrator() override { m_main.administrator = true; }
    bool ReloadSettings() override
    {
        const bool reloaded = m_main.Initialize();
        // The book-data switch follows what was saved.
        m_main.ui.heActivate->setChecked(m_main.Z3950->CheckGoogle);
        return reloaded;
    }
    void ShowChosenFont(const QString &family, int size) override
    {
        m_main.ShowChosenFont(family, size);
    }
    void SetFullFormat(bool on) override { m_main.SearchPage->SetFullFormat(on); }
    void RemoveSearchSite(const QString &name) override { m_main.SearchPage->RemoveSite(name); }
    void SetRecordSites(const QStringList &sites) override { m_main.RecordPage->SetSites(sites); }
    QStringList RecordSites() const override { return m_main.RecordPage->Sites(); }
    void ShowProxyOn(bool on) override { m_main.ShowProxyOn(on); }
    void ShowVersionInCaption() override { m_main.ShowVersionInCaption(QString()); }
    void RunFirstUseWindow() override { m_main.Delivery->CheckVirtuaWndName(); }

private:
    TfMain &m_main;
};

} // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

TfMain::TfMain(QWidget *parent)
    : QMainWindow(parent)
{
    ui.setupUi(this);

    // The pages are made without a parent; addTab gives them the tab widget as parent, and the tab
    // order follows these calls.
    RecordPage = new TRecordPage;
    ResultPage = new TResultPage;
    SearchPage = new TSearchPage;
    ui.PControl->addTab(RecordPage, u"Notice - HTML"_s);
    ui.PControl->addTab(ResultPage, u"Liste"_s);
    ui.PControl->addTab(SearchPage, u"Z39.50 / SRU"_s);

    // The panels' list is what StatusPanel and SetStatusPanel index; indexes outside it are
    // ignored by both.
    fPanels = AddStatusPanels(ui.sBar, 4, 160);
    // The filter mark is inserted at position 2 among the status bar's widgets and stays hidden
    // until ShowFilterMark(true).
    fFilterMark = new QLabel(ui.sBar);
    fFilterMark->setObjectName(u"sBarFilterMark"_s);
    fFilterMark->setPixmap(QPixmap(u":/images/filter-on.png"_s));
    fFilterMark->hide();
    ui.sBar->insertWidget(2, fFilterMark);

    // The style's colours show behind the pages and the status panels too.
    ui.PMain->setAutoFillBackground(true);
    ui.sBar->setAutoFillBackground(true);

    // The quit button takes the Quitter1 action as its default, so its text, icon and enabled
    // state follow that action and a click runs the same close.
    auto *quit = new QToolButton(this);
    quit->setObjectName(u"BQuit"_s);
    quit->setDefaultAction(ui.Quitter1);
    ui.ToolBar1->addWidget(quit);
    auto *screenshot = new QToolButton(this);
    screenshot->setObjectName(u"W7ToolButton1"_s);
    screenshot->setText(u"Capture"_s);
    screenshot->setToolTip(u"Browser screenshot"_s);
    ui.ToolBar1->addWidget(screenshot);
    ui.ToolBar1->addAction(ui.aFrench);
    // The French action carries its language number in its data, which its triggered handler reads
    // and passes to LanguageClick.
    ui.aFrench->setData(TLanguageDispatcher::French);

    connect(ui.PControl, &QTabWidget::currentChanged, this, &TfMain::PControlChange);
    connect(ui.aConfiguration, &QAction::triggered, this, &TfMain::aConfigurationExecute);
    connect(ui.aConTest, &QAction::triggered, this, &TfMain::aConTestExecute);
    connect(ui.aModify, &QAction::triggered, this, &TfMain::aModifyExecute);
    connect(ui.aDoubling, &QAction::triggered, this, &TfMain::aDoublingExecute);
    connect(ui.aHLISO, &QAction::triggered, this, &TfMain::aHLISOExecute);
    connect(ui.Aliases1, &QAction::triggered, this, &TfMain::Aliases1Click);
    connect(ui.About, &QAction::triggered, this, &TfMain::AboutClick);
    connect(ui.aHTMLHelp, &QAction::triggered, this, &TfMain::aHTMLHelpExecute);
    connect(ui.Quitter1, &QAction::triggered, this, &TfMain::Quitter1Click);
    connect(screenshot, &QToolButton::clicked, this, &TfMain::W7ToolButton1Click);
    // Each language menu item passes its own fixed number, 1, 2 or 3.
    connect(ui.Franais1, &QAction::triggered, this, [this] { LanguageClick(1); });
    connect(ui.Franais2, &QAction::triggered, this, [this] { LanguageClick(2); });
    connect(ui.Franais3, &QAction::triggered, this, [this] { LanguageClick(3); });
    connect(ui.aFrench, &QAction::triggered, this,
            [this] { LanguageClick(ui.aFrench->data().toInt()); });
    // Local links stay in the record page's own view; any other address goes to the desktop, and
    // only when that fails is it copied and told in panel 3.
    connect(RecordPage, &TRecordPage::linkClicked, this, [this](const QUrl &url) {
        if (url.isLocalFile()) {
            // A record's links never show the computer's own files.
            if (!fRecordInBrowser)
                RecordPage->ShowHtmlFile(url);
        } else if (!ShellOpen(url)) {
            // The address goes where the cataloguer can paste it.
            QApplication::clipboard()->setText(url.toString());
            SetStatusPanel(3, MainText(u"IDS_5702"_s).arg(url.toString()));
        }
    });
    // Two handlers on one signal: Qt runs them in connection order, so the language items are
    // checked before the pages' captions are redone.
    connect(&TLanguageDispatcher::Instance(), &TLanguageDispatcher::languageChanged, this,
            &TfMain::CheckLanguageItem);
    connect(&TLanguageDispatcher::Instance(), &TLanguageDispatcher::languageChanged, this, [this] {
        // The start page is reloaded in the new language only while the view still holds the very
        // source ShowStartPage loaded.
        if (!fStartPage.isEmpty() && RecordPage->HtmlSource() == fStartPage)
            ShowStartPage();
        ResultPage->ShowGridCaptions();
        // The OAI page's sort box, which the sort window does not fill.
        if (fFilter)
            SearchPage->SetOAISortCaptions(fFilter->SortCaptions());
    });
    ui.PTop->installEventFilter(this);

    // Four named search components; SRU rides on Z3950 and SRU_ALIGN on Z, and FormClose cuts
    // SRU_ALIGN's link before the components go.
    Z3950 = std::make_unique<TZ3950>(this);
    Z3950->Name = u"Z3950"_s;
    ZA = std::make_unique<TZ3950>(this);
    ZA->Name = u"ZA"_s;
    Z = std::make_unique<TZ3950>(this);
    Z->Name = u"Z"_s;
    Z_CADDY = std::make_unique<TZ3950>(this);
    Z_CADDY->Name = u"Z_CADDY"_s;
    SRU = std::make_unique<TSRU>(this);
    SRU->Z3950 = Z3950.get();
    SRU_ALIGN = std::make_unique<TSRU>(this);
    SRU_ALIGN->Z3950 = Z.get();
    Z3950Thrd = std::make_unique<TZ3950Thrd>();

    // Two separate scratch profile tables; CDSTEMP is the one FormClose closes.
    CDSTemp = ProfileScratchTable();
    CDSTEMP = ProfileScratchTable();

    // The adapters wrap widgets of RecordPage, so they can only be made once it exists.
    fForDialogs = std::make_unique<MainWindowForDialogs>(*this);
    fMemoX = std::make_unique<MemoAdapter>(&RecordPage->Memo());
    fLangBox = std::make_unique<ComboAdapter>(&RecordPage->LangBox());
    fCountryBox = std::make_unique<ComboAdapter>(&RecordPage->CountryBox());

    firstLog = true;
    ui.PControl->setCurrentWidget(RecordPage);
    // The window opens inside the screen, title bar and panel included.
    QSize opening(1150, 780);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        opening = opening.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(opening);
    ResultPage->ClearTree();
    // The program's arguments without its own path, the first entry.
    CommandLine = QCoreApplication::arguments().mid(1);

    SetUpSearch();
    SetUpAuthority();
    SetUpValidation();
    // The hooks read fFilter when they are called, not now: it is still null here and is made only
    // by CreateDialogs.
    RequestFiles = std::make_unique<TRequestFiles>(
        *this, *SearchPage, *Z3950,
        TRequestFiles::THooks{.Filter = [this] { return fFilter.get(); },
                              .ApplyFilter = [this] { ApplyFilter(*Z3950); }});
    SetUpWebPages();
    SetUpResultTree();
    SetUpRecordPanels();
    SetUpResultActions();
    MakeEnrichment();
    MakeRecordEditing();
    MakeFileImport();
    SetUpRecordViews();
    MakeDelivery();
    // Registration comes after every page exists, and CheckLanguageItem then marks the current
    // language.
    TLanguageDispatcher::Instance().Register(this, kWindow);
    CheckLanguageItem();
}

TfMain::~TfMain()
{
    // The windows it owns go first, the last made first.
    FCheckAuthorities.reset();
    FGoogle.reset();
    fBrowse.reset();
    fImportDLG.reset();
    FVericat.reset();
    fFilterRecord.reset();
    fFilter.reset();
    fConfig.reset();
    fWaitForResults.reset();
    // An unfinished version check gives up at once; its answer is dropped
    // with the window.
    fVersionCheck.Cancel();
    // Wait follows Cancel, so the check has finished before the window's members are destroyed.
    fVersionCheck.Wait();
    // The components are destroyed only after this body, so the pointers they keep to the window's
    // memo, boxes and tables are set to null first.
    for (TZ3950 *z : {Z3950.get(), ZA.get(), Z.get(), Z_CADDY.get()}) {
        z->UniMarcFile = z->InterMarcFile = z->SubfieldsFile = nullptr;
        z->Notice->Memo = nullptr;
        z->Notice->cbLang = z->Notice->cbCountry = nullptr;
        z->Notice->CDSTemp = nullptr;
        z->Notice->Marc21Table = z->Notice->CountryCodesTable = nullptr;
    }
    // The splash window is owned through a raw pointer, hence the explicit delete.
    delete fSplash;
    fSplash = nullptr;
    RecordCopy.Clear();
}

void TfMain::CreateDialogs()
{
    // Until this runs every dialog pointer is null, which is why FormActivate and FormClose test
    // the ones they touch.
    fWaitForResults = std::make_unique<TfWaitForResults>(ForDialogs());
    fConfig = std::make_unique<TfConfig>(ForDialogs());
    fFilter = std::make_unique<TfFilter>(ForDialogs());
    fFilterRecord = std::make_unique<TfFilterRecord>(ForDialogs());
    FVericat = std::make_unique<TFVericat>(ForDialogs());
    // The validation window reads the component's Vericat table through a pointer; the destructor
    // resets FVericat well before the components go.
    FVericat->ValidationFiles = &Z3950->MappingTables.Vericat;
    fImportDLG = std::make_unique<TfImportDLG>(ForDialogs());
    fBrowse = std::make_unique<TfBrowse>();
    // The book-data and authority windows get no parent and no main-window face.
    FGoogle = std::make_unique<TFGoogle>();
    FCheckAuthorities = std::make_unique<TFCheckAuthorities>();
}

// ---------------------------------------------------------------------------
// Window events

void TfMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!fShownOnce) {
        // fShownOnce keeps a later hide and show from running FormShow again; queued, it runs only
        // after this event returns.
        fShownOnce = true;
        // The start-up steps run once the window is on the screen.
        QMetaObject::invokeMethod(this, &TfMain::FormShow, Qt::QueuedConnection);
    }
}

void TfMain::closeEvent(QCloseEvent *event)
{
    // fClosing keeps FormClose to one run if a close comes again, while the event is accepted and
    // closed emitted each time.
    if (!fClosing) {
        fClosing = true;
        FormClose();
    }
    event->accept();
    Q_EMIT closed();
}

void TfMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TfMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only when the window becomes active, not when it loses the focus.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TfMain::eventFilter(QObject *watched, QEvent *event)
{
    // The top panel has its size only once the window's layout has run.
    if (event->type() == QEvent::Resize && watched == ui.PTop)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TfMain::FormActivate()
{
    // The wait window is put back on top each time the main window is activated, so it is not left
    // hidden behind it.
    if (fWaitForResults && fWaitForResults->isVisible())
        fWaitForResults->raise();
}

void TfMain::FormResize()
{
    // The toolbar leaves 40 pixels at the right of the top panel, and the 105-wide proxy label
    // sits 110 from its right edge; std::max keeps both at 0 or more on a narrow panel. Example: a
    // 1150-wide panel gives a 1110-wide toolbar and the label at x 1040.
    ui.ToolBar1->resize(std::max(0, ui.PTop->width() - 40), ui.ToolBar1->height());
    ui.LProxy->setGeometry(std::max(0, ui.PTop->width() - 110), ui.LProxy->y(), 105,
                           ui.LProxy->height());
    // Resize events can come while the window is being built; a grid edit
    // that is not saved yet must not be thrown away by a resize.
    if (ResultPage && !ui.aSaveRecord->isEnabled())
        LoadGrid(RecordCopy.Lines());
}

void TfMain::PControlChange(int index)
{
    // The hand-over chose the actions of its results already.
    if (fSearchRunning)
        return;
    // The actions go on only when the received text is not blank: the select, headings and go-to
    // ones on the list page, the record ones on the record page; any other page turns all of them
    // off.
    const bool received = !rtl::Trim(ResultPage->ReceivedText()).isEmpty();
    const QWidget *page = ui.PControl->widget(index);
    SetActionsEnabled({u"aSelectNotice"_s, u"aGetHeadings"_s, u"aGoTo"_s},
                      received && page == ResultPage);
    SetActionsEnabled({u"aVirtua"_s, u"aDoubling"_s, u"aFusion"_s, u"aAuthority"_s, u"aValidate"_s},
                      received && page == RecordPage);
}

void TfMain::SetActionsEnabled(const QStringList &names, bool on)
{
    // Only actions that are direct children of the window are found; a name with no such action is
    // passed over.
    for (const QString &name : names)
        if (auto *action = findChild<QAction *>(name, Qt::FindDirectChildrenOnly))
            action->setEnabled(on);
}

// ---------------------------------------------------------------------------
// Messages and status

QString TfMain::MainText(const QString &id) const
{
    return TLanguageDispatcher::Instance().Text(kWindow, id);
}

void TfMain::ShowMyMessage(const QString &s)
{
    // With no one at the screen the message goes as plain text to the error stream, flushed at
    // once, and no box is shown.
    if (TGuiMessageSink::Unattended()) {
        std::fprintf(stderr, "%s\n",
                     QTextDocumentFragment::fromHtml(s).toPlainText().toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    // The text begins with a line break so it starts below the title line.
    QMessageBox box(QMessageBox::NoIcon, u" Halvik"_s, u"<br>"_s + s, QMessageBox::Ok, this);
    box.setObjectName(u"MyMessageDialog"_s);
    box.setTextFormat(Qt::RichText);
    WidenForTitle(box);
    box.exec();
}

QString TfMain::EscapeForMessage(const QString &text)
{
    // Example: "a<b\r\nc\td" becomes "a&lt;b<br>c d"; "\r\n" is replaced before "\n" so a Windows
    // line end gives one break, not two.
    QString html = text.toHtmlEscaped();
    html.replace(u"\r\n"_s, u"<br>"_s);
    html.replace(u'\n', u"<br>"_s);
    html.replace(u'\t', u' ');
    return html;
}

QString TfMain::StatusPanel(int index) const
{
    return index >= 0 && index < fPanels.size() ? fPanels.at(index)->text() : QString();
}

void TfMain::SetStatusPanel(int index, const QString &text)
{
    if (index >= 0 && index < fPanels.size())
        fPanels.at(index)->setText(text);
}

void TfMain::ShowFilterMark(bool on)
{
    fFilterMark->setVisible(on);
}

void TfMain::ShowProxyOn(bool on)
{
    if (on)
        ui.LProxy->setText(u"Proxy on"_s);
    else
        ui.LProxy->clear();
}

void TfMain::ShowVersionInCaption(const QString &separator)
{
    // The version is added once: a caption that already holds it is left as it is.
    if (!windowTitle().contains(Version()))
        setWindowTitle(windowTitle() + separator + u'(' + Version() + u')');
}

// ---------------------------------------------------------------------------
// Closing

void TfMain::FormClose()
{
    // A slow server would otherwise keep the program, and its one-instance
    // lock, alive until its time-out.
    Enrichment->StopLookups();
    // Stopping comes before any clearing, so no running search or lookup writes into components
    // being emptied.
    StopSearch();
    // Clearing the component empties its log: what it holds is kept to be
    // shown at the end, but for what start-up told already.
    QStringList log = Z3950->LogMsg;
    if (!fLogToldUpTo.isEmpty())
        log = log.mid(log.lastIndexOf(fLogToldUpTo) + 1);
    Z3950->Clear();
    ResultPage->ClearTree();
    if (FVericat && FVericat->isVisible())
        FVericat->close();
    Z_CADDY->Clear();
    ZA->Clear();
    SRU->Clear();
    SRU_ALIGN->Clear();
    // The record objects are unlinked from the scratch table and the memo before the mapping
    // tables and CDSTEMP are closed below.
    SRU_ALIGN->Z3950 = nullptr;
    Z->Notice->CDSTemp = nullptr;
    for (TZ3950 *z : {Z3950.get(), Z_CADDY.get(), Z.get()}) {
        z->Notice->Clear();
        z->Notice->CDSTemp = nullptr;
        z->Notice->Memo = nullptr;
    }
    Z3950Thrd->Clear();
    Z3950->Clear();
    Z->Clear();
    Z3950->UniMarcFile = Z3950->InterMarcFile = Z3950->SubfieldsFile = nullptr;
    Z3950->Notice->Marc21Table = Z3950->Notice->CountryCodesTable = nullptr;
    const auto writeLog = [this](const QString &message) { Z3950->WriteLog(message); };
    // Errors from closing the tables go to the component's log through writeLog, so they are shown
    // with the rest below.
    Z3950->MappingTables.Close(writeLog);
    try {
        // A database error from closing the scratch table is logged and closing goes on.
        CDSTEMP.Close();
    } catch (const EDatabaseError &e) {
        writeLog(e.message());
    }
    // The closing steps' own log lines join the part kept before, and all of it shows in one
    // message after the translated heading.
    log += Z3950->LogMsg;
    if (!log.isEmpty())
        ShowMyMessage(EscapeForMessage(MainText(u"IDS_5803"_s)) + u"<br><br>"_s +
                      EscapeForMessage(rtl::ListText(log)));
}

void TfMain::MarkLogTold()
{
    // The last log line, or an empty string when the log is empty, becomes the point after which
    // FormClose's message starts; with repeated lines, FormClose cuts after the last copy.
    fLogToldUpTo = Z3950->LogMsg.value(Z3950->LogMsg.size() - 1);
}

// ---------------------------------------------------------------------------
// Shell commands

void TfMain::aConfigurationExecute()
{
    // CreateDialogs must have run: fConfig is used without a test.
    fConfig->exec();
}

void TfMain::aConTestExecute()
{
    // The test-ports and transform windows are made for each use and destroyed when exec returns.
    TfTestPorts window(ForDialogs(), this);
    window.exec();
}

void TfMain::aModifyExecute()
{
    TfTransform editor(ForDialogs(), this);
    editor.exec();
}

void TfMain::AboutClick()
{
    const TIniFile ini(TZ3950::GetIniFile(u".ini"_s));
    // The About window's site comes from the key WebSite of the section URL in the program's .ini
    // file, trimmed.
    TfAbout about(rtl::Trim(ini.ReadString(u"URL"_s, u"WebSite"_s)), this);
    about.exec();
}

void TfMain::aHTMLHelpExecute()
{
    // The help address is a translated text, so each language can point to its own page.
    OpenAddress(MainText(u"IDS_81"_s));
    ui.PControl->setCurrentWidget(RecordPage);
    RecordPage->ShowTab(TRecordPage::TTab::Html);
}

void TfMain::Quitter1Click()
{
    close();
}

void TfMain::ShowStartPage()
{
    OpenAddress(MainText(u"IDS_81"_s));
    // The source shown is kept so that a change of language can tell whether the start page is
    // still on view.
    fStartPage = RecordPage->HtmlSource();
}

void TfMain::OpenAddress(const QString &address)
{
    if (address.isEmpty())
        return;
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // Example: an https address shows a page with that one link; a bare name such as a help file
    // is resolved by ResolveBareName and shown only if the file exists; an empty address shows
    // nothing.
    if (scheme == u"http"_s || scheme == u"https"_s) {
        // The view shows no remote page: the link opens in the desktop's browser.
        RecordPage->ShowHtml(u"<p><a href=\"%1\">%2</a></p>"_s.arg(url.toString().toHtmlEscaped(),
                                                                   address.toHtmlEscaped()));
        return;
    }
    const QString path = program::ResolveBareName(address);
    if (QFileInfo::exists(path))
        RecordPage->ShowHtmlFile(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void TfMain::W7ToolButton1Click()
{
    const QPixmap picture = RecordPage->HtmlPicture();
    // The capture is written as capture.jpg where ResolveBareName puts it, replacing the last one,
    // and then opened with the desktop's program; a failed write is told and nothing is opened.
    const QString fileName = program::ResolveBareName(u"capture.jpg"_s);
    if (!picture.save(fileName, "JPG")) {
        ShowMessage(fileName + u" cannot be written"_s);
        return;
    }
    ShellOpen(QUrl::fromLocalFile(fileName));
}
