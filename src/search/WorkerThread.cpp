#include "search/WorkerThread.h"

#include <QMetaObject>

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
    if (m_thread.joinable())
        m_thread.join();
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
    Wait();
    Terminated = false;
    m_running = true;
    m_thread = std::thread(std::move(job));
    return true;
}

void TWorkerThread::post(std::function<void()> f)
{
    {
        std::lock_guard lock(m_pendingLock);
        m_pending.push_back(std::move(f));
    }
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void TWorkerThread::Deliver()
{
    // One report a call, as each was queued: the owner's events (a timer, a
    // click on "stop") still turn between reports of a fast worker.
    std::function<void()> f;
    {
        std::lock_guard lock(m_pendingLock);
        if (m_pending.empty())
            return;
        f = std::move(m_pending.front());
        m_pending.pop_front();
    }
    f();
}
