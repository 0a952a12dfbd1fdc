#pragma once

// A bell that any thread rings and the thread that made it hears: rings made
// before it is heard are heard once. Ringing takes no lock the hearing
// thread also takes (a posted Qt event does), so a thread that runs below
// the window's and is held up while it rings never holds up the window.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class TThreadBell : public QObject
{
public:
    // heard runs on the thread that makes the bell, at a turn of its event
    // loop after a ring.
    explicit TThreadBell(std::function<void()> heard);
    // No thread may ring it any more.
    ~TThreadBell() override;
    TThreadBell(const TThreadBell &) = delete;
    TThreadBell &operator=(const TThreadBell &) = delete;

    void Ring();

private:
    void hear();

    std::function<void()> m_heard;
    // An event counter that the thread's event loop watches; without one,
    // rings are posted events.
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
