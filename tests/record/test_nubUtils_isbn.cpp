// ISBN checks and hyphenation of nubUtils.

#include "record/nubUtils.h"

#include "platform/ConvertError.h"

#include "test_nubUtils_table.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ValidateISBN, Forms)
{
    struct Case
    {
        QString isbn;
        int checkDigit;
        bool valid;
    };
    const Case cases[] = {
        {u"978-0-306-40615-7"_s, 7, true},
        {u"978-0-306-40615-8"_s, 7, false}, // same computed digit, not valid
        {u"9782070360024"_s, 4, true},
        {u"978030640615X"_s, 7, false},
        {u"0-306-40615-2"_s, 0, true},
        {u"080442957X"_s, 0, true},
        {u"0306406153"_s, 0, false},
        {u"03064061521"_s, 0, false}, // eleven characters
        {QString(), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isbn.toStdString());
        const ISBNCheck r = ValidateISBN(c.isbn);
        EXPECT_EQ(r.checkDigit, c.checkDigit);
        EXPECT_EQ(r.valid, c.valid);
    }
}

TEST(ValidateISBN, NonDigitInThirteenRaisesConversionError)
{
    EXPECT_THROW(ValidateISBN(u"97803064O6157"_s), EConvertError);
}

TEST(CheckISBN10, CheckCharacter)
{
    EXPECT_TRUE(CheckISBN10(u"0306406152"_s));
    EXPECT_TRUE(CheckISBN10(u"080442957X"_s));
    EXPECT_FALSE(CheckISBN10(u"0804429570"_s));
    EXPECT_FALSE(CheckISBN10(u"030640615X"_s));
    EXPECT_FALSE(CheckISBN10(QString()));
}

TEST(Mod10CheckValue, Weights)
{
    // From the right: 5*1 + 4*2 + 3*1 + 2*2 + 1*1 = 21.
    EXPECT_EQ(Mod10CheckValue(u"12345"_s), u'1');
    EXPECT_EQ(Mod10CheckValue(u"1-2"_s), u'4');
    EXPECT_EQ(Mod10CheckValue(QString()), u'0');
}

TEST(HyphenateISBN, Groups)
{
    expectEach(
        {
            {u"2070360024"_s, u"2-07-036002-4"_s},
            {u"9782070360024"_s, u"978-2-07-036002-4"_s},
            // The check character is recomputed from the digits.
            {u"2070360025"_s, u"2-07-036002-4"_s},
            {u"9782070360024 (br.)"_s, u"978-2-07-036002-4 (br.)"_s},
            {u"0306406152"_s, u"0-306-40615-2"_s},
            {u"9780306406157"_s, u"978-0-306-40615-7"_s},
            {u"080442957X"_s, u"0-8044-2957-X"_s},
            // Group 90 has publisher ranges of its own.
            {u"9027439648"_s, u"90-274-3964-8"_s},
            {u"9789027439642"_s, u"978-90-274-3964-2"_s},
            // 979 registration groups are not those of 978.
            {u"9791001234563"_s, u"979-10-01-23456-3"_s},
            {u"9791150012340"_s, u"979-11-500-1234-0"_s},
            {u"9791200123453"_s, u"979-12-00-12345-3"_s},
            {u"9798200123452"_s, u"979-8-200-12345-2"_s},
            // Ten digits beginning 979 or 978: a registration group, not a prefix.
            {u"9794281239"_s, u"979-428-123-9"_s},
            {u"9781234563"_s, u"978-12-3456-3"_s},
        },
        HyphenateISBN);
}

// Inputs that are not ISBNs keep the forms they have always been given, and
// qualifiers their place: the routine is only ever made faster.
TEST(HyphenateISBN, OddInputsKeepTheirForms)
{
    expectEach(
        {
            {QString(), u"--+"_s},
            {u"9"_s, u"9--."_s},
            {u"978"_s, u"978--+"_s},
            {u"12 (x)"_s, u"1-2-) (x)"_s},
            // Thirteen digits without a prefix: the 1-2-1 check digit.
            {u"1234567890123"_s, u"1-234-56789012-4"_s},
            {u"9782070360024 "_s, u"978-2-07-036002-4"_s},
            {u"9782070360024  (br.) "_s, u"978-2-07-036002-4 (br.)"_s},
            {u"97820703600"_s, u"978-207-0360-X"_s},
            {u"12345"_s, u"1-234-."_s},
            {u"2-07-036002-4"_s, u"2--0-7-036002-6"_s},
            {u"207036002X (rel.)"_s, u"2-07-036002-4 (rel.)"_s},
            {u"979"_s, u"979--."_s},
            {u"97912"_s, u"979-12-'"_s},
            {u"9790000000001"_s, u"979-0-00-000000-1"_s},
            {u"\u00E912"_s, u"\u00E912--)"_s},
            {u"0000000000"_s, u"0-00-000000-0"_s},
            {u"99999999999999"_s, u"99999-9999999-9-9"_s},
            {u"9780306406157\tx"_s, u"978-03-06406157\t-4"_s},
        },
        HyphenateISBN);
}

// Appended to a text, of a part of a line: what follows the part does not
// count.
TEST(HyphenateISBN, AppendedToAText)
{
    for (const QString &isbn :
         {u"2070360024"_s, u"9782070360024 (br.)"_s, u"978"_s, u"12 (x)"_s, QString()}) {
        SCOPED_TRACE(isbn.toStdString());
        const QString line = isbn + u" : 12 EUR"_s;
        QString text = u"ISBN "_s;
        AppendHyphenatedISBN(text, QStringView(line).first(isbn.size()));
        EXPECT_EQ(text, u"ISBN "_s + HyphenateISBN(isbn));
    }
}

TEST(HyphenateISBN, ShortInputDoesNotFail)
{
    for (const QString &text : {QString(), u"9"_s, u"978"_s, u"12 (x)"_s})
        EXPECT_NO_FATAL_FAILURE(HyphenateISBN(text));
}

} // namespace
