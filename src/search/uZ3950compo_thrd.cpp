#include "search/uZ3950compo_thrd.h"

#include "platform/ThreadPriority.h"
#include "search/uZ3950compo_sru.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <cxxabi.h>

#include <cstdlib>
#include <latch>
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
    static_cast<TSiteConnection &>(*z) = site;
    return z;
}

TZ3950WorkerThread::~TZ3950WorkerThread()
{
    if (m_thread.joinable()) {
        Terminate();
        m_thread.join();
    }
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

void TZ3950WorkerThread::Execute()
{
    using Kind = TZ3950Thrd::Item::Kind;
    const auto post = [this](Kind kind, TZ3950ThrdEvent event) {
        Parent->post({kind, std::move(event), {}, nullptr});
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
            Parent->post({Kind::EndSearch, eventOf(cli), std::move(cli.RecordList), nullptr});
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
            sru->SearchString1 = Settings.SearchString1;
            sru->SearchString2 = Settings.SearchString2;
            sru->SearchString3 = Settings.SearchString3;
            sru->Operator1 = Settings.Operator1;
            sru->Operator2 = Settings.Operator2;
            sru->Index1 = Settings.Attribute1;
            sru->Index2 = Settings.Attribute2;
            sru->Index3 = Settings.Attribute3;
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
    Parent->post({Kind::Ended, {}, {}, shared_from_this()});
}

// --- Runner ---------------------------------------------------------------

namespace {

// How long one turn of delivery may hold the runner's thread.
constexpr int kDeliverySliceMs = 10;

} // namespace

TZ3950Thrd::TZ3950Thrd(QObject *AOwner)
    : QObject(AOwner)
{
    // YAZ is made ready here, on the GUI thread, before any worker runs.
    TZoom::InitZoom();
    connect(
        this, &TZ3950Thrd::reported, this, [this] { deliver(kDeliverySliceMs); },
        Qt::QueuedConnection);
}

TZ3950Thrd::~TZ3950Thrd()
{
    std::vector<std::shared_ptr<TZ3950WorkerThread>> workers;
    {
        std::lock_guard lock(m_lock);
        workers.swap(m_workers);
    }
    for (const auto &w : workers)
        w->Terminate();
    for (const auto &w : workers) {
        if (w->m_thread.joinable())
            w->m_thread.join();
    }
    joinFinishing();
    // What they posted is dropped; so is a queued delivery, with this
    // object.
    std::lock_guard lock(m_lock);
    m_queue.clear();
}

void TZ3950Thrd::SetProfileTable(const TClientDataSet &table)
{
    m_profileTable = table;
    // Workers only read it: no copy of theirs may open or write its file.
    m_profileTable.SetFileName(QString());
}

void TZ3950Thrd::Add(bool isSRU, const QString &SiteName, const QString &Host, int Port,
                     const QString &Database, const QString &QueryString,
                     const QString &PreferredSyntax, TCharset Charset, const QString &CfgFilePath,
                     const QString &SRUURL)
{
    auto w = std::make_shared<TZ3950WorkerThread>();
    w->Parent = this;
    w->Settings = *this;
    w->Settings.QueryString = QueryString;
    w->Site.isSRU = isSRU;
    w->Site.HostName = SiteName;
    w->Site.Host = Host;
    w->Site.Port = Port;
    w->Site.Database = Database;
    w->Site.PreferredSyntax = PreferredSyntax;
    w->Site.Charset = Charset;
    w->Site.SRUURL = SRUURL;
    w->CfgFilePath = CfgFilePath;
    if (SRU) {
        w->SRUFullFormat = SRU->FullFormat;
        w->SRUMaximumRecords = SRU->MaximumRecords;
    }
    w->ProfileTable = m_profileTable;
    {
        std::lock_guard lock(m_lock);
        m_workers.push_back(std::move(w));
    }
    // The launch goes on: a site that ended before this one was added does
    // not end it.
    m_donePending = false;
}

void TZ3950Thrd::Search()
{
    joinFinishing();
    std::vector<TZ3950WorkerThread *> toStart;
    {
        std::lock_guard lock(m_lock);
        int id = 1;
        for (const auto &w : m_workers) {
            w->ID = id++;
            if (!w->Started() && !w->m_endHandled)
                toStart.push_back(w.get());
        }
    }
    // Listed workers stay alive until their end has been handled here, on
    // this thread, and their thread was joined. They begin once all are
    // made: at work they change the process's memory map, which making a
    // thread waits for.
    const auto gate = std::make_shared<std::latch>(1);
    const auto open = qScopeGuard([&] { gate->count_down(); });
    for (TZ3950WorkerThread *w : toStart)
        w->m_thread = std::thread([w, gate] {
            gate->wait();
            RunInBackground();
            w->Execute();
        });
}

void TZ3950Thrd::joinFinishing()
{
    for (const auto &w : std::exchange(m_finishing, {}))
        w->m_thread.join();
}

int TZ3950Thrd::GetCount() const
{
    std::lock_guard lock(m_lock);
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
    std::lock_guard lock(m_lock);
    for (const auto &w : m_workers)
        w->Terminate();
}

void TZ3950Thrd::Clear()
{
    std::vector<std::shared_ptr<TZ3950WorkerThread>> workers;
    {
        std::lock_guard lock(m_lock);
        workers = m_workers;
    }
    for (const auto &w : workers)
        w->Terminate();
    for (const auto &w : workers) {
        if (w->m_thread.joinable())
            w->m_thread.join();
    }
    // What they reported goes out before the list is emptied; the end of a
    // worker that never started is handled here.
    deliver(-1);
    for (const auto &w : workers)
        workerEnded(w);
    joinFinishing();
    RecordList.Clear();
}

void TZ3950Thrd::post(Item item)
{
    bool wake = false;
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back(std::move(item));
        wake = !std::exchange(m_wakePosted, true);
    }
    if (wake)
        Q_EMIT reported(QPrivateSignal());
}

void TZ3950Thrd::deliver(int sliceMs)
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        Item item;
        {
            std::lock_guard lock(m_lock);
            if (m_queue.empty()) {
                m_wakePosted = false;
                return;
            }
            if (sliceMs >= 0 && slice.hasExpired(sliceMs)) {
                // The rest at the next turn: the window repaints and takes
                // input in between.
                m_wakePosted = true;
                Q_EMIT reported(QPrivateSignal());
                return;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        deliverItem(item);
    }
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
        RecordList.AddAll(std::move(item.entries));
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
    // Its last report is in: its thread is finishing (its thread-local data
    // go, its stack is given back) and is joined later, when nothing waits
    // for it.
    if (worker->m_thread.joinable())
        m_finishing.push_back(worker);
    bool empty = false;
    {
        std::lock_guard lock(m_lock);
        std::erase(m_workers, worker);
        empty = m_workers.empty();
    }
    if (!empty)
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
