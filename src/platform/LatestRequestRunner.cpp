#include "platform/LatestRequestRunner.h"

TLatestRequestRunner::TLatestRequestRunner(QObject *parent)
    : QObject(parent)
{}

TLatestRequestRunner::~TLatestRequestRunner()
{
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

void TLatestRequestRunner::Stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_pending.reset();
        m_answers.clear();
    }
    m_cancel = true;
    m_wake.notify_all();
}

void TLatestRequestRunner::Post(Request request)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        m_pending = std::move(request);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

void TLatestRequestRunner::run()
{
    while (true) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_pending.has_value(); });
            if (m_stop)
                return;
            request = std::move(*m_pending);
            m_pending.reset();
        }
        std::function<void()> done;
        try {
            done = request();
        } catch (...) {
            // A request reports its own failures; nothing may end the thread.
        }
        if (!done)
            continue;
        {
            const std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            m_answers.push_back(std::move(done));
        }
        m_answered.Ring();
    }
}

void TLatestRequestRunner::deliver()
{
    std::deque<std::function<void()>> answers;
    {
        const std::lock_guard lock(m_mutex);
        answers.swap(m_answers);
    }
    for (const std::function<void()> &answer : answers)
        answer();
}
