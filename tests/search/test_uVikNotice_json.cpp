// JSON records of the document service made into MARC text: golden files for
// the fixture records, what the conversion reads checked against jq, the
// error file, and related records when the service cannot be reached.

#include "record/UCustomNotice.h"
#include "record/uVikNotice.h"
#include "record/uVikNotice_json.h"
#include "search/DocumentService.h"

#include "support/HostileInputs.h"
#include "support/HttpsTestServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

QStringList fixtureLines(const QString &name)
{
    return rtl::SplitListText(QString::fromUtf8(readData(u"json/"_s + name)));
}

// A service whose titles come from a table; other identifiers fail.
TDocumentService tableService(QStringList *asked = nullptr)
{
    TDocumentService service;
    service.URL = u"https://documents.invalid/api/documents/"_s;
    documentservice::THttpAccess access;
    access.Fetch = [asked](const QString &url) {
        if (asked)
            *asked << url;
        http::Response r;
        const QString pid = url.section(u'/', -1);
        const QString title = pid == u"7501"_s   ? u"Atlas du Léman : cartes"_s
                              : pid == u"7400"_s ? u"Le Léman"_s
                                                 : QString();
        if (title.isEmpty()) {
            r.error = u"404"_s;
            return r;
        }
        r.ok = true;
        r.body = (uR"({"metadata": {"title": [{"_text": ")"_s + title + uR"("}]}})"_s).toUtf8();
        return r;
    };
    service.Title = documentservice::TitleLookup(access);
    return service;
}

QStringList lines(const QString &text)
{
    return rtl::SplitListText(text);
}

// Prints the first line that differs.
::testing::AssertionResult sameLines(const QStringList &expected, const QStringList &actual)
{
    for (qsizetype i = 0; i < qMax(expected.size(), actual.size()); ++i) {
        const QString e = expected.value(i, u"<none>"_s);
        const QString a = actual.value(i, u"<none>"_s);
        if (e != a)
            return ::testing::AssertionFailure()
                   << "line " << i + 1 << "\n  expected: " << e.toStdString()
                   << "\n  actual:   " << a.toStdString();
    }
    return ::testing::AssertionSuccess();
}

const char *const goldenRecords[] = {
    "article_with_host",      "cre_organisation", "series_490_no_830", "identifiers", "items",
    "electronic_and_related",
};

TEST(JSONToMarc, GoldenFiles)
{
    for (const char *record : goldenRecords) {
        const QString name = QString::fromUtf8(record);
        SCOPED_TRACE(record);
        TCustomNotice N;
        const QStringList json = fixtureLines(name + u".json"_s);
        const QString result = jsonrecord::JSONToMarc(N, json, tableService());
        const QStringList golden =
            lines(QString::fromUtf8(readData(u"json/"_s + name + u".marc"_s)));
        EXPECT_TRUE(sameLines(golden, lines(result))) << "whole text:\n" << result.toStdString();

        // The returned text has no 008; the record's text has exactly one.
        for (const QString &line : lines(result))
            EXPECT_FALSE(line.startsWith(u"008"_s)) << line.toStdString();
        EXPECT_EQ(N.TextMARC().filter(QRegularExpression(u"^008 "_s)).size(), 1);
        EXPECT_EQ(N.TextMARC().size(), lines(result).size() + 1);
        EXPECT_EQ(N.TextJSON, json);
    }
}

TEST(JSONToMarc, RecordProperties)
{
    TCustomNotice N;
    jsonrecord::JSONToMarc(N, fixtureLines(u"identifiers.json"_s), tableService());
    EXPECT_EQ(N.BibID, u"j9k0"_s);
    EXPECT_EQ(N.DocType, TDocType::LIV);
    EXPECT_EQ(N.Lang, u"ita"_s);
    EXPECT_EQ(N.OvraNumber, u"ovra-55"_s);
    // A ten-character ISBN ending in X is kept like the others.
    EXPECT_EQ(N.ISBN, (QStringList{u"9788877131234 $q broché"_s, u"887713123X"_s}));
    EXPECT_EQ(N.Year, u"1975"_s);
    EXPECT_EQ(N.Collation, u"[n.pag.]"_s);
    EXPECT_EQ(N.Leader().mid(6, 2), u"am"_s);

    TCustomNotice A;
    jsonrecord::JSONToMarc(A, fixtureLines(u"article_with_host.json"_s), tableService());
    EXPECT_EQ(A.DocType, TDocType::ART);
    EXPECT_EQ(A.BibID, u"a1b2c3"_s);
    // The year is the host entry's own, not that of its second numbering.
    EXPECT_EQ(A.Year, u"2019"_s);
    EXPECT_EQ(A.InReview, u"@1987@ $g 2019/4/112-130"_s);
    EXPECT_EQ(A.InReviewNumber, u"4"_s);
    EXPECT_EQ(A.InReviewPagination, u"112-130"_s);
    EXPECT_EQ(A.DocumentType, u's');
    EXPECT_EQ(A.Collation, QString()); // an article without extent
    EXPECT_EQ(A.Responsability, u"Anne Rochat ; avec la collab. de Luc Berthod"_s);
    EXPECT_EQ(A.Notes, QStringList{u"Cité dans la Bibliographie valaisanne 2020"_s});
    EXPECT_EQ(A.Leader().mid(7, 1), u"a"_s);

    TCustomNotice V;
    jsonrecord::JSONToMarc(V, fixtureLines(u"items.json"_s), tableService());
    EXPECT_EQ(V.DocType, TDocType::VID);
    EXPECT_EQ(V.Leader().mid(6, 1), u"j"_s);
}

// Each host entry takes the year of its own first numbering.
TEST(JSONToMarc, HostEntriesTakeTheirOwnYear)
{
    TCustomNotice N;
    const QStringList json = {
        uR"({"id": "h1", "pid": "5", "metadata": {"type": [{"main_type": "docmaintype_article"}],)"_s,
        uR"( "partOf": [{"document": {"pid": "A"}, "numbering": [{"year": "2019", "pages": "3-9"}]},)"_s,
        uR"(  {"document": {"pid": "B"}, "numbering": [{"year": "2021"}, {"year": "1999"}]},)"_s,
        uR"(  {"document": {"pid": "C"}}]}})"_s,
    };
    const QStringList got = lines(jsonrecord::JSONToMarc(N, json, tableService()));
    EXPECT_TRUE(got.contains(u"773 1  $t @A@ $g 2019/3-9"_s));
    EXPECT_TRUE(got.contains(u"773 1  $t @B@ $g 2021"_s));
    // Neither year, issue nor pages: the host's identifier alone.
    EXPECT_TRUE(got.contains(u"773 1  $t @C@"_s));
}

TEST(JSONToMarc, EmptyIdentifierListStillReadsTheRecord)
{
    TCustomNotice N;
    const QStringList json = {
        uR"({"id": "x1", "pid": "77", "metadata": {"identifiedBy": [],)"_s,
        uR"( "type": [{"main_type": "docmaintype_image"}], "language": [{"value": "eng"}],)"_s,
        uR"( "title": [{"_text": "Posters"}]}})"_s,
    };
    const QString result = jsonrecord::JSONToMarc(N, json, tableService());
    EXPECT_EQ(N.DocType, TDocType::IMA);
    EXPECT_EQ(N.Lang, u"eng"_s);
    EXPECT_EQ(N.BibID, u"x1"_s);
    EXPECT_EQ(N.Leader().mid(6, 1), u"k"_s);
    EXPECT_TRUE(lines(result).contains(u"001 x1"_s));
}

TEST(JSONToMarc, ValuesNeverAddLines)
{
    TCustomNotice N;
    const QString result =
        jsonrecord::JSONToMarc(N, fixtureLines(u"electronic_and_related.json"_s), tableService());
    for (const QString &line : N.TextMARC())
        EXPECT_FALSE(line.startsWith(u"650    $a Injection"_s)) << line.toStdString();
    EXPECT_EQ(N.title, u"Atlas du Léman  650    $a Injection"_s);
}

// A record longer than any record may be is converted whole: only its
// displays are cut. Given as one line and as the lines of a file, and with
// a line break in its string, which becomes a blank.
TEST(JSONToMarc, AStringLongerThanAnyRecordIsKeptWhole)
{
    const QString title(qsizetype(1) << 20, u'x');
    const QString json = QString::fromUtf8(hostile::longStringJson(title.size()));
    struct Case
    {
        const char *what;
        QStringList lines;
        QString title;
    } cases[] = {
        {"one line", {json}, title},
        {"lines of a file", {u"{\"id\": \"long\","_s, json.mid(1)}, title},
        {"a line break in the string",
         {QString(json).replace(100, 2, u"\\n"_s)},
         QString(title).replace(100 - 49, 2, u" "_s)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCustomNotice N;
        const QString marc = jsonrecord::JSONToMarc(N, c.lines, TDocumentService());
        EXPECT_EQ(N.title.size(), c.title.size());
        EXPECT_TRUE(marc.contains(u"$a "_s + c.title)) << marc.left(200).toStdString();
        EXPECT_EQ(N.TextJSON, c.lines);
    }
}

// Every path the conversion reads gives what jq -r gives on the same file.
TEST(JSONToMarc, ReadsEqualJq)
{
    if (!haveProgram(u"jq"_s))
        GTEST_SKIP() << "jq is not installed";
    for (const char *record : goldenRecords) {
        const QString name = QString::fromUtf8(record);
        SCOPED_TRACE(record);
        QJsonArray reads;
        TCustomNotice N;
        jsonrecord::JSONToMarc(
            N, fixtureLines(name + u".json"_s), tableService(),
            [&](const QString &path, const QString &value) {
                reads.append(QJsonObject{{u"path"_s, path}, {u"value"_s, value}});
            });
        ASSERT_GT(reads.size(), 50);
        const QString readsFile = name + u".reads.json"_s;
        writeFile(readsFile, QJsonDocument(reads).toJson());
        const ProgramResult r =
            runProgram(u"sh"_s, {dataPath(u"json/check_paths_with_jq.sh"_s),
                                 dataPath(u"json/"_s + name + u".json"_s), readsFile});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    }
}

TEST(JSONToMarc, UnparsableJsonIsSavedAndReported)
{
    RecordingMessageSink sink;
    const QString program = qEnvironmentVariable("HALVIK_HOME");
    const QStringList json = fixtureLines(u"not_json.json"_s);
    // Many bad answers leave one file, which holds the latest.
    for (int i = 0; i < 20; ++i) {
        TCustomNotice N;
        N.title = u"left over"_s;
        QStringList answer = json;
        answer.append(u"answer %1"_s.arg(i));
        const QString result = jsonrecord::JSONToMarc(N, answer, tableService());
        EXPECT_EQ(result, QString());
        EXPECT_EQ(N.title, QString());
        ASSERT_EQ(N.TextMARC().size(), 1);
        EXPECT_TRUE(N.TextMARC().at(0).startsWith(u"008 "_s));
        EXPECT_EQ(N.TextJSON, answer);
    }
    const QStringList messages = sink.messages();
    ASSERT_EQ(messages.size(), 20);
    for (const QString &m : messages)
        EXPECT_EQ(m, u"Parsing error. File save under error.json"_s);
    EXPECT_EQ(QDir(program).entryList(QDir::Files), QStringList{u"error.json"_s});
    EXPECT_EQ(readFile(program + u"/error.json"_s),
              readData(u"json/not_json.json"_s) + "\r\nanswer 19\r\n");
    EXPECT_TRUE(QDir::current().entryList({u"*.json"_s}, QDir::Files).isEmpty());
}

QStringList manyRelated(int count)
{
    return {QString::fromUtf8(hostile::manyRelatedRecordJson(count))};
}

// Look-ups stop at their number or their time, whichever comes first; every
// related record still has its line, with its identifier when not looked up.
TEST(JSONToMarc, RelatedLookUpsAreBoundedInNumberAndTime)
{
    const int related = 303;
    struct Case
    {
        const char *name;
        int maxLookups;
        int timeMs;
        int delayMs;
        int fewest, most;
    } cases[] = {
        {"number", 20, 60000, 0, 20, 20},
        {"time", 1000, 300, 100, 1, 3},
        {"none", 0, 60000, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentService service;
        service.URL = u"https://documents.invalid/api/documents/"_s;
        service.MaxRelatedLookups = c.maxLookups;
        service.RelatedLookupsTimeMs = c.timeMs;
        QStringList asked;
        documentservice::THttpAccess access;
        access.Fetch = [&](const QString &url) {
            asked << url;
            QThread::msleep(c.delayMs);
            http::Response r;
            r.ok = true;
            r.body = (uR"({"metadata": {"title": [{"_text": "Title )"_s + url.section(u'/', -1) +
                      uR"("}]}})"_s)
                         .toUtf8();
            return r;
        };
        service.Title = documentservice::TitleLookup(access);
        TCustomNotice N;
        const QStringList got = lines(jsonrecord::JSONToMarc(N, manyRelated(related), service));
        EXPECT_GE(asked.size(), c.fewest);
        EXPECT_LE(asked.size(), c.most);
        int titled = 0;
        for (int i = 0; i < related; ++i) {
            const QString pid = u"s%1"_s.arg(i);
            const bool withTitle = got.contains(u"770 1  $t Title "_s + pid);
            EXPECT_TRUE(withTitle || got.contains(u"770 1  $t "_s + pid)) << pid.toStdString();
            titled += withTitle;
        }
        EXPECT_EQ(titled, asked.size());
    }
}

// A service that never answers: each related record is given up at its
// request's time-out, and all of them within the look-ups' time (not 303
// times a minute); the record keeps every line.
TEST(JSONToMarc, UnreachableServiceKeepsTheRecord)
{
    SilentListener silent;
    ASSERT_TRUE(silent.isListening());
    const struct
    {
        const char *name;
        QStringList json;
        int timeoutMs, lookUpsMs, mostMs;
        QStringList kept;
    } cases[] = {
        {"four related records",
         fixtureLines(u"electronic_and_related.json"_s),
         700,
         30000,
         // Far below four requests at the default minute each, and with
         // room for a loaded machine under the sanitizers.
         4 * 700 + 30000,
         {u"770 1  $t 7501"_s, u"770 1  $t 75/02"_s, u"772 1  $t 7400"_s, u"780 10 $t 7300"_s,
          u"001 p3q4"_s, u"856 4  $3 Texte intégral $u https://example.invalid/atlas.pdf"_s}},
        {"303 related records",
         manyRelated(303),
         60000,
         1000,
         15000,
         {u"770 1  $t s0"_s, u"770 1  $t s302"_s, u"001 many"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentService service;
        service.URL = u"https://127.0.0.1:%1/api/documents/"_s.arg(silent.port());
        documentservice::THttpAccess access;
        access.Http.timeoutMs = c.timeoutMs;
        service.Title = documentservice::TitleLookup(access);
        service.RelatedLookupsTimeMs = c.lookUpsMs;
        TCustomNotice N;
        QElapsedTimer clock;
        clock.start();
        const QStringList got = lines(jsonrecord::JSONToMarc(N, c.json, service));
        EXPECT_LT(clock.elapsed(), c.mostMs);
        for (const QString &line : c.kept)
            EXPECT_TRUE(got.contains(line)) << line.toStdString();
    }
}

TEST(JSONToMarc, TitlesOfRelatedRecordsOverHttps)
{
    HttpsTestServer server;
    QString why;
    if (!server.start(&why))
        GTEST_FAIL() << why.toStdString();
    server.addFile(u"api/documents/7501"_s,
                   QByteArrayLiteral(R"({"metadata": {"title": [{"_text": "Atlas : cartes"}]}})"));
    server.addFile(u"api/documents/75%2F02"_s,
                   QByteArrayLiteral(R"({"metadata": {"title": [{"_text": "Cahier 2"}]}})"));
    TDocumentService service;
    service.URL = server.baseUrl() + u"api/documents/"_s;
    documentservice::THttpAccess access;
    access.Http.caFile = server.caFile();
    access.Http.timeoutMs = 5000;
    service.Title = documentservice::TitleLookup(access);
    TCustomNotice N;
    const QStringList got =
        lines(jsonrecord::JSONToMarc(N, fixtureLines(u"electronic_and_related.json"_s), service));
    EXPECT_TRUE(got.contains(u"770 1  $t Atlas : cartes"_s));
    EXPECT_TRUE(got.contains(u"770 1  $t Cahier 2"_s));
    // The server answers an unknown record with text that is not JSON.
    EXPECT_TRUE(got.contains(u"772 1  $t 7400"_s));
    server.stop();
    TCustomNotice M;
    QElapsedTimer clock;
    clock.start();
    const QStringList kept =
        lines(jsonrecord::JSONToMarc(M, fixtureLines(u"electronic_and_related.json"_s), service));
    EXPECT_LT(clock.elapsed(), 4 * 5000);
    EXPECT_TRUE(kept.contains(u"770 1  $t 7501"_s));
    EXPECT_TRUE(kept.contains(u"001 p3q4"_s));
}

// The deep documents come from a local HTTPS service, as a record to convert
// and as the answers for related records: each conversion ends with its
// message, and the record is kept (in its error file, or with the identifiers
// of the related records).
TEST(JSONToMarc, DeepDocumentsFromTheServiceEndWithAMessage)
{
    HttpsTestServer server;
    QString why;
    if (!server.start(&why))
        GTEST_FAIL() << why.toStdString();
    // Arrays under the title (read and written back as text), and objects
    // inside objects.
    server.addFile(u"api/documents/deeparrays"_s, hostile::deepRecordJson(100000, false));
    server.addFile(u"api/documents/deepobjects"_s, hostile::deepRecordJson(100000, true));
    server.addFile(u"api/documents/record"_s,
                   QByteArrayLiteral(R"({"id": "r1", "metadata": {"title": [{"_text": "R"}],)"
                                     R"( "supplement": [{"pid": "deeparrays"}],)"
                                     R"( "precededBy": [{"pid": "deepobjects"}]}})"));
    TDocumentService service;
    service.URL = server.baseUrl() + u"api/documents/"_s;
    documentservice::THttpAccess access;
    access.Http.caFile = server.caFile();
    service.Title = documentservice::TitleLookup(access);

    RecordingMessageSink sink;
    for (const QString &name : {u"deeparrays"_s, u"deepobjects"_s}) {
        SCOPED_TRACE(name.toStdString());
        const http::Response answer = http::Get(service.URL + name, access.Http);
        ASSERT_TRUE(answer.ok) << answer.error.toStdString();
        const QStringList json{QString::fromUtf8(answer.body)};
        TCustomNotice N;
        const qsizetype before = sink.messages().size();
        EXPECT_EQ(jsonrecord::JSONToMarc(N, json, service), QString());
        EXPECT_EQ(N.TextJSON, json);
        ASSERT_EQ(sink.messages().size(), before + 1);
        // Where the error file goes is the unparsable answer's own test.
        EXPECT_TRUE(sink.messages().last().startsWith(u"Parsing error. File save under "_s));

        QString error;
        EXPECT_FALSE(documentservice::FetchReviewName(service.URL, name, access, &error));
        EXPECT_TRUE(error.contains(u"nested deeper than 256 levels"_s)) << error.toStdString();
    }

    const http::Response record = http::Get(service.URL + u"record"_s, access.Http);
    ASSERT_TRUE(record.ok);
    TCustomNotice N;
    const QStringList got =
        lines(jsonrecord::JSONToMarc(N, {QString::fromUtf8(record.body)}, service));
    EXPECT_TRUE(got.contains(u"770 1  $t deeparrays"_s));
    EXPECT_TRUE(got.contains(u"780 10 $t deepobjects"_s));
    EXPECT_TRUE(got.contains(u"001 r1"_s));
}

// The record object converts into itself with its own document service.
TEST(JSONToMarc, RecordObjectMethods)
{
    TVikNotice N;
    QStringList asked;
    N.DocumentService() = tableService(&asked);
    const QString result = N.JSONToMarc(N, fixtureLines(u"electronic_and_related.json"_s), true);
    EXPECT_TRUE(sameLines(lines(QString::fromUtf8(readData(u"json/electronic_and_related.marc"_s))),
                          lines(result)));
    EXPECT_EQ(asked.size(), 4);
    EXPECT_EQ(N.GetReviewName(u"https://documents.invalid/api/documents/?q=x"_s, u"7400"_s),
              u"Le Léman"_s);
    EXPECT_EQ(asked.last(), u"https://documents.invalid/api/documents/7400"_s);
    EXPECT_EQ(N.GetReviewName(u"https://documents.invalid/api/documents/"_s, u"7300"_s), QString());
}

} // namespace
