#include "HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace http {

namespace {

struct CurlDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct Sink
{
    QByteArray *body = nullptr;
    qint64 maxBytes = 0;
    bool tooLarge = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t n = size * count;
    if (qint64(sink->body->size()) + qint64(n) > sink->maxBytes) {
        sink->tooLarge = true;
        return 0; // makes curl stop with a write error
    }
    sink->body->append(data, qsizetype(n));
    return n;
}

} // namespace

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Response Get(const QString &url, const Options &options)
{
    GlobalInit();
    Response response;
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        response.error = u"cannot create an HTTP request"_s;
        return response;
    }
    CURL *h = handle.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Sink sink{&response.body, options.maxBytes, false};

    const QByteArray urlBytes = url.toUtf8();
    const char *protocols = options.httpsOnly ? "https" : "http,https";
    const QByteArray caFile = options.caFile.toLocal8Bit();
    QByteArray proxy;
    if (!options.proxy.host.isEmpty()) {
        proxy = options.proxy.host.toUtf8();
        if (options.proxy.port > 0)
            proxy += ':' + QByteArray::number(options.proxy.port);
    }
    const QByteArray proxyUser = options.proxy.user.toUtf8();
    const QByteArray proxyPassword = options.proxy.password.toUtf8();

    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(options.timeoutMs));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    // An empty proxy also keeps curl from taking one from the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
    if (!proxy.isEmpty() && !proxyUser.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (code == CURLE_OK) {
        response.ok = true;
        return response;
    }
    if (sink.tooLarge)
        response.error = u"the answer is larger than %1 bytes"_s.arg(options.maxBytes);
    else if (errorBuffer[0] != '\0')
        response.error = QString::fromUtf8(errorBuffer);
    else
        response.error = QString::fromUtf8(curl_easy_strerror(code));
    response.body.clear();
    return response;
}

QString EncodePathSegment(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const bool dotsOnly = !bytes.isEmpty() && bytes.count('.') == bytes.size();
    QString out;
    static const char hex[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                           (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '~' ||
                           (u == '.' && !dotsOnly);
        if (plain) {
            out += QChar(char16_t(u));
        } else {
            out += u'%';
            out += QChar(char16_t(hex[u >> 4]));
            out += QChar(char16_t(hex[u & 0xF]));
        }
    }
    return out;
}

} // namespace http
