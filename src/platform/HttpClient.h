#pragma once

// Blocking HTTP(S) GET over libcurl, for the record model and the engine.
// Certificate checking stays on; a failure (network, TLS, time-out, a status
// of 400 or more, an answer too large) comes back as a Response that is not
// ok, never as an exception. Safe to call from worker threads: each request
// owns its own handle.

#include <QByteArray>
#include <QString>

#include <functional>

namespace http {

// The program's proxy; an empty host means a direct connection (proxy
// variables of the environment are not used either).
struct Proxy
{
    QString host;
    int port = 0;
    QString user;
    QString password;
};

struct Options
{
    int connectTimeoutMs = 10000;
    int timeoutMs = 30000; // the whole request, redirects included
    // Certificate authorities to trust instead of the system's (a PEM file);
    // empty for the system's store.
    QString caFile;
    Proxy proxy;
    // Only https, for the request and every redirect; otherwise http and https.
    bool httpsOnly = false;
    qint64 maxBytes = 32 * 1024 * 1024;
};

struct Response
{
    bool ok = false;
    long status = 0;
    QByteArray body;
    QString error; // what went wrong, for logs; never holds the proxy password
};

// A GET that can be replaced, so that callers can be tested without a server.
using Fetcher = std::function<Response(const QString &url)>;

// Sets up libcurl. Call once at program start on the main thread, before any
// worker runs; later calls do nothing.
void GlobalInit();

Response Get(const QString &url, const Options &options);

// The text percent-encoded as one path segment: every byte outside letters,
// digits and -._~ is written %XX, and a segment of dots only ("." or "..")
// has its dots encoded too, so that it names a record and not a folder.
QString EncodePathSegment(const QString &text);

} // namespace http
