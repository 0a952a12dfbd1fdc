// The batch lookup's worker against Zebra on 127.0.0.1: the queries it sends
// (read in the server's log), what each value gives, the word filter, errors
// of a value and of the connection, the SRU variant and the cancel.

#include "search/BatchLookup.h"

#include "support/LookupCatalogue.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// One Zebra server is started for the whole suite, and its log accumulates across tests. Tests
// compare searches against a mark taken beforehand.
class BatchLookupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        http::GlobalInit();
        // When the start fails, s_zebra stays null, s_why receives the reason, and SetUp fails
        // every test with it.
        s_zebra = startLookupCatalogue(&s_why).release();
    }
    // Nulls the static pointer as it deletes the server.
    static void TearDownTestSuite() { delete std::exchange(s_zebra, nullptr); }

    void SetUp() override
    {
        if (!s_zebra)
            GTEST_FAIL() << s_why.toStdString();
    }

    TBatchLookupRequest request(const QStringList &values, const QString &index,
                                const QString &site = u"ZEBRA"_s)
    {
        TBatchLookupRequest r;
        r.Values = values;
        r.IndexValue = index;
        r.SiteName = site;
        // Every request carries the same three sites. CLOSED is a loopback port with no listener.
        // ZEBRASRU maps index 7 and 1003 to SRU index names, one mapping per line.
        r.ProfileTable = lookupSiteTable({LookupSite::z3950(u"ZEBRA"_s, s_zebra->port()),
                                          LookupSite::z3950(u"CLOSED"_s, freeLoopbackPort()),
                                          LookupSite::sru(u"ZEBRASRU"_s, lookupSruUrl(*s_zebra),
                                                          u"7=bath.isbn\n1003=dc.creator"_s)});
        return r;
    }

    // Runs a lookup to its end, on this thread's event loop.
    void run(TBatchLookupRequest r)
    {
        // The progress and value callbacks assert that they arrive on the application's thread,
        // not the worker's.
        lookup.OnProgress = [this](int i, int n) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            progress.append(u"%1/%2"_s.arg(i).arg(n));
        };
        lookup.OnStatus = [this](const QString &text, bool error) {
            status = text;
            statusError = error;
        };
        lookup.OnValue = [this](TBatchLookupValue &v) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            lines += v.Lines;
            hits.append(v.Hits);
            if (!v.Error.isEmpty())
                errors.append(v.Value + u": "_s + v.Error);
            for (int i = 0; i < v.Entries.Count(); ++i)
                ids.append(v.Entries.Objects(i)->BibID());
        };
        lookup.OnDone = [this](bool e) {
            done = true;
            endedWithErrors = e;
        };
        ASSERT_TRUE(lookup.Start(std::move(r)));
        QElapsedTimer t;
        t.start();
        // processEvents lets the worker's queued callbacks reach this thread. The loop ends at
        // OnDone, or at 60 seconds as a guard against a hang.
        while (!done && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(done);
    }

    // The searches the server has logged since the mark.
    QStringList searchesSince(qsizetype mark) const
    {
        // Each search logged since the suite began, with the mark dropping the earlier ones.
        return zebraSearches(s_zebra->log()).mid(mark);
    }
    qsizetype searchMark() const { return zebraSearches(s_zebra->log()).size(); }

    static inline ZebraServer *s_zebra = nullptr;
    static inline QString s_why;

    TBatchLookup lookup;
    QStringList progress;
    QStringList lines;
    QList<quint32> hits;
    QStringList errors;
    QStringList ids;
    QString status;
    bool statusError = false;
    bool done = false;
    bool endedWithErrors = false;
};

} // namespace

TEST(BatchLookupQuery, QuotesEachValueOnce)
{
    const struct
    {
        QString value;
        QString query;
    } cases[] = {
        {u"2070360024"_s, uR"(@attr 1=7 "2070360024")"_s},
        // "Exact match" puts quotes around the value: sent with one pair.
        {u"\"Le petit prince\""_s, uR"(@attr 1=7 "Le petit prince")"_s},
        {u"Titre : sous-titre"_s, uR"(@attr 1=7 "Titre sous-titre")"_s},
        {u"a \"b\" c"_s, uR"(@attr 1=7 "a \"b\" c")"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TBatchLookup::ValueQuery(u"7"_s, c.value), c.query) << c.value.toStdString();
}

TEST(BatchLookupQuery, ValueLinesEndAtTheLastLineBreak)
{
    EXPECT_EQ(TBatchLookup::ValueLines(u"a\nb\n"_s), QStringList({u"a"_s, u"b"_s}));
    EXPECT_EQ(TBatchLookup::ValueLines(u"a\r\n\r\nb"_s), QStringList({u"a"_s, u""_s, u"b"_s}));
    EXPECT_TRUE(TBatchLookup::ValueLines(QString()).isEmpty());
}

TEST_F(BatchLookupTest, EachValueGivesItsLinesAndAtMostMaxRecRecords)
{
    const qsizetype mark = searchMark();
    TBatchLookupRequest r = request({u"2070360024"_s, u"0000000000"_s}, u"7"_s);
    run(std::move(r));
    EXPECT_FALSE(endedWithErrors);
    // Each single-word value reaches the server's log without the quotes that ValueQuery puts
    // around it.
    EXPECT_EQ(searchesSince(mark),
              QStringList({u"@attr 1=7 2070360024"_s, u"@attr 1=7 0000000000"_s}));
    EXPECT_EQ(progress, QStringList({u"1/2"_s, u"2/2"_s}));
    EXPECT_EQ(lines, QStringList({u"2070360024\tLe petit prince / Antoine de "
                                  u"Saint-Exupéry. - Paris : Gallimard, 1999"_s}));
    // One Hits entry per value: the unknown ISBN still reports its count of 0 but adds no line.
    EXPECT_EQ(hits, QList<quint32>({1, 0}));
    EXPECT_EQ(ids, QStringList({u"prince-1999"_s}));

    // An author of 200 records: 20 fetched, the count kept.
    done = false;
    lines.clear();
    hits.clear();
    ids.clear();
    TBatchLookupRequest many = request({u"Dupont, Jean"_s}, u"1003"_s);
    // MaxRec limits the records fetched to 20, while Hits still carries the full count of 200.
    many.MaxRec = 20;
    run(std::move(many));
    EXPECT_EQ(hits, QList<quint32>({200}));
    EXPECT_EQ(lines.size(), 20);
    EXPECT_EQ(ids.size(), 20);
    EXPECT_TRUE(lines.value(0).startsWith(u"Dupont, Jean\tCahier "_s))
        << lines.value(0).toStdString();
}

TEST_F(BatchLookupTest, TheWordKeepsOrDropsRecordsByTheirFoldedText)
{
    // Half of the 200 were published in Paris.
    for (const bool exclude : {false, true}) {
        SCOPED_TRACE(exclude);
        // The fixture's members accumulate across runs, so each pass of the loop resets what it
        // checks.
        done = false;
        ids.clear();
        TBatchLookupRequest r = request({u"Dupont, Jean"_s}, u"1003"_s);
        r.MaxRec = 200;
        r.Word = u"paris"_s;
        r.Exclude = exclude;
        run(std::move(r));
        EXPECT_EQ(ids.size(), 100);
        for (const QString &id : std::as_const(ids))
            EXPECT_EQ(id.mid(5).toInt() % 2 == 1, !exclude) << id.toStdString();
    }
}

TEST_F(BatchLookupTest, AFailedValueIsSaidAndTheOthersStillRun)
{
    // A 3000-character value makes its own search fail, while the values before and after it still
    // run.
    const QString tooLong(3000, u'x');
    run(request({u"2070360024"_s, tooLong, u"nana"_s}, u"7"_s));
    EXPECT_TRUE(endedWithErrors);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(tooLong + u": "_s))
        << errors.first().right(80).toStdString();
    EXPECT_EQ(ids, QStringList({u"prince-1999"_s}));
    // Progress is reported for all three values, the failed one included.
    EXPECT_EQ(progress.size(), 3);
}

TEST_F(BatchLookupTest, AClosedPortEndsTheRunWithTheErrorInTheStatus)
{
    run(request({u"2070360024"_s}, u"7"_s, u"CLOSED"_s));
    EXPECT_TRUE(endedWithErrors);
    EXPECT_TRUE(statusError);
    // A connection failure ends the whole run, and the status names the host it tried.
    EXPECT_TRUE(status.startsWith(u"Error: 127.0.0.1 -> "_s)) << status.toStdString();
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(BatchLookupTest, TheSruVariantStopsAtABlankLineAndKeepsDroppedRecordsOut)
{
    TBatchLookupRequest r =
        request({u"Antoine"_s, u"Zola"_s, u""_s, u"Dupont"_s}, u"1003"_s, u"ZEBRASRU"_s);
    r.Word = u"london"_s;
    r.Exclude = true;
    run(std::move(r));
    EXPECT_FALSE(endedWithErrors) << errors.join(u'\n').toStdString();
    // Two values searched; the London edition left out of lines and list.
    EXPECT_EQ(progress, QStringList({u"1/4"_s, u"2/4"_s}));
    ids.sort();
    EXPECT_EQ(ids, QStringList({u"nana"_s, u"prince-1999"_s}));
    // (Zebra's SRU answer garbles letters outside ASCII: the lines are
    // compared up to them.)
    lines.sort();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).startsWith(u"nana\tNana / "_s)) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).startsWith(u"prince-1999\tLe petit prince / Antoine de Saint-Exup"_s))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith(u". - Paris : Gallimard, 1999"_s))
        << lines.at(1).toStdString();
}

TEST_F(BatchLookupTest, CancelStopsBetweenValuesWhileTheCallerRuns)
{
    // 500 identical values with MaxRec 1 keep each search short while leaving the run long enough
    // to cancel midway.
    QStringList values;
    for (int i = 0; i < 500; ++i)
        values.append(u"Dupont, Jean"_s);
    TBatchLookupRequest r = request(values, u"1003"_s);
    r.MaxRec = 1;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    lookup.OnValue = {};
    // Cancelled from the third value on, once the caller's timer has ticked
    // while the worker runs.
    int stoppedAt = 0;
    lookup.OnProgress = [&](int i, int) {
        progress.append(QString::number(i));
        // The cancel comes only after a timer tick, which shows this thread's event loop ran while
        // the worker searched. stoppedAt guards against cancelling twice.
        if (i >= 3 && ticks > 0 && stoppedAt == 0) {
            stoppedAt = i;
            lookup.Cancel();
        }
    };
    lookup.OnDone = [&](bool) { done = true; };
    ASSERT_TRUE(lookup.Start(std::move(r)));
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(done);
    ASSERT_GT(stoppedAt, 0);
    EXPECT_GT(ticks, 0);
    // However far the worker got before it saw the stop, nothing past the
    // value on which it was cancelled reaches the caller.
    EXPECT_LT(stoppedAt, 500);
    // A progress count equal to stoppedAt means no progress for a later value reached the caller
    // after Cancel.
    EXPECT_EQ(progress.size(), stoppedAt);
    EXPECT_EQ(progress.last(), QString::number(stoppedAt));
}
