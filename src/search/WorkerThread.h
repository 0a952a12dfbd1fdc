#pragma once

// The frame of a job that runs on a worker thread of its own and reports to
// the thread that owns its object (a window's), so that the window stays
// responsive: one run at a time, a stop flag the worker reads between steps,
// reports handed over in order by queued calls, and the join.

#include <QObject>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TWorkerThread : public QObject
{
    Q_OBJECT

public:
    explicit TWorkerThread(QObject *parent = nullptr);
    ~TWorkerThread() override;

    // Set from any thread: the job stops at its next step.
    std::atomic<bool> Terminated = false;

    bool Running() const { return m_running; }
    // Waits for the worker to end (it ends sooner once Terminated is set);
    // what it handed over is still queued.
    void Wait();

    // Runs the next report the worker handed over, on the owner's thread.
    Q_INVOKABLE void Deliver();

protected:
    // Starts the job on a new worker (Terminated cleared); false while a run
    // is on.
    bool StartWorker(std::function<void()> job);
    // From the worker: f runs on the owner's thread, after what was handed
    // over before it. The hand-over goes through a lock of ours, so that a
    // race checker sees it (Qt's own queue it cannot see).
    void post(std::function<void()> f);
    // In the job's last report: the worker is joined and the run is over.
    void Finish();
    // A derived class calls it first in its destructor, so that the worker
    // no longer sees its members when they go.
    void Stop();

private:
    std::mutex m_pendingLock;
    std::deque<std::function<void()>> m_pending;
    std::thread m_thread;
    bool m_running = false; // owner's thread only
};
