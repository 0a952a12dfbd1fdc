#pragma once

// One request at a time, on one job that runs them all in turn (what a
// request makes, it may keep for the next on the same thread), for lookups
// that must not hold up the window: a request asked while another runs
// waits, and a newer one takes the place of one still waiting (the newest
// wins). What a request gives back runs on the thread that made the runner,
// unless the runner is gone by then.

#include "platform/Job.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

class TLatestRequestRunner : public QObject
{
public:
    // Runs on the runner's thread; returns what runs on the owner's thread
    // afterwards (may be empty). It must not reach widgets.
    using Request = std::function<std::function<void()>()>;

    explicit TLatestRequestRunner(QObject *parent = nullptr);
    // Stops, then waits for the request under way.
    ~TLatestRequestRunner() override;
    TLatestRequestRunner(const TLatestRequestRunner &) = delete;
    TLatestRequestRunner &operator=(const TLatestRequestRunner &) = delete;

    // Ignored once the runner has stopped.
    void Post(Request request);
    // Drops the waiting request, raises CancelFlag for the one under way and
    // takes no more; no answer is delivered afterwards. The program's end
    // must not wait for a slow server.
    void Stop();
    // What a request's network work watches (http::Options::cancel): a
    // request under way when the runner stops gives up within about a
    // second instead of at its time-out. Lives as long as the runner.
    const std::atomic<bool> *CancelFlag() const { return &m_cancel; }

private:
    using Answer = std::function<void()>;
    void run(const TJobReport<Answer> &report);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    bool m_stop = false;
    std::atomic<bool> m_cancel = false;
    // Started with the first request; its answers run on the owner's thread.
    TJob m_job;
};
