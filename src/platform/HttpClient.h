#pragma once

// Blocking HTTP(S) GET, HEAD and POST over libcurl, for the record model and the engine.
// Certificate checking stays on; a failure (network, TLS, time-out, a status
// of 400 or more, an answer too large) comes back as a Response that is not
// ok, never as an exception. Safe to call from worker threads: each request
// owns its own handle.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace http {

enum class ProxyAuth { Basic, Ntlm };

// The program's proxy; an empty host means a direct connection (proxy
// variables of the environment are not used either).
struct Proxy
{
    QString host;
    int port = 0;
    QString user;
    QString password;
    // How the credentials are sent when there is a user name.
    ProxyAuth auth = ProxyAuth::Basic;

    // The proxy of the settings: a port "0", empty or not a port number means
    // a direct connection, as does an empty host.
    static Proxy FromSettings(const QString &host, const QString &port, const QString &user,
                              const QString &password, ProxyAuth auth);
};

// The browser the program presents itself as to web servers.
inline constexpr char BrowserUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/103.0.0.0 Safari/537.36";

struct Options
{
    int connectTimeoutMs = 10000;
    // The whole request, redirects included: a server that sends a byte now
    // and then is still given up at this deadline.
    int timeoutMs = 30000;
    // Time without a byte of answer after which the request is given up.
    int idleTimeoutMs = 20000;
    // A flag another thread may set to abort the request under way (within
    // about a second); it must outlive the request. Not owned.
    const std::atomic<bool> *cancel = nullptr;
    // Certificate authorities to trust instead of the system's (a PEM file);
    // empty for the system's store.
    QString caFile;
    Proxy proxy;
    // Only https, for the request and every redirect; otherwise http and
    // https, and a request that starts on https still never leaves it.
    bool httpsOnly = false;
    qint64 maxBytes = 32 * 1024 * 1024;
    // Empty for curl's own; servers that answer browsers only get
    // BrowserUserAgent.
    QByteArray userAgent;
    // Further request headers, each "Name: value".
    QList<QByteArray> headers;
};

struct Response
{
    bool ok = false;
    long status = 0;
    // The status line of the last answer, "HTTP/1.1 200 OK"; empty without one.
    QString statusLine;
    QByteArray contentType;
    // The answer's Last-Modified date (UTC); invalid when it sent none.
    QDateTime lastModified;
    // The answer's bytes; kept for a status of 400 or more (servers explain
    // themselves there), empty after any other failure.
    QByteArray body;
    QString error; // what went wrong, for logs; never holds the proxy password
};

// A GET that can be replaced, so that callers can be tested without a server.
using Fetcher = std::function<Response(const QString &url)>;

// Sets up libcurl. Call once at program start on the main thread, before any
// worker runs; later calls do nothing.
void GlobalInit();

// The address is sent as EncodeUrl makes it. A request that the server
// closes without a byte of answer is sent once more.
Response Get(const QString &url, const Options &options);
// The same request as HEAD: the answer's status and headers, no body.
Response Head(const QString &url, const Options &options);
// A POST of the body with its content type. Only the redirects that keep the
// method and the body (307, 308) are followed; any other answer from 300 to
// 399 is a failure. An "Authorization" header of the options goes only to
// the scheme, host and port of the address given, never to another one a
// redirect names.
Response Post(const QString &url, const QByteArray &body, const QByteArray &contentType,
              const Options &options);

// The text percent-encoded as one path segment: every byte outside letters,
// digits and -._~ is written %XX, and a segment of dots only ("." or "..")
// has its dots encoded too, so that it names a record and not a folder.
QString EncodePathSegment(const QString &text);

// An address made fit to be sent: every UTF-8 byte that may not stand in a
// URL as it is (blanks, quotes, <>\^`{|}, controls, non-ASCII, a "%" that
// does not start an escape) is written %XX; escapes and the delimiters
// :/?#[]@!$&'()*+,;= stay, so that an encoded address stays the same.
QString EncodeUrl(const QString &url);

// The answer as text: by its byte-order mark, else the charset its content
// type names, else the encoding of its XML declaration, else UTF-8 when it is
// valid UTF-8, else Windows-1252.
QString DecodeBody(const QByteArray &body, const QByteArray &contentType = {});

} // namespace http
