#include "TrickleServer.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace testsupport {

TrickleServer::TrickleServer(QByteArray answer, std::chrono::milliseconds interval,
                             bool waitForRequest)
    : m_answer(std::move(answer))
    , m_interval(interval)
    , m_waitForRequest(waitForRequest)
{}

TrickleServer::~TrickleServer()
{
    stop();
}

bool TrickleServer::start(QString *why)
{
    if (m_thread.joinable())
        return true;
    int port = 0;
    const int fd = listenOnLoopback(16, port);
    if (fd < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        if (fd >= 0)
            ::close(fd);
        if (why)
            *why = u"cannot listen on 127.0.0.1"_s;
        return false;
    }
    m_listen = fd;
    m_port = port;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void TrickleServer::stop()
{
    if (!m_thread.joinable())
        return;
    const char byte = 0;
    (void)::write(m_wake[1], &byte, 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_listen = m_wake[0] = m_wake[1] = -1;
}

QString TrickleServer::baseUrl() const
{
    return u"http://127.0.0.1:%1/"_s.arg(m_port);
}

void TrickleServer::serve()
{
    // Waits up to ms for the wake pipe (true: stop) while watching fd.
    const auto waitFor = [this](int fd, int ms, bool *readable) {
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = ::poll(fds, fd >= 0 ? 2 : 1, ms);
        if (readable)
            *readable = n > 0 && fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR));
        return n > 0 && fds[0].revents != 0;
    };
    for (;;) {
        bool pending = false;
        if (waitFor(m_listen, -1, &pending))
            return;
        if (!pending)
            continue;
        const int connection = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ++m_connections;
        bool stop = false;
        if (m_waitForRequest) {
            bool readable = false;
            stop = waitFor(connection, -1, &readable);
            char buffer[4096];
            if (!stop && readable)
                (void)::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
        }
        for (qsizetype i = 0; !stop && i < m_answer.size(); ++i) {
            if (::send(connection, m_answer.constData() + i, 1, MSG_NOSIGNAL) != 1)
                break;
            ++m_sent;
            stop = waitFor(-1, int(m_interval.count()), nullptr);
        }
        // The connection stays open, silent, until the client leaves or the
        // test ends.
        while (!stop) {
            bool readable = false;
            stop = waitFor(connection, -1, &readable);
            char buffer[4096];
            if (!stop && readable && ::recv(connection, buffer, sizeof buffer, 0) <= 0)
                break;
        }
        ::close(connection);
        if (stop)
            return;
    }
}

} // namespace testsupport
