#pragma once

// A wait of the window's thread for work that ends through this thread's
// events (a program's end, a job's report), where the caller's contract
// needs the result before it returns (an unattended run, a step of a run
// that goes on record by record). Meanwhile the windows repaint and the
// thread's timers, processes and queued calls run, but no click or key does:
// they would run another handler in the middle of the one that waits (a
// window closed or a list rebuilt under it). The input stays queued and is
// handled once the wait is over.
//
// Work that can end otherwise is better made a continuation: its end runs
// the rest of the handler as a queued call.

#include <memory>

class QEventLoop;

class TInputFreeWait
{
public:
    TInputFreeWait();
    ~TInputFreeWait();
    TInputFreeWait(const TInputFreeWait &) = delete;
    TInputFreeWait &operator=(const TInputFreeWait &) = delete;

    // Ends the wait, or the one to come; from this thread.
    void Quit();
    // Runs this thread's events but the user's input until Quit (returns at
    // once when Quit came first).
    void Exec();

private:
    std::unique_ptr<QEventLoop> m_loop;
    bool m_quit = false;
};
