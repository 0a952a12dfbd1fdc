// The web searches against local servers that answer as SRU servers, the GND
// and IdRef services and the JSON search service do; the query builder.

#include "search/uZ3950compo_sru.h"

#include "SearchTests.h"
#include "platform/ClientDataSet.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "platform/Vigenere.h"
#include "search/uZ3950compo.h"
#include "support/HttpTestServer.h"
#include "support/HttpsTestServer.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace testsupport;

using searchtests::entryIds;

namespace {

// ---------------------------------------------------------------------------
// Answers

QByteArray marcRecord(const QString &id, const QString &title, const QByteArray &more = {})
{
    // Builds a MARCXML record with a 001 of `id` and a 245 (indicators 1 and 0) whose $a is
    // `title`; `more` is appended raw before the closing tag, so callers can add whole datafields
    // such as the 400 and 670 in the headings test. Tests that use it expect a line such as "245
    // 10 $a Title".
    return "<record xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>00000nam a2200000 i "
           "4500</leader><controlfield tag=\"001\">" +
           id.toUtf8() +
           "</controlfield><datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">" +
           title.toUtf8() + "</subfield></datafield>" + more + "</record>";
}

// A searchRetrieve answer of SRU 1.1 under the "zs:" prefix.
QByteArray sruAnswer(int total, const QList<QByteArray> &records, int firstPosition,
                     const QByteArray &after = {})
{
    // numberOfRecords carries `total`, which may be larger than the records given, so one answer
    // can claim a catalogue of 12 while holding only a page of 5. `after` lands between the
    // records and the closing tag, where the paging test puts its nextRecordPosition.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zs:searchRetrieveResponse "
                     "xmlns:zs=\"http://www.loc.gov/zing/srw/\"><zs:version>1.1</zs:version>"
                     "<zs:numberOfRecords>" +
                     QByteArray::number(total) + "</zs:numberOfRecords><zs:records>";
    // Positions count up from firstPosition: a page starting at 6 with five records numbers them 6
    // to 10.
    for (int i = 0; i < records.size(); ++i)
        out += "<zs:record><zs:recordSchema>marcxml</zs:recordSchema><zs:recordPacking>xml</"
               "zs:recordPacking><zs:recordData>" +
               records[i] + "</zs:recordData><zs:recordPosition>" +
               QByteArray::number(firstPosition + i) + "</zs:recordPosition></zs:record>";
    return out + "</zs:records>" + after + "</zs:searchRetrieveResponse>";
}

// The answer holds only a diagnostic and no numberOfRecords or records; details and message are
// inserted without escaping, so callers pass plain text.
QByteArray diagnosticAnswer(const QByteArray &details, const QByteArray &message)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zs:searchRetrieveResponse "
           "xmlns:zs=\"http://www.loc.gov/zing/srw/\"><zs:version>1.1</zs:version>"
           "<zs:diagnostics xmlns:diag=\"http://www.loc.gov/zing/srw/diagnostic/\">"
           "<diag:diagnostic><diag:uri>info:srw/diagnostic/1/16</diag:uri><diag:details>" +
           details + "</diag:details><diag:message>" + message +
           "</diag:message></diag:diagnostic></zs:diagnostics></zs:searchRetrieveResponse>";
}

// toInt gives 0 when the parameter is absent or not a number, so a request without startRecord
// reads as position 0.
int startRecordOf(const HttpRequest &request)
{
    return request.query().queryItemValue(u"startRecord"_s).toInt();
}

// A catalogue of `total` records "rec-1"... that gives at most `pageSize` a
// request, from its startRecord.
HttpTestServer::Handler pagedCatalogue(int total, int pageSize)
{
    // total and pageSize are captured by value, so the handler stays valid after pagedCatalogue
    // returns and can serve every request of a search.
    return [=](const HttpRequest &request) {
        // A missing or zero startRecord is served as position 1; with pagedCatalogue(12, 5) a
        // start of 11 yields rec-11 and rec-12 only.
        const int start = qMax(1, startRecordOf(request));
        QList<QByteArray> records;
        // The loop stops at whichever comes first: the end of the catalogue or pageSize records.
        for (int n = start; n <= total && n < start + pageSize; ++n)
            records << marcRecord(u"rec-%1"_s.arg(n), u"Title %1"_s.arg(n));
        return HttpReply::text(sruAnswer(total, records, start));
    };
}

// The 001 values of the entries, in list order.
QList<int> startRecords(const HttpTestServer &server)
{
    // Collects the startRecord parameter of each request the server received, in arrival order, so
    // a test can compare the whole paging sequence, e.g. {1, 6, 11}.
    QList<int> starts;
    for (const HttpRequest &r : server.requests())
        starts << startRecordOf(r);
    return starts;
}

// Each test gets a freshly started local server, a TZ3950 named SRUX that prefers XML, and a TSRU
// linked to it that asks for 20 records with "chat" in dc.title; found entries are checked in
// z.RecordList, shown messages in `messages`.
class WebSearch : public ::testing::Test
{
protected:
    // Runs once for the suite, before any test's server or search.
    static void SetUpTestSuite() { http::GlobalInit(); }

    void SetUp() override
    {
        QString why;
        // An assert in SetUp ends the test when the port cannot be opened, and `why` gives the
        // reason in the failure output.
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        z.HostName = u"SRUX"_s;
        z.PreferredSyntax = u"XML"_s;
        sru.Z3950 = &z;
        sru.MaximumRecords = 20;
        // Millisecond limits keep a stuck local server from holding a test for long.
        sru.Http.connectTimeoutMs = 2000;
        sru.Http.timeoutMs = 5000;
        sru.SearchString1 = u"chat"_s;
        sru.Index1 = u"dc.title"_s;
    }

    // @QUERY@, @MAXREC@ and @STARTPOS@ are left for TSRU to fill on each request; the tests read
    // back the filled startRecord and query from the server's request log.
    QString sruTemplate(const QString &path = u"sru"_s) const
    {
        return server.baseUrl() + path +
               u"?version=1.1&operation=searchRetrieve&query=@QUERY@&maximumRecords=@MAXREC@"
               u"&startRecord=@STARTPOS@&recordSchema=marcxml"_s;
    }

    // z is declared before sru and so destroyed after it, so sru never outlives the TZ3950 it
    // points to.
    HttpTestServer server;
    TZ3950 z;
    TSRU sru;
    RecordingMessageSink messages;
};

// ---------------------------------------------------------------------------
// Query builder

TEST(BuildQueryString, TermsIndexesAndOperators)
{
    // s1 to s3 are the search terms and i1 to i3 their indexes; withQueryPlaceholder picks a URL
    // with or without @QUERY@, json sets isJSON, and query is the exact string BuildQueryString
    // must return.
    struct Case
    {
        const char *what;
        QString s1, s2, s3, i1, i2, i3;
        bool withQueryPlaceholder;
        bool json;
        QString query;
    };
    // Expected strings are already percent-encoded: %22 is a quote, %3D an equals sign, %20 a
    // space. In "three terms" Operator1 "and" and Operator2 "or" come out upper-cased as
    // %20AND%20%20 and %20OR%20%20 between index=term pairs; %e2%80%93 is the UTF-8 of the en dash
    // and %C3%A8 that of è.
    const Case cases[] = {
        {"a query in the service's syntax",
         u"SRU:dc.title=chat"_s,
         {},
         {},
         {},
         {},
         {},
         true,
         false,
         u"&q:%22dc.title%3Dchat%22"_s},
        {"the same followed by a second term",
         u"sru:chat"_s,
         u"chien"_s,
         {},
         {},
         {},
         {},
         true,
         false,
         u"(&q:%22chat%22) "_s},
        {"a hyphen stays a hyphen in CQL",
         u"Saint-Maurice"_s,
         {},
         {},
         u"dc.title"_s,
         {},
         {},
         true,
         false,
         u"dc.title%3D%22Saint-Maurice%22"_s},
        {"a JSON query, which reads a hyphen as \"not\", gets an en dash",
         u"Saint-Maurice"_s,
         {},
         {},
         u"title"_s,
         {},
         {},
         true,
         true,
         u"title:Saint%e2%80%93Maurice"_s},
        {"an index typed as a label",
         u"chat"_s,
         {},
         {},
         u"Titre : dc.title"_s,
         {},
         {},
         true,
         false,
         u"dc.title%3D%22chat%22"_s},
        {"the same on a JSON site",
         u"chat"_s,
         {},
         {},
         u"Titre : title"_s,
         {},
         {},
         true,
         true,
         u"title:chat"_s},
        {"a second term without an index is not sent",
         u"chat"_s,
         u"chien"_s,
         {},
         u"dc.title"_s,
         {},
         {},
         true,
         false,
         u"dc.title%3D%22chat%22"_s},
        {"three terms", u"chat"_s, u"Dupont"_s, u"1990"_s, u"dc.title"_s, u"dc.creator"_s,
         u"dc.date"_s, true, false,
         u"dc.title%3D%22chat%22%20AND%20%20dc.creator%3D%22Dupont%22%20OR%20%20dc.date%3D%221990%22"_s},
        {"without the placeholder a term goes without its index",
         u"chat"_s,
         u"chien"_s,
         {},
         u"dc.title"_s,
         {},
         {},
         false,
         false,
         u"dc.title%3D%22chat%22 %20and%22chien%22"_s},
        {"a phrase keeps its quotes",
         u"\"le chat\""_s,
         {},
         {},
         u"dc.title"_s,
         {},
         {},
         true,
         false,
         u"dc.title%3D%22le%20chat%22"_s},
        {"a quoted word is quoted once",
         u"\"chat\""_s,
         {},
         {},
         u"dc.title"_s,
         {},
         {},
         true,
         false,
         u"dc.title%3D%22chat%22"_s},
        {"any index", u"chat"_s, {}, {}, u"*"_s, {}, {}, true, false, u"%22chat%22"_s},
        {"any index without the placeholder",
         u"chat"_s,
         {},
         {},
         u"*"_s,
         {},
         {},
         false,
         false,
         u"%22chat%22"_s},
        {"an index already encoded",
         u"chat"_s,
         {},
         {},
         u"dc.title%3D"_s,
         {},
         {},
         true,
         false,
         u"dc.title%3D%22chat%22"_s},
        {"letters outside ASCII",
         u"Genève"_s,
         {},
         {},
         u"dc.title"_s,
         {},
         {},
         true,
         false,
         u"dc.title%3D%22Gen%C3%A8ve%22"_s},
    };
    // Each case builds its own z and sru, so no index, operator or flag carries over from the case
    // before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TZ3950 z;
        int begun = 0;
        // The callback checks that the sender is this case's z; the count then proves
        // BuildQueryString announces the search exactly once.
        z.OnBeginSearch = [&](TZ3950 *sender) {
            EXPECT_EQ(sender, &z);
            ++begun;
        };
        TSRU sru;
        sru.Z3950 = &z;
        sru.SearchString1 = c.s1;
        sru.SearchString2 = c.s2;
        sru.SearchString3 = c.s3;
        sru.Index1 = c.i1;
        sru.Index2 = c.i2;
        sru.Index3 = c.i3;
        sru.Operator1 = u"and"_s;
        sru.Operator2 = u"or"_s;
        sru.isJSON = c.json;
        // The URL decides the form of a second term: with @QUERY@ an unindexed second term is
        // dropped, without it the term is appended with the operator and no index.
        sru.URL = c.withQueryPlaceholder ? u"https://h.example/sru?query=@QUERY@"_s
                                         : u"https://h.example/sru?query="_s;
        EXPECT_EQ(sru.BuildQueryString(), c.query);
        EXPECT_EQ(begun, 1);
        // After building, PacketSize is expected at 50 for SRU and 0 for a JSON site.
        EXPECT_EQ(sru.PacketSize, c.json ? 0 : 50);
    }
}

// ExactMatch follows whether the first term is quoted: "\"le chat\"" sets it, a bare "chat" clears
// it again, so it is rebuilt on each call and not kept from the last one.
TEST(BuildQueryString, ExactMatchFollowsTheFirstTerm)
{
    TSRU sru;
    sru.URL = u"x?query=@QUERY@"_s;
    sru.Index1 = u"dc.title"_s;
    sru.SearchString1 = u"\"le chat\""_s;
    sru.ExactMatch = false;
    sru.BuildQueryString();
    EXPECT_TRUE(sru.ExactMatch);
    sru.SearchString1 = u"chat"_s;
    sru.BuildQueryString();
    EXPECT_FALSE(sru.ExactMatch);
}

// The ISBD separator some servers leave at the end of a value goes; a hyphen
// that ends data (an open date) stays.
TEST_F(WebSearch, OnlyTheSeparatorBeforeATagGoes)
{
    // SRU elements here carry no prefix. The 245 $a ends in "Titre. - " and the 700 $d in "1904-
    // "; the expected lines keep "Titre. " and "1904-", so only the trailing separator is cut and
    // the hyphen of the open date stays.
    const QByteArray answer =
        "<?xml version=\"1.0\"?><searchRetrieveResponse><numberOfRecords>1</numberOfRecords>"
        "<records><record><recordData><record xmlns=\"http://www.loc.gov/MARC21/slim\">"
        "<leader>00000cam a2200000 i 4500</leader><controlfield tag=\"001\">d-1</controlfield>"
        "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">Titre. - "
        "</subfield></datafield><datafield tag=\"700\" ind1=\"1\" ind2=\" \"><subfield "
        "code=\"a\">Dupont, Jean,</subfield><subfield code=\"d\">1904- </subfield></datafield>"
        "</record></recordData></record></records></searchRetrieveResponse>";
    // The handler captures `answer` by reference; it lives until the end of the test, after the
    // search has finished.
    server.setHandler([&](const HttpRequest &) { return HttpReply::text(answer); });
    sru.SearchSRUMain(sruTemplate(), true);
    ASSERT_EQ(z.RecordList.Count(), 1);
    // SplitListText breaks the entry's MARC text into lines so each field can be looked for alone;
    // the joined lines are printed when a check fails.
    const QStringList lines = rtl::SplitListText(z.GetRecord(0)->MARC());
    EXPECT_TRUE(lines.contains(u"700 1  $a Dupont, Jean, $d 1904-"_s))
        << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(u"245 10 $a Titre. "_s)) << lines.join(u'|').toStdString();
}

// Mapping lines read "attribute=index". Term 1 with attribute 4 gets dc.title; term 2 is empty, so
// Index2 keeps "kept" although 1003 is mapped; term 3 has attribute 7, which no line maps, so
// Index3 is cleared.
TEST(MapSRUIndex, IndexesFromTheProfileMapping)
{
    TZ3950 z;
    z.SRUMapping = {u"4=dc.title"_s, u"1003=dc.creator"_s, u"21=dc.subject"_s};
    z.SearchString1 = u"chat"_s;
    z.Attribute1 = u"4"_s;
    z.SearchString2.clear(); // an empty term keeps its index
    z.Attribute2 = u"1003"_s;
    z.SearchString3 = u"x"_s;
    z.Attribute3 = u"7"_s; // no line: no index
    TSRU sru;
    sru.Index2 = u"kept"_s;
    sru.Index3 = u"old"_s;
    sru.MapSRUIndex(&z);
    EXPECT_EQ(sru.Index1, u"dc.title"_s);
    EXPECT_EQ(sru.Index2, u"kept"_s);
    EXPECT_EQ(sru.Index3, QString());
}

// ---------------------------------------------------------------------------
// SRU

TEST_F(WebSearch, PagesByTheRecordsRead)
{
    // Twelve records at five a page take three requests, starting at 1, 6 and 11; the third page
    // holds two records.
    server.setHandler(pagedCatalogue(12, 5));
    int counted = 0;
    // Only counts calls; the test checks that the record-number callback fires at least once
    // during the search.
    sru.OnGetRecordNumber = [&](TSRU *) { ++counted; };
    const QString answer = sru.SearchSRUMain(sruTemplate(), true);

    EXPECT_EQ(startRecords(server), (QList<int>{1, 6, 11}));
    QStringList ids = entryIds(z);
    EXPECT_EQ(ids.size(), 12);
    EXPECT_EQ(std::set<QString>(ids.cbegin(), ids.cend()).size(), 12u)
        << ids.join(u' ').toStdString();
    // NumberOfRecords is the total from the answer's numberOfRecords, 12, and not a page size.
    EXPECT_EQ(sru.NumberOfRecords, 12u);
    EXPECT_GT(counted, 0);
    // The test expects PacketNumber at 4 once three pages have been read.
    EXPECT_EQ(sru.PacketNumber, 4);
    // The returned text holds the last page read, and ActiveURL is the last URL asked, the one
    // with startRecord=11.
    EXPECT_TRUE(answer.contains(u"rec-12"_s));
    EXPECT_TRUE(sru.ActiveURL.contains(u"startRecord=11"_s));
    // The query as the server received it.
    EXPECT_EQ(server.requests().value(0).query().queryItemValue(u"query"_s, QUrl::FullyDecoded),
              u"dc.title=\"chat\""_s);
    // A search that ends normally shows no message at all.
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
}

TEST_F(WebSearch, StopsAtTheWantedNumber)
{
    // Forty records, but only eight wanted: page one gives 1 to 5, page two from 6 gives 6 to 10
    // of which 6 to 8 are kept, and no third request is made.
    server.setHandler(pagedCatalogue(40, 5));
    sru.MaximumRecords = 8;
    sru.SearchSRUMain(sruTemplate(), true);
    EXPECT_EQ(entryIds(z), (QStringList{u"rec-1"_s, u"rec-2"_s, u"rec-3"_s, u"rec-4"_s, u"rec-5"_s,
                                        u"rec-6"_s, u"rec-7"_s, u"rec-8"_s}));
    EXPECT_EQ(startRecords(server), (QList<int>{1, 6}));
}

TEST_F(WebSearch, FilterThatDropsEverythingEnds)
{
    server.setHandler(pagedCatalogue(12, 5));
    // No title holds "nowhere", so every record is filtered out; the paging still moves by records
    // read, asking 1, 6 and 11 and stopping at the catalogue's end.
    z.FilterZone = u"245$a%nowhere§1"_s; // only titles holding "nowhere"
    // Times the whole search, which must finish well under the hang deadline.
    QElapsedTimer clock;
    clock.start();
    sru.SearchSRUMain(sruTemplate(), true);
    // A search that kept asking for pages would reach the hang deadline.
    EXPECT_LT(clock.elapsed(), testsupport::kHangMs);
    EXPECT_EQ(z.RecordList.Count(), 0);
    EXPECT_EQ(startRecords(server), (QList<int>{1, 6, 11}));
}

TEST_F(WebSearch, TemplateThatCannotPageIsAskedOnce)
{
    server.setHandler(pagedCatalogue(12, 5));
    // Without @STARTPOS@ the URL cannot ask for another page, so one request is made and only the
    // first five records are kept.
    QString once = sruTemplate();
    once.replace(u"&startRecord=@STARTPOS@"_s, QString());
    sru.SearchSRUMain(once, true);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(entryIds(z).size(), 5);
}

TEST_F(WebSearch, ServerSaysWhereTheNextPageStarts)
{
    // Each page holds two records and, until start 7, names a next position three ahead: 1 leads
    // to 4, 4 to 7, and 7 gives none. The expected starts {1, 4, 7} show the server's position is
    // followed instead of counting 1 + 2 = 3.
    server.setHandler([](const HttpRequest &request) {
        const int start = startRecordOf(request);
        // Two records a page, and a next position that skips one, but on the
        // last page, which gives none.
        QList<QByteArray> records = {marcRecord(u"rec-%1"_s.arg(start), u"a"_s),
                                     marcRecord(u"rec-%1"_s.arg(start + 1), u"b"_s)};
        const QByteArray next = start < 7
                                    ? "<zs:nextRecordPosition>" + QByteArray::number(start + 3) +
                                          "</zs:nextRecordPosition>"
                                    : QByteArray();
        return HttpReply::text(sruAnswer(8, records, start, next));
    });
    sru.SearchSRUMain(sruTemplate(), true);
    EXPECT_EQ(startRecords(server), (QList<int>{1, 4, 7}));
}

TEST_F(WebSearch, DiagnosticGivesASystemErrorLineAndNoEntry)
{
    // Newer servers send a diagnostic with an error status.
    for (const int status : {200, 400}) {
        SCOPED_TRACE(status);
        // Request log and ErrorMsg are reset so each round counts only its own request and line.
        server.clearRequests();
        sru.ErrorMsg.clear();
        // status is captured by value, so each round's handler keeps the status of its own round.
        server.setHandler([status](const HttpRequest &) {
            HttpReply reply = HttpReply::text(diagnosticAnswer("dc.nowhere", "Unsupported index"));
            reply.status = status;
            return reply;
        });
        // A sink made inside the loop collects only this round's messages.
        RecordingMessageSink sink;
        sru.SearchSRUMain(sruTemplate(), true);
        EXPECT_EQ(z.RecordList.Count(), 0);
        // The error line is tab-separated: "System error", the search term, then the diagnostic's
        // details.
        EXPECT_EQ(sru.ErrorMsg, QStringList{u"System error\tchat\tdc.nowhere"_s});
        EXPECT_EQ(server.requests().size(), 1);
        const QStringList shown = sink.messages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(u"Unsupported index"_s));
        // The shown message ends with a carriage return followed by the search URL.
        EXPECT_TRUE(shown[0].endsWith(u"\r"_s + sru.URL)) << shown[0].toStdString();
    }
}

TEST_F(WebSearch, NotAllowedComesFromTheStatusOrTheDiagnostic)
{
    // refused means a "Not allowed" message is expected and no entry added.
    struct Case
    {
        const char *what;
        HttpReply reply;
        bool refused;
    };
    // The last case puts "not allowed" in a record title: words inside a record must not count as
    // a refusal, only a 401 or 403 status or a diagnostic message.
    const Case cases[] = {
        {"status 403", HttpReply::error(403, "Forbidden", "<html>go away</html>"), true},
        {"status 401", HttpReply::error(401, "Unauthorized"), true},
        {"a diagnostic that says so",
         HttpReply::text(diagnosticAnswer("", "Operation not allowed for this user")), true},
        {"a record that holds the words",
         HttpReply::text(sruAnswer(1, {marcRecord(u"r1"_s, u"Smoking not allowed here"_s)}, 1)),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the entries of the previous case so the count checks this case alone.
        z.Clear();
        sru.ErrorMsg.clear();
        // c is captured by reference; it refers into `cases`, which outlives the loop.
        server.setHandler([&c](const HttpRequest &) { return c.reply; });
        RecordingMessageSink sink;
        // Refusals are reported by message, not thrown, unlike the status 500 in the next test.
        EXPECT_NO_THROW(sru.SearchSRUMain(sruTemplate(), true));
        EXPECT_EQ(sink.messages().contains(u"Not allowed"_s), c.refused);
        EXPECT_EQ(z.RecordList.Count(), c.refused ? 0 : 1);
    }
}

TEST_F(WebSearch, FailedRequestIsThrownAndStillEndsTheSearch)
{
    // Status 500 must raise ESRUError with the status in its message.
    server.setHandler([](const HttpRequest &) { return HttpReply::error(500, "Broken"); });
    int ended = 0;
    // OnGetRecord is the end callback here; the count proves it still fires once when the request
    // fails.
    sru.OnGetRecord = [&](TSRU *) { ++ended; };
    try {
        sru.SearchSRUMain(sruTemplate(), true);
        // Marks the test failed if SearchSRUMain returned instead of throwing.
        ADD_FAILURE() << "no exception";
    } catch (const ESRUError &e) {
        EXPECT_TRUE(e.message().contains(u"500"_s)) << e.message().toStdString();
    }
    EXPECT_EQ(ended, 1);
}

TEST_F(WebSearch, AnswerThatIsNotXMLIsKeptForDiagnosisWithoutTheKey)
{
    // The access token fills @KEY@; the handler echoes the request target into an answer with
    // unclosed tags, so the key would reach the saved copy unless it is masked.
    z.AccessToken = u"s3cret"_s;
    server.setHandler([](const HttpRequest &request) {
        // A broken answer that echoes the request.
        return HttpReply::text("<zs:searchRetrieveResponse><echo>" + request.target +
                               "</echo><records><record>");
    });
    sru.SearchSRUMain(sruTemplate() + u"&key=@KEY@"_s, true);
    EXPECT_EQ(z.RecordList.Count(), 0);
    EXPECT_EQ(server.requests().size(), 1);
    // The unreadable answer gives one shown message.
    EXPECT_EQ(messages.messages().size(), 1);
    // The copy kept for diagnosis is named after HostName; it starts without the zs: prefix, and
    // the key's value is replaced by ****.
    const QByteArray saved = readFile(u"export_SRUX.xml"_s);
    EXPECT_TRUE(saved.startsWith("<searchRetrieveResponse><echo>/sru?")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("&key=****</echo>")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("s3cret"));
}

TEST_F(WebSearch, RecordsInDefaultNamespacesAndUnderPrefixes)
{
    // SRU 2.0 answer with its own default namespace, records under a prefix.
    const QByteArray answer =
        "<?xml version=\"1.0\"?><searchRetrieveResponse "
        "xmlns=\"http://docs.oasis-open.org/ns/search-ws/sruResponse\"><numberOfRecords>2</"
        "numberOfRecords><records><record><recordData><m:record "
        "xmlns:m=\"http://www.loc.gov/MARC21/slim\"><m:leader>00000cam a2200000 i "
        "4500</m:leader><m:controlfield tag=\"001\">p-1</m:controlfield><m:datafield tag=\"245\" "
        "ind1=\"0\" ind2=\"0\"><m:subfield code=\"a\">Un</m:subfield><m:subfield "
        "code=\"b\"></m:subfield></m:datafield></m:record></recordData></"
        "record><record><recordData>" +
        marcRecord(u"p-2"_s, u"Deux"_s) +
        "</recordData></record></records><echoedSearchRetrieveRequest><query>dc.title="
        "&quot;chat&quot;</query></echoedSearchRetrieveRequest></searchRetrieveResponse>";
    server.setHandler([&](const HttpRequest &) { return HttpReply::text(answer); });
    const QString answerText = sru.SearchSRUMain(sruTemplate(), true);
    EXPECT_EQ(entryIds(z), (QStringList{u"p-1"_s, u"p-2"_s}));
    // An empty subfield is left out.
    EXPECT_EQ(sru.MARC, u"\r\n001 p-1\r\n245 00 $a Un\r\n001 p-2\r\n245 10 $a Deux"_s);
    EXPECT_EQ(sru.NumberOfRecords, 2u);
    // The query comes from echoedSearchRetrieveRequest with &quot; decoded to quotes.
    EXPECT_EQ(sru.query, u"dc.title=\"chat\""_s);
    // The returned text is the raw answer, unchanged.
    EXPECT_EQ(answerText, QString::fromUtf8(answer));
}

TEST_F(WebSearch, HeadingsModeKeepsRecordsWithReferences)
{
    // Adds a 400 see-reference and a 670 source note; only the middle record gets them.
    const QByteArray see =
        "<datafield tag=\"400\" ind1=\"1\" ind2=\" \"><subfield "
        "code=\"a\">Autre nom</subfield></datafield><datafield tag=\"670\" "
        "ind1=\" \" ind2=\" \"><subfield code=\"a\">Source</subfield></datafield>";
    server.setHandler([&](const HttpRequest &) {
        return HttpReply::text(sruAnswer(3,
                                         {marcRecord(u"a1"_s, u"Sans renvoi"_s),
                                          marcRecord(u"a2"_s, u"Avec renvoi"_s, see),
                                          marcRecord(u"a3"_s, u"Sans renvoi non plus"_s)},
                                         1));
    });
    // In headings mode only records with a reference are kept, and the expected text shows only
    // their 001 and 400, without the 245 or the 670.
    sru.isHeading = true;
    sru.SearchSRUMain(sruTemplate(), true);
    ASSERT_EQ(z.RecordList.Count(), 1);
    EXPECT_EQ(z.GetRecord(0)->MARC(), u"001 a2\r\n400 1  $a Autre nom"_s);
    EXPECT_EQ(sru.MARC, u"001 a2\r\n400 1  $a Autre nom"_s);
}

TEST_F(WebSearch, KeyGoesOnlyToItsSiteAndIsNeverShown)
{
    const QString key = u"s3cret-Key"_s;
    // The site's token is z.AccessToken; sru.ApiKey holds a key from another site.
    z.AccessToken = key;
    sru.ApiKey = u"other-site-key"_s;
    server.setHandler([](const HttpRequest &) {
        return HttpReply::text(diagnosticAnswer("x", "Unsupported index"));
    });
    // Both @APIKEY@ and @KEY@ must be filled with z's token, never with the other site's key.
    const QString templ = sruTemplate() + u"&apikey=@APIKEY@&token=@KEY@"_s;
    sru.SearchSRUMain(templ, true);

    const HttpRequest sent = server.requests().value(0);
    EXPECT_EQ(sent.query().queryItemValue(u"apikey"_s), key);
    EXPECT_EQ(sent.query().queryItemValue(u"token"_s), key);
    EXPECT_FALSE(sent.target.contains("other-site-key"));
    // Messages, ActiveURL and URL are each checked for both keys.
    const QStringList shownTexts = messages.messages() << sru.ActiveURL << sru.URL;
    for (const QString &shown : shownTexts) {
        EXPECT_FALSE(shown.contains(key)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(u"other-site-key"_s)) << shown.toStdString();
    }
    // Masked replaces each known key value with ****, whichever site it belongs to.
    EXPECT_EQ(sru.Masked(u"a=s3cret-Key&b=other-site-key"_s), u"a=****&b=****"_s);
}

TEST_F(WebSearch, StartRecordIsNeverZero)
{
    // The authority look-ups reset the position to 0 before each search.
    server.setHandler(pagedCatalogue(3, 5));
    // sru.Clear() resets the search, and the template still asks for a position; the expected
    // start is 1, not 0.
    z.HostName = u"GND"_s;
    sru.Clear();
    sru.SearchString1 = u"Goethe"_s;
    sru.Index1 = u"dnb.per"_s;
    sru.SearchSRUMain(server.baseUrl() + u"authorities?query=@QUERY@&startRecord=@STARTPOS@"_s,
                      false);
    // Three records fit in one page of five, so one request is made.
    EXPECT_EQ(startRecords(server), QList<int>{1});
}

TEST(SecureWebSearch, TestAuthorityWorksAndAnUnknownOneFails)
{
    // Init is done here because this plain test has no fixture.
    http::GlobalInit();
    HttpsTestServer secure;
    QString why;
    if (!secure.start(&why))
        GTEST_FAIL() << why.toStdString();
    // The file server takes the request's path and query as a file name.
    secure.addFile(u"sru?query=dc.title%3D%22chat%22&maximumRecords=20&startRecord=1"_s,
                   sruAnswer(1, {marcRecord(u"tls-1"_s, u"Chat"_s)}, 1));
    TZ3950 z;
    z.HostName = u"SRUX"_s;
    TSRU sru;
    sru.Z3950 = &z;
    sru.MaximumRecords = 20;
    sru.SearchString1 = u"chat"_s;
    sru.Index1 = u"dc.title"_s;
    // The test server's CA file lets the certificate verify; clearing it below must make the
    // search throw and add nothing.
    sru.Http.caFile = secure.caFile();
    const QString templ =
        secure.baseUrl() + u"sru?query=@QUERY@&maximumRecords=@MAXREC@&startRecord=@STARTPOS@"_s;
    sru.SearchSRUMain(templ, true);
    EXPECT_EQ(entryIds(z), QStringList{u"tls-1"_s});

    z.Clear();
    sru.Http.caFile.clear();
    EXPECT_THROW(sru.SearchSRUMain(templ, true), ESRUError);
    EXPECT_EQ(z.RecordList.Count(), 0);
}

// ---------------------------------------------------------------------------
// GND and IdRef

TEST_F(WebSearch, GndGivesSortedHeadingsWithTheirIdentifier)
{
    // Person record with two 035 identifiers (DE-101 and DE-588), a 100, two 400s (one with $t),
    // and a 550.
    const QByteArray person =
        "<record xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>00000nz  a2200000nc "
        "4500</leader><controlfield tag=\"001\">118540238</controlfield><datafield tag=\"035\" "
        "ind1=\" \" ind2=\" \"><subfield code=\"a\">(DE-101)118540238</subfield></datafield>"
        "<datafield tag=\"035\" ind1=\" \" ind2=\" \"><subfield "
        "code=\"a\">(DE-588)118540238</subfield></datafield><datafield tag=\"100\" ind1=\"1\" "
        "ind2=\" \"><subfield code=\"a\">Goethe, Johann Wolfgang von</subfield><subfield "
        "code=\"d\">1749-1832</subfield></datafield><datafield tag=\"400\" ind1=\"1\" ind2=\" "
        "\"><subfield code=\"a\">Gete, Iogann Volfgang</subfield></datafield><datafield "
        "tag=\"400\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">Goethe</subfield><subfield "
        "code=\"t\">Faust</subfield></datafield><datafield tag=\"550\" ind1=\" \" ind2=\" "
        "\"><subfield code=\"a\">Schriftsteller</subfield></datafield></record>";
    // Body record whose 110 wraps "La" in two C1 control characters; the expected heading shows
    // them removed.
    const QByteArray body =
        "<record xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>00000nz  a2200000nc "
        "4500</leader><controlfield tag=\"001\">1</controlfield><datafield tag=\"035\" ind1=\" \" "
        "ind2=\" \"><subfield code=\"a\">(DE-588)2-X</subfield></datafield><datafield "
        "tag=\"110\" ind1=\"2\" ind2=\" \"><subfield code=\"a\">Académie "
        "\xC2\x98La\xC2\x9C Fontaine</subfield></datafield></record>";
    server.setHandler([&](const HttpRequest &) {
        return HttpReply::text(sruAnswer(2, {person, body}, 1));
    });
    z.HostName = u"gnd"_s;
    sru.SearchString1 = u"Goethe"_s;
    sru.Index1 = u"dnb.per"_s;
    const QString lines = sru.SearchSRUMain(
        server.baseUrl() +
            u"authorities?version=1.1&operation=searchRetrieve&query=@QUERY@&maximumRecords=@MAXREC@"_s,
        true);

    // Lines are sorted by tag: 100, 110, then 400. $0 is taken from the DE-588 035; the 400 with
    // $t and the 550 give no line, so three entries result.
    EXPECT_EQ(lines, u"100 1  $a Goethe, Johann Wolfgang von $d 1749-1832 $0 (DE-588)118540238\r\n"
                     u"110 2  $a Académie La Fontaine $0 (DE-588)2-X\r\n"
                     u"400 1  $a Gete, Iogann Volfgang"_s);
    EXPECT_EQ(z.RecordList.Count(), 3);
    // The term and dnb.per index reach the server as this query.
    EXPECT_EQ(server.requests().value(0).query().queryItemValue(u"query"_s, QUrl::FullyDecoded),
              u"WOE=:\"Goethe\" and BBG=Tp*"_s);
}

TEST_F(WebSearch, IdRefLinesComeFromTheStyleSheet)
{
    // The style sheet is removed first so the first search finds it missing.
    const QString styleSheet = QDir(program::Folder()).filePath(u"format_headings_idref.xsl"_s);
    QFile::remove(styleSheet);
    z.HostName = u"IdRef"_s;
    sru.SearchString1 = u"Hugo"_s;
    sru.Index1 = u"Nom de personne : persname_t"_s;
    const QString templ = server.baseUrl() + u"solr?q=@QUERY@&rows=@MAXREC@&wt=xml"_s;

    // Without its style sheet nothing is asked.
    EXPECT_EQ(sru.SearchSRUMain(templ, true), QString());
    EXPECT_EQ(messages.messages(), QStringList{styleSheet + u" missing"_s});
    EXPECT_TRUE(server.requests().isEmpty());

    // Puts the style sheet from the source tree back in place for the second search.
    ASSERT_TRUE(QFile::copy(QStringLiteral(HALVIK_SOURCE_DIR) +
                                u"/resources/config/format_headings_idref.xsl"_s,
                            styleSheet));
    server.setHandler([](const HttpRequest &) {
        return HttpReply::text(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><lst name=\"responseHeader\"><int "
            "name=\"status\">0</int></lst><result name=\"response\" numFound=\"3\" start=\"0\">"
            "<doc><str name=\"ppn_z\">026927608</str><str name=\"affcourt_z\">Hugo, Victor "
            "(1802-1885)</str></doc>"
            "<doc><str name=\"ppn_z\">027051625</str><str name=\"affcourt_z\">Hugo, Adèle "
            "(1830-1915)</str></doc>"
            "<doc><str name=\"ppn_z\">000000000</str></doc></result></response>");
    });
    // The third doc has no display name and gives no line; the others are sorted by name (Adèle
    // before Victor) with $0 (IDREF) and their number.
    const QString lines = sru.SearchSRUMain(templ, true);
    EXPECT_EQ(lines, u"100    $a Hugo, Adèle (1830-1915) $0 (IDREF)027051625\r\n"
                     u"100    $a Hugo, Victor (1802-1885) $0 (IDREF)026927608"_s);
    EXPECT_EQ(z.RecordList.Count(), 2);
    // The label before " : " is dropped, so the index persname_t and the quoted term form the q
    // parameter.
    EXPECT_EQ(server.requests().value(0).query().queryItemValue(u"q"_s, QUrl::FullyDecoded),
              u"persname_t:\"Hugo\""_s);
}

// ---------------------------------------------------------------------------
// JSON search service

QByteArray hitsAnswer(const QList<QByteArray> &hits)
{
    // total is the number of hits given; links.next points to another host.
    QByteArray out =
        "{\"hits\": {\"total\": {\"value\": " + QByteArray::number(hits.size()) + "}, \"hits\": [";
    for (int i = 0; i < hits.size(); ++i)
        out += (i ? "," : "") + hits[i];
    // Only two requests are expected in the test using this answer, so the next link is not
    // followed.
    return out + "]}, \"links\": {\"next\": \"https://elsewhere.example/next\"}}";
}

TEST_F(WebSearch, JsonHitsGetTheirHostTitles)
{
    const QByteArray article = readData(u"json/article_with_host.json"_s);
    ASSERT_FALSE(article.isEmpty());
    // Serves the search path and one host record by its identifier; any other path gets 404.
    server.setHandler([&](const HttpRequest &request) {
        if (request.path() == "/api/documents/")
            return HttpReply::text(hitsAnswer({article}), "application/json");
        if (request.path() == "/api/documents/1987")
            return HttpReply::text(
                R"({"metadata": {"title": [{"mainTitle": [{"value": "Annales valaisannes"}]}]}})",
                "application/json");
        return HttpReply::error(404, "Not Found");
    });
    z.HostName = u"JSONX"_s;
    z.PreferredSyntax = u"JSON"_s;
    sru.Index1 = u"title"_s;
    const QString templ = server.baseUrl() + u"api/documents/?q=@QUERY@"_s;
    sru.SearchSRUMain(templ, true);

    ASSERT_EQ(z.RecordList.Count(), 1);
    const TRecord *r = z.GetRecord(0);
    // The record's conversion with the host's identifier replaced by its title.
    const QString converted = QString::fromUtf8(readData(u"json/article_with_host.marc"_s));
    // Expected MARC is the stored conversion with the placeholder @1987@ replaced by the title the
    // host look-up returned.
    EXPECT_EQ(r->MARC(), rtl::ListText(rtl::SplitListText(converted))
                             .replace(u"@1987@"_s, u"Annales valaisannes"_s));
    EXPECT_FALSE(r->JSON().isEmpty());
    // One search request (size and first page added), one title look-up.
    const QList<HttpRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 2);
    // The query goes out as index:term, and size (from MaximumRecords) and page=1 are added.
    EXPECT_EQ(sent[0].query().queryItemValue(u"q"_s, QUrl::FullyDecoded), u"title:chat"_s);
    EXPECT_EQ(sent[0].query().queryItemValue(u"size"_s), u"20"_s);
    EXPECT_EQ(sent[0].query().queryItemValue(u"page"_s), u"1"_s);
    EXPECT_EQ(sent[1].path(), "/api/documents/1987");
    EXPECT_TRUE(sru.isJSON);
    EXPECT_EQ(sru.NumberOfRecords, 1u);
    // The answer is kept for diagnosis under a name of this site.
    EXPECT_TRUE(QFile::exists(QSysInfo::machineHostName().left(15) + u"_JSONX.json"_s));
}

TEST_F(WebSearch, JsonAnswerWithoutHitsAddsNothing)
{
    z.PreferredSyntax = u"JSON"_s;
    // Two empty answers: an empty hits array, and no hits array at all.
    for (const QByteArray &answer : {QByteArray(R"({"hits": {"total": {"value": 0}, "hits": []}})"),
                                     QByteArray(R"({"hits": {"total": {"value": 0}}})")}) {
        SCOPED_TRACE(answer.toStdString());
        server.setHandler(
            [&answer](const HttpRequest &) { return HttpReply::text(answer, "application/json"); });
        // JSON and NumberOfRecords are set as if left by an earlier hit; the search must reset the
        // count to 0 and add no entry.
        sru.JSON = QString::fromUtf8(readData(u"json/identifiers.json"_s)); // a previous hit
        sru.NumberOfRecords = 5;
        sru.SearchSRUMain(server.baseUrl() + u"api/documents/?q=@QUERY@"_s, true);
        EXPECT_EQ(z.RecordList.Count(), 0);
        EXPECT_EQ(sru.NumberOfRecords, 0u);
    }
}

TEST_F(WebSearch, JsonFileWithAListOfRecordsGivesEachOne)
{
    const QByteArray a = readData(u"json/identifiers.json"_s);
    const QByteArray b = readData(u"json/items.json"_s);
    // The file holds a JSON array of two records; SearchJSON with no URL and this file name must
    // add one entry for each element.
    writeFile(u"saved.json"_s, "[" + a + "," + b + "]");
    sru.SearchJSON(QString(), true, nullptr, u"saved.json"_s);
    EXPECT_EQ(z.RecordList.Count(), 2);
}

// ---------------------------------------------------------------------------
// Delivery endpoints

TEST(LoadURLs, EndpointsAndKeyOfTheCurrentSite)
{
    TZ3950 z;
    TClientDataSet table;
    // The profile table is loaded and saved to halvik.cds in the program folder, where LoadURLs
    // finds the SRUX site.
    table.LoadFromFile(dataPath(u"search/profiles.xml"_s));
    ASSERT_TRUE(table.Locate(u"HOSTNAME"_s, u"SRUX"_s));
    table.Edit();
    // The key is stored encrypted with the host name; @KEY@ in the URLs is expected to be replaced
    // by the decrypted "k-1", while the Edit URL and {id} stay as written.
    table.FieldByName(u"VARIA_3"_s)
        .SetAsString(u"apikey="_s + vigenere::Encrypt(u"k-1"_s, u"SRUX"_s) +
                     u"\r\nPostURL=https://ils.example/bibs?key=@KEY@\r\n"
                     u"PutURL=https://ils.example/bibs/{id}?key=@KEY@\r\n"
                     u"EditURL=https://ils.example/edit/{id}"_s);
    table.Post();
    table.SaveToFile(QDir(program::Folder()).filePath(u"halvik.cds"_s));

    z.HostName = u"SRUX"_s;
    TSRU sru;
    sru.Z3950 = &z;
    sru.LoadURLs();
    EXPECT_EQ(sru.ApiKey, u"k-1"_s);
    EXPECT_EQ(sru.ApiPOST, u"https://ils.example/bibs?key=k-1"_s);
    EXPECT_EQ(sru.ApiPUT, u"https://ils.example/bibs/{id}?key=k-1"_s);
    EXPECT_EQ(sru.ApiEDIT, u"https://ils.example/edit/{id}"_s);

    RecordingMessageSink messages;
    // An unknown host shows "<SiteName> not found" and leaves the earlier key in place.
    z.HostName = u"NOWHERE"_s;
    z.SiteName = u"Ma bibliothèque"_s;
    sru.LoadURLs();
    EXPECT_EQ(messages.messages(), QStringList{u"Ma bibliothèque not found"_s});
    EXPECT_EQ(sru.ApiKey, u"k-1"_s);

    // Nothing is read for the cataloguing client.
    z.HostName = u"JSONX"_s;
    // With the notice's ExeName set as shown, LoadURLs reads nothing and the key stays.
    z.Notice->ExeName = u"Virtua"_s;
    sru.LoadURLs();
    EXPECT_EQ(sru.ApiKey, u"k-1"_s);
}

TEST_F(WebSearch, GetRecordsRepeatsARequestThatGotNothing)
{
    // The counter is atomic because the server's handler may run on another thread; the first
    // request is closed without an answer and the second gets one.
    std::atomic<int> seen = 0;
    server.setHandler([&seen](const HttpRequest &) {
        return ++seen == 1 ? HttpReply::closed() : HttpReply::text("<answer/>");
    });
    sru.GetRecords(server.baseUrl() + u"x"_s, &z);
    EXPECT_EQ(sru.XML, u"<answer/>"_s);
    // Two requests: the empty one was repeated once and its answer kept in XML.
    EXPECT_EQ(seen, 2);
}

} // namespace

// Each search worker runs its own web search at the same time as the others.
TEST(WebSearchThreads, WorkersSearchAtOnce)
{
    http::GlobalInit();
    // One shared server answers all workers.
    HttpTestServer server(pagedCatalogue(12, 5));
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    const QString templ =
        server.baseUrl() + u"sru?query=@QUERY@&maximumRecords=@MAXREC@&startRecord=@STARTPOS@"_s;
    constexpr int workers = 4;
    // Each thread writes only its own slot, and the slots are read only after every join.
    std::array<int, workers> counts{};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            TZ3950 z;
            z.HostName = u"SITE%1"_s.arg(w);
            TSRU sru;
            sru.Z3950 = &z;
            sru.MaximumRecords = 20;
            sru.SearchString1 = u"chat"_s;
            sru.Index1 = u"dc.title"_s;
            sru.SearchSRUMain(templ, true);
            counts[w] = z.RecordList.Count();
        });
    for (std::thread &t : threads)
        t.join();
    for (int count : counts)
        EXPECT_EQ(count, 12);
    // Twelve records at five a page cost each worker three requests.
    EXPECT_EQ(server.requests().size(), 3 * workers);
}
