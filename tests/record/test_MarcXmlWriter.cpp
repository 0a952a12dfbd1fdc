// The streaming MARCXML writer and MarcToXML below a cursor: byte for byte
// the documents the XML cursor saved for the same records (golden files),
// read back by xmllint and yaz-marcdump; what the writer leaves out.

#include "record/MarcXmlWriter.h"
#include "record/UCustomNotice.h"
#include "record/UCustomNotice_codecs.h"
#include "record/mirtXMLCursor.h"

#include "platform/RtlText.h"

#include "support/MarcRecords.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::haveProgram;
using testsupport::runProgram;

namespace {

using Record = testsupport::MarcRecord;

std::vector<Record> iso2709Records(const QString &name)
{
    std::vector<Record> records;
    const QByteArray bytes = testsupport::readData(name);
    qsizetype start = 0;
    for (qsizetype end; (end = bytes.indexOf('\x1D', start)) >= 0; start = end + 1) {
        TCustomNotice notice;
        Record r;
        const QString text =
            notice.ISO2709Decode(nullptr, r.leader, bytes.mid(start, end + 1 - start));
        r.lines = QString::fromUtf8(text.toLatin1()).split(u"\r\n"_s);
        records.push_back(r);
    }
    return records;
}

// The records of the golden files, in their order: the fixtures named here
// (not every file of a folder, so that a new fixture leaves them alone),
// then twelve generated records.
std::vector<Record> goldenRecords()
{
    std::vector<Record> all;
    for (const QString &name :
         {u"iso2709/three_records.line"_s, u"notice/records.line"_s, u"vik/intermarc_book.line"_s,
          u"vik/unimarc_book.line"_s, u"marcxml/edge_records.txt"_s})
        for (Record &r : testsupport::lineFormRecords(testsupport::readData(name)))
            all.push_back(std::move(r));
    for (const QString &name :
         {u"iso2709/fields_out_of_order.mrc"_s, u"iso2709/marks_and_empties.mrc"_s,
          u"iso2709/prices.mrc"_s, u"iso2709/three_records.mrc"_s})
        for (Record &r : iso2709Records(name))
            all.push_back(std::move(r));
    for (int i = 0; i < 12; ++i)
        all.push_back(generated::makeRecord(i));
    return all;
}

void writeRecord(MarcXmlWriter &writer, const Record &r)
{
    writer.beginRecord();
    if (!r.leader.isEmpty())
        writer.leader(r.leader);
    for (const QString &line : r.lines)
        writer.field(line);
    writer.endRecord();
}

// The two ways of writing a MARCXML file: record by record with the
// streaming writer, or below a collection of a cursor that declares the
// namespace (MarcToXML), then saved.
enum class Way { Writer, Cursor };

void writeCollection(Way way, const std::vector<Record> &records, bool prefixed,
                     const QString &path)
{
    if (way == Way::Writer) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        MarcXmlWriter writer({.prefixed = prefixed});
        writer.setDevice(&file);
        writer.beginCollection();
        for (const Record &r : records)
            writeRecord(writer, r);
        writer.endCollection();
        return;
    }
    TXMLCursor document;
    XMLCursorPtr collection =
        document.AppendChild(prefixed ? u"marc:collection"_s : u"collection"_s, QString());
    collection->SetAttribute(prefixed ? u"xmlns:marc"_s : u"xmlns"_s,
                             QString::fromUtf16(MarcXmlNamespace));
    TCustomNotice notice;
    for (const Record &r : records)
        notice.MarcToXML(rtl::ListText(r.lines), r.leader, *collection, prefixed);
    document.Save(path);
}

struct WayAndPrefix
{
    const char *name;
    Way way;
    bool prefixed;
};
constexpr WayAndPrefix kWays[] = {
    {"writer, default namespace", Way::Writer, false},
    {"writer, marc: prefix", Way::Writer, true},
    {"cursor, default namespace", Way::Cursor, false},
    {"cursor, marc: prefix", Way::Cursor, true},
};

} // namespace

// The file written record by record is the file the cursor saved for the
// same records before the writer existed (golden files), and the one the
// cursor saves now.
TEST(MarcXmlWriter, WritesTheGoldenFilesByteForByte)
{
    const std::vector<Record> records = goldenRecords();
    for (const WayAndPrefix &c : kWays) {
        SCOPED_TRACE(c.name);
        writeCollection(c.way, records, c.prefixed, u"out.xml"_s);
        const QByteArray expected = testsupport::readData(c.prefixed ? u"marcxml/golden_marc.xml"_s
                                                                     : u"marcxml/golden.xml"_s);
        const QByteArray actual = testsupport::readFile(u"out.xml"_s);
        EXPECT_TRUE(actual == expected) << testsupport::firstDifference(actual, expected);
    }
}

// Every record of the files comes back from yaz-marcdump with its leader and
// its lines, and xmllint finds the files well formed.
TEST(MarcXmlWriter, XmllintAndYazReadTheRecordsBack)
{
    if (!haveProgram(u"xmllint"_s) || !haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "xmllint or yaz-marcdump not installed";
    std::vector<Record> records;
    for (int i = 0; i < 40; ++i)
        records.push_back(generated::makeRecord(i));
    for (const WayAndPrefix &c : kWays) {
        SCOPED_TRACE(c.name);
        writeCollection(c.way, records, c.prefixed, u"generated.xml"_s);
        const auto lint = runProgram(u"xmllint"_s, {u"--noout"_s, u"generated.xml"_s});
        EXPECT_EQ(lint.exitCode, 0) << lint.err.constData();
        EXPECT_TRUE(lint.err.isEmpty()) << lint.err.constData();
        const auto yaz = runProgram(
            u"yaz-marcdump"_s, {u"-i"_s, u"marcxml"_s, u"-o"_s, u"line"_s, u"generated.xml"_s});
        ASSERT_EQ(yaz.exitCode, 0) << yaz.err.constData();
        const std::vector<Record> read = testsupport::lineFormRecords(yaz.out);
        ASSERT_EQ(read.size(), records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(read[i].leader, records[i].leader);
            EXPECT_EQ(read[i].lines, records[i].lines);
        }
    }
}

// What XML cannot hold is left out and noted with its field; a value left
// with nothing makes an empty element; text before the first subfield is
// noted.
TEST(MarcXmlWriter, LeavesOutWhatXmlCannotHoldAndSaysWhere)
{
    MarcXmlWriter writer({});
    writer.beginRecord();
    writer.leader(u"\x01"_s);
    writer.field(u"001 \x1B"_s);
    writer.field(u"245 10 $a Ti\x01tre\uFFFE : $b \uFFFF\uFFFE"_s);
    writer.field(u"500    Before $a x "_s + QChar(0xDC00) + u"\U0001F4DA"_s);
    writer.element(QLatin1StringView("recno"), u"\uFFFF"_s);
    writer.endRecord();
    EXPECT_EQ(writer.text(), std::string_view("<record><leader/><controlfield tag=\"001\"/>"
                                              "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\">"
                                              "<subfield code=\"a\">Titre :</subfield>"
                                              "<subfield code=\"b\"/></datafield>"
                                              "<datafield tag=\"500\" ind1=\" \" ind2=\" \">"
                                              "<subfield code=\"a\">x \xF0\x9F\x93\x9A</subfield>"
                                              "</datafield><recno/></record>"));
    const MarcXmlLosses &losses = writer.losses();
    EXPECT_EQ(losses.droppedCharacters, 8);
    EXPECT_EQ(losses.fieldsWithDrops,
              (QStringList{u"leader"_s, u"001"_s, u"245"_s, u"500"_s, u"recno"_s}));
    EXPECT_EQ(losses.fieldsWithLeadingText, QStringList{u"500"_s});

    writer.clear();
    writer.beginRecord();
    writer.field(u"001 ok"_s);
    writer.endRecord();
    EXPECT_TRUE(writer.losses().isEmpty());
}

// The blank before the next mark belongs to the mark, not to the value;
// the marks themselves are those of the one tokenizer.
TEST(MarcXmlWriter, TheBlankBeforeTheNextMarkIsNoPartOfTheValue)
{
    struct Case
    {
        QString line;
        const char *xml;
    } cases[] = {
        {u"245 10 $a Title / $c Author"_s,
         "<subfield code=\"a\">Title /</subfield><subfield code=\"c\">Author</subfield>"},
        {u"260    $a Boston : $b Little $c 1999"_s,
         "<subfield code=\"a\">Boston :</subfield><subfield code=\"b\">Little</subfield>"},
        {u"020    $a 978 (br.) $c $15.95 "_s,
         "<subfield code=\"a\">978 (br.)</subfield><subfield code=\"c\">$15.95</subfield>"},
        {u"300    $a 12 p.  $b $c 24 cm"_s,
         "<subfield code=\"a\">12 p. </subfield><subfield code=\"b\"/>"
         "<subfield code=\"c\">24 cm</subfield>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        MarcXmlWriter writer({});
        writer.field(c.line);
        EXPECT_NE(writer.text().find(c.xml), std::string_view::npos) << writer.text();
    }
}

// Text reaches the device in pieces as records come, the same bytes as one
// buffer; a device that refuses it is an error of the writer.
TEST(MarcXmlWriter, WritesToADeviceAsItGoes)
{
    MarcXmlWriter inMemory({});
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    MarcXmlWriter streamed({});
    streamed.setDevice(&device);
    inMemory.beginCollection();
    streamed.beginCollection();
    qsizetype flushedBeforeTheEnd = 0;
    for (int i = 0; i < 200; ++i) {
        const Record r = generated::makeRecord(i);
        writeRecord(inMemory, r);
        writeRecord(streamed, r);
        flushedBeforeTheEnd = device.data().size();
    }
    EXPECT_GT(flushedBeforeTheEnd, 0);
    EXPECT_LT(streamed.text().size(), std::size_t(1) << 17);
    inMemory.endCollection();
    streamed.endCollection();
    EXPECT_EQ(device.data(), QByteArray(inMemory.text().data(), qsizetype(inMemory.text().size())));

    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    MarcXmlWriter refused({});
    refused.setDevice(&readOnly);
    refused.beginCollection();
    EXPECT_THROW(refused.endCollection(), ERecordCodecError);
}

// An empty collection and an empty record close as libxml2 closes them.
TEST(MarcXmlWriter, EmptyElements)
{
    MarcXmlWriter writer({.prefixed = true});
    writer.beginCollection();
    writer.endCollection();
    EXPECT_EQ(writer.text(), std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<marc:collection xmlns:marc=\""
                                              "http://www.loc.gov/MARC21/slim\"/>\n"));
    writer.clear();
    writer.beginRecord();
    writer.endRecord();
    writer.beginRecord();
    writer.field(u""_s);
    writer.field(u"   "_s);
    writer.endRecord();
    EXPECT_EQ(writer.text(), std::string_view("<marc:record/><marc:record/>"));
}
