// The pool of worker threads: the jobs of a burst run at once, each on a
// thread of its own; the threads are kept for the next burst; a thread idle
// beyond the limit ends, and the pool still runs what comes later.

#include "platform/WorkerPool.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Jobs that each wait until every job of the burst runs, and note the thread
// they ran on. A pool that ran them one after the other would leave the
// first waiting: it gives up after a generous bound and says so.
class Burst
{
public:
    explicit Burst(int size)
        : m_size(size)
    {}

    std::vector<std::function<void()>> jobs()
    {
        std::vector<std::function<void()>> jobs;
        for (int i = 0; i < m_size; ++i)
            jobs.emplace_back([this] {
                std::unique_lock lock(m_lock);
                m_threads.insert(std::this_thread::get_id());
                ++m_running;
                m_changed.notify_all();
                if (!m_changed.wait_for(lock, 20s, [this] { return m_running >= m_size; }))
                    m_together = false;
                ++m_ended;
                m_changed.notify_all();
            });
        return jobs;
    }
    // Every job ran, all at the same time.
    bool ranTogether()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, 30s, [this] { return m_ended == m_size; }) && m_together;
    }
    std::set<std::thread::id> threads()
    {
        std::lock_guard lock(m_lock);
        return m_threads;
    }

private:
    const int m_size;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<std::thread::id> m_threads;
    int m_running = 0;
    int m_ended = 0;
    bool m_together = true;
};

} // namespace

TEST(WorkerPool, TheJobsOfABurstRunAtOnceEachOnAThreadOfItsOwn)
{
    Burst burst(8);
    TWorkerPool pool;
    pool.Run(burst.jobs());
    EXPECT_TRUE(burst.ranTogether());
    EXPECT_EQ(burst.threads().size(), 8u);
    EXPECT_FALSE(burst.threads().contains(std::this_thread::get_id()));
}

TEST(WorkerPool, TheNextBurstRunsOnTheThreadsOfTheLastOne)
{
    Burst first(6);
    Burst second(4);
    Burst third(6);
    TWorkerPool pool;
    pool.Run(first.jobs());
    ASSERT_TRUE(first.ranTogether());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pool.FreeThreadCount() == 6; }));
    pool.Run(second.jobs());
    ASSERT_TRUE(second.ranTogether());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pool.FreeThreadCount() == 6; }));
    pool.Run(third.jobs());
    ASSERT_TRUE(third.ranTogether());
    EXPECT_EQ(pool.ThreadCount(), 6);
    for (const std::thread::id &id : second.threads())
        EXPECT_TRUE(first.threads().contains(id));
    EXPECT_EQ(third.threads(), first.threads());
}

TEST(WorkerPool, AThreadIdleBeyondTheLimitEndsAndLaterJobsStillRun)
{
    Burst first(3);
    Burst later(3);
    TWorkerPool pool(20ms);
    pool.Run(first.jobs());
    ASSERT_TRUE(first.ranTogether());
    EXPECT_TRUE(testsupport::waitUntil([&] { return pool.ThreadCount() == 0; }));
    pool.Run(later.jobs());
    EXPECT_TRUE(later.ranTogether());
}
