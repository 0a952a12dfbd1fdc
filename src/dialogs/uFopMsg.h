#pragma once

// The FOP message window: runs Apache FOP on an export's XML and style sheet
// and shows its output as it comes. FOP runs in a process group of its own,
// so that a stop reaches the Java program and whatever it started: SIGINT
// first, SIGKILL 2000 ms later. A run whose output holds "SEVERE" or
// "EXCEPTION", or that ends with a status other than 0, keeps the window open
// with the error lines; otherwise the window closes by itself (always, in an
// unattended run, whose messages go to the message sink).

#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>

#include "gui/TestAccess.h"
#include "ui_uFopMsg.h"

class QTimer;

class TFFopMsg : public QDialog
{
    Q_OBJECT

public:
    explicit TFFopMsg(QWidget *parent = nullptr);
    ~TFFopMsg() override;

    // The command: the program, its arguments and the folder it runs in;
    // CmdL is its shell-quoted form, shown and copied.
    QString Program;
    QStringList Arguments;
    QString WorkingFolder;
    QString CmdL;
    bool Unattended = false;

    bool Started = false;
    bool Abort = false;
    // Milliseconds since the window was made, when the stop was sent.
    quint32 lastStamp = 0;

    // Starts the run; during a run, stops it.
    void Start();
    // Runs FOP without showing the window and returns when it has ended;
    // meanwhile the windows repaint but take no clicks or keys.
    void RunHidden();
    // The run ended with status 0 and its output holds no error line.
    bool Succeeded() const { return m_succeeded; }
    // The run ended with status 0, whatever its output says.
    bool ExitedCleanly() const { return m_exitedCleanly; }
    // The process group of the run (0 when none is running).
    qint64 ProcessGroup() const { return Started ? m_group : 0; }

    void BCopyClick();

Q_SIGNALS:
    void finished();

protected:
    // FormActivate: the run starts when the window first shows.
    void showEvent(QShowEvent *event) override;
    // FormCloseQuery: a running FOP is stopped instead of the window closed.
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    friend struct TestAccess;
    Ui::TFFopMsg ui;
    void addLine(const QString &text, const QColor &colour = {});
    void readOutput();
    void stopRun();
    void killGroup();
    void runEnded(int exitCode, QProcess::ExitStatus status);

    QProcess *m_process = nullptr;
    QTimer *m_killTimer = nullptr;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_output;
    QElapsedTimer m_clock;
    qint64 m_group = 0;
    bool m_activated = false;
    bool m_succeeded = false;
    bool m_exitedCleanly = false;
};
