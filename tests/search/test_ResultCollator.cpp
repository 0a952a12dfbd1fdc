// The result order's table of plain characters: in each locale, its key bytes
// and its comparisons are ICU's own, byte for byte and sign for sign.

#include "search/ResultCollator.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// As many as the result list keeps.
constexpr int kKeyBytes = 23;

QByteArray keyPart(const ResultCollator &collator, const QString &text)
{
    std::array<uint8_t, kKeyBytes> bytes{};
    const int size = collator.keyPart(text, bytes.data(), kKeyBytes).size;
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), size);
}

bool fromTable(const ResultCollator &collator, const QString &text)
{
    std::array<uint8_t, kKeyBytes> bytes{};
    return collator.keyPart(text, bytes.data(), kKeyBytes).fromTable;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Texts that catch a table that is wrong for a locale: the letters and pairs
// that locales tailor (contractions, letters of their own, a dotless i),
// punctuation, digits, blanks, controls, accents and combining marks after
// plain letters, and keys that differ only past the key bytes.
QStringList tricky()
{
    QStringList texts = {
        QString(),
        u" "_s,
        u"a"_s,
        u"A"_s,
        u"$"_s,
        u"_"_s,
        u"-"_s,
        u"ch"_s,
        u"CH"_s,
        u"cz"_s,
        u"h"_s,
        u"aa"_s,
        u"AA"_s,
        u"ab"_s,
        u"z"_s,
        u"cs"_s,
        u"dzs"_s,
        u"dz"_s,
        u"ll"_s,
        u"lj"_s,
        u"nj"_s,
        u"ng"_s,
        u"rh"_s,
        u"th"_s,
        u"i"_s,
        u"I"_s,
        u"\u0131"_s,
        u"\u0130"_s,
        u"y"_s,
        u"v"_s,
        u"w"_s,
        u"x"_s,
        u"\u00E5"_s,
        u"a\u030A"_s,
        u"l\u00B7l"_s,
        u"e\u0301"_s,
        u"\u00E9"_s,
        u"o\u0308"_s,
        u"oe"_s,
        u"\u00F6"_s,
        u"ss"_s,
        u"\u00DF"_s,
        u"a\tb"_s,
        u"a\u0001b"_s,
        u"~`^"_s,
        u"0123456789"_s,
        u"HISTORY OF ROME$1899"_s,
        u"HISTORY OF ROME$1900"_s,
        u"HISTORY OF ROME 1900"_s,
        u"HISTORY OF ROME-1900"_s,
        u"history of rome_1900"_s,
        u"HISTORY OF ROMECHE"_s,
        u"HISTORY OF ROMEAA"_s,
        u"HISTORY OF ROME\u00C9"_s,
        u"HISTORY OF ROMEE\u0301"_s,
        u"HISTORY OF ROME"_s,
        // Plain characters past the key bytes, or before a character that is
        // not: a contraction, combining marks, other scripts, surrogates.
        u"HISTORY OF THE ROMAN EMPIRE IN THE WEST"_s,
        u"HISTORY OF THE ROMAN EMPIRE\u0301"_s,
        u"HISTORY OF THE ROMAN EMPIREL\u00B7L"_s,
        u"HISTORY OF THE ROMAN EMPIRE L\u00B7"_s,
        u"HISTORY OF THE ROMAN EMPIRE \u041A\u0418\u0420\u0418\u041B\u041B\u0418\u0426\u0410"_s,
        u"HISTORY OF ROME \u041A\u0418\u0420\u0418\u041B\u041B\u0418\u0426\u0410 \u4E2D\u6587 RECORDS"_s,
        u"ROME \u00C9\u0301 ZUERICH CATALOGUE OF THE RECORDS"_s,
        u"ROME E\u0301\u0323 ZUERICH CATALOGUE OF THE RECORDS"_s,
        u"ROME \u0416"_s,
        u"ROME \u0416 CATALOGUE"_s,
        u"ROMA\u030A NORDEN OCH SVERIGES HISTORIA"_s,
        u"CHA\u0301RLES CHAPLIN AND THE SILENT FILM"_s,
        u"L\u00B7LOBREGAT I LA CATALUNYA DEL SEGLE XX"_s,
        u"ROMEL\u00B7LOBREGAT I LA CATALUNYA DEL SEGLE XX"_s,
        u"ROME\U0001F600 EMPIRE OF THE SOUTH AND THE NORTH"_s,
        u"ROME\xDC00 EMPIRE OF THE SOUTH AND THE NORTH"_s,
        u"ROMAN\u00DF EMPIRE OF THE SOUTH AND THE NORTH"_s,
        u"ROMAN\u0131 EMPIRE OF THE SOUTH AND THE NORTH"_s,
    };
    return texts;
}

// Random texts of pieces that locales treat specially, long and short, so
// that many share their first key bytes.
QStringList randomTexts(int count)
{
    const QStringList pieces = {
        u"a"_s,      u"A"_s, u"aa"_s,     u"c"_s,      u"ch"_s,     u"Ch"_s,     u"d"_s,
        u"z"_s,      u"s"_s, u"y"_s,      u"i"_s,      u"I"_s,      u"l"_s,      u"L"_s,
        u"n"_s,      u"j"_s, u"g"_s,      u" "_s,      u"  "_s,     u"$"_s,      u"-"_s,
        u"_"_s,      u"."_s, u","_s,      u"'"_s,      u"1"_s,      u"9"_s,      u"0"_s,
        u"@"_s,      u"~"_s, u"e"_s,      u"E"_s,      u"o"_s,      u"w"_s,      u"v"_s,
        u"x"_s,      u"q"_s, u"\u00E9"_s, u"\u00B7"_s, u"\u0301"_s, u"\u030A"_s, u"\u0416"_s,
        u"\u4E2D"_s,
    };
    QRandomGenerator random(8859);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        const int size = random.bounded(1, 24);
        for (int k = 0; k < size; ++k)
            text += pieces[random.bounded(int(pieces.size()))];
        texts.append(text);
    }
    // Every printable ASCII character alone.
    for (char16_t c = 0x20; c < 0x7F; ++c)
        texts.append(QString(QChar(c)));
    return texts;
}

class ResultCollatorLocale : public testing::TestWithParam<const char *>
{
};

TEST_P(ResultCollatorLocale, TableGivesTheCollatorsKeysAndOrder)
{
    const QByteArray locale = GetParam();
    const ResultCollator table(locale, ResultCollator::PlainTexts::FromTable);
    const ResultCollator icu(locale, ResultCollator::PlainTexts::ByCollator);
    const QStringList texts = tricky() + randomTexts(300);
    for (const QString &text : texts)
        ASSERT_EQ(keyPart(table, text).toHex(' '), keyPart(icu, text).toHex(' '))
            << locale.constData() << ": " << text.toStdString();
    for (const QString &a : texts) {
        for (const QString &b : texts) {
            const int expected = sign(icu.compare(a, b));
            ASSERT_EQ(sign(table.compare(a, b)), expected)
                << locale.constData() << ": " << a.toStdString() << " / " << b.toStdString();
            const int given = fromTable(table, a) && fromTable(table, b)
                                  ? table.compareFromTable(a, b)
                                  : table.compareByCollator(a, b);
            ASSERT_EQ(sign(given), expected)
                << locale.constData() << ": " << a.toStdString() << " / " << b.toStdString();
        }
    }
}

// Every contraction and context of the collator that holds a plain
// character, from ICU's whole listing of them (which the table does not ask
// for: it takes long), alone and after and before plain text of every length
// around the key bytes: the keys are ICU's.
TEST_P(ResultCollatorLocale, KeysOfEveryContractionAndContextWithPlainCharactersAreICUs)
{
    const QByteArray locale = GetParam();
    const ResultCollator table(locale, ResultCollator::PlainTexts::FromTable);
    const ResultCollator icu(locale, ResultCollator::PlainTexts::ByCollator);
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(locale.constData(), &status);
    USet *listed = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, listed, nullptr, true, &status);
    USet *tailored = ucol_getTailoredSet(collator, &status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    QStringList contexts;
    for (const USet *set :
         {static_cast<const USet *>(listed), static_cast<const USet *>(tailored)}) {
        for (int32_t i = 0; i < uset_getItemCount(set); ++i) {
            UChar32 start = 0;
            UChar32 end = 0;
            std::array<UChar, 64> text{};
            const int32_t size =
                uset_getItem(set, i, &start, &end, text.data(), int32_t(text.size()), &status);
            const QString string(reinterpret_cast<const QChar *>(text.data()), size);
            if (std::any_of(string.begin(), string.end(),
                            [](QChar ch) { return ch.unicode() >= 0x20 && ch.unicode() < 0x7F; }))
                contexts.append(string);
        }
    }
    uset_close(tailored);
    uset_close(listed);
    ucol_close(collator);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    const QString plain = u"HISTORY OF THE ROMAN EMPIRE IN THE WEST"_s;
    for (const QString &context : contexts) {
        for (qsizetype before = 0; before <= kKeyBytes + 2; ++before) {
            for (const QString &after : {QString(), u"A"_s, u"\u00C9TAT"_s, u" OF ROME"_s}) {
                const QString text = plain.left(before) + context + after;
                ASSERT_EQ(keyPart(table, text).toHex(' '), keyPart(icu, text).toHex(' '))
                    << locale.constData() << ": " << text.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, ResultCollatorLocale,
                         testing::Values("en_US", "en_US_POSIX", "root", "de", "de__PHONEBOOK",
                                         "fr", "fr_CA", "es", "es@collation=traditional", "it",
                                         "da", "nb", "sv", "fi", "is", "cs", "sk", "pl", "hu", "hr",
                                         "lt", "lv", "et", "tr", "az", "cy", "ru", "ja", "zh", "ar",
                                         "vi"));

// The table is used where the texts of the result list are: without it the
// test above would compare ICU with itself.
TEST(ResultCollator, KeysPlainTextsFromTheTableInEnglishGermanAndFrench)
{
    const QString line = u"HISTORY OF ROME$1900"_s;
    EXPECT_TRUE(fromTable(ResultCollator("en_US"), line));
    EXPECT_TRUE(fromTable(ResultCollator("de_CH"), line));
    EXPECT_TRUE(fromTable(ResultCollator("fr_FR"), line));
    EXPECT_FALSE(fromTable(ResultCollator("en_US"), u"R\u00C9VOLUTION"_s));
    // Letters of a locale's contractions go to ICU.
    EXPECT_FALSE(fromTable(ResultCollator("cs"), u"CHRONICLE"_s));
    EXPECT_FALSE(fromTable(ResultCollator("da"), u"AALBORG"_s));
    EXPECT_TRUE(fromTable(ResultCollator("da"), u"ROME"_s));
    EXPECT_FALSE(fromTable(ResultCollator("en_US", ResultCollator::PlainTexts::ByCollator), line));
}

} // namespace
