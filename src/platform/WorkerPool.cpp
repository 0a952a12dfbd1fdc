#include "platform/WorkerPool.h"

#include "platform/ThreadPriority.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

class TWorkerPool::TThreads
{
public:
    explicit TThreads(std::chrono::milliseconds idleLimit)
        : m_idleLimit(idleLimit)
    {}
    ~TThreads();
    TThreads(const TThreads &) = delete;
    TThreads &operator=(const TThreads &) = delete;

    void Run(std::vector<std::function<void()>> jobs);
    int ThreadCount() const;
    int FreeThreadCount() const;

private:
    // Makes a thread; the caller holds no lock. `lower`: the thread lowers
    // its own priority (threads made by the pool's threads inherit theirs).
    void makeThread(bool lower);
    void work(bool lower);
    // Joins the threads that ended on their idle limit (without the lock).
    static void joinAll(std::vector<std::thread> threads);

    const std::chrono::milliseconds m_idleLimit;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads; // alive or not joined yet
    std::vector<std::thread> m_ended;   // ended on their idle limit
    int m_free = 0;                     // threads waiting for a job
    int m_coming = 0;                   // threads promised to the queued jobs, not waiting yet
    int m_alive = 0;                    // threads that started and have not ended
    bool m_making = false;              // a thread is being made
    bool m_stopping = false;
};

TWorkerPool::TWorkerPool(std::chrono::milliseconds idleLimit)
    : m_threads(std::make_unique<TThreads>(idleLimit))
{}

TWorkerPool::~TWorkerPool() = default;

void TWorkerPool::Run(std::vector<std::function<void()>> jobs)
{
    m_threads->Run(std::move(jobs));
}

int TWorkerPool::ThreadCount() const
{
    return m_threads->ThreadCount();
}

int TWorkerPool::FreeThreadCount() const
{
    return m_threads->FreeThreadCount();
}

TWorkerPool::TThreads::~TThreads()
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

void TWorkerPool::TThreads::Run(std::vector<std::function<void()>> jobs)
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

int TWorkerPool::TThreads::ThreadCount() const
{
    std::lock_guard lock(m_lock);
    return m_alive;
}

int TWorkerPool::TThreads::FreeThreadCount() const
{
    std::lock_guard lock(m_lock);
    return m_free;
}

void TWorkerPool::TThreads::makeThread(bool lower)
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

void TWorkerPool::TThreads::work(bool lower)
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

void TWorkerPool::TThreads::joinAll(std::vector<std::thread> threads)
{
    for (std::thread &t : threads)
        t.join();
}
