/*
 * Runs a helper program as a child QProcess, directly or under wine, and turns its standard output
 * into lines, each split into a leading number taken as a time and its text. Each query first
 * reads what has arrived, so lines pile up in m_lines in the order printed. Waits spin a short
 * event loop until a condition holds, the timeout passes or the process stops. m_ready is set from
 * whether a "ready" line appears after the start, and the destructor terminates the process,
 * killing it if it does not end.
 */
#include "StandInClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

// Runs a nested loop for the given time so that timers and queued signals are delivered while the
// test waits.
void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

StandInClient::StandInClient(const QStringList &arguments)
{
    // Each stand-in of the program uses other window numbers than the one
    // before (see the stand-in's --skip-windows).
    static int started = 0;
    // The offset is 16 times the count of clients started, wrapping every 64: the third client
    // passes 32, the 65th passes 0 again.
    launch(QStringLiteral(HALVIK_STANDIN),
           arguments + QStringList{u"--skip-windows"_s, QString::number(16 * (started++ % 64))});
}

StandInClient::StandInClient(UnderWine, const QStringList &arguments)
{
    // Under wine no --skip-windows is added.
    launch(u"wine"_s, QStringList{QStringLiteral(HALVIK_STANDIN_WIN)} + arguments);
}

void StandInClient::launch(const QString &program, const QStringList &arguments)
{
    // Standard error goes straight to the test's own; only standard output is parsed.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
    // When the start fails within 5 s, m_ready is not set here.
    if (!m_process.waitForStarted(5000))
        return;
    // Up to the hang deadline: Wine starts its server and services with the
    // first program.
    m_ready = waitForLine(u"ready"_s);
}

StandInClient::~StandInClient()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks first; only after 3 s without an end is the process killed.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void StandInClient::readOutput()
{
    // A line with no newline yet stays in m_pending until the rest arrives.
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        QByteArray bytes = m_pending.left(end);
        // Windows line ends, as a program under wine prints them, lose their carriage return.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromUtf8(bytes);
        m_pending.remove(0, end + 1);
        Line l;
        const qsizetype blank = line.indexOf(u' ');
        bool isTime = false;
        // "1234 down ALT" gives time 1234 and text "down ALT"; a line without a blank, such as
        // "ready", or with a blank first, keeps its whole text and no time.
        const qint64 time = blank > 0 ? line.left(blank).toLongLong(&isTime) : 0;
        if (isTime) {
            l.time = time;
            l.text = line.mid(blank + 1);
        } else {
            l.text = line;
        }
        m_lines.append(l);
        // The handler is called once per line, in the order read.
        if (m_onLine)
            m_onLine(l.text);
    }
}

QList<StandInClient::Line> StandInClient::lines()
{
    readOutput();
    return m_lines;
}

QStringList StandInClient::texts()
{
    QStringList t;
    for (const Line &l : lines())
        t.append(l.text);
    return t;
}

// The substrings sit inside the text, after any time is split off.
QStringList StandInClient::keyTexts()
{
    QStringList keys;
    for (const QString &line : texts())
        if (line.contains(u" down "_s) || line.contains(u" up "_s) || line.contains(u" paste"_s))
            keys.append(line);
    return keys;
}

// Failed pastes count as pastes too.
int StandInClient::pastes()
{
    int n = 0;
    for (const QString &line : texts())
        if (line.contains(u" paste "_s) || line.endsWith(u" paste-failed"_s))
            ++n;
    return n;
}

QStringList StandInClient::record()
{
    const QStringList all = texts();
    // The last "record\t" line wins; its text after the 7-character prefix is split on tabs, and
    // with no such line the list is empty.
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->startsWith(u"record\t"_s))
            return it->mid(7).split(u'\t');
    return {};
}

bool StandInClient::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition())
            return true;
        // The condition is checked before the timeout, so a match that arrives at the last moment
        // still counts; a stopped process ends the wait at once.
        if (clock.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
            return false;
        runEventLoop(10);
    }
}

bool StandInClient::waitForRecord(const QStringList &expected, int timeoutMs)
{
    return waitFor([this, &expected] { return record() == expected; }, timeoutMs);
}

bool StandInClient::waitForLine(const QString &text, qsizetype from, int timeoutMs)
{
    // Looks for an exact line at index from or later.
    return waitFor([this, &text, from] { return texts().indexOf(text, from) >= 0; }, timeoutMs);
}

QStringList StandInClient::textsUntil(qsizetype from, const QString &last)
{
    // A failed wait is only an EXPECT, logging every line so far; the lines from from on are
    // returned either way.
    EXPECT_TRUE(waitForLine(last, from))
        << "waited for \"" << last.toStdString() << "\"; the client logged:\n"
        << texts().join(u'\n').toStdString();
    return texts().mid(from);
}

void StandInClient::onLine(std::function<void(const QString &)> handler)
{
    // The signal is connected only for the first handler; later calls only replace the handler.
    if (!m_onLine)
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { readOutput(); });
    m_onLine = std::move(handler);
}

void StandInClient::settle(int milliseconds)
{
    runEventLoop(milliseconds);
    // Reads after the wait so that lines received during it are parsed.
    readOutput();
}

} // namespace testsupport
