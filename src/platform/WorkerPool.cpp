#include "platform/WorkerPool.h"

#include "platform/ThreadPriority.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

TWorkerPool::TWorkerPool(std::chrono::milliseconds idleLimit)
    : m_idleLimit(idleLimit)
{}

TWorkerPool::~TWorkerPool()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_all();
    // A thread being made is listed by its maker before the maker ends, so
    // it is found on a later pass.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_lock);
            threads.swap(m_threads);
            std::move(m_ended.begin(), m_ended.end(), std::back_inserter(threads));
            m_ended.clear();
        }
        if (threads.empty())
            break;
        joinAll(std::move(threads));
    }
}

void TWorkerPool::Run(std::vector<std::function<void()>> jobs)
{
    if (jobs.empty())
        return;
    bool make = false;
    {
        std::lock_guard lock(m_lock);
        for (auto &job : jobs)
            m_jobs.push_back(std::move(job));
        const int missing = int(m_jobs.size()) - m_free - m_coming;
        if (missing > 0) {
            m_coming += missing;
            make = !std::exchange(m_making, true);
        }
    }
    // One thread is woken; each that takes a job wakes the next while jobs
    // are left. Waking them all at once would hold the caller until every
    // woken thread had run (the condition variable's broadcast waits for its
    // sleepers to leave), and they run below it on a busy machine.
    m_wake.notify_one();
    if (make)
        makeThread(true);
}

int TWorkerPool::ThreadCount() const
{
    std::lock_guard lock(m_lock);
    return m_alive;
}

int TWorkerPool::FreeThreadCount() const
{
    std::lock_guard lock(m_lock);
    return m_free;
}

void TWorkerPool::makeThread(bool lower)
{
    std::thread thread;
    try {
        thread = std::thread([this, lower] { work(lower); });
    } catch (const std::system_error &) {
        // The threads promised are not coming: the queued jobs wait for the
        // threads there are. The caller learns of it; a pool thread cannot
        // tell anyone.
        {
            std::lock_guard lock(m_lock);
            m_coming = 0;
            m_making = false;
        }
        if (!lower)
            return;
        throw;
    }
    std::lock_guard lock(m_lock);
    m_threads.push_back(std::move(thread));
}

void TWorkerPool::work(bool lower)
{
    if (lower)
        RunInBackground();
    std::unique_lock lock(m_lock);
    ++m_alive;
    --m_coming;
    ++m_free;
    // The next promised thread is made here, not by the caller.
    const bool makeNext = m_coming > 0 && !m_stopping;
    if (!makeNext)
        m_making = false;
    if (makeNext) {
        lock.unlock();
        makeThread(false);
        lock.lock();
    }
    for (;;) {
        if (!m_wake.wait_for(lock, m_idleLimit, [this] { return m_stopping || !m_jobs.empty(); })) {
            // Idle too long: it ends, and another thread joins it.
            --m_free;
            --m_alive;
            const auto self = std::find_if(m_threads.begin(), m_threads.end(), [](const auto &t) {
                return t.get_id() == std::this_thread::get_id();
            });
            if (self != m_threads.end()) {
                m_ended.push_back(std::move(*self));
                m_threads.erase(self);
            }
            return;
        }
        if (m_stopping) {
            --m_free;
            --m_alive;
            return;
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        --m_free;
        const bool more = !m_jobs.empty();
        std::vector<std::thread> ended = std::exchange(m_ended, {});
        lock.unlock();
        if (more)
            m_wake.notify_one();
        joinAll(std::move(ended));
        job();
        // What the job holds goes before the thread counts as free.
        job = nullptr;
        lock.lock();
        ++m_free;
    }
}

void TWorkerPool::joinAll(std::vector<std::thread> threads)
{
    for (std::thread &t : threads)
        t.join();
}
