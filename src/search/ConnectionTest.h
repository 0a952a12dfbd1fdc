#pragma once

// The connection test: each listed Z39.50 site is tried once, one after the
// other, with one search. It runs on a worker thread with its own search
// component, so that the window stays responsive; what the worker finds
// reaches the callbacks on the thread that owns the TConnectionTest, by
// queued calls. Setting Terminated stops the worker between two sites, or
// within a fraction of a second of a network wait.

#include "platform/ClientDataSet.h"
#include "search/SearchSettings.h"
#include "search/WorkerThread.h"

#include <QString>
#include <QStringList>

#include <functional>

class TZ3950;

struct TConnectionTestRequest
{
    QStringList Sites; // the profile names, tried in this order
    // The worker searches with copies of its own.
    TClientDataSet ProfileTable;
    TSearchSettings Settings;
    QString CfgFilePath;
};

class TConnectionTest : public TWorkerThread
{
    Q_OBJECT

public:
    explicit TConnectionTest(QObject *parent = nullptr);
    // Stops a running test and waits for its worker.
    ~TConnectionTest() override;

    // On the owner's thread. Site index (of the request's Sites) answered;
    // line: SiteLine of it.
    std::function<void(int index, const QString &line)> OnConnected;
    std::function<void(int index, const QString &line, const QString &error)> OnFailed;
    std::function<void()> OnDone;

    // Starts a run (Terminated cleared); false when one is running.
    bool Start(TConnectionTestRequest request);

    // The search each site is tried with: a title word, which every Z39.50
    // server takes.
    static QString Query();
    // "name = host:port/database" of the component's current profile.
    static QString SiteLine(const QString &name, const TZ3950 &z);
    // Reads the program's ini as the program does at start into request's
    // Settings and CfgFilePath, with scratch as the profile table's work
    // copy; returns the sites the ini lists. Throws what the reading throws.
    static QStringList ReadProgramSettings(const QString &iniName, TClientDataSet &scratch,
                                           TConnectionTestRequest &request);

private:
    void run(const TConnectionTestRequest &request);
};
