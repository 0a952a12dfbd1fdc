#include "mainwindow/Halvik.h"

#include "dialogs/uBrowse.h"
#include "dialogs/uConfig.h"
#include "dialogs/uFilter.h"
#include "dialogs/uFilterRecord.h"
#include "dialogs/uImportDlg.h"
#include "dialogs/uVericat.h"
#include "dialogs/uWaitForResults.h"
#include "gui/GuiMessageSink.h"
#include "gui/LanguageDispatcher.h"
#include "mainwindow/uCheckAuthorities.h"
#include "mainwindow/uGoogle.h"
#include "mainwindow/uMain.h"
#include "platform/HttpClient.h"
#include "platform/ProgramFolder.h"
#include "platform/WineClientWindows.h"
#include "platform/x11/X11WindowDriver.h"
#include "search/uZ3950compo.h"
#include "search/zoom.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

// Qt's own notes on the platform ("This plugin does not support
// propagateSizeHints()", a runtime folder it chose) are for developers: the
// cataloguer's stderr, and an unattended run's, carries the program's own
// messages, its log categories and what is critical. HALVIK_QT_MESSAGES=1
// lets everything through.
void programMessagesOnly(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const bool ours = context.category && std::strncmp(context.category, "halvik.", 7) == 0;
    if (!(ours || type == QtCriticalMsg || type == QtFatalMsg))
        return;
    if (qtDefaultHandler)
        qtDefaultHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

namespace halvik {

QString InstanceLockPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(u"phlv.lock"_s);
    return QDir(QDir::tempPath()).filePath(u"phlv-%1.lock"_s.arg(::getuid()));
}

void CreateForms()
{
    fMain = new TfMain;
    fWaitForResults = new TfWaitForResults(fMain->ForDialogs());
    fConfig = new TfConfig(fMain->ForDialogs());
    fFilter = new TfFilter(fMain->ForDialogs());
    fFilterRecord = new TfFilterRecord(fMain->ForDialogs());
    FVericat = new TFVericat(fMain->ForDialogs());
    FVericat->ValidationFiles = &fConfig->CDSVericat;
    fImportDLG = new TfImportDLG(fMain->ForDialogs());
    fBrowse = new TfBrowse;
    FGoogle = new TFGoogle;
    FCheckAuthorities = new TFCheckAuthorities;
}

void DestroyForms()
{
    delete FCheckAuthorities;
    FCheckAuthorities = nullptr;
    delete FGoogle;
    FGoogle = nullptr;
    delete fBrowse;
    fBrowse = nullptr;
    delete fImportDLG;
    fImportDLG = nullptr;
    delete FVericat;
    FVericat = nullptr;
    delete fFilterRecord;
    fFilterRecord = nullptr;
    delete fFilter;
    fFilter = nullptr;
    delete fConfig;
    fConfig = nullptr;
    delete fWaitForResults;
    fWaitForResults = nullptr;
    delete fMain;
    fMain = nullptr;
}

int Run(int argc, char **argv)
{
    // A first argument with a hyphen starts an unattended run: it searches,
    // exports and ends, with nothing to wait on.
    const bool unattended = argc > 1 && argv[1][0] == '-';
    // Before anything else, so that a second start creates no window.
    QLockFile instance(InstanceLockPath());
    instance.setStaleLockTime(0);
    if (!instance.tryLock(0)) {
        std::fprintf(stderr, "Application still running\n");
        return unattended ? TfMain::UnattendedAlreadyRunning : 0;
    }
    // An unattended run needs no screen: without one, nothing is shown.
    if (unattended && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (qEnvironmentVariableIsEmpty("HALVIK_QT_MESSAGES"))
        qtDefaultHandler = qInstallMessageHandler(programMessagesOnly);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Halvik"_s);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    // Files the configuration names by a bare name are found there.
    QDir::setCurrent(program::Folder());
    http::GlobalInit();
    TZoom::InitZoom();
    // The cataloguing client is reached through the desktop; elsewhere
    // (offscreen, Wayland without X) the empty driver finds no window.
    std::unique_ptr<WindowDriver> desktop;
    if (QGuiApplication::platformName() == u"xcb"_s) {
        QString why;
        desktop = CreateX11WindowDriver(&why);
        if (!desktop)
            std::fprintf(stderr, "Halvik: %s\n", qPrintable(why));
    }
    SetWindowDriver(desktop.get());
    // The client's own controls, when it runs under Wine on this desktop: the
    // helper starts at the first request.
    std::unique_ptr<WineClientWindows> controls;
    if (desktop)
        controls = WineClientWindows::ForThisDesktop(QCoreApplication::applicationDirPath());
    SetClientWindows(controls.get());

    const bool quitWhenShown = !qEnvironmentVariableIsEmpty("HALVIK_QUIT_WHEN_SHOWN");
    TGuiMessageSink sink;
    TGuiMessageSink::SetUnattended(quitWhenShown || unattended);

    CreateForms();
    QObject::connect(fMain, &TfMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (quitWhenShown) {
        QObject::connect(fMain, &TfMain::startupFinished, fMain, [] {
            std::printf("Halvik: main window shown (language %d)\n",
                        TLanguageDispatcher::Instance().ActiveLanguage());
            std::printf("Halvik: sites ticked: %s\n", qPrintable(fMain->TickedSites().join(u';')));
            std::printf("Halvik: results: %d\n", fMain->Z3950->RecordList.Count());
            std::fflush(stdout);
            QTimer::singleShot(0, fMain, &QWidget::close);
        });
    }
    if (unattended) {
        QObject::connect(fMain, &TfMain::startupFinished, fMain, [] {
            if (fMain->forAutoExport)
                QTimer::singleShot(0, fMain, &TfMain::RunUnattended);
        });
    }
    fMain->show();
    int result = QApplication::exec();
    if (result == 0 && fMain->forAutoExport)
        result = fMain->UnattendedExitStatus();
    DestroyForms();
    SetClientWindows(nullptr);
    SetWindowDriver(nullptr);
    return result;
}

} // namespace halvik
