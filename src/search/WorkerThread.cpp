/*
 * Runs one job at a time through StartJob, giving the job a report channel through m_report so
 * that post queues functions to run on the owner's thread, in order.
 */
#include "search/WorkerThread.h"

TWorkerThread::TWorkerThread(QObject *parent)
    : QObject(parent)
{}

TWorkerThread::~TWorkerThread()
{
    Stop();
}

void TWorkerThread::Stop()
{
    Terminated = true;
    Wait();
}

void TWorkerThread::Wait()
{
    m_job.Wait();
}

void TWorkerThread::Finish()
{
    Wait();
    m_running = false;
}

bool TWorkerThread::StartWorker(std::function<void()> job)
{
    if (m_running)
        return false;
    // Waits for any earlier job before the flags are reset.
    Wait();
    Terminated = false;
    m_running = true;
    m_job = StartJob<Report>(
        this,
        [this, job = std::move(job)](const TJobReport<Report> &report) {
            m_report = &report;
            job();
            m_report = nullptr;
        },
        [](const Report &f) { f(); });
    return true;
}

void TWorkerThread::post(std::function<void()> f)
{
    (*m_report)(std::move(f));
}
