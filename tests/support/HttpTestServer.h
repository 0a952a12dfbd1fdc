#pragma once

// A plain-HTTP server for tests on 127.0.0.1 and a free port, answering each
// request with what the test's handler says: any status, headers and body, a
// redirect, or a connection closed without a byte. It also serves as a proxy
// (a request for "http://host/path" arrives with the whole address as its
// target). One request per connection; the handler runs on the server's own
// thread, one call at a time, and every request is recorded.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include "TestSupport.h"

#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

struct HttpRequest
{
    QByteArray method;
    QByteArray target; // as sent: "/path?query", or a whole address to a proxy
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body; // as many bytes as its Content-Length says

    // The value of the first header of that name (any case); empty without one.
    QByteArray header(const QByteArray &name) const;
    // The path of the target, still percent-encoded.
    QByteArray path() const;
    // The query items of the target (read them with QUrl::FullyDecoded).
    QUrlQuery query() const;
};

struct HttpReply
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QByteArray> headers; // each "Name: value"
    QByteArray body;
    // Close the connection without answering.
    bool hangUp = false;

    static HttpReply text(const QByteArray &body,
                          const QByteArray &contentType = "text/xml; charset=utf-8");
    static HttpReply redirect(const QString &location);
    static HttpReply error(int status, const QByteArray &reason, const QByteArray &body = {});
    static HttpReply closed();
};

class HttpTestServer
{
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    explicit HttpTestServer(Handler handler = {});
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    // Listens and starts serving; false with the reason when it cannot.
    bool start(QString *why = nullptr);
    void stop();

    void setHandler(Handler handler);
    int port() const { return m_serving.port(); }
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;
    QList<HttpRequest> requests() const;
    void clearRequests();

private:
    void serve();
    void answer(int connection);

    mutable std::mutex m_mutex;
    Handler m_handler;
    QList<HttpRequest> m_requests;
    LoopbackServing m_serving;
};

} // namespace testsupport
