/*
 * Plays a Z39.50 server that a test starts and the destructor stops, serving connections one after
 * the other on its own thread. serve polls the listening socket and hands each accepted connection
 * to serveConnection, which reads whole PDUs with readPdu, decodes them with YAZ's ODR and answers
 * init and search through send. The first other request ends the connection with a reset, and
 * every ended connection is counted in m_resets. The thread and the test share only the atomics
 * m_stop and m_resets.
 */
#include "support/CutZ3950Server.h"

#include "support/TestSupport.h"

#include <yaz/comstack.h>
#include <yaz/odr.h>
#include <yaz/proto.h>

#include <QByteArray>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// One whole PDU from the socket; empty when the peer went or the server
// stops.
QByteArray readPdu(int fd, const std::atomic<bool> &stop)
{
    QByteArray buffer;
    // The 100 ms poll timeout bounds how long a stop waits on a silent peer.
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // Zero is the peer closing and negative is an error; both end the connection.
        if (n <= 0)
            return {};
        buffer.append(chunk, n);
        // cs_complete_auto gives a positive length only once the buffer holds a whole BER packet;
        // until then more chunks are read.
        if (cs_complete_auto(buffer.constData(), int(buffer.size())) > 0)
            return buffer;
    }
    return {};
}

bool writeAll(int fd, const char *data, int size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n <= 0)
            return false;
        data += n;
        size -= int(n);
    }
    return true;
}

bool send(int fd, ODR out, Z_APDU *apdu)
{
    // Encodes into out's own buffer, which odr_getbuf then hands back.
    if (!z_APDU(out, &apdu, 0, nullptr))
        return false;
    int size = 0;
    const char *bytes = odr_getbuf(out, &size, nullptr);
    return writeAll(fd, bytes, size);
}

} // namespace

CutZ3950Server::~CutZ3950Server()
{
    // The flag is set before the join so that serve and readPdu leave within one poll timeout; the
    // listener is closed only after the join, so the thread never polls a closed descriptor.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool CutZ3950Server::start(int hits)
{
    // Set before the thread exists, so the thread sees it without further synchronization.
    m_hits = hits;
    m_listener = listenOnLoopback(8, m_port);
    if (m_listener < 0)
        return false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void CutZ3950Server::serve()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        // While one connection is served, the next one waits in the listen backlog.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            serveConnection(fd);
    }
}

void CutZ3950Server::serveConnection(int fd)
{
    ODR in = odr_createmem(ODR_DECODE);
    ODR out = odr_createmem(ODR_ENCODE);
    for (;;) {
        const QByteArray pdu = readPdu(fd, m_stop);
        if (pdu.isEmpty())
            break;
        odr_reset(in);
        // The decoder takes a non-const buffer, so the PDU is copied; the copy lives to the end of
        // the iteration, while the request decoded from it is used.
        QByteArray bytes = pdu;
        odr_setbuf(in, bytes.data(), int(bytes.size()), 0);
        Z_APDU *request = nullptr;
        if (!z_APDU(in, &request, 0, nullptr))
            break;
        odr_reset(out);
        if (request->which == Z_APDU_initRequest) {
            Z_APDU *answer = zget_APDU(out, Z_APDU_initResponse);
            Z_InitResponse *init = answer->u.initResponse;
            ODR_MASK_SET(init->options, Z_Options_search);
            ODR_MASK_SET(init->options, Z_Options_present);
            ODR_MASK_SET(init->protocolVersion, Z_ProtocolVersion_1);
            ODR_MASK_SET(init->protocolVersion, Z_ProtocolVersion_2);
            ODR_MASK_SET(init->protocolVersion, Z_ProtocolVersion_3);
            if (!send(fd, out, answer))
                break;
            continue;
        }
        if (request->which == Z_APDU_searchRequest) {
            Z_APDU *answer = zget_APDU(out, Z_APDU_searchResponse);
            *answer->u.searchResponse->resultCount = m_hits;
            if (!send(fd, out, answer))
                break;
            continue;
        }
        // Whatever comes after the search (the request for the records) is
        // answered by a reset.
        break;
    }
    // A zero linger makes the close a reset.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
    // Counted however the loop ended, including a peer that closed first or a stop.
    ++m_resets;
    odr_destroy(in);
    odr_destroy(out);
}

} // namespace testsupport
