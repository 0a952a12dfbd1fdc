// ISO 2709 writing and reading of the record object, checked by hand-built
// records and against yaz-marcdump and MARC::Record.

#include "iso2709/Iso2709Layout.h"
#include "iso2709/MarcText.h"
#include "record/MarcXmlWriter.h"
#include "record/UCustomNotice.h"
#include "record/UCustomNotice_codecs.h"
#include "record/mirtXMLCursor.h"

#include "platform/RtlText.h"

#include "support/MarcRecords.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using testsupport::haveProgram;
using testsupport::runProgram;

namespace {

const QStringList ExampleLines{u"001 475"_s, u"245 10 $a Titre : $b suite / $c Auteur"_s};

const QByteArray ExampleRecord = QByteArrayLiteral("00083nam a2200049 a 4500"
                                                   "001000400000"
                                                   "245002900004"
                                                   "\x1E"
                                                   "475\x1E"
                                                   "10\x1F"
                                                   "aTitre :\x1F"
                                                   "bsuite /\x1F"
                                                   "cAuteur\x1E\x1D");

QByteArray encode(const QStringList &lines, const QString &leader = {})
{
    TCustomNotice notice;
    notice.SetLeader(leader);
    QStringList s = lines;
    return notice.ISO2709(nullptr, s, true);
}

using Decoded = testsupport::MarcRecord;

// The decoded text is one character per byte; the record's data is UTF-8.
Decoded decode(const QByteArray &record)
{
    TCustomNotice notice;
    Decoded d;
    const QString text = notice.ISO2709Decode(nullptr, d.leader, record);
    d.lines = QString::fromUtf8(text.toLatin1()).split(u"\r\n"_s);
    return d;
}

// Directory entries of a record written by us: (tag, length, offset).
struct Entry
{
    QByteArray tag;
    int length;
    int offset;
};

std::vector<Entry> directoryOf(const QByteArray &record)
{
    std::vector<Entry> entries;
    const int base = record.mid(12, 5).toInt();
    for (int p = 24; p + 12 <= base - 1; p += 12)
        entries.push_back(
            {record.mid(p, 3), record.mid(p + 3, 4).toInt(), record.mid(p + 7, 5).toInt()});
    return entries;
}

// The field data of a directory entry, without its field end.
QByteArray fieldOf(const QByteArray &record, const Entry &e)
{
    const int base = record.mid(12, 5).toInt();
    return record.mid(base + e.offset, e.length - 1);
}

// A line of MARC text and the field data it is written as.
struct WrittenField
{
    QString line;
    QByteArray field;
};

// An ISO 2709 record of the directory and the data: its leader made to fit.
QByteArray recordWith(const QByteArray &directory, const QByteArray &data)
{
    const qsizetype base = 24 + directory.size() + 1;
    return QByteArray::number(base + data.size() + 1).rightJustified(5, '0') + "nam a22" +
           QByteArray::number(base).rightJustified(5, '0') + " a 4500" + directory + "\x1E" + data +
           "\x1D";
}

std::vector<QByteArray> splitRecords(const QByteArray &file)
{
    std::vector<QByteArray> records;
    qsizetype start = 0;
    for (qsizetype end; (end = file.indexOf('\x1D', start)) >= 0; start = end + 1)
        records.push_back(file.mid(start, end + 1 - start));
    return records;
}

} // namespace

TEST(Iso2709, ExampleRecordIsWrittenByteForByte)
{
    EXPECT_EQ(encode(ExampleLines), ExampleRecord);
}

TEST(Iso2709, ExampleRecordEqualsYazMarcdump)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump not installed";
    testsupport::writeFile(u"example.line"_s,
                           "00000nam a2200000 a 4500\n" + ExampleLines.join(u'\n').toUtf8() + "\n");
    const auto yaz =
        runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s, u"example.line"_s});
    ASSERT_EQ(yaz.exitCode, 0) << yaz.err.constData();
    EXPECT_EQ(encode(ExampleLines), yaz.out);
}

TEST(Iso2709, LengthsAndOffsetsCountUtf8Bytes)
{
    const QByteArray record = encode({u"001 1"_s, u"245 10 $a Été à Łódź"_s, u"500    $a 東京"_s},
                                     u"00000cam a2200000 i 4500"_s);
    const auto entries = directoryOf(record);
    ASSERT_EQ(entries.size(), 3u);
    // "10", 0x1F "a", 16 bytes of text, the field end
    EXPECT_EQ(entries[1].length, 2 + 2 + 16 + 1);
    EXPECT_EQ(entries[2].offset, entries[1].offset + entries[1].length);
    EXPECT_EQ(QString::fromUtf8(fieldOf(record, entries[2])), u"  \x1F"
                                                              "a東京"_s);
    EXPECT_EQ(record.left(5).toInt(), record.size());
    EXPECT_EQ(record.at(9), 'a');
}

TEST(Iso2709, FieldsAsWritten)
{
    const WrittenField cases[] = {
        // 008 without its date-entered part: six blanks go in front
        {u"008 s2020    fr a          000 0 fre"_s, "      s2020    fr a          000 0 fre  "},
        // 42 characters are cut to 40
        {u"008 240101s2020    fr a          000 0 fre dXY"_s,
         "240101s2020    fr a          000 0 fre d"},
        // a cut never splits a character: what does not fit becomes blanks
        {u"008 240101s2020    fr a          000 0 fre é"_s,
         "240101s2020    fr a          000 0 fre  "},
        // 008/39 blank: kept as it is
        {u"008 240101s2020    fr a          000 0 fre  "_s,
         "240101s2020    fr a          000 0 fre  "},
        // a short text that begins with a digit is padded only
        {u"008 2401"_s, "2401                                    "},
        {u"245 10 $a Titre / $c Auteur"_s, "10\x1F"
                                           "aTitre /\x1F"
                                           "cAuteur"},
        // a "$" that is no mark stays in the data
        {u"500    $a Price $5 each"_s, "  \x1F"
                                       "aPrice\x1F"
                                       "5each"},
        {u"500    $a Costs 5$ only"_s, "  \x1F"
                                       "aCosts 5$ only"},
        // a " $c" without a blank after it is still the statement of responsibility
        {u"245 00 $a Titre / $cAuteur"_s, "00\x1F"
                                          "aTitre /\x1F"
                                          "cAuteur"},
        // a price is data; so is all of a control field's text
        {u"020    $c $15.95"_s, "  \x1F"
                                "c$15.95"},
        {u"001 ab$cd"_s, "ab$cd"},
        {u"004 $a 12 $b x"_s, "\x1F"
                              "a12\x1F"
                              "bx"},
        // empty subfields, also at the end
        {u"245 10 $r  $d X"_s, "10\x1F"
                               "r\x1F"
                               "dX"},
        {u"500    $a Note $b"_s, "  \x1F"
                                 "aNote\x1F"
                                 "b"},
        // text before the first subfield; a line without its indicators
        {u"246 1  avant $a Titre"_s, "1 avant\x1F"
                                     "aTitre"},
        {u"650 $a Roman"_s, "  \x1F"
                            "aRoman"},
        {u"650  0 $a Cats $x Behavior $z France $0 (DE-101)123"_s, " 0\x1F"
                                                                   "aCats\x1F"
                                                                   "xBehavior\x1F"
                                                                   "zFrance\x1F"
                                                                   "0(DE-101)123"},
    };
    for (const WrittenField &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QByteArray record = encode({c.line});
        const auto entries = directoryOf(record);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(fieldOf(record, entries[0]), c.field);
    }
}

// A data field whose text holds no subfield mark keeps its leading blanks:
// the reading gives the text back right after the indicators, so a record
// read and written again is the same bytes, and a line written, read back
// and written again is the same line.
TEST(Iso2709, TextWithoutMarksKeepsItsLeadingBlanks)
{
    const WrittenField cases[] = {
        {u"500  t en CPz$"_s, " t en CPz$"},
        {u"500 ab  x Cz$"_s, "ab  x Cz$"},
        {u"500    Cz$ 5"_s, "   Cz$ 5"},
        // final blanks go, as before
        {u"500 1  US$ "_s, "1  US$"},
        // with a mark, the subfield text is trimmed as before
        {u"500    $a Cz$"_s, "  \x1F"
                             "aCz$"},
    };
    for (const WrittenField &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QByteArray record = encode({c.line});
        const auto entries = directoryOf(record);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(fieldOf(record, entries[0]), c.field);
        const Decoded read = decode(record);
        ASSERT_EQ(read.lines.size(), 1);
        EXPECT_EQ(encode(read.lines), record);
        if (!c.line.endsWith(u' ')) {
            EXPECT_EQ(read.lines.first(), c.line);
        }
    }
}

TEST(Iso2709, DoubleBlanksCollapseInDataFieldsUpTo999)
{
    QStringList lines{u"001 a  b"_s, u"500    $a One  two   three"_s, u"999    $a x  y"_s,
                      u"999    $a z  w"_s};
    TCustomNotice notice;
    const QByteArray record = notice.ISO2709(nullptr, lines, true);
    EXPECT_EQ(lines, (QStringList{u"001 a  b"_s, u"500    $a One two three"_s, u"999    $a x  y"_s,
                                  u"999    $a z  w"_s}));
    const auto entries = directoryOf(record);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(fieldOf(record, entries[0]), "a  b");
    EXPECT_EQ(fieldOf(record, entries[1]), "  \x1F"
                                           "aOne two three");
}

TEST(Iso2709, DoubleBlanksAreFoundWhereverTheyStand)
{
    // Double blanks at every place of the first characters, and texts that
    // only look like them.
    for (int at = 0; at < 12; ++at) {
        SCOPED_TRACE(at);
        QStringList lines{u"500    $a w"_s + QString(at, u'x') + u"  y"_s};
        TCustomNotice notice;
        notice.ISO2709(nullptr, lines, true);
        EXPECT_EQ(lines.first(), u"500    $a w"_s + QString(at, u'x') + u" y"_s);
    }
    for (const QString &line :
         {u"500    $a x y z w v u t s r q p"_s, u"500    $a \u2020 \u2000 \u0120 a"_s}) {
        SCOPED_TRACE(line.toStdString());
        QStringList lines{line};
        TCustomNotice notice;
        notice.ISO2709(nullptr, lines, true);
        EXPECT_EQ(lines.first(), line);
    }
}

TEST(Iso2709, EmptyLinesAreNoFields)
{
    EXPECT_EQ(
        encode({u""_s, u"001 475"_s, u"   "_s, u"245 10 $a Titre : $b suite / $c Auteur"_s, u""_s}),
        ExampleRecord);
}

TEST(Iso2709, LeaderIsMadeWellFormed)
{
    struct Case
    {
        QString leader;
        QByteArray written;
    } cases[] = {
        {u""_s, "00042nam a2200037 a 4500"},
        {u"01234cam  2201234 i 4500"_s, "00042cam a2200037 i 4500"},
        // a short leader is filled with blanks, the structure positions are set
        {u"00000nam"_s, "00042nam a2200037   450 "},
        // UNIMARC: leader/23 undefined
        {u"00000nam  2200000   450 "_s, "00042nam a2200037   450 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.leader.toStdString());
        EXPECT_EQ(encode({u"001 475"_s}, c.leader).left(24), c.written);
    }
}

TEST(Iso2709, RecordsThatCannotBeWrittenAreRefusedWithTheirName)
{
    const QString longText = QString(9990, u'x');
    struct Case
    {
        QStringList lines;
        QStringList inMessage;
    } cases[] = {
        {{u"001 rec-7"_s, u"24 10 $a Titre"_s}, {u"001 \"rec-7\""_s, u"line 2"_s}},
        {{u"001 rec-8"_s, u"2450 $a Titre"_s}, {u"001 \"rec-8\""_s, u"line 2"_s}},
        // indicators, 0x1F "a", 9,990 + 7 bytes of text, the field end: 10,002 bytes
        {{u"001 rec-9"_s, u"500    $a "_s + longText + u" éèà"_s},
         {u"001 \"rec-9\""_s, u"field 500"_s, u"line 2"_s, u"10002"_s}},
        // the record's own text is not taken for a place holder of the message
        {{u"001 rec-%1-%2"_s, u"500    $a "_s + longText + u" éèà"_s},
         {u"001 \"rec-%1-%2\""_s, u"field 500"_s, u"line 2"_s}},
        {{u"245 10 $a Sans numéro"_s, u"500    $a "_s + longText + u"éèàù"_s},
         {u"245 \"10 $a Sans numéro\""_s, u"field 500"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.first().toStdString());
        try {
            encode(c.lines);
            ADD_FAILURE() << "no error";
        } catch (const ERecordCodecError &e) {
            for (const QString &part : c.inMessage)
                EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
        }
    }
    // A record over 99,999 bytes, made of fields that are each valid.
    QStringList big{u"001 rec-10"_s};
    for (int i = 0; i < 11; ++i)
        big << u"500    $a "_s + longText;
    try {
        encode(big);
        ADD_FAILURE() << "no error";
    } catch (const ERecordCodecError &e) {
        EXPECT_TRUE(e.message().contains(u"001 \"rec-10\""_s)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"99999"_s)) << e.message().toStdString();
    }
    // A refused record leaves nothing behind for the next one.
    EXPECT_EQ(encode(ExampleLines), ExampleRecord);
    // The largest field that fits is written.
    const QByteArray record = encode({u"500    $a "_s + QString(9999 - 5, u'y')});
    EXPECT_EQ(directoryOf(record).at(0).length, 9999);
}

TEST(Iso2709Decode, ExampleRecordGivesBackItsLinesAndLeader)
{
    const Decoded d = decode(ExampleRecord);
    EXPECT_EQ(d.leader, u"00083nam a2200049 a 4500"_s);
    EXPECT_EQ(d.lines, ExampleLines);
}

TEST(Iso2709Decode, WhatStandsBeforeTheRecordDoesNotShiftTheLeader)
{
    for (const QByteArray &prefix :
         {QByteArray("\r\n"), QByteArray("  \t\n"), QByteArray("\x1D\r\n"), QByteArray()}) {
        SCOPED_TRACE(prefix.toHex().toStdString());
        const Decoded d = decode(prefix + ExampleRecord + "\r\n");
        EXPECT_EQ(d.leader, u"00083nam a2200049 a 4500"_s);
        EXPECT_EQ(d.lines, ExampleLines);
    }
}

TEST(Iso2709Decode, LineEndsInsideAFieldAreBlanks)
{
    QByteArray record = ExampleRecord;
    record.replace("Titre :", "Ti\r\ntre\n:");
    record.append(QByteArray("\x1E"
                             "last"));
    const Decoded d = decode(record);
    ASSERT_GE(d.lines.size(), 2);
    EXPECT_EQ(d.lines[0], u"001 475"_s);
    EXPECT_EQ(d.lines[1], u"245 10 $a Ti tre : $b suite / $c Auteur"_s);
}

// A blank follows the code of every subfield start, and only there: a "$" of
// the data stays as it stands.
TEST(Iso2709Decode, SubfieldStartsBecomeMarksAndDataStaysAsItIs)
{
    struct Case
    {
        QByteArray tag;
        QByteArray field;
        QString line;
    } cases[] = {
        {"020",
         "  \x1F"
         "c$15.95",
         u"020    $c $15.95"_s},
        {"245",
         "10\x1F"
         "a$bz",
         u"245 10 $a $bz"_s},
        {"245",
         "10\x1F"
         "1x\x1F"
         "Ay",
         u"245 10 $1 x $A y"_s},
        {"245",
         "10\x1F"
         "r\x1F"
         "dX",
         u"245 10 $r  $d X"_s},
        {"245",
         "10\x1F"
         "a\xEF\xBF\xBDz",
         u"245 10 $a |z"_s},
        // data before the first subfield stands where the subfields go
        {"246",
         "1 avant\x1F"
         "aTitre",
         u"246 1  avant $a Titre"_s},
        // a control field with subfield marks
        {"004",
         "\x1F"
         "a12\x1F"
         "bx",
         u"004  $a 12 $b x"_s},
        {"001", "ab$cd", u"001 ab$cd"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        const QByteArray body = c.field + "\x1E";
        QByteArray record = "00000nam a2200037 a 4500" + c.tag +
                            QByteArray::number(body.size()).rightJustified(4, '0') + "00000\x1E" +
                            body + "\x1D";
        EXPECT_EQ(decode(record).lines, QStringList{c.line});
    }
}

// Servers send records whose field data does not stand in directory order:
// every field is read at its own offset.
TEST(Iso2709Decode, FieldsStoredOutOfDirectoryOrderKeepTheirTags)
{
    const QByteArray record = testsupport::readData(u"iso2709/fields_out_of_order.mrc"_s);
    TCustomNotice notice;
    QString leader;
    const QString text = notice.ISO2709Decode(nullptr, leader, record);
    const QStringList expected{u"001 ooo-1"_s,
                               u"008 200101s2001    fr            000 0 fre d"_s,
                               u"010    $a   2001012345"_s,
                               u"040    $a DLC $c DLC"_s,
                               u"245 10 $a Titre dans le désordre / $c Anne Auteur."_s,
                               u"650  0 $a Bibliothèques $x Catalogues."_s,
                               u"650  0 $a Catalogage"_s};
    EXPECT_EQ(QString::fromUtf8(text.toLatin1()).split(u"\r\n"_s), expected);
    EXPECT_TRUE(notice.NubError.isEmpty()) << notice.NubError.join(u'\n').toStdString();

    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump not installed";
    const auto yaz = runProgram(
        u"yaz-marcdump"_s,
        {u"-o"_s, u"line"_s, testsupport::dataPath(u"iso2709/fields_out_of_order.mrc"_s)});
    ASSERT_EQ(yaz.exitCode, 0) << yaz.err.constData();
    const std::vector<Decoded> fromYaz = testsupport::lineFormRecords(yaz.out);
    ASSERT_EQ(fromYaz.size(), 1u);
    EXPECT_EQ(fromYaz[0].leader, leader);
    EXPECT_EQ(fromYaz[0].lines, expected);
}

// A directory whose lengths do not fit the data (a record whose data was
// converted to another character set and its directory not) is not used: the
// fields are read in the order in which they stand, and the record says so.
TEST(Iso2709Decode, DirectoryThatDoesNotFitTheDataFallsBackToTheOrder)
{
    QByteArray record = ExampleRecord;
    record.replace("Titre :", "Tîtré :");
    TCustomNotice notice;
    QString leader;
    const QString text = notice.ISO2709Decode(nullptr, leader, record);
    EXPECT_EQ(QString::fromUtf8(text.toLatin1()).split(u"\r\n"_s),
              (QStringList{u"001 475"_s, u"245 10 $a Tîtré : $b suite / $c Auteur"_s}));
    ASSERT_EQ(notice.NubError.size(), 1);
    EXPECT_TRUE(notice.NubError[0].contains(u"001 \"475\""_s)) << notice.NubError[0].toStdString();
}

TEST(Iso2709Decode, LongFieldTakesAThirteenByteEntry)
{
    // A field of 10,000 bytes with its field end has a 5-digit length.
    const QByteArray longData = "  \x1F"
                                "a" +
                                QByteArray(9996, 'x');
    QByteArray record = "00000nam a2200000 a 4500"
                        "0010004000005201000000004"
                        "650001510004\x1E"
                        "475\x1E" +
                        longData +
                        "\x1E"
                        " 0\x1F"
                        "aCats\x1F"
                        "xHis\x1E\x1D";
    const Decoded d = decode(record);
    ASSERT_EQ(d.lines.size(), 3);
    EXPECT_EQ(d.lines[0], u"001 475"_s);
    EXPECT_TRUE(d.lines[1].startsWith(u"520    $a xxx"_s));
    EXPECT_EQ(d.lines[2], u"650  0 $a Cats $x His"_s);
}

TEST(Iso2709Decode, TextWithoutARecordIsAnError)
{
    for (const QByteArray &text : {QByteArray(), QByteArray(" \r\n "),
                                   QByteArray("abc\x1E"
                                              "def\x1D"),
                                   // no leader and no directory
                                   QByteArray("4\x1E\x1E<XML"),
                                   QByteArray("00083nam a2200049 a 4500\x1E"
                                              "475\x1E\x1D")}) {
        SCOPED_TRACE(text.toStdString());
        TCustomNotice notice;
        QString leader;
        EXPECT_THROW(notice.ISO2709Decode(nullptr, leader, text), ERecordCodecError);
    }
}

// ------------------------------------------------------------ directory

// Where the fields stand: the directory's reading is compared with a plain
// reading of its definition (each entry's numbers read digit by digit, each
// field searched for another field end, the starts sorted), on records of
// yaz-marcdump and on every one-byte change of them to a digit, a field end
// or a byte that is no digit.

namespace {

using iso2709::FieldSpan;

// The definition, read plainly.
template <class Char>
bool plainFieldsFromDirectory(const Char *r, qsizetype n, std::vector<FieldSpan> &fields)
{
    fields.clear();
    if (n <= 24)
        return false;
    const auto number = [r](qsizetype at, int digits) {
        qsizetype value = 0;
        for (int i = 0; i < digits; ++i) {
            if (r[at + i] < Char('0') || r[at + i] > Char('9'))
                return qsizetype(-1);
            value = value * 10 + (r[at + i] - Char('0'));
        }
        return value;
    };
    const auto holdsFieldEnd = [r](qsizetype from, qsizetype to) {
        return std::find(r + from, r + to, Char(0x1E)) != r + to;
    };
    const qsizetype base = number(12, 5);
    if (base <= 24 || base > n || r[base - 1] != Char(0x1E) || (base - 25) % 12 != 0 ||
        holdsFieldEnd(24, base - 1))
        return false;
    std::vector<qsizetype> starts;
    for (qsizetype entry = 24; entry < base - 1; entry += 12) {
        const qsizetype length = number(entry + 3, 4);
        const qsizetype start = number(entry + 7, 5);
        if (length < 1 || start < 0)
            return false;
        const qsizetype from = base + start;
        const qsizetype to = from + length - 1;
        if (to >= n || r[from - 1] != Char(0x1E) || r[to] != Char(0x1E) || holdsFieldEnd(from, to))
            return false;
        fields.push_back({entry, from, to});
        starts.push_back(from);
    }
    std::sort(starts.begin(), starts.end());
    return std::adjacent_find(starts.begin(), starts.end()) == starts.end();
}

bool sameFields(const std::vector<FieldSpan> &a, const std::vector<FieldSpan> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const FieldSpan &x, const FieldSpan &y) {
                          return x.entry == y.entry && x.from == y.from && x.to == y.to;
                      });
}

// The reading and the definition agree on the record, read as bytes and as
// one character a byte.
void expectSameReading(const QByteArray &record)
{
    std::vector<FieldSpan> read;
    std::vector<FieldSpan> expected;
    const bool ok = iso2709::fieldsFromDirectory(record.constData(), record.size(), read);
    ASSERT_EQ(ok, plainFieldsFromDirectory(record.constData(), record.size(), expected));
    if (ok) {
        EXPECT_TRUE(sameFields(read, expected));
    }

    const std::u16string wide(record.begin(), record.end());
    std::vector<FieldSpan> readWide;
    ASSERT_EQ(iso2709::fieldsFromDirectory(wide.data(), qsizetype(wide.size()), readWide), ok);
    if (ok) {
        EXPECT_TRUE(sameFields(readWide, expected));
    }
}

// A record of fields stored in another order than the directory's, one of
// them longer than the counting's steps.
QByteArray outOfOrderRecord()
{
    const QByteArray data = QByteArray("  \x1F"
                                       "aSecond\x1E") +
                            "  \x1F"
                            "a" +
                            QByteArray(300, 'x') + "\x1E" + "first\x1E";
    // 001 is stored last, 245 first, 500 second.
    const QByteArray directory = "001000600316"
                                 "245001100000"
                                 "500030500011";
    return recordWith(directory, data);
}

} // namespace

TEST(Iso2709Layout, DirectoryReadAsItsDefinitionOnRecordsAndEveryByteChanged)
{
    std::vector<QByteArray> records =
        splitRecords(testsupport::readData(u"iso2709/three_records.mrc"_s));
    for (const QString &name : {u"iso2709/fields_out_of_order.mrc"_s, u"iso2709/prices.mrc"_s,
                                u"iso2709/marks_and_empties.mrc"_s})
        for (const QByteArray &record : splitRecords(testsupport::readData(name)))
            records.push_back(record);
    records.push_back(outOfOrderRecord());
    // Each byte from the leader's base address on, changed to each of these:
    // the bytes around the digits, a field end, and a digit other than the one
    // it is.
    const char replacements[] = {'/', '0', '5', '9', ':', ' ', '\x1E', '\x1D', '\xB0'};
    for (const QByteArray &record : records) {
        SCOPED_TRACE(record.left(60).toStdString());
        std::vector<FieldSpan> fields;
        EXPECT_TRUE(iso2709::fieldsFromDirectory(record.constData(), record.size(), fields));
        expectSameReading(record);
        for (qsizetype at = 12; at < record.size(); ++at)
            for (char c : replacements) {
                if (record[at] == c)
                    continue;
                QByteArray changed = record;
                changed[at] = c;
                SCOPED_TRACE(std::to_string(at) + " <- " + std::to_string(int(uchar(c))));
                expectSameReading(changed);
                if (HasFatalFailure())
                    return;
            }
    }
}

// Two entries that name fields between the same field ends, a field end
// added after the last field, a field that swallows the next one's end.
TEST(Iso2709Layout, EntriesThatDoNotNameWholeFieldsAreTold)
{
    const QByteArray base = outOfOrderRecord();
    struct Case
    {
        const char *what;
        QByteArray from;
        QByteArray to;
        bool ok;
    };
    const Case cases[] = {
        {"as written", {}, {}, true},
        {"two entries with one start", "500030500011", "500001100000", false},
        {"a field that holds the next one's end", "245001100000", "245031600000", false},
        {"a field end after the last field", "first\x1E\x1D", "first\x1E\x1E\x1D", true},
        {"a field end in the directory", "001000600316", "00100060031\x1E", false},
        // ';' is 11 above '0': read as a digit, 0000; would be 11, where the
        // field starts.
        {"a start whose last byte is no digit", "500030500011", "50003050000;", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray record = base;
        if (!c.from.isEmpty()) {
            ASSERT_TRUE(record.contains(c.from));
            record.replace(c.from, c.to);
        }
        std::vector<FieldSpan> fields;
        EXPECT_EQ(iso2709::fieldsFromDirectory(record.constData(), record.size(), fields), c.ok);
        expectSameReading(record);
    }
}

// ------------------------------------------------------------ read as UTF-8

namespace {

// An ISO 2709 record of the fields (tag and data, each ended by a field end
// unless its data holds the end itself), its directory made to fit.
QByteArray recordOf(const std::vector<std::pair<QByteArray, QByteArray>> &fields,
                    bool lastFieldEnd = true)
{
    QByteArray directory;
    QByteArray data;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QByteArray field =
            fields[i].second + (i + 1 < fields.size() || lastFieldEnd ? "\x1E" : "");
        directory += fields[i].first + QByteArray::number(field.size()).rightJustified(4, '0') +
                     QByteArray::number(data.size()).rightJustified(5, '0');
        data += field;
    }
    return recordWith(directory, data);
}

} // namespace

// The UTF-8 reading gives the lines that yaz-marcdump reads, and always the
// lines of the byte reading decoded whole; a record that is not UTF-8 is
// left to the caller.
TEST(Iso2709DecodeUtf8, TrickyRecordsReadAsYazAndTheByteReadingDo)
{
    enum class Oracle { Yaz, ByteReading, NotUtf8 };
    struct Case
    {
        const char *what;
        QByteArray record;
        Oracle oracle;
        bool inOrder;         // read in the order its fields stand in
        QStringList expected; // when not read by yaz-marcdump
    };
    const QList<Case> cases = {
        {"characters of 2, 3 and 4 bytes at the ends of fields and subfields",
         recordOf({{"001", "r1"},
                   {"245", "10\x1F"
                           "aZ\xC3\xBC\x1F"
                           "b\xE4\xB8\xAD\xE6\x96\x87\x1F"
                           "c\xF0\x9F\x98\x80"},
                   {"500", "  \x1F"
                           "a\xC3\xA9t\xC3\xA9"},
                   {"700", "1 \x1F"
                           "a\xF0\x9F\x98\x80\x1F"
                           "e\xE4\xB8\xAD"}}),
         Oracle::Yaz,
         false,
         {}},
        {"empty subfields and a field of its indicators alone",
         recordOf({{"001", "r2"},
                   {"245", "10\x1F"
                           "a\x1F"
                           "bx\x1F"
                           "c"},
                   {"500", "  "},
                   {"650", " 0\x1F"
                           "a"},
                   {"700", "1 \x1F"
                           "aName"}}),
         Oracle::Yaz,
         false,
         {}},
        {"a directory length that points past the record's end: read in order",
         recordOf({{"001", "r3"},
                   {"245", "10\x1F"
                           "aT\xC3\xAEtre"}})
             .replace("24500110", "24500990"),
         Oracle::ByteReading,
         true,
         {u"001 r3"_s, u"245 10 $a T\u00EEtre"_s}},
        {"no field end before the record end: read in order",
         recordOf({{"001", "r4"},
                   {"245", "10\x1F"
                           "a\xC3\x89t\xC3\xA9"}},
                  false),
         Oracle::ByteReading,
         true,
         {u"001 r4"_s, u"245 10 $a \u00C9t\u00E9"_s}},
        {"the replacement character becomes |",
         recordOf({{"001", "r5"},
                   {"245", "10\x1F"
                           "aA \xEF\xBF\xBD B"}}),
         Oracle::ByteReading,
         false,
         {u"001 r5"_s, u"245 10 $a A | B"_s}},
        {"a byte that is no UTF-8",
         recordOf({{"001", "r6"},
                   {"245", "10\x1F"
                           "aZ\xFCrich"}}),
         Oracle::NotUtf8,
         false,
         {}},
        {"a character cut by a field end",
         recordOf({{"001", "r7"},
                   {"245", "10\x1F"
                           "aA\xC3"},
                   {"246", "\xBC"
                           "1 \x1F"
                           "ab"}}),
         Oracle::NotUtf8,
         false,
         {}},
        {"an overlong form",
         recordOf({{"001", "r8"},
                   {"245", "10\x1F"
                           "a\xC0\xAF"}}),
         Oracle::NotUtf8,
         false,
         {}},
        {"an overlong form of three bytes",
         recordOf({{"001", "r9"},
                   {"245", "10\x1F"
                           "a\xD0\x9A\xE0\x80\xAF"}}),
         Oracle::NotUtf8,
         false,
         {}},
        {"a surrogate written as three bytes",
         recordOf({{"001", "r10"},
                   {"245", "10\x1F"
                           "a\xD0\x9A\xED\xA0\x80"}}),
         Oracle::NotUtf8,
         false,
         {}},
        {"the replacement character inside a word of longer characters",
         recordOf({{"001", "r11"},
                   {"245", "10\x1F"
                           "a\xD0\x9A\xEF\xBF\xBD\xD0\x9A\x1F"
                           "b\xE4\xB8\xAD\xCE\xB1 x"}}),
         Oracle::ByteReading,
         false,
         {u"001 r11"_s, u"245 10 $a \u041A|\u041A $b \u4E2D\u03B1 x"_s}},
        {"text after the indicators, before the first subfield, longer than 16 bytes",
         recordOf({{"001", "r12"},
                   {"245", "10Text before the first subfield\x1F"
                           "aTitle"},
                   {"500", "  \x1F"
                           "aA note of more than sixteen bytes"}}),
         Oracle::ByteReading,
         false,
         {u"001 r12"_s, u"245 10 Text before the first subfield $a Title"_s,
          u"500    $a A note of more than sixteen bytes"_s}},
        {"a byte-order mark as the first tag: dropped, as a decoder of the whole text drops it",
         recordOf({{"\xEF\xBB\xBF", "x"},
                   {"245", "10\x1F"
                           "aT"}}),
         Oracle::ByteReading,
         false,
         {u" x"_s, u"245 10 $a T"_s}},
    };
    const bool yaz = haveProgram(u"yaz-marcdump"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCustomNotice notice;
        QString leader;
        QStringList lines;
        const bool read = notice.ISO2709DecodeUtf8(leader, c.record, lines);
        // The reading as one text gives the same lines, joined.
        TCustomNotice textNotice;
        QString textLeader;
        QString text;
        EXPECT_EQ(textNotice.ISO2709DecodeUtf8(textLeader, c.record, text), read);
        if (c.oracle == Oracle::NotUtf8) {
            EXPECT_FALSE(read);
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(text, lines.join(u"\r\n"_s));
        EXPECT_EQ(textLeader, leader);
        EXPECT_EQ(textNotice.NubError, notice.NubError);
        EXPECT_EQ(lines, decode(c.record).lines);
        EXPECT_EQ(leader, QString::fromLatin1(c.record.left(24)));
        // A record read in order says so, once.
        EXPECT_EQ(notice.NubError.size(), c.inOrder ? 1 : 0);
        if (c.oracle == Oracle::ByteReading) {
            EXPECT_EQ(lines, c.expected);
        } else if (yaz) {
            const auto line =
                runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, u"/dev/stdin"_s}, c.record);
            ASSERT_EQ(line.exitCode, 0) << line.err.constData();
            const std::vector<Decoded> fromYaz = testsupport::lineFormRecords(line.out);
            ASSERT_EQ(fromYaz.size(), 1u);
            EXPECT_EQ(lines, fromYaz[0].lines);
        }
    }
}

// The lines are cut where the reading ended them: they are the reading's
// text split at its line ends, also where the trimming of the text took a
// line whole or cut it, and each is a string of its own.
TEST(Iso2709DecodeUtf8, LinesAreTheTextSplitAtItsLineEnds)
{
    struct Case
    {
        const char *what;
        QByteArray record;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"a first field of blanks: its line is trimmed away",
         recordOf({{"   ", " "},
                   {"245", "10\x1F"
                           "aT"}}),
         {u"245 10 $a T"_s}},
        {"a last field of blanks, a blank tag before it",
         recordOf({{"001", "r1"}, {"500", "  \x1F"}, {"   ", "  "}}),
         {u"001 r1"_s, u"500    $"_s}},
        {"a byte-order mark as the first tag, its data empty",
         recordOf({{"\xEF\xBB\xBF", ""},
                   {"245", "10\x1F"
                           "aT"}}),
         {u" "_s, u"245 10 $a T"_s}},
        {"every field blank: no line", recordOf({{"   ", " "}, {"   ", ""}}), {}},
        {"a record read in the order of its fields",
         recordOf({{"001", "r3"},
                   {"245", "10\x1F"
                           "aT\xC3\xAEtre"}})
             .replace("24500110", "24500990"),
         {u"001 r3"_s, u"245 10 $a T\u00EEtre"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCustomNotice notice;
        QString leader;
        QStringList lines;
        ASSERT_TRUE(notice.ISO2709DecodeUtf8(leader, c.record, lines));
        QString text;
        ASSERT_TRUE(notice.ISO2709DecodeUtf8(leader, c.record, text));
        EXPECT_EQ(lines, c.expected);
        EXPECT_EQ(lines, rtl::SplitListText(text));
        for (QString &line : lines) {
            EXPECT_EQ(line.constData()[line.size()], QChar());
            line += u'+';
        }
        for (const QString &line : std::as_const(lines))
            EXPECT_EQ(line.count(u'+'), 1) << line.toStdString();
    }
}

// Field data as the writer writes it, read as UTF-8 and by the byte reading
// decoded whole: line ends inside a field, control bytes, a mark without a
// code, the replacement character at a field's start and inside ASCII,
// letters of two, three and four bytes after and between runs of ASCII
// longer than a step.
TEST(Iso2709DecodeUtf8, FieldDataAsTheWriterWritesIt)
{
    const QByteArray x20(20, 'x');
    const QByteArray y20(20, 'y');
    struct Case
    {
        const char *what;
        std::pair<QByteArray, QByteArray> field;
        QString expected;
    };
    const QList<Case> cases = {
        {"CR LF, CR and LF inside a field",
         {"245", "10\x1F"
                 "aLine\r\nbreak\rand\nmore"},
         u"245 10 $a Line break and more"_s},
        {"control bytes, DEL and a last mark without its code",
         {"500", "  \x1F"
                 "a\x01"
                 "ctl\x7F end\x1F"},
         u"500    $a \u0001ctl\u007F end $"_s},
        {"a letter and the replacement character between runs of ASCII",
         {"520", "  \x1F"
                 "a" +
                     x20 + "\xC3\xA9" + y20 + "\xEF\xBF\xBDz"},
         u"520    $a "_s + QString::fromLatin1(x20) + u"\u00E9"_s + QString::fromLatin1(y20) +
             u"|z"_s},
        {"replacement characters at the start of a field",
         {"246", "\xEF\xBF\xBD\xEF\xBF\xBD"},
         u"246 ||"_s},
        {"letters of four, two and three bytes in a row",
         {"700", "1 \x1F"
                 "a\xF0\x9F\x98\x80x\xC3\xA9\xE4\xB8\xAD"},
         u"700 1  $a \U0001F600x\u00E9\u4E2D"_s},
        {"words of two-byte and three-byte letters between blanks",
         {"650", " 0\x1F"
                 "aZ\xC3\xBCrich \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA "
                 "\xE4\xB8\xAD\xE6\x96\x87\x1F"
                 "xna\xC3\xAFve"},
         u"650  0 $a Z\u00FCrich \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA \u4E2D\u6587 $x "
         u"na\u00EFve"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray record = recordOf({{"001", "r1"}, c.field});
        const QStringList expected{u"001 r1"_s, c.expected};
        TCustomNotice notice;
        QString leader;
        QStringList lines;
        ASSERT_TRUE(notice.ISO2709DecodeUtf8(leader, record, lines));
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(decode(record).lines, expected);
    }
}

// A tag holding a line end would not come back as one line: such a record
// is left to the reading of the whole text.
TEST(Iso2709DecodeUtf8, ATagHoldingALineEndIsLeftToTheTextReading)
{
    for (const QByteArray &tag : {QByteArray("2\r5"), QByteArray("24\n")}) {
        SCOPED_TRACE(tag.toStdString());
        TCustomNotice notice;
        QString leader;
        QStringList lines;
        QString text;
        const QByteArray record = recordOf({{"001", "r1"},
                                            {tag, "10\x1F"
                                                  "aT"}});
        EXPECT_FALSE(notice.ISO2709DecodeUtf8(leader, record, lines));
        EXPECT_FALSE(notice.ISO2709DecodeUtf8(leader, record, text));
    }
}

// ------------------------------------------------------------ oracles

namespace {

QByteArray encodeGenerated(int count, std::vector<generated::Record> &records)
{
    QByteArray file;
    TCustomNotice notice;
    for (int i = 0; i < count; ++i) {
        records.push_back(generated::makeRecord(i));
        notice.SetLeader(records.back().leader);
        QStringList lines = records.back().lines;
        file += notice.ISO2709(nullptr, lines, true);
    }
    return file;
}

constexpr int GeneratedCount = 40;

} // namespace

TEST(Iso2709Oracle, YazReadsEveryGeneratedRecordWithoutComplaint)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump not installed";
    std::vector<generated::Record> records;
    testsupport::writeFile(u"generated.mrc"_s, encodeGenerated(GeneratedCount, records));

    const auto dump = runProgram(u"yaz-marcdump"_s, {u"-p"_s, u"generated.mrc"_s});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.constData();
    const QByteArray all = dump.out + dump.err;
    EXPECT_FALSE(all.contains("Bad value")) << all.constData();
    EXPECT_FALSE(all.contains("Skipping")) << all.constData();
    EXPECT_EQ(all.count("<!-- Record "), GeneratedCount);

    const auto line = runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, u"generated.mrc"_s});
    ASSERT_EQ(line.exitCode, 0) << line.err.constData();
    const auto yaz = testsupport::lineFormRecords(line.out);
    ASSERT_EQ(yaz.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(yaz[i].lines, records[i].lines);
    }
}

TEST(Iso2709Oracle, MarcRecordReadsTheGeneratedFileWithoutWarnings)
{
    if (!haveProgram(u"perl"_s) ||
        runProgram(u"perl"_s, {u"-MMARC::Batch"_s, u"-e1"_s}).exitCode != 0)
        GTEST_FAIL() << "perl MARC::Record is missing (package libmarc-record-perl)";
    std::vector<generated::Record> records;
    testsupport::writeFile(u"generated.mrc"_s, encodeGenerated(GeneratedCount, records));
    const auto perl = runProgram(
        u"perl"_s, {u"-e"_s,
                    u"use MARC::Batch; binmode STDOUT, ':utf8';"
                    u"my $b = MARC::Batch->new('USMARC', $ARGV[0]); $b->strict_off();"
                    u"while (my $r = $b->next) {"
                    u"  print 'WARNING ', $_, \"\\n\" for $r->warnings;"
                    u"  print join(\"\\t\", $r->field('001')->data, scalar($r->fields),"
                    u"    $r->subfield('245', 'a'), $r->subfield('700', 'a')), \"\\n\"; }"
                    u"print 'WARNING ', $_, \"\\n\" for $b->warnings;"_s,
                    u"generated.mrc"_s});
    ASSERT_EQ(perl.exitCode, 0) << perl.err.constData();
    EXPECT_FALSE(perl.out.contains("WARNING")) << perl.out.constData();
    EXPECT_TRUE(perl.err.isEmpty()) << perl.err.constData();
    const QStringList rows = QString::fromUtf8(perl.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), GeneratedCount);
    for (int i = 0; i < GeneratedCount; ++i) {
        SCOPED_TRACE(i);
        const QStringList &lines = records[size_t(i)].lines;
        const QStringList cols = rows[i].split(u'\t');
        ASSERT_EQ(cols.size(), 4);
        EXPECT_EQ(u"001 "_s + cols[0], lines.first());
        EXPECT_EQ(cols[1].toInt(), lines.size());
        EXPECT_EQ(lines.filter(u"245 10 $a "_s + cols[2] + u" $b "_s).size(), 1)
            << cols[2].toStdString();
        EXPECT_EQ(u"700 1  $a "_s + cols[3], lines.last());
    }
}

TEST(Iso2709Oracle, DecodingYazWrittenRecordsEqualsYazLineOutput)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump not installed";
    QByteArray lineFile;
    for (int i = 0; i < GeneratedCount; ++i) {
        const generated::Record r = generated::makeRecord(i);
        lineFile += r.leader.toUtf8() + '\n' + r.lines.join(u'\n').toUtf8() + "\n\n";
    }
    testsupport::writeFile(u"generated.line"_s, lineFile);
    const auto marc = runProgram(u"yaz-marcdump"_s,
                                 {u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s, u"generated.line"_s});
    ASSERT_EQ(marc.exitCode, 0) << marc.err.constData();
    testsupport::writeFile(u"yaz.mrc"_s, marc.out);
    const auto line = runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, u"yaz.mrc"_s});
    ASSERT_EQ(line.exitCode, 0) << line.err.constData();

    const auto expected = testsupport::lineFormRecords(line.out);
    const auto raw = splitRecords(marc.out);
    ASSERT_EQ(raw.size(), expected.size());
    ASSERT_EQ(int(raw.size()), GeneratedCount);
    for (size_t i = 0; i < raw.size(); ++i) {
        SCOPED_TRACE(i);
        const Decoded d = decode(raw[i]);
        EXPECT_EQ(d.leader, expected[i].leader);
        EXPECT_EQ(d.lines, expected[i].lines);
    }
}

// ------------------------------------------------------------ XML forms

namespace {

QString recordXml(const QStringList &lines, const QString &leader, bool prefixed = false)
{
    TCustomNotice notice;
    TXMLCursor document;
    XMLCursorPtr collection = document.AppendChild(u"collection"_s, QString());
    notice.MarcToXML(rtl::ListText(lines), leader, *collection, prefixed);
    return collection->XML();
}

} // namespace

TEST(MarcToXML, ExampleRecordElement)
{
    EXPECT_EQ(
        recordXml({u"001 475"_s, u"245 10 $a Titre : $b suite"_s}, u"00083nam a2200049 a 4500"_s)
            .trimmed(),
        u"<collection><record><leader>00083nam a2200049 a 4500</leader>"
        "<controlfield tag=\"001\">475</controlfield>"
        "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\">"
        "<subfield code=\"a\">Titre :</subfield><subfield code=\"b\">suite</subfield>"
        "</datafield></record></collection>"_s);
}

TEST(MarcToXML, FieldsAsTheyStand)
{
    struct Case
    {
        QStringList lines;
        QString leader;
        bool prefixed;
        QString inXml;
    } cases[] = {
        // 008/39 blank: the control field keeps its 40 characters
        {{u"008 240101s2020    fr            000 0 fre  "_s},
         {},
         false,
         u"<controlfield tag=\"008\">240101s2020    fr            000 0 fre  </controlfield>"_s},
        // empty lines are no fields; no leader element without a leader
        {{u""_s, u"001 1"_s, u"   "_s},
         {},
         false,
         u"<collection><record><controlfield tag=\"001\">1</controlfield></record></collection>"_s},
        // blank and missing indicators
        {{u"650  0 $a Chats"_s, u"500 $a Note"_s},
         {},
         false,
         u"<datafield tag=\"650\" ind1=\" \" ind2=\"0\"><subfield code=\"a\">Chats</subfield>"_s},
        {{u"245 10 $a A & B <C>"_s},
         {},
         false,
         u"<subfield code=\"a\">A &amp; B &lt;C&gt;</subfield>"_s},
        {{u"001 475"_s, u"245 10 $a Titre"_s},
         u"00000nam a2200000 a 4500"_s,
         true,
         u"<marc:record><marc:leader>00000nam a2200000 a 4500</marc:leader>"
         "<marc:controlfield tag=\"001\">475</marc:controlfield>"
         "<marc:datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><marc:subfield code=\"a\">Titre"
         "</marc:subfield></marc:datafield></marc:record>"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.join(u'|').toStdString());
        const QString xml = recordXml(c.lines, c.leader, c.prefixed);
        EXPECT_TRUE(xml.contains(c.inXml)) << xml.toStdString();
    }
}

// Below the element a cursor stands on; as the document's element in an
// empty cursor; nowhere when the cursor stands on nothing.
TEST(MarcToXML, WhereTheRecordGoes)
{
    TCustomNotice notice;
    const QString marc = u"001 1\r\n245 10 $a T"_s;
    const QString record = u"<record><controlfield tag=\"001\">1</controlfield>"
                           u"<datafield tag=\"245\" ind1=\"1\" ind2=\"0\">"
                           u"<subfield code=\"a\">T</subfield></datafield></record>"_s;

    TXMLCursor empty;
    notice.MarcToXML(marc, QString(), empty, false);
    EXPECT_EQ(empty.XML(), record + u"\r\n"_s);

    TXMLCursor document;
    XMLCursorPtr collection = document.AppendChild(u"collection"_s, QString());
    XMLCursorPtr nowhere = collection->Select(u"missing"_s);
    notice.MarcToXML(marc, QString(), *nowhere, false);
    notice.MarcToXML(marc, QString(), *collection, false);
    notice.MarcToXML(marc, QString(), *collection, false);
    EXPECT_EQ(document.XML(), u"<collection>"_s + record + record + u"</collection>\r\n"_s);
}

TEST(MarcToXML, CharactersXmlCannotHoldAreLeftOutAndNoted)
{
    TCustomNotice notice;
    notice.BibID = u"4%2x"_s;
    TXMLCursor document;
    XMLCursorPtr collection = document.AppendChild(u"collection"_s, QString());
    notice.MarcToXML(u"001 475\r\n245 10 $a Ti\x01tre\x1B : $b ok\r\n500    $a \uFFFFx "_s +
                         QChar(0xD800) + u"\U0001F4DA"_s,
                     QString(), *collection, false);
    const QString xml = collection->XML();
    EXPECT_TRUE(xml.contains(u"<subfield code=\"a\">Titre :</subfield>"_s)) << xml.toStdString();
    // A lone surrogate goes; a character beyond the first plane stays.
    EXPECT_TRUE(xml.contains(u"<subfield code=\"a\">x \U0001F4DA</subfield>"_s))
        << xml.toStdString();
    ASSERT_EQ(notice.NubError.size(), 1);
    EXPECT_TRUE(notice.NubError[0].contains(u"001 \"4%2x\""_s)) << notice.NubError[0].toStdString();
    EXPECT_TRUE(notice.NubError[0].contains(u"245, 500"_s)) << notice.NubError[0].toStdString();
    EXPECT_TRUE(notice.NubError[0].contains(u" 4 "_s)) << notice.NubError[0].toStdString();
}

TEST(XMLToMarcOwnForm, LastRecordControlFieldsFirst)
{
    TCustomNotice notice;
    const QString text =
        QString::fromUtf8(testsupport::readData(u"codecs/own_form_two_records.xml"_s));
    EXPECT_EQ(notice.XMLToMarcOwnForm(text).toStdString(),
              "001 second\r\n"
              // the cursor reads element text without its outer blanks
              "008 240101s2020    fr            000 0 fre\r\n"
              "245 14 $a The second title : $b a novel \r\n"
              "650  0 $a Été \r\n");
}

TEST(XMLToMarcOwnForm, MalformedDocumentIsACodecError)
{
    TCustomNotice notice;
    EXPECT_THROW(notice.XMLToMarcOwnForm(u"<XML><record></XML>"_s), ERecordCodecError);
    // Also when the writer is handed the document.
    QStringList lines{u"<XML"_s};
    EXPECT_THROW(notice.ISO2709(nullptr, lines, true), ERecordCodecError);
}

TEST(Iso2709, OwnXmlFormIsWrittenAsItsLastRecord)
{
    TCustomNotice notice;
    QStringList s = rtl::SplitListText(
        QString::fromUtf8(testsupport::readData(u"codecs/own_form_two_records.xml"_s)));
    const Decoded d = decode(notice.ISO2709(nullptr, s, true));
    // The 008 is padded back to its 40 characters.
    EXPECT_EQ(d.lines,
              (QStringList{u"001 second"_s, u"008 240101s2020    fr            000 0 fre  "_s,
                           u"245 14 $a The second title : $b a novel"_s, u"650  0 $a Été"_s}));
}

TEST(SaveMarcToXMLFile, DocumentFileAndStyleSheet)
{
    TCustomNotice notice;
    const QString marc = u"001 475\r\n245 10 $a Titre : $b suite\r\n650  0 $a Été"_s;
    const QString leader = u"00000nam a2200000 a 4500"_s;

    const QString xml = notice.SaveMarcToXMLFile(marc, leader, QString(), u"record.xml"_s);
    EXPECT_TRUE(xml.startsWith(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"_s))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(u"<collection><record><leader>00000nam a2200000 a 4500</leader>"_s))
        << xml.toStdString();
    EXPECT_EQ(testsupport::readFile(u"record.xml"_s), xml.toUtf8());

    if (haveProgram(u"xmllint"_s)) {
        const auto lint = runProgram(u"xmllint"_s, {u"--noout"_s, u"record.xml"_s});
        EXPECT_EQ(lint.exitCode, 0) << lint.err.constData();
    }

    const QString transformed = notice.SaveMarcToXMLFile(
        marc, leader, testsupport::dataPath(u"codecs/title_and_tags.xsl"_s), QString());
    EXPECT_EQ(transformed, u"Titre :|001|245|650"_s);

    EXPECT_THROW(notice.SaveMarcToXMLFile(marc, leader, QString(), u"no/such/folder/r.xml"_s),
                 ERecordCodecError);
}

// ------------------------------------------------------------ round trip

namespace {

// Every ISO 2709 record that the tests make: the record files of tests/data
// (written by hand and by yaz-marcdump), its line-form records made into
// ISO 2709 by yaz-marcdump, the generated records and the example.
std::vector<QByteArray> everyTestRecord()
{
    QStringList files;
    QDirIterator it(testsupport::dataPath(QString()), {u"*.mrc"_s, u"*.line"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    std::vector<QByteArray> records;
    for (const QString &file : files) {
        QByteArray bytes = testsupport::readFile(file);
        if (file.endsWith(u".line"_s)) {
            const auto yaz =
                runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s, file});
            EXPECT_EQ(yaz.exitCode, 0) << file.toStdString() << yaz.err.constData();
            bytes = yaz.out;
        }
        for (const QByteArray &record : splitRecords(bytes))
            records.push_back(record);
    }
    std::vector<generated::Record> generatedRecords;
    for (const QByteArray &record : splitRecords(encodeGenerated(GeneratedCount, generatedRecords)))
        records.push_back(record);
    records.push_back(ExampleRecord);
    return records;
}

// yaz-marcdump's lines of a file, without what the writer changes by its
// documented rules: the leader's lengths, character coding and structure
// positions, an 008 made 40 characters long, blanks at the ends of subfield
// values and double blanks in data fields.
std::vector<Decoded> comparableYazLines(const QStringList &arguments)
{
    const auto yaz = runProgram(u"yaz-marcdump"_s, arguments);
    EXPECT_EQ(yaz.exitCode, 0) << yaz.err.constData();
    std::vector<Decoded> records = testsupport::lineFormRecords(yaz.out);
    for (Decoded &d : records) {
        d.leader = d.leader.mid(5, 4) + d.leader.mid(17, 3) + d.leader.mid(23);
        for (QString &line : d.lines) {
            if (line.startsWith(u"008 "_s)) {
                line = line.leftJustified(44, u' ', true);
            } else if (line.left(3) >= u"010"_s) {
                line = line.left(7) + line.mid(7).simplified();
            }
        }
    }
    return records;
}

} // namespace

// Decoding and writing back keeps every field and subfield of every record of
// the tests, as yaz-marcdump reads them; and the MARCXML of the decoded text,
// read by yaz-marcdump, holds the fields of the ISO 2709 record written.
TEST(Iso2709RoundTrip, EveryRecordOfTheTestsKeepsItsFieldsAndSubfields)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump not installed";
    const std::vector<QByteArray> records = everyTestRecord();
    ASSERT_GT(records.size(), size_t(GeneratedCount));

    QByteArray input;
    QByteArray output;
    TCustomNotice notice;
    TXMLCursor document;
    XMLCursorPtr collection = document.AppendChild(u"collection"_s, QString());
    collection->SetAttribute(u"xmlns"_s, QString::fromUtf16(MarcXmlNamespace));
    std::vector<QStringList> decodedLines;
    for (const QByteArray &record : records) {
        const Decoded d = decode(record);
        decodedLines.push_back(d.lines);
        input += record;
        output += encode(d.lines, d.leader);
        notice.MarcToXML(d.lines.join(u"\r\n"_s), d.leader, *collection, false);
    }
    testsupport::writeFile(u"input.mrc"_s, input);
    testsupport::writeFile(u"output.mrc"_s, output);
    document.Save(u"output.xml"_s);

    const auto before = comparableYazLines({u"-o"_s, u"line"_s, u"input.mrc"_s});
    const auto after = comparableYazLines({u"-o"_s, u"line"_s, u"output.mrc"_s});
    const auto xml =
        comparableYazLines({u"-i"_s, u"marcxml"_s, u"-o"_s, u"line"_s, u"output.xml"_s});
    ASSERT_EQ(before.size(), records.size());
    ASSERT_EQ(after.size(), records.size());
    ASSERT_EQ(xml.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(before[i].lines.join(u'\n').left(200).toStdString());
        EXPECT_EQ(after[i].leader, before[i].leader);
        EXPECT_EQ(after[i].lines, before[i].lines);
        EXPECT_EQ(xml[i].leader, before[i].leader);
        ASSERT_EQ(xml[i].lines.size(), after[i].lines.size());
        ASSERT_EQ(decodedLines[i].size(), after[i].lines.size());
        for (qsizetype j = 0; j < after[i].lines.size(); ++j) {
            // MARCXML has no place for text before a field's first subfield,
            // nor for subfields of a control field.
            const QString &line = decodedLines[i][j];
            const marctext::LineLayout layout = marctext::layoutOf(line);
            const bool noMarcXmlForm =
                layout.kind == marctext::FieldKind::Control
                    ? line.contains(u'$')
                    : layout.kind == marctext::FieldKind::Data &&
                          !rtl::Trim(line.mid(layout.textFrom)).startsWith(u'$');
            if (noMarcXmlForm)
                continue;
            EXPECT_EQ(xml[i].lines[j], after[i].lines[j]);
        }
    }
}
