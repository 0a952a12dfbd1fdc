/*
 * Forwards a window's configuration update to the search component it holds: the download starts
 * with the component's settings, texts are fetched through it, and its file events fire with the
 * component as sender.
 */
#include "search/ConfigUpdate.h"

#include "search/WindowConfigDownload.h"
#include "search/uZ3950compo.h"

bool TConfigUpdate::Start(TWindowConfigDownload &download, const QString &server,
                          const QString &folder)
{
    return download.Start(m_z, server, folder);
}

QString TConfigUpdate::GetHTTPData(const QString &URL, bool GetLastModified)
{
    return m_z.GetHTTPData(URL, GetLastModified);
}

void TConfigUpdate::CheckFile(const QString &file)
{
    if (m_z.OnCheckFile)
        m_z.OnCheckFile(&m_z, file);
}

void TConfigUpdate::DownloadFile(const QString &file)
{
    if (m_z.OnDownloadFile)
        m_z.OnDownloadFile(&m_z, file);
}
