#pragma once

// Threads kept for jobs that come in bursts, such as the sites of one search:
// a job starts at once on a thread of its own, a thread that ran one waits for
// the next, and the caller never makes, ends or joins a thread while a burst
// is under way.
//
// The caller makes at most one thread per call to Run, and only when no
// thread is free or coming: the pool's own threads make the others, one after
// the other, so that the calling thread (a window's) is not held up by
// thread creation. Every thread runs below the caller (RunInBackground).
// A thread left without work for the idle limit ends, giving back what its
// thread-local data hold.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class TWorkerPool
{
public:
    explicit TWorkerPool(std::chrono::milliseconds idleLimit = std::chrono::seconds(30));
    // Jobs not started yet are dropped; the running ones are waited for (the
    // owner stops them first) and every thread is joined.
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool &) = delete;
    TWorkerPool &operator=(const TWorkerPool &) = delete;

    // Each job starts on a free thread, or on a thread made for it, in the
    // order given.
    void Run(std::vector<std::function<void()>> jobs);
    // Threads alive now, and those of them waiting for a job.
    int ThreadCount() const;
    int FreeThreadCount() const;

private:
    // The threads and their bookkeeping; its threads run on it, so it stays
    // where it is for the pool's life.
    class TThreads;
    const std::unique_ptr<TThreads> m_threads;
};
