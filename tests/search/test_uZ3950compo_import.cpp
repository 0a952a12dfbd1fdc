// Record texts into entries and MARC text: MARCXML, OAI-PMH and SRU answers
// (an SRU answer of YAZ's test server checked against yaz-marcdump), one
// MARCXML record, INTERMARC by a tag map, ISO 646 pairs and the UTF-16 writer
// (checked with iconv).

#include "search/uZ3950compo.h"

#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// Tests how TZ3950 reads record texts into entries and MARC text, checking the results against
// each other, against literal MARC lines, or against yaz-marcdump's lines for the same records.
// The helpers in the anonymous namespace rebuild the three-record collection fixture with other
// prefixes and inside OAI-PMH or SRU answers, and every such wrapping must give the entries of the
// plain collection. Other tests cover byte decoding, reported faults and the error file, stopping
// and limits, reading one record with XMLToMarc, the INTERMARC tag map of UniToMarc21,
// ISO646Decode and the UTF-16 writer. Every test builds its own component with component().
const QString kSlim = u"http://www.loc.gov/MARC21/slim"_s;

// Every test gets the same setup: a cleared component that sorts by title and shows the title
// zone, so entries from separate components can be compared.
std::unique_ptr<TZ3950> component()
{
    auto z = std::make_unique<TZ3950>();
    z->Clear();
    z->SortResult = TSortType::byTitle;
    z->DisplayOptions.insert(TZones::oTitle);
    return z;
}

// The entries' MARC texts by their 001, each line without its final blanks.
QMap<QString, QString> entries(const TZ3950 &z)
{
    QMap<QString, QString> result;
    for (int i = 0; i < z.RecordList.Count(); ++i) {
        const TRecord &rec = *z.GetRecord(i);
        // Lines are split and rejoined with a bare newline, so texts with CR LF or LF ends compare
        // alike.
        QStringList lines = rtl::SplitListText(rec.MARC());
        for (QString &line : lines)
            line = rtl::TrimRight(line);
        // Keyed by BibID, so the map's order follows the 001 values, not the import order, and a
        // second record with the same 001 replaces the first.
        result.insert(rec.BibID(), lines.join(u'\n'));
    }
    return result;
}

// The shared fixture whose three records have the 001 values rec-1, rec-2 and rec-3, decoded as
// UTF-8.
QString collection()
{
    return QString::fromUtf8(readData(u"import/collection.xml"_s));
}

// The record elements of the collection fixture, each declaring the MARC
// namespace, with an optional prefix on every MARC element.
QStringList recordsOf(const QString &xml, const QString &prefix = {})
{
    // Non-greedy and across lines, so each record element is matched on its own; only bare
    // <record> start tags match.
    static const QRegularExpression record(u"<record>.*?</record>"_s,
                                           QRegularExpression::DotMatchesEverythingOption);
    // The \b keeps longer names apart, so recordData is not taken for record.
    static const QRegularExpression names(
        u"<(/?)(record|leader|controlfield|datafield|subfield)\\b"_s);
    QStringList result;
    for (auto it = record.globalMatch(xml); it.hasNext();) {
        QString r = it.next().captured(0);
        const QString p = prefix.isEmpty() ? QString() : prefix + u':';
        // Puts the prefix between the bracket or end-tag slash and the name: with prefix marc,
        // </subfield> becomes </marc:subfield>.
        r.replace(names, u"<\\1"_s + p + u"\\2"_s);
        // Replaces everything before the first '>' with a start tag that declares the MARC
        // namespace, as the default namespace without a prefix or bound to the prefix otherwise,
        // e.g. <marc:record xmlns:marc="…">; the '>' itself stays.
        r.replace(0, r.indexOf(u'>'),
                  u"<"_s + p + u"record xmlns"_s + (prefix.isEmpty() ? QString() : u':' + prefix) +
                      u"=\""_s + kSlim + u'"');
        result.append(r);
    }
    return result;
}

// The collection element has no namespace, so only the record elements carry MARC's.
QString collectionOf(const QStringList &records)
{
    return u"<collection>"_s + records.join(QString()) + u"</collection>"_s;
}

// An OAI-PMH ListRecords answer with each record inside its own metadata element and an empty
// resumptionToken at the end.
QString oaiOf(const QStringList &records)
{
    QString xml = u"<?xml version=\"1.0\"?><OAI-PMH xmlns=\"http://www.openarchives.org/OAI/"
                  u"2.0/\"><responseDate>2024-01-01T00:00:00Z</responseDate><request "
                  u"verb=\"ListRecords\">http://127.0.0.1/oai</request><ListRecords>"_s;
    // Identifiers count from 1: the second record gets oai:test:2.
    for (qsizetype i = 0; i < records.size(); ++i)
        xml += u"<record><header><identifier>oai:test:%1</identifier></header><metadata>"_s.arg(i +
                                                                                                1) +
               records.at(i) + u"</metadata></record>"_s;
    return xml + u"<resumptionToken/></ListRecords></OAI-PMH>"_s;
}

// An SRU answer with each record in its recordData; with a prefix every SRU element uses it and
// the SRU namespace is bound to it, otherwise it is the default namespace, which each record's own
// declaration then overrides.
QString sruOf(const QStringList &records, const QString &prefix)
{
    const QString p = prefix.isEmpty() ? QString() : prefix + u':';
    QString xml = u"<"_s + p + u"searchRetrieveResponse xmlns"_s +
                  (prefix.isEmpty() ? QString() : u':' + prefix) +
                  u"=\"http://www.loc.gov/zing/srw/\"><"_s + p + u"version>1.1</"_s + p +
                  u"version><"_s + p + u"records>"_s;
    for (const QString &r : records)
        xml += u"<"_s + p + u"record><"_s + p + u"recordData>"_s + r + u"</"_s + p +
               u"recordData></"_s + p + u"record>"_s;
    return xml + u"</"_s + p + u"records></"_s + p + u"searchRetrieveResponse>"_s;
}

// yaz-marcdump's line form of MARCXML records: the values as they stand.
QMap<QString, QString> yazLines(const QByteArray &marcxml)
{
    // The records go in on standard input and come out in line format; a failing run counts as a
    // test failure, but the parsing below still goes on with whatever was written.
    const ProgramResult yaz = runProgram(
        u"yaz-marcdump"_s, {u"-i"_s, u"marcxml"_s, u"-o"_s, u"line"_s, u"/dev/stdin"_s}, marcxml);
    EXPECT_EQ(yaz.exitCode, 0) << yaz.err.toStdString();
    QMap<QString, QString> result;
    // Each record is taken as a block ended by a blank line.
    for (const QString &block : QString::fromUtf8(yaz.out).split(u"\n\n"_s, Qt::SkipEmptyParts)) {
        QStringList lines = block.split(u'\n', Qt::SkipEmptyParts);
        // Dropped so the block matches entries(), whose texts start at 001.
        lines.removeFirst(); // the leader
        QString bibId;
        for (QString &line : lines) {
            // The key is the value after the tag and its blank: "001 rec-1" gives rec-1.
            if (line.startsWith(u"001"_s))
                bibId = rtl::Trim(line.mid(4));
            line = rtl::TrimRight(line);
        }
        result.insert(bibId, lines.join(u'\n'));
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// LoadFromXMLFile

TEST(LoadFromXMLFile, AnswersWithAndWithoutPrefixesGiveTheSameEntries)
{
    const QString xml = collection();
    auto reference = component();
    // The plain collection is the reference; every wrapping below must give exactly these entries.
    reference->LoadFromXMLFile(xml, 0, false);
    const QMap<QString, QString> expected = entries(*reference);
    ASSERT_EQ(expected.keys(), (QStringList{u"rec-1"_s, u"rec-2"_s, u"rec-3"_s}));

    const QStringList plain = recordsOf(xml);
    struct Case
    {
        const char *what;
        QString text;
    };
    // Each case wraps the same three records differently; the undeclared case removes the
    // xmlns:marc attribute recordsOf added, so its marc: names have no namespace binding at all.
    const QList<Case> cases = {
        {"collection, marc: prefix", collectionOf(recordsOf(xml, u"marc"_s))},
        {"collection, slim: prefix", collectionOf(recordsOf(xml, u"slim"_s))},
        {"collection, marc: prefix not declared",
         collectionOf(recordsOf(xml, u"marc"_s))
             .replace(u" xmlns:marc=\""_s + kSlim + u'"', QString())},
        {"OAI-PMH ListRecords", oaiOf(plain)},
        {"OAI-PMH, marc: prefix", oaiOf(recordsOf(xml, u"marc"_s))},
        {"SRU", sruOf(plain, {})},
        {"SRU, zs: prefix", sruOf(plain, u"zs"_s)},
        {"SRU, zs: and slim: prefixes", sruOf(recordsOf(xml, u"slim"_s), u"zs"_s)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto z = component();
        int counted = 0;
        // OnGetRecordNumber must fire once per import, whatever the wrapping.
        z->OnGetRecordNumber = [&](TZ3950 *) { ++counted; };
        z->LoadFromXMLFile(c.text, 0, false);
        EXPECT_EQ(entries(*z), expected);
        EXPECT_EQ(z->RecordCount, 3u);
        EXPECT_EQ(counted, 1);
    }

    SCOPED_TRACE("a single record");
    auto z = component();
    // A bare record with no collection or answer around it is imported too.
    z->LoadFromXMLFile(recordsOf(xml, u"marc"_s).first(), 0, false);
    EXPECT_EQ(entries(*z), (QMap<QString, QString>{{u"rec-1"_s, expected.value(u"rec-1"_s)}}));
}

TEST(LoadFromXMLFile, FieldLinesOfTheImport)
{
    auto z = component();
    QStringList texts;
    QStringList leaders;
    z->OnDisplayRecord = [&](TZ3950 *c) {
        // The handler sees the record being imported in Notice; unlike entries(), these texts end
        // each line with CR LF.
        texts << rtl::ListText(c->Notice->TextMARC());
        leaders << c->Notice->Leader();
    };
    z->LoadFromXMLFile(collection(), 0, false);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(leaders, (QStringList{u"00714cam a2200205 a 4500"_s, u"xxxxxnam a22yyyyy i 4500"_s,
                                    u"00000nam a2200000 i 4500"_s}));
    EXPECT_EQ(texts.at(0), u"001 rec-1\r\n"
                           u"008       s1999    fr            000 0 fre d\r\n"
                           u"100 1  $a Dupont, Jean.\r\n"
                           u"245 10 $a Histoire de la ville $b Paris. $c Jean Dupont.\r\n"
                           u"260    $a Paris. $b \u00C9ditions du C\u0153ur, $c 1999.\r\n"_s);
    // A missing indicator is a blank; an empty subfield stays; the full stops
    // stay; the grapheme joiner goes.
    EXPECT_EQ(texts.at(1),
              u"001 rec-2\r\n"
              u"245 0  $a Z\u00FCrich und \u0141\u00F3d\u017A $n  $c ed. by A. Smith...\r\n"
              u"650  7 $a Geschichte\r\n"_s);
    // A dollar sign inside a value stays text: $c holds $15.95.
    EXPECT_EQ(texts.at(2), u"001 rec-3\r\n"
                           u"020    $a 9782070368228 $c $15.95\r\n"
                           u"245 14 $a The last title\r\n"_s);
}

TEST(LoadFromXMLFile, TheSruAnswerOfARealServerGivesItsRecords)
{
    // Skipped, not failed, when either tool is missing.
    if (!haveProgram(u"yaz-marcdump"_s) || !haveProgram(u"xsltproc"_s))
        GTEST_SKIP() << "yaz-marcdump and xsltproc are needed";
    const QByteArray answer = readData(u"import/sru_yaz_ztest.xml"_s);
    auto z = component();
    z->LoadFromXMLFile(answer, 0, false);
    ASSERT_EQ(z->RecordList.Count(), 3);

    // The oracle: the answer's MARC records gathered by xsltproc into a
    // collection, written as lines by yaz-marcdump.
    const QByteArray gather =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
        "xmlns:m='http://www.loc.gov/MARC21/slim'>"
        "<xsl:template match='/'><m:collection><xsl:copy-of select='//m:record'/>"
        "</m:collection></xsl:template></xsl:stylesheet>";
    writeFile(u"gather.xsl"_s, gather);
    writeFile(u"answer.xml"_s, answer);
    // xsltproc copies every MARC record of the answer, however deep, into one collection that
    // yaz-marcdump can read.
    const ProgramResult collection = runProgram(u"xsltproc"_s, {u"gather.xsl"_s, u"answer.xml"_s});
    ASSERT_EQ(collection.exitCode, 0) << collection.err.toStdString();
    const QMap<QString, QString> expected = yazLines(collection.out);
    ASSERT_EQ(expected.size(), 3);
    // Both sides are keyed by 001 with trailing blanks cut, so they are compared record by record.
    EXPECT_EQ(entries(*z), expected);
}

TEST(LoadFromXMLFile, BytesAreDecodedOnce)
{
    // The same record in five encodings must give the same entry and no message; reading UTF-8
    // bytes a second time as Latin-1 would turn each accented letter into two characters.
    const QString title = u"Caf\u00E9 \u00E0 Z\u00FCrich"_s;
    const QString body =
        u"<record xmlns=\"http://www.loc.gov/MARC21/slim\"><controlfield tag=\"001\">b1</"
        u"controlfield><datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">"_s +
        title + u"</subfield></datafield></record>"_s;
    // Writes the little-endian byte order mark, then each code unit low byte first; the title
    // needs no surrogate pairs, so this is enough here.
    const auto utf16le = [](const QString &text) {
        QByteArray bytes("\xFF\xFE", 2);
        for (QChar c : text)
            bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
        return bytes;
    };
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // In the last case é, à and ü are single bytes that are not valid UTF-8, and nothing declares
    // their encoding, yet the text must still read right.
    const QList<Case> cases = {
        {"UTF-8", body.toUtf8()},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + body.toUtf8()},
        {"UTF-16 with its mark", utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"_s + body)},
        {"ISO-8859-1 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body.toLatin1()},
        {"undeclared bytes that are not UTF-8", body.toLatin1()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingMessageSink sink;
        auto z = component();
        z->LoadFromXMLFile(c.bytes, 0, false);
        ASSERT_EQ(z->RecordList.Count(), 1);
        EXPECT_EQ(entries(*z).value(u"b1"_s), u"001 b1\n245 00 $a "_s + title);
        // Any message, even a warning about the encoding, fails the case.
        EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(u'|').toStdString();
    }
}

TEST(LoadFromXMLFile, UnreadableTextIsReportedAndAddsNothing)
{
    // An unclosed element and an unknown declared encoding must each give one message and no
    // entries.
    const QList<QByteArray> texts = {
        "<collection><record><controlfield tag='001'>x</record>",
        "<?xml version='1.0' encoding='no-such-encoding'?><collection/>",
    };
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toStdString());
        RecordingMessageSink sink;
        auto z = component();
        z->LoadFromXMLFile(text, 0, false);
        EXPECT_EQ(z->RecordList.Count(), 0);
        EXPECT_EQ(sink.messages().size(), 1);
    }
}

TEST(LoadFromXMLFile, AFaultOfTheDocumentEndsTheImportAfterTheRecordsBeforeIt)
{
    // A file cut short after its second record.
    const QString xml = collection();
    // Cuts just after the </record> that follows rec-2; 9 is the length of </record>, so the text
    // ends with that tag and the collection stays open.
    const QString cut = xml.left(xml.indexOf(u"</record>"_s, xml.indexOf(u"rec-2"_s)) + 9);
    RecordingMessageSink sink;
    auto z = component();
    int counted = 0;
    z->OnGetRecordNumber = [&](TZ3950 *) { ++counted; };
    z->LoadFromXMLFile(cut.toUtf8(), 0, false);
    EXPECT_EQ(entries(*z).keys(), (QStringList{u"rec-1"_s, u"rec-2"_s}));
    EXPECT_EQ(z->RecordCount, 2u);
    // The records read before the fault are kept and counted, and the single message carries the
    // parser's text.
    EXPECT_EQ(counted, 1);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().first().contains(u"Premature end of data in tag collection"_s))
        << sink.messages().first().toStdString();
}

TEST(LoadFromXMLFile, EachRecordIsShownOnceAndTheImportStopsWhenAsked)
{
    struct Case
    {
        const char *what;
        int limit;
        int stopAfter; // the handler sets StopImport at this record; 0: never
        int expected;
    };
    // A limit of 0 means no limit; with limit 2 the third record is neither shown nor kept;
    // setting StopImport while the first record is shown keeps that record and nothing after it.
    const QList<Case> cases = {
        {"all", 0, 0, 3},
        {"limit 2", 2, 0, 2},
        {"stopped at the first", 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto z = component();
        int shown = 0;
        z->OnDisplayRecord = [&](TZ3950 *comp) {
            if (++shown == c.stopAfter)
                comp->StopImport = true;
        };
        z->LoadFromXMLFile(collection(), c.limit, false);
        EXPECT_EQ(shown, c.expected);
        EXPECT_EQ(z->RecordList.Count(), c.expected);
    }
}

TEST(LoadFromXMLFile, AFailingRecordIsReportedInTheErrorFileAndTheOthersAreImported)
{
    // Fixes the time so the error file's name is known; the name has hours and minutes but no
    // seconds.
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)));
    RecordingMessageSink sink;
    auto z = component();
    int shown = 0;
    z->OnDisplayRecord = [&](TZ3950 *) {
        // Only the second record fails; the import goes on with the third.
        if (++shown == 2)
            throw std::runtime_error("the handler failed");
    };
    z->LoadFromXMLFile(collection(), 0, false);
    EXPECT_EQ(entries(*z).keys(), (QStringList{u"rec-1"_s, u"rec-3"_s}));

    const QString file =
        QDir(program::Folder()).filePath(u"XML_import_errors_2024_03_05_14_07.txt"_s);
    // The only message names the file, which holds the record number, the thrown text and the
    // record's lines, followed by a blank line.
    ASSERT_EQ(sink.messages(), QStringList{u"Errors reported in file "_s + file});
    EXPECT_EQ(QString::fromUtf8(readFile(file)),
              u"Error in record 2: the handler failed\r\n"
              u"001 rec-2\r\n"
              u"245 0  $a Z\u00FCrich und \u0141\u00F3d\u017A $n  $c ed. by A. Smith...\r\n"
              u"650  7 $a Geschichte\r\n\r\n"_s);
}

TEST(LoadFromXMLFile, TheErrorFileIsNotWrittenThroughALink)
{
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 8, 0)));
    const QString file =
        QDir(program::Folder()).filePath(u"XML_import_errors_2024_03_05_14_08.txt"_s);
    writeFile(u"elsewhere.txt"_s, "kept");
    // A symbolic link stands at the error file's name; it must not be followed, so the linked file
    // keeps its text.
    ASSERT_TRUE(QFile::link(QDir::current().filePath(u"elsewhere.txt"_s), file));
    RecordingMessageSink sink;
    auto z = component();
    // Every record fails; the message must say the file could not be written and still include
    // record 3's report.
    z->OnDisplayRecord = [&](TZ3950 *) { throw std::runtime_error("the handler failed"); };
    z->LoadFromXMLFile(collection(), 0, false);
    EXPECT_EQ(readFile(u"elsewhere.txt"_s), QByteArray("kept"));
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(
        sink.messages().first().startsWith(u"The import errors could not be written to "_s + file));
    EXPECT_TRUE(sink.messages().first().contains(u"Error in record 3: the handler failed"_s));
    // Removes the link, which sits in the program folder, not in the working folder.
    QFile::remove(file);
}

TEST(LoadFromXMLFile, NonSortMarksGoWhenAsked)
{
    // A record with no namespace at all, its title holding two control characters.
    const QString xml = u"<record><controlfield tag=\"001\">n1</controlfield><datafield "
                        u"tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">\u0098The "
                        u"\u009CTitle</subfield></datafield></record>"_s;
    // The characters stay or go with DeleteNonFilingChar, while the words around them always stay.
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        auto z = component();
        z->DeleteNonFilingChar = remove;
        QString text;
        z->OnDisplayRecord = [&](TZ3950 *c) { text = rtl::ListText(c->Notice->TextMARC()); };
        z->LoadFromXMLFile(xml, 0, false);
        EXPECT_EQ(text.contains(QChar(0x98)), !remove);
        EXPECT_EQ(text.contains(QChar(0x9C)), !remove);
        EXPECT_TRUE(text.contains(u"The "_s) && text.contains(u"Title"_s));
    }
}

// ---------------------------------------------------------------------------
// XMLToMarc

TEST(XMLToMarc, ReadsOneRecordKeepingItsValues)
{
    // Unlike the import, XMLToMarc drops the empty $n and keeps the grapheme joiner in rec-2's
    // 650, as the last expectation shows.
    auto z = component();
    const QString record = recordsOf(collection(), u"marc"_s).at(0);
    const QString expected = u"001 rec-1\n"
                             u"008       s1999    fr            000 0 fre d\n"
                             u"100 1  $a Dupont, Jean.\n"
                             u"245 10 $a Histoire de la ville $b Paris. $c Jean Dupont.\n"
                             u"260    $a Paris. $b \u00C9ditions du C\u0153ur, $c 1999.\n"_s;
    // The lines end with a bare newline, and the leader goes to Notice, not into the returned
    // text.
    EXPECT_EQ(z->XMLToMarc(record), expected);
    EXPECT_EQ(z->Notice->Leader(), u"00714cam a2200205 a 4500"_s);
    // Wrapped in an answer, the record inside is read.
    EXPECT_EQ(z->XMLToMarc(u"  "_s + sruOf({record}, u"zs"_s)), expected);
    // An empty subfield is left out.
    EXPECT_EQ(z->XMLToMarc(recordsOf(collection()).at(1)),
              u"001 rec-2\n"
              u"245 0  $a Z\u00FCrich und \u0141\u00F3d\u017A $c ed. by A. Smith...\n"
              u"650  7 $a Ge\u034Fschichte\n"_s);
}

TEST(XMLToMarc, TextThatIsNotXmlComesBackUnchanged)
{
    auto z = component();
    const QString text = u"  245 10 $a Title\n"_s;
    // Plain MARC lines, even with leading blanks, pass through as they are and do not set
    // Terminated.
    EXPECT_EQ(z->XMLToMarc(text), text);
    EXPECT_FALSE(z->Terminated);
}

TEST(XMLToMarc, AnUnreadableRecordIsReportedAndGivesNothing)
{
    RecordingMessageSink sink;
    auto z = component();
    int errors = 0;
    z->OnError = [&](TZ3950 *) { ++errors; };
    // A leader element left open makes the record unreadable: the result is empty, ErrorMsg is
    // set, OnError fires once, Terminated is set and one message is shown.
    EXPECT_EQ(z->XMLToMarc(u"<record><leader>x</record>"_s), QString());
    EXPECT_EQ(z->ErrorMsg, u"XML transformation error"_s);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(z->Terminated);
    EXPECT_EQ(sink.messages(), QStringList{u"XML transformation error"_s});
}

TEST(XMLToMarc, TheMemoGetsTheRecordsXml)
{
    // A memo that just keeps its lines, so the test can see what XMLToMarc gives it.
    struct Memo : IRecordMemo
    {
        QStringList text;
        QStringList lines() const override { return text; }
        void setLines(const QStringList &l) override { text = l; }
    } memo;
    auto z = component();
    z->Notice->Memo = &memo;
    const QString record = recordsOf(collection()).at(2);
    z->XMLToMarc(record);
    // The memo gets the record's XML split into lines, not the MARC text.
    EXPECT_EQ(memo.text, rtl::SplitListText(record));
    z->Notice->Memo = nullptr;
}

// ---------------------------------------------------------------------------
// UniToMarc21, ISO646Decode

TEST(UniToMarc21, ConvertsByTheTagMap)
{
    auto z = component();
    // The tag map is read from CfgFilePath, here the working folder where writeFile puts it.
    z->CfgFilePath = QDir::currentPath();
    const QString input = u"001 FRBNF1\r\n"
                          u"100 1  $a Hugo, Victor $m 1802-1885 \r\n"
                          u"145 10 $a Notre-Dame | de Paris $e roman \r\n"
                          u"145 10 $a \u0088Les \u0089mis\u00E9rables $e roman $w x\r\n"
                          u"145 10 $a \u02C6Le \u2030jour , suivant $e roman\r\n"
                          u"999    $a dropped\r\n"_s;
    // Missing map: the text as it was.
    EXPECT_EQ(z->UniToMarc21(input), input);

    // $m-$d turns subfield m into d, $e- drops e and $w-$z turns w into z, as the expected lines
    // show; 999 is not in the map and is dropped, and the expected lines come out sorted, not in
    // input order.
    writeFile(u"InterMarcMarc21.txt"_s, "001=001\r\n"
                                        "100=100&$m-$d\r\n"
                                        "145=245&$e-&$w-$z&nodash\r\n");
    const QString result = z->UniToMarc21(input);
    EXPECT_EQ(result, u"001 FRBNF1\r\n"
                      u"100 1  $a Hugo, Victor $d 1802-1885 \r\n"
                      u"245 10 $a Le jour, suivant\r\n"
                      u"245 10 $a Les mis\u00E9rables  $z x\r\n"
                      u"245 10 $a Notre-Dame  de Paris\r\n"_s);
}

TEST(UniToMarc21, TheIndicatorsOfATitleThatComesFirst)
{
    auto z = component();
    z->CfgFilePath = QDir::currentPath();
    // Only 145 and 150 are mapped; in the expected 245 the second indicator 3 is the length of "Le
    // " with its blank, and the last line gets a final CR LF.
    writeFile(u"InterMarcMarc21.txt"_s, "145=245\r\n150=600\r\n");
    // The record has no main entry: the first indicator becomes 0; the second
    // counts the article.
    EXPECT_EQ(z->UniToMarc21(u"145 10 $a Le titre\r\n150 00 $a Subject"_s),
              u"245 03 $a Le titre\r\n600 00 $a Subject\r\n"_s);
}

TEST(ISO646Decode, ReplacesEachPairInOrder)
{
    auto z = component();
    // A pair without '=' and one with nothing before it change nothing; each pair works on the
    // output of the earlier ones: "@ab" first becomes "àb", and the third pair then turns that
    // into "X".
    z->MapISO646 = {u"@a=\u00E0"_s, u"{=\u00E9"_s, u"\u00E0b=X"_s, u"novalue"_s, u"=empty"_s};
    QString text = u"Voil@a l'{t{ @ab"_s;
    z->ISO646Decode(text);
    EXPECT_EQ(text, u"Voil\u00E0 l'\u00E9t\u00E9 X"_s);
}

// ---------------------------------------------------------------------------
// SaveToUnicodeFile

TEST(SaveToUnicodeFile, WritesUtf16LittleEndianWithItsMark)
{
    auto z = component();
    // Has letters beyond Latin-1, CJK characters, one character outside the Basic Multilingual
    // Plane and a CR LF, so every kind of UTF-16 unit and the line ends are written.
    const QString text = u"245 10 $a Z\u00FCrich \u4E2D\u6587 \U0001D11E\r\nend"_s;
    z->SaveToUnicodeFile(text, u"out.txt"_s);
    const QByteArray bytes = readFile(u"out.txt"_s);
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    // The mark plus two bytes per UTF-16 code unit; the character outside the BMP counts as two
    // units in text.size(), so the length fits only if the text is written with no other change.
    EXPECT_EQ(bytes.size(), 2 + 2 * text.size());
    // The byte checks run even without iconv; only the round trip is skipped.
    if (!haveProgram(u"iconv"_s))
        GTEST_SKIP() << "iconv is needed for the round trip";
    const ProgramResult iconv =
        runProgram(u"iconv"_s, {u"-f"_s, u"UTF-16"_s, u"-t"_s, u"UTF-8"_s, u"out.txt"_s});
    ASSERT_EQ(iconv.exitCode, 0) << iconv.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(iconv.out), text);
}

TEST(SaveToUnicodeFile, AFailureIsShown)
{
    // The folder makes the second name a directory, which cannot be opened as a file.
    QDir().mkdir(u"folder"_s);
    // A name under a missing folder and a directory name must each give one "Error while saving"
    // message.
    for (const QString &name : {u"missing/out.txt"_s, u"folder"_s}) {
        SCOPED_TRACE(name.toStdString());
        RecordingMessageSink sink;
        auto z = component();
        z->SaveToUnicodeFile(u"new"_s, name);
        EXPECT_EQ(sink.messages(), QStringList{u"Error while saving"_s});
    }
    // The writer creates no missing folder and leaves the directory in place.
    EXPECT_FALSE(QFile::exists(u"missing"_s));
    EXPECT_TRUE(QFileInfo(u"folder"_s).isDir());
}
