#pragma once

// A Z39.50 server on 127.0.0.1 that answers an init and a search (with the
// number of hits it is given and no record), then resets the connection
// (RST, not an orderly close) at the next request: a catalogue whose
// connection is cut between the search and the records. Every connection is served so, one after
// the other, on a thread of its own; it stops with the object.

#include <atomic>
#include <thread>

namespace testsupport {

class CutZ3950Server
{
public:
    CutZ3950Server() = default;
    ~CutZ3950Server();
    CutZ3950Server(const CutZ3950Server &) = delete;
    CutZ3950Server &operator=(const CutZ3950Server &) = delete;

    // False when no port could be had.
    bool start(int hits);
    int port() const { return m_port; }
    const char *host() const { return "127.0.0.1"; }
    // Connections reset so far.
    int resets() const { return m_resets; }

private:
    void serve();
    void serveConnection(int fd);

    int m_listener = -1;
    int m_port = 0;
    int m_hits = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_resets = 0;
    std::thread m_thread;
};

} // namespace testsupport
