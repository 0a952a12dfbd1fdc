/*
 * Implements the shared test helpers: waiting with the event loop running, a gate built on a mutex
 * and a condition variable, a loopback listening socket with the thread and wake pipe that test
 * servers run on, and file reading and writing. It also runs outside programs, and python3 serves
 * as an independent oracle for the Vigenère cipher and for ini parsing. The RAII guards swap the
 * message sink or environment variables in their constructors and restore them in their
 * destructors, so each guard has to outlive the code it covers.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace testsupport {

// The condition is checked before the deadline, so one that already holds returns true even when
// ms is 0.
bool waitUntil(const std::function<bool()> &condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Each round handles pending events for at most 20 ms before the condition is checked
        // again, so signals and timers queued for this thread get delivered while it waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The flag is set under the mutex and waiters are notified after the lock is released; a waiter
// checks the flag under the same mutex, so it cannot miss the opening.
void Gate::open()
{
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_opened.notify_all();
}

bool Gate::isOpen() const
{
    const std::lock_guard lock(m_mutex);
    return m_open;
}

bool Gate::wait(int ms) const
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wake-ups and a gate that is already open, which returns true
    // at once; false only means it was still closed after ms.
    return m_opened.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_open; });
}

int listenOnLoopback(int backlog, int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // SO_REUSEADDR lets the port be bound again at once after an earlier socket on it has closed.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The zeroed address leaves the port at 0, so bind picks a free port; getsockname then reads
    // back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On any failure the socket is closed and -1 is returned, with port left unchanged.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool LoopbackServing::start(const std::function<void()> &serve, QString *why)
{
    // A second start while the thread runs returns true without running the new serve.
    if (m_thread.joinable())
        return true;
    int port = 0;
    const int fd = listenOnLoopback(16, port);
    // The same reason is reported whether the socket or the pipe failed; a socket already made is
    // closed so nothing leaks.
    if (fd < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        if (fd >= 0)
            ::close(fd);
        if (why)
            *why = QStringLiteral("cannot listen on 127.0.0.1");
        return false;
    }
    m_listen = fd;
    m_port = port;
    // The descriptors and port are set before the thread starts, so serve can read them through
    // the accessors from its first line.
    m_thread = std::thread(serve);
    return true;
}

void LoopbackServing::stop()
{
    if (!m_thread.joinable())
        return;
    // One byte makes the pipe's read end readable. serve has to watch stopFd and return, otherwise
    // join blocks for good.
    const char byte = 0;
    (void)::write(m_wake[1], &byte, 1);
    // The join comes before the closes, so the serving thread never uses a descriptor that has
    // already been closed.
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    // Resetting to -1 makes the accessors report closed descriptors until the next start.
    m_listen = m_wake[0] = m_wake[1] = -1;
}

QString dataPath(const QString &name)
{
    // HALVIK_TEST_DATA is a string macro given at build time: the tests/data folder.
    return QStringLiteral(HALVIK_TEST_DATA) + QLatin1Char('/') + name;
}

QByteArray readData(const QString &name)
{
    return readFile(dataPath(name));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate replaces whatever the file held before; only a failed open throws.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

namespace {

// Finds the length of the common prefix, then quotes up to 80 characters of each from there.
// "abcX" against "abcY" gives: at 3: actual "X" expected "Y". "abc" against "abcd" gives: at 3:
// actual "" expected "d".
template <class Text>
std::string differenceOf(const Text &actual, const Text &expected)
{
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual.at(i) == expected.at(i))
        ++i;
    if (i == actual.size() && i == expected.size())
        return "no difference";
    return "at " + std::to_string(i) + ": actual \"" + Text(actual.mid(i, 80)).toStdString() +
           "\" expected \"" + Text(expected.mid(i, 80)).toStdString() + "\"";
}

} // namespace

std::string firstDifference(const QString &actual, const QString &expected)
{
    return differenceOf(actual, expected);
}

std::string firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    return differenceOf(actual, expected);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

// A program that does not start leaves started false and exitCode -1. The timeout applies
// separately to starting and to finishing.
ProgramResult runProgram(const QString &program, const QStringList &arguments,
                         const QByteArray &input, int timeoutMs)
{
    ProgramResult result;
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(timeoutMs))
        return result;
    result.started = true;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    // A program still running at the deadline is killed and reaped, so no child is left behind.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    // A crash, including the kill above, reports -1 rather than the exit code.
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    return result;
}

QByteArray vigenereByPython(const QByteArray &plain, const QByteArray &key)
{
    // The bytes travel as hex arguments so any byte value survives the command line. For example,
    // plain FF with key 02 gives 01. An empty key makes Python divide by zero, and the call then
    // throws.
    const ProgramResult r = runProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\n"
                        "p = bytes.fromhex(sys.argv[1]); k = bytes.fromhex(sys.argv[2])\n"
                        "print(bytes((b + k[i % len(k)]) % 256 for i, b in enumerate(p)).hex())\n"),
         QString::fromLatin1(plain.toHex()), QString::fromLatin1(key.toHex())});
    if (r.exitCode != 0)
        throw std::runtime_error("python3 failed: " + r.err.toStdString());
    // trimmed drops the newline that print adds before the hex is decoded.
    return QByteArray::fromHex(r.out.trimmed());
}

QHash<QString, QString> readIniWithConfigParser(const QString &path, const char *encoding)
{
    // configparser lower-cases keys, and each section's items also include any DEFAULT entries, so
    // those show up under every section's name.
    const ProgramResult r =
        runProgram(QStringLiteral("python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import configparser, json, sys\n"
                                   "c = configparser.ConfigParser(interpolation=None)\n"
                                   "c.read(sys.argv[1], encoding=sys.argv[2])\n"
                                   "print(json.dumps({s + '/' + k: v for s in c.sections()"
                                   " for k, v in c[s].items()}))\n"),
                    path, QString::fromLatin1(encoding)});
    if (r.exitCode != 0)
        throw std::runtime_error("python3 failed: " + r.err.toStdString());
    QHash<QString, QString> values;
    // Output that is not a JSON object parses to an empty object, which gives an empty hash.
    const QJsonObject parsed = QJsonDocument::fromJson(r.out).object();
    for (auto it = parsed.begin(); it != parsed.end(); ++it)
        values.insert(it.key(), it.value().toString());
    return values;
}

bool haveProgram(const QString &program)
{
    if (!QStandardPaths::findExecutable(program).isEmpty())
        return true;
    // A check that cannot run must not pass unseen.
    ADD_FAILURE() << program.toStdString() << " is missing: scripts/setup-deps installs it";
    return false;
}

RecordingMessageSink::RecordingMessageSink()
{
    // The sink may be called from other threads, hence the mutex. The previous sink is kept but
    // not called while this one records; the destructor puts it back.
    m_previous = SetMessageSink([this](const QString &text) {
        std::lock_guard lock(m_mutex);
        m_messages.append(text);
    });
}

RecordingMessageSink::~RecordingMessageSink()
{
    SetMessageSink(std::move(m_previous));
}

QStringList RecordingMessageSink::messages() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so the caller can read it while messages keep arriving.
    return m_messages;
}

// m_had tells an unset variable from one set to an empty value, so the destructor restores the
// exact earlier state.
WinePrefix::WinePrefix(const QByteArray &userReg)
    : m_old(qgetenv("WINEPREFIX"))
    , m_had(qEnvironmentVariableIsSet("WINEPREFIX"))
{
    // The folder is "wineprefix" in the current working folder; an existing user.reg there is
    // overwritten.
    const QString path = QDir::current().filePath(u"wineprefix"_s);
    QDir().mkpath(path);
    writeFile(QDir(path).filePath(u"user.reg"_s), userReg);
    qputenv("WINEPREFIX", QFile::encodeName(path));
}

WinePrefix::~WinePrefix()
{
    if (m_had)
        qputenv("WINEPREFIX", m_old);
    else
        qunsetenv("WINEPREFIX");
}

DesktopWithoutApplications::DesktopWithoutApplications(const QString &emptyFolder)
{
    QDir().mkpath(emptyFolder);
    // Each variable's old value is saved first. XDG_CURRENT_DESKTOP is removed; the others all
    // point at the empty folder.
    for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                             "XDG_CURRENT_DESKTOP"}) {
        m_saved.append({name, qgetenv(name)});
        if (QByteArrayView(name) == "XDG_CURRENT_DESKTOP")
            qunsetenv(name);
        else
            qputenv(name, emptyFolder.toUtf8());
    }
}

DesktopWithoutApplications::~DesktopWithoutApplications()
{
    for (const auto &[name, value] : m_saved) {
        // A saved value that is null is taken to mean the variable was unset, and it is removed
        // again.
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

} // namespace testsupport
