/*
 * Drives the openssl command line as child processes. makeCertificates runs once per object and
 * makes an authority key and certificate, then a server key and request, which it signs with
 * server.ext. start needs those files; it launches s_server in the www folder and reads its merged
 * output until the ACCEPT line names the port. stop kills the process. SilentListener holds a
 * loopback listening socket from listenOnLoopback and never answers on it.
 */
#include "HttpsTestServer.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

// Fails unless openssl starts within 10 s, finishes within kHangMs and exits normally with code 0;
// the reason names the subcommand and holds its error output.
bool openssl(const QStringList &arguments, const QString &folder, QString *why)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(u"openssl"_s, arguments);
    if (!p.waitForStarted(10000) || !p.waitForFinished(testsupport::kHangMs) ||
        p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (why)
            *why = u"openssl %1 failed: %2"_s.arg(arguments.value(0),
                                                  QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

} // namespace

HttpsTestServer::HttpsTestServer() = default;

HttpsTestServer::~HttpsTestServer()
{
    stop();
}

bool HttpsTestServer::makeCertificates(QString *why)
{
    // Once true, later calls reuse the files already in m_dir.
    if (m_haveCertificates)
        return true;
    if (!haveProgram(u"openssl"_s)) {
        if (why)
            *why = u"openssl is not installed"_s;
        return false;
    }
    const QString certs = m_dir.filePath(u"certs"_s);
    QDir().mkpath(certs);
    QDir().mkpath(m_dir.filePath(u"www"_s));
    const QStringList ec = {u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                            u"-nodes"_s};
    writeFile(certs + u"/server.ext"_s, QByteArrayLiteral("basicConstraints=CA:FALSE\n"
                                                          "subjectAltName=IP:127.0.0.1\n"
                                                          "extendedKeyUsage=serverAuth\n"));
    // The && chain stops at the first failing step and keeps its reason; the flag stays false
    // then, so a later call tries again. Both certificates last 2 days.
    m_haveCertificates =
        openssl(QStringList{u"req"_s, u"-x509"_s} + ec +
                    QStringList{u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s, u"-days"_s,
                                u"2"_s, u"-subj"_s, u"/CN=Halvik test authority"_s, u"-addext"_s,
                                u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                                u"keyUsage=critical,keyCertSign,cRLSign"_s},
                certs, why) &&
        openssl(QStringList{u"req"_s} + ec +
                    QStringList{u"-keyout"_s, u"server.key"_s, u"-out"_s, u"server.csr"_s,
                                u"-subj"_s, u"/CN=127.0.0.1"_s},
                certs, why) &&
        openssl({u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s,
                 u"-CAkey"_s, u"ca.key"_s, u"-CAcreateserial"_s, u"-out"_s, u"server.pem"_s,
                 u"-days"_s, u"2"_s, u"-extfile"_s, u"server.ext"_s},
                certs, why);
    return m_haveCertificates;
}

bool HttpsTestServer::start(QString *why, Mode mode)
{
    // An already running server is kept as is, even if a different mode is asked for.
    if (isRunning())
        return true;
    if (!m_dir.isValid()) {
        if (why)
            *why = u"no temporary folder"_s;
        return false;
    }
    if (!makeCertificates(why))
        return false;
    const QString certs = m_dir.filePath(u"certs"_s);
    // Files added by addFile live under www, so the server serves them by their relative path.
    m_process.setWorkingDirectory(m_dir.filePath(u"www"_s));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0: the server picks a free port and says which.
    m_process.start(u"openssl"_s, {u"s_server"_s, u"-accept"_s, u"127.0.0.1:0"_s,
                                   mode == Mode::Files ? u"-WWW"_s : u"-HTTP"_s, u"-cert"_s,
                                   certs + u"/server.pem"_s, u"-key"_s, certs + u"/server.key"_s});
    if (!m_process.waitForStarted(10000)) {
        if (why)
            *why = u"openssl s_server did not start"_s;
        return false;
    }
    // Output is gathered across reads and matched as a whole, since the ACCEPT line may arrive
    // split.
    static const QRegularExpression accept(u"ACCEPT 127\\.0\\.0\\.1:(\\d+)"_s);
    QByteArray said;
    QDeadlineTimer deadline(testsupport::kHangMs);
    while (!deadline.hasExpired()) {
        // A false result means a time-out or an exited process; either way the port is not coming.
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        said += m_process.readAll();
        const auto m = accept.match(QString::fromLocal8Bit(said));
        if (m.hasMatch()) {
            // This is the only place m_port is set, and isRunning needs it above zero.
            m_port = m.captured(1).toInt();
            return true;
        }
    }
    if (why)
        *why = u"openssl s_server did not say its port: "_s + QString::fromLocal8Bit(said);
    stop();
    return false;
}

void HttpsTestServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Killed rather than asked to end, then waited for up to 10 s.
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool HttpsTestServer::isRunning() const
{
    return m_process.state() == QProcess::Running && m_port > 0;
}

QString HttpsTestServer::baseUrl() const
{
    return u"https://127.0.0.1:%1/"_s.arg(m_port);
}

QString HttpsTestServer::caFile() const
{
    return m_dir.filePath(u"certs/ca.pem"_s);
}

void HttpsTestServer::addFile(const QString &relativePath, const QByteArray &content)
{
    const QString path = m_dir.filePath(u"www/"_s + relativePath);
    // Makes the parent folders of the path, so "a/b/c.xml" works with no folders there yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, content);
}

SilentListener::SilentListener()
{
    int port = 0;
    const int fd = listenOnLoopback(8, port);
    // When listening fails, m_fd stays -1, so isListening is false and the port stays 0.
    if (fd < 0)
        return;
    m_fd = fd;
    m_port = port;
}

SilentListener::~SilentListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace testsupport
