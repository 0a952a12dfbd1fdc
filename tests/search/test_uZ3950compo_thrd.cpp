// The multi-site runner from a Qt event loop, as the GUI thread runs it,
// against yaz-ztest on 127.0.0.1 (a fast, a slow and a second database, an
// SRU site), a closed port and a site profile table made from a fixture.

#include "search/uZ3950compo_thrd.h"

#include "search/uZ3950compo_sru.h"
#include "support/CatalogueServerTest.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

const QString kQuery = u"@attr 1=4 5"_s; // five hits in every yaz-ztest database

class RunnerTest : public YazZtestSuite
{
protected:
    void SetUp() override
    {
        YazZtestSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QString xml = QString::fromUtf8(readData(u"search/z3950_sites.xml"_s));
        xml.replace(u"@ZTEST@"_s, QString::number(server().port()));
        xml.replace(u"@CLOSED@"_s, QString::number(freeLoopbackPort()));
        // The stuck site's server answers only at the hang deadline.
        xml.replace(u"@STUCK@"_s, QString::number(testsupport::kHangMs / 1000));
        TClientDataSet table;
        table.SetXMLData(xml);

        runner = std::make_unique<TZ3950Thrd>();
        runner->SetProfileTable(table);
        runner->MaxRec = 20;
        const auto record = [this](const QString &kind) {
            return [this, kind](TZ3950Thrd *sender, const TZ3950ThrdEvent &e) {
                EXPECT_EQ(sender, runner.get());
                EXPECT_EQ(QThread::currentThread(), qApp->thread());
                events.push_back({kind, e});
            };
        };
        runner->OnProfileLoaded = record(u"ProfileLoaded"_s);
        runner->OnBeginSearch = record(u"Begin"_s);
        runner->OnGetRecordNumber = record(u"GetRecordNumber"_s);
        runner->OnRenderRecord = record(u"Render"_s);
        runner->OnEndSearch = [this, end = record(u"End"_s)](TZ3950Thrd *sender,
                                                             const TZ3950ThrdEvent &e) {
            // A site's entries are in the list by the time its end is told.
            endedEntries += e.Records;
            EXPECT_EQ(runner->RecordList.Count(), endedEntries) << e.SiteName.toStdString();
            end(sender, e);
        };
        runner->OnError = record(u"Error"_s);
        runner->OnThreadException = record(u"ThreadException"_s);
        runner->OnSearchDone = [this](TZ3950Thrd *) {
            ++done;
            endsBeforeDone = count(u"End"_s);
            entriesAtDone = runner->RecordList.Count();
        };
    }

    // A site as the main window hands it out: Add, then Search. What Add
    // gives as the connection is what a site without a profile would use;
    // the profile's take its place.
    void add(const QString &site, int sruPort = 0)
    {
        const QString url =
            sruPort ? u"http://127.0.0.1:%1/Default?version=1.1&operation=searchRetrieve"
                      u"&query=@QUERY@&maximumRecords=@MAXREC@&startRecord=@STARTPOS@"
                      u"&recordSchema=marcxml"_s.arg(sruPort)
                    : QString();
        TSiteConnection connection;
        connection.isSRU = sruPort != 0;
        connection.HostName = site;
        connection.Host = u"localhost"_s;
        connection.Port = 210;
        connection.Database = u"none"_s;
        connection.PreferredSyntax = u"usmarc"_s;
        connection.SRUURL = url;
        runner->QueryString = sruPort ? QString() : kQuery;
        runner->Add(connection, QDir::currentPath());
        runner->Search();
    }

    int count(const QString &kind, const QString &site = {}) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const auto &e) {
            return e.first == kind && (site.isEmpty() || e.second.SiteName == site);
        }));
    }
    // The kinds of one site's events, in the order they came.
    QStringList kinds(const QString &site) const
    {
        QStringList l;
        for (const auto &[kind, e] : events) {
            if (e.SiteName == site)
                l << kind;
        }
        return l;
    }
    // The entries of the list, site by site, as MARC text in the list's
    // order.
    QMap<QString, QStringList> entriesBySite() const
    {
        QMap<QString, QStringList> sites;
        for (int i = 0; i < runner->RecordList.Count(); ++i)
            sites[runner->GetRecord(i)->HostName()] << runner->GetRecord(i)->MARC();
        return sites;
    }
    const TZ3950ThrdEvent *first(const QString &kind, const QString &site) const
    {
        for (const auto &[k, e] : events) {
            if (k == kind && e.SiteName == site)
                return &e;
        }
        return nullptr;
    }

    static QStringList zSearch(int records)
    {
        QStringList l{u"ProfileLoaded"_s, u"Begin"_s, u"GetRecordNumber"_s};
        for (int i = 0; i < records; ++i)
            l << u"Render"_s;
        return l << u"End"_s;
    }

    std::unique_ptr<TZ3950Thrd> runner;
    std::vector<std::pair<QString, TZ3950ThrdEvent>> events;
    int done = 0;
    int endedEntries = 0;
    int endsBeforeDone = -1;
    int entriesAtDone = -1;
};

TEST_F(RunnerTest, ThreeSitesEndInOneDoneWithEveryEntry)
{
    for (const QString &site : {u"ZTEST"_s, u"ZTEST-SLOW"_s, u"ZTEST-DB1"_s})
        add(site);
    EXPECT_EQ(runner->GetCount(), 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done > 0; }));
    // Nothing more comes after the done.
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(endsBeforeDone, 3);
    EXPECT_EQ(entriesAtDone, 15);
    EXPECT_EQ(runner->GetCount(), 0);
    for (const QString &site : {u"ZTEST"_s, u"ZTEST-SLOW"_s, u"ZTEST-DB1"_s}) {
        SCOPED_TRACE(site.toStdString());
        EXPECT_EQ(kinds(site), zSearch(5));
        const TZ3950ThrdEvent *end = first(u"End"_s, site);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->RecordCount, 5u);
        EXPECT_EQ(end->Records, 5);
        EXPECT_EQ(end->Host, u"127.0.0.1"_s);
    }
    EXPECT_EQ(first(u"Begin"_s, u"ZTEST"_s)->ID, 1);
    EXPECT_EQ(first(u"Begin"_s, u"ZTEST-DB1"_s)->ID, 3);
    // The slow site ends last.
    EXPECT_EQ(events.back().second.SiteName, u"ZTEST-SLOW"_s);
    // The entries are the sites' records, each with its site.
    QStringList sites;
    for (int i = 0; i < runner->RecordList.Count(); ++i)
        sites << runner->GetRecord(i)->HostName();
    EXPECT_EQ(sites.count(u"ZTEST"_s), 5);
    EXPECT_EQ(sites.count(u"ZTEST-DB1"_s), 5);
    EXPECT_EQ(sites.count(u"ZTEST-SLOW"_s), 5);
    EXPECT_EQ(runner->GetRecord(-1), nullptr);
    EXPECT_EQ(runner->GetRecord(15), nullptr);
}

TEST_F(RunnerTest, ASiteThatCannotConnectIsAnErrorAndTheOthersArrive)
{
    for (const QString &site : {u"ZTEST"_s, u"CLOSED"_s, u"ZTEST-DB1"_s})
        add(site);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done > 0; }));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(kinds(u"CLOSED"_s),
              (QStringList{u"ProfileLoaded"_s, u"Begin"_s, u"Error"_s, u"End"_s}));
    EXPECT_EQ(first(u"Error"_s, u"CLOSED"_s)->ErrorMsg, u"Connect failed"_s);
    EXPECT_EQ(first(u"Error"_s, u"CLOSED"_s)->ErrorCode, 10000);
    EXPECT_EQ(entriesAtDone, 10);
}

TEST_F(RunnerTest, ASiteAddedAfterAnEarlierOneEndedBelongsToTheSameLaunch)
{
    add(u"ZTEST"_s);
    // The hand-out takes its time over the next site: the first one has
    // ended by then.
    QThread::msleep(500);
    add(u"ZTEST-DB1"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done > 0; }));
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(endsBeforeDone, 2);
    EXPECT_EQ(entriesAtDone, 10);
}

TEST_F(RunnerTest, ASiteEndedAndHandledBeforeTheNextAddLeavesTheLaterOneItsNumber)
{
    add(u"ZTEST"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done > 0; }));
    add(u"ZTEST-DB1"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done > 1; }));
    // The earlier site left the list, so the later one is number 1.
    EXPECT_EQ(first(u"Begin"_s, u"ZTEST-DB1"_s)->ID, 1);
    EXPECT_EQ(entriesAtDone, 10);
}

TEST_F(RunnerTest, TerminatedStopsARunningSiteWhichStillEnds)
{
    add(u"ZTEST-STUCK"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(u"Begin"_s) == 1; }));
    QElapsedTimer t;
    t.start();
    runner->SetTerminated(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done > 0; }));
    // Before yaz-ztest answers that search.
    EXPECT_LT(t.elapsed(), testsupport::kHangMs);
    EXPECT_EQ(kinds(u"ZTEST-STUCK"_s), (QStringList{u"ProfileLoaded"_s, u"Begin"_s, u"End"_s}));
    EXPECT_EQ(entriesAtDone, 0);
}

TEST_F(RunnerTest, ClearDuringASearchCancelsWaitsAndEndsEachSiteOnce)
{
    for (const QString &site : {u"ZTEST-STUCK"_s, u"ZTEST"_s, u"ZTEST-STUCK"_s})
        add(site);
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(u"Begin"_s, u"ZTEST-STUCK"_s) == 2; }));
    QElapsedTimer t;
    t.start();
    runner->Clear();
    // Before yaz-ztest answers those searches.
    EXPECT_LT(t.elapsed(), testsupport::kHangMs);
    EXPECT_EQ(runner->GetCount(), 0);
    EXPECT_EQ(runner->RecordList.Count(), 0);
    // Everything the workers said was delivered by Clear, each end once.
    EXPECT_EQ(count(u"End"_s, u"ZTEST-STUCK"_s), 2);
    EXPECT_EQ(count(u"End"_s, u"ZTEST"_s), 1);
    const size_t delivered = events.size();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done > 0; }));
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(events.size(), delivered);
}

TEST_F(RunnerTest, DestroyingTheRunnerDuringASearchStopsItsWorkers)
{
    add(u"ZTEST-STUCK"_s);
    add(u"ZTEST"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(u"Begin"_s, u"ZTEST-STUCK"_s) == 1; }));
    const size_t delivered = events.size();
    QElapsedTimer t;
    t.start();
    runner.reset();
    // Before yaz-ztest answers; nothing is told after that.
    EXPECT_LT(t.elapsed(), testsupport::kHangMs);
    testsupport::waitUntil([] { return false; }, 300);
    EXPECT_EQ(events.size(), delivered);
    EXPECT_EQ(done, 0);
}

TEST_F(RunnerTest, ClearOfSitesNeverStartedEndsThem)
{
    runner->QueryString = kQuery;
    for (const QString &name : {u"ZTEST"_s, u"ZTEST-DB1"_s}) {
        TSiteConnection site;
        site.HostName = name;
        runner->Add(site, {});
    }
    EXPECT_EQ(runner->GetCount(), 2);
    runner->Clear();
    EXPECT_EQ(runner->GetCount(), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(RunnerTest, WebSearchSitesRunOnTheirWorkerAndTheirFailuresAreReported)
{
    TSRU sru;
    sru.MaximumRecords = 3;
    runner->SRU = &sru;
    runner->SearchString1 = u"5"_s;
    runner->Attribute1 = u"4"_s;
    add(u"ZTEST-SRU"_s, server().port());
    add(u"CLOSED-SRU"_s, freeLoopbackPort());
    ASSERT_TRUE(testsupport::waitUntil([&] { return done > 0; }));
    EXPECT_EQ(done, 1);
    // The web search's own progress, then the three events that end a site.
    const QStringList site = kinds(u"ZTEST-SRU"_s);
    EXPECT_EQ(site.mid(0, 2), (QStringList{u"ProfileLoaded"_s, u"Begin"_s}))
        << site.join(u' ').toStdString();
    EXPECT_EQ(site.mid(site.size() - 3), (QStringList{u"GetRecordNumber"_s, u"Render"_s, u"End"_s}))
        << site.join(u' ').toStdString();
    const TZ3950ThrdEvent *end = first(u"End"_s, u"ZTEST-SRU"_s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Records, 3);
    EXPECT_GT(end->RecordCount, 3u);
    EXPECT_TRUE(end->isSRU);
    // The unreachable site's error reaches the handler with the site named.
    const TZ3950ThrdEvent *failure = first(u"ThreadException"_s, u"CLOSED-SRU"_s);
    ASSERT_TRUE(failure) << kinds(u"CLOSED-SRU"_s).join(u' ').toStdString();
    EXPECT_EQ(failure->ExceptionClass, u"ESRUError"_s);
    EXPECT_FALSE(failure->ExceptionMessage.isEmpty());
    EXPECT_EQ(entriesAtDone, 3);
}

TEST_F(RunnerTest, SearchesInARowEachGiveExactlyTheRecordsTheirSitesSent)
{
    // A search stopped on its way: the next ones run on the same threads.
    add(u"ZTEST-STUCK"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(u"Begin"_s) == 1; }));
    runner->SetTerminated(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done == 1; }));
    runner->Clear();
    runner->SetTerminated(false);

    events.clear();
    endedEntries = 0;
    add(u"ZTEST"_s);
    add(u"ZTEST-DB1"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done == 2; }));
    EXPECT_EQ(kinds(u"ZTEST"_s), zSearch(5));
    EXPECT_EQ(kinds(u"ZTEST-DB1"_s), zSearch(5));
    const QMap<QString, QStringList> before = entriesBySite();
    ASSERT_EQ(before.keys(), (QStringList{u"ZTEST"_s, u"ZTEST-DB1"_s}));
    ASSERT_EQ(before.value(u"ZTEST-DB1"_s).size(), 5);
    EXPECT_FALSE(before.value(u"ZTEST-DB1"_s).contains(QString()));

    // Another site, fewer records wanted.
    runner->Clear();
    events.clear();
    endedEntries = 0;
    runner->MaxRec = 2;
    add(u"ZTEST-DB1"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return done == 3; }));
    EXPECT_EQ(kinds(u"ZTEST-DB1"_s), zSearch(2));
    EXPECT_EQ(first(u"Begin"_s, u"ZTEST-DB1"_s)->ID, 1);
    EXPECT_EQ(first(u"End"_s, u"ZTEST-DB1"_s)->RecordCount, 5u);
    EXPECT_EQ(entriesBySite(), (QMap<QString, QStringList>{
                                   {u"ZTEST-DB1"_s, before.value(u"ZTEST-DB1"_s).mid(0, 2)}}));
}

} // namespace
