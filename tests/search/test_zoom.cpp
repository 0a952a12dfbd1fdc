// The ZOOM binding against real servers on 127.0.0.1: yaz-ztest, a port
// that nothing listens on and one that never answers.

#include "search/zoom.h"

#include "support/CatalogueServerTest.h"
#include "support/CutZ3950Server.h"
#include "support/HttpsTestServer.h"
#include "support/TrickleServer.h"

#include <QElapsedTimer>

#include "support/PrintQt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// A fixture whose tests share the suite's yaz-ztest server; each test opens a connection of its
// own on it.
class ZoomTest : public YazZtestSuite
{
protected:
    // The database and the USMARC syntax are set before Connect. ASSERT_TRUE in a helper returns
    // only from the helper, so a test that calls it goes on after a failed connect.
    static void open(TZoom::Connection &c, const QByteArray &database)
    {
        c.SetOption("databaseName", database);
        c.SetOption("preferredRecordSyntax", "usmarc");
        ASSERT_TRUE(c.Connect(server().host(), server().port()))
            << c.LastError().Text().toStdString();
    }
};

// Sets the flag from another thread after a while.
class CancelLater
{
public:
    // The thread starts at once and sleeps ms before setting the flag. The destructor joins it, so
    // the scope that holds a CancelLater lasts at least ms. The flag is taken by reference and
    // must outlive the object.
    CancelLater(std::atomic<bool> &flag, int ms)
        : m_thread([&flag, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            flag = true;
        })
    {}
    ~CancelLater() { m_thread.join(); }

private:
    std::thread m_thread;
};

TEST_F(ZoomTest, SearchesAndFetchesRecordsInTheAskedForm)
{
    TZoom::Connection c;
    // With a count of 20, indexes 0 and 19 come from the records that came with the search, while
    // 30 and 56 each need a fetch of their own.
    c.SetOption("count", "20");
    open(c, "Default");
    // The test expects as many hits as the number in the term, here 57.
    const auto set = c.SearchPqf("@attr 1=4 57");
    ASSERT_FALSE(c.LastError()) << c.LastError().Text().toStdString();
    EXPECT_EQ(set->Size(), 57u);

    // The first 20 came with the search; record 30 is fetched on its own.
    for (size_t i : {size_t(0), size_t(19), size_t(30), size_t(56)}) {
        SCOPED_TRACE(i);
        QByteArray bytes;
        TZoom::Error error;
        ASSERT_TRUE(set->Record(i, "raw", bytes, error, 10)) << error.Text().toStdString();
        // ISO 2709: the length in the leader is the length YAZ gave.
        EXPECT_EQ(bytes.left(5).toInt(), bytes.size());
        // A raw record must end with the ISO 2709 record terminator.
        EXPECT_TRUE(bytes.endsWith('\x1d'));
        // The 24-byte leader of the raw form is kept so the rendered form can be checked to start
        // with the same leader on a line of its own.
        const QByteArray leader = bytes.left(24);
        ASSERT_TRUE(set->Record(i, "render", bytes, error));
        EXPECT_TRUE(bytes.startsWith(leader + '\n')) << bytes.toStdString();
        // A rendered line for the 245 field shows that the fields were rendered, not only the
        // leader.
        EXPECT_TRUE(bytes.contains("\n245 ")) << bytes.toStdString();
    }
}

TEST_F(ZoomTest, ReportsTheServersDiagnostics)
{
    struct Case
    {
        QByteArray database, query;
        int code;
        QString message;
    };
    // Each case pairs a database and a query with the code and message the server must send back.
    const Case cases[] = {
        {"nope", "@attr 1=4 5", 109, u"Database unavailable"_s},
        {"Default", "@attr 1=4 @and", 10010, u"Invalid query"_s},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.database.toStdString() + " " + k.query.toStdString());
        // A fresh connection for each case.
        TZoom::Connection c;
        open(c, k.database);
        const auto set = c.SearchPqf(k.query);
        const TZoom::Error e = c.LastError();
        EXPECT_EQ(e.Code, k.code);
        EXPECT_EQ(e.Message, k.message);
        // A failed search still hands back a set, which is then dereferenced; it is empty.
        EXPECT_EQ(set->Size(), 0u);
    }
}

TEST_F(ZoomTest, ARecordTheServerRefusesIsItsOwnDiagnostic)
{
    TZoom::Connection c;
    open(c, "Default");
    // The syntax is changed after connecting and before the search. The refusal then shows on the
    // record fetch, not on the search.
    c.SetOption("preferredRecordSyntax", "grs-1");
    const auto set = c.SearchPqf("@attr 1=4 2");
    ASSERT_FALSE(c.LastError());
    QByteArray bytes;
    TZoom::Error error;
    EXPECT_FALSE(set->Record(0, "render", bytes, error));
    EXPECT_EQ(error.Code, 14);
    EXPECT_EQ(error.DiagSet, u"Bib-1"_s);
    // The connection itself is fine.
    EXPECT_FALSE(c.LastError());
}

TEST(Zoom, AClosedPortFailsToConnect)
{
    TZoom::Connection c;
    // freeLoopbackPort closes its socket again, so nothing listens on the port and the connect is
    // refused. Cancelled stays false because no cancel flag was set.
    EXPECT_FALSE(c.Connect("127.0.0.1", freeLoopbackPort()));
    EXPECT_FALSE(c.Cancelled());
    EXPECT_EQ(c.LastError().Code, 10000);
    EXPECT_EQ(c.LastError().Message, u"Connect failed"_s);
}

TEST(Zoom, AServerThatNeverAnswersTimesOut)
{
    SilentListener silent;
    ASSERT_TRUE(silent.isListening());
    TZoom::Connection c;
    // A one-second idle time-out. The 5000 ms bound leaves room for the connect's own overhead.
    c.SetOption("timeout", "1");
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(c.Connect("127.0.0.1", silent.port()));
    EXPECT_EQ(c.LastError().Code, 10007);
    EXPECT_LT(t.elapsed(), 5000);
}

// A server that answers a byte now and then never reaches the idle
// time-out: the exchange ends at its deadline, which the error names.
TEST(Zoom, AServerThatTricklesItsAnswerEndsAtTheDeadline)
{
    using namespace std::chrono_literals;
    // The start of an answer whose length says 4 KB more will come.
    TrickleServer server(QByteArray("\xB5\x82\x10\x00", 4) + QByteArray(4096, '\x01'), 200ms);
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    TZoom::Connection c;
    // The idle time-out of 30 s is far above the 1 s deadline, so only the deadline can end the
    // exchange. The 25000 ms bound then shows that the idle time-out did not.
    c.SetOption("timeout", "30");
    c.SetDeadline(1);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(c.Connect("127.0.0.1", server.port()));
    EXPECT_LT(timer.elapsed(), 25000);
    // The server must have sent something, so the deadline passed while bytes were still coming.
    EXPECT_GT(server.bytesSent(), 0);
    const TZoom::Error e = c.LastError();
    EXPECT_TRUE(e.Text().contains(u"no complete answer within 1 s"_s)) << e.Text().toStdString();
    EXPECT_FALSE(c.Cancelled());
}

TEST(Zoom, AConnectionResetAfterTheSearchIsSaidAsSuch)
{
    CutZ3950Server cut;
    // The set size checked below is 25, the number given to start.
    ASSERT_TRUE(cut.start(25));
    TZoom::Connection c;
    c.SetOption("databaseName", "Default");
    c.SetOption("preferredRecordSyntax", "usmarc");
    // The idle time-out must not be what ends it.
    c.SetOption("timeout", "30");
    ASSERT_TRUE(c.Connect(cut.host(), cut.port())) << c.LastError().Text().toStdString();
    const auto set = c.SearchPqf("@attr 1=4 jardin");
    ASSERT_FALSE(c.LastError()) << c.LastError().Text().toStdString();
    EXPECT_EQ(set->Size(), 25u);
    QByteArray bytes;
    TZoom::Error error;
    // The fetch fails, and the loss shows on the connection's LastError. Its text ends with the
    // local strerror wording for ECONNRESET, so the check does not depend on the platform's
    // wording.
    EXPECT_FALSE(set->Record(0, "raw", bytes, error, 10));
    const TZoom::Error lost = c.LastError();
    EXPECT_EQ(lost.Code, 10004) << lost.Text().toStdString(); // connection lost
    EXPECT_TRUE(lost.Text().endsWith(QString::fromLocal8Bit(std::strerror(ECONNRESET))))
        << lost.Text().toStdString();
}

TEST(Zoom, ACancelEndsAConnectWithinASlice)
{
    SilentListener silent;
    ASSERT_TRUE(silent.isListening());
    std::atomic<bool> cancel = false;
    TZoom::Connection c;
    c.SetCancelFlag(&cancel);
    // A time-out that only a hang reaches.
    c.SetOption("timeout", QByteArray::number(kHangMs / 1000));
    QElapsedTimer t;
    t.start();
    {
        // The braces join the canceller's thread before Cancelled is read, so the flag has been
        // set by then.
        CancelLater later(cancel, 200);
        EXPECT_FALSE(c.Connect("127.0.0.1", silent.port()));
    }
    EXPECT_TRUE(c.Cancelled());
    // The cancel ended it before the time-out.
    EXPECT_LT(t.elapsed(), kHangMs);
}

TEST_F(ZoomTest, ACancelEndsASlowSearch)
{
    std::atomic<bool> cancel = false;
    TZoom::Connection c;
    c.SetCancelFlag(&cancel);
    // yaz-ztest answers only at the hang deadline.
    open(c, "Default?search-delay=" + QByteArray::number(kHangMs / 1000));
    QElapsedTimer t;
    t.start();
    {
        CancelLater later(cancel, 200);
        const auto set = c.SearchPqf("@attr 1=4 5");
        // A cancelled search hands back an empty set.
        EXPECT_EQ(set->Size(), 0u);
    }
    EXPECT_TRUE(c.Cancelled());
    // Before yaz-ztest answers.
    EXPECT_LT(t.elapsed(), kHangMs);
}

} // namespace

TEST(Zoom, ZebraServesScansAndConvertsTheRecordsATestMakes)
{
    QString why;
    // The records are made in MARC-8, so Zebra is started with that charset and the rendering
    // below must convert it to UTF-8.
    const QByteArray records = makeMarcRecords("00000nam a2200000 a 4500\n"
                                               "001 rec1\n"
                                               "245 10 $a Café computing $b a primer\n"
                                               "100 1  $a Dvořák, Antonín\n"
                                               "\n"
                                               "00000nam a2200000 a 4500\n"
                                               "001 rec2\n"
                                               "245 10 $a Computer networks\n"
                                               "\n",
                                               u"marc8"_s, &why);
    ASSERT_FALSE(records.isEmpty()) << why.toStdString();
    ZebraServer zebra;
    if (!zebra.start(records, u"marc-8"_s, &why))
        GTEST_FAIL() << why.toStdString();

    TZoom::Connection c;
    c.SetOption("databaseName", "Default");
    c.SetOption("preferredRecordSyntax", "usmarc");
    c.SetOption("number", "3");
    ASSERT_TRUE(c.Connect(zebra.host(), zebra.port()));
    const auto set = c.SearchPqf(R"(@attr 1=4 "computing")");
    // Only rec1 has "computing" in its title.
    ASSERT_EQ(set->Size(), 1u) << c.LastError().Text().toStdString();
    QByteArray bytes;
    TZoom::Error error;
    // The charset option asks for MARC-8 to be converted to UTF-8 in the rendered text.
    ASSERT_TRUE(set->Record(0, "render;charset=marc8,utf8", bytes, error));
    // Zebra rewrites the leader; the fields are yaz-marcdump's own decoding.
    const QByteArray oracle = marcdumpLines(records, u"marc8"_s);
    // Drops the first line (the leader that Zebra rewrites) and keeps the field lines.
    const QByteArray fields = bytes.mid(bytes.indexOf('\n') + 1);
    // Only the ASCII start of the name is checked here. The full decoded form is compared with
    // yaz-marcdump's output on the next line.
    ASSERT_TRUE(fields.contains("\n100 1  $a Dvo")) << fields.toStdString();
    EXPECT_TRUE(oracle.contains(fields)) << fields.toStdString() << oracle.toStdString();

    const auto scan = c.Scan("@attr 1=4 c");
    // A scan from "c" over the title index is expected to list three terms.
    ASSERT_EQ(scan->Size(), 3u) << c.LastError().Text().toStdString();
    size_t occurrences = 0;
    // Term 1 is the second entry of the list. toLower keeps the check apart from the case the
    // index keeps. Only rec2 has "computer", so it occurs once.
    EXPECT_EQ(scan->Term(1, occurrences).toLower(), "computer");
    EXPECT_EQ(occurrences, 1u);
}
