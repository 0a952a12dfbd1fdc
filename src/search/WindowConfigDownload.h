#pragma once

// The configuration update of a window: the configuration download run on a
// worker thread with a search component of its own, so that the window
// shows each line of the download's memo as it comes and stays responsive.
// What the worker reports reaches the callbacks on the thread that owns the
// TWindowConfigDownload, in order, by queued calls.

#include "search/WorkerThread.h"
#include "search/uZ3950compo.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What a download changed of its component's state, for the component the
// settings came from.
struct TWindowConfigDownloadResult
{
    QStringList SiteList;
    QStringList SiteListServer;
    // The messages the download logged, without their numbers and dates.
    QStringList Log;
};

class TWindowConfigDownload : public TWorkerThread
{
    Q_OBJECT

public:
    explicit TWindowConfigDownload(QObject *parent = nullptr);
    // Waits for a running download's end (its own deadline bounds it).
    ~TWindowConfigDownload() override;

    // On the owner's thread.
    std::function<void(const QString &line)> OnMemoLine;
    // The file being checked, and a file about to be fetched.
    std::function<void(const QString &file)> OnCheckFile;
    std::function<void(const QString &file)> OnDownloadFile;
    std::function<void(const TWindowConfigDownloadResult &result)> OnDone;

    // Starts a download with a copy of z's settings, from the server address
    // into the folder given (each with its "/"); false when one is running.
    bool Start(const TZ3950 &z, const QString &server, const QString &folder);

private:
    struct Request;
    void run(const Request &request);
};
