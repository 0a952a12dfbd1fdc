#include "CatalogueServers.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

QString fromTemplate(const QString &name, const QList<std::pair<QString, QString>> &values)
{
    QString text = QString::fromUtf8(
        readFile(QStringLiteral(HALVIK_SOURCE_DIR) + u"/tests/support/zebra/"_s + name));
    for (const auto &[key, value] : values)
        text.replace(key, value);
    return text;
}

QString zebraModules()
{
    const QDir lib(u"/usr/lib"_s);
    for (const QString &sub : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString modules = lib.filePath(sub + u"/idzebra-2.0/modules"_s);
        if (QDir(modules).exists())
            return modules;
    }
    return lib.filePath(u"idzebra-2.0/modules"_s);
}

} // namespace

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool portAnswers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const sockaddr_in a = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

QByteArray makeMarcRecords(const QByteArray &lines, bool marc8, QString *why)
{
    QStringList arguments{u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s};
    if (marc8)
        arguments << u"-t"_s << u"MARC-8"_s;
    QTemporaryDir dir;
    const QString input = dir.filePath(u"records.line"_s);
    writeFile(input, lines);
    const ProgramResult r = runProgram(u"yaz-marcdump"_s, arguments << input);
    if (!r.started || r.exitCode != 0 || r.out.isEmpty()) {
        if (why)
            *why = u"yaz-marcdump could not make the records: "_s + QString::fromLocal8Bit(r.err);
        return {};
    }
    return r.out;
}

QByteArray marcdumpLines(const QByteArray &iso2709, const QString &fromCharset)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(u"records.mrc"_s);
    writeFile(input, iso2709);
    return runProgram(u"yaz-marcdump"_s,
                      {u"-f"_s, fromCharset, u"-t"_s, u"utf8"_s, u"-o"_s, u"line"_s, input})
        .out;
}

CatalogueServer::~CatalogueServer()
{
    stop();
}

void CatalogueServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    m_port = 0;
}

bool CatalogueServer::isRunning() const
{
    return m_process.state() == QProcess::Running && m_port > 0;
}

QString CatalogueServer::baseUrl() const
{
    return u"http://127.0.0.1:%1/"_s.arg(m_port);
}

QByteArray CatalogueServer::log() const
{
    QFile f(logFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool CatalogueServer::launch(const QString &program, const QString &what, QString *why)
{
    if (!haveProgram(program)) {
        if (why)
            *why = program + u" is not installed"_s;
        return false;
    }
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.setWorkingDirectory(m_dir.path());
    // Another process may take the free port before the server binds it:
    // then the server ends at once and the next port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freeLoopbackPort();
        m_process.start(program, arguments(port));
        if (!m_process.waitForStarted(10000))
            break;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (portAnswers(port)) {
                m_port = port;
                return true;
            }
            QThread::msleep(20);
        }
        stop();
    }
    if (why)
        *why = what + u" did not come up: "_s + QString::fromLocal8Bit(log().right(2000));
    return false;
}

bool YazZtestServer::start(QString *why)
{
    if (isRunning())
        return true;
    return launch(u"yaz-ztest"_s, u"yaz-ztest"_s, why);
}

QStringList YazZtestServer::arguments(int port)
{
    return {u"-l"_s, logFile(), u"tcp:127.0.0.1:%1"_s.arg(port)};
}

bool ZebraServer::start(const QByteArray &iso2709, const QString &charset, QString *why)
{
    if (isRunning())
        return true;
    for (const QString &program : {u"zebraidx"_s, u"zebrasrv"_s}) {
        if (!haveProgram(program)) {
            if (why)
                *why = program + u" is not installed (package idzebra-2.0)"_s;
            return false;
        }
    }
    m_charset = charset;
    const QDir dir(m_dir.path());
    for (const QString &sub : {u"reg"_s, u"shadow"_s, u"lock"_s, u"recs"_s})
        dir.mkpath(sub);
    writeFile(dir.filePath(u"recs/records.mrc"_s), iso2709);
    writeFile(dir.filePath(u"zebra.cfg"_s),
              fromTemplate(u"zebra.cfg.in"_s,
                           {{u"@DIR@"_s, m_dir.path()}, {u"@MODULES@"_s, zebraModules()}})
                  .toUtf8());
    for (const QStringList &step :
         {QStringList{u"init"_s}, QStringList{u"update"_s, u"recs"_s}, QStringList{u"commit"_s}}) {
        QProcess idx;
        idx.setWorkingDirectory(m_dir.path());
        idx.setProcessChannelMode(QProcess::MergedChannels);
        idx.start(u"zebraidx"_s, QStringList{u"-c"_s, u"zebra.cfg"_s} + step);
        if (!idx.waitForFinished(60000) || idx.exitStatus() != QProcess::NormalExit ||
            idx.exitCode() != 0) {
            if (why)
                *why = u"zebraidx %1 failed: "_s.arg(step.join(u' ')) +
                       QString::fromLocal8Bit(idx.readAll().right(2000));
            return false;
        }
    }
    return launch(u"zebrasrv"_s, u"zebrasrv"_s, why);
}

QStringList ZebraServer::arguments(int port)
{
    const QString config = m_dir.filePath(u"yazgfs.xml"_s);
    writeFile(config, fromTemplate(u"yazgfs.xml.in"_s, {{u"@DIR@"_s, m_dir.path()},
                                                        {u"@PORT@"_s, QString::number(port)},
                                                        {u"@CHARSET@"_s, m_charset}})
                          .toUtf8());
    return {u"-f"_s, config, u"-l"_s, logFile()};
}

} // namespace testsupport
