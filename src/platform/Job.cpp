#include "platform/Job.h"

#include "platform/WorkerPool.h"

#include <QCoreApplication>
#include <QEvent>

#include <deque>
#include <vector>

namespace jobdetail {

class TQueue
{
public:
    // On the receiver's thread: the next value handed over, if any.
    void DeliverOne();

    std::mutex lock;
    QObject *box = nullptr; // the receiver's mailbox while it lives
    std::deque<std::function<void()>> items;
};

namespace {

// The child of a receiver that its jobs' reports are posted to: it goes
// with the receiver, and what was not delivered goes with it.
class TMailbox : public QObject
{
public:
    explicit TMailbox(QObject *receiver)
        : QObject(receiver)
        , queue(std::make_shared<TQueue>())
    {
        queue->box = this;
    }
    ~TMailbox() override
    {
        std::deque<std::function<void()>> dropped;
        const std::lock_guard lock(queue->lock);
        queue->box = nullptr;
        dropped.swap(queue->items);
    }
    TMailbox(const TMailbox &) = delete;
    TMailbox &operator=(const TMailbox &) = delete;

    const std::shared_ptr<TQueue> queue;

protected:
    // Each posted event hands over one value. The event is Qt's to read: a
    // race checker sees no hand-over through Qt's queue, only through ours.
    void customEvent(QEvent *) override { queue->DeliverOne(); }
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

void TQueue::DeliverOne()
{
    std::function<void()> deliver;
    {
        const std::lock_guard guard(lock);
        if (items.empty())
            return;
        deliver = std::move(items.front());
        items.pop_front();
    }
    deliver();
}

void TState::End()
{
    {
        const std::lock_guard guard(m_lock);
        m_end = true;
    }
    m_ended.notify_all();
}

bool TState::Ended() const
{
    const std::lock_guard guard(m_lock);
    return m_end;
}

void TState::WaitEnded() const
{
    std::unique_lock guard(m_lock);
    m_ended.wait(guard, [this] { return m_end; });
}

std::shared_ptr<TQueue> QueueOf(QObject *receiver)
{
    for (QObject *child : receiver->children())
        if (auto *box = dynamic_cast<TMailbox *>(child))
            return box->queue;
    return (new TMailbox(receiver))->queue;
}

void Post(const std::shared_ptr<TQueue> &queue, std::function<void()> deliver)
{
    // Under the lock the mailbox cannot go: the event is posted to a live
    // object, and Qt drops it if the mailbox goes first.
    const std::lock_guard guard(queue->lock);
    if (!queue->box)
        return;
    queue->items.push_back(std::move(deliver));
    QCoreApplication::postEvent(queue->box, new QEvent(QEvent::User));
}

void Launch(const std::shared_ptr<TState> &state, std::function<void()> work,
            const TJobExecutor &executor)
{
    executor([state, work = std::move(work),
              end = std::make_shared<TEndMark>(state)]() mutable {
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
    static TWorkerPool pool;
    static const TJobExecutor run = [](std::function<void()> job) {
        std::vector<std::function<void()>> jobs;
        jobs.push_back(std::move(job));
        pool.Run(std::move(jobs));
    };
    return run;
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
