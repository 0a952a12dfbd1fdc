// The Z39.50 search and scan of the search component against real servers
// on 127.0.0.1: yaz-ztest, and Zebra catalogues of records made by
// yaz-marcdump, whose own decoding is the oracle for the entries.

#include "search/uZ3950compo.h"

#include "record/UCustomNotice.h"

#include "support/CatalogueServerTest.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// Records the component's events by name, with the error text of each error.
struct EventLog
{
    explicit EventLog(TZ3950 &z)
    {
        z.OnBeginSearch = [this](TZ3950 *) { names << u"Begin"_s; };
        z.OnGetRecordNumber = [this](TZ3950 *) { names << u"GetRecordNumber"_s; };
        z.OnRenderRecord = [this](TZ3950 *) { names << u"Render"_s; };
        z.OnEndSearch = [this](TZ3950 *) { names << u"End"_s; };
        z.OnError = [this, &z](TZ3950 *) {
            names << u"Error"_s;
            errors << z.ErrorMsg;
        };
    }
    QStringList names;
    QStringList errors;
};

QStringList renders(int n)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << u"Render"_s;
    return l;
}

// The MARC lines of every entry, in the list's stored order.
QStringList entryLines(const TZ3950 &z)
{
    QStringList lines;
    for (int i = 0; i < z.RecordList.Count(); ++i)
        lines << z.RecordList.Objects(i)->MARC().split(u"\r\n"_s, Qt::SkipEmptyParts);
    return lines;
}

QString nfc(const QByteArray &utf8)
{
    // uconv, not Qt, so that the oracle shares nothing with the code.
    const ProgramResult r = runProgram(
        u"uconv"_s, {u"-f"_s, u"utf-8"_s, u"-t"_s, u"utf-8"_s, u"-x"_s, u"any-nfc"_s}, utf8);
    return QString::fromUtf8(r.out);
}

// The field lines of yaz-marcdump's decoding (leaders left out: Zebra
// writes its own), in NFC.
QStringList oracleFields(const QByteArray &iso2709, const QString &fromCharset)
{
    QStringList fields;
    const QString text = nfc(marcdumpLines(iso2709, fromCharset));
    for (const QString &line : text.split(u'\n')) {
        if (line.size() > 4 && line.at(3) == u' ')
            fields << line;
    }
    return fields;
}

// A component that searches database of a server on 127.0.0.1.
std::unique_ptr<TZ3950> componentFor(const CatalogueServer &server, const QString &hostName)
{
    auto z = std::make_unique<TZ3950>();
    z->Host = u"127.0.0.1"_s;
    z->Port = server.port();
    z->Database = u"Default"_s;
    z->PreferredSyntax = u"usmarc"_s;
    z->HostName = hostName;
    return z;
}

class ZtestSearch : public YazZtestSuite
{
protected:
    void SetUp() override
    {
        YazZtestSuite::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            z = componentFor(server(), u"ZTEST"_s);
    }

    std::unique_ptr<TZ3950> z;
};

TEST(BuildQueryString, GivesThePqfOfTheComponentsTerms)
{
    TZ3950 z;
    z.SearchString1 = u"t1"_s;
    z.SearchString2 = u"t2"_s;
    z.SearchString3 = u"t3"_s;
    z.Attribute1 = u"4"_s;
    z.Attribute2 = u"1003"_s;
    z.Attribute3 = u"21"_s;
    z.Operator1 = u"and"_s;
    z.Operator2 = u"or"_s;
    EXPECT_EQ(z.BuildQueryString(),
              uR"(@or  @and  @attr 1=4 "t1" @attr 1=1003 "t2" @attr 1=21 "t3")"_s);
    z.Option1 = u"2=3"_s;
    z.SearchString3.clear();
    EXPECT_EQ(z.BuildQueryString(), uR"( @and  @attr 1=4 @attr 2=3 "t1" @attr 1=1003 "t2")"_s);
}

// The clean-up of a fetched record works on the lines of its text as the
// text's own replaces would: every U+0008 goes, a double LF is one, a CR LF
// inside a field is " - ", a first line that is no field is the leader, a
// double breve that ends a line has its second half at the next line's start,
// and the nonsort marks become "|" where the start mark stands.
TEST(DecodeFetchedRecord, TheCleanUpRulesReadTheRecordsLinesAsOneText)
{
    struct Case
    {
        const char *what;
        QString text;
        QString leader;
        QString lines;
    };
    const QList<Case> cases = {
        {"a leader line, double and triple LFs, a CR LF in a field, a U+0008",
         u"00000nam a2200000 a 4500\n001 x1\n\n\n245 10 $a One\r\ntwo\b\n\n500    $a N"_s,
         u"00000nam a2200000 a 4500"_s, u"001 x1\n\n245 10 $a One - two\n500    $a N"_s},
        {"a line of U+0008 alone between fields", u"001 x2\n\b\n245 10 $a T"_s, QString(),
         u"001 x2\n245 10 $a T"_s},
        {"a double breve within a line and at its end",
         u"001 x3\n245 10 $a t\u0361s T\u0361\n650  0 $a X"_s, QString(),
         u"001 x3\n245 10 $a t\uFE20s\uFE21 T\uFE20\n\uFE21650  0 $a X"_s},
        {"nonsort marks", u"001 x4\n245 10 $a \u0098The \u009CTitle\n246 1  $a \u009CX"_s,
         QString(), u"001 x4\n245 10 $a |The |Title\n246 1  $a |X"_s},
        {"an end mark alone stays", u"001 x5\n245 10 $a The \u009CTitle"_s, QString(),
         u"001 x5\n245 10 $a The \u009CTitle"_s},
        {"one line is no leader", u"00000nam"_s, QString(), u"00000nam"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TZ3950 z;
        z.Charset = TCharset::UTF8;
        z.PreferredSyntax = u"usmarc"_s;
        QString leader;
        const QStringList lines = z.DecodeFetchedRecord(c.text.toUtf8(), leader);
        EXPECT_EQ(lines.join(u'\n'), c.lines);
        EXPECT_EQ(leader, c.leader);
    }
}

// A MARC-8 record's character references are decoded in the lines as in
// their text: each reference everywhere at once, a damaged one said and
// given the last character decoded, the first one not closed within 8
// characters ending the decoding, a line end counting as a character.
TEST(DecodeFetchedRecord, CharacterReferencesAreDecodedAsInTheRecordsText)
{
    struct Case
    {
        const char *what;
        QString text;
        QString lines;
        QStringList messages;
    };
    const QList<Case> cases = {
        {"one reference twice, another after",
         u"001 r1\n500    $a A &#x0151; B &#x0151; C\n520    $a &#x41; D"_s,
         u"001 r1\n500    $a A \u0151 B \u0151 C\n520    $a A D"_s,
         {}},
        {"the right-to-left mark's two forms",
         u"001 r2\n245 10 $a &#x200f;X&#\u066C\u0662\u0660\u0660\u0646\u061B"_s,
         u"001 r2\n245 10 $a \u200FX\u200F"_s,
         {}},
        {"a damaged reference takes the last character",
         u"001 r3\n500    $a &#x41; B &#xZZ; C"_s,
         u"001 r3\n500    $a A B A C"_s,
         {u"Decoding error for $ZZ"_s}},
        {"one not closed within 8 ends the decoding",
         u"001 r4\n500    $a A &#x1F600; B\n520    $a &#x41;"_s,
         u"001 r4\n500    $a A &#x1F600; B\n520    $a &#x41;"_s,
         {}},
        {"one across a line end joins the lines",
         u"001 r5\n500    $a A &#x4\n1; B\n520    $a C"_s,
         u"001 r5\n500    $a A \u200F B\n520    $a C"_s,
         {u"Decoding error for $4\n1"_s}},
        {"one at the text's end not closed",
         u"001 r6\n500    $a A &#x41"_s,
         u"001 r6\n500    $a A &#x41"_s,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingMessageSink sink;
        TZ3950 z;
        z.Charset = TCharset::MARC8;
        z.PreferredSyntax = u"usmarc"_s;
        QString leader;
        const QStringList lines = z.DecodeFetchedRecord(c.text.toUtf8(), leader);
        EXPECT_EQ(lines.join(u'\n'), c.lines);
        EXPECT_EQ(sink.messages(), c.messages);
    }
}

// An ISO 2709 record whose tag holds an LF of its own (no UTF-8 reading
// then): the LF ends a line of the record's text.
TEST(DecodeFetchedRecord, AnLfInsideAFieldEndsALine)
{
    TCustomNotice notice;
    notice.SetLeader(u"00000nam a2200000 a 4500"_s);
    QStringList fields = {u"001 c1"_s, u"2Q6 10 $a x"_s, u"245 10 $a T"_s};
    const QByteArray record = notice.ISO2709(nullptr, fields, false).replace("2Q6", "2\n6");
    for (const TCharset charset : {TCharset::ANSI, TCharset::UTF8}) {
        SCOPED_TRACE(int(charset));
        TZ3950 z;
        z.Charset = charset;
        z.PreferredSyntax = u"ISO2709"_s;
        QString leader;
        const QStringList lines = z.DecodeFetchedRecord(record, leader);
        EXPECT_EQ(lines.join(u'|'), u"001 c1|2|6 10 $a x|245 10 $a T"_s);
    }
}

TEST_F(ZtestSearch, FetchesMaxRecRecordsWithItsEventsInOrder)
{
    EventLog log(*z);
    z->SearchString1 = u"57"_s;
    z->Attribute1 = u"4"_s;
    z->MaxRec = 20;
    EXPECT_EQ(z->Search(), 0);
    EXPECT_EQ(z->RecordCount, 57u);
    EXPECT_EQ(z->SetRecordCount, 57u);
    EXPECT_EQ(z->RecordList.Count(), 20);
    EXPECT_EQ(log.names, QStringList({u"Begin"_s, u"GetRecordNumber"_s}) + renders(20) +
                             QStringList{u"End"_s});
    EXPECT_TRUE(z->ErrorMsg.isEmpty());
    // Every entry is a record of the server, with its leader.
    for (int i = 0; i < z->RecordList.Count(); ++i) {
        const TRecord *rec = z->RecordList.Objects(i);
        EXPECT_TRUE(rec->MARC().contains(u"\r\n245 "_s)) << rec->MARC().toStdString();
        EXPECT_EQ(rec->Leader().size(), 24) << rec->Leader().toStdString();
        EXPECT_EQ(rec->HostName(), u"ZTEST"_s);
    }
}

TEST_F(ZtestSearch, MaxRecAndTheCountOnlyOption)
{
    struct Case
    {
        int maxRec;
        bool countOnly;
        int entries;
        QStringList events;
    };
    const Case cases[] = {
        // Negative: every hit, fetched beyond what came with the search.
        {-1, false, 157,
         QStringList({u"Begin"_s, u"GetRecordNumber"_s}) + renders(157) + QStringList{u"End"_s}},
        {0, false, 0, {u"Begin"_s, u"GetRecordNumber"_s, u"End"_s}},
        {20, true, 0, {u"Begin"_s, u"End"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxRec);
        TZ3950 &s = *z;
        s.RecordList.Clear();
        s.QueryString = u"@attr 1=4 157"_s;
        s.MaxRec = c.maxRec;
        s.GetOnlyRecordNumber = c.countOnly;
        EventLog log(s);
        EXPECT_EQ(s.Search(), 0);
        EXPECT_EQ(s.RecordCount, 157u);
        EXPECT_EQ(s.RecordList.Count(), c.entries);
        EXPECT_EQ(log.names, c.events);
    }
}

TEST_F(ZtestSearch, ATermWithQuotesReachesTheServerWhole)
{
    z->SearchString1 = uR"(say "hi" to c:\dos)"_s;
    z->Attribute1 = u"4"_s;
    z->MaxRec = 0;
    z->Search();
    EXPECT_TRUE(z->ErrorMsg.isEmpty()) << z->ErrorMsg.toStdString();
    // yaz-ztest logs the term it decoded, written again as PQF.
    EXPECT_TRUE(server().log().contains(R"(RPN @attrset Bib-1 @attr 1=4 "say \"hi\" to c:\\dos")"))
        << server().log().right(600).toStdString();
}

TEST_F(ZtestSearch, FailuresAreReportedNotTakenForNoHits)
{
    const int closed = freeLoopbackPort();
    struct Case
    {
        QString database, query;
        int port;
        int code;
        QString message;
    };
    const Case cases[] = {
        {u"Default"_s, u"@attr 1=4 5"_s, closed, 10000, u"Connect failed"_s},
        // Not port 210 (ZOOM's default for 0) nor the server's port in the
        // low 16 bits.
        {u"Default"_s, u"@attr 1=4 5"_s, 0, 10000, u"Connect failed"_s},
        {u"Default"_s, u"@attr 1=4 5"_s, server().port() + 65536, 10000, u"Connect failed"_s},
        {u"nope"_s, u"@attr 1=4 5"_s, server().port(), 109, u"Database unavailable: nope"_s},
        {u"Default"_s, u"@attr 1=4 @and"_s, server().port(), 10010, u"Invalid query"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " port " + std::to_string(c.port));
        TZ3950 s;
        s.Host = u"127.0.0.1"_s;
        s.Port = c.port;
        s.Database = c.database;
        s.QueryString = c.query;
        EventLog log(s);
        const int result = s.Search();
        EXPECT_EQ(log.names, (QStringList{u"Begin"_s, u"Error"_s, u"End"_s}));
        EXPECT_EQ(s.ErrorMsg, c.message);
        EXPECT_EQ(s.ErrorCode, c.code);
        EXPECT_EQ(result, c.code);
        EXPECT_EQ(s.RecordCount, 0u);
        EXPECT_EQ(s.RecordList.Count(), 0);
    }
}

TEST_F(ZtestSearch, TerminatedAfterThreeRecordsKeepsThree)
{
    EventLog log(*z);
    int rendered = 0;
    z->OnRenderRecord = [&](TZ3950 *s) {
        if (++rendered == 3)
            s->Terminated = true;
    };
    z->QueryString = u"@attr 1=4 57"_s;
    z->MaxRec = 20;
    z->Search();
    EXPECT_EQ(z->RecordList.Count(), 3);
    EXPECT_EQ(log.names.last(), u"End"_s);
    EXPECT_TRUE(z->ErrorMsg.isEmpty());
}

TEST_F(ZtestSearch, TerminatedFromAnotherThreadEndsASlowSearchAtOnce)
{
    EventLog log(*z);
    // yaz-ztest answers only after the hang deadline.
    z->Database = u"Default?search-delay=%1"_s.arg(testsupport::kHangMs / 1000);
    z->QueryString = u"@attr 1=4 5"_s;
    const qsizetype sessions = server().log().count("[request] Init");
    QElapsedTimer t;
    t.start();
    // Stopped once the server has opened the session: the search's request
    // follows, and waits for the answer.
    std::thread stopper([this, sessions] {
        QElapsedTimer waited;
        waited.start();
        while (server().log().count("[request] Init") == sessions &&
               waited.elapsed() < testsupport::kHangMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        z->Terminated = true;
    });
    z->Search();
    stopper.join();
    // Before yaz-ztest answers.
    EXPECT_LT(t.elapsed(), testsupport::kHangMs);
    EXPECT_EQ(log.names, (QStringList{u"Begin"_s, u"End"_s}));
    EXPECT_EQ(z->RecordList.Count(), 0);
}

// --- Zebra ------------------------------------------------------------------

// Records as yaz-marcdump's line form takes them (UTF-8 text); each has the
// publisher "Halvik". The third holds character references as a MARC-8
// record carries characters that MARC-8 lacks: a bad one, one of four
// digits and one of five. The server refuses the last when asked for XML.
const QByteArray kRecords = "00000nam  2200000 a 4500\n"
                            "001 rec1\n"
                            "020    $a 9783161484100\n"
                            "100 1  $a Dvořák, Antonín\n"
                            "245 10 $a Café computing : $b a primer\n"
                            "260    $a Zürich : $b Halvik Ærø Verlag, $c 1999.\n"
                            "\n"
                            "00000nam  2200000 a 4500\n"
                            "001 rec2\n"
                            "100 1  $a Łukasiewicz, Jan\n"
                            "245 10 $a Computer networks\n"
                            "260    $b Halvik press\n"
                            "500    $a Nøtes: plain.\n"
                            "\n"
                            "00000nam  2200000 a 4500\n"
                            "001 rec3\n"
                            "245 00 $a Computers and the öde\n"
                            "260    $b Halvik\n"
                            "500    $a A &#xZZ; B &#x0151; C &#x1F600; D\n"
                            "\n"
                            "00000nam  2200000 a 4500\n"
                            "001 refused\n"
                            "245 00 $a Not for XML\n"
                            "260    $b Halvik\n"
                            "\n";

class ZebraSearch : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QByteArray marc8 = makeMarcRecords(kRecords, u"marc8"_s, &why);
        if (marc8.isEmpty())
            return;
        records = new QByteArray(marc8);
        server = new ZebraServer;
        if (!server->start(marc8, u"marc-8"_s, &why))
            delete std::exchange(server, nullptr);
    }
    static void TearDownTestSuite()
    {
        delete std::exchange(server, nullptr);
        delete std::exchange(records, nullptr);
    }

    void SetUp() override
    {
        if (!server)
            GTEST_FAIL() << why.toStdString();
        z = componentFor(*server, u"ZEBRA"_s);
        z->Charset = TCharset::MARC8;
        z->QueryString = u"@attr 1=1018 halvik"_s;
    }

    static ZebraServer *server;
    static QByteArray *records;
    static QString why;
    std::unique_ptr<TZ3950> z;
};

ZebraServer *ZebraSearch::server = nullptr;
QByteArray *ZebraSearch::records = nullptr;
QString ZebraSearch::why;

TEST_F(ZebraSearch, Marc8RecordsDecodeAsYazMarcdumpDecodesThem)
{
    const QStringList oracle = oracleFields(*records, u"marc8"_s);
    // yaz-marcdump leaves character references as they are; a search of
    // MARC-8 records reads those of up to four digits, says which it cannot
    // read and keeps the references after one it cannot close.
    const QString references = u"500    $a A &#xZZ; B &#x0151; C &#x1F600; D"_s;
    ASSERT_EQ(oracle.count(references), 1) << oracle.join(u'\n').toStdString();
    QStringList marc8 = oracle;
    marc8.replace(oracle.indexOf(references), u"500    $a A \u200F B ő C &#x1F600; D"_s);
    QStringList xml = oracle;
    for (const QString &line :
         {u"001 refused"_s, u"245 00 $a Not for XML"_s, u"260    $b Halvik"_s})
        xml.removeOne(line);

    struct Case
    {
        QString syntax;
        // The server's MARCXML is UTF-8 already.
        TCharset charset;
        QStringList expected;
        QStringList errors;
        QStringList messages;
    };
    const QStringList decodingError = {u"Decoding error for $ZZ"_s};
    const Case cases[] = {
        {u"usmarc"_s, TCharset::MARC8, marc8, {}, decodingError},
        {u"ISO2709"_s, TCharset::MARC8, marc8, {}, decodingError},
        {u"XML"_s, TCharset::UTF8, xml, {u"Record 4: System error in presenting records"_s}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.syntax.toStdString());
        RecordingMessageSink sink;
        TZ3950 &s = *z;
        s.RecordList.Clear();
        s.PreferredSyntax = c.syntax;
        s.Charset = c.charset;
        s.MaxRec = 10;
        EventLog log(s);
        s.Search();
        EXPECT_EQ(s.RecordCount, 4u);
        EXPECT_EQ(s.RecordList.Count(), 4 - c.errors.size());
        ASSERT_EQ(log.errors.size(), c.errors.size()) << log.errors.join(u'\n').toStdString();
        for (qsizetype i = 0; i < c.errors.size(); ++i)
            EXPECT_TRUE(log.errors[i].startsWith(c.errors[i])) << log.errors[i].toStdString();
        EXPECT_EQ(sink.messages(), c.messages);

        QStringList lines = entryLines(s);
        // MARCXML records end each data field with a blank, as the MARCXML
        // reader writes them.
        if (c.syntax == u"XML"_s) {
            for (QString &line : lines) {
                if (line.endsWith(u' '))
                    line.chop(1);
            }
        }
        QStringList expected = c.expected;
        lines.sort();
        expected.sort();
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(ZebraSearch, ScanGivesMaxRecTermsWithTheirCounts)
{
    z->QueryString = u"@attr 1=4 c"_s;
    z->MaxRec = 5;
    EXPECT_EQ(z->ScanIndex(), 5);
    ASSERT_EQ(z->RecordList.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        const TRecord *rec = z->RecordList.Objects(i);
        EXPECT_TRUE(QRegularExpression(u"^\\S+ \\(\\d+\\)$"_s).match(rec->Sort()).hasMatch())
            << rec->Sort().toStdString();
        EXPECT_EQ(rec->ISBD(), rec->Sort());
        EXPECT_EQ(rec->Author(), u"ZEBRA"_s);
    }
    EXPECT_TRUE(z->RecordList.Lines().contains(u"computer (1)"_s, Qt::CaseInsensitive))
        << z->RecordList.Lines().join(u", "_s).toStdString();
}

TEST_F(ZebraSearch, ScanFallsBackToTheFirstTermAndAPositiveCount)
{
    z->QueryString.clear();
    z->SearchString1 = u"comp"_s;
    z->Attribute1 = u"4"_s;
    z->MaxRec = 0;
    const int terms = z->ScanIndex();
    EXPECT_TRUE(z->ErrorMsg.isEmpty()) << z->ErrorMsg.toStdString();
    EXPECT_EQ(z->QueryString, uR"(@attr 1=4 "comp")"_s);
    // Fewer terms than the default count follow "comp" in the index.
    EXPECT_GT(terms, 1);
    EXPECT_EQ(z->RecordList.Count(), terms);
    EXPECT_TRUE(z->RecordList.Strings(0).startsWith(u"comp"_s, Qt::CaseInsensitive))
        << z->RecordList.Strings(0).toStdString();
}

TEST(ZebraCharacterSets, RecordsComeAsTheirSetAndOptionsSay)
{
    const QByteArray greek = "00000nam  2200000 a 4500\n"
                             "001 g1\n"
                             "245 10 $a Ελληνική γλώσσα : $b άλφα\n"
                             "260    $b Halvik\n"
                             "\n";
    // A double diacritic, the nonsort marks and a decomposed letter.
    const QByteArray utf8 = "00000nam a2200000 a 4500\n"
                            "001 u1\n"
                            "245 14 $a \xC2\x98The\xC2\x9C tsa t\xCD\xA1s cafe\xCC\x81\n"
                            "260    $b Halvik\n"
                            "\n";
    struct Case
    {
        QString yazCharset;
        QByteArray lines;
        TCharset charset;
        bool doubleLigature;
        QStringList fields; // empty: yaz-marcdump's decoding
    };
    const Case cases[] = {
        // Read from UTF-8 like the other sets that YAZ converts.
        {u"advancegreek"_s, greek, TCharset::ADVANCEGREEK, false, {}},
        {u"utf8"_s,
         utf8,
         TCharset::UTF8,
         false,
         {u"001 u1"_s, u"245 14 $a |The| tsa t\uFE20s\uFE21 café"_s, u"260    $b Halvik"_s}},
        {u"utf8"_s,
         utf8,
         TCharset::UTF8,
         true,
         {u"001 u1"_s, u"245 14 $a |The| tsa t\u0361s café"_s, u"260    $b Halvik"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yazCharset.toStdString() + (c.doubleLigature ? " ligature" : ""));
        QString why;
        const QByteArray records = makeMarcRecords(c.lines, c.yazCharset, &why);
        ASSERT_FALSE(records.isEmpty()) << why.toStdString();
        ZebraServer zebra;
        if (!zebra.start(records, c.yazCharset == u"utf8"_s ? u"utf-8"_s : c.yazCharset, &why))
            GTEST_FAIL() << why.toStdString();
        const auto z = componentFor(zebra, u"ZEBRA"_s);
        z->Charset = c.charset;
        z->DoubleLigature = c.doubleLigature;
        z->QueryString = u"@attr 1=1018 halvik"_s;
        z->Search();
        ASSERT_TRUE(z->ErrorMsg.isEmpty()) << z->ErrorMsg.toStdString();
        const QStringList expected =
            c.fields.isEmpty() ? oracleFields(records, c.yazCharset) : c.fields;
        EXPECT_EQ(entryLines(*z), expected);
    }
}

TEST(ZebraConversions, TheTagMapAndTheIso646MapApplyToEveryRecord)
{
    const QByteArray lines = "00000nam a2200000 a 4500\n"
                             "001 c1\n"
                             "145 10 $a Voil@a l'{t{\n"
                             "260    $b Halvik\n"
                             "\n";
    QString why;
    const QByteArray records = makeMarcRecords(lines, u"utf8"_s, &why);
    ASSERT_FALSE(records.isEmpty()) << why.toStdString();
    ZebraServer zebra;
    if (!zebra.start(records, u"utf-8"_s, &why))
        GTEST_FAIL() << why.toStdString();
    writeFile(u"InterMarcMarc21.txt"_s, "001=001\r\n145=245\r\n260=260\r\n");
    const auto z = componentFor(zebra, u"ZEBRA"_s);
    z->CfgFilePath = QDir::currentPath();
    z->UniToUsMarc = true;
    z->Charset = TCharset::ISO646;
    z->MapISO646 = {u"@a=\u00E0"_s, u"{=\u00E9"_s};
    z->QueryString = u"@attr 1=1018 halvik"_s;
    z->Search();
    ASSERT_TRUE(z->ErrorMsg.isEmpty()) << z->ErrorMsg.toStdString();
    // Every field kept on its own line, the leader not taken for a field.
    EXPECT_EQ(entryLines(*z), (QStringList{u"001 c1"_s, u"245 10 $a Voil\u00E0 l'\u00E9t\u00E9"_s,
                                           u"260    $b Halvik"_s}));
}

TEST(ScanIndex, AClosedPortGivesTheErrorCode)
{
    TZ3950 z;
    z.Host = u"127.0.0.1"_s;
    z.Port = freeLoopbackPort();
    int errors = 0;
    z.OnError = [&](TZ3950 *) { ++errors; };
    z.QueryString = u"@attr 1=4 a"_s;
    EXPECT_EQ(z.ScanIndex(), 10000);
    EXPECT_EQ(z.ErrorMsg, u"Connect failed"_s);
    EXPECT_EQ(errors, 1);
}

} // namespace
