#pragma once

// Runs the stand-in for the cataloguing client (support/virtua_standin.cpp)
// on the test display and reads what it logs. Waiting lets this program's
// event loop run, since the stand-in reads the clipboard from us.

#include "support/TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

class StandInClient
{
public:
    explicit StandInClient(const QStringList &arguments = {});
    // The stand-in of the client under Wine (support/virtua_standin_win.cpp),
    // in the prefix of support/WinePrefix.h.
    struct UnderWine
    {
    };
    StandInClient(UnderWine, const QStringList &arguments = {});
    ~StandInClient();
    StandInClient(const StandInClient &) = delete;
    StandInClient &operator=(const StandInClient &) = delete;

    // Started, with its windows shown.
    bool ready() const { return m_ready; }

    struct Line
    {
        qint64 time = 0; // the X server's time of the event, in ms
        QString text;    // the rest: "main down f A", "dialog paste /tmp/x.rec"
    };
    // What it logged so far, reading what has arrived.
    QList<Line> lines();
    // The texts of lines().
    QStringList texts();
    // The key events and pastes among them.
    QStringList keyTexts();
    // How many pastes it logged (taken or failed): one for each Ctrl+V sent.
    int pastes();
    // Waits, the event loop running, until a line from index `from` on
    // equals `text`; false after the time-out (by default one that only a
    // hang reaches).
    bool waitForLine(const QString &text, qsizetype from = 0, int timeoutMs = kHangMs);
    // The texts from index `from` on, once `last` is among them (test
    // failure after the time-out).
    QStringList textsUntil(qsizetype from, const QString &last);
    // The record the Wine stand-in holds, as it last logged it.
    QStringList record();
    // Waits, the event loop running, until that record is `expected` (the
    // client logs each change in its own time); false after the time-out.
    bool waitForRecord(const QStringList &expected, int timeoutMs = kHangMs);
    // Lets the event loop run for a while (to see that nothing more comes).
    void settle(int milliseconds = 300);
    // Called with the text of each line as soon as it arrives, while this
    // program's event loop runs (to act in the middle of a hand-over).
    void onLine(std::function<void(const QString &)> handler);

private:
    void launch(const QString &program, const QStringList &arguments);
    // Reads what arrives, the event loop running, until the condition
    // holds; false after the time-out or once the client has ended.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs);
    void readOutput();

    QProcess m_process;
    QByteArray m_pending;
    QList<Line> m_lines;
    bool m_ready = false;
    std::function<void(const QString &)> m_onLine;
};

} // namespace testsupport
