#pragma once

// A local HTTPS server for tests: `openssl s_server -WWW` on 127.0.0.1 and a
// free port, serving the files of a folder of its own, with a certificate
// signed by a certificate authority made for the test. Clients trust it by
// pointing at caFile(); nothing turns certificate checking off.
//
// The server answers "200 ok" with the file's bytes; the path is taken as it
// comes (no percent-decoding), so a file named "a%2Fb" answers the encoded
// path segment. Started for raw answers, it sends each file as it stands, so
// that a file can hold a whole HTTP answer (a redirect, an error status).

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class HttpsTestServer
{
public:
    HttpsTestServer();
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer &) = delete;
    HttpsTestServer &operator=(const HttpsTestServer &) = delete;

    // Makes the certificates (once) and starts the server; false with the
    // reason when openssl is missing or the server did not come up.
    enum class Mode { Files, RawAnswers };
    bool start(QString *why = nullptr, Mode mode = Mode::Files);
    void stop();
    bool isRunning() const;

    int port() const { return m_port; }
    // "https://127.0.0.1:<port>/"
    QString baseUrl() const;
    // The test authority's certificate (PEM).
    QString caFile() const;

    // Puts a file under the served folder (relative path, folders made).
    void addFile(const QString &relativePath, const QByteArray &content);

private:
    bool makeCertificates(QString *why);

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_haveCertificates = false;
};

// A port on 127.0.0.1 that takes connections and never answers, for
// time-outs.
class SilentListener
{
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    bool isListening() const { return m_fd >= 0; }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace testsupport
