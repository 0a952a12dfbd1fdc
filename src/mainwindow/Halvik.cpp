#include "mainwindow/Halvik.h"

#include "gui/GuiMessageSink.h"
#include "gui/LanguageDispatcher.h"
#include "handover/WineClientWindows.h"
#include "handover/x11/X11WindowDriver.h"
#include "mainwindow/uCheckAuthorities.h"
#include "mainwindow/uGoogle.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uSearchPage.h"
#include "platform/HttpClient.h"
#include "platform/ProgramFolder.h"
#include "search/uZ3950compo.h"
#include "search/zoom.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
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

namespace {

// A folder only this user can write to: a folder (not a link) of the user's,
// with no write access for anyone else.
bool isOwnFolder(const QByteArray &path)
{
    struct stat info
    {
    };
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

// The executable's name of a running process, without the mark of a file
// replaced since it started; empty when there is no such process.
QString programOf(qint64 pid)
{
    QString target = QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid));
    if (target.endsWith(u" (deleted)"_s))
        target.chop(10);
    return QFileInfo(target).fileName();
}

} // namespace

QString InstanceLockPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isOwnFolder(QFile::encodeName(runtime)))
        return QDir(runtime).filePath(u"phlv.lock"_s);
    // Else a folder of the user's own: a shared folder such as /tmp would let
    // another user plant the lock and keep the program from starting.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = QDir::home().filePath(u".cache"_s);
    const QString folder = QDir(cache).filePath(u"halvik"_s);
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(cache);
    ::mkdir(path.constData(), 0700);
    struct stat info
    {
    };
    // A folder of the user's that others could write to is closed to them.
    if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid() && (info.st_mode & 077) != 0)
        ::chmod(path.constData(), 0700);
    if (!isOwnFolder(path))
        return {};
    return QDir(folder).filePath(u"phlv.lock"_s);
}

bool TakeInstanceLock(QLockFile &lock)
{
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.error() != QLockFile::LockFailedError || !lock.getLockInfo(&pid, &host, &application))
        return false;
    // A lock held by a process that is not this program (a number reused
    // after a crash) is stale.
    const QString mine = programOf(QCoreApplication::applicationPid());
    const QString holder = programOf(pid);
    if (pid == QCoreApplication::applicationPid() || (!holder.isEmpty() && holder == mine))
        return false;
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

std::unique_ptr<TfMain> CreateForms()
{
    auto main = std::make_unique<TfMain>();
    main->CreateDialogs();
    return main;
}

int Run(int argc, char **argv)
{
    // A first argument with a hyphen starts an unattended run: it searches,
    // exports and ends, with nothing to wait on.
    const bool unattended = argc > 1 && argv[1][0] == '-';
    // Before anything else, so that a second start creates no window.
    const QString lockPath = InstanceLockPath();
    QLockFile instance(lockPath);
    if (lockPath.isEmpty()) {
        // Better two instances than none.
        std::fprintf(stderr, "Halvik: no folder of this user's own for the one-instance lock\n");
    } else if (!TakeInstanceLock(instance)) {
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

    std::unique_ptr<TfMain> owned = CreateForms();
    TfMain *const window = owned.get();
    QObject::connect(window, &TfMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (quitWhenShown) {
        QObject::connect(window, &TfMain::startupFinished, window, [window] {
            std::printf("Halvik: main window shown (language %d)\n",
                        TLanguageDispatcher::Instance().ActiveLanguage());
            std::printf("Halvik: sites ticked: %s\n",
                        qPrintable(window->SearchPage->TickedSites().join(u';')));
            std::printf("Halvik: results: %d\n", window->Z3950->RecordList.Count());
            std::fflush(stdout);
            QTimer::singleShot(0, window, &QWidget::close);
        });
    }
    if (unattended) {
        QObject::connect(window, &TfMain::startupFinished, window, [window] {
            if (window->forAutoExport)
                QTimer::singleShot(0, window, &TfMain::RunUnattended);
        });
    }
    window->show();
    int result = QApplication::exec();
    if (result == 0 && window->forAutoExport)
        result = window->UnattendedExitStatus();
    owned.reset();
    SetClientWindows(nullptr);
    SetWindowDriver(nullptr);
    return result;
}

} // namespace halvik
