#include "platform/Job.h"

#include "platform/ThreadBell.h"
#include "platform/WorkerPool.h"

#include <deque>
#include <memory>
#include <vector>

namespace jobdetail {

class TQueue
{
public:
    ~TQueue();
    // From any thread, the receiver's gone or not.
    void Push(std::function<void()> deliver);
    // On the receiver's thread: the next value handed over, if any; false
    // when there was none. It never waits for a job.
    bool DeliverOne();
    // On the receiver's thread, its mailbox going: no value is taken any
    // more, and those not delivered are dropped.
    void Close();

    // Held by a job while it hands a value over, and by the mailbox while
    // it goes; never by the receiver to take a value.
    std::mutex lock;
    TThreadBell *bell = nullptr; // the receiver's mailbox's, while it lives

private:
    // A value handed over: the newest first, each linked to the one before.
    struct TNode
    {
        std::function<void()> deliver;
        TNode *earlier = nullptr;
    };
    // Once every value taken was delivered: takes what was handed over
    // since, oldest first.
    void takeHandedOver();
    static void freeNodes(TNode *newest);

    // Pushed by the jobs under the lock, taken whole by the receiver
    // without it: a job held up while it hands a value over (jobs run
    // below the window's thread, and a ring wakes the receiver in the
    // middle of it) never holds up the receiver.
    std::atomic<TNode *> m_handedOver = nullptr;
    // The receiver's own.
    std::deque<TNode *> m_taken;
    // Values delivered, pushed by the receiver; the next job to hand a
    // value over frees them: their memory is a job's, and freeing it would
    // take the lock of the allocator's arena of that job's thread.
    std::atomic<TNode *> m_delivered = nullptr;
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
    ~TMailbox() override { queue->Close(); }
    TMailbox(const TMailbox &) = delete;
    TMailbox &operator=(const TMailbox &) = delete;

    const std::shared_ptr<TQueue> queue;

private:
    TThreadBell m_bell{[this] {
        const std::shared_ptr<TQueue> held = queue;
        held->DeliverOne();
    }};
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

TQueue::~TQueue()
{
    freeNodes(m_handedOver.exchange(nullptr));
    freeNodes(m_delivered.exchange(nullptr));
    for (TNode *node : m_taken)
        delete node;
}

void TQueue::freeNodes(TNode *newest)
{
    while (newest)
        delete std::exchange(newest, newest->earlier);
}

void TQueue::Push(std::function<void()> deliver)
{
    freeNodes(m_delivered.exchange(nullptr, std::memory_order_acquire));
    auto node = std::make_unique<TNode>();
    node->deliver = std::move(deliver);
    // Under the lock the mailbox cannot go.
    const std::lock_guard guard(lock);
    if (!bell)
        return;
    node->earlier = m_handedOver.load(std::memory_order_relaxed);
    while (!m_handedOver.compare_exchange_weak(node->earlier, node.get(), std::memory_order_release,
                                               std::memory_order_relaxed)) {
    }
    node.release();
    bell->Ring();
}

void TQueue::takeHandedOver()
{
    TNode *newest = m_handedOver.exchange(nullptr, std::memory_order_acquire);
    for (TNode *node = newest; node; node = node->earlier)
        m_taken.push_front(node);
}

bool TQueue::DeliverOne()
{
    if (m_taken.empty())
        takeHandedOver();
    if (m_taken.empty())
        return false;
    std::unique_ptr<TNode> node(m_taken.front());
    m_taken.pop_front();
    // One value a turn, so that the window's events (a click on "stop")
    // turn between the values of a fast job. Rung before the handler runs:
    // it may take the mailbox away (the caller holds the queue).
    if (bell && (!m_taken.empty() || m_handedOver.load(std::memory_order_relaxed)))
        bell->Ring();
    node->deliver();
    node->earlier = m_delivered.load(std::memory_order_relaxed);
    while (!m_delivered.compare_exchange_weak(node->earlier, node.get(), std::memory_order_release,
                                              std::memory_order_relaxed)) {
    }
    node.release();
    return true;
}

void TQueue::Close()
{
    TNode *dropped = nullptr;
    {
        const std::lock_guard guard(lock);
        bell = nullptr;
        dropped = m_handedOver.exchange(nullptr, std::memory_order_acquire);
    }
    freeNodes(dropped);
    freeNodes(m_delivered.exchange(nullptr, std::memory_order_acquire));
    for (TNode *node : std::exchange(m_taken, {}))
        delete node;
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

std::mutex &PostLock(const std::shared_ptr<TQueue> &queue)
{
    return queue->lock;
}

void Post(const std::shared_ptr<TQueue> &queue, std::function<void()> deliver)
{
    queue->Push(std::move(deliver));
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
