#pragma once

// The multi-site search runner: one worker thread per site, each with its
// own search component, record object and copy of the site-profile table.
//
// The runner lives on the GUI thread (any thread that runs a Qt event loop).
// Whatever a worker reports reaches the runner's handlers on that thread, in
// the order the workers made it, as copies of values (TZ3950ThrdEvent) that
// travel one hop: the worker queues them, the thread's event loop hands them
// to the handlers, which may change windows at once. No handler ever gets a
// pointer to a component that a worker frees. A site's entries travel with
// its end: they join the runner's RecordList on that thread just before
// OnEndSearch fires for it, so RecordList is only ever touched there.
// OnSearchDone fires once per launch, after the last worker of the launch
// has ended. The runner learns of ends through the GUI thread's event loop,
// so the sites handed out by one run of GUI code (without returning to the
// event loop in between) are one launch, however early some of them end.
//
// Cancelling (SetTerminated, Clear, the destructor) reaches a worker at its
// next record or within a fraction of a second of a network wait.
//
// Each site's search is a job (platform/Job.h) with the runner as receiver:
// its reports go through the runner's one job queue, which keeps the order
// the workers made them in. A worker is made anew for each site and search,
// so nothing of one search reaches the next.

#include "platform/ClientDataSet.h"
#include "platform/Job.h"
#include "search/uZ3950compo.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TSRU;
class TZ3950Thrd;
struct TZ3950ThrdReport;

// What a worker's event tells about its site, copied when the event was made.
struct TZ3950ThrdEvent
{
    int ID = 0;       // the worker's number at that moment (1-based)
    QString SiteName; // the site's profile name
    QString Host;     // the Z39.50 host the profile gave
    bool isSRU = false;
    quint32 RecordCount = 0; // hits of the site
    // Entries the site has collected so far (for OnEndSearch: the entries
    // it handed to RecordList).
    int Records = 0;
    QString ErrorMsg;
    int ErrorCode = 0;
    // OnThreadException: the kind of error and its text.
    QString ExceptionClass;
    QString ExceptionMessage;
};

using TZ3950ThrdNotifyEvent = std::function<void(TZ3950Thrd *Sender, const TZ3950ThrdEvent &)>;
using TZ3950ThrdDoneEvent = std::function<void(TZ3950Thrd *Sender)>;

// A search component for a worker thread, made on that thread: the
// configuration folder, its own copy of the site-profile table, the search's
// settings and the site.
std::unique_ptr<TZ3950> MakeWorkerComponent(const QString &cfgFilePath,
                                            const TClientDataSet &profileTable,
                                            const TSearchSettings &settings,
                                            const TSiteConnection &site);

// One site's search. Made by TZ3950Thrd::Add, started by Search as a job;
// it runs Execute once, on a thread of the program's pool.
class TZ3950WorkerThread : public std::enable_shared_from_this<TZ3950WorkerThread>
{
public:
    TZ3950WorkerThread() = default;
    TZ3950WorkerThread(const TZ3950WorkerThread &) = delete;
    TZ3950WorkerThread &operator=(const TZ3950WorkerThread &) = delete;

    // Copied into the worker's component at start and whenever it is set:
    // the component stops at its next record or network slice.
    std::atomic<bool> Terminated = false;
    std::atomic<int> ID = 0;

    // Fixed before the worker starts: the search's settings, the site as
    // Add gave it (a profile found by the worker takes its place) and the
    // configuration folder.
    TSearchSettings Settings;
    TSiteConnection Site;
    QString CfgFilePath;
    // The web-search settings of the runner's SRU component.
    bool SRUFullFormat = false;
    quint32 SRUMaximumRecords = 0;
    // The worker's own copy of the site-profile table.
    TClientDataSet ProfileTable;
    // The runner's list is sorted: the site's entries are sorted here, so
    // that the window's thread only merges them in.
    bool SortEntries = false;

    // Sets Terminated, and the flag of the component while one runs.
    void Terminate();

private:
    friend class TZ3950Thrd;
    using TReport = TJobReport<TZ3950ThrdReport>;
    // Made, then started as a job; the job runs it unless it was dropped
    // first (a Clear before a thread was free).
    enum Run { Made, Queued, Running, Dropped };
    // The job's work: Execute, unless dropped.
    void RunOnce(const TReport &report);
    // Drops it if it has not started; else waits until it has run.
    void DropOrWait();
    // The body: its own component loads the site's profile and searches.
    void Execute(const TReport &report);
    // Copies of the component's state for an event.
    TZ3950ThrdEvent eventOf(const TZ3950 &z) const;

    std::atomic<int> m_run = Made;
    TJob m_job; // runner's thread only
    // Guards FZ3950Cli and FSRUCli for Terminate, which runs on another
    // thread.
    std::mutex m_cliLock;
    TZ3950 *FZ3950Cli = nullptr;
    TSRU *FSRUCli = nullptr;
    bool m_endHandled = false; // GUI thread only
};

// The runner's settings (TSearchSettings) are copied whole to each worker by
// Add, and by the worker to its component.
class TZ3950Thrd : public QObject, public TSearchSettings
{
    Q_OBJECT

public:
    explicit TZ3950Thrd(QObject *AOwner = nullptr);
    // Cancels the workers still running and waits for them; no event fires.
    ~TZ3950Thrd() override;
    TZ3950Thrd(const TZ3950Thrd &) = delete;
    TZ3950Thrd &operator=(const TZ3950Thrd &) = delete;

    // The main window's web-search component: a web-search worker copies
    // its FullFormat and MaximumRecords. Not owned.
    TSRU *SRU = nullptr;
    int ActiveRecord = 0;
    quint32 RecordCount = 0;

    // The collected entries: each ended site's, added (AddAll) as the site
    // ends, in the order the sites ended. Read and changed on the runner's
    // thread only.
    TRecordList RecordList;
    TRecord *Records(int Index) const { return GetRecord(Index); }

    // The site-profile table the workers search with: each worker takes its
    // own copy of it when it is added.
    void SetProfileTable(const TClientDataSet &table);

    // Events, on the runner's thread.
    TZ3950ThrdNotifyEvent OnBeginSearch;
    TZ3950ThrdNotifyEvent OnGetRecordNumber;
    TZ3950ThrdNotifyEvent OnRenderRecord;
    TZ3950ThrdNotifyEvent OnEndSearch;
    TZ3950ThrdNotifyEvent OnProfileLoaded;
    TZ3950ThrdNotifyEvent OnError;
    TZ3950ThrdNotifyEvent OnThreadException;
    TZ3950ThrdDoneEvent OnSearchDone;

    // Makes one worker for one site, not started yet, and lists it: the
    // runner's settings as they are now (the query included) and the site.
    void Add(const TSiteConnection &Site, const QString &CfgFilePath);
    // Numbers the listed workers from 1 and starts those not started yet.
    void Search();
    // The number of listed workers.
    int GetCount() const;
    int Count() const { return GetCount(); }
    // The entry of line Index of RecordList; nullptr when there is none.
    TRecord *GetRecord(int Index) const;
    // Cancels the listed workers, waits for them (a fraction of a second:
    // they see the cancel at once), delivers what they reported, with the
    // end of each handled once, and empties RecordList.
    void Clear();

    bool Terminated() const { return m_terminated; }
    // Set: every listed worker stops at its next record.
    void SetTerminated(bool Value);

private:
    using Item = TZ3950ThrdReport;

    void deliverItem(Item &item);
    void workerEnded(const std::shared_ptr<TZ3950WorkerThread> &worker);
    void fireDone();
    // Stops the listed workers and waits for those that started.
    std::vector<std::shared_ptr<TZ3950WorkerThread>> stopWorkers(bool take);

    // The listed workers (runner's thread only).
    std::vector<std::shared_ptr<TZ3950WorkerThread>> m_workers;
    // The jobs started and maybe not ended, those of workers no longer
    // listed included: the destructor waits for them all.
    std::vector<TJob> m_jobs;

    TClientDataSet m_profileTable;
    bool m_terminated = false;
    bool m_donePending = false;
};

// What a worker reports to the runner's thread.
struct TZ3950ThrdReport
{
    enum Kind {
        BeginSearch,
        GetRecordNumber,
        RenderRecord,
        EndSearch,
        ProfileLoaded,
        Error,
        ThreadException,
        Ended
    } kind;
    TZ3950ThrdEvent event;
    std::shared_ptr<TRecordList> entries;       // EndSearch only
    std::shared_ptr<TZ3950WorkerThread> worker; // Ended only
};
