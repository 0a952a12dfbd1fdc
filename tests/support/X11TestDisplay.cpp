#include "X11TestDisplay.h"

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

QString g_unavailable = u"the X server was not started"_s;
bool g_available = false;

// Starts a program that ends with the test program, even when that one is
// killed. keepFd stays open in the child.
pid_t spawn(const QString &program, const QStringList &arguments, int keepFd = -1)
{
    std::vector<QByteArray> args{QFile::encodeName(program)};
    for (const QString &a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd && fd != 2)
                close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t &pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = 0;
}

// True once a window manager manages new windows on the display. Its
// announcement comes before its event loop runs, and a window mapped in that
// gap may never be shown: a probe window shows when it really is ready. A
// busy machine may take long for either, so each probe is given longer than
// the one before, until the manager ends or the hang deadline.
bool waitForWindowManager(pid_t manager)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const QDeadlineTimer deadline(kHangMs);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    bool managed = false;
    int probeMs = 500;
    while (!managed && !deadline.hasExpired()) {
        int status = 0;
        if (waitpid(manager, &status, WNOHANG) == manager)
            break;
        // Until it announces itself, a window would map without it.
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &items, &after, &data);
        const bool announced = data && items == 1;
        if (data)
            XFree(data);
        if (!announced) {
            pollfd none{-1, 0, 0};
            poll(&none, 0, 20);
            continue;
        }
        const Window probe =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, probe, StructureNotifyMask);
        XMapWindow(display, probe);
        XFlush(display);
        const QDeadlineTimer probeDeadline(std::min<qint64>(probeMs, deadline.remainingTime()));
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        while (!managed) {
            while (XPending(display) && !managed) {
                XEvent e;
                XNextEvent(display, &e);
                // Mapped inside the manager's frame.
                managed = e.type == MapNotify && e.xmap.window == probe;
            }
            const int left = int(probeDeadline.remainingTime());
            if (managed || left == 0)
                break;
            poll(&p, 1, std::min(left, 10));
        }
        XDestroyWindow(display, probe);
        XSync(display, False);
        probeMs = std::min(probeMs * 2, 10000);
    }
    XCloseDisplay(display);
    return managed;
}

} // namespace

bool x11Available()
{
    return g_available;
}

QString x11Unavailable()
{
    return g_unavailable;
}

void setX11Unavailable(const QString &reason)
{
    g_available = reason.isEmpty();
    g_unavailable = reason;
}

X11TestDisplay::~X11TestDisplay()
{
    stop(m_manager);
    stop(m_server);
}

bool X11TestDisplay::start(const QString &workFolder)
{
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (xvfb.isEmpty()) {
        setX11Unavailable(u"Xvfb is not installed (scripts/setup-deps installs it)"_s);
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        setX11Unavailable(u"no pipe for Xvfb"_s);
        return false;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Xvfb picks a free display number and writes it to the pipe when it is
    // ready for connections.
    m_server = spawn(xvfb,
                     {u"-displayfd"_s, QString::number(fds[1]), u"-screen"_s, u"0"_s,
                      u"1024x768x24"_s, u"-nolisten"_s, u"tcp"_s},
                     fds[1]);
    close(fds[1]);
    // A busy machine may start it slowly: only a hang ends the wait.
    const QDeadlineTimer deadline(kHangMs);
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    while (!number.endsWith('\n') && poll(&p, 1, std::max(1, int(deadline.remainingTime()))) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1)
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        stop(m_server);
        setX11Unavailable(u"Xvfb did not start"_s);
        return false;
    }
    qputenv("DISPLAY", ":" + number.trimmed());
    qunsetenv("WAYLAND_DISPLAY");
    setX11Unavailable({});

    if (qgetenv("HALVIK_X11_WM") == "none")
        return true;
    const QString openbox = QStandardPaths::findExecutable(u"openbox"_s);
    if (openbox.isEmpty()) {
        std::fprintf(stderr, "openbox is not installed: the tests run without a window manager\n");
        return true;
    }
    // No key bindings: every key the tests send goes to the windows.
    const QString rc = QDir(workFolder).filePath(u"openbox-rc.xml"_s);
    QFile file(rc);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("<?xml version=\"1.0\"?>\n"
                   "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                   "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                   "  <keyboard/>\n  <mouse/>\n"
                   "</openbox_config>\n");
        file.close();
    }
    m_manager = spawn(openbox, {u"--config-file"_s, rc, u"--sm-disable"_s});
    if (!waitForWindowManager(m_manager)) {
        stop(m_manager);
        setX11Unavailable(u"openbox did not start on the test display"_s);
        return false;
    }
    return true;
}

} // namespace testsupport
