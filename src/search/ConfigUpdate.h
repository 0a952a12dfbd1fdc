#pragma once

// What a window that updates the configuration files from the configuration
// server may use of a search component: a download in the window's worker
// started with the component's settings, the server's texts fetched as the
// component fetches them, and the component's events of a file checked or
// fetched. It holds the component and hands out nothing else of it.

#include <QString>

class TWindowConfigDownload;
class TZ3950;

class TConfigUpdate
{
public:
    explicit TConfigUpdate(TZ3950 &component)
        : m_z(component)
    {}

    // TWindowConfigDownload::Start with the component's settings.
    bool Start(TWindowConfigDownload &download, const QString &server, const QString &folder);
    // The text at an address of the server (TZ3950::GetHTTPData); EHTTPError
    // when it cannot be had.
    QString GetHTTPData(const QString &URL, bool GetLastModified);
    // The component's OnCheckFile and OnDownloadFile, as when it downloads
    // itself.
    void CheckFile(const QString &file);
    void DownloadFile(const QString &file);

private:
    TZ3950 &m_z;
};
