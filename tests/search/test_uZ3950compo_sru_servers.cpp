// SRU searches against real servers on 127.0.0.1: yaz-ztest and a Zebra
// catalogue of records the test makes.

#include "search/uZ3950compo_sru.h"

#include "SearchTests.h"
#include "search/uZ3950compo.h"
#include "support/CatalogueServers.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;
using namespace testsupport;

using searchtests::entryIds;

namespace {

// The SRU tail appended after a server's base URL and database; the @QUERY@, @MAXREC@ and
// @STARTPOS@ placeholders are left for the search to fill, and recordSchema=marcxml asks for
// MARCXML records.
const QString kQuery = u"?version=1.1&operation=searchRetrieve&query=@QUERY@"
                       u"&maximumRecords=@MAXREC@&startRecord=@STARTPOS@&recordSchema=marcxml"_s;

// The server's own count, asked with YAZ's URL fetcher.
int numberOfRecordsByYazUrl(const QString &url)
{
    // Gives a reference count that does not go through TSRU: the first numberOfRecords element in
    // what yaz-url wrote, or -1 when there is none, which then fails the caller's ASSERT_GT.
    const ProgramResult r = runProgram(u"yaz-url"_s, {url});
    // Static, so the pattern is built once; it does not anchor on the opening '<', so a prefixed
    // element such as <zs:numberOfRecords>42< also matches and captures 42.
    static const QRegularExpression count(u"numberOfRecords>(\\d+)<"_s);
    const auto m = count.match(QString::fromUtf8(r.out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A TZ3950 and a TSRU wired for one search: sru.Z3950 points at this object's own z, so the
// records the search retrieves land in z.RecordList, where the tests read them.
struct Search
{
    TZ3950 z;
    TSRU sru;
    Search(const QString &term, const QString &index, quint32 maximum)
    {
        // Run in every construction, before any request of the search is made.
        http::GlobalInit();
        z.HostName = u"LOCALSRU"_s;
        z.PreferredSyntax = u"XML"_s;
        sru.Z3950 = &z;
        sru.MaximumRecords = maximum;
        sru.SearchString1 = term;
        sru.Index1 = index;
        // A 10-second limit per request, so a server that stops answering ends the search instead
        // of hanging the test.
        sru.Http.timeoutMs = 10000;
    }
};

} // namespace

TEST(SruServers, YazZtestGivesTheWantedNumberAndItsCount)
{
    YazZtestServer server;
    QString why;
    if (!server.start(&why))
        GTEST_FAIL() << why.toStdString();
    // yaz-ztest makes its hit count from the term: fewer than the maximum for
    // the one, more for the other.
    for (const QString &term : {u"computer"_s, u"programming"_s}) {
        SCOPED_TRACE(term.toStdString());
        // No index, so the plain term is searched, with at most 10 records.
        Search s(term, QString(), 10);
        RecordingMessageSink messages;
        s.sru.SearchSRUMain(server.baseUrl() + u"Default"_s + kQuery, true);

        // The reference count: the same term quoted (%22), with maximumRecords=0 so the server is
        // asked for the count and no records.
        const int count = numberOfRecordsByYazUrl(
            server.baseUrl() + u"Default?version=1.1&operation=searchRetrieve&query=%22"_s + term +
            u"%22&maximumRecords=0"_s);
        ASSERT_GT(count, 0);
        EXPECT_EQ(s.sru.NumberOfRecords, quint32(count));
        // At most the 10 asked: a count of 3 gives 3 entries, a count of 50 gives 10.
        EXPECT_EQ(s.z.RecordList.Count(), qMin(count, 10));
        EXPECT_TRUE(s.sru.ErrorMsg.isEmpty());
        EXPECT_TRUE(messages.messages().isEmpty());
    }
}

TEST(SruServers, YazZtestDiagnosticGivesTheSystemErrorLine)
{
    YazZtestServer server;
    QString why;
    if (!server.start(&why))
        GTEST_FAIL() << why.toStdString();
    Search s(u"computer"_s, QString(), 10);
    RecordingMessageSink messages;
    // A site whose template asks for a record count the server refuses.
    s.sru.SearchSRUMain(server.baseUrl() +
                            u"Default?version=1.1&operation=searchRetrieve&query=@QUERY@"
                            u"&maximumRecords=all&startRecord=@STARTPOS@"_s,
                        true);
    EXPECT_EQ(s.z.RecordList.Count(), 0);
    // The error line is tab-separated: the error kind, the search term, then the parameter that
    // the server's diagnostic names.
    EXPECT_EQ(s.sru.ErrorMsg, QStringList{u"System error\tcomputer\tmaximumRecords"_s});
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages()[0].contains(u"Unsupported parameter value"_s));
}

// One Zebra server serves every test of the suite; when building it fails, server stays null and
// why holds the reason, which SetUp reports in each test instead of letting it use a null server.
class ZebraSru : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QByteArray lines;
        // Twelve records z1 to z12, each titled 'Computer studies n' with a 100 author, so a title
        // search for computer finds exactly 12.
        for (int n = 1; n <= 12; ++n)
            lines += "00000nam a2200000 a 4500\n001 z" + QByteArray::number(n) +
                     "\n100 1  $a Dvorak, Antonin\n245 10 $a Computer studies " +
                     QByteArray::number(n) + "\n\n";
        // A thirteenth record without the word, which a title search for computer must not return.
        lines += "00000nam a2200000 a 4500\n001 other\n245 10 $a Gardening\n\n";
        const QByteArray records = makeMarcRecords(lines, u"utf8"_s, &why);
        if (records.isEmpty())
            return;
        server = new ZebraServer;
        if (!server->start(records, u"utf-8"_s, &why))
            delete std::exchange(server, nullptr);
    }
    static void TearDownTestSuite() { delete std::exchange(server, nullptr); }

    void SetUp() override
    {
        if (!server)
            GTEST_FAIL() << why.toStdString();
    }

    static ZebraServer *server;
    static QString why;
};

ZebraServer *ZebraSru::server = nullptr;
QString ZebraSru::why;

TEST_F(ZebraSru, TitleSearchGivesTheWantedRecords)
{
    // The index is written with a label before ' : '; twelve hits show that the search still
    // reached dc.title.
    Search s(u"computer"_s, u"Titre : dc.title"_s, 10);
    s.sru.SearchSRUMain(server->baseUrl() + u"Default"_s + kQuery, true);
    // Ten of the twelve hits are retrieved, the maximum asked, while the count reports all twelve.
    EXPECT_EQ(s.z.RecordList.Count(), 10);
    EXPECT_EQ(s.sru.NumberOfRecords, 12u);
    ASSERT_GT(s.z.RecordList.Count(), 0);
    EXPECT_TRUE(s.z.GetRecord(0)->MARC().contains(u"100 1  $a Dvorak, Antonin"_s))
        << s.z.GetRecord(0)->MARC().toStdString();
}

TEST_F(ZebraSru, PagesThroughTheCatalogue)
{
    // The site asks five at a time whatever the maximum.
    Search s(u"computer"_s, u"dc.title"_s, 20);
    s.sru.SearchSRUMain(server->baseUrl() +
                            u"Default?version=1.1&operation=searchRetrieve&query=@QUERY@"
                            u"&maximumRecords=5&startRecord=@STARTPOS@&recordSchema=marcxml"_s,
                        true);
    // Twelve ids, all distinct: the pages of five together cover every hit and no page repeats a
    // record.
    const QStringList ids = entryIds(s.z);
    EXPECT_EQ(ids.size(), 12);
    EXPECT_EQ(std::set<QString>(ids.cbegin(), ids.cend()).size(), 12u);
    EXPECT_EQ(s.sru.PacketNumber, 4);
}

TEST_F(ZebraSru, UnknownIndexIsADiagnostic)
{
    Search s(u"computer"_s, u"dc.nowhere"_s, 10);
    RecordingMessageSink messages;
    s.sru.SearchSRUMain(server->baseUrl() + u"Default"_s + kQuery, true);
    EXPECT_EQ(s.z.RecordList.Count(), 0);
    ASSERT_EQ(s.sru.ErrorMsg.size(), 1);
    EXPECT_TRUE(s.sru.ErrorMsg[0].startsWith(u"System error\tcomputer\t"_s))
        << s.sru.ErrorMsg[0].toStdString();
    EXPECT_EQ(messages.messages().size(), 1);
}
