// Comparison and sort forms of nubUtils.

#include "record/nubUtils.h"

#include "platform/ConvertError.h"
#include "support/TestSupport.h"

#include "test_nubUtils_table.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// A number left-padded with zeros to eight digits.
QString p8(int n)
{
    // Checks the folding, normalizing, number-padding, article, sort-title and sort-key routines
    // of nubUtils against inputs paired with the text each must give. Most tests go through the
    // shared expectEach runner, which calls one routine per case under a trace of its input. p8
    // writes a number as eight digits with leading zeros, so 12 gives 00000012, and several
    // expected keys are built with it. One test compares NormalizeForComparison with a rule
    // rebuilt through Qt's simplified on 2000 seeded random texts, and the year test runs under a
    // fixed clock so its results do not follow the real date.
    return u"%1"_s.arg(n, 8, 10, QChar(u'0'));
}

TEST(FoldAccents, Letters)
{
    // Folding upper-cases and strips accents, writes Ü, Ö and ä as UE, OE and AE and the degree
    // sign as O, and keeps Æ, Ø and ß. It only upper-cases ł and ź, while ó loses its accent.
    expectEach({{u"Über Öl"_s, u"UEBER OEL"_s},
                {u"Ærø"_s, u"ÆRØ"_s},
                {u"Crème brûlée, ça"_s, u"CREME BRULEE, CA"_s},
                {u"Niño Ýves"_s, u"NINO YVES"_s},
                {u"N°5 Mädchen"_s, u"NO5 MAEDCHEN"_s},
                // Upper case one unit at a time: no "SS".
                {u"straße"_s, u"STRAßE"_s},
                {u"łódź"_s, u"ŁODŹ"_s}},
               FoldAccents);
}

TEST(NormalizeForComparison, FixedSetAndCallerSet)
{
    // A subfield mark goes with its code letter. Quotation marks, guillemets, brackets, hyphens,
    // underscores and the other listed punctuation become blanks, runs of blanks become one, and
    // the ends are trimmed. Empty input gives an empty result.
    expectEach({{u"$a L'été : roman / $c A. Dupont"_s, u"L ETE ROMAN A DUPONT"_s},
                {QString(), QString()},
                {u"«Quoi?» ¡Sí!"_s, u"QUOI SI"_s},
                {u"A__B [C] (D)"_s, u"A B C D"_s},
                {u"\"Said\"; =x| <y>"_s, u"SAID X Y"_s},
                {u"Jean-Paul"_s, u"JEAN PAUL"_s},
                // Control characters are kept inside and trimmed at the ends.
                {u"\u0001 Le\ttitre\t"_s, u"LE\tTITRE"_s}},
               [](const QString &t) { return NormalizeForComparison(t); });
    // With "-" as the caller's set the hyphen still becomes a blank, while the comma and the blank
    // after it come through unchanged.
    EXPECT_EQ(NormalizeForComparison(u"Jean-Paul, Sartre"_s, u"-"_s), u"JEAN PAUL, SARTRE"_s);
    // With a caller's set "|" can survive: from a "." before it through it
    // becomes one blank.
    EXPECT_EQ(NormalizeForComparison(u"Le. Titre|x"_s, u"-"_s), u"LE X"_s);
}

// Plain words are written eight characters a step: blanks, runs of blanks,
// marks and other scripts stand on either side of a step's edge.
TEST(NormalizeForComparison, LongTexts)
{
    // The inputs put single blanks, blank runs, marks, tabs, line breaks, surrogate pairs and
    // combining marks at and across eight-character edges; in 'abcdefg  hijklmn' the two blanks
    // are the 8th and 9th characters. The '@[`{' neighbours of the ASCII letters show that only
    // letters are upper-cased, and that of those four only '[' becomes a blank.
    expectEach({{u"abcdefgh"_s, u"ABCDEFGH"_s},
                {u"abcdefg hijklmno pqrstuvw xyz0123 456789"_s,
                 u"ABCDEFG HIJKLMNO PQRSTUVW XYZ0123 456789"_s},
                {u"        abcdefgh"_s, u"ABCDEFGH"_s},
                {u"       a       b"_s, u"A B"_s},
                {u"abcdefg  hijklmn"_s, u"ABCDEFG HIJKLMN"_s},
                {u"abcdefgh        ijklmnop"_s, u"ABCDEFGH IJKLMNOP"_s},
                {u"abcdefg- hijklmn"_s, u"ABCDEFG HIJKLMN"_s},
                {u"abcdefg\" hijklmn"_s, u"ABCDEFG HIJKLMN"_s},
                {u"@[`{AZaz09 Zz@[`{"_s, u"@ `{AZAZ09 ZZ@ `{"_s},
                {u"Crème brûlée au café noir"_s, u"CREME BRULEE AU CAFE NOIR"_s},
                {u"Кириллица and Ελληνικ words"_s, u"КИРИЛЛИЦА AND ΕΛΛΗΝΙΚ WORDS"_s},
                {u"Title ending in blanks          "_s, u"TITLE ENDING IN BLANKS"_s},
                {u"Titre\tavec\ttabs et fin"_s, u"TITRE\tAVEC\tTABS ET FIN"_s},
                {u"Titre\r\nsur deux lignes"_s, u"TITRE\r\nSUR DEUX LIGNES"_s},
                {u"surrogate \U0001D504\U0001D505 pair 12345678"_s,
                 u"SURROGATE \U0001D504\U0001D505 PAIR 12345678"_s},
                {u"combining e\u0301 in the middle of a key"_s,
                 u"COMBINING E\u0301 IN THE MIDDLE OF A KEY"_s},
                {u"$a Le titre : $b sous-titre assez long"_s, u"LE TITRE SOUS TITRE ASSEZ LONG"_s}},
               [](const QString &t) { return NormalizeForComparison(t); });
    // A caller's set that blanks a letter, or leaves them all.
    EXPECT_EQ(NormalizeForComparison(u"abcdefghabcdefgh"_s, u"e"_s), u"ABCD FGHABCD FGH"_s);
    EXPECT_EQ(NormalizeForComparison(u"abcdefgh-ijklmnop qrst"_s, u"-"_s),
              u"ABCDEFGH IJKLMNOP QRST"_s);
    EXPECT_EQ(NormalizeForComparison(u"abcdefgh ijklmnop"_s, u" "_s), u"ABCDEFGH IJKLMNOP"_s);
}

// Random texts of letters, digits, blanks, a mark made a blank, a dropped
// one and an accent: blanks made one, trimmed, folded.
TEST(NormalizeForComparison, RandomPlainTexts)
{
    // Five of the 38 characters are blanks, so texts of up to 40 characters often have runs of
    // blanks and blanks at their ends.
    const QString alphabet = u"abcdefghijklmnopqrstuvwxyzAZ09     -\"é"_s;
    // A fixed seed draws the same 2000 texts on every run, so a failing text can be seen again.
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {
        QString text;
        QString rule;
        const int size = int(random() % 41);
        for (int i = 0; i < size; ++i) {
            const QChar c = alphabet.at(qsizetype(random() % alphabet.size()));
            text += c;
            // rule is the text as the expected result treats it: each '-' becomes a blank, each
            // '"' is left out and every other character is kept.
            if (c == u'-')
                rule += u' ';
            else if (c != u'"')
                rule += c;
        }
        SCOPED_TRACE(text.toStdString());
        // simplified trims the ends and makes each run of blanks one; folding that must give what
        // NormalizeForComparison gives for the raw text.
        ASSERT_EQ(NormalizeForComparison(text), FoldAccents(rule.simplified()));
    }
}

TEST(PadNumbers, Runs)
{
    // Digit runs shorter than seven are padded with zeros to seven. Runs of seven or more stay as
    // they are, and text without digits comes back unchanged.
    expectEach({{u"Vol. 12, no 3"_s, u"Vol. 0000012, no 0000003"_s},
                {u"1234567 and 12345678"_s, u"1234567 and 12345678"_s},
                {u"none"_s, u"none"_s},
                {QString(), QString()}},
               PadNumbers);
}

TEST(SortableNumbers, Numbers)
{
    // The cases fix where a number is padded to eight digits and where a blank is written as one
    // or two underscores. A nine-digit number keeps its length, and '12' alone gets a single
    // trailing underscore.
    expectEach({{u"VOL 12 PART 3"_s, u"VOL "_s + p8(12) + u"__PART 3"_s},
                {u"VOL 12 PART 3 B"_s, u"VOL "_s + p8(12) + u"_PART "_s + p8(3) + u"__B"_s},
                {u"12"_s, p8(12) + u"_"_s},
                {u"5"_s, p8(5) + u"_"_s},
                // A number in the last position is never padded.
                {u"VOL 3"_s, u"VOL 3"_s},
                {u"ABC"_s, u"ABC"_s},
                {u"123456789 X"_s, u"123456789__X"_s},
                {QString(), QString()}},
               SortableNumbers);
}

TEST(GetNonfilingArticle, Languages)
{
    struct Case
    {
        QString title, language, expectedTitle, count;
    };
    // 'Les ' counts four characters with its blank and 'L'' counts two with its apostrophe. An
    // English or Russian code leaves a French article in place, while an empty code still strips
    // it. 'Lettres', which only begins like an article, stays whole.
    const Case cases[] = {
        {u"Les misérables"_s, u"fre"_s, u"misérables"_s, u"4"_s},
        {u"Les misérables"_s, u"eng"_s, u"Les misérables"_s, u"0"_s},
        {u"Les misérables"_s, QString(), u"misérables"_s, u"4"_s},
        {u"L'Avare"_s, u"fre"_s, u"Avare"_s, u"2"_s},
        {u"The hobbit"_s, u"eng"_s, u"hobbit"_s, u"4"_s},
        {u"Die Blechtrommel"_s, u"ger"_s, u"Blechtrommel"_s, u"4"_s},
        {u"Il nome della rosa"_s, u"ita"_s, u"nome della rosa"_s, u"3"_s},
        {u"Los de abajo"_s, u"spa"_s, u"de abajo"_s, u"4"_s},
        {u"A casa"_s, u"por"_s, u"casa"_s, u"2"_s},
        {u"Le monde"_s, u"rus"_s, u"Le monde"_s, u"0"_s},
        {u"Lettres"_s, u"fre"_s, u"Lettres"_s, u"0"_s},
        {QString(), u"fre"_s, QString(), u"0"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.title + u"/"_s + c.language).toStdString());
        const NonfilingArticle r = GetNonfilingArticle(c.title, c.language);
        EXPECT_EQ(r.title, c.expectedTitle);
        EXPECT_EQ(r.count, c.count);
    }
}

TEST(GetSortTitle, Records)
{
    struct Case
    {
        QString text, sortTitle;
        int count;
    };
    // The 245 line is found among CRLF-separated lines, its second indicator gives the count of
    // characters skipped, and a number left at the start is written with p8. The count comes from
    // the indicator, not from the article: with 2, 'Le titre' loses only 'Le' and keeps its
    // leading blank, and the text runs on through $b up to ' / $c'.
    const Case cases[] = {
        {u"001 x\r\n245 14 $a The 2 towers / $c Tolkien\r\n"_s, p8(2) + u" towers"_s, 4},
        {u"245 03 $a La |vie\n"_s, u"vie"_s, 3},
        // Bad indicators are repaired in the copy: a non-digit counts 0.
        {u"245 XY $a Les misérables"_s, u"Les misérables"_s, 0},
        {u"245 10 $b only"_s, QString(), 0},
        // A mark where the indicators belong is repaired away with them.
        {u"245 $aTitre"_s, QString(), 0},
        {u"245 1$a Titre"_s, QString(), 0},
        {u"245 10$a Titre"_s, u"Titre"_s, 0},
        {u"245 1"_s, QString(), 0},
        {u"245 12 $a Le titre $b sous-titre / $c X"_s, u" titre $b sous-titre"_s, 2},
        {u"245"_s, QString(), 0},
        {u"100 1  $a Dupont"_s, QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const SortTitle r = GetSortTitle(c.text);
        EXPECT_EQ(r.sortTitle, c.sortTitle);
        EXPECT_EQ(r.nonfilingCount, c.count);
    }
}

TEST(BuildHeadingSortKey, Keys)
{
    struct Case
    {
        QString tag, line, codes, key, raw;
    };
    // Heading keys write blanks and punctuation as single underscores, while rawText keeps the
    // subfield text, and '|', without the marks. The nonfiling indicator is the second for 245 and
    // the first for 730, so '245 1 ' keeps 'The' while '730 4 ' drops it. A code list matching no
    // subfield gives an empty key and empty text.
    const Case cases[] = {
        // The number with its following blank is padded to 8.
        {u"245"_s, u"245 14 $a The 2 towers"_s, u"a"_s, u"0000002_TOWERS"_s, u"The 2 towers"_s},
        {u"100"_s, u"100 1  $a Dupont, Jean $d 1900-1980"_s, u"ad"_s, u"DUPONT_JEAN_1900_1980"_s,
         u"Dupont, Jean 1900-1980"_s},
        {u"245"_s, u"245 00 $b sub $c x"_s, u"ab"_s, u"SUB"_s, u"sub"_s},
        {u"245"_s, u"245 00 $a Les |misérables"_s, u"a"_s, u"MISERABLES"_s, u"Les |misérables"_s},
        {u"650"_s, u"650  0 $a Crème"_s, QString(), u"CREME"_s, u"Crème"_s},
        {u"245"_s, u"245 1  $a The end"_s, u"a"_s, u"THE_END"_s, u"The end"_s},
        {u"730"_s, u"730 4  $a The end"_s, u"a"_s, u"END"_s, u"The end"_s},
        {u"245"_s, u"245 10 $b x"_s, u"a"_s, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const HeadingSortKey r = BuildHeadingSortKey(c.tag, c.line, c.codes);
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(r.rawText, c.raw);
    }
}

TEST(BuildIndexSortKey, Keys)
{
    // Index keys write numbers as eight digits through p8 and blanks as one or two underscores
    // where the cases fix them. A title of 70 letters is cut to a key of 60, and with empty codes
    // the $b text still enters the key.
    const std::tuple<QString, QString, QString> cases[] = {
        {u"245 14 $a The 2 towers"_s, u"ahb"_s, p8(2) + u"__TOWERS"_s},
        {u"245 10 $a Vol 12 part 3 $b x"_s, u"ahb"_s,
         u"VOL_"_s + p8(12) + u"_PART_"_s + p8(3) + u"__X"_s},
        {u"245 00 $a Les |misérables"_s, u"ahb"_s, u"MISERABLES"_s},
        {u"245 10 $a "_s + QString(70, u'a'), u"ahb"_s, QString(60, u'A')},
        {u"245 10 $b x"_s, QString(), u"X"_s},
    };
    for (const auto &[line, codes, key] : cases) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(BuildIndexSortKey(u"245"_s, line, codes), key);
    }
}

TEST(SortKeys, BadNonfilingIndicatorRaisesConversionError)
{
    // A non-digit where a nonfiling indicator is read raises EConvertError in both key builders,
    // whereas GetSortTitle counts such an indicator as 0.
    EXPECT_THROW(BuildHeadingSortKey(u"245"_s, u"245 1X $a T"_s, u"a"_s), EConvertError);
    EXPECT_THROW(BuildHeadingSortKey(u"730"_s, u"730 X  $a T"_s, u"a"_s), EConvertError);
    EXPECT_THROW(BuildIndexSortKey(u"245"_s, u"245 1X $a T"_s, u"ahb"_s), EConvertError);
    // Other tags do not read an indicator.
    EXPECT_NO_THROW(BuildIndexSortKey(u"650"_s, u"650 XX $a T"_s, u"a"_s));
}

TEST(CleanTitle, Titles)
{
    // Text from ' : ' or ' = ' on is dropped. ';', brackets, quotation marks, ',' and '!' are
    // removed without leaving two blanks in a row.
    expectEach({{u"Le monde : roman / Jean"_s, u"Le monde"_s},
                {u"Titre = Title"_s, u"Titre"_s},
                {u"Un ; deux"_s, u"Un deux"_s},
                // Blanks left by punctuation collapse to one, never to none.
                {u"Titre  double"_s, u"Titre double"_s},
                {u"A (B) C"_s, u"A B C"_s},
                {u"\"Quoted\", really!"_s, u"Quoted really"_s}},
               CleanTitle);
}

TEST(Numbers, FirstNumberAndIsNumber)
{
    // Only ASCII digits count: FirstNumber passes over the Arabic-Indic '٣' and finds 7, IsNumber
    // rejects such digits, and IsNumber accepts empty text.
    EXPECT_EQ(FirstNumber(u"vol. 12 no 3"_s), u"12"_s);
    EXPECT_EQ(FirstNumber(u"none"_s), QString());
    EXPECT_EQ(FirstNumber(u"٣ 7"_s), u"7"_s);
    EXPECT_TRUE(IsNumber(QString()));
    EXPECT_TRUE(IsNumber(u"0123"_s));
    EXPECT_FALSE(IsNumber(u"12a"_s));
    EXPECT_FALSE(IsNumber(u"١٢"_s));
}

TEST(ExtractYears, AgainstFixedClock)
{
    // With the year fixed at 2024, the cases show that 1599 and 2025 are both refused and that the
    // two years come back earliest first, whatever their order in the text.
    testsupport::FixedClock clock(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    const std::tuple<QString, QString, QString> cases[] = {
        {u"printed 1998, reprinted 1850"_s, u"1850"_s, u"1998"_s},
        {u"1999-2000"_s, u"1999"_s, u"2000"_s},
        {u"c1600"_s, u"1600"_s, QString()},
        {u"1599 and 2025"_s, QString(), QString()},
        {u"2024 and 1700 and 1650"_s, u"1650"_s, u"1700"_s},
        {QString(), QString(), QString()},
    };
    for (const auto &[text, y1, y2] : cases) {
        SCOPED_TRACE(text.toStdString());
        const Years y = ExtractYears(text);
        EXPECT_EQ(y.year1, y1);
        EXPECT_EQ(y.year2, y2);
    }
}

} // namespace
