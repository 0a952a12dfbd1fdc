#include "handover/EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

void RunPendingEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WaitWithEvents(const QDeadlineTimer &deadline,
                    const std::function<void(QEventLoop &)> &wakeUps)
{
    QEventLoop loop;
    if (wakeUps)
        wakeUps(loop);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    const auto left = [&deadline] {
        return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
    };
    // A timer's wake-up may come a little early: the wait lasts at least
    // until the deadline.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (deadline.hasExpired())
            loop.quit();
        else
            timer.start(left());
    });
    if (deadline.hasExpired())
        return;
    timer.start(left());
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
