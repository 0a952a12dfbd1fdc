#pragma once

// Cover pictures fetched off the GUI thread. Only http and https addresses
// are asked, with time-outs and a size cap, and only an answer that says it
// is an image and reads as one is delivered. Only the newest request counts:
// one not yet started when another comes is dropped.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include "platform/HttpClient.h"

#include <functional>
#include <memory>

class TLatestRequestRunner;

class TCoverLoader : public QObject
{
public:
    // Called on the thread that made the loader, with the ticket of the
    // request and its picture; a failed request delivers nothing.
    using Delivery = std::function<void(quint64 ticket, const QImage &image)>;

    // The limits of one request.
    static constexpr int ConnectTimeoutMs = 5000;
    static constexpr int TimeoutMs = 10000;
    static constexpr qint64 MaxBytes = 8 * 1024 * 1024;
    // Pictures that would need more memory than this once decoded are refused.
    static constexpr int MaxDecodedMegabytes = 64;

    explicit TCoverLoader(Delivery delivery);
    // Drops what was not started and waits for the request under way, which
    // ends within its time-out.
    ~TCoverLoader() override;
    TCoverLoader(const TCoverLoader &) = delete;
    TCoverLoader &operator=(const TCoverLoader &) = delete;

    // The proxy of the settings.
    void SetProxy(const http::Proxy &proxy);
    // Asks for the picture at address; false, and nothing asked, when the
    // address is not http or https.
    bool Fetch(quint64 ticket, const QString &address);
    // The request under way gives up, and no more are asked or delivered.
    void Stop();

    static bool IsFetchable(const QString &address);
    // The picture of an answer; a null image when the answer does not say it
    // is an image or does not read as one.
    static QImage DecodeImage(const QByteArray &body, const QByteArray &contentType);

private:
    Delivery m_deliver;
    http::Proxy m_proxy;
    // Last, so that it goes first: its request under way ends before the rest.
    std::unique_ptr<TLatestRequestRunner> m_requests;
};
