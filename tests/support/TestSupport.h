#pragma once

// Helpers shared by the test programs: fixtures, a recording message sink, a
// fixed clock and a runner for the outside programs used as oracles.

#include "platform/Clock.h"
#include "platform/MessageSink.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// How long a test waits for an event on another thread before it calls it a
// hang: far beyond what a machine whose every core is busy needs.
inline constexpr int kHangMs = 120000;

// Runs the event loop, as the GUI thread does, until the condition holds or
// the time is up (by default the hang deadline); false when it is up.
bool waitUntil(const std::function<bool()> &condition, int ms = kHangMs);

// A flag that one thread opens and others wait for, without the event loop
// (a test server's thread holding an answer until the test says so).
class Gate
{
public:
    void open();
    bool isOpen() const;
    // True once open; false after ms (a hang).
    bool wait(int ms = kHangMs) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_opened;
    bool m_open = false;
};

// A socket (close-on-exec) listening on a free port of 127.0.0.1: its
// descriptor, with port set, or -1.
int listenOnLoopback(int backlog, int &port);

// What a test server of ours runs on: a socket listening on a free port of
// 127.0.0.1, a pipe that tells the serving thread to stop (its read end
// becomes readable), and that thread.
class LoopbackServing
{
public:
    LoopbackServing() = default;
    ~LoopbackServing() { stop(); }
    LoopbackServing(const LoopbackServing &) = delete;
    LoopbackServing &operator=(const LoopbackServing &) = delete;

    // Listens and runs serve on a thread of its own; false with the reason
    // when it cannot listen. Running already: true.
    bool start(const std::function<void()> &serve, QString *why);
    // Tells the thread to stop, joins it and closes the socket and pipe.
    void stop();

    int listenFd() const { return m_listen; }
    int stopFd() const { return m_wake[0]; }
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
};

// Absolute path of a file under tests/data.
QString dataPath(const QString &name);
QByteArray readData(const QString &name);
// Writes bytes to a file (relative names land in the test's working folder).
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

struct ProgramResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool started = false;
};

// Runs a program with an argument list (no shell), feeding input on stdin.
ProgramResult runProgram(const QString &program, const QStringList &arguments,
                         const QByteArray &input = {}, int timeoutMs = 60000);
// True when the program is on the PATH; when it is not, the running test (or
// suite set-up) fails, naming it.
bool haveProgram(const QString &program);

// The configuration's Vigenère cipher computed by python3 from bytes: each
// byte plus the key's byte at the same position (key repeated), modulo 256.
QByteArray vigenereByPython(const QByteArray &plain, const QByteArray &key);

// An ini file as python3's configparser (interpolation off) reads it:
// "section/key" (keys in lower case) to value. Throws when python3 fails.
QHash<QString, QString> readIniWithConfigParser(const QString &path, const char *encoding);

// The message of the E that action throws; empty when it throws none.
template <class E, class F>
QString errorOf(F &&action)
{
    try {
        action();
    } catch (const E &e) {
        return e.message();
    }
    return QString();
}

// Where two texts first differ, with a little of each from there, for a
// readable failure.
std::string firstDifference(const QString &actual, const QString &expected);
std::string firstDifference(const QByteArray &actual, const QByteArray &expected);

// Records every message sent to the sink while it lives.
class RecordingMessageSink
{
public:
    RecordingMessageSink();
    ~RecordingMessageSink();
    RecordingMessageSink(const RecordingMessageSink &) = delete;
    RecordingMessageSink &operator=(const RecordingMessageSink &) = delete;

    QStringList messages() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_messages;
    MessageSinkFunction m_previous;
};

// Points WINEPREFIX at a folder of the test, holding the given user.reg,
// while it lives.
class WinePrefix
{
public:
    explicit WinePrefix(const QByteArray &userReg);
    ~WinePrefix();
    WinePrefix(const WinePrefix &) = delete;
    WinePrefix &operator=(const WinePrefix &) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

// Sets the clock to a fixed moment while it lives.
class FixedClock
{
public:
    explicit FixedClock(const QDateTime &moment) { Clock::setFixed(moment); }
    ~FixedClock() { Clock::clearFixed(); }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;
};

// While it lives, the desktop's list of applications (what xdg-mime and
// xdg-open read) is an empty folder: no application opens anything, as on a
// machine without a desktop.
class DesktopWithoutApplications
{
public:
    explicit DesktopWithoutApplications(const QString &emptyFolder);
    ~DesktopWithoutApplications();
    DesktopWithoutApplications(const DesktopWithoutApplications &) = delete;
    DesktopWithoutApplications &operator=(const DesktopWithoutApplications &) = delete;

private:
    QList<std::pair<QByteArray, QByteArray>> m_saved;
};

} // namespace testsupport
