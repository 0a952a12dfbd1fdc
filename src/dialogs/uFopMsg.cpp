/*
 * Runs FOP as a child process and shows its merged output in a window that stays on top. The first
 * show schedules Start, which creates a QProcess in a process group of its own. readOutput appends
 * decoded chunks to the view and to m_output. runEnded scans m_output for error lines, sets
 * m_succeeded and emits finished, then accepts when the run succeeded or is unattended. Closing or
 * Escape during a run goes to stopRun, which sends SIGINT to the group and, kStopGraceMs later,
 * SIGKILL through m_killTimer. RunHidden starts a run and waits for finished in a local loop.
 */
#include "dialogs/uFopMsg.h"

#include "gui/LanguageDispatcher.h"
#include "platform/InputFreeWait.h"
#include "platform/MessageSink.h"
#include "record/nubUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kWindow = u"TFFopMsg"_s;
// How long FOP has after SIGINT before its group is killed.
constexpr int kStopGraceMs = 2000;

// Returns whatever the language file holds for the id; there is no fallback text here.
QString text(const QString &id)
{
    return TLanguageDispatcher::Instance().Text(kWindow, id);
}

bool isErrorLine(const QString &line)
{
    const QString folded = FoldAccents(line);
    return folded.contains(u"EXCEPTION"_s) || folded.contains(u"SEVERE"_s);
}

} // namespace

TFFopMsg::TFFopMsg(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_clock.start();
    m_killTimer = new QTimer(this);
    m_killTimer->setSingleShot(true);
    connect(m_killTimer, &QTimer::timeout, this, [this] {
        // runEnded stops this timer, so a run that ends within the grace period is not killed.
        if (!Started)
            return;
        addLine(text(u"IDS_5"_s), Qt::red);
        addLine(text(u"IDS_6"_s), Qt::red);
        killGroup();
    });
    connect(ui.BCopy, &QPushButton::clicked, this, &TFFopMsg::BCopyClick);
    connect(ui.BClose, &QPushButton::clicked, this, &QDialog::accept);
    TLanguageDispatcher::Instance().Register(this, kWindow);
}

TFFopMsg::~TFFopMsg()
{
    // A window freed during a run leaves nothing running behind it.
    if (Started && m_process) {
        killGroup();
        m_process->waitForFinished(kStopGraceMs);
    }
}

void TFFopMsg::addLine(const QString &line, const QColor &colour)
{
    QTextCursor cursor(ui.RFopMsg->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    if (colour.isValid())
        format.setForeground(colour);
    cursor.insertText(line + u'\n', format);
    ui.RFopMsg->ensureCursorVisible();
}

void TFFopMsg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
    if (!m_activated) {
        m_activated = true;
        // Queued with no delay so the window is drawn before the process starts; only the first
        // show starts a run.
        QTimer::singleShot(0, this, &TFFopMsg::Start);
    }
}

void TFFopMsg::Start()
{
    // Start during a run acts as a stop request.
    if (Started) {
        stopRun();
        return;
    }
    Abort = false;
    m_succeeded = false;
    m_exitedCleanly = false;
    ui.LError->clear();
    ui.MErrors->clear();
    m_output.clear();
    addLine(text(u"IDS_1"_s));
    addLine(QString());
    addLine(CmdL);
    addLine(QString());
    addLine(text(u"IDS_2"_s));
    addLine(QString());

    Started = true;
    lastStamp = 0;
    // The decoder is reset so that a partial multibyte sequence left by an earlier run does not
    // carry into this one.
    m_decoder.resetState();
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(WorkingFolder);
    // A group of its own: a stop reaches FOP's own children too.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::readyRead, this, &TFFopMsg::readOutput);
    connect(m_process, &QProcess::finished, this, &TFFopMsg::runEnded);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that fails to start emits no finished, so runEnded is called here instead.
        if (error == QProcess::FailedToStart)
            runEnded(-1, QProcess::CrashExit);
    });
    m_group = 0;
    m_process->start(Program, Arguments);
    // A program that cannot start may have ended the run already.
    if (m_process)
        m_group = m_process->processId();
}

void TFFopMsg::readOutput()
{
    const QString chunk = m_decoder.decode(m_process->readAll());
    m_output += chunk;
    QTextCursor cursor(ui.RFopMsg->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(chunk, QTextCharFormat());
    ui.RFopMsg->ensureCursorVisible();
}

void TFFopMsg::stopRun()
{
    // Abort is set only once, so repeated close requests send a single SIGINT.
    if (!Started || Abort)
        return;
    Abort = true;
    lastStamp = quint32(m_clock.elapsed());
    // A negative pid signals the whole group. When there is no group or the signal fails, the
    // group is killed at once.
    if (m_group > 0 && ::kill(pid_t(-m_group), SIGINT) == 0) {
        m_killTimer->start(kStopGraceMs);
        return;
    }
    addLine(QString::fromLocal8Bit(std::strerror(errno)), Qt::red);
    addLine(text(u"IDS_6"_s), Qt::red);
    killGroup();
}

void TFFopMsg::killGroup()
{
    // With m_group at 0 nothing is sent, because kill with pid 0 would reach this program's own
    // group.
    if (m_group > 0)
        ::kill(pid_t(-m_group), SIGKILL);
}

void TFFopMsg::runEnded(int exitCode, QProcess::ExitStatus status)
{
    if (!Started)
        return;
    m_killTimer->stop();
    // Reads what is left in the pipe before the process object goes.
    readOutput();
    const bool failedToStart = m_process->error() == QProcess::FailedToStart;
    const QString startError = m_process->errorString();
    // What FOP left running in its group after a stop goes with it.
    if (Abort)
        killGroup();
    // deleteLater, as this runs from the process's own signal.
    m_process->deleteLater();
    m_process = nullptr;
    Started = false;

    addLine(QString());
    addLine(text(u"IDS_3"_s));
    ui.BCopy->setEnabled(true);
    ui.BClose->show();

    m_exitedCleanly = !failedToStart && status == QProcess::NormalExit && exitCode == 0;
    QStringList errors;
    const QStringList lines = m_output.split(u'\n');
    // Each error line is reported with the line before and the line after it, trimmed, and a row
    // of stars closes each group. An error on the first line gives two lines plus the stars.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isErrorLine(lines.at(i)))
            continue;
        if (i > 0)
            errors << lines.at(i - 1).trimmed();
        errors << lines.at(i).trimmed();
        if (i + 1 < lines.size())
            errors << lines.at(i + 1).trimmed();
        errors << u"************"_s;
    }
    if (failedToStart)
        errors << text(u"IDS_7"_s).arg(Program, startError);
    else if (status != QProcess::NormalExit || exitCode != 0)
        errors << text(u"IDS_8"_s)
                      .arg(status == QProcess::NormalExit ? QString::number(exitCode) : u"crash"_s);
    m_succeeded = errors.isEmpty();
    if (!m_succeeded) {
        ui.LError->setText(text(u"IDS_4"_s));
        ui.MErrors->setPlainText(errors.join(u'\n'));
        Abort = true;
        if (Unattended)
            ShowMessage(text(u"IDS_4"_s) + u'\n' + errors.join(u'\n'));
    }
    Q_EMIT finished();
    // A failed attended run leaves the window open with its errors shown.
    if (m_succeeded || Unattended)
        accept();
}

void TFFopMsg::RunHidden()
{
    // The export's result is the file FOP writes: the caller (an unattended
    // run among them) needs it before it returns.
    TInputFreeWait wait;
    const QMetaObject::Connection ended =
        connect(this, &TFFopMsg::finished, this, [&wait] { wait.Quit(); });
    // The connection is dropped on every way out of this method.
    const auto disconnected = qScopeGuard([ended] { disconnect(ended); });
    Start();
    // When Start ended the run at once, finished was already emitted and the wait is skipped.
    if (Started)
        wait.Exec();
}

void TFFopMsg::closeEvent(QCloseEvent *event)
{
    if (Started) {
        stopRun();
        // Ignoring keeps the window open until the process ends; runEnded then shows Close.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFFopMsg::reject()
{
    if (Started) {
        stopRun();
        return;
    }
    QDialog::reject();
}

void TFFopMsg::BCopyClick()
{
    QApplication::clipboard()->setText(ui.RFopMsg->toPlainText());
}
