// One request at a time off the caller's thread: answers come back on the
// caller's thread, the newest waiting request wins, and a runner that goes
// drops what was not delivered.

#include "platform/LatestRequestRunner.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A request that waits until the test opens the gate.
struct RequestGate
{
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false;
    std::atomic<bool> entered = false;

    void pass()
    {
        entered = true;
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return open; });
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        wake.notify_all();
    }
};

} // namespace

TEST(LatestRequestRunner, AnswersComeOnTheCallersThreadAndTheNewestWaitingRequestWins)
{
    RequestGate gate;
    QList<int> delivered;
    QList<QThread *> threads;
    {
        TLatestRequestRunner runner;
        const auto request = [&](int n) {
            return [&, n]() -> std::function<void()> {
                if (n == 1)
                    gate.pass();
                return [&, n] {
                    delivered << n;
                    threads << QThread::currentThread();
                };
            };
        };
        runner.Post(request(1));
        ASSERT_TRUE(testsupport::waitUntil([&] { return bool(gate.entered); }));
        // While the first runs, the second waits and the third takes its place.
        runner.Post(request(2));
        runner.Post(request(3));
        gate.release();
        // Answers come in the order run: a second one delivered would show here.
        ASSERT_TRUE(testsupport::waitUntil([&] { return delivered.size() == 2; }));
    }
    EXPECT_EQ(delivered, (QList<int>{1, 3}));
    for (QThread *thread : threads)
        EXPECT_EQ(thread, QThread::currentThread());
}

TEST(LatestRequestRunner, ARunnerThatGoesDropsItsAnswers)
{
    RequestGate gate;
    bool delivered = false;
    std::thread opener;
    {
        TLatestRequestRunner runner;
        runner.Post([&]() -> std::function<void()> {
            gate.pass();
            return [&] { delivered = true; };
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return bool(gate.entered); }));
        // The runner waits for the request under way, which ends meanwhile.
        opener = std::thread([&] {
            QThread::msleep(20);
            gate.release();
        });
    }
    opener.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

TEST(LatestRequestRunner, StoppingCancelsTheRequestUnderWayAndTakesNoMore)
{
    TLatestRequestRunner runner;
    std::atomic<bool> entered = false;
    std::atomic<bool> gaveUp = false;
    bool delivered = false;
    // A request that only its cancel flag ends, as a network request does.
    runner.Post([&]() -> std::function<void()> {
        entered = true;
        testsupport::Gate never;
        while (!runner.CancelFlag()->load() && !never.wait(10))
            ;
        gaveUp = runner.CancelFlag()->load();
        return [&] { delivered = true; };
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(entered); }));
    EXPECT_FALSE(runner.CancelFlag()->load());
    runner.Stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return bool(gaveUp); }));
    // Its answer does not come.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}
