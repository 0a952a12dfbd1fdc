/*
 * Keeps at most one waiting request in m_pending, guarded by m_mutex, and one job whose run loop
 * takes that request, runs it and reports its answer through the job to the owner's thread. Post
 * replaces the waiting request and starts the job only when none is running. Stop sets m_stop
 * under the lock and wakes the loop so that it returns.
 */
#include "platform/LatestRequestRunner.h"

TLatestRequestRunner::TLatestRequestRunner(QObject *parent)
    : QObject(parent)
{}

TLatestRequestRunner::~TLatestRequestRunner()
{
    Stop();
    // Waits after Stop, so that run does not reach members after they are destroyed.
    m_job.Wait();
}

void TLatestRequestRunner::Stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_pending.reset();
    }
    m_cancel = true;
    // Answers already handed over are dropped with the job's.
    m_job.Cancel();
    m_wake.notify_all();
}

void TLatestRequestRunner::Post(Request request)
{
    bool start = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        m_pending = std::move(request);
        start = !m_job.Running();
    }
    if (start)
        m_job = StartJob<Answer>(
            this, [this](const TJobReport<Answer> &report) { run(report); },
            [](const Answer &answer) { answer(); });
    m_wake.notify_all();
}

void TLatestRequestRunner::run(const TJobReport<Answer> &report)
{
    while (true) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            // Wakes on a new request or on Stop. The predicate also covers spurious wakeups and a
            // notify that was sent before the wait began.
            m_wake.wait(lock, [this] { return m_stop || m_pending.has_value(); });
            if (m_stop)
                return;
            request = std::move(*m_pending);
            m_pending.reset();
        }
        Answer done;
        try {
            done = request();
        } catch (...) {
            // A request reports its own failures; nothing may end the job.
        }
        // An empty answer, or one lost to an exception, reports nothing.
        if (done)
            report(std::move(done));
    }
}
