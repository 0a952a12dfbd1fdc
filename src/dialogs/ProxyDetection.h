#pragma once

// Which proxy the system gives for an address: the environment (http_proxy,
// https_proxy, no_proxy) and, where Qt reads them, the desktop's settings.

#include <QString>

struct TProxyInfo
{
    QString ProxyURL; // "host:port" as the system gives it
    QString ProxyBypass;
    bool ProxyAutoDetected = false;
};

// 0 when a proxy applies to the address, filling info; otherwise a code
// other than 0, with its text in *error.
int DetectProxyForUrl(const QString &address, TProxyInfo &info, QString *error = nullptr);

// The host and port of a proxy text, read as an address: "proxy:3128",
// "http://proxy:3128/" and "http://user@proxy:3128" give "proxy" and
// "3128". False, with nothing set, when the text has no port.
bool SplitProxyText(const QString &text, QString &host, QString &port);
