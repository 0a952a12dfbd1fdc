// MARCXML read as a stream: the fields' text checked against xsltproc,
// documents written by yaz-marcdump checked against its own reading (records
// long enough that the pieces the reader reads cut through them), the one
// record of an answer, faults of the document, and the encodings of bytes.

#include "record/MarcXmlReader.h"

#include "platform/RtlText.h"
#include "record/mirtXMLCursor.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

using Records = MarcXmlReader::Records;
using LineForm = MarcXmlReader::LineForm;

// A record as a block of text: its leader, then its lines, each without the
// blanks at its end (the form yaz-marcdump writes).
QString blockOf(const MarcXmlRecord &record)
{
    // An empty leader still gives its own line, so a record without a leader or fields reads as
    // "\n".
    QString block = record.leader + u'\n';
    for (const QString &line : record.lines)
        block += rtl::TrimRight(line) + u'\n';
    return block;
}

QStringList readAll(MarcXmlReader &reader)
{
    QStringList blocks;
    // The same record object is passed to every call; reading ends at the first false. The check
    // below makes a reader that stopped on a fault fail here, so callers that expect faults read
    // for themselves.
    for (MarcXmlRecord record; reader.next(record);)
        blocks.append(blockOf(record));
    EXPECT_EQ(reader.error(), QString());
    return blocks;
}

// Wraps the bytes in an open QBuffer, so the reader has to decode them itself; by default it reads
// every record of an answer in Record line form.
QStringList readBytes(const QByteArray &bytes, Records records = Records::Answer,
                      LineForm form = LineForm::Record)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    MarcXmlReader reader(buffer, records, form);
    return readAll(reader);
}

QStringList readText(const QString &text, Records records = Records::Answer,
                     LineForm form = LineForm::Record)
{
    // Hands the reader text that is already decoded, skipping any sniffing of bytes.
    MarcXmlReader reader(text, records, form);
    return readAll(reader);
}

// The records of text in yaz-marcdump's line form: each its leader line
// (which may be empty), its lines, and an empty line after it. Each line
// without the blanks at its end.
QStringList blocksOf(const QByteArray &text)
{
    QStringList blocks;
    QString block;
    bool inRecord = false;
    for (const QString &line : QString::fromUtf8(text).split(u'\n')) {
        // An empty line ends the record it is in. An empty line outside a record starts a record
        // whose leader is empty. A record that has no empty line after it is never appended, e.g.
        // the last piece of "L\n001 a\n\n" after the split.
        if (inRecord && line.isEmpty()) {
            blocks.append(block);
            inRecord = false;
            continue;
        }
        // The leader line is kept as it is; only the lines after it lose their trailing blanks.
        block = inRecord ? block + rtl::TrimRight(line) + u'\n' : line + u'\n';
        inRecord = true;
    }
    return blocks;
}

// The first difference of two lists of records.
std::string differenceOf(const QStringList &actual, const QStringList &expected)
{
    // Records are joined with "|", so a single call reports the first place where the lists part.
    return firstDifference(actual.join(u'|'), expected.join(u'|'));
}

// A byte-order mark, then each UTF-16 code unit with its low byte first: é becomes E9 00. A
// character beyond the basic plane goes out as its two surrogates.
QByteArray utf16WithMark(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text)
        bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
    return bytes;
}

const char *const kSlim = "http://www.loc.gov/MARC21/slim";

// Puts the records inside a collection element whose default namespace is the MARC21 slim one.
QByteArray collection(const QByteArray &records)
{
    return QByteArray("<collection xmlns=\"") + kSlim + "\">" + records + "</collection>";
}

} // namespace

TEST(MarcXmlReader, ReadsTheFieldsAsAnXsltProcessorDoes)
{
    if (!haveProgram(u"xsltproc"_s))
        GTEST_SKIP() << "xsltproc is needed";
    struct Case
    {
        const char *what;
        QByteArray records;
    };
    const QList<Case> cases = {
        {"blanks alone go, blanks beside text stay",
         "<record><leader>00000nam a2200000 a 4500</leader>"
         "<controlfield tag='008'>      s1999</controlfield>"
         "<datafield tag='245' ind1='1' ind2='0'>\n  <subfield code='a'>  </subfield>\n"
         "  <subfield code='b'> x </subfield><subfield code='c'>a <!-- c --> b</subfield>"
         "<subfield code='d'><!-- c -->  <!-- d --></subfield></datafield></record>"},
        {"references, CDATA and processing instructions",
         "<record><controlfield tag='001'>A&amp;B &lt;C&gt; &#233;&#x4E2D;</controlfield>"
         "<datafield tag='2&#52;5' ind1='&amp;' ind2='&#38;#38;'>"
         "<subfield code='&amp;'>x <![CDATA[a < b & ]]> y</subfield>"
         "<subfield code='b'>p<?pi data?>q</subfield></datafield></record>"},
        {"line breaks become blanks",
         "<record><controlfield tag='001'>a&#13;&#10;b</controlfield>"
         "<datafield tag='520'><subfield code='a'>one\ntwo&#13;three</subfield></datafield>"
         "</record>"},
        {"indicators: missing, empty, long, beyond the basic plane",
         "<record><datafield tag='100' ind1='' ind2='10'><subfield code='a'>x</subfield>"
         "</datafield><datafield tag='700' ind1='\xF0\x9D\x94\x90z'>"
         "<subfield code='a'>y</subfield></datafield></record>"},
        {"what is not a field of the record is passed over",
         "<record><foo>x</foo><datafield tag='500'>junk<subfield code='a'>a<i>b</i>c</subfield>"
         "<group><subfield code='z'>deeper</subfield></group><subfield>no code</subfield>"
         "<subfield code='e'></subfield></datafield><controlfield tag='005'>1<b>2</b>"
         "</controlfield><controlfield>no tag</controlfield></record>"},
        {"control fields first, in document order",
         "<record><datafield tag='245'><subfield code='a'>t</subfield></datafield>"
         "<controlfield tag='003'>c</controlfield><leader>l</leader>"
         "<controlfield tag='001'>i</controlfield></record><record/>"},
        {"prefixes on elements, not on attributes",
         "<m:record xmlns:m='http://www.loc.gov/MARC21/slim' xmlns:x='urn:x'>"
         "<m:controlfield tag='001' x:tag='999'>p1</m:controlfield>"
         "<m:datafield x:tag='111' tag='650' ind2='0' x:ind1='9'>"
         "<m:subfield x:code='q' code='a'>Ge\xCD\x8Fschichte</m:subfield></m:datafield>"
         "</m:record>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray xml = collection(c.records);
        // xsltproc reads case.xml from the current directory. Its output, parsed by blocksOf, is
        // the reference for both the byte reader and the text reader.
        writeFile(u"case.xml"_s, xml);
        const ProgramResult xslt =
            runProgram(u"xsltproc"_s, {dataPath(u"marcxml/record_lines.xsl"_s), u"case.xml"_s});
        ASSERT_EQ(xslt.exitCode, 0) << xslt.err.toStdString();
        const QStringList expected = blocksOf(xslt.out);
        const QStringList bytes = readBytes(xml);
        EXPECT_EQ(bytes, expected) << differenceOf(bytes, expected);
        const QStringList text = readText(QString::fromUtf8(xml));
        EXPECT_EQ(text, expected) << differenceOf(text, expected);
    }
}

// xsltproc strips blank text under xml:space="preserve" too: the XML cursor,
// which keeps it there, is the reference.
TEST(MarcXmlReader, XmlSpaceKeepsBlanksAloneAsTheXmlCursorDoes)
{
    const QString xml =
        u"<record xml:space='preserve'><controlfield tag='001'>   </controlfield>"
        u"<datafield tag='500'><subfield code='a'>  </subfield>"
        u"<subfield code='b' xml:space='default'> </subfield></datafield></record>"_s;
    // These assertions fix the reference. Under xml:space="preserve" the cursor keeps text made
    // only of blanks, and a subfield that sets xml:space="default" loses it.
    TXMLCursor cursor;
    cursor.LoadXML(xml);
    const QString control = cursor.Select(u"controlfield"_s)->Text();
    const QString a = cursor.Select(u"datafield/subfield[@code='a']"_s)->Text();
    const QString b = cursor.Select(u"datafield/subfield[@code='b']"_s)->Text();
    ASSERT_EQ(control, u"   "_s);
    ASSERT_EQ(a, u"  "_s);
    ASSERT_EQ(b, QString());

    MarcXmlReader reader(xml, Records::Answer, LineForm::Import);
    MarcXmlRecord record;
    ASSERT_TRUE(reader.next(record));
    // Indicators that are missing become two blanks: "500", a blank, two blank indicators and a
    // blank give "500    $a".
    EXPECT_EQ(record.lines,
              (QStringList{u"001 "_s + control, u"500    $a "_s + a + u" $b "_s + b}));
}

TEST(MarcXmlReader, ReadsWhatYazMarcdumpWritesAsItReadsIt)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    // Records of every length up to twice the piece the reader reads at a
    // time, in many scripts, so that pieces end inside names, values and
    // characters.
    std::mt19937 random(2108);
    const QList<QByteArray> words = {"Bibliothèque", "Łódź", "中文", "𝔐athematics", "Кириллица",
                                     "naïve",        "of",   "the",  "Ελληνικ",     "שלום"};
    // Adds random words, each followed by a blank, until at least the requested number of bytes is
    // reached, then trims the final blank. The result can run past the request by up to one word.
    const auto text = [&](int bytes) {
        QByteArray t;
        while (t.size() < bytes)
            t += words.at(qsizetype(random() % words.size())) + ' ';
        return t.trimmed();
    };
    QByteArray lines;
    for (int i = 1; i <= 60; ++i) {
        lines += "00000nam a2200000 a 4500\n001 r" + QByteArray::number(i) + '\n';
        // A 245 text of i % 7 * 10 + 5 bytes: 5 bytes for i = 7, 35 bytes for i = 3.
        lines += "245 10 $a " + text(i % 7 * 10 + 5) + " $b " + text(3) + '\n';
        // ISO 2709 caps a field at 9,999 bytes: long texts take several.
        for (int left = i * 2300; left > 0; left -= 9000)
            lines += "520    $a " + text(std::min(left, 9000)) + '\n';
        lines += '\n';
    }
    // Lines go to ISO 2709, then to MARCXML, then back to lines. yaz-marcdump's reading of its own
    // MARCXML is what the reader must match.
    const ProgramResult iso = runProgram(
        u"yaz-marcdump"_s, {u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s, u"/dev/stdin"_s}, lines);
    ASSERT_EQ(iso.exitCode, 0) << iso.err.toStdString();
    writeFile(u"generated.mrc"_s, iso.out);
    const ProgramResult xml = runProgram(
        u"yaz-marcdump"_s, {u"-i"_s, u"marc"_s, u"-o"_s, u"marcxml"_s, u"generated.mrc"_s});
    ASSERT_EQ(xml.exitCode, 0) << xml.err.toStdString();
    // A document of more than 200000 bytes, so the records cross many reads of the reader.
    ASSERT_GT(xml.out.size(), 200000);
    writeFile(u"generated.xml"_s, xml.out);
    const ProgramResult yaz = runProgram(
        u"yaz-marcdump"_s, {u"-i"_s, u"marcxml"_s, u"-o"_s, u"line"_s, u"generated.xml"_s});
    ASSERT_EQ(yaz.exitCode, 0) << yaz.err.toStdString();
    const QStringList expected = blocksOf(yaz.out);
    ASSERT_EQ(expected.size(), 60);

    QFile file(u"generated.xml"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    MarcXmlReader fromFile(file, Records::Answer, LineForm::Record);
    // The same document through four inputs: UTF-8 bytes, decoded text, UTF-16 bytes with a mark,
    // and a QFile.
    const struct
    {
        const char *what;
        QStringList read;
    } cases[] = {
        {"UTF-8 bytes", readBytes(xml.out)},
        {"text", readText(QString::fromUtf8(xml.out))},
        {"UTF-16 bytes", readBytes(utf16WithMark(QString::fromUtf8(xml.out)))},
        {"a file", readAll(fromFile)},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(c.read == expected) << c.what << ": " << differenceOf(c.read, expected);
}

TEST(MarcXmlReader, FindsTheOneRecordOfAnAnswer)
{
    struct Case
    {
        const char *what;
        QByteArray xml;
        QStringList expected;
    };
    const QByteArray withFields = "<record><leader>L2</leader>"
                                  "<controlfield tag='001'>two</controlfield></record>";
    // With FirstWithFields only one record is given. A record with no fields counts when it is the
    // only one. Records without fields are passed over for a later one with fields. A record
    // nested inside another is never read on its own: the outer record keeps its own fields, and
    // in the fifth case it takes only the leader L1 that comes after the inner record.
    const QList<Case> cases = {
        {"a record without fields", "<record><foo/></record>", {u"\n"_s}},
        {"an OAI-PMH record around a MARC record",
         "<OAI-PMH><ListRecords><record><header/><metadata>" + withFields +
             "</metadata></record></ListRecords></OAI-PMH>",
         {u"L2\n001 two\n"_s}},
        {"the first record with fields",
         "<a><record><foo/></record><b>" + withFields +
             "</b><record><controlfield tag='001'>three</controlfield></record></a>",
         {u"L2\n001 two\n"_s}},
        {"a record inside the first",
         "<a><record><controlfield tag='001'>one</controlfield>" + withFields + "</record></a>",
         {u"\n001 one\n"_s}},
        {"a record inside a record that gets its fields after it",
         "<a><record>" + withFields + "<leader>L1</leader></record></a>",
         {u"L1\n"_s}},
        {"no record", "<a><b/></a>", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readBytes(c.xml, Records::FirstWithFields), c.expected);
    }
}

TEST(MarcXmlReader, RecordsBeforeAFaultComeFirst)
{
    const QByteArray good = "<record><controlfield tag='001'>a</controlfield></record>"
                            "<record><controlfield tag='001'>b</controlfield></record>";
    struct Case
    {
        const char *what;
        QByteArray xml;
        int records;
    };
    const QList<Case> cases = {
        {"a broken record", "<collection>" + good + "\n<record><leader>x</record></collection>", 2},
        {"text after the document", "<collection>" + good + "</collection><more/>", 2},
        {"no end", "<collection>" + good, 2},
        {"no end, inside a field",
         "<m:collection xmlns:m='urn:m'>\n" + good + "\n<m:record>\n<m:controlfield tag='1'>a", 2},
        {"white space alone", " \n ", 0},
        {"entities declared",
         "<!DOCTYPE collection [<!ENTITY e 'x'>]><collection>" + good + "</collection>", 0},
        {"parameter entities declared",
         "<!DOCTYPE collection [<!ENTITY % p 'x'>]><collection>" + good + "</collection>", 0},
        {"nothing", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The message is the XML cursor's for the same text.
        const QString cursorError = errorOf<EXMLCursorError>([&] {
            TXMLCursor cursor;
            cursor.LoadXML(QString::fromUtf8(c.xml));
        });
        ASSERT_FALSE(cursorError.isEmpty());
        for (const Records records : {Records::Answer, Records::FirstWithFields}) {
            SCOPED_TRACE(int(records));
            MarcXmlReader reader(QString::fromUtf8(c.xml), records, LineForm::Import);
            int read = 0;
            for (MarcXmlRecord record; reader.next(record);)
                ++read;
            // The one record of an answer is given only from a whole document.
            EXPECT_EQ(read, records == Records::Answer ? c.records : 0);
            EXPECT_EQ(reader.error(), cursorError);
            MarcXmlRecord record;
            // After a fault the reader keeps answering false.
            EXPECT_FALSE(reader.next(record));
        }
    }
}

TEST(MarcXmlReader, BytesAreDecodedByWhatTheySay)
{
    const auto record = [](const QByteArray &value, const QByteArray &declaration = {}) {
        return declaration +
               collection("<record><controlfield tag='001'>" + value + "</controlfield></record>");
    };
    // A device that can only be read forwards.
    class Pipe final : public QIODevice
    {
    public:
        explicit Pipe(const QByteArray &bytes)
            : m_bytes(bytes)
        {
            open(QIODevice::ReadOnly);
        }
        // Sequential, so the reader cannot go back over bytes it has already looked at to find the
        // encoding.
        bool isSequential() const override { return true; }

    protected:
        qint64 readData(char *data, qint64 max) override
        {
            // At the end n is 0, which the device reports as no more data.
            const qint64 n = std::min<qint64>(max, m_bytes.size() - m_at);
            std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
            m_at += n;
            return n;
        }
        qint64 writeData(const char *, qint64) override { return -1; }

    private:
        QByteArray m_bytes;
        qint64 m_at = 0;
    };
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString value;
    };
    // The expected values show the order of precedence. A byte-order mark wins over a declaration.
    // Faulty UTF-8 bytes become U+FFFD. Undeclared bytes that are not UTF-8 are read as ANSI, and
    // each of them keeps a character.
    const QList<Case> cases = {
        {"UTF-8 with its mark and a faulty byte", "\xEF\xBB\xBF" + record("caf\xC3\xA9 \xFF"),
         u"caf\u00E9 \uFFFD"_s},
        {"UTF-8 declared, with a faulty byte",
         record("\xE9t\xC3\xA9", "<?xml version='1.0' encoding='utf-8'?>"), u"\uFFFDt\u00E9"_s},
        {"undeclared bytes that are not UTF-8: ANSI, every byte kept", record("\x80\x81\xE9"),
         u"\u20AC\u0081\u00E9"_s},
        {"windows-1252 declared",
         record("\x80 \xE9", "<?xml version='1.0' encoding='windows-1252'?>"), u"\u20AC \u00E9"_s},
        {"a declaration the text contradicts, in UTF-16",
         utf16WithMark(
             QString::fromUtf8(record("\xC3\xA9", "<?xml version='1.0' encoding='ISO-8859-1'?>"))),
         u"\u00E9"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The record has no leader, so its block starts with an empty line, followed by the one
        // control field.
        const QStringList expected = {u"\n001 "_s + c.value + u'\n'};
        EXPECT_EQ(readBytes(c.bytes), expected);
        Pipe pipe(c.bytes);
        MarcXmlReader reader(pipe, Records::Answer, LineForm::Record);
        EXPECT_EQ(readAll(reader), expected) << "read from a pipe";
    }

    QBuffer unknown;
    unknown.setData(record("x", "<?xml version='1.0' encoding='no-such-encoding'?>"));
    unknown.open(QIODevice::ReadOnly);
    MarcXmlReader reader(unknown, Records::Answer, LineForm::Record);
    MarcXmlRecord read;
    // An encoding the reader does not know stops it before the first record, and the message names
    // that encoding.
    EXPECT_FALSE(reader.next(read));
    EXPECT_EQ(reader.error(),
              u"The file is written in the encoding \"no-such-encoding\", which cannot be read."_s);
}
