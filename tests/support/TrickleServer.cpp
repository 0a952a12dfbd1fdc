/*
 * Runs TrickleServer's serving loop on the LoopbackServing thread: start hands over serve, and
 * stop writes to the wake pipe and joins. Every blocking point in serve polls the wake pipe along
 * with its socket, so a stop ends it at once, whether it is waiting for a connection, for a
 * request, between two bytes or in the silent phase. The connection and byte counters are atomics
 * because the test thread reads them while serve writes them.
 */
#include "TrickleServer.h"

#include "TestSupport.h"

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
    return m_serving.start([this] { serve(); }, why);
}

void TrickleServer::stop()
{
    m_serving.stop();
}

QString TrickleServer::baseUrl() const
{
    return u"http://127.0.0.1:%1/"_s.arg(m_serving.port());
}

void TrickleServer::serve()
{
    // Waits up to ms for the wake pipe (true: stop) while watching fd.
    const auto waitFor = [this](int fd, int ms, bool *readable) {
        // With fd at -1 only the pipe is polled, which turns the call into a sleep of ms that a
        // stop cuts short.
        pollfd fds[2] = {{m_serving.stopFd(), POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = ::poll(fds, fd >= 0 ? 2 : 1, ms);
        if (readable)
            *readable = n > 0 && fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR));
        return n > 0 && fds[0].revents != 0;
    };
    for (;;) {
        bool pending = false;
        if (waitFor(m_serving.listenFd(), -1, &pending))
            return;
        if (!pending)
            continue;
        const int connection = ::accept4(m_serving.listenFd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ++m_connections;
        bool stop = false;
        if (m_waitForRequest) {
            bool readable = false;
            stop = waitFor(connection, -1, &readable);
            char buffer[4096];
            // Only one read of the request is made, without blocking and of up to 4096 bytes;
            // anything more is left unread.
            if (!stop && readable)
                (void)::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
        }
        for (qsizetype i = 0; !stop && i < m_answer.size(); ++i) {
            // MSG_NOSIGNAL turns a vanished client into a failed send rather than SIGPIPE; the
            // loop then goes on to the silent phase.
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
            // Data the client sends is discarded; end of stream or an error closes this
            // connection, and the loop returns to accepting.
            if (!stop && readable && ::recv(connection, buffer, sizeof buffer, 0) <= 0)
                break;
        }
        ::close(connection);
        if (stop)
            return;
    }
}

} // namespace testsupport
