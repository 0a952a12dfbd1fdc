#include "mainwindow/uMain.h"

#include "dialogs/IMainWindow.h"
#include "dialogs/uConfig.h"
#include "dialogs/uFilter.h"
#include "dialogs/uSplash.h"
#include "dialogs/uVericat.h"
#include "dialogs/uWaitForResults.h"
#include "gui/AppStyles.h"
#include "gui/GuiMessageSink.h"
#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "mainwindow/CoverLoader.h"
#include "mainwindow/uAbout.h"
#include "mainwindow/uDownLoadVersion.h"
#include "mainwindow/uLogin.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/LocalHost.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "platform/Vigenere.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"
#include "search/uZ3950compo_thrd.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QThread>
#include <QToolButton>

#include <cstdio>

using namespace Qt::StringLiterals;

TfMain *fMain = nullptr;

namespace {

const QString kUserKey = QString::fromUtf16(TZ3950::UserSettingsKey);
const QString kWindow = u"TfMain"_s;
constexpr int kSitesInOneColumn = 15;

// The record text memo as the record object sees it. The main window's
// record object is used on the GUI thread only.
class MemoAdapter : public IRecordMemo
{
public:
    explicit MemoAdapter(QPlainTextEdit *memo)
        : m_memo(memo)
    {}
    QStringList lines() const override
    {
        return m_memo ? m_memo->toPlainText().split(u'\n') : QStringList();
    }
    void setLines(const QStringList &lines) override
    {
        if (m_memo)
            m_memo->setPlainText(lines.join(u'\n'));
    }

private:
    QPointer<QPlainTextEdit> m_memo;
};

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

class MainWindowForDialogs : public IMainWindow
{
public:
    explicit MainWindowForDialogs(TfMain &main)
        : m_main(main)
    {}
    TZ3950 &MainSearch() override { return *m_main.Z3950; }
    void SetSaveSortResult(TSortType order) override { m_main.SaveSortResult = order; }
    QRect Geometry() const override { return m_main.geometry(); }
    QString StatusPanel(int index) const override { return m_main.StatusPanel(index); }
    void SetStatusPanel(int index, const QString &text) override
    {
        m_main.SetStatusPanel(index, text);
    }
    void SetAppStyle(int style) override { m_main.SetAppStyle(style); }
    QComboBox &SortBox() override { return *m_main.SearchPage->ui.cbSort; }
    QComboBox &SRUSortBox() override { return *m_main.SearchPage->ui.cbSRUSort; }
    void EnableSuppressFilter(bool on) override
    {
        m_main.SearchPage->ui.BSuppressFilter->setEnabled(on);
    }
    bool SearchOptionsSet() const override { return m_main.SearchOptionsSet(); }

private:
    TfMain &m_main;
};

QListWidgetItem *addCheckItem(QListWidget *list, const QIcon &icon, const QString &name)
{
    auto *item = new QListWidgetItem(icon, name, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

QString programFolderWithSlash()
{
    return program::Folder() + u'/';
}

// Runs at scope exit, also when an exception leaves it.
template <class F>
class Finally
{
public:
    explicit Finally(F f)
        : m_f(std::move(f))
    {}
    ~Finally() { m_f(); }
    Finally(const Finally &) = delete;
    Finally &operator=(const Finally &) = delete;

private:
    F m_f;
};

} // namespace

QString TfMain::Version()
{
    return u"4.6"_s;
}

// ---------------------------------------------------------------------------
// Creation and destruction

TfMain::TfMain(QWidget *parent)
    : QMainWindow(parent)
{
    ui.setupUi(this);

    RecordPage = new TRecordPage;
    ResultPage = new TResultPage;
    SearchPage = new TSearchPage;
    ui.PControl->addTab(RecordPage, u"Notice - HTML"_s);
    ui.PControl->addTab(ResultPage, u"Liste"_s);
    ui.PControl->addTab(SearchPage, u"Z39.50 / SRU"_s);

    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(u"sBarPanel%1"_s.arg(i));
        panel->setMinimumWidth(i == 3 ? 0 : 160);
        ui.sBar->addWidget(panel, i == 3 ? 1 : 0);
        fPanels.append(panel);
    }

    // The style's colours show behind the pages and the status panels too.
    ui.PMain->setAutoFillBackground(true);
    ui.sBar->setAutoFillBackground(true);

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
    ui.aFrench->setData(TLanguageDispatcher::French);

    connect(ui.aConfiguration, &QAction::triggered, this, &TfMain::aConfigurationExecute);
    connect(ui.About, &QAction::triggered, this, &TfMain::AboutClick);
    connect(ui.aHTMLHelp, &QAction::triggered, this, &TfMain::aHTMLHelpExecute);
    connect(ui.Quitter1, &QAction::triggered, this, &TfMain::Quitter1Click);
    connect(screenshot, &QToolButton::clicked, this, &TfMain::W7ToolButton1Click);
    connect(ui.Franais1, &QAction::triggered, this, [this] { LanguageClick(1); });
    connect(ui.Franais2, &QAction::triggered, this, [this] { LanguageClick(2); });
    connect(ui.Franais3, &QAction::triggered, this, [this] { LanguageClick(3); });
    connect(ui.aFrench, &QAction::triggered, this,
            [this] { LanguageClick(ui.aFrench->data().toInt()); });
    connect(RecordPage->ui.browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.isLocalFile()) {
            // A record's links never show the computer's own files.
            if (!fRecordInBrowser)
                RecordPage->ui.browser->setSource(url);
        } else {
            ShellOpen(url);
        }
    });
    connect(&TLanguageDispatcher::Instance(), &TLanguageDispatcher::languageChanged, this,
            &TfMain::CheckLanguageItem);
    SearchPage->ui.lbSiteMain->viewport()->installEventFilter(this);
    ui.PTop->installEventFilter(this);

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

    CDSTemp.DeclareFields(ProfileTableFields());
    CDSTemp.SetTrimTrailingBlanks(true);
    CDSTemp.CreateDataSet();

    fForDialogs = std::make_unique<MainWindowForDialogs>(*this);
    fMemoX = std::make_unique<MemoAdapter>(RecordPage->ui.MemoX);
    fLangBox = std::make_unique<ComboAdapter>(RecordPage->ui.cLang);
    fCountryBox = std::make_unique<ComboAdapter>(RecordPage->ui.cCountry);

    CS = std::make_unique<std::mutex>();
    firstLog = true;
    ui.PControl->setCurrentWidget(RecordPage);
    resize(1150, 780);
    ResultPage->ui.TTW->clear();
    CommandLine = QCoreApplication::arguments().mid(1);

    SetUpSearch();
    SetUpRequestFiles();
    SetUpRecordPanels();
    TLanguageDispatcher::Instance().Register(this, kWindow);
    CheckLanguageItem();
}

TfMain::~TfMain()
{
    // An unfinished version check ends within its time-out; its answer is
    // dropped with the window.
    if (fVersionCheck.joinable())
        fVersionCheck.join();
    for (TZ3950 *z : {Z3950.get(), ZA.get(), Z.get(), Z_CADDY.get()}) {
        z->UniMarcFile = z->InterMarcFile = z->SubfieldsFile = nullptr;
        z->Notice->Memo = nullptr;
        z->Notice->cbLang = z->Notice->cbCountry = nullptr;
        z->Notice->CDSTemp = nullptr;
        z->Notice->Marc21Table = z->Notice->CountryCodesTable = nullptr;
    }
    delete fSplash;
    fSplash = nullptr;
    CS.reset();
    sRecOut.clear();
    if (fMain == this)
        fMain = nullptr;
}

// ---------------------------------------------------------------------------
// Window events

void TfMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!fShownOnce) {
        fShownOnce = true;
        // The start-up steps run once the window is on the screen.
        QMetaObject::invokeMethod(this, &TfMain::FormShow, Qt::QueuedConnection);
    }
}

void TfMain::closeEvent(QCloseEvent *event)
{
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
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TfMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && SearchPage &&
        watched == SearchPage->ui.lbSiteMain->viewport())
        SetSiteListColumns(fSiteColumns);
    // The top panel has its size only once the window's layout has run.
    if (event->type() == QEvent::Resize && watched == ui.PTop)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TfMain::FormActivate()
{
    if (fWaitForResults && fWaitForResults->isVisible())
        fWaitForResults->raise();
}

void TfMain::FormResize()
{
    ui.ToolBar1->resize(std::max(0, ui.PTop->width() - 40), ui.ToolBar1->height());
    ui.LProxy->setGeometry(std::max(0, ui.PTop->width() - 110), ui.LProxy->y(), 105,
                           ui.LProxy->height());
    // Resize events can come while the window is being built; a grid edit
    // that is not saved yet must not be thrown away by a resize.
    if (ResultPage && !ui.aSaveRecord->isEnabled())
        LoadGrid(sRecOut);
}

// ---------------------------------------------------------------------------
// First showing

void TfMain::Pause(int milliseconds)
{
    // The start-up steps run on the GUI thread without returning to the event
    // loop, as the splash was painted at once: nothing else can run meanwhile.
    if (milliseconds > 0)
        QThread::msleep(milliseconds);
}

void TfMain::SplashStep(const QString &text, int pauseBefore, int pauseAfter)
{
    Pause(pauseBefore);
    if (fSplash)
        fSplash->SetInfo(text);
    Pause(pauseAfter);
}

QString TfMain::MainText(const QString &id) const
{
    return TLanguageDispatcher::Instance().Text(kWindow, id);
}

void TfMain::FormShow()
{
    if (fClosing)
        return;
    // Whatever happens below, the window is usable afterwards.
    Finally done([this] {
        fStartupDone = true;
        Q_EMIT startupFinished();
        if (fPendingVersionAnswer) {
            const auto answer = std::move(fPendingVersionAnswer);
            fPendingVersionAnswer = nullptr;
            answer();
        }
    });

    // 1. The version check runs on its own thread and answers later.
    StartVersionCheck();
    // 2.
    AppStyleChange();
    ui.PControl->setCurrentWidget(RecordPage);
    RecordPage->ui.MemoX->clear();
    sRecOut.clear();
    // 3. The user's locale.
    switch (QLocale().language()) {
    case QLocale::English:
        TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::English);
        break;
    case QLocale::German:
        TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::German);
        break;
    case QLocale::French:
        TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::French);
        break;
    default:
        break;
    }
    // 4.
    const auto versionInCaption = [this] {
        if (!windowTitle().contains(Version()))
            setWindowTitle(windowTitle() + u" ("_s + Version() + u')');
    };
    versionInCaption();
    // 5.
    fSplash = new TfSplash;
    connect(fSplash, &TfSplash::infoShown, this, &TfMain::startupStep);
    fSplash->ui.Label1->setText(Version());
    fSplash->show();
    fSplash->repaint();

    bool initialized = true;
    QString failure;
    if (firstLog) {
        SplashStep(u"Getting infos..."_s, 0, 50);
        IP = GetLocalIPAddress();
        FindUserName();
        SplashStep(u"Check config files..."_s);
        try {
            initialized = Initialize();
        } catch (const ERegistryException &e) {
            initialized = false;
            failure = e.message();
        } catch (const EIniFileException &e) {
            initialized = false;
            failure = e.message();
        } catch (const EDatabaseError &e) {
            initialized = false;
            failure = e.message();
        } catch (const std::exception &e) {
            initialized = false;
            failure = QString::fromLocal8Bit(e.what());
        }
        if (!initialized && failure.isEmpty() && !Z3950->LogMsg.isEmpty())
            ShowMyMessage(EscapeForMessage(rtl::ListText(Z3950->LogMsg)));
        // Initialize took the stored language as soon as it had loaded the
        // translations; without them there is none to take.
        SplashStep(u"Get language..."_s, 0, 50);
        SetStatusPanel(0, u"IP: "_s + IP);
        CptName = UserFileName(CptName);
        if (!CptName.isEmpty())
            Z3950->Notice->FileName = CptName + u".rec"_s;
        SetStatusPanel(0, StatusPanel(0) + u'/' + CptName);
        versionInCaption();
        // The record object has read the list from the same folder when
        // Initialize got that far; only a missing or empty one is looked
        // for again.
        const QString accept = program::FindFileNoCase(Z3950->CfgFilePath, u"FieldsToAccept.txt"_s);
        if (accept.isEmpty()) {
            Z3950->WriteLog(u"FieldsToAccept.txt missing"_s);
        } else if (Z3950->Notice->FieldsToAccept.isEmpty()) {
            for (const QString &line : rtl::LoadLinesFromFile(accept, false))
                if (!rtl::Trim(line).isEmpty())
                    Z3950->Notice->FieldsToAccept.append(rtl::Trim(line));
        }
        SplashStep(QString(), 50);
        SplashStep(u"Config ok..."_s, 0, 50);
        Z3950->Notice->Memo = fMemoX.get();
    }
    delete fSplash;
    fSplash = nullptr;
    RecordPage->ui.PRecord->setCurrentIndex(0);
    if (!failure.isEmpty())
        ShowMessage(failure);
    if (!initialized)
        return;

    // 7.
    CheckLanguageItem();
    // 10.
    const QDate yesterday = Clock::now().date().addDays(-1);
    SearchPage->ui.eDateFrom->setDate(yesterday);
    SearchPage->ui.eDateTo->setDate(yesterday);
    // 12.
    ReadCommandLine();
    // 13.
    const QString editWindow =
        TfConfig::VirtuaEditionWndNameFor(TLanguageDispatcher::Instance().ActiveLanguage());
    if (!editWindow.isEmpty() && Z3950->Notice->VirtuaEditionWndName != editWindow)
        Z3950->Notice->VirtuaEditionWndName = editWindow;
    RecordPage->ui.AdvTP->hide();
    ShowStartPage();
}

void TfMain::FindUserName()
{
    const QString client = qEnvironmentVariable("CLIENTNAME");
    CptName = client;
    if (client.isEmpty() || rtl::UpperCase(client) == u"CONSOLE"_s) {
        CptName = GetLocalComputerName();
        return;
    }
    // A terminal-server session: the user's name is asked once and kept.
    TRegistry reg;
    if (!reg.OpenKey(kUserKey, false)) {
        SplashStep(u"Initializing registry..."_s, 0, 50);
        Z3950->InitReg();
        reg.OpenKey(kUserKey, false);
    }
    QString name = reg.ReadString(u"TSUserName"_s);
    if (name.isEmpty() && !TGuiMessageSink::Unattended()) {
        TFLogin login(this);
        login.exec();
        name = login.ui.eUser->text();
        if (reg.HasOpenKey())
            reg.WriteString(u"TSUserName"_s, name);
    }
    if (!name.isEmpty())
        CptName = name;
}

QString TfMain::UserFileName(const QString &name)
{
    QString out;
    for (const QChar c : name)
        if (c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-')
            out += c;
    return out;
}

void TfMain::ReadCommandLine()
{
    forAutoExport = false;
    if (CommandLine.isEmpty())
        return;
    if (!CommandLine.first().startsWith(u'-'))
        return; // a file to import: the import dialog's
    forAutoExport = true;
    for (qsizetype i = 0; i < CommandLine.size(); ++i) {
        const QString arg = rtl::Trim(CommandLine.at(i));
        const QString given = i + 1 < CommandLine.size() ? CommandLine.at(i + 1) : QString();
        const QString next = rtl::Trim(given);
        // A request file is loaded at once, by the name as given: a file name
        // may begin or end with a blank.
        if (arg == u"-src"_s)
            LoadRequestFile(given);
        else if (arg == u"\u2013xsl"_s)
            StyleSheetForAutoExport = next;
        else if (arg == u"-idx"_s)
            IndexfileForAutoExport = next;
        else if (arg == u"\u2013def"_s)
            DefFileForAutoExport = next;
        else if (arg == u"-t"_s)
            ExportFormat = next;
        else if (arg == u"-node"_s)
            CustomNodesForAutoExport = next;
    }
}

// ---------------------------------------------------------------------------
// Version check

void TfMain::StartVersionCheck()
{
    const TIniFile ini(TZ3950::GetIniFile(u".ini"_s));
    const QString site = rtl::Trim(ini.ReadString(u"URL"_s, u"WebSite"_s));
    if (site.isEmpty())
        return; // no web site set: no check, nothing on the network
    const QUrl base(site.endsWith(u'/') ? site : site + u'/');
    const QUrl folder = base.resolved(QUrl(u"version/"_s));
    const QString address = folder.resolved(QUrl(u"version.txt"_s)).toString();
    const QString domain = base.host();

    http::Options options;
    options.connectTimeoutMs = VersionCheckTimeoutMs;
    options.timeoutMs = VersionCheckTimeoutMs;
    options.maxBytes = 64 * 1024;
    options.userAgent = http::BrowserUserAgent;
    options.headers.append(QByteArrayLiteral("Connection: keep-alive"));
    // The component has not read the settings yet.
    TProxy proxy;
    proxy.Read(ini);
    options.proxy = proxy.ForHttp();

    if (fVersionCheck.joinable())
        fVersionCheck.join();
    fVersionCheck = std::thread([this, address, options, domain, folder] {
        const http::Response answer = http::Get(address, options);
        const QString text =
            answer.ok ? http::DecodeBody(answer.body, answer.contentType) : QString();
        const bool ok = answer.ok;
        // The window outlives this thread (its destruction waits for it);
        // the call is dropped if the window is gone when its turn comes.
        QMetaObject::invokeMethod(
            this, [this, ok, text, domain, folder] { VersionChecked(ok, text, domain, folder); },
            Qt::QueuedConnection);
    });
}

void TfMain::VersionChecked(bool ok, const QString &text, const QString &domain, const QUrl &folder)
{
    if (fVersionCheck.joinable())
        fVersionCheck.join();
    if (!fStartupDone) {
        fPendingVersionAnswer = [this, ok, text, domain, folder] {
            VersionChecked(ok, text, domain, folder);
        };
        return;
    }
    if (ok) {
        const QString version = rtl::Trim(text);
        if (version != Version()) {
            auto *update = new TFUpdateVersion(version, folder, this);
            update->setAttribute(Qt::WA_DeleteOnClose);
            update->show();
        }
    } else {
        const QString message = domain + u" site unreachable"_s;
        if (forAutoExport || TGuiMessageSink::Unattended())
            Z3950->WriteLog(message);
        else
            ShowMessage(message);
    }
    Q_EMIT versionChecked();
}

// ---------------------------------------------------------------------------
// Initialize

bool TfMain::Initialize()
{
    // 1.
    const QString iniName = TZ3950::GetIniFile(u".ini"_s);
    if (!QFileInfo::exists(iniName)) {
        Z3950->WriteLog(iniName + u" missing. Please control your installation"_s);
        return false;
    }
    // 2.
    {
        TIniFile ini(iniName);
        const QString cipherKey = vigenere::IniKey(ini);
        GoogleURL = ini.ReadString(u"EXTERNAL DATAS"_s, u"GooglebooksURL"_s);
        Z3950->Proxy.Port = ini.ReadString(u"PROXY"_s, u"Port"_s);
        if (Z3950->Proxy.Port != u"0"_s)
            ui.LProxy->setText(u"Proxy on"_s);
        else
            ui.LProxy->clear();
        Z3950->Proxy.UserName = ini.ReadString(u"PROXY"_s, u"Username"_s);
        Z3950->Proxy.Password =
            vigenere::Decrypt(ini.ReadString(u"PROXY"_s, u"Password"_s), cipherKey);
        Z3950->Proxy.URL = ini.ReadString(u"PROXY"_s, u"URL"_s);
        GoogleURL = DecipherUrlKey(GoogleURL, cipherKey);
        AmazonURL = ini.ReadString(u"EXTERNAL DATAS"_s, u"AmazonURL"_s);
        SummaryZone = ini.ReadString(u"EXTERNAL DATAS"_s, u"SummaryZone"_s);
        CDTitlesZone = ini.ReadString(u"EXTERNAL DATAS"_s, u"CDTitlesZone"_s);
        if (ini.ReadString(u"URL"_s, u"CfgFilePath"_s) != programFolderWithSlash()) {
            try {
                ini.WriteString(u"URL"_s, u"CfgFilePath"_s, programFolderWithSlash());
            } catch (const EIniFileException &e) {
                Z3950->WriteLog(e.message());
            }
        }
    }
    // 3.
    const QString oaiName = program::ResolveBareName(u"oai.ini"_s);
    Ui::TSearchPage &search = SearchPage->ui;
    if (QFileInfo::exists(oaiName)) {
        const TIniFile oai(oaiName);
        search.eListMetadataFormats->setCurrentText(
            oai.ReadString(u"SITE"_s, u"ListMetadataFormats"_s));
        search.eVerb->setText(oai.ReadString(u"SITE"_s, u"Verb"_s));
        search.eSet->setText(oai.ReadString(u"SITE"_s, u"Set"_s));
        search.eStyleSheet->setText(oai.ReadString(u"SITE"_s, u"Stylesheet"_s));
    } else {
        Z3950->WriteLog(u"oai.ini missing"_s);
    }
    // 4.
    RecordPage->ui.cSite->clear();
    search.lbSiteMain->clear();
    fConfig->ui.cbSites->clear();
    Z3950->Notice->CDSTemp = &fConfig->CDSTEMP;
    // 5.
    {
        TRegistry reg;
        if (!reg.OpenKey(kUserKey, false)) {
            if (fSplash && fSplash->isVisible())
                SplashStep(u"Creating registry keys"_s, 0, 500);
            Z3950->InitReg();
            reg.OpenKey(kUserKey, true);
            IsVirtuaPresent = false;
            // The configuration server's address: Initialize reads it next.
            Z3950->CheckNewCfgFiles = true;
        }
    }
    // 6.
    Z_CADDY->Notice->CDSTemp = &CDSTemp;
    Z3950->Initialize(iniName, firstLog);
    // 7.
    if (firstLog) {
        const QString translations = TZ3950::GetIniFile(u".sib"_s);
        QString why;
        if (QFileInfo::exists(translations) &&
            !TLanguageDispatcher::Instance().LoadFromFile(translations, &why))
            Z3950->WriteLog(translations + u" : "_s + why);
        bool isNumber = false;
        const int maximum = MainText(u"IDS_115"_s).toInt(&isNumber);
        if (isNumber) {
            search.eMaxRec->setValue(maximum);
            search.eSRUMaxRec->setValue(maximum);
        }
        GetLanguage();
        fConfig->HTTPCli.proxy = Z3950->Proxy.ForHttp();
    }
    // 8.
    TClientDataSet &table = *Z3950->Notice->CfgTable();
    try {
        table.Open();
    } catch (const EDatabaseError &e) {
        Z3950->WriteLog(e.message());
    }
    QComboBox *siteBox = RecordPage->ui.cSite;
    siteBox->setMaxVisibleItems(15);
    siteBox->addItems(Z3950->SiteList);
    const auto inSiteList = [this](const QString &name) {
        return Z3950->SiteList.contains(name, Qt::CaseInsensitive);
    };
    QStringList checkList;
    QStringList webSites;
    if (table.Active()) {
        fConfig->ui.cLocalSite->clear();
        TClientDataSet rows = table;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString name = rows.FieldByName(u"HOSTNAME"_s).AsString();
            if (name.isEmpty())
                continue;
            fConfig->ui.cLocalSite->addItem(name);
            const QString format = rows.FieldByName(u"FORMAT"_s).AsString();
            if (format != u"4"_s && format != u"0"_s && inSiteList(name) &&
                !checkList.contains(name)) {
                checkList.append(name);
                QString text = name;
                QIcon icon;
                if (rows.FieldByName(u"XMLI1"_s).AsString() == u"1"_s) {
                    text = u"<IMG src=\"idx:0\">"_s + name;
                    icon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
                } else if (format == u"5"_s) {
                    text = u"<IMG src=\"idx:1\">"_s + name;
                    icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
                }
                addCheckItem(search.lbSiteMain, icon, name)->setData(Qt::UserRole, text);
            }
            if (format == u"4"_s && search.cOaiSites->findText(name) < 0)
                search.cOaiSites->addItem(name);
            if ((format == u"5"_s || format == u"JSON"_s) && inSiteList(name) &&
                !webSites.contains(name)) {
                webSites.append(name);
                search.CSRUSites->addItem(name);
            }
        }
        fConfig->ui.cLocalSite->setCurrentText(Z3950->LocalSite);
    }
    SetSiteListColumns(search.lbSiteMain->count() > kSitesInOneColumn ? 2 : 1);
    // 9.
    Z3950->Notice->cbLang = fLangBox.get();
    Z3950->Notice->cbCountry = fCountryBox.get();
    // 10.
    const auto offerInConfiguration = [](const QStringList &names) {
        fConfig->ui.cAuthoritySite->clear();
        for (const QString &name : names) {
            addCheckItem(fConfig->ui.cbSites, QIcon(), name);
            fConfig->ui.cAuthoritySite->addItem(name);
        }
    };
    if (firstLog && Z3950->SiteList.isEmpty()) {
        offerInConfiguration(Z3950->Profiles);
        ShowMyMessage(MainText(u"IDS_5"_s) + u"<br>"_s + MainText(u"IDS_6"_s));
        firstLog = false;
    } else if (!firstLog) {
        offerInConfiguration(Z3950->SiteList);
    }
    // 11.
    if (search.cOaiSites->count() > 0)
        search.cOaiSites->setCurrentIndex(0);
    // 12.
    TfConfig &config = *fConfig;
    const auto bind = [](TClientDataSet &t, const QString &fileName) {
        if (t.FileName().isEmpty())
            t.SetFileName(fileName);
    };
    bind(config.CDSUnimarc, Z3950->UniMarcFileName);
    bind(config.CDSInterMarc, Z3950->InterMarcFileName);
    bind(config.CDSCountryCodes, Z3950->CountryCodesFileName);
    bind(config.CDSMarc21, Z3950->Marc21FileName);
    try {
        config.CDSInterMarc.Open();
        config.CDSMarc21.Open();
        config.CDSCountryCodes.Open();
        try {
            config.CDSUnimarc.Open();
        } catch (const EDatabaseError &) {
            // The table's XML form, kept beside the program.
            config.CDSUnimarc.LoadFromFile(program::ResolveBareName(u"unimarc.xml"_s));
            config.CDSUnimarc.SaveToFile(program::ResolveBareName(u"unimarc.cds"_s));
        }
        Z3950->Notice->Marc21Table = &config.CDSMarc21;
        Z3950->Notice->CountryCodesTable = &config.CDSCountryCodes;
        Z3950->UniMarcFile = &config.CDSUnimarc;
        Z3950->InterMarcFile = &config.CDSInterMarc;
        Z3950->SubfieldsFile = &config.CDSSubfields;
    } catch (const EDatabaseError &e) {
        ShowMyMessage(EscapeForMessage(e.message()));
    }
    // 13.
    LoadFontsAndStyle();
    // 14. A default request that cannot be read is reported and start-up
    // goes on: the cataloguer can still search, and mend or save the request.
    try {
        if (ReadDefaultSearchFile() && fFilter)
            fFilter->ManageFilter();
    } catch (const EMessageError &e) {
        ShowMessage(e.message());
    }
    // 15.
    Z3950->CheckAuthority = false;
    return true;
}

QString TfMain::DecipherUrlKey(const QString &url, const QString &cipherKey)
{
    // Parameters split at "?" and "&"; only "key" is enciphered.
    QString out;
    qsizetype start = 0;
    while (start <= url.size()) {
        qsizetype end = start;
        while (end < url.size() && url.at(end) != u'?' && url.at(end) != u'&')
            ++end;
        const QString part = url.mid(start, end - start);
        if (start > 0 && part.startsWith(u"key="_s))
            out += u"key="_s + vigenere::Decrypt(part.mid(4), cipherKey);
        else
            out += part;
        if (end < url.size())
            out += url.at(end);
        start = end + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Language

void TfMain::GetLanguage()
{
    TLanguageDispatcher &dispatcher = TLanguageDispatcher::Instance();
    if (!dispatcher.FileLoaded())
        return;
    TRegistry reg;
    if (!reg.OpenKey(kUserKey, false)) {
        dispatcher.SetActiveLanguage(TLanguageDispatcher::French);
        return;
    }
    int language = 0;
    try {
        language = reg.ReadInteger(u"Language"_s);
    } catch (const ERegistryException &) {
        language = 0;
    }
    if (language < TLanguageDispatcher::French || language > TLanguageDispatcher::German) {
        language = TLanguageDispatcher::French;
        reg.WriteInteger(u"Language"_s, language);
    }
    dispatcher.SetActiveLanguage(language);
}

void TfMain::SetLanguage(int Lang)
{
    if (Lang == 0)
        return;
    TRegistry reg;
    if (reg.OpenKey(kUserKey, false))
        reg.WriteInteger(u"Language"_s, Lang);
}

void TfMain::LanguageClick(int language)
{
    TLanguageDispatcher::Instance().SetActiveLanguage(language);
    CheckLanguageItem();
    SetLanguage(language);
}

void TfMain::CheckLanguageItem()
{
    const int active = TLanguageDispatcher::Instance().ActiveLanguage();
    ui.Franais1->setChecked(active == 1);
    ui.Franais2->setChecked(active == 2);
    ui.Franais3->setChecked(active == 3);
}

// ---------------------------------------------------------------------------
// Fonts and style

void TfMain::LoadFontsAndStyle()
{
    TRegistry reg;
    if (reg.OpenKey(kUserKey, false)) {
        int choice = 1;
        try {
            if (reg.ValueExists(u"AppStyle"_s))
                choice = reg.ReadInteger(u"AppStyle"_s);
            else
                reg.WriteInteger(u"AppStyle"_s, choice);
        } catch (const ERegistryException &) {
            reg.WriteInteger(u"AppStyle"_s, choice);
        }
        if (TfConfig::StyleOfChoice(choice) >= 0) {
            fConfig->ui.cStyle->setCurrentIndex(choice);
            fConfig->cStyleChange();
        }
        TFontDescription font = Z3950->Font();
        if (reg.ValueExists(u"Font"_s))
            font.Name = reg.ReadString(u"Font"_s);
        try {
            if (reg.ValueExists(u"FontSize"_s))
                font.Size = reg.ReadInteger(u"FontSize"_s);
        } catch (const ERegistryException &) {
            // The size of the settings store stays.
        }
        Z3950->SetFont(font);
    }
    const TFontDescription &description = Z3950->Font();
    QFont font(description.Name);
    if (description.Size > 0)
        font.setPointSize(description.Size);
    for (QWidget *w : std::initializer_list<QWidget *>{
             SearchPage->ui.eSearchString1, SearchPage->ui.eSearchString2,
             SearchPage->ui.eSearchString3, RecordPage->ui.MemoX, ResultPage->ui.SG,
             ResultPage->ui.MResultRec, RecordPage->ui.MXML})
        w->setFont(font);
}

void TfMain::SetAppStyle(int style)
{
    fAppStyle = style;
    AppStyleChange();
}

void TfMain::AppStyleChange()
{
    if (!isVisible())
        return;
    const std::optional<QPalette> palette = StylePalette(fAppStyle);
    if (!palette)
        return; // 7, 8 and 12 change nothing
    for (QWidget *w : std::initializer_list<QWidget *>{ui.PControl, ui.ToolBar1, ui.MainMenu,
                                                       ui.PTop, ui.PMain, ui.sBar})
        w->setPalette(*palette);
    const std::optional<QPalette> panel = StylePalette(fAppStyle == 2 ? 0 : fAppStyle);
    SearchPage->setPalette(*panel);
    if (fAppStyle != 0)
        RecordPage->ui.AdvTP->setPalette(*panel);
    if (fWaitForResults)
        fWaitForResults->ui.PWait->setPalette(*panel);
}

// ---------------------------------------------------------------------------
// Messages and status

void TfMain::ShowMyMessage(const QString &s)
{
    if (TGuiMessageSink::Unattended()) {
        std::fprintf(stderr, "%s\n",
                     QTextDocumentFragment::fromHtml(s).toPlainText().toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, u" Halvik"_s, u"<br>"_s + s, QMessageBox::Ok, this);
    box.setObjectName(u"MyMessageDialog"_s);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

QString TfMain::EscapeForMessage(const QString &text)
{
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

QString TfMain::SiteItemText(const QListWidgetItem *item)
{
    if (!item)
        return {};
    const QString text = item->data(Qt::UserRole).toString();
    return text.isEmpty() ? item->text() : text;
}

QStringList TfMain::TickedSites() const
{
    const QListWidget *list = SearchPage->ui.lbSiteMain;
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names.append(TextAfterTag(SiteItemText(list->item(i))));
    return names;
}

void TfMain::SetSiteListColumns(int columns)
{
    fSiteColumns = columns;
    QListWidget *list = SearchPage->ui.lbSiteMain;
    if (columns > 1) {
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(true);
        list->setResizeMode(QListView::Adjust);
        const int rowHeight = list->fontMetrics().height() + 6;
        list->setGridSize(QSize(std::max(40, list->viewport()->width() / columns - 2), rowHeight));
    } else {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
        list->setGridSize(QSize());
    }
}

// ---------------------------------------------------------------------------
// Closing

void TfMain::FormClose()
{
    StopSearch();
    // Clearing the component empties its log: what it holds is kept to be
    // shown at the end.
    QStringList log = Z3950->LogMsg;
    Z3950->Clear();
    ResultPage->ui.TTW->clear();
    if (FVericat && FVericat->isVisible())
        FVericat->close();
    Z_CADDY->Clear();
    ZA->Clear();
    SRU->Clear();
    SRU_ALIGN->Clear();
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
    if (fConfig) {
        for (TClientDataSet *t :
             {&fConfig->CDSUnimarc, &fConfig->CDSInterMarc, &fConfig->CDSMarc21,
              &fConfig->CDSCountryCodes, &fConfig->CDSSubfields, &fConfig->CDSTEMP}) {
            try {
                t->Close();
            } catch (const EDatabaseError &e) {
                Z3950->WriteLog(e.message());
            }
        }
    }
    log += Z3950->LogMsg;
    if (!log.isEmpty())
        ShowMyMessage(EscapeForMessage(rtl::ListText(log)));
}

// ---------------------------------------------------------------------------
// Shell commands

void TfMain::aConfigurationExecute()
{
    fConfig->exec();
}

void TfMain::AboutClick()
{
    const TIniFile ini(TZ3950::GetIniFile(u".ini"_s));
    TfAbout about(rtl::Trim(ini.ReadString(u"URL"_s, u"WebSite"_s)), this);
    about.exec();
}

void TfMain::aHTMLHelpExecute()
{
    OpenAddress(MainText(u"IDS_81"_s));
    ui.PControl->setCurrentWidget(RecordPage);
    RecordPage->ui.PRecord->setCurrentIndex(0);
}

void TfMain::Quitter1Click()
{
    close();
}

void TfMain::ShowStartPage()
{
    OpenAddress(MainText(u"IDS_81"_s));
}

void TfMain::OpenAddress(const QString &address)
{
    if (address.isEmpty())
        return;
    QTextBrowser *browser = RecordPage->ui.browser;
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http"_s || scheme == u"https"_s) {
        // The view shows no remote page: the link opens in the desktop's browser.
        browser->setHtml(u"<p><a href=\"%1\">%2</a></p>"_s.arg(url.toString().toHtmlEscaped(),
                                                               address.toHtmlEscaped()));
        return;
    }
    const QString path = program::ResolveBareName(address);
    if (QFileInfo::exists(path))
        browser->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void TfMain::W7ToolButton1Click()
{
    QTextBrowser *browser = RecordPage->ui.browser;
    const QPixmap picture = browser->grab();
    const QString fileName = program::ResolveBareName(u"capture.jpg"_s);
    if (!picture.save(fileName, "JPG")) {
        ShowMessage(fileName + u" cannot be written"_s);
        return;
    }
    ShellOpen(QUrl::fromLocalFile(fileName));
}
