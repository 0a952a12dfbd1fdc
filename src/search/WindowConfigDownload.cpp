/*
 * Runs the configuration download on a worker thread with a component built from a copy of the
 * window's settings. Its memo, check and download events are relayed to the owner's thread by
 * post. One last report calls Finish and then hands over the site lists and the log.
 */
#include "search/WindowConfigDownload.h"

using namespace Qt::StringLiterals;

struct TWindowConfigDownload::Request
{
    TProgramSettings Settings;
    TProxy Proxy;
    http::Options Http;
    int DeadlineMs = 0;
};

TWindowConfigDownload::TWindowConfigDownload(QObject *parent)
    : TWorkerThread(parent)
{}

TWindowConfigDownload::~TWindowConfigDownload()
{
    // Uses the frame's Stop, which sets Terminated and waits for the run before the members go.
    Stop();
}

bool TWindowConfigDownload::Start(const TZ3950 &z, const QString &server, const QString &folder)
{
    // Held by a shared_ptr so the job function, which std::function must be able to copy, shares
    // one request.
    auto request = std::make_shared<Request>();
    request->Settings = z.Settings();
    request->Settings.CfgURL = server;
    request->Settings.CfgFilePath = folder;
    request->Proxy = z.Proxy;
    request->Http = z.DownloadHttp;
    request->DeadlineMs = z.DownloadDeadlineMs;
    return StartWorker([this, request] { run(*request); });
}

void TWindowConfigDownload::run(const Request &request)
{
    TWindowConfigDownloadResult result;
    try {
        TZ3950 z;
        z.Settings() = request.Settings;
        z.Proxy = request.Proxy;
        z.DownloadHttp = request.Http;
        z.DownloadDeadlineMs = request.DeadlineMs;
        // Each event posts a copy of its text. The handler is looked up only when the report runs
        // on the owner's thread.
        z.OnMemoLine = [this](TZ3950 *, const QString &line) {
            post([this, line] {
                if (OnMemoLine)
                    OnMemoLine(line);
            });
        };
        z.OnCheckFile = [this](TZ3950 *, const QString &file) {
            post([this, file] {
                if (OnCheckFile)
                    OnCheckFile(file);
            });
        };
        z.OnDownloadFile = [this](TZ3950 *, const QString &file) {
            post([this, file] {
                if (OnDownloadFile)
                    OnDownloadFile(file);
            });
        };
        QStringList memo;
        try {
            // A failed download is logged into the component, and its site lists and log are still
            // returned.
            z.DownloadFilesFromServer(&memo);
        } catch (const std::exception &e) {
            z.WriteLog(QString::fromLocal8Bit(e.what()));
        }
        result.SiteList = z.SiteList;
        result.SiteListServer = z.SiteListServer;
        // Each logged line is its number, a TAB, its date, a TAB, the message.
        for (const QString &line : std::as_const(z.LogMsg))
            result.Log.append(line.section(u'\t', 2));
    } catch (const std::exception &e) {
        // When building the component fails, the site lists the request started with come back
        // unchanged.
        result.Log.append(QString::fromLocal8Bit(e.what()));
        result.SiteList = request.Settings.SiteList;
        result.SiteListServer = request.Settings.SiteListServer;
    }
    post([this, result] {
        Finish();
        if (OnDone)
            OnDone(result);
    });
}
