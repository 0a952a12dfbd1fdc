#include "mainwindow/CoverLoader.h"

#include <QBuffer>
#include <QImageReader>
#include <QObject>
#include <QUrl>

using namespace Qt::StringLiterals;

TCoverLoader::TCoverLoader(QObject *receiver, Delivery deliver)
    : m_receiver(receiver)
    , m_deliver(std::move(deliver))
    , m_thread([this] { run(); })
{}

TCoverLoader::~TCoverLoader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_pending.reset();
    }
    m_wake.notify_all();
    m_thread.join();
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
    if (!IsFetchable(address))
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
        const QImage image = DecodeImage(answer.body, answer.contentType);
        if (image.isNull())
            continue;
        const std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        // The receiver is still there (its owner waits for this thread before
        // it goes); a call posted here and not yet run goes with it.
        QMetaObject::invokeMethod(
            m_receiver,
            [deliver = m_deliver, ticket = request.ticket, image] { deliver(ticket, image); },
            Qt::QueuedConnection);
    }
}
