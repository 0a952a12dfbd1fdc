#include "search/uZ3950compo_thrd.h"

#include "search/uZ3950compo_sru.h"

#include <cxxabi.h>

#include <cstdlib>
#include <optional>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {

QString className(const std::type_info &type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString result = QString::fromUtf8(status == 0 && name ? name : type.name());
    std::free(name);
    return result;
}

} // namespace

// --- Worker ---------------------------------------------------------------

std::unique_ptr<TZ3950> MakeWorkerComponent(const QString &cfgFilePath,
                                            const TClientDataSet &profileTable,
                                            const TSearchSettings &settings,
                                            const TSiteConnection &site)
{
    auto z = std::make_unique<TZ3950>();
    z->Client = true;
    z->CfgFilePath = cfgFilePath;
    if (!z->CfgFilePath.isEmpty() && !z->CfgFilePath.endsWith(u'/'))
        z->CfgFilePath += u'/';
    z->SetConfigurationFileNames();
    // Its own copy of the table: LoadFromProfile moves its cursor.
    *z->Notice->CfgTable() = profileTable;
    z->SetSearchSettings(settings);
    z->SiteConnection() = site;
    return z;
}

void TZ3950WorkerThread::Terminate()
{
    Terminated = true;
    std::lock_guard lock(m_cliLock);
    if (FZ3950Cli)
        FZ3950Cli->Terminated = true;
    if (FSRUCli)
        FSRUCli->Cancelled = true;
}

void TZ3950WorkerThread::RunOnce(const TReport &report)
{
    int state = Queued;
    if (m_run.compare_exchange_strong(state, Running))
        Execute(report);
}

void TZ3950WorkerThread::DropOrWait()
{
    int state = Queued;
    // It never starts, and has nothing to tell.
    if (m_run.compare_exchange_strong(state, Dropped))
        m_job.Cancel();
    m_job.Wait();
}

TZ3950ThrdEvent TZ3950WorkerThread::eventOf(const TZ3950 &z) const
{
    TZ3950ThrdEvent e;
    e.ID = ID;
    e.SiteName = Site.HostName;
    e.Host = z.Host;
    e.isSRU = Site.isSRU;
    e.RecordCount = z.RecordCount;
    e.Records = z.RecordList.Count();
    e.ErrorMsg = z.ErrorMsg;
    e.ErrorCode = z.ErrorCode;
    return e;
}

void TZ3950WorkerThread::Execute(const TReport &report)
{
    using Kind = TZ3950ThrdReport::Kind;
    const auto post = [&report](Kind kind, TZ3950ThrdEvent event) {
        report({kind, std::move(event), nullptr, nullptr});
    };
    std::unique_ptr<TZ3950> z;
    std::optional<TZ3950ThrdEvent> failure;
    try {
        z = MakeWorkerComponent(CfgFilePath, ProfileTable, Settings, Site);
        {
            std::lock_guard lock(m_cliLock);
            FZ3950Cli = z.get();
        }
        z->Terminated = Terminated.load();

        TZ3950 &cli = *z;
        cli.OnBeginSearch = [&](TZ3950 *) { post(Kind::BeginSearch, eventOf(cli)); };
        cli.OnGetRecordNumber = [&](TZ3950 *) { post(Kind::GetRecordNumber, eventOf(cli)); };
        cli.OnProfileLoaded = [&](TZ3950 *) { post(Kind::ProfileLoaded, eventOf(cli)); };
        cli.OnError = [&](TZ3950 *) { post(Kind::Error, eventOf(cli)); };
        cli.OnRenderRecord = [&](TZ3950 *) {
            // The cancel reaches the search at its next record.
            if (Terminated)
                cli.Terminated = true;
            post(Kind::RenderRecord, eventOf(cli));
        };
        cli.OnEndSearch = [&](TZ3950 *) {
            // The site's entries travel with its end, so that a handler of
            // the end finds them in the runner's list.
            TZ3950ThrdEvent event = eventOf(cli);
            auto entries = std::make_shared<TRecordList>(std::move(cli.RecordList));
            if (SortEntries)
                entries->SetSorted(true);
            report({Kind::EndSearch, std::move(event), std::move(entries), nullptr});
        };

        cli.LoadFromProfile(Site.HostName);
        if (Site.isSRU) {
            auto sru = std::make_unique<TSRU>();
            {
                std::lock_guard lock(m_cliLock);
                FSRUCli = sru.get();
            }
            sru->Cancelled = Terminated.load();
            sru->Z3950 = &cli;
            sru->HostName = cli.HostName;
            sru->Terms() = Settings.WebTerms();
            sru->MapSRUIndex(&cli);
            sru->URL = Site.SRUURL;
            sru->FullFormat = SRUFullFormat;
            sru->MaximumRecords = SRUMaximumRecords;
            sru->OnGetRecord = [&](TSRU *) { cli.OnRenderRecord(&cli); };
            // The web search ends with the same three events as a Z39.50
            // search, also when it throws: the error goes out after them.
            const auto finish = [&] {
                {
                    std::lock_guard lock(m_cliLock);
                    FSRUCli = nullptr;
                }
                cli.RecordCount = sru->NumberOfRecords;
                sru->Z3950 = nullptr;
                sru->Clear();
            };
            try {
                sru->SearchSRUMain(Site.SRUURL, true);
            } catch (...) {
                finish();
                throw;
            }
            finish();
            cli.OnGetRecordNumber(&cli);
            cli.OnRenderRecord(&cli);
            cli.OnEndSearch(&cli);
        } else {
            cli.Search();
        }
    } catch (const std::exception &x) {
        failure = TZ3950ThrdEvent{};
        failure->ExceptionClass = className(typeid(x));
        failure->ExceptionMessage = QString::fromUtf8(x.what());
    } catch (...) {
        failure = TZ3950ThrdEvent{};
        failure->ExceptionClass = u"unknown"_s;
    }
    {
        std::lock_guard lock(m_cliLock);
        FZ3950Cli = nullptr;
    }
    if (z) {
        z->Clear();
        z.reset();
    }
    if (failure) {
        failure->ID = ID;
        failure->SiteName = Site.HostName;
        failure->Host = Site.Host;
        failure->isSRU = Site.isSRU;
        post(Kind::ThreadException, std::move(*failure));
    }
    report({Kind::Ended, {}, nullptr, shared_from_this()});
}

// --- Runner ---------------------------------------------------------------

TZ3950Thrd::TZ3950Thrd(QObject *AOwner)
    : QObject(AOwner)
{
    // YAZ is made ready here, on the GUI thread, before any worker runs.
    TZoom::InitZoom();
}

TZ3950Thrd::~TZ3950Thrd()
{
    for (const auto &w : m_workers)
        w->Terminate();
    // What they reported is dropped, and a job not started never starts. A
    // worker whose end was handled may still be leaving its run: it is
    // waited for too.
    for (TJob &job : m_jobs)
        job.Cancel();
    for (const TJob &job : m_jobs)
        job.Wait();
}

std::vector<std::shared_ptr<TZ3950WorkerThread>> TZ3950Thrd::stopWorkers(bool take)
{
    std::vector<std::shared_ptr<TZ3950WorkerThread>> workers;
    if (take)
        workers.swap(m_workers);
    else
        workers = m_workers;
    for (const auto &w : workers)
        w->Terminate();
    // They see the cancel at once: a fraction of a second.
    for (const auto &w : workers)
        w->DropOrWait();
    return workers;
}

void TZ3950Thrd::SetProfileTable(const TClientDataSet &table)
{
    m_profileTable = table;
    // Workers only read it: no copy of theirs may open or write its file.
    m_profileTable.SetFileName(QString());
}

void TZ3950Thrd::Add(const TSiteConnection &Site, const QString &CfgFilePath)
{
    auto w = std::make_shared<TZ3950WorkerThread>();
    w->Settings = *this;
    w->Site = Site;
    w->CfgFilePath = CfgFilePath;
    if (SRU) {
        w->SRUFullFormat = SRU->FullFormat;
        w->SRUMaximumRecords = SRU->MaximumRecords;
    }
    w->ProfileTable = m_profileTable;
    w->SortEntries = RecordList.Sorted();
    m_workers.push_back(std::move(w));
    // The launch goes on: a site that ended before this one was added does
    // not end it.
    m_donePending = false;
}

void TZ3950Thrd::Search()
{
    std::erase_if(m_jobs, [](const TJob &job) { return !job.Running(); });
    int id = 1;
    for (const auto &w : m_workers) {
        w->ID = id++;
        int made = TZ3950WorkerThread::Made;
        if (w->m_endHandled || !w->m_run.compare_exchange_strong(made, TZ3950WorkerThread::Queued))
            continue;
        // The job keeps its worker alive until it has run: the last to let
        // it go frees it, most often the pool's thread.
        w->m_job = StartJob<Item>(
            this, [w](const TZ3950WorkerThread::TReport &report) { w->RunOnce(report); },
            [this](Item item) { deliverItem(item); });
        m_jobs.push_back(w->m_job);
    }
}

int TZ3950Thrd::GetCount() const
{
    return int(m_workers.size());
}

TRecord *TZ3950Thrd::GetRecord(int Index) const
{
    if (Index < 0 || Index >= RecordList.Count())
        return nullptr;
    return RecordList.Objects(Index);
}

void TZ3950Thrd::SetTerminated(bool Value)
{
    m_terminated = Value;
    if (!Value)
        return;
    for (const auto &w : m_workers)
        w->Terminate();
}

void TZ3950Thrd::Clear()
{
    const auto workers = stopWorkers(false);
    // What they reported goes out before the list is emptied; the end of a
    // worker that never started is handled here.
    DeliverReports(this);
    for (const auto &w : workers)
        workerEnded(w);
    RecordList.Clear();
}

void TZ3950Thrd::deliverItem(Item &item)
{
    const TZ3950ThrdNotifyEvent *handler = nullptr;
    switch (item.kind) {
    case Item::BeginSearch:
        handler = &OnBeginSearch;
        break;
    case Item::GetRecordNumber:
        handler = &OnGetRecordNumber;
        break;
    case Item::RenderRecord:
        handler = &OnRenderRecord;
        break;
    case Item::EndSearch:
        RecordList.AddAll(std::move(*item.entries));
        handler = &OnEndSearch;
        break;
    case Item::ProfileLoaded:
        handler = &OnProfileLoaded;
        break;
    case Item::Error:
        handler = &OnError;
        break;
    case Item::ThreadException:
        handler = &OnThreadException;
        break;
    case Item::Ended:
        workerEnded(item.worker);
        break;
    }
    if (handler && *handler)
        (*handler)(this, item.event);
}

void TZ3950Thrd::workerEnded(const std::shared_ptr<TZ3950WorkerThread> &worker)
{
    if (!worker || worker->m_endHandled)
        return;
    worker->m_endHandled = true;
    std::erase(m_workers, worker);
    if (!m_workers.empty())
        return;
    // Posted, so that it comes after whatever is being handled now, and
    // looked at again then: a site added meanwhile keeps the launch going.
    m_donePending = true;
    QMetaObject::invokeMethod(
        this, [this] { fireDone(); }, Qt::QueuedConnection);
}

void TZ3950Thrd::fireDone()
{
    if (!m_donePending || GetCount() > 0)
        return;
    m_donePending = false;
    if (OnSearchDone)
        OnSearchDone(this);
}
