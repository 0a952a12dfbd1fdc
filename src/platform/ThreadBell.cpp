/*
 * Each Ring adds one to an eventfd counter, and a QSocketNotifier on the making thread's event
 * loop calls hear, which runs the callback once for all rings so far. When eventfd fails, each
 * Ring posts a queued call instead, so each ring is heard on its own.
 */
#include "platform/ThreadBell.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

TThreadBell::TThreadBell(std::function<void()> heard)
    : m_heard(std::move(heard))
    , m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_fd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_fd), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { hear(); });
}

TThreadBell::~TThreadBell()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed descriptor.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void TThreadBell::Ring()
{
    if (m_fd < 0) {
        QMetaObject::invokeMethod(
            this, [this] { m_heard(); }, Qt::QueuedConnection);
        return;
    }
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
}

void TThreadBell::hear()
{
    quint64 count = 0;
    // Reading the counter sets it back to zero, so the notifier stays quiet until the next ring.
    [[maybe_unused]] const ssize_t n = ::read(m_fd, &count, sizeof count);
    m_heard();
}
