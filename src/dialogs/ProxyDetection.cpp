/*
 * Asks Qt's system proxy factory which proxy serves an address and turns the first real one into a
 * "host:port" text, and reads a typed proxy text back into host and port. Both parse their input
 * with QUrl and refuse text without a host.
 */
#include "dialogs/ProxyDetection.h"

#include <QNetworkProxyFactory>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Return codes of DetectProxyForUrl; 0 means a proxy was found.
constexpr int kNoProxy = 1;
constexpr int kBadAddress = 2;

} // namespace

int DetectProxyForUrl(const QString &address, TProxyInfo &info, QString *error)
{
    // Reset first, so a failure leaves info empty.
    info = TProxyInfo();
    const QUrl url(address.trimmed());
    // A text without a scheme parses with no host, so it is refused too.
    if (!url.isValid() || url.host().isEmpty()) {
        if (error)
            *error = u"Not an address: "_s + address;
        return kBadAddress;
    }
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    // NoProxy entries and entries without a host are skipped; the first usable one wins, e.g. host
    // "proxy", port 3128 gives "proxy:3128".
    for (const QNetworkProxy &proxy : proxies) {
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.hostName().isEmpty())
            continue;
        info.ProxyURL = proxy.hostName() + u':' + QString::number(proxy.port());
        info.ProxyAutoDetected = true;
        return 0;
    }
    if (error)
        *error = u"No proxy detected"_s;
    return kNoProxy;
}

bool SplitProxyText(const QString &text, QString &host, QString &port)
{
    const QString trimmed = text.trimmed();
    // A bare "host:port" is read as an address too.
    const QUrl url = QUrl(trimmed.contains(u"://"_s) ? trimmed : u"http://"_s + trimmed);
    // QUrl reports port -1 when the text names none.
    if (!url.isValid() || url.host().isEmpty() || url.port() < 0)
        return false;
    host = url.host();
    port = QString::number(url.port());
    return true;
}
