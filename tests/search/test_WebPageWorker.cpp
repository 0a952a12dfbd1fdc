// The page worker: OAI-PMH harvests from a repository of our own on
// 127.0.0.1 (packets, resumption tokens, error answers, failures, Stop
// during a slow packet while the GUI thread's timer ticks) and an SRU
// search against yaz-ztest, its reports arriving on the caller's thread.

#include "search/WebPageWorker.h"

#include "support/CatalogueServers.h"
#include "support/HostileInputs.h"
#include "support/HttpTestServer.h"
#include "support/OaiRepository.h"
#include "support/TestSupport.h"
#include "support/TrickleServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// What a harvest reported, in order.
struct Harvest
{
    TWebPageWorker worker;
    QStringList tokens;
    QStringList packets;
    QString error;
    bool done = false;
    bool onCallersThread = true;
    // Whether a packet is taken as soon as it arrives, as the window does
    // once it has imported it.
    bool takesPackets = true;

    Harvest()
    {
        http::GlobalInit();
        worker.OnOaiPacket = [this](int number, const QString &xml, const QString &token) {
            onCallersThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
            EXPECT_EQ(number, packets.size() + 1);
            packets.append(xml);
            tokens.append(token);
            if (takesPackets)
                worker.OaiPacketTaken();
        };
        worker.OnOaiDone = [this](const QString &e) {
            onCallersThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
            error = e;
            done = true;
        };
    }

    bool start(const HttpTestServer &server, TOaiJob job = {})
    {
        job.BaseURL = server.baseUrl() + u"oai?"_s;
        if (job.Verb.isEmpty())
            job.Verb = u"ListRecords"_s;
        job.Http.timeoutMs = kHangMs;
        return worker.StartOai(job);
    }

    bool run(const HttpTestServer &server, TOaiJob job = {})
    {
        return start(server, job) && waitUntil([this] { return done; }, kHangMs);
    }
};

TOaiJob oaiJob(const QString &base, const QString &verb, const QString &prefix, const QString &set,
               const QString &token = {})
{
    TOaiJob job;
    job.BaseURL = base;
    job.Verb = verb;
    job.MetadataPrefix = prefix;
    job.Set = set;
    job.ResumptionToken = token;
    return job;
}

QString decodedItem(const HttpRequest &r, const QString &key)
{
    return r.query().queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

TEST(OaiRequest, ThePacketAddress)
{
    struct Case
    {
        const char *what;
        TOaiJob job;
        QString token;
        QString url;
    } cases[] = {
        {"first packet",
         oaiJob(u"http://h/oai?"_s, u"ListRecords"_s, u"marcxml"_s, u"music"_s),
         {},
         u"http://h/oai?verb=ListRecords&metadataPrefix=marcxml&set=music"_s},
        {"no set",
         oaiJob(u"http://h/oai?"_s, u"ListRecords"_s, u"marcxml"_s, {}),
         {},
         u"http://h/oai?verb=ListRecords&metadataPrefix=marcxml"_s},
        {"a token: verb and token only, encoded whole",
         oaiJob(u"http://h/oai?"_s, u"ListRecords"_s, u"marcxml"_s, u"music"_s), u"a&b+c/d= e"_s,
         u"http://h/oai?verb=ListRecords&resumptionToken=a%26b%2Bc%2Fd%3D%20e"_s},
        {"no verb: the base alone", oaiJob(u"http://h/oai?"_s, {}, u"marcxml"_s, u"music"_s),
         u"t"_s, u"http://h/oai?"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.job.PacketURL(c.token), c.url);
    }
}

TEST(OaiRequest, WhatAnAnswerSays)
{
    struct Case
    {
        const char *what;
        QByteArray xml;
        bool wellFormed;
        QString token;
        QString errorCode;
    } cases[] = {
        {"a token with its attributes, entities decoded",
         oaiPacket({u"1"_s}, u"<resumptionToken cursor=\"0\" completeListSize=\"9\">"
                             u"a&amp;b+c/d=</resumptionToken>"_s),
         true,
         u"a&b+c/d="_s,
         {}},
        {"an empty token element ends the list",
         oaiPacket({u"1"_s}, u"<resumptionToken/>"_s),
         true,
         {},
         {}},
        {"no token element", oaiPacket({u"1"_s}, {}), true, {}, {}},
        {"an error",
         oaiError(u"badResumptionToken"_s, u"The token is gone"_s),
         true,
         {},
         u"badResumptionToken"_s},
        {"an error element inside a harvested record is data",
         QByteArray(oaiPacket({u"1"_s}, u"<resumptionToken>t2</resumptionToken>"_s))
             .replace("</subfield></datafield>",
                      "</subfield><error code=\"x\">data</error></datafield>"),
         true,
         u"t2"_s,
         {}},
        {"an OAI error element below the root's children is not the protocol's",
         QByteArray(oaiPacket({u"1"_s}, u"<error code=\"inner\">data</error>"_s)),
         true,
         {},
         {}},
        {"an error child of the root in another namespace",
         "<?xml version=\"1.0\"?><OAI-PMH xmlns=\"http://www.openarchives.org/OAI/2.0/\">"
         "<x:error xmlns:x=\"urn:other\" code=\"x\">no</x:error><ListRecords/></OAI-PMH>",
         true,
         {},
         {}},
        {"not XML", "<html><body>Oops", false, {}, {}},
        {"nothing", "", false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TOaiAnswer a = TOaiAnswer::Read(QString::fromUtf8(c.xml));
        EXPECT_EQ(a.WellFormed, c.wellFormed);
        EXPECT_EQ(a.ResumptionToken, c.token);
        EXPECT_EQ(a.IsError, !c.errorCode.isEmpty());
        EXPECT_EQ(a.ErrorCode, c.errorCode);
        if (!c.wellFormed) {
            EXPECT_FALSE(a.ParseError.isEmpty());
        }
    }
    EXPECT_EQ(
        TOaiAnswer::Read(QString::fromUtf8(oaiError(u"badArgument"_s, u"No set"_s))).ErrorText,
        u"No set"_s);
}

TEST(OaiHarvest, ThreePacketsFollowTheTokensToTheEmptyOne)
{
    HttpTestServer server([](const HttpRequest &r) {
        const QString token = decodedItem(r, u"resumptionToken"_s);
        if (token.isEmpty())
            return HttpReply::text(
                oaiPacket({u"1"_s, u"2"_s}, u"<resumptionToken>a&amp;b+c/d=</resumptionToken>"_s));
        if (token == u"a&b+c/d="_s)
            return HttpReply::text(
                oaiPacket({u"3"_s}, u"<resumptionToken>second</resumptionToken>"_s));
        if (token == u"second"_s)
            return HttpReply::text(oaiPacket({u"4"_s}, u"<resumptionToken/>"_s));
        return HttpReply::text(oaiError(u"badResumptionToken"_s, token));
    });
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    Harvest h;
    ASSERT_TRUE(h.run(server, oaiJob({}, {}, u"marcxml"_s, {})));
    EXPECT_TRUE(h.error.isEmpty()) << h.error.toStdString();
    EXPECT_EQ(h.packets.size(), 3);
    EXPECT_EQ(h.tokens, (QStringList{u"a&b+c/d="_s, u"second"_s, QString()}));
    EXPECT_TRUE(h.onCallersThread);

    const QList<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(decodedItem(requests[0], u"metadataPrefix"_s), u"marcxml"_s);
    // The token reaches the server whole, and with it only the verb.
    EXPECT_EQ(decodedItem(requests[1], u"resumptionToken"_s), u"a&b+c/d="_s);
    for (const HttpRequest &r : requests.mid(1)) {
        QStringList keys;
        for (const auto &item : r.query().queryItems())
            keys.append(item.first);
        EXPECT_EQ(keys, (QStringList{u"verb"_s, u"resumptionToken"_s}));
    }
}

TEST(OaiHarvest, AHarvestStartsFromTheTokenItIsGiven)
{
    HttpTestServer server([](const HttpRequest &) {
        return HttpReply::text(oaiPacket({u"9"_s}, u"<resumptionToken></resumptionToken>"_s));
    });
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    Harvest h;
    ASSERT_TRUE(h.run(server, oaiJob({}, {}, u"marcxml"_s, {}, u"from here"_s)));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(decodedItem(server.requests()[0], u"resumptionToken"_s), u"from here"_s);
    EXPECT_EQ(h.packets.size(), 1);
}

TEST(OaiHarvest, AFailureEndsTheHarvestWithItsMessageAfterThePacketsRead)
{
    struct Case
    {
        const char *what;
        HttpReply second;
        QString message; // a part of the error
    } cases[] = {
        {"an error answer", HttpReply::text(oaiError(u"badResumptionToken"_s, u"Expired"_s)),
         u"badResumptionToken Expired"_s},
        {"not XML", HttpReply::text("<html>Service unavailable", "text/html"), u"not XML"_s},
        {"status 500", HttpReply::error(500, "Internal Server Error"), u"HTTP error: "_s},
        {"connection closed", HttpReply::closed(), u"HTTP error: "_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HttpTestServer server([&c](const HttpRequest &r) {
            if (decodedItem(r, u"resumptionToken"_s).isEmpty())
                return HttpReply::text(
                    oaiPacket({u"1"_s}, u"<resumptionToken>t</resumptionToken>"_s));
            return c.second;
        });
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        Harvest h;
        ASSERT_TRUE(h.run(server));
        EXPECT_EQ(h.packets.size(), 1);
        EXPECT_TRUE(h.error.contains(c.message)) << h.error.toStdString();
    }
}

TEST(OaiHarvest, StopDuringASlowPacketAbortsItWhileTheCallersTimerTicks)
{
    std::atomic<int> served = 0;
    Gate secondAsked;
    Gate harvestEnded;
    HttpTestServer server([&](const HttpRequest &) {
        const int n = ++served;
        // The second packet stays under way until the harvest has ended,
        // however late the caller's thread gets to the first one.
        if (n == 2) {
            secondAsked.open();
            harvestEnded.wait();
        }
        return HttpReply::text(oaiNumberedPacket(n, u"next"_s));
    });
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    Harvest h;
    // Opened before the worker and the server go, whatever the test's end.
    const auto opened = qScopeGuard([&] {
        secondAsked.open();
        harvestEnded.open();
    });
    // Stop is pressed once the second packet has been asked for and the
    // caller's timer has ticked ten times since: the caller's thread runs
    // while a transfer is under way.
    int ticks = 0;
    int ticksAtSecond = -1;
    bool stopped = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (stopped || !secondAsked.isOpen())
            return;
        if (ticksAtSecond < 0) {
            ticksAtSecond = ticks;
        } else if (ticks >= ticksAtSecond + 10) {
            h.worker.Stop();
            stopped = true;
        }
    });
    timer.start(20);
    // The job's own deadline is far beyond what the stop takes.
    TOaiJob job;
    job.Http.idleTimeoutMs = 0;
    ASSERT_TRUE(h.start(server, job));
    const bool done = waitUntil([&h] { return h.done; }, kHangMs);
    harvestEnded.open();
    ASSERT_TRUE(done);
    EXPECT_TRUE(h.error.isEmpty()) << h.error.toStdString();
    // The packet under way is dropped with its transfer; no further one is
    // asked for.
    EXPECT_EQ(h.packets.size(), 1);
    EXPECT_EQ(served, 2);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(h.worker.Running());
}

// A repository that gives a token it gave before would be harvested for
// ever: the packet is kept and the harvest ends with a message naming the
// repository and the token.
TEST(OaiHarvest, ATokenGivenAgainEndsTheHarvestWithItsMessage)
{
    const struct
    {
        const char *what;
        QStringList tokens; // the token of each packet, in turn
    } cases[] = {
        {"the same token", {u"same"_s, u"same"_s}},
        {"a cycle of two", {u"a"_s, u"b"_s, u"a"_s}},
        {"the token the harvest started from", {u"start"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> served = 0;
        HttpTestServer server([&served, &c](const HttpRequest &) {
            const int n = served++;
            return HttpReply::text(
                oaiPacket({QString::number(n)}, u"<resumptionToken>"_s +
                                                    c.tokens.at(qMin(n, int(c.tokens.size()) - 1)) +
                                                    u"</resumptionToken>"_s));
        });
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        Harvest h;
        TOaiJob job;
        if (c.tokens.size() == 1)
            job.ResumptionToken = c.tokens.first();
        ASSERT_TRUE(h.run(server, job));
        EXPECT_EQ(h.packets.size(), c.tokens.size());
        EXPECT_EQ(server.requests().size(), c.tokens.size());
        EXPECT_TRUE(h.error.contains(
            u"gave the resumption token \"%1\" a second time"_s.arg(c.tokens.last())))
            << h.error.toStdString();
        EXPECT_TRUE(h.error.contains(server.baseUrl())) << h.error.toStdString();
        EXPECT_TRUE(h.tokens.last().isEmpty());
    }
}

// A repository faster than the window's import: the harvest fetches two
// packets ahead and waits; each packet taken lets one more come; Stop ends
// the wait.
TEST(OaiHarvest, TheHarvestFetchesNoFurtherAheadThanTheWindowTakes)
{
    std::atomic<int> served = 0;
    HttpTestServer server([&served](const HttpRequest &) {
        const int n = ++served;
        return HttpReply::text(oaiNumberedPacket(n, u"t"_s));
    });
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    Harvest h;
    h.takesPackets = false;
    ASSERT_TRUE(h.start(server));
    ASSERT_TRUE(
        waitUntil([&h] { return h.packets.size() == TWebPageWorker::OaiPacketsAhead; }));
    // A harvest that did not wait would ask for more at once (a fast server
    // gave hundreds of packets in this time).
    EXPECT_FALSE(waitUntil([&served] { return served > TWebPageWorker::OaiPacketsAhead; }, 500));
    h.worker.OaiPacketTaken();
    ASSERT_TRUE(waitUntil([&h] { return h.packets.size() == 3; }));
    EXPECT_FALSE(waitUntil([&served] { return served > 3; }, 300));
    h.worker.Stop();
    ASSERT_TRUE(waitUntil([&h] { return h.done; }));
    EXPECT_TRUE(h.error.isEmpty()) << h.error.toStdString();
    EXPECT_EQ(served, 3);
}

TEST(SruPages, ASearchOnTheWorkerGivesTheServersCountAndItsEntries)
{
    YazZtestServer server;
    QString why;
    if (!server.start(&why))
        GTEST_FAIL() << why.toStdString();
    http::GlobalInit();
    // yaz-ztest's count comes from the term.
    const ProgramResult count = runProgram(
        u"yaz-url"_s, {server.baseUrl() + u"Default?version=1.1&operation=searchRetrieve&query="
                                          u"%22programming%22&maximumRecords=0"_s});
    static const QRegularExpression number(u"numberOfRecords>(\\d+)<"_s);
    const auto m = number.match(QString::fromUtf8(count.out));
    ASSERT_TRUE(m.hasMatch());
    const int hits = m.captured(1).toInt();
    ASSERT_GT(hits, 12);

    // Pages of three records up to a maximum of ten: ten entries; with four
    // entries listed before, which count towards the maximum, six.
    struct Case
    {
        int listedBefore;
        int entries;
    } cases[] = {{0, 10}, {4, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listedBefore);
        TWebPageWorker worker;
        TSruJob job;
        job.Site.HostName = u"LOCALSRU"_s;
        job.Site.PreferredSyntax = u"XML"_s;
        job.URL = server.baseUrl() +
                  u"Default?version=1.1&operation=searchRetrieve&query=@QUERY@"
                  u"&maximumRecords=3&startRecord=@STARTPOS@&recordSchema=marcxml"_s;
        job.SearchString1 = u"programming"_s;
        job.MaximumRecords = 10;
        job.ListedBefore = c.listedBefore;
        job.Http.timeoutMs = 10000;
        QList<TSruProgress> pages;
        quint32 counted = 0;
        int entries = -1;
        QString error;
        bool onCallersThread = true;
        const auto here = [&] {
            onCallersThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        worker.OnSruRecordNumber = [&](const TSruProgress &p) {
            here();
            counted = p.NumberOfRecords;
        };
        worker.OnSruPage = [&](const TSruProgress &p) {
            here();
            pages.append(p);
        };
        bool done = false;
        worker.OnSruDone = [&](TRecordList &list, const TSruProgress &, const QString &e) {
            here();
            entries = list.Count();
            error = e;
            done = true;
        };
        ASSERT_TRUE(worker.StartSru(job));
        EXPECT_FALSE(worker.StartSru(job)); // one job at a time
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(counted, quint32(hits));
        EXPECT_EQ(entries, c.entries);
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_EQ(pages.last().Entries, c.entries + c.listedBefore);
        EXPECT_TRUE(pages.last().ActiveURL.contains(u"programming"_s));
        EXPECT_TRUE(onCallersThread);
    }
}

namespace {

TSruJob sruJob(const QString &base, quint32 maximum)
{
    TSruJob job;
    job.Site.HostName = u"LOCALSRU"_s;
    job.Site.PreferredSyntax = u"XML"_s;
    job.URL = base + u"sru?version=1.1&operation=searchRetrieve&query=@QUERY@"
                     u"&maximumRecords=1&startRecord=@STARTPOS@&recordSchema=marcxml"_s;
    job.SearchString1 = u"x"_s;
    job.MaximumRecords = maximum;
    job.Http.timeoutMs = 10000;
    return job;
}

// What an SRU search on the worker reported.
struct SruRun
{
    TWebPageWorker worker;
    int pageReports = 0;
    int entries = -1;
    QString error;
    bool done = false;

    SruRun()
    {
        http::GlobalInit();
        worker.OnSruPage = [this](const TSruProgress &) { ++pageReports; };
        worker.OnSruDone = [this](TRecordList &list, const TSruProgress &, const QString &e) {
            entries = list.Count();
            error = e;
            done = true;
        };
    }
};

} // namespace

// A server that gives the same record on every page is asked twice, not
// up to the maximum.
TEST(SruPages, APageOfNoNewRecordEndsTheSearch)
{
    HttpTestServer server([](const HttpRequest &) {
        return HttpReply::text(hostile::sruOneRecordPage(u"50"_s, u"1"_s));
    });
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    SruRun run;
    ASSERT_TRUE(run.worker.StartSru(sruJob(server.baseUrl(), 40)));
    ASSERT_TRUE(waitUntil([&run] { return run.done; }));
    EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(run.entries, 2); // the page that repeats is listed as it came
    EXPECT_EQ(server.requests().size(), 2);
}

// Four billion hits, one record a page: while the window is busy the
// reports fold into one, so that the window is not buried under them, and
// Stop then ends the search with every record read.
TEST(SruPages, ReportsFoldWhileTheWindowIsBusyAndStopEndsTheSearch)
{
    std::atomic<int> served = 0;
    HttpTestServer server([&served](const HttpRequest &r) {
        ++served;
        return HttpReply::text(
            hostile::sruOneRecordPage(u"4000000000"_s, decodedItem(r, u"startRecord"_s)));
    });
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    SruRun run;
    ASSERT_TRUE(run.worker.StartSru(sruJob(server.baseUrl(), 100000)));
    // The window's thread busy elsewhere while pages come. The worker asks
    // for a page once it has read the one before: the 201st request tells
    // that 200 pages are read (the page under way may be dropped by Stop).
    for (int waited = 0; served < 201 && waited < testsupport::kHangMs; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(served, 201);
    ASSERT_TRUE(waitUntil([&run] { return run.pageReports > 0; }));
    run.worker.Stop();
    ASSERT_TRUE(waitUntil([&run] { return run.done; }));
    EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    // Hundreds of pages, a few reports (the busy spell's folded into one).
    EXPECT_LE(run.pageReports, served / 4);
    EXPECT_GE(run.entries, 200);
    EXPECT_LE(served, run.entries + 1);
}

// A page that trickles in is aborted by Stop at once, not at the end of
// the request's deadline.
TEST(SruPages, StopAbortsAPageUnderWay)
{
    using namespace std::chrono_literals;
    const QByteArray page = hostile::sruOneRecordPage(u"10"_s, u"1"_s);
    TrickleServer server("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                             QByteArray::number(page.size()) + "\r\n\r\n" + page,
                         100ms);
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    SruRun run;
    TSruJob job = sruJob(server.baseUrl(), 10);
    job.Http.timeoutMs = 600000;
    ASSERT_TRUE(run.worker.StartSru(job));
    ASSERT_TRUE(waitUntil([&server] { return server.bytesSent() > 0; }));
    QElapsedTimer timer;
    timer.start();
    run.worker.Stop();
    ASSERT_TRUE(waitUntil([&run] { return run.done; }, 60000));
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(run.entries, 0);
    EXPECT_LT(server.bytesSent(), page.size());
}

TEST(SruPages, AnUnreachableServerEndsWithItsMessage)
{
    http::GlobalInit();
    TWebPageWorker worker;
    TSruJob job;
    job.Site.HostName = u"LOCALSRU"_s;
    job.Site.PreferredSyntax = u"XML"_s;
    job.URL = u"http://127.0.0.1:%1/Default?operation=searchRetrieve&query=@QUERY@"_s.arg(
        freeLoopbackPort());
    job.SearchString1 = u"x"_s;
    job.MaximumRecords = 5;
    QString error;
    bool done = false;
    worker.OnSruDone = [&](TRecordList &, const TSruProgress &p, const QString &e) {
        error = e;
        done = true;
        EXPECT_FALSE(p.ActiveURL.isEmpty());
    };
    ASSERT_TRUE(worker.StartSru(job));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SruExplain, TheIndexItemsOfAnExplainAnswer)
{
    const QString xml =
        u"<zs:explainResponse xmlns:zs=\"http://www.loc.gov/zing/srw/\"><zs:record>"
        u"<zs:recordData><explain xmlns=\"http://explain.z3950.org/dtd/2.0/\"><indexInfo>"
        u"<set name=\"dc\"/><index><title>Title</title><map><name set=\"dc\">title</name>"
        u"</map></index><index id=\"bath.isbn\"><title>ISBN</title></index>"
        u"<index><title>Author</title><map><name set=\"dc\">creator</name></map></index>"
        u"</indexInfo></explain></zs:recordData></zs:record></zs:explainResponse>"_s;
    EXPECT_EQ(SruExplainIndexes(xml), (QStringList{u"Author : dc.creator"_s, u"ISBN : bath.isbn"_s,
                                                   u"Title : dc.title"_s}));
    EXPECT_TRUE(SruExplainIndexes(u"<no"_s).isEmpty());
}
