#pragma once

// One request at a time on a thread of its own, for lookups that must not
// hold up the window: a request asked while another runs waits, and a newer
// one takes the place of one still waiting (the newest wins). What a request
// gives back runs on the thread that made the runner, unless the runner is
// gone by then.

#include "platform/ThreadBell.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class TLatestRequestRunner : public QObject
{
public:
    // Runs on the runner's thread; returns what runs on the owner's thread
    // afterwards (may be empty). It must not reach widgets.
    using Request = std::function<std::function<void()>()>;

    explicit TLatestRequestRunner(QObject *parent = nullptr);
    // Drops the waiting request and waits for the one under way, which ends
    // within its own time-outs.
    ~TLatestRequestRunner() override;
    TLatestRequestRunner(const TLatestRequestRunner &) = delete;
    TLatestRequestRunner &operator=(const TLatestRequestRunner &) = delete;

    void Post(Request request);

private:
    void run();
    // On the owner's thread: the answers that came.
    void deliver();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    std::deque<std::function<void()>> m_answers;
    bool m_stop = false;
    // The worker tells of answers with it; the answers themselves pass
    // under m_mutex.
    TThreadBell m_answered{[this] { deliver(); }};
    // Started with the first request.
    std::thread m_thread;
};
