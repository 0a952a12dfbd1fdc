#include "platform/LatestRequestRunner.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

TLatestRequestRunner::TLatestRequestRunner(QObject *parent)
    : QObject(parent)
    , m_answerFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_answerFd >= 0) {
        m_answerNotifier = new QSocketNotifier(qintptr(m_answerFd), QSocketNotifier::Read, this);
        connect(m_answerNotifier, &QSocketNotifier::activated, this, [this] { deliver(); });
    }
}

TLatestRequestRunner::~TLatestRequestRunner()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_pending.reset();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    delete m_answerNotifier;
    if (m_answerFd >= 0)
        ::close(m_answerFd);
}

void TLatestRequestRunner::Post(Request request)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending = std::move(request);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

void TLatestRequestRunner::run()
{
    while (true) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_pending.has_value(); });
            if (m_stop)
                return;
            request = std::move(*m_pending);
            m_pending.reset();
        }
        std::function<void()> done;
        try {
            done = request();
        } catch (...) {
            // A request reports its own failures; nothing may end the thread.
        }
        if (!done || m_answerFd < 0)
            continue;
        {
            const std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            m_answers.push_back(std::move(done));
        }
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_answerFd, &one, sizeof one);
    }
}

void TLatestRequestRunner::deliver()
{
    quint64 count = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_answerFd, &count, sizeof count);
    std::deque<std::function<void()>> answers;
    {
        const std::lock_guard lock(m_mutex);
        answers.swap(m_answers);
    }
    for (const std::function<void()> &answer : answers)
        answer();
}
