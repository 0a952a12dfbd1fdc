// Jobs run off the caller's thread, can be cancelled before or while they
// run, and hand their values to the receiver's thread in order; a receiver
// that goes, or a cancel, drops what was not handled.

#include "platform/Job.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// An executor that holds the jobs until the test runs or drops them.
struct HeldJobs
{
    // Jobs are stored, not run, so the test decides when each runs, on which thread, or whether it
    // runs at all.
    std::vector<std::function<void()>> jobs;
    TJobExecutor executor()
    {
        // Captures this, so the executor works only while its HeldJobs lives.
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
};

} // namespace

TEST(Job, ReportsReachTheHandlerOnTheReceiversThreadInOrder)
{
    QObject receiver;
    std::thread::id workThread;
    QList<int> handled;
    QList<QThread *> threads;
    TJob job = StartJob<int>(
        &receiver,
        [&workThread](const TJobReport<int> &report) {
            // Records the worker's thread, which is checked against the test thread below.
            workThread = std::this_thread::get_id();
            for (int i = 1; i <= 5; ++i)
                report(i);
        },
        [&](int value) {
            handled << value;
            threads << QThread::currentThread();
        });
    // All five values must reach the handler before the test goes on; Wait then shows that the job
    // has ended.
    ASSERT_TRUE(testsupport::waitUntil([&] { return handled.size() == 5; }));
    job.Wait();
    EXPECT_FALSE(job.Running());
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_EQ(handled, (QList<int>{1, 2, 3, 4, 5}));
    // Every handler call ran on the test thread, the one that owns receiver.
    for (QThread *thread : threads)
        EXPECT_EQ(thread, QThread::currentThread());
}

TEST(Job, AJobCancelledBeforeItStartsNeverRuns)
{
    HeldJobs held;
    QObject receiver;
    bool ran = false;
    int handled = 0;
    TJob job = StartJob<int>(
        &receiver,
        [&ran](const TJobReport<int> &report) {
            ran = true;
            report(1);
        },
        [&handled](int) { ++handled; }, held.executor());
    // The executor held the job rather than running it, yet the job already counts as running.
    ASSERT_EQ(held.jobs.size(), 1u);
    EXPECT_TRUE(job.Running());
    job.Cancel();
    // The held job is run on another thread after Cancel and skips its work.
    std::thread([&] { held.jobs.front()(); }).join();
    job.Wait();
    // Flushes anything posted, so a zero count means nothing was queued, not merely that nothing
    // has been handled yet.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(job.Running());
    EXPECT_EQ(handled, 0);

    // A job its executor drops (a pool that goes) has ended too.
    TJob dropped = StartJob([&ran](const TJobControl &) { ran = true; }, held.executor());
    EXPECT_TRUE(dropped.Running());
    // Clearing the vector destroys the held job without running it; Wait still returns and Running
    // turns false.
    held.jobs.clear();
    dropped.Wait();
    EXPECT_FALSE(dropped.Running());
    EXPECT_FALSE(ran);
}

TEST(Job, ACancelledJobStopsAndWhatItQueuedIsDropped)
{
    QObject receiver;
    testsupport::Gate reported;
    std::atomic<bool> sawCancel = false;
    std::atomic<bool> reportedAfterCancel = false;
    QList<int> handled;
    TJob job = StartJob<int>(
        &receiver,
        [&](const TJobReport<int> &report) {
            report(1);
            report(2);
            reported.open();
            // Runs until cancelled.
            report.CancelFlag()->wait(false);
            sawCancel = report.Cancelled();
            // Reporting after a cancel neither throws nor stops the work, which still reaches the
            // next line.
            report(3);
            reportedAfterCancel = true;
        },
        [&handled](int value) { handled << value; });
    ASSERT_TRUE(reported.wait());
    EXPECT_TRUE(job.Running());
    job.Cancel();
    job.Wait();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(reportedAfterCancel);
    // 1 and 2, queued before Cancel but not yet handled, are dropped along with 3.
    EXPECT_TRUE(handled.isEmpty()) << handled.size();
}

TEST(Job, ReportsToAReceiverThatWentAreDropped)
{
    auto receiver = std::make_unique<QObject>();
    testsupport::Gate reported;
    testsupport::Gate go;
    // The counter is shared, so it stays valid for as long as the handler is kept.
    auto handled = std::make_shared<int>(0);
    TJob job = StartJob<QString>(
        receiver.get(),
        [&](const TJobReport<QString> &report) {
            report(u"before"_s);
            reported.open();
            go.wait();
            report(u"after"_s);
        },
        [handled](const QString &) { ++*handled; });
    ASSERT_TRUE(reported.wait());
    // The receiver goes after "before" is queued and before "after" is reported; neither value
    // reaches the handler.
    receiver.reset();
    go.open();
    job.Wait();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(*handled, 0);
}

TEST(Job, ManyJobsEachDeliverEveryValueOnceInTheirOrder)
{
    constexpr int kJobs = 100;
    constexpr int kValues = 20;
    QObject receiver;
    QList<int> next(kJobs, 0);
    int total = 0;
    bool ordered = true;
    std::vector<TJob> started;
    for (int j = 0; j < kJobs; ++j)
        started.push_back(StartJob<std::pair<int, int>>(
            &receiver,
            [j](const TJobReport<std::pair<int, int>> &report) {
                // Jobs 0, 10, …, 90 throw before reporting; the exception stays inside the job and
                // only its values are missing.
                if (j % 10 == 0)
                    throw std::runtime_error("kept in the job");
                for (int v = 0; v < kValues; ++v)
                    report({j, v});
            },
            [&](std::pair<int, int> value) {
                // next holds, per job, the value it should send next, so any value out of its
                // job's order clears ordered.
                ordered = ordered && value.second == next[value.first];
                ++next[value.first];
                ++total;
            }));
    // (100 - 100 / 10) * 20 = 90 * 20 = 1800 values, from the jobs that did not throw.
    const int expected = (kJobs - kJobs / 10) * kValues;
    ASSERT_TRUE(testsupport::waitUntil([&] { return total == expected; })) << total;
    for (const TJob &job : started)
        job.Wait();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(total, expected);
    EXPECT_TRUE(ordered);
}

TEST(Job, TheReceiverTakesWhatWasQueuedWhileAJobIsHeldUpHandingAValueOver)
{
    QObject receiver;
    QList<int> handled;
    TJob early = StartJob<int>(
        &receiver,
        [](const TJobReport<int> &report) {
            for (int i = 1; i <= 3; ++i)
                report(i);
        },
        [&handled](int value) { handled << value; });
    early.Wait();
    // A job stopped in the middle of its hand-over (on a busy machine, one
    // that runs below the window's thread waits for its turn there).
    testsupport::Gate held;
    testsupport::Gate release;
    // A receiver that waited for the lock would leave it held until the
    // hang deadline.
    bool releasedInTime = false;
    // Another thread takes the lock that guards posting to the receiver's queue, as a job stuck
    // mid hand-over would hold it.
    std::mutex &lock = jobdetail::PostLock(jobdetail::QueueOf(&receiver));
    std::thread holder([&] {
        const std::lock_guard guard(lock);
        held.open();
        releasedInTime = release.wait();
    });
    ASSERT_TRUE(held.wait());
    testsupport::Gate reportedLate;
    TJob late = StartJob<int>(
        &receiver,
        [&reportedLate](const TJobReport<int> &report) {
            // report(4) needs that lock, so it waits until the holder lets go.
            report(4);
            reportedLate.open();
        },
        [&handled](int value) { handled << value; });
    // Each in a turn of its own, while the hand-over is held.
    const bool tookAll = testsupport::waitUntil([&] { return handled.size() == 3; });
    // Still closed: the late job sat in report(4) while 1, 2 and 3 were taken.
    const bool lateWaited = !reportedLate.isOpen();
    release.open();
    holder.join();
    EXPECT_TRUE(releasedInTime);
    EXPECT_TRUE(tookAll) << handled.size();
    EXPECT_TRUE(lateWaited);
    // And what waited comes after them, once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return handled.size() == 4; }));
    late.Wait();
    // A further turn of the event loop adds no second copy of any value.
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, (QList<int>{1, 2, 3, 4}));
}

TEST(Job, EachValueIsLetGoOnTheReceiversThreadWhateverItsHandlerTakes)
{
    // Notes the thread that lets it go.
    struct Marked
    {
        std::thread::id *wentOn = nullptr;
        // Writes the id of the thread that destroys this object.
        ~Marked() { *wentOn = std::this_thread::get_id(); }
    };
    using Value = std::shared_ptr<Marked>;
    std::thread::id byReference;
    std::thread::id byValue;
    QObject receiver;
    int handled = 0;
    TJob referring = StartJob<Value>(
        &receiver,
        [&byReference](const TJobReport<Value> &report) {
            report(std::make_shared<Marked>(Marked{&byReference}));
        },
        [&handled](const Value &) { ++handled; });
    TJob taking = StartJob<Value>(
        &receiver,
        [&byValue](const TJobReport<Value> &report) {
            report(std::make_shared<Marked>(Marked{&byValue}));
        },
        [&handled](Value) { ++handled; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return handled == 2; }));
    referring.Wait();
    taking.Wait();
    // Both ids name the test thread, so each value was last let go there.
    EXPECT_EQ(byReference, std::this_thread::get_id());
    EXPECT_EQ(byValue, std::this_thread::get_id());
}

TEST(Job, DeliverReportsHandlesWhatWasQueuedAtOnceAndStillDropsACancelledJobs)
{
    QObject receiver;
    QList<int> handled;
    const auto handler = [&handled](int value) { handled << value; };
    TJob kept = StartJob<int>(
        &receiver,
        [](const TJobReport<int> &report) {
            for (int i = 1; i <= 3; ++i)
                report(i);
        },
        handler);
    testsupport::Gate reported;
    TJob cancelled = StartJob<int>(
        &receiver,
        [&reported](const TJobReport<int> &report) {
            report(10);
            reported.open();
        },
        handler);
    ASSERT_TRUE(reported.wait());
    // Cancelled after 10 was queued, so 10 must not be handled.
    cancelled.Cancel();
    kept.Wait();
    cancelled.Wait();
    // Without a turn of the event loop.
    DeliverReports(&receiver);
    EXPECT_EQ(handled, (QList<int>{1, 2, 3}));
    // Each once.
    QCoreApplication::processEvents();
    // Values handed over by DeliverReports are not handled again by the events that were posted
    // for them.
    EXPECT_EQ(handled, (QList<int>{1, 2, 3}));

    // A receiver none of whose jobs reported: nothing to do.
    QObject quiet;
    DeliverReports(&quiet);
    // Asking a receiver with no jobs to deliver leaves it with no child objects, so the call
    // creates nothing on it.
    EXPECT_TRUE(quiet.children().isEmpty());
}
