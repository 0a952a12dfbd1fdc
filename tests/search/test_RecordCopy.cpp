// An entry's record read as lines and written back, and the copy that the
// list page edits: the entry keeps its text as received until the
// cataloguer changes the copy.

#include "search/RecordCopy.h"
#include "search/uZ3950compo.h"

#include "platform/RtlText.h"
#include "support/PrintQt.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A received record: its lines joined without a last line end.
const QString kCopyReceived = u"001 R1\r\n245 10 $a Zürich $b 中文\r\n650  7 $a Städte"_s;

} // namespace

// The entry's lines are those that splitting its text gives, and lines
// written into it are packed as their list text: every way a text ends its
// lines.
TEST(RecordCopyEntry, LinesAreTheSplitTextAndWrittenLinesTheirListText)
{
    const QString texts[] = {
        QString(),
        kCopyReceived,
        kCopyReceived + u"\r\n"_s,
        u"001 a\n245 10 $a b\r500    $a c\r\n\r\n"_s,
        u"\r\n"_s,
        u"245 10 $a "_s + QChar(0xD800) + u"\r\n500    $a x"_s, // a lone surrogate
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        TRecord entry;
        entry.setISBD(u"display"_s);
        entry.setMARC(text);
        entry.setLeader(u"00000nam a2200000 a 4500"_s);
        const QStringList lines = entry.Lines();
        EXPECT_EQ(lines, rtl::SplitListText(text));
        entry.setLines(lines);
        EXPECT_EQ(entry.MARC(), rtl::ListText(lines));
        EXPECT_EQ(entry.ISBD(), u"display"_s);
        EXPECT_EQ(entry.Leader(), u"00000nam a2200000 a 4500"_s);
    }
}

TEST(RecordCopy, AnEntryOnlyLookedAtKeepsItsTextAsReceived)
{
    TRecord entry;
    entry.setMARC(kCopyReceived);
    TRecordCopy copy;
    copy.Read(entry);
    EXPECT_EQ(copy.Lines(), rtl::SplitListText(kCopyReceived));
    EXPECT_FALSE(copy.Changed());

    // Lines in another form, and the grid giving back what the copy holds,
    // are no change of the cataloguer's.
    copy.Take(copy.Lines());
    copy.Change(copy.Lines());
    copy.ChangeLine(1, copy.Lines().at(1));
    copy.ChangeLine(3, u"999    $a past the lines"_s);
    copy.ChangeLine(-1, u"999    $a before the lines"_s);
    EXPECT_FALSE(copy.Changed());
    EXPECT_FALSE(copy.WriteBack(entry));
    EXPECT_EQ(entry.MARC(), kCopyReceived);
}

TEST(RecordCopy, AChangeIsWrittenBackOnceAsTheLinesListText)
{
    struct Edit
    {
        const char *what;
        void (*edit)(TRecordCopy &);
        QStringList expected;
    };
    const QStringList received = rtl::SplitListText(kCopyReceived);
    const Edit edits[] = {
        {"the grid gives other lines back",
         [](TRecordCopy &c) {
             c.Change({u"001 R1"_s, u"245 10 $a Bern"_s});
         },
         {u"001 R1"_s, u"245 10 $a Bern"_s}},
        {"one line transliterated",
         [](TRecordCopy &c) { c.ChangeLine(2, u"650  7 $a Städte $2 x"_s); },
         {received.at(0), received.at(1), u"650  7 $a Städte $2 x"_s}},
        {"a change, then the grid giving the changed lines back",
         [](TRecordCopy &c) {
             c.ChangeLine(0, u"001 R2"_s);
             c.Change(c.Lines());
         },
         {u"001 R2"_s, received.at(1), received.at(2)}},
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.what);
        TRecord entry;
        entry.setMARC(kCopyReceived);
        TRecordCopy copy;
        copy.Read(entry);
        e.edit(copy);
        EXPECT_TRUE(copy.Changed());
        EXPECT_EQ(copy.Lines(), e.expected);
        EXPECT_EQ(entry.MARC(), kCopyReceived); // not before it is saved
        EXPECT_TRUE(copy.WriteBack(entry));
        EXPECT_EQ(entry.MARC(), rtl::ListText(e.expected));
        EXPECT_EQ(entry.Lines(), e.expected);
        EXPECT_FALSE(copy.Changed());
        // Written once: the entry changed elsewhere since is left alone.
        entry.setMARC(kCopyReceived);
        EXPECT_FALSE(copy.WriteBack(entry));
        EXPECT_EQ(entry.MARC(), kCopyReceived);
    }
}

TEST(RecordCopy, ReadingAnotherEntryDropsAChangeNotSaved)
{
    TRecord first;
    first.setMARC(kCopyReceived);
    TRecord second;
    second.setMARC(u"001 R2\r\n"_s);
    TRecordCopy copy;
    copy.Read(first);
    copy.Change({u"001 R1"_s});
    copy.Read(second);
    EXPECT_FALSE(copy.Changed());
    EXPECT_EQ(copy.Lines(), QStringList{u"001 R2"_s});
    EXPECT_FALSE(copy.WriteBack(second));
    EXPECT_EQ(second.MARC(), u"001 R2\r\n"_s);
    EXPECT_EQ(first.MARC(), kCopyReceived);
}

TEST(RecordCopy, EmptyIsNoLineOrOneEmptyLine)
{
    const struct
    {
        QStringList lines;
        bool empty;
    } cases[] = {
        {{}, true},
        {{QString()}, true},
        {{QString(), QString()}, false},
        {{u"001 x"_s}, false},
    };
    for (const auto &c : cases) {
        TRecordCopy copy;
        copy.Take(c.lines);
        EXPECT_EQ(copy.IsEmpty(), c.empty) << c.lines.join(u'|').toStdString();
        EXPECT_EQ(copy.Text(), c.lines.join(u'\n'));
    }
    TRecordCopy copy;
    copy.Take({u"001 x"_s, u"245 10 $a y"_s});
    copy.Clear();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_FALSE(copy.Changed());
}
