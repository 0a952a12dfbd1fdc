#include "mainwindow/CoverLoader.h"

#include <QBuffer>
#include <QImageReader>
#include <QSocketNotifier>
#include <QUrl>

#include <sys/eventfd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

TCoverLoader::TCoverLoader(Delivery delivery)
    : m_deliver(std::move(delivery))
    , m_answerFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_answerFd >= 0) {
        m_answerNotifier = new QSocketNotifier(qintptr(m_answerFd), QSocketNotifier::Read, this);
        connect(m_answerNotifier, &QSocketNotifier::activated, this, [this] { deliver(); });
    }
    m_thread = std::thread([this] { run(); });
}

TCoverLoader::~TCoverLoader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_pending.reset();
    }
    m_wake.notify_all();
    m_thread.join();
    delete m_answerNotifier;
    if (m_answerFd >= 0)
        ::close(m_answerFd);
}

void TCoverLoader::SetProxy(const http::Proxy &proxy)
{
    const std::lock_guard lock(m_mutex);
    m_proxy = proxy;
}

bool TCoverLoader::IsFetchable(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http"_s || scheme == u"https"_s);
}

bool TCoverLoader::Fetch(quint64 ticket, const QString &address)
{
    if (!IsFetchable(address) || m_answerFd < 0)
        return false;
    {
        const std::lock_guard lock(m_mutex);
        Request request;
        request.ticket = ticket;
        request.address = address;
        request.options.connectTimeoutMs = ConnectTimeoutMs;
        request.options.timeoutMs = TimeoutMs;
        request.options.maxBytes = MaxBytes;
        request.options.proxy = m_proxy;
        m_pending = std::move(request);
    }
    m_wake.notify_all();
    return true;
}

QImage TCoverLoader::DecodeImage(const QByteArray &body, const QByteArray &contentType)
{
    if (!contentType.trimmed().toLower().startsWith("image/"))
        return {};
    QByteArray bytes = body;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(MaxDecodedMegabytes);
    return reader.read();
}

void TCoverLoader::run()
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
        const http::Response answer = http::Get(request.address, request.options);
        if (!answer.ok)
            continue;
        QImage image = DecodeImage(answer.body, answer.contentType);
        if (image.isNull())
            continue;
        {
            const std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            m_answer = Answer{request.ticket, std::move(image)};
        }
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_answerFd, &one, sizeof one);
    }
}

void TCoverLoader::deliver()
{
    quint64 count = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_answerFd, &count, sizeof count);
    std::optional<Answer> answer;
    {
        const std::lock_guard lock(m_mutex);
        answer.swap(m_answer);
    }
    if (answer && m_deliver)
        m_deliver(answer->ticket, answer->image);
}
