#pragma once

// The proxy of the HTTP requests, as the settings give it.

#include "platform/HttpClient.h"

#include <QString>

class TIniFile;

// Saved as a number.
enum class TProxyAuth : quint8 { httpAuthNone, httpAuthBasic, httpAuthNtlm };

class TProxy
{
public:
    QString URL;
    QString Port;
    QString UserName;
    QString Password;
    QString ProxyConnection;
    TProxyAuth ProxyAuth = TProxyAuth::httpAuthNone;

    // The proxy as the HTTP layer takes it: none when the host is empty or
    // the port is "0", empty or not a port number.
    http::Proxy ForHttp() const;
    // The ini's [PROXY] section, the password deciphered; an authentication
    // the section does not name leaves ProxyAuth as it was.
    void Read(const TIniFile &ini);
};
