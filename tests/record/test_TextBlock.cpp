// Texts written into shared blocks: each must be the text the ordinary
// routine gives, a string of its own, and live as long as it is used.

#include "record/TextBlock.h"

#include "record/nubUtils.h"
#include "support/PrintQt.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The text as QString::utf16() gives it: its data ends with a NUL.
void expectEndsWithNul(const QString &text)
{
    if (!text.isNull()) {
        EXPECT_EQ(text.utf16()[text.size()], u'\0');
    }
}

TEST(TextBlock, TextsAreTheOrdinaryOnes)
{
    const QString texts[] = {
        QString(),
        u""_s,
        u"   "_s,
        u"no codes "_s,
        u" $a Title $b rest "_s,
        u"$aTitle"_s,
        u"Title $a"_s,
        u"$"_s,
        u"$$a x"_s,
        u"$a $b $c"_s,
        u"$a Prix : 12 $ US"_s,
        u"$a Ame\u0301lie $b cafe\u0301"_s,
        u"$a \U0001D504 $b Наука"_s,
        u"$a line\r\n$b next\n"_s,
        QString(TextBlock::kLongest + 1, u'x'),
        u"$a "_s + QString(TextBlock::kLongest, u'y'),
    };
    TextBlock block;
    // Kept until the end: each text must stay as it was made while the
    // others are written after it.
    std::vector<std::pair<QString, QString>> made;
    for (const QString &text : texts) {
        for (qsizetype from = 0; from <= text.size(); ++from) {
            for (qsizetype to = from; to <= text.size(); ++to) {
                SCOPED_TRACE(text.toStdString());
                SCOPED_TRACE(::testing::Message() << from << ".." << to);
                const QStringView part = QStringView(text).sliced(from, to - from);
                const QString stripped = block.stripped(part);
                const QString copied = block.copy(part);
                ASSERT_EQ(stripped, StripSubfieldCodes(part));
                ASSERT_EQ(stripped.isNull(), StripSubfieldCodes(part).isNull());
                ASSERT_EQ(copied, part.toString());
                ASSERT_EQ(copied.isNull(), part.toString().isNull());
                expectEndsWithNul(stripped);
                expectEndsWithNul(copied);
                made.emplace_back(stripped, StripSubfieldCodes(part));
                made.emplace_back(copied, part.toString());
            }
        }
    }
    for (const auto &[text, expected] : made)
        ASSERT_EQ(text, expected);
}

TEST(TextBlock, TextsAreStringsOfTheirOwn)
{
    QString first;
    QString second;
    QString third;
    {
        TextBlock block;
        first = block.copy(u"first");
        second = block.stripped(u"$a second $b text");
        third = block.copy(u"third");
    }
    // A change to one leaves the others as they were.
    first += u" changed";
    second[0] = u'S';
    EXPECT_EQ(first, u"first changed"_s);
    EXPECT_EQ(second, u"Second text"_s);
    EXPECT_EQ(third, u"third"_s);
    // The last text of a block still reads and grows once the others are
    // gone.
    first = QString();
    second = QString();
    third += u" and more, past the room the others had";
    EXPECT_EQ(third, u"third and more, past the room the others had"_s);
    expectEndsWithNul(third);
}

} // namespace
