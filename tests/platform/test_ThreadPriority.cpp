// A thread put in the background yields to the others; the thread that
// started it, and so the window's thread, keeps its priority.

#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace {

int ownPriority()
{
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}

} // namespace

TEST(RunInBackground, LowersTheCallingThreadOnly)
{
    const int before = ownPriority();
    if (before >= 19)
        GTEST_SKIP() << "the tests already run at the lowest priority";
    int background = before;
    int sibling = -100;
    std::thread([&] {
        RunInBackground();
        background = ownPriority();
    }).join();
    // A thread started afterwards by the same thread has the usual one.
    std::thread([&] { sibling = ownPriority(); }).join();
    EXPECT_GT(background, before);
    EXPECT_LE(background, 19);
    EXPECT_EQ(ownPriority(), before);
    EXPECT_EQ(sibling, before);
}
