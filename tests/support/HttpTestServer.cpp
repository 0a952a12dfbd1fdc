/*
 * Holds the request helpers, the reply builders and the serving loop of the test HTTP server.
 * serve waits on the listening socket and the stop descriptor and takes one connection at a time.
 * answer reads the head up to the blank line, then the request line and headers, then the body up
 * to Content-Length. It records the request and asks the handler, then writes the reply with
 * Content-Length and Connection: close and half-closes the socket. The handler and the recorded
 * list are shared with the test's thread under m_mutex.
 */
#include "HttpTestServer.h"

#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace testsupport {

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QByteArray HttpRequest::path() const
{
    QByteArray t = target;
    if (t.startsWith("http://") || t.startsWith("https://")) {
        const qsizetype slash = t.indexOf('/', t.indexOf("//") + 2);
        t = slash < 0 ? QByteArray("/") : t.mid(slash);
    }
    const qsizetype question = t.indexOf('?');
    return question < 0 ? t : t.left(question);
}

QUrlQuery HttpRequest::query() const
{
    const qsizetype question = target.indexOf('?');
    if (question < 0)
        return {};
    // Latin-1 keeps every byte as one character, so the percent escapes reach QUrlQuery unchanged.
    return QUrlQuery(QString::fromLatin1(target.mid(question + 1)));
}

HttpReply HttpReply::text(const QByteArray &body, const QByteArray &contentType)
{
    HttpReply reply;
    reply.body = body;
    // An empty type leaves the header out; error() calls this with the default type, so its
    // replies carry it too.
    if (!contentType.isEmpty())
        reply.headers << "Content-Type: " + contentType;
    return reply;
}

HttpReply HttpReply::redirect(const QString &location)
{
    HttpReply reply;
    reply.status = 302;
    reply.reason = "Found";
    reply.headers << "Location: " + location.toUtf8();
    return reply;
}

HttpReply HttpReply::error(int status, const QByteArray &reason, const QByteArray &body)
{
    HttpReply reply = text(body);
    reply.status = status;
    reply.reason = reason;
    return reply;
}

HttpReply HttpReply::closed()
{
    HttpReply reply;
    reply.hangUp = true;
    return reply;
}

HttpTestServer::HttpTestServer(Handler handler)
    : m_handler(std::move(handler))
{}

HttpTestServer::~HttpTestServer()
{
    stop();
}

bool HttpTestServer::start(QString *why)
{
    return m_serving.start([this] { serve(); }, why);
}

void HttpTestServer::stop()
{
    m_serving.stop();
}

void HttpTestServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

QString HttpTestServer::baseUrl() const
{
    return u"http://127.0.0.1:%1/"_s.arg(m_serving.port());
}

QList<HttpRequest> HttpTestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void HttpTestServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void HttpTestServer::serve()
{
    for (;;) {
        pollfd fds[2] = {{m_serving.listenFd(), POLLIN, 0}, {m_serving.stopFd(), POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is retried; the wait has no time
        // limit.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // The stop descriptor is checked first, so a stop ends the loop even with a connection
        // waiting.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int connection = ::accept4(m_serving.listenFd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // The next accept only happens after this answer returns, so requests are handled strictly
        // one after another.
        answer(connection);
        ::close(connection);
    }
}

void HttpTestServer::answer(int connection)
{
    // A client that goes silent makes recv fail after 5 seconds, so answer returns and the loop
    // does not stall.
    timeval wait{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    QByteArray head;
    char buffer[4096];
    while (!head.contains("\r\n\r\n") && head.size() < 65536) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        head.append(buffer, n);
    }
    HttpRequest request;
    const qsizetype headEnd = head.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = head.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // colon > 0 skips lines with no colon or an empty name.
        if (colon > 0)
            request.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // Clients that sent Expect wait for this before sending the body.
    if (request.header("Expect").toLower() == "100-continue") {
        const QByteArray goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)::send(connection, goOn.constData(), size_t(goOn.size()), MSG_NOSIGNAL);
    }
    // A missing or non-numeric Content-Length reads as 0 and a negative one is clamped, so no body
    // is read.
    const qsizetype length = qMax(0, request.header("Content-Length").toInt());
    request.body = head.mid(headEnd + 4);
    while (request.body.size() < length) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.body.append(buffer, n);
    }
    // Bytes beyond Content-Length that arrived in the same read are dropped.
    request.body.truncate(length);
    HttpReply reply;
    {
        // Recording and calling the handler under the mutex gives one handler call at a time, and
        // requests() sees the request before its reply is sent.
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        if (m_handler)
            reply = m_handler(request);
        else
            reply = HttpReply::error(404, "Not Found");
    }
    // serve closes the socket right after, so the client gets no byte.
    if (reply.hangUp)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    for (const QByteArray &header : reply.headers)
        out += header + "\r\n";
    // For HEAD the length is still that of the body, though the body is not sent.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (request.method != "HEAD")
        out += reply.body;
    qsizetype sent = 0;
    // send may write only part of the buffer, so it loops until all is out.
    while (sent < out.size()) {
        const ssize_t n =
            ::send(connection, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
    ::shutdown(connection, SHUT_WR);
}

} // namespace testsupport
