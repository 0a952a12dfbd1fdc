#include "handover/WineClientWindows.h"

#include "handover/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Wine starts its server and services with the first program of a session.
constexpr int kStartMs = 120000;
// The helper gives up on a hung window after a few seconds itself.
constexpr int kAnswerMs = 15000;

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar c = text[++i];
        out += c == u't' ? u'\t' : c == u'n' ? u'\n' : c == u'r' ? u'\r' : c;
    }
    return out;
}

// Waits for the helper's output with this program's event loop running: a
// request may make Wine ask this program for the clipboard's text.
bool waitForOutput(QProcess &process, const QDeadlineTimer &deadline)
{
    if (!QCoreApplication::instance())
        return process.waitForReadyRead(int(deadline.remainingTime()));
    WaitWithEvents(deadline, [&process](QEventLoop &loop) {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    });
    return !deadline.hasExpired() || process.bytesAvailable() > 0;
}

QString handle(ClientWindow window)
{
    return QString::number(window, 16);
}

} // namespace

WineClientWindows::WineClientWindows(const QString &helper, const QString &clientClass)
    : m_helper(helper)
    , m_clientClass(clientClass)
{}

WineClientWindows::~WineClientWindows()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->write("quit\n");
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

std::unique_ptr<WineClientWindows> WineClientWindows::ForThisDesktop(const QString &programFolder)
{
    const QString helper = QDir(programFolder).filePath(u"halvik-winhelper.exe"_s);
    if (QStandardPaths::findExecutable(u"wine"_s).isEmpty() || !QFileInfo(helper).isFile())
        return nullptr;
    return std::make_unique<WineClientWindows>(helper, u"TVirtuaMainForm"_s);
}

bool WineClientWindows::start()
{
    const QString wine = QStandardPaths::findExecutable(u"wine"_s);
    if (wine.isEmpty())
        return false;
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(u"WINEDEBUG"_s))
        environment.insert(u"WINEDEBUG"_s, u"-all"_s);
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(wine, {m_helper, u"--client-class"_s, m_clientClass});
    if (!m_process->waitForStarted(kStartMs)) {
        m_process.reset();
        return false;
    }
    QDeadlineTimer deadline(kStartMs);
    while (!m_process->canReadLine()) {
        if (m_process->state() == QProcess::NotRunning ||
            !m_process->waitForReadyRead(int(deadline.remainingTime())) || deadline.hasExpired())
            break;
    }
    if (!m_process->canReadLine() || m_process->readLine().trimmed() != "ready") {
        m_process->kill();
        m_process->waitForFinished(3000);
        m_process.reset();
        return false;
    }
    return true;
}

std::optional<QStringList> WineClientWindows::ask(const QStringList &request)
{
    if (!m_process || m_process->state() != QProcess::Running) {
        if (!start())
            return std::nullopt;
    }
    QStringList parts;
    for (const QString &field : request)
        parts.append(escaped(field));
    m_process->write((parts.join(u'\t') + u'\n').toUtf8());
    QDeadlineTimer deadline(kAnswerMs);
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired() ||
            !waitForOutput(*m_process, deadline)) {
            // An answer that comes late would be taken for the next one's.
            m_process->kill();
            m_process->waitForFinished(3000);
            m_process.reset();
            return std::nullopt;
        }
    }
    QByteArray line = m_process->readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QStringList answer = QString::fromUtf8(line).split(u'\t');
    if (answer.first() != u"ok"_s)
        return std::nullopt;
    QStringList fields;
    for (qsizetype i = 1; i < answer.size(); ++i)
        fields.append(unescaped(answer[i]));
    return fields;
}

quint64 WineClientWindows::askHandle(const QStringList &request)
{
    const std::optional<QStringList> answer = ask(request);
    if (!answer || answer->size() != 1)
        return 0;
    bool ok = false;
    const quint64 window = answer->first().toULongLong(&ok, 16);
    return ok ? window : 0;
}

ClientWindow WineClientWindows::find(const QString &className, const QString &title,
                                     ClientWindow parent)
{
    return askHandle({u"find"_s, handle(parent), className, title});
}

std::optional<QString> WineClientWindows::text(ClientWindow window)
{
    if (window == 0)
        return std::nullopt;
    const std::optional<QStringList> answer = ask({u"text"_s, handle(window)});
    if (!answer || answer->size() != 1)
        return std::nullopt;
    return answer->first();
}

bool WineClientWindows::setText(ClientWindow window, const QString &text)
{
    return window != 0 && ask({u"settext"_s, handle(window), text}).has_value();
}

bool WineClientWindows::replaceText(ClientWindow window, const QString &text)
{
    return window != 0 && ask({u"replace"_s, handle(window), text}).has_value();
}

std::optional<QRect> WineClientWindows::rect(ClientWindow window)
{
    if (window == 0)
        return std::nullopt;
    const std::optional<QStringList> answer = ask({u"rect"_s, handle(window)});
    if (!answer || answer->size() != 4)
        return std::nullopt;
    int edges[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        edges[i] = answer->at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QRect(QPoint(edges[0], edges[1]), QPoint(edges[2] - 1, edges[3] - 1));
}

bool WineClientWindows::click(ClientWindow window, QPoint at, bool down)
{
    return window != 0 && ask({u"mouse"_s, handle(window), down ? u"down"_s : u"up"_s,
                               QString::number(at.x()), QString::number(at.y())})
                              .has_value();
}

bool WineClientWindows::postKey(ClientWindow window, quint16 virtualKey, bool down)
{
    return window != 0 &&
           ask({u"key"_s, handle(window), QString::number(virtualKey), down ? u"down"_s : u"up"_s})
               .has_value();
}

WindowHandle WineClientWindows::desktopWindow(ClientWindow window)
{
    return window != 0 ? askHandle({u"desktop"_s, handle(window)}) : 0;
}

bool WineClientWindows::setClipboardText(const QString &text)
{
    return ask({u"clipboard"_s, text}).has_value();
}

bool WineClientWindows::toFront(ClientWindow window)
{
    if (window == 0)
        return false;
    const std::optional<QStringList> answer = ask({u"front"_s, handle(window)});
    return answer && answer->size() == 1 && answer->first() == u"1"_s;
}
