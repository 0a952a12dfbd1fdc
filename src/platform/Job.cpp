#include "platform/Job.h"

#include "platform/ThreadBell.h"
#include "platform/WorkerPool.h"

#include <deque>
#include <vector>

namespace jobdetail {

class TQueue
{
public:
    // On the receiver's thread: the next value handed over, if any; false
    // when there was none.
    bool DeliverOne();

    std::mutex lock;
    TThreadBell *bell = nullptr; // the receiver's mailbox's, while it lives
    std::deque<std::function<void()>> items;
};

namespace {

// The child of a receiver that its jobs' reports are handed to: it goes
// with the receiver, and what was not delivered goes with it. A worker
// rings its bell, which takes no lock of Qt's: a job runs below the
// window's thread, and held up while it rings it must not hold up the window.
class TMailbox : public QObject
{
public:
    explicit TMailbox(QObject *receiver)
        : QObject(receiver)
        , queue(std::make_shared<TQueue>())
    {
        queue->bell = &m_bell;
    }
    ~TMailbox() override
    {
        std::deque<std::function<void()>> dropped;
        const std::lock_guard lock(queue->lock);
        queue->bell = nullptr;
        dropped.swap(queue->items);
    }
    TMailbox(const TMailbox &) = delete;
    TMailbox &operator=(const TMailbox &) = delete;

    const std::shared_ptr<TQueue> queue;

private:
    TThreadBell m_bell{[this] { queue->DeliverOne(); }};
};

// Ends the job when the work, run or dropped, goes.
class TEndMark
{
public:
    explicit TEndMark(std::shared_ptr<TState> state)
        : m_state(std::move(state))
    {}
    ~TEndMark() { m_state->End(); }
    TEndMark(const TEndMark &) = delete;
    TEndMark &operator=(const TEndMark &) = delete;

private:
    const std::shared_ptr<TState> m_state;
};

} // namespace

bool TQueue::DeliverOne()
{
    std::function<void()> deliver;
    {
        const std::lock_guard guard(lock);
        if (items.empty())
            return false;
        deliver = std::move(items.front());
        items.pop_front();
        // One value a turn, so that the window's events (a click on "stop")
        // turn between the values of a fast job. Rung before the handler
        // runs: it may take the mailbox away.
        if (!items.empty())
            bell->Ring();
    }
    deliver();
    return true;
}

void TState::End()
{
    m_end.store(true, std::memory_order_release);
    m_end.notify_all();
}

bool TState::Ended() const
{
    return m_end.load(std::memory_order_acquire);
}

void TState::WaitEnded() const
{
    m_end.wait(false, std::memory_order_acquire);
}

namespace {

TMailbox *mailboxOf(QObject *receiver)
{
    for (QObject *child : receiver->children())
        if (auto *box = dynamic_cast<TMailbox *>(child))
            return box;
    return nullptr;
}

} // namespace

std::shared_ptr<TQueue> QueueOf(QObject *receiver)
{
    if (TMailbox *box = mailboxOf(receiver))
        return box->queue;
    return (new TMailbox(receiver))->queue;
}

void Post(const std::shared_ptr<TQueue> &queue, std::function<void()> deliver)
{
    // Under the lock the mailbox cannot go.
    const std::lock_guard guard(queue->lock);
    if (!queue->bell)
        return;
    queue->items.push_back(std::move(deliver));
    queue->bell->Ring();
}

void Launch(const std::shared_ptr<TState> &state, std::function<void()> work,
            const TJobExecutor &executor)
{
    executor([state, work = std::move(work), end = std::make_shared<TEndMark>(state)]() mutable {
        if (!state->cancelled) {
            try {
                work();
            } catch (...) {
                // The work reports its own failures; none may cross the thread.
            }
        }
        // What the work holds goes before the job counts as ended.
        work = nullptr;
        end.reset();
    });
}

} // namespace jobdetail

const TJobExecutor &JobPool()
{
    // Never destroyed: at the program's end its threads wait idle (each
    // owner has stopped and waited for its jobs), and a pool that joined
    // them then would hold the end up for any job left running.
    static TWorkerPool &pool = *new TWorkerPool;
    static const TJobExecutor run = [](std::function<void()> job) {
        std::vector<std::function<void()>> jobs;
        jobs.push_back(std::move(job));
        pool.Run(std::move(jobs));
    };
    return run;
}

void DeliverReports(QObject *receiver)
{
    auto *box = jobdetail::mailboxOf(receiver);
    if (!box)
        return;
    // Held: a handler may take the mailbox away, and what is left with it.
    const std::shared_ptr<jobdetail::TQueue> queue = box->queue;
    while (queue->DeliverOne()) {
    }
}

void TJob::Cancel()
{
    if (!m_state)
        return;
    m_state->cancelled = true;
    m_state->cancelled.notify_all();
}

bool TJob::Running() const
{
    return m_state && !m_state->Ended();
}

void TJob::Wait() const
{
    if (m_state)
        m_state->WaitEnded();
}

const std::atomic<bool> *TJob::CancelFlag() const
{
    return m_state ? &m_state->cancelled : nullptr;
}

bool TJobControl::Cancelled() const
{
    return m_state->cancelled;
}

const std::atomic<bool> *TJobControl::CancelFlag() const
{
    return &m_state->cancelled;
}
