#pragma once

// A private X server for the x11 test programs: Xvfb on a display number it
// picks itself (so that test programs run side by side), with the openbox
// window manager unless HALVIK_X11_WM=none. Synthetic keys never reach the
// desktop of whoever runs the tests.

#include <QString>

#include <sys/types.h>

namespace testsupport {

class X11TestDisplay
{
public:
    X11TestDisplay() = default;
    ~X11TestDisplay();
    X11TestDisplay(const X11TestDisplay &) = delete;
    X11TestDisplay &operator=(const X11TestDisplay &) = delete;

    // Starts the server (and the window manager) and sets DISPLAY; false with
    // the reason when no server can be had.
    bool start(const QString &workFolder);

private:
    pid_t m_server = 0;
    pid_t m_manager = 0;
};

// Whether the test program has its X server, and why not.
bool x11Available();
QString x11Unavailable();
void setX11Unavailable(const QString &reason);

} // namespace testsupport

// Fails the test, with the reason, when there is no X server.
#define HALVIK_REQUIRE_X11()                                                                       \
    do {                                                                                           \
        if (!testsupport::x11Available())                                                          \
            GTEST_FAIL() << testsupport::x11Unavailable().toStdString();                           \
    } while (false)
