// The first showing of the main window: its start-up steps on the splash.

#include "mainwindow/uMain.h"

#include "dialogs/uConfig.h"
#include "dialogs/uFilter.h"
#include "dialogs/uImportDlg.h"
#include "gui/GuiMessageSink.h"
#include "gui/LanguageDispatcher.h"
#include "mainwindow/FileImport.h"
#include "mainwindow/RequestFiles.h"
#include "mainwindow/uLogin.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/LocalHost.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QThread>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kUserKey = QString::fromUtf16(TZ3950::UserSettingsKey);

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

void TfMain::FormShow()
{
    if (fClosing)
        return;
    // Whatever happens below, the window is usable afterwards. A file given
    // on the command line may still be read once it is indexed: the start
    // ends with its import.
    Finally done([this] {
        const auto finished = [this] {
            fStartupDone = true;
            Q_EMIT startupFinished();
            if (fPendingVersionAnswer) {
                const auto answer = std::move(fPendingVersionAnswer);
                fPendingVersionAnswer = nullptr;
                answer();
            }
        };
        if (fImportDLG)
            fImportDLG->AfterImport(finished);
        else
            finished();
    });

    // 1. The version check runs on its own thread and answers later.
    StartVersionCheck();
    // 2.
    AppStyleChange();
    ui.PControl->setCurrentWidget(RecordPage);
    RecordPage->ClearMarcText();
    RecordCopy.Clear();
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
    ShowVersionInCaption(u" "_s);
    // 5.
    // Over the main window, as the windows the start opens are: those come
    // above it.
    fSplash = new TfSplash(this);
    connect(fSplash, &TfSplash::infoShown, this, &TfMain::startupStep);
    fSplash->SetVersion(Version());
    fSplash->show();
    fSplash->repaint();

    bool initialized = true;
    QString failure;
    if (firstLog) {
        SplashStep(TfSplash::StepText(TfSplash::GettingInfos), 0, 50);
        IP = GetLocalIPAddress();
        FindUserName();
        SplashStep(TfSplash::StepText(TfSplash::CheckConfigFiles));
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
        if (!initialized && failure.isEmpty() && !Z3950->LogMsg.isEmpty()) {
            // The engine logs in English; the user reads the log in the chosen language.
            QStringList log;
            for (const QString &line : std::as_const(Z3950->LogMsg))
                log.append(TLanguageDispatcher::Instance().TranslateMessage(line));
            ShowMyMessage(EscapeForMessage(rtl::ListText(log)));
        }
        // Initialize took the stored language as soon as it had loaded the
        // translations; without them there is none to take.
        SplashStep(TfSplash::StepText(TfSplash::GetLanguage), 0, 50);
        SetStatusPanel(0, u"IP: "_s + IP);
        CptName = UserFileName(CptName);
        if (!CptName.isEmpty())
            Z3950->Notice->FileName = CptName + u".rec"_s;
        SetStatusPanel(0, StatusPanel(0) + u'/' + CptName);
        ShowVersionInCaption(u" "_s);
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
        SplashStep(TfSplash::StepText(TfSplash::ConfigOk), 0, 50);
        Z3950->Notice->Memo = fMemoX.get();
    }
    delete fSplash;
    fSplash = nullptr;
    RecordPage->ShowTab(TRecordPage::TTab::Html);
    if (!failure.isEmpty())
        ShowMessage(failure);
    MarkLogTold();
    if (!initialized)
        return;

    // 7.
    CheckLanguageItem();
    // The sort window shows the zone order's field of the settings ("245$a"),
    // and the pages' sort boxes its orders and its choice.
    if (fFilter) {
        const QString &zone = Z3950->SortZone;
        const qsizetype dollar = zone.indexOf(u'$');
        if (dollar >= 0) {
            fFilter->SetSortZone(zone.left(dollar), zone.mid(dollar + 1, 1));
        }
        SearchPage->SetSortCaptions(fFilter->SortCaptions(), fFilter->SortIndex());
    }
    // 10.
    const QDate yesterday = Clock::now().date().addDays(-1);
    SearchPage->SetHarvestDates(yesterday, yesterday);
    // 12.
    ReadCommandLine();
    // 13.
    const QString hint = MainText(u"aVirtua.Hint"_s);
    ui.aVirtua->setToolTip((hint.isEmpty() ? u"Upload vers "_s : hint) + Z3950->LocalSite);
    const QString editWindow =
        TfConfig::VirtuaEditionWndNameFor(TLanguageDispatcher::Instance().ActiveLanguage());
    if (!editWindow.isEmpty() && Z3950->Notice->VirtuaEditionWndName != editWindow)
        Z3950->Notice->VirtuaEditionWndName = editWindow;
    ui.heActivate->setChecked(Z3950->CheckGoogle);
    RecordPage->ShowAuthorities(false);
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
        SplashStep(TfSplash::StepText(TfSplash::InitializingRegistry), 0, 50);
        Z3950->InitReg();
        reg.OpenKey(kUserKey, false);
    }
    QString name = reg.ReadString(u"TSUserName"_s);
    if (name.isEmpty() && !TGuiMessageSink::Unattended()) {
        TFLogin login(this);
        login.exec();
        name = login.UserName();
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

bool TfMain::AutoExportRequested() const
{
    return !CommandLine.isEmpty() && CommandLine.first().startsWith(u'-');
}

void TfMain::RunUnattended()
{
    if (fUnattendedFailure == 0) {
        bLaunchClick();
        if (SearchRunning())
            return;
        fUnattendedFailure = UnattendedLaunchRefused;
    }
    close();
}

int TfMain::UnattendedExitStatus() const
{
    if (fUnattendedFailure != 0)
        return fUnattendedFailure;
    if (!AutoExportWritten)
        return UnattendedExportFailed;
    return fSiteFailures.isEmpty() ? UnattendedWritten : UnattendedSomeSitesFailed;
}

void TfMain::ReadCommandLine()
{
    forAutoExport = false;
    if (CommandLine.isEmpty())
        return;
    if (!AutoExportRequested()) {
        FileImport->ImportCommandLineFile(CommandLine.first());
        return;
    }
    forAutoExport = true;
    bool isValue = false;
    for (qsizetype i = 0; i < CommandLine.size(); ++i) {
        const QString arg = rtl::Trim(CommandLine.at(i));
        const QString given = i + 1 < CommandLine.size() ? CommandLine.at(i + 1) : QString();
        const QString next = rtl::Trim(given);
        const bool wasValue = std::exchange(isValue, true);
        // A request file is loaded at once, by the name as given: a file name
        // may begin or end with a blank. One that fails to load stops the
        // run: half-set controls would search for something else.
        if (arg == u"-src"_s) {
            if (!RequestFiles->LoadRequestFile(given) && fUnattendedFailure == 0)
                fUnattendedFailure = UnattendedRequestUnreadable;
        } else if (arg == u"\u2013xsl"_s)
            StyleSheetForAutoExport = next;
        else if (arg == u"-idx"_s)
            IndexfileForAutoExport = next;
        else if (arg == u"\u2013def"_s)
            DefFileForAutoExport = next;
        else if (arg == u"-t"_s)
            ExportFormat = next;
        else if (arg == u"-node"_s)
            CustomNodesForAutoExport = next;
        else {
            isValue = false;
            // A dash where no value is due is a switch mistyped ("-xsl" with
            // a hyphen): the run would go on without it and export something
            // else, so it stops, naming it and how switches are written.
            if (!wasValue && IsSwitchLike(arg) && fUnattendedFailure == 0) {
                ShowMessage(MainText(u"IDS_5701"_s).arg(arg));
                fUnattendedFailure = UnattendedLaunchRefused;
            }
        }
    }
}

bool TfMain::IsSwitchLike(const QString &argument)
{
    // Hyphen-minus, and the dashes a word processor or a keyboard layout
    // puts in its place (hyphen, en dash, em dash, minus sign).
    static const QString dashes = u"-\u2010\u2013\u2014\u2212"_s;
    return argument.size() > 1 && dashes.contains(argument.at(0)) && argument.at(1).isLetter();
}
