/*
 * Checks that CompactText gives back every QString it stores unchanged, including the empty
 * string, embedded NULs and lone surrogates that are not valid Unicode. It also checks that its
 * byte size is the UTF-8 length that QString::toUtf8 gives.
 */
#include "platform/CompactText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CompactText, GivesBackExactlyWhatWasStored)
{
    // A high surrogate with no low one after it, set between letters; the next case is a low one
    // standing alone.
    const QString loneHigh = u"a"_s + QChar(0xD800) + u"b"_s;
    const QString loneLow = QString(QChar(0xDC00));
    const struct
    {
        const char *what;
        QString text;
    } cases[] = {
        {"empty", QString()},
        {"ASCII with line ends", u"001 x\r\n245 10 $a T\r\n"_s},
        {"Latin, Cyrillic, Chinese", u"Zürich Кириллица 中文"_s},
        {"outside the basic plane", u"\U0001D11E music"_s},
        {"every length of UTF-8", u"a\u00E9\u4E2D\U00010348\u07FF\u0800\uFFFF"_s},
        {"a lone high surrogate", loneHigh},
        {"a lone low surrogate", loneLow},
        {"a NUL inside", u"a"_s + QChar(0) + u"b"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CompactText stored(c.text);
        EXPECT_EQ(stored.toString(), c.text);
        EXPECT_EQ(stored.isEmpty(), c.text.isEmpty());
    }
}

TEST(CompactText, LatinTextTakesOneByteACharacter)
{
    const QString text = QString(1000, u'x');
    EXPECT_EQ(CompactText(text).byteSize(), 1000);
    // é is U+00E9, two bytes in UTF-8, against one byte for each x above.
    EXPECT_EQ(CompactText(u"é"_s).byteSize(), 2);
    // The bytes are UTF-8 as Qt writes it.
    const QString mixed = u"Zürich Кириллица 中文 \U0001D11E"_s;
    EXPECT_EQ(CompactText(mixed).byteSize(), mixed.toUtf8().size());
}
