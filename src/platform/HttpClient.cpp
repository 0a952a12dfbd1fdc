/*
 * Sends HTTP requests through libcurl's easy interface, with a new handle for each attempt. Get,
 * Head and Post build a Request with an encoded address and hand it to send. send calls perform
 * once more after an empty answer unless the method is POST, and turns curl errors and statuses of
 * 400 or more into a Response that is not ok. perform sets every option on the handle and collects
 * the body, status line, content type, modification time and redirect target through callbacks
 * bound to a local Sink and Watch. Post follows redirects itself and adds the Authorization
 * headers only while the address keeps the first one's origin.
 */
#include "HttpClient.h"

#include "platform/PercentEncoding.h"

#include "Ansi.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace http {

namespace {

// Lets unique_ptr free a curl handle with curl_easy_cleanup, so every return from perform releases
// it.
struct CurlDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// Frees a whole header list with curl_slist_free_all when its owner goes.
struct SlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Shared by the body and header callbacks of one transfer; tooLarge tells perform that the size
// cap, not the network, stopped the transfer.
struct Sink
{
    QByteArray *body = nullptr;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    // The status line of the answer being read (a redirect has its own).
    QByteArray statusLine;
};

// What the progress callback watches: the caller's cancel flag and the time
// since the last byte came.
struct Watch
{
    const std::atomic<bool> *cancel = nullptr;
    std::chrono::milliseconds idle{0};
    // No count that curl reports can equal -1, so the first callback always records its count and
    // time.
    curl_off_t received = -1;
    // Set when the Watch is made, so a server that never sends a byte counts as idle from just
    // before the transfer starts.
    std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
    bool cancelled = false;
    bool idleOut = false;
};

// Called by curl often while bytes flow and about once a second when none
// do: a non-zero return aborts the transfer.
int watchProgress(void *user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto *watch = static_cast<Watch *>(user);
    // Checked before the idle test, so a cancel takes effect even while bytes keep coming.
    if (watch->cancel && watch->cancel->load()) {
        watch->cancelled = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    // Any change of the combined count resets the idle clock; with idle at 20000 ms, a count that
    // stays at 512 for 20 s aborts on the next callback.
    if (downloaded + uploaded != watch->received) {
        watch->received = downloaded + uploaded;
        watch->lastByte = now;
    } else if (watch->idle.count() > 0 && now - watch->lastByte >= watch->idle) {
        watch->idleOut = true;
        return 1;
    }
    return 0;
}

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t n = size * count;
    // Summed in qint64 so it cannot wrap; with maxBytes 100, a body of 90 and a chunk of 20 give
    // 110, so the chunk is refused and the 90 bytes stay.
    if (qint64(sink->body->size()) + qint64(n) > sink->maxBytes) {
        sink->tooLarge = true;
        return 0; // makes curl stop with a write error
    }
    sink->body->append(data, qsizetype(n));
    return n;
}

size_t readHeader(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t n = size * count;
    // curl passes each header line with its line end, which trimmed drops; every answer of a
    // redirect chain starts with its own HTTP/ line, so the line kept last belongs to the final
    // answer.
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/"))
        sink->statusLine = line;
    return n;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Letters, digits and -._~, the bytes an address carries as they are.
bool isUnreserved(unsigned char u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
           u == '.' || u == '_' || u == '~';
}

enum class Method { Get, Head, Post };

// What one attempt sends. A POST follows no redirect by itself: its caller
// decides which to follow, and with which headers.
struct Request
{
    QByteArray url;
    Method method = Method::Get;
    QByteArray body;
    QList<QByteArray> headers; // on top of the options' own
};

// One attempt; the caller decides on a repeat. redirect receives the address
// that an unfollowed redirect names.
CURLcode perform(const Request &request, const Options &options, Response &response,
                 QByteArray &errorText, QByteArray *redirect = nullptr)
{
    const QByteArray &url = request.url;
    // A new handle per attempt, so nothing from an earlier attempt carries over.
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        errorText = "cannot create an HTTP request";
        return CURLE_FAILED_INIT;
    }
    CURL *h = handle.get();
    // curl writes its detailed message here; zeroing it lets an empty first byte mean it wrote
    // none.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Cleared so that a repeated attempt does not append to the first one's bytes.
    response.body.clear();
    Sink sink{&response.body, options.maxBytes, false, {}};

    // A request that starts on https may be redirected only to https.
    const bool secure = options.httpsOnly || url.toLower().startsWith("https:");
    const char *protocols = options.httpsOnly ? "https" : "http,https";
    const char *redirectProtocols = secure ? "https" : "http,https";
    const QByteArray caFile = options.caFile.toLocal8Bit();
    QByteArray proxy;
    // Host h with port 3128 gives "h:3128"; a port of 0 leaves the host alone, and curl picks its
    // default.
    if (!options.proxy.host.isEmpty()) {
        proxy = options.proxy.host.toUtf8();
        if (options.proxy.port > 0)
            proxy += ':' + QByteArray::number(options.proxy.port);
    }
    const QByteArray proxyUser = options.proxy.user.toUtf8();
    const QByteArray proxyPassword = options.proxy.password.toUtf8();
    Slist headers;
    // The options' headers come first, then the request's own.
    for (const QByteArray &header : options.headers + request.headers) {
        curl_slist *grown = curl_slist_append(headers.get(), header.constData());
        // On failure the list built so far is still owned by headers and is freed on return.
        if (!grown) {
            errorText = "cannot create an HTTP request";
            return CURLE_OUT_OF_MEMORY;
        }
        (void)headers.release();
        headers.reset(grown);
    }

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    if (request.method == Method::Head)
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    const bool post = request.method == Method::Post;
    if (post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // curl does not copy POSTFIELDS; request.body belongs to the caller and lives through
        // curl_easy_perform.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    // Makes curl read Last-Modified, taken below through CURLINFO_FILETIME_T.
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols);
    // A POST never follows by itself, so Post sees each redirect and its target through
    // CURLINFO_REDIRECT_URL.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, post ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its time-outs, which worker threads need.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(options.timeoutMs));
    // Peer verification with host name check 2: the certificate must be valid and name the host.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    // An empty proxy also keeps curl from taking one from the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
    if (!proxy.isEmpty() && !proxyUser.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        curl_easy_setopt(h, CURLOPT_PROXYAUTH,
                         options.proxy.auth == ProxyAuth::Ntlm ? CURLAUTH_NTLM : CURLAUTH_BASIC);
    }
    if (!options.userAgent.isEmpty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, options.userAgent.constData());
    // Left unset for an empty list, so curl sends only its defaults.
    if (headers)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &readHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
    Watch watch;
    watch.cancel = options.cancel;
    watch.idle = std::chrono::milliseconds(options.idleTimeoutMs);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &watchProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
    // Without 0 here curl never calls the transfer callback, and neither cancel nor the idle
    // time-out would work.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(h);
    // Read after a failure too; it stays 0 when no answer came.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    char *contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = QByteArray(contentType);
    response.statusLine = QString::fromLatin1(sink.statusLine);
    curl_off_t fileTime = -1;
    // curl gives -1 when the server sent no usable Last-Modified, which leaves lastModified
    // invalid.
    if (curl_easy_getinfo(h, CURLINFO_FILETIME_T, &fileTime) == CURLE_OK && fileTime >= 0)
        response.lastModified = QDateTime::fromSecsSinceEpoch(qint64(fileTime), Qt::UTC);
    char *location = nullptr;
    // curl fills this only for a redirect it did not follow, which here means a POST.
    if (redirect && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        *redirect = QByteArray(location);
    if (code == CURLE_OK)
        return code;
    // The program's own causes come first, because curl reports them only as a write error or an
    // aborted callback; the idle time rounds up to whole seconds, 20000 ms reading 20 s and 1500
    // ms reading 2 s.
    if (sink.tooLarge)
        errorText = "the answer is larger than " + QByteArray::number(options.maxBytes) + " bytes";
    else if (watch.cancelled)
        errorText = "cancelled";
    else if (watch.idleOut)
        errorText =
            "no answer for " + QByteArray::number((options.idleTimeoutMs + 999) / 1000) + " s";
    else if (errorBuffer[0] != '\0')
        errorText = errorBuffer;
    else
        errorText = curl_easy_strerror(code);
    return code;
}

} // namespace

// A port that is not one whole number, such as "80a", or falls outside 1 to 65535 gives a direct
// connection; host and port are trimmed, user and password kept as typed.
Proxy Proxy::FromSettings(const QString &host, const QString &port, const QString &user,
                          const QString &password, ProxyAuth auth)
{
    Proxy proxy;
    bool isNumber = false;
    const int number = port.trimmed().toInt(&isNumber);
    if (host.trimmed().isEmpty() || !isNumber || number <= 0 || number > 65535)
        return proxy;
    proxy.host = host.trimmed();
    proxy.port = number;
    proxy.user = user;
    proxy.password = password;
    proxy.auth = auth;
    return proxy;
}

// call_once runs curl_global_init exactly once even when two threads call this first at the same
// moment; send calls it before every request.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// One request, sent once more when the server closed the connection
// without a byte of answer (an idle keep-alive connection dropped on its
// side), unless it is a POST, which the server may have acted on; a status
// of 400 or more is a failure.
Response send(const Request &request, const Options &options, QByteArray *redirect = nullptr)
{
    GlobalInit();
    Response response;
    QByteArray errorText;
    CURLcode code = perform(request, options, response, errorText, redirect);
    // The response is reset so nothing of the first attempt stays in the second.
    if (code == CURLE_GOT_NOTHING && request.method != Method::Post) {
        response = Response();
        errorText.clear();
        code = perform(request, options, response, errorText, redirect);
    }
    // After a curl failure the partial body is dropped; a status of 400 or more keeps it.
    if (code != CURLE_OK) {
        response.error = QString::fromUtf8(errorText);
        response.body.clear();
        return response;
    }
    if (response.status >= 400) {
        response.error = response.statusLine.isEmpty()
                             ? u"the server answered %1"_s.arg(response.status)
                             : u"the server answered \"%1\""_s.arg(response.statusLine);
        return response;
    }
    response.ok = true;
    return response;
}

Response request(const QString &url, bool head, const Options &options)
{
    Request r;
    r.url = EncodeUrl(url).toLatin1();
    r.method = head ? Method::Head : Method::Get;
    return send(r, options);
}

// Matches the header name case-insensitively, blanks before it ignored.
bool isAuthorization(const QByteArray &header)
{
    return header.trimmed().toLower().startsWith("authorization:");
}

// Scheme, host and port: where a credential may go.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto port = [](const QUrl &u) {
        return u.port(u.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

} // namespace

Response Get(const QString &url, const Options &options)
{
    return request(url, false, options);
}

Response Head(const QString &url, const Options &options)
{
    return request(url, true, options);
}

Response Post(const QString &url, const QByteArray &body, const QByteArray &contentType,
              const Options &options)
{
    constexpr int maxRedirects = 5;
    Options own = options;
    // The request's own Authorization goes only where it was meant to.
    QList<QByteArray> authorization;
    // The Authorization headers are held apart and added per hop below; every other header goes on
    // each request.
    own.headers.clear();
    for (const QByteArray &header : options.headers)
        (isAuthorization(header) ? authorization : own.headers).append(header);
    Request r;
    r.url = EncodeUrl(url).toLatin1();
    r.method = Method::Post;
    r.body = body;
    // No "Expect: 100-continue": some servers never answer it, and the body
    // would wait a second for nothing.
    r.headers = {"Content-Type: " + contentType, "Expect:"};
    const QUrl first(QString::fromLatin1(r.url));
    const bool secure =
        options.httpsOnly || first.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0;
    // redirects counts the hops followed: five 307 answers are followed and a sixth fails, since
    // redirects is 5 by then.
    for (int redirects = 0;; ++redirects) {
        const QUrl current(QString::fromLatin1(r.url));
        Request sent = r;
        // Compared with the first address, not the previous one, so a hop away and back to the
        // first origin carries the credential again.
        if (sameOrigin(current, first))
            sent.headers += authorization;
        QByteArray location;
        Response response = send(sent, own, &location);
        // Failures and answers outside 300 to 399 return as send made them.
        if (!response.ok || response.status < 300 || response.status > 399)
            return response;
        // Only 307 and 308 keep the method and the body; a POST never turns
        // into a GET on its way.
        const QUrl next(QString::fromLatin1(location));
        const QString scheme = next.scheme().toLower();
        // The target must be absolute with a host; https is always allowed, http only when the
        // request did not start on https and httpsOnly is off.
        const bool allowed = next.isValid() && !next.host().isEmpty() &&
                             (scheme == u"https"_s || (scheme == u"http"_s && !secure));
        if ((response.status != 307 && response.status != 308) || !allowed ||
            redirects == maxRedirects) {
            response.ok = false;
            response.error =
                u"the server answered \"%1\"%2, which this request does not follow"_s.arg(
                    response.statusLine,
                    location.isEmpty() ? QString() : u" to "_s + QString::fromLatin1(location));
            return response;
        }
        // The next attempt goes to the target as QUrl encodes it, with the same method, body and
        // headers.
        r.url = next.toEncoded();
    }
}

// "." and ".." get their dots escaped, while "a.b" keeps its dot and "a b" gets its blank escaped;
// an empty text stays empty.
QString EncodePathSegment(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const bool dotsOnly = !bytes.isEmpty() && bytes.count('.') == bytes.size();
    return percent::encode(bytes, [dotsOnly](const QByteArray &b, qsizetype i) {
        const auto u = static_cast<unsigned char>(b[i]);
        return isUnreserved(u) && !(u == '.' && dotsOnly);
    });
}

// A "%" stays only before two hex digits, so "%41" is kept and "%zz" has its "%" escaped.
QString EncodeUrl(const QString &url)
{
    return percent::encode(url.toUtf8(), [](const QByteArray &bytes, qsizetype i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (u == '%')
            return i + 2 < bytes.size() && isHex(bytes[i + 1]) && isHex(bytes[i + 2]);
        // u != 0 is needed because strchr finds the terminating NUL of its set for 0.
        return isUnreserved(u) || (u != 0 && std::strchr(":/?#[]@!$&'()*+,;=", int(u)));
    });
}

QString DecodeBody(const QByteArray &body, const QByteArray &contentType)
{
    // A UTF-8 byte-order mark wins over any charset and is left out of the text.
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.mid(3));
    // UTF-16 byte-order marks in either order pick that byte order.
    if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(body.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE);
        return decoder.decode(body.mid(2));
    }
    QByteArray name;
    static const QRegularExpression charset(u"charset\\s*=\\s*\"?([A-Za-z0-9._:-]+)"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const auto inType = charset.match(QString::fromLatin1(contentType));
    if (inType.hasMatch())
        name = inType.captured(1).toLatin1();
    // The XML declaration counts only when the content type names no charset.
    if (name.isEmpty() && body.startsWith("<?xml")) {
        static const QRegularExpression declared(
            u"^<\\?xml[^>]*?encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"_s);
        const auto inDeclaration =
            declared.match(QString::fromLatin1(body.left(body.indexOf("?>") + 2)));
        if (inDeclaration.hasMatch())
            name = inDeclaration.captured(1).toLatin1();
    }
    const QByteArray lower = name.toLower();
    // Windows-1252 goes through the program's own ansi codec rather than QStringDecoder.
    if (lower == "windows-1252" || lower == "cp1252")
        return ansi::decode(body);
    if (!name.isEmpty() && lower != "utf-8" && lower != "utf8") {
        // A name QStringDecoder does not know gives an invalid decoder and falls through to the
        // last guess.
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    // No usable name, or UTF-8: valid UTF-8 decodes as such, anything else through the ansi codec.
    return ansi::decodeUtf8OrAnsi(body);
}

} // namespace http
