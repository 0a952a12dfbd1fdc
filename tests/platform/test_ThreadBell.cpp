// A bell rung from other threads: heard on the thread that made it, rings
// made before a turn of its event loop heard once, and nothing heard once
// the bell is gone.

#include "platform/ThreadBell.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

TEST(ThreadBell, RingsFromOtherThreadsAreHeardOnTheBellsThread)
{
    int heard = 0;
    QList<QThread *> threads;
    TThreadBell bell([&] {
        ++heard;
        threads << QThread::currentThread();
    });
    std::vector<std::thread> ringers;
    for (int i = 0; i < 4; ++i)
        ringers.emplace_back([&] {
            for (int n = 0; n < 100; ++n)
                bell.Ring();
        });
    for (std::thread &t : ringers)
        t.join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return heard > 0; }));
    QCoreApplication::processEvents();
    // Rung 400 times before a turn of the loop: heard once.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(threads, QList<QThread *>{QThread::currentThread()});

    // A ring after it was heard is heard again.
    std::thread([&] { bell.Ring(); }).join();
    EXPECT_TRUE(testsupport::waitUntil([&] { return heard == 2; }));
}

TEST(ThreadBell, ABellGoneBeforeItsRingIsHeardCallsNothing)
{
    bool heard = false;
    auto bell = std::make_unique<TThreadBell>([&] { heard = true; });
    std::thread([&] { bell->Ring(); }).join();
    bell.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);
}
