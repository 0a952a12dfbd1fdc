#pragma once

// The frame of a job that reports to the thread that owns its object (a
// window's), so that the window stays responsive: one run at a time, a stop
// flag the job reads between steps, and reports handed over in order.

#include "platform/Job.h"

#include <QObject>

#include <atomic>
#include <functional>

class TWorkerThread : public QObject
{
    Q_OBJECT

public:
    explicit TWorkerThread(QObject *parent = nullptr);
    ~TWorkerThread() override;

    // Set from any thread: the job stops at its next step.
    std::atomic<bool> Terminated = false;

    bool Running() const { return m_running; }
    // Waits for the job to end (it ends sooner once Terminated is set); what
    // it handed over is still queued.
    void Wait();

protected:
    // Starts the job (Terminated cleared); false while a run is on.
    bool StartWorker(std::function<void()> job);
    // From the job: f runs on the owner's thread, after what was handed over
    // before it.
    void post(std::function<void()> f);
    // In the job's last report: the job has ended and the run is over.
    void Finish();
    // A derived class calls it first in its destructor, so that the job no
    // longer sees its members when they go.
    void Stop();

private:
    using Report = std::function<void()>;
    // The running job's own, set as it starts; post reads it on the job's
    // thread.
    const TJobReport<Report> *m_report = nullptr;
    TJob m_job;
    bool m_running = false; // owner's thread only
};
