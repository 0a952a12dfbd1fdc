#pragma once

// Work off the window's thread. A job runs on the program's pool of threads;
// whoever started it may cancel it; what it reports, values of one type, goes
// through one queue to a receiver (a QObject of the starting thread, a
// window's) and is handled there in order, one queued call per value. A
// report is dropped when its receiver is gone or its job was cancelled.
//
// The queue is ours, so that a race checker sees the hand-over of each value
// (Qt's own event queue it cannot see); the receiver takes values from it
// without waiting for a job.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace jobdetail {
class TState;
class TQueue;
} // namespace jobdetail

// Where a job runs: by default the program's pool (a job starts at once on a
// free thread or one made for it); a test may hold jobs back.
using TJobExecutor = std::function<void(std::function<void()>)>;
const TJobExecutor &JobPool();

class TJob;
// Defined below.
template <class T, class Body, class Handler>
TJob StartJob(QObject *receiver, Body body, Handler handler,
              const TJobExecutor &executor = JobPool());
template <class Body>
TJob StartJob(Body body, const TJobExecutor &executor = JobPool());

// The handle of a started job, kept on the thread that started it.
// Dropping the handle neither cancels nor waits.
class TJob
{
public:
    TJob() = default;

    // A job not started yet never starts; a running one sees Cancelled()
    // and stops at its next step. On the receiver's thread, no report of it
    // is handled from here on.
    void Cancel();
    // Started and its work has not ended (a job waiting for a thread counts).
    bool Running() const;
    // Until its work has ended, what it held freed. Cancel first, or know
    // the work ends soon: this thread waits without its event loop.
    void Wait() const;
    // Raised by Cancel, with a notify for work that waits on it: for work
    // that watches a flag (http::Options::cancel). Lives as long as a handle
    // or the work.
    const std::atomic<bool> *CancelFlag() const;

private:
    explicit TJob(std::shared_ptr<jobdetail::TState> state)
        : m_state(std::move(state))
    {}
    template <class T, class Body, class Handler>
    friend TJob StartJob(QObject *, Body, Handler, const TJobExecutor &);
    template <class Body>
    friend TJob StartJob(Body, const TJobExecutor &);

    std::shared_ptr<jobdetail::TState> m_state;
};

// What the work of a job sees of it.
class TJobControl
{
public:
    bool Cancelled() const;
    const std::atomic<bool> *CancelFlag() const;

protected:
    explicit TJobControl(std::shared_ptr<jobdetail::TState> state)
        : m_state(std::move(state))
    {}
    std::shared_ptr<jobdetail::TState> m_state;

    template <class Body>
    friend TJob StartJob(Body, const TJobExecutor &);
};

// On receiver's thread: what its jobs have reported so far is handled now,
// in order, rather than a value a turn of the event loop: for a receiver
// that waited for its jobs to end and goes on with all they said.
void DeliverReports(QObject *receiver);

namespace jobdetail {

// Shared by the handle, the work and its queued reports.
class TState
{
public:
    std::atomic<bool> cancelled = false;
    // The receiver's queue; none for a job that reports nothing.
    std::shared_ptr<TQueue> queue;

    void End();
    bool Ended() const;
    void WaitEnded() const;

private:
    // An atomic, not a flag under a lock: a race checker loses sight of the
    // window thread's locks once the process has started a program.
    std::atomic<bool> m_end = false;
};

// The queue of one receiver: found or made on the receiver's thread.
std::shared_ptr<TQueue> QueueOf(QObject *receiver);
// Held by a job while it hands a value over: a test holds it to stand for a
// job held up there.
std::mutex &PostLock(const std::shared_ptr<TQueue> &queue);
// From any thread: deliver runs on the receiver's thread unless the
// receiver is gone by then. Once run, deliver is freed by a later Post: the
// receiver frees none of the memory a job took, whose allocator's lock a job
// held up below the window's thread may hold. What it captured it must let
// go when run.
void Post(const std::shared_ptr<TQueue> &queue, std::function<void()> deliver);
// Runs work on executor: not at all once cancelled, exceptions kept in, and
// the job marked ended once work and what it holds are gone (also when the
// executor drops it).
void Launch(const std::shared_ptr<TState> &state, std::function<void()> work,
            const TJobExecutor &executor);

} // namespace jobdetail

// What the work of a job that reports values of type T gets.
template <class T>
class TJobReport : public TJobControl
{
public:
    // Queues value for the receiver's handler.
    void operator()(T value) const
    {
        if (Cancelled())
            return;
        // Run once, on the receiver's thread, it lets go there of all it
        // holds: the closure left is freed by a later job (see Post).
        jobdetail::Post(m_state->queue, [state = m_state, handler = m_handler,
                                         value = std::optional<T>(std::move(value))]() mutable {
            const auto job = std::move(state);
            const auto handle = std::move(handler);
            std::optional<T> held;
            held.swap(value);
            if (!job->cancelled)
                (*handle)(std::move(*held));
        });
    }

private:
    TJobReport(std::shared_ptr<jobdetail::TState> state,
               std::shared_ptr<std::function<void(T)>> handler)
        : TJobControl(std::move(state))
        , m_handler(std::move(handler))
    {}
    std::shared_ptr<std::function<void(T)>> m_handler;

    template <class U, class Body, class Handler>
    friend TJob StartJob(QObject *, Body, Handler, const TJobExecutor &);
};

// Starts body(const TJobReport<T> &) on the executor; each value it reports
// is handed to handler(T) on receiver's thread. Called on receiver's thread.
// body runs with what it captured; it must not reach widgets.
template <class T, class Body, class Handler>
TJob StartJob(QObject *receiver, Body body, Handler handler, const TJobExecutor &executor)
{
    auto state = std::make_shared<jobdetail::TState>();
    state->queue = jobdetail::QueueOf(receiver);
    TJobReport<T> report(state, std::make_shared<std::function<void(T)>>(std::move(handler)));
    jobdetail::Launch(
        state, [body = std::move(body), report = std::move(report)]() mutable { body(report); },
        executor);
    return TJob(std::move(state));
}

// A job that reports nothing: body(const TJobControl &).
template <class Body>
TJob StartJob(Body body, const TJobExecutor &executor)
{
    auto state = std::make_shared<jobdetail::TState>();
    jobdetail::Launch(
        state, [body = std::move(body), control = TJobControl(state)]() mutable { body(control); },
        executor);
    return TJob(std::move(state));
}
