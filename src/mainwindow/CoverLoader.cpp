/*
 * Fetch checks the address, then hands a job to a runner that keeps only the newest request. The
 * job downloads the address and decodes the picture. It returns a delivery closure on success, or
 * an empty function on any failure, so nothing is delivered then.
 */
#include "mainwindow/CoverLoader.h"

#include "platform/LatestRequestRunner.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

using namespace Qt::StringLiterals;

TCoverLoader::TCoverLoader(Delivery delivery)
    : m_deliver(std::move(delivery))
    , m_requests(std::make_unique<TLatestRequestRunner>())
{}

TCoverLoader::~TCoverLoader() = default;

void TCoverLoader::SetProxy(const http::Proxy &proxy)
{
    m_proxy = proxy;
}

void TCoverLoader::Stop()
{
    m_requests->Stop();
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
    http::Options options;
    options.connectTimeoutMs = ConnectTimeoutMs;
    options.timeoutMs = TimeoutMs;
    options.maxBytes = MaxBytes;
    options.proxy = m_proxy;
    // The runner's flag lets Stop interrupt the download under way.
    options.cancel = m_requests->CancelFlag();
    m_requests->Post([this, ticket, address, options]() -> std::function<void()> {
        const http::Response answer = http::Get(address, options);
        if (!answer.ok)
            return {};
        QImage image = DecodeImage(answer.body, answer.contentType);
        if (image.isNull())
            return {};
        return [this, ticket, image] {
            if (m_deliver)
                m_deliver(ticket, image);
        };
    });
    return true;
}

QImage TCoverLoader::DecodeImage(const QByteArray &body, const QByteArray &contentType)
{
    if (!contentType.trimmed().toLower().startsWith("image/"))
        return {};
    // QBuffer needs a non-const array, hence the copy.
    QByteArray bytes = body;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit is in megabytes of decoded image, whatever the download's size.
    reader.setAllocationLimit(MaxDecodedMegabytes);
    return reader.read();
}
