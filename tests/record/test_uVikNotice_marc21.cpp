// UNIMARC and INTERMARC records converted to MARC 21 through the mapping
// tables. Source records are real ISO 2709 records built by yaz-marcdump from
// line-format fixtures and read back by it.

#include "platform/ClientDataSet.h"
#include "platform/RtlText.h"
#include "record/uVikNotice.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString resourcesConfig()
{
    // HALVIK_SOURCE_DIR comes from the build. The shipped mapping tables are under
    // resources/config.
    return QStringLiteral(HALVIK_SOURCE_DIR) + u"/resources/config"_s;
}

// The fixture as ISO 2709 (built by yaz-marcdump) and back as MARC text
// with its leader line.
QString sourceRecord(const QString &fixture)
{
    // The line-format fixture is turned into ISO 2709, written as source.mrc in the working
    // directory, and then dumped back to line format. Any failure returns an empty string, which
    // the callers assert against.
    const testsupport::ProgramResult iso =
        testsupport::runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s,
                                                    testsupport::dataPath(u"vik/"_s + fixture)});
    if (iso.exitCode != 0 || iso.out.isEmpty())
        return {};
    testsupport::writeFile(u"source.mrc"_s, iso.out);
    const testsupport::ProgramResult text =
        testsupport::runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, u"source.mrc"_s});
    QStringList lines = rtl::SplitListText(QString::fromUtf8(text.out));
    // Trailing blank lines of the dump are dropped so that the converter sees no empty fields.
    while (!lines.isEmpty() && rtl::Trim(lines.last()).isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return {};
    // The dump's first line is the leader, so "LDR " is added to have TransformMarc21 read it as
    // the leader.
    lines.first() = u"LDR "_s + lines.first();
    return rtl::ListText(lines);
}

// The 008 holds values built by the conversion. Tests compare the other lines whole and check the
// 008 position by position with line008.
QStringList without008(const QStringList &lines)
{
    QStringList rest;
    for (const QString &line : lines)
        if (!line.startsWith(u"008 "_s))
            rest.append(line);
    return rest;
}

// mid(4) removes "008 ", so the indexes match MARC 21 008 positions: 6 date type, 7–14 dates,
// 15–17 place, 35–37 language. An empty string means there is no 008.
QString line008(const QStringList &lines)
{
    for (const QString &line : lines)
        if (line.startsWith(u"008 "_s))
            return line.mid(4);
    return {};
}

TClientDataSet placesTable()
{
    TClientDataSet places;
    places.LoadFromFile(testsupport::dataPath(u"vik/countrycodes.cds"_s));
    return places;
}

// The lines are joined into one text for TransformMarc21, and its result is split back into lines.
QStringList convert(TVikNotice &notice, const QStringList &source)
{
    return rtl::SplitListText(notice.TransformMarc21(rtl::ListText(source)));
}

// The expected MARC 21 lines, apart from the 008, for unimarc_book.line with the shipped UNIMARC
// table. Both the single-threaded and the threaded tests use them.
const QStringList kUnimarcBook = {
    u"001 FRBNF123456789"_s,
    u"020    $a 2-07-040850-4 $q br. $c 7 EUR"_s,
    u"040    $9 FR $a BnF $9 19990512 $e AFNOR"_s,
    u"041 0  $a fre"_s,
    u"044    $c FR"_s,
    u"049    $a 75"_s,
    u"082 04 $a 843 $2 21"_s,
    u"100 1  $a Saint-Exupéry, Antoine de, $d 1900-1944 $4 070"_s,
    u"245 13 $a Le petit prince : $b récit / $c Antoine de Saint-Exupéry"_s,
    u"250    $a Nouv. éd."_s,
    u"260    $a Paris : $b Gallimard, $c 1999"_s,
    u"300    $a 93 p. : $b ill. ; $c 18 cm"_s,
    u"490 0  $a Folio ; $v 100"_s,
    u"500    $a Texte intégral"_s,
    u"520    $a Un aviateur rencontre un petit prince."_s,
    u"650  4 $a Contes $2 rameau"_s,
    u"651  4 $a France $x Histoire $2 rameau"_s,
    u"700 1  $a Dupont, Jean $4 440"_s,
    u"830  0 $a Folio ; $v 100"_s,
};

} // namespace

TEST(VikNoticeMarc21, UnimarcBookWithTheShippedTable)
{
    // The ISO 2709 source can only be built with yaz-marcdump.
    if (!testsupport::haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is not installed";
    const QString source = sourceRecord(u"unimarc_book.line"_s);
    ASSERT_FALSE(source.isEmpty());

    TClientDataSet places = placesTable();
    TVikNotice notice;
    notice.CfgFilePath = resourcesConfig();
    // FormatMarc 2 selects the UNIMARC table (UNIMARC.cds in TableIsReadAgainWhenItChanges), and 3
    // selects INTERMARC.
    notice.FormatMarc = 2;
    notice.CountryCodesTable = &places;
    const QStringList out = rtl::SplitListText(notice.TransformMarc21(source));

    EXPECT_EQ(without008(out), kUnimarcBook);
    // TransformMarc21 also leaves its result as the record's TextMARC.
    EXPECT_EQ(notice.TextMARC(), out);
    const QString d = line008(out);
    ASSERT_EQ(d.size(), 40) << d.toStdString();
    // Date type "s" with date 1 1999, from the 1999 of the source.
    EXPECT_EQ(d.mid(6, 5), u"s1999"_s);
    EXPECT_EQ(d.mid(15, 3), u"fr "_s);
    EXPECT_EQ(d.mid(35, 3), u"fre"_s);
    // Leader positions 5–7 are status, type and bibliographic level.
    EXPECT_EQ(notice.Leader().mid(5, 3), u"nam"_s);
    EXPECT_EQ(notice.Year, u"1999"_s);
    EXPECT_EQ(notice.Lang, u"fre"_s);
}

// Lines as catalogues send them, without indicators: nothing of them is lost.
TEST(VikNoticeMarc21, LinesWithoutIndicatorsWithTheShippedTable)
{
    TVikNotice notice;
    notice.CfgFilePath = resourcesConfig();
    notice.FormatMarc = 2;
    // No external program is needed here. 200 $e becomes 245 $b with " : " added, and 606 takes
    // the table's indicators " 4".
    const QStringList out = without008(
        convert(notice, {u"001 X1"_s, u"200 $a Titre $e sous-titre"_s, u"606 $a Roman"_s}));
    EXPECT_EQ(out, (QStringList{u"001 X1"_s, u"245 00 $a Titre : $b sous-titre"_s,
                                u"650  4 $a Roman"_s}));
}

TEST(VikNoticeMarc21, IntermarcBookWithTheShippedTable)
{
    if (!testsupport::haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is not installed";
    const QString source = sourceRecord(u"intermarc_book.line"_s);
    ASSERT_FALSE(source.isEmpty());

    TVikNotice notice;
    notice.CfgFilePath = resourcesConfig();
    notice.FormatMarc = 3;
    const QStringList out = rtl::SplitListText(notice.TransformMarc21(source));

    EXPECT_EQ(without008(out), (QStringList{
                                   u"001 FRBN000042"_s,
                                   u"100 1  $a Hugo, Victor, $d 1802-1885"_s,
                                   u"245 14 $a Les misérables / $c Victor Hugo"_s,
                                   u"260    $a Paris : $b Hetzel, $c 1862"_s,
                                   u"300    $a 5 vol. ; $c 24 cm"_s,
                                   u"650  4 $a Roman $x France"_s,
                               }));
    // The INTERMARC coded data is not a MARC 21 008: a new one is built from it.
    const QString d = line008(out);
    ASSERT_EQ(d.size(), 40) << d.toStdString();
    // Date type "m" with dates 1862 and 1863, taken from the INTERMARC coded data.
    EXPECT_EQ(d.mid(6, 9), u"m18621863"_s);
    EXPECT_EQ(d.mid(15, 2), u"fr"_s);
    EXPECT_EQ(d.mid(35, 3), u"fre"_s);
    EXPECT_EQ(notice.DateType, u'm');
}

// These cases use the test table in data/vik, not the shipped one.
TEST(VikNoticeMarc21, MappingRules)
{
    struct Case
    {
        const char *name;
        QStringList source;
        QStringList expected; // without the 008 that the conversion builds
    };
    // In the token case, "205 $a A $a B $a C" changes only the first $a to $x. "225 $v 1 $v 2"
    // changes every $v except the first to $n. In the continuation case, unlabelled lines are
    // appended to the field with single blanks.
    const QList<Case> cases = {
        {"three 210 rows give one 260; indicators of the row found last",
         {u"001 X1"_s, u"210    $a Paris $c Gallimard $d 99"_s,
          u"210 01 $a Lyon $c Seuil $d 2001"_s},
         {u"001 X1"_s, u"260    $a Paris : $b Gallimard, $c 99"_s,
          u"260 0  $a Lyon : $b Seuil, $c 2001"_s}},
        {"a code produced by a row is not converted again",
         {u"001 X1"_s, u"300    $a X $b Y"_s},
         {u"001 X1"_s, u"500    $b X $a Y"_s}},
        {"token 1 converts the first occurrence, token 2 all but the first",
         {u"001 X1"_s, u"205    $a A $a B $a C"_s, u"225 2  $a S $v 1 $v 2"_s},
         {u"001 X1"_s, u"250    $x A $a B $a C"_s, u"490 2  $a S $v 1 $n 2"_s}},
        {"continuation lines join the field before them",
         {u"001 X1"_s, u"200 1  $a Titre"_s, u"suite du titre"_s, u"  et fin"_s},
         {u"001 X1"_s, u"200 1  $a Titre suite du titre et fin"_s}},
        {"a second main entry becomes an added entry; 101 and 102 stay",
         {u"001 X1"_s, u"101 0  $a fre"_s, u"102    $a FR"_s, u"700  1 $a Hugo $b Victor"_s,
          u"710 02 $a Société des gens de lettres"_s},
         {u"001 X1"_s, u"101 0  $a fre"_s, u"102    $a FR"_s, u"100 1  $a Hugo, Victor"_s,
          u"710 2  $a Société des gens de lettres"_s}},
        {"a line without indicators gets the table's and keeps its subfield marks",
         {u"001 X1"_s, u"606 $a Roman"_s, u"606 1 $a Conte"_s, u"606 1$a Fable"_s},
         {u"001 X1"_s, u"650  4 $a Roman"_s, u"650  4 $a Conte"_s, u"650  4 $a Fable"_s}},
        {"blank indicators from the table, one blank before the first subfield",
         {u"001 X1"_s, u"020      $a 2-07-040850-4"_s, u"410 $t Folio"_s, u"606 1  $a Contes"_s},
         {u"001 X1"_s, u"020    $a 2-07-040850-4"_s, u"410 $t Folio"_s, u"650  4 $a Contes"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TVikNotice notice;
        notice.CfgFilePath = testsupport::dataPath(u"vik"_s);
        notice.FormatMarc = 2;
        QStringList out = without008(convert(notice, c.source));
        QStringList expected = c.expected;
        // The conversion returns its lines sorted by rtl::CompareText, so the expected list is
        // sorted the same way. stable_sort keeps lines that compare equal in their listed order.
        std::stable_sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            return rtl::CompareText(a, b) < 0;
        });
        EXPECT_EQ(out, expected);
    }
}

TEST(VikNoticeMarc21, CodedFieldsOfUnimarc)
{
    TVikNotice notice;
    notice.CfgFilePath = testsupport::dataPath(u"vik"_s);
    notice.FormatMarc = 2;
    // The UNIMARC 100 coded field is consumed into the 008 and the record fields. The 101 and 102
    // give the language, and the country "fr" in lower case.
    const QStringList out =
        convert(notice, {u"LDR: 00000cam  2200000   450 "_s,
                         u"100    $a 19990512d1999    m  y0frey50      ba"_s, u"101 0  $a fre"_s,
                         u"102    $a FR"_s, u"200 1  $a Titre"_s});
    for (const QString &line : out)
        EXPECT_FALSE(line.startsWith(u"100"_s)) << line.toStdString();
    EXPECT_EQ(notice.Year, u"1999"_s);
    EXPECT_EQ(notice.Lang, u"fre"_s);
    EXPECT_EQ(notice.Country, u"fr"_s);
    const QString d = line008(out);
    ASSERT_EQ(d.size(), 40) << d.toStdString();
    // Positions 7–10 hold date 1, "1999".
    EXPECT_EQ(d.mid(7, 4), u"1999"_s);
    EXPECT_EQ(d.mid(15, 2), u"fr"_s);
    EXPECT_EQ(d.mid(35, 3), u"fre"_s);
    // "LDR: " is read like "LDR ".
    EXPECT_EQ(notice.Leader(), u"00000cam  2200000   450 "_s);
}

TEST(VikNoticeMarc21, FillCharactersStayInControlFields)
{
    TVikNotice notice;
    notice.CfgFilePath = testsupport::dataPath(u"vik"_s);
    notice.FormatMarc = 2;
    // "990512", 30 fill bars, then "fre|": 40 characters.
    const QString fill008 = u"990512"_s + QString(30, u'|') + u"fre|"_s;
    ASSERT_EQ(fill008.size(), 40);
    const QStringList out = convert(notice, {u"LDR 00000nam  2200000   450 "_s, u"001 X1"_s,
                                             u"008 "_s + fill008, u"215    $a 93 p.|ill. ,, x"_s});
    // The fill bars of the 008 are kept. In the 215 data field, "|" is removed and " ,," becomes
    // ",". The leader does not come back among the lines.
    EXPECT_EQ(out, (QStringList{u"001 X1"_s, u"008 "_s + fill008, u"215    $a 93 p.ill., x"_s}));
}

TEST(VikNoticeMarc21, MissingTableIsAnError)
{
    TVikNotice notice;
    QTemporaryDir empty;
    notice.CfgFilePath = empty.path();
    notice.FormatMarc = 2;
    // With no table in the configuration directory, the conversion throws EDatabaseError.
    EXPECT_THROW(notice.TransformMarc21(u"200 1  $a T"_s), EDatabaseError);
    notice.CfgFilePath = testsupport::dataPath(u"vik"_s);
    // Format 0 throws too, even with the test tables present.
    notice.FormatMarc = 0;
    EXPECT_THROW(notice.TransformMarc21(u"200 1  $a T"_s), EDatabaseError);
}

TEST(VikNoticeMarc21, TableIsReadAgainWhenItChanges)
{
    QTemporaryDir cfg;
    ASSERT_TRUE(cfg.isValid());
    const QString path = cfg.filePath(u"UNIMARC.cds"_s);
    const QByteArray table = testsupport::readData(u"vik/unimarc.cds"_s);
    testsupport::writeFile(path, table);

    TVikNotice notice;
    notice.CfgFilePath = cfg.path();
    notice.FormatMarc = 2;
    EXPECT_TRUE(convert(notice, {u"606    $a Contes"_s}).contains(u"650  4 $a Contes"_s));

    QByteArray changed = table;
    // The copy maps to 655 instead of 650.
    changed.replace("NewZone=\"650\"", "NewZone=\"655\"");
    testsupport::writeFile(path, changed);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Setting the modification time a minute ahead makes it differ from that of the first load,
    // even on coarse file-time resolution. Under that new time the converter reads the table
    // again.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60),
                                 QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(convert(notice, {u"606    $a Contes"_s}).contains(u"655  4 $a Contes"_s));
}

TEST(VikNoticeMarc21, ThreadsShareOneTable)
{
    if (!testsupport::haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is not installed";
    const QString source = sourceRecord(u"unimarc_book.line"_s);
    ASSERT_FALSE(source.isEmpty());
    const TClientDataSet places = placesTable();

    // Each thread writes only its own slot, and the slots are read only after every join.
    std::vector<QStringList> results(6);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // Six threads, each with its own TVikNotice, convert the same source 20 times with the
        // shipped table and the shared const places table. Every result must still equal
        // kUnimarcBook.
        threads.emplace_back([&, t] {
            TVikNotice notice;
            notice.CfgFilePath = resourcesConfig();
            notice.FormatMarc = 2;
            notice.CountryCodesTable = &places;
            for (int i = 0; i < 20; ++i)
                results[t] = without008(rtl::SplitListText(notice.TransformMarc21(source)));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const QStringList &result : results)
        EXPECT_EQ(result, kUnimarcBook);
}

// A converted record written as ISO 2709 reads back with yaz-marcdump
// without errors and with the same fields.
TEST(VikNoticeMarc21, ConvertedRecordsReadBackWithYaz)
{
    // Each fixture is converted with its format (2 UNIMARC, 3 INTERMARC), written as ISO 2709, and
    // dumped again by yaz-marcdump.
    if (!testsupport::haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is not installed";
    TClientDataSet places = placesTable();
    const QList<std::pair<QString, int>> fixtures = {{u"unimarc_book.line"_s, 2},
                                                     {u"intermarc_book.line"_s, 3}};
    for (const auto &[fixture, format] : fixtures) {
        SCOPED_TRACE(fixture.toStdString());
        const QString source = sourceRecord(fixture);
        ASSERT_FALSE(source.isEmpty());
        TVikNotice notice;
        notice.CfgFilePath = resourcesConfig();
        notice.FormatMarc = quint8(format);
        notice.CountryCodesTable = &places;
        QStringList lines = rtl::SplitListText(notice.TransformMarc21(source));
        // converted keeps the lines as they were before ISO2709 receives them.
        const QStringList converted = lines;

        testsupport::writeFile(u"converted.mrc"_s, notice.ISO2709(nullptr, lines, true));
        const testsupport::ProgramResult read =
            testsupport::runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, u"converted.mrc"_s});
        // A zero exit with nothing on stderr means yaz-marcdump read the record without complaint.
        EXPECT_EQ(read.exitCode, 0);
        EXPECT_TRUE(read.err.isEmpty()) << read.err.toStdString();
        QStringList back = rtl::SplitListText(QString::fromUtf8(read.out));
        // Only lines that are empty are dropped here, not blank-only ones.
        while (!back.isEmpty() && back.last().isEmpty())
            back.removeLast();
        ASSERT_FALSE(back.isEmpty());
        // yaz prints the leader without "LDR ", so positions 5–7 line up with those of Leader().
        EXPECT_EQ(back.first().mid(5, 3), notice.Leader().mid(5, 3));
        // With the leader removed, the rest must match the converted lines one for one.
        back.removeFirst();
        EXPECT_EQ(back, converted);
    }
}
