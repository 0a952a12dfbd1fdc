// The component's configuration download: TConfigFileDownload run with the
// component's addresses, folder, proxy and file names, its events passed on
// with the component as sender, and what it found taken back.

#include "search/uZ3950compo.h"

#include "search/ConfigFileDownload.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// Initialisation steps for the engine: the download runs under the startup deadline, and the
// language check goes to the component.
class TEngineInitializeSteps : public IInitializeSteps
{
public:
    void DownloadFilesFromServer(TZ3950 &Z3950) override
    {
        // The main window waits for this one: a short deadline of its own.
        const int whole = Z3950.DownloadDeadlineMs;
        // The guard puts the full deadline back however the download ends, including by an
        // exception.
        const auto restore = qScopeGuard([&Z3950, whole] { Z3950.DownloadDeadlineMs = whole; });
        // The shorter of the two deadlines applies: 30000 ms with a startup deadline of 5000 ms
        // gives 5000 ms.
        Z3950.DownloadDeadlineMs = qMin(whole, Z3950.StartupDownloadDeadlineMs);
        // No memo list is passed at startup.
        Z3950.DownloadFilesFromServer(nullptr);
    }
    QString CheckVirtuaLanguage(TZ3950 &Z3950) override { return Z3950.CheckVirtuaLanguage(); }
};

} // namespace

std::shared_ptr<IInitializeSteps> EngineInitializeSteps()
{
    return std::make_shared<TEngineInitializeSteps>();
}

// A new downloader is built on every call from the component's current addresses, folder, HTTP
// settings, proxy and site-list state, so a change to the component applies at the next call.
TConfigFileDownload TZ3950::configDownload()
{
    TConfigFileDownload d;
    d.CfgURL = CfgURL;
    d.CfgURL2 = CfgURL2;
    d.CfgFilePath = CfgFilePath;
    // The component's own ini, cds, inifile and HLV files.
    d.OwnFiles = {GetIniFile(u".ini"_s), GetIniFile(u".cds"_s), InifileName, HLVFileName};
    d.Http = DownloadHttp;
    // The proxy replaces the one copied in with DownloadHttp.
    d.Http.proxy = Proxy.ForHttp();
    d.DeadlineMs = DownloadDeadlineMs;
    d.SettingsKey = QString::fromUtf16(UserSettingsKey);
    d.SiteList = SiteList;
    d.SiteListServer = SiteListServer;
    d.RemoteTime = RemoteTime;
    d.OnLog = [this](const QString &message) { WriteLog(message); };
    // Each event is passed on only when the component has a handler, with the component as sender.
    d.OnCheckFile = [this](const QString &file) {
        if (OnCheckFile)
            OnCheckFile(this, file);
    };
    d.OnDownloadFile = [this](const QString &file) {
        if (OnDownloadFile)
            OnDownloadFile(this, file);
    };
    d.OnMemoLine = [this](const QString &line) {
        if (OnMemoLine)
            OnMemoLine(this, line);
    };
    d.OnCheckfilesFromServer = [this](const QString &what, int count) {
        if (OnCheckfilesFromServer)
            OnCheckfilesFromServer(this, what, count);
    };
    return d;
}

// What a download found, back into the component, however it ended.
void TZ3950::takeDownloadState(const TConfigFileDownload &d)
{
    SiteList = d.SiteList;
    SiteListServer = d.SiteListServer;
    RemoteTime = d.RemoteTime;
}

bool TZ3950::DownloadFilesFromServer(QStringList *Memo)
{
    TConfigFileDownload d = configDownload();
    // The guard copies the site list, its server and the remote time back even when the download
    // throws.
    const auto back = qScopeGuard([&] { takeDownloadState(d); });
    return d.DownloadFilesFromServer(Memo);
}

bool TZ3950::Downloadfile(const QString &aFile, QDateTime &LocalTime, QStringList *Memo)
{
    TConfigFileDownload d = configDownload();
    const auto back = qScopeGuard([&] { takeDownloadState(d); });
    return d.Downloadfile(aFile, LocalTime, Memo);
}

void TZ3950::AddMemoLine(QStringList *Memo, const QString &line)
{
    // This runs on a throwaway downloader, so nothing is taken back.
    configDownload().AddMemoLine(Memo, line);
}

QString TZ3950::GetHTTPData(const QString &URL, bool GetLastModified)
{
    TConfigFileDownload d = configDownload();
    const auto back = qScopeGuard([&] { takeDownloadState(d); });
    return d.GetHTTPData(URL, GetLastModified);
}

std::optional<QDateTime> TZ3950::GetLastModifiedInternetFileDate(const QString &URL)
{
    return configDownload().GetLastModifiedInternetFileDate(URL);
}

QDateTime TZ3950::GetFileLastAccessTime(const QString &FileName)
{
    // Static helpers that read no component state.
    return TConfigFileDownload::GetFileLastAccessTime(FileName);
}

bool TZ3950::IsSiteProfileFile(const QString &FileName)
{
    return TConfigFileDownload::IsSiteProfileFile(FileName);
}
