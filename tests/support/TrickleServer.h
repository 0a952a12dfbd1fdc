#pragma once

// A server for tests on 127.0.0.1 and a free port that answers slowly: on
// each connection it waits for what the client sends first (when asked to),
// then sends its bytes one at a time, one every interval, and then keeps the
// connection open without a byte more until the test stops it. An empty
// answer makes a server that accepts and never answers. Connections are
// served one after the other on the server's own thread.

#include <QByteArray>
#include <QString>

#include "TestSupport.h"

#include <atomic>
#include <chrono>

namespace testsupport {

class TrickleServer
{
public:
    TrickleServer(QByteArray answer, std::chrono::milliseconds interval,
                  bool waitForRequest = true);
    ~TrickleServer();
    TrickleServer(const TrickleServer &) = delete;
    TrickleServer &operator=(const TrickleServer &) = delete;

    bool start(QString *why = nullptr);
    void stop();

    int port() const { return m_serving.port(); }
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;
    // Connections accepted so far.
    int connections() const { return m_connections; }
    // Bytes sent so far, over all connections.
    int bytesSent() const { return m_sent; }

private:
    void serve();

    QByteArray m_answer;
    std::chrono::milliseconds m_interval;
    bool m_waitForRequest;
    std::atomic<int> m_connections = 0;
    std::atomic<int> m_sent = 0;
    LoopbackServing m_serving;
};

} // namespace testsupport
