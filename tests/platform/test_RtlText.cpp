/*
 * Checks the rtl text helpers, which use one-based positions and forgiving bounds: an index below
 * one or past the end is clamped, or gives a blank or an empty result, instead of an error. The
 * cases cover trimming, copying, searching, inserting and deleting, case mapping one code unit at
 * a time, and integer and boolean parsing with EConvertError messages. They also cover joining
 * lines with CR LF, splitting on any line end, a split whose lines share one block, and date
 * patterns. Splits of a text, of a view of it, and into one block are compared with each other so
 * they stay in step.
 */
#include "support/TestSupport.h"

#include "platform/ConvertError.h"
#include "platform/RtlText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace rtl;

TEST(RtlText, TrimRemovesExactlyControlsAndBlank)
{
    // Every code unit at or below U+0020 is removed from both ends, record separators and line
    // ends included, while inner spaces stay.
    EXPECT_EQ(Trim(u"\x1e\x1f \t abc \r\n\x1d"_s), u"abc"_s);
    // No-break space is not <= U+0020: it stays (Qt's trimmed() would drop it).
    EXPECT_EQ(Trim(u"\u00a0abc\u00a0"_s), u"\u00a0abc\u00a0"_s);
    EXPECT_EQ(TrimLeft(u"  a "_s), u"a "_s);
    EXPECT_EQ(TrimRight(u"  a \x1e"_s), u"  a"_s);
    // A text of blanks alone trims to empty.
    EXPECT_EQ(Trim(u"   "_s), QString());
}

TEST(RtlText, CopyNeverPadsAndClampsIndex)
{
    // The index is one-based, so copying 2 and 3 from abcdef gives bcd. An index below one starts
    // at the first character, an index past the end gives empty, and a count of zero or less gives
    // empty.
    struct Case
    {
        QString s;
        qsizetype index, count;
        QString expected;
    } cases[] = {
        {u"abcdef"_s, 2, 3, u"bcd"_s}, {u"abcdef"_s, 5, 10, u"ef"_s}, {u"abc"_s, 4, 1, QString()},
        {u"abc"_s, 0, 2, u"ab"_s},     {u"abc"_s, -5, 1, u"a"_s},     {u"abc"_s, 1, 0, QString()},
        {u"abc"_s, 1, -1, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.s.toStdString() + " " + std::to_string(c.index));
        EXPECT_EQ(Copy(c.s, c.index, c.count), c.expected);
    }
    // CopyFrom takes everything from the one-based index on; past the end it gives empty.
    EXPECT_EQ(CopyFrom(u"abcdef"_s, 3), u"cdef"_s);
    EXPECT_EQ(CopyFrom(u"abc"_s, 9), QString());
}

TEST(RtlText, PosAndEmptyNeedles)
{
    // Positions are one-based and 0 means not found, so the first c lies at 3.
    EXPECT_EQ(Pos(u"c"_s, u"abcabc"_s), 3);
    // The offset is where the search starts, so from 4 the next c is found at 6.
    EXPECT_EQ(Pos(u"c"_s, u"abcabc"_s, 4), 6);
    EXPECT_EQ(Pos(u"x"_s, u"abc"_s), 0);
    // An empty needle is never found, and Contains with an empty needle is false below.
    EXPECT_EQ(Pos(QString(), u"abc"_s), 0);
    // An offset past the end finds nothing instead of failing.
    EXPECT_EQ(Pos(u"a"_s, u"abc"_s, 9), 0);
    EXPECT_EQ(PosText(u"B"_s, u"abc"_s), 2);
    EXPECT_FALSE(Contains(u"abc"_s, QString()));
    EXPECT_TRUE(Contains(u"abc"_s, u"bc"_s));
    EXPECT_TRUE(ContainsText(u"abc"_s, u"BC"_s));
    // An empty pattern leaves the text unchanged.
    EXPECT_EQ(StringReplace(u"abc"_s, QString(), u"x"_s), u"abc"_s);
}

TEST(RtlText, CharAtPastEndIsBlank)
{
    // CharAt is one-based, so index 2 of ab is b. Index 0, any index past the end, and any index
    // into an empty text give a space.
    EXPECT_EQ(CharAt(u"ab"_s, 2), u'b');
    EXPECT_EQ(CharAt(u"ab"_s, 3), u' ');
    EXPECT_EQ(CharAt(u"ab"_s, 0), u' ');
    EXPECT_EQ(CharAt(QString(), 1), u' ');
}

TEST(RtlText, InsertAndDelete)
{
    QString s = u"abc"_s;
    // Insert puts the text before the one-based position, so at 2 it lands before b.
    Insert(u"X"_s, s, 2);
    EXPECT_EQ(s, u"aXbc"_s);
    // An index past the end appends, and 0 prepends.
    Insert(u"Y"_s, s, 99);
    EXPECT_EQ(s, u"aXbcY"_s);
    Insert(u"Z"_s, s, 0);
    EXPECT_EQ(s, u"ZaXbcY"_s);
    // Delete removes count characters from a one-based index, so 2 and 2 take aX out of ZaXbcY.
    Delete(s, 2, 2);
    EXPECT_EQ(s, u"ZbcY"_s);
    // A start past the end deletes nothing, and a count that reaches past the end stops there.
    Delete(s, 9, 2);
    EXPECT_EQ(s, u"ZbcY"_s);
    Delete(s, 3, 99);
    EXPECT_EQ(s, u"Zb"_s);
}

TEST(RtlText, CaseMapsOneCodeUnitAtATime)
{
    // Each code unit maps alone, so ß, which has no one-unit capital, stays as it is.
    EXPECT_EQ(UpperCase(u"straße éàç"_s), u"STRAßE ÉÀÇ"_s);
    EXPECT_EQ(UpperCase(u"ﬁ"_s), u"ﬁ"_s); // no growth to "FI"
    EXPECT_EQ(LowerCase(u"ÉCOLE"_s), u"école"_s);
    EXPECT_TRUE(SameText(u"Été"_s, u"éTÉ"_s));
    EXPECT_FALSE(SameText(u"xm"_s, u"XML"_s));
    // A null text and an empty text count as the same.
    EXPECT_TRUE(SameText(QString(), u""_s));
    // CompareStr orders by code unit, so 009 sorts before 010 as text.
    EXPECT_LT(CompareStr(u"009"_s, u"010"_s), 0);
    // ReplaceAll with IgnoreCase changes every a or A; ReplaceFirst, which keeps case, changes
    // only the first A.
    EXPECT_EQ(StringReplace(u"aAbA"_s, u"a"_s, u"x"_s, ReplaceAll | IgnoreCase), u"xxbx"_s);
    EXPECT_EQ(StringReplace(u"aAbA"_s, u"A"_s, u"x"_s, ReplaceFirst), u"axbA"_s);
}

TEST(RtlText, IntegerConversions)
{
    // Leading blanks and a sign are accepted, trailing blanks are not. Both $ and 0x mark
    // hexadecimal, so $FF is 255. The whole int range parses, and one past INT_MAX fails.
    struct Case
    {
        QString text;
        bool ok;
        int value;
    } cases[] = {
        {u"42"_s, true, 42},
        {u"  -7"_s, true, -7},
        {u"+3"_s, true, 3},
        {u"$FF"_s, true, 255},
        {u"0x10"_s, true, 16},
        {u"12a"_s, false, 0},
        {QString(), false, 0},
        {u"4 "_s, false, 0},
        {u"2147483647"_s, true, INT_MAX},
        {u"2147483648"_s, false, 0},
        {u"-2147483648"_s, true, INT_MIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        int v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        // StrToIntDef returns the default exactly where TryStrToInt fails.
        EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99);
    }
    try {
        StrToInt(u"abc"_s);
        FAIL() << "no conversion error";
    } catch (const EConvertError &e) {
        // The message quotes the text as it was given.
        EXPECT_EQ(e.message(), u"'abc' is not a valid integer value"_s);
    }
}

TEST(RtlText, StrToBoolTakesNumbersAndTrueOrFalseInAnyCase)
{
    // Any number parses, and nonzero numbers are true. true and false match in any case. A leading
    // blank, other words and empty text fail.
    const struct
    {
        QString text;
        bool ok;
        bool value;
    } cases[] = {
        {u"-1"_s, true, true},     {u"0"_s, true, false},      {u"7"_s, true, true},
        {u"TRUE"_s, true, true},   {u"false"_s, true, false},  {u"oui"_s, false, false},
        {QString(), false, false}, {u" True"_s, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Starting v at the opposite of the expected value shows that a successful parse writes
        // it.
        bool v = !c.value;
        EXPECT_EQ(TryStrToBool(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(StrToBool(c.text), c.value);
        } else {
            EXPECT_EQ(testsupport::errorOf<EConvertError>([&] { StrToBool(c.text); }),
                      u"'%1' is not a valid boolean value"_s.arg(c.text));
        }
    }
}

TEST(RtlText, ListTextEndsEveryLineWithCrLf)
{
    // The last line gets its CR LF too, and no lines give an empty text.
    EXPECT_EQ(ListText({u"a"_s, u"b"_s}), u"a\r\nb\r\n"_s);
    EXPECT_EQ(ListText({}), QString());
    // CR LF, LF and a lone CR each end a line, and a final line end adds no empty line.
    EXPECT_EQ(SplitListText(u"a\r\nb\nc\rd"_s), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(SplitListText(u"a\r\n"_s), QStringList{u"a"_s});
    EXPECT_EQ(SplitListText(u"a\r\n\r\nb"_s), (QStringList{u"a"_s, QString(), u"b"_s}));
    EXPECT_EQ(SplitListText(QString()), QStringList());
}

// Lines that hold line ends are split as the joined text would be; others
// are kept as they stand.
TEST(RtlText, SplitLinesAtLineEndsSplitsAsTheJoinedText)
{
    // Lines that hold CR or LF at their start, at their end or inside, with empty lines around
    // them.
    const QList<QStringList> cases = {
        {},
        {u""_s},
        {u"a"_s, u""_s, u"b"_s},
        {u"a\r\nb"_s, u"c"_s},
        {u"a\n"_s, u"\rb"_s, u"c\r"_s},
        {u"a\n\n"_s, u""_s},
    };
    for (const QStringList &lines : cases) {
        SCOPED_TRACE(lines.join(u'|').toStdString());
        EXPECT_EQ(SplitLinesAtLineEnds(lines), SplitListText(ListText(lines)));
    }
    const QStringList plain{QString::number(1), QString::number(2)};
    const QStringList kept = SplitLinesAtLineEnds(plain);
    // When no line holds a line end, the first line keeps its data, shown by the same data
    // pointer, instead of being copied.
    EXPECT_EQ(kept.constFirst().constData(), plain.constFirst().constData());
}

// A text and a view of it split alike: line for line, empty lines empty
// rather than null, whatever the line ends and wherever they fall in the
// scan's steps of eight characters.
TEST(RtlText, SplitListTextOfAViewSplitsAsTheText)
{
    struct Case
    {
        const char *what;
        QString text;
        QStringList lines;
    } cases[] = {
        {"empty", u""_s, {}},
        {"one line", u"abc"_s, {u"abc"_s}},
        {"CR", u"a\rb"_s, {u"a"_s, u"b"_s}},
        {"LF", u"a\nb"_s, {u"a"_s, u"b"_s}},
        {"CR LF", u"a\r\nb"_s, {u"a"_s, u"b"_s}},
        {"LF CR is two line ends", u"a\n\rb"_s, {u"a"_s, u""_s, u"b"_s}},
        {"trailing CR LF", u"a\r\n"_s, {u"a"_s}},
        {"trailing CR", u"a\r"_s, {u"a"_s}},
        {"trailing blank line", u"a\r\n\r\n"_s, {u"a"_s, u""_s}},
        {"line ends only", u"\r\n\n\r"_s, {u""_s, u""_s, u""_s}},
        {"leading line end", u"\nabc"_s, {u""_s, u"abc"_s}},
        {"line ends past the first eight",
         u"0123456789abcdef\r\n0123456\r\n\n0123456789\r"_s,
         {u"0123456789abcdef"_s, u"0123456"_s, u""_s, u"0123456789"_s}},
        {"CR LF across a step of eight",
         u"0123456\r\nabcdefghijk"_s,
         {u"0123456"_s, u"abcdefghijk"_s}},
        {"non-ASCII and a surrogate pair",
         u"\u00E9t\u00E9\r\n\U0001D11E\u0301"_s,
         {u"\u00E9t\u00E9"_s, u"\U0001D11E\u0301"_s}},
        {"controls that are no line ends",
         u"a\x1e\tb\x1f\x0b\x0cc"_s,
         {u"a\x1e\tb\x1f\x0b\x0cc"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList fromText = SplitListText(c.text);
        const QStringList fromView = SplitListText(QStringView(c.text));
        EXPECT_EQ(fromText, c.lines);
        ASSERT_EQ(fromView, c.lines);
        // The view split must match the text split in whether each line is null, not only in
        // content.
        for (qsizetype i = 0; i < fromView.size(); ++i)
            EXPECT_EQ(fromView[i].isNull(), fromText[i].isNull()) << "line " << i;
        // A view of part of a longer text: what lies around it is not read.
        const QString padded = u"x\r\ny"_s + c.text + u"z\r\n"_s;
        // The four characters x, CR, LF, y come before the slice, so the view covers exactly
        // c.text and has line ends on both sides.
        const QStringView part = QStringView(padded).sliced(4, c.text.size());
        EXPECT_EQ(SplitListText(part), c.lines);
        // Lines in one block are the same lines, each ended by a NUL as
        // every string's data is.
        const QStringList inOneBlock = SplitListTextInOneBlock(part);
        ASSERT_EQ(inOneBlock, c.lines);
        for (qsizetype i = 0; i < inOneBlock.size(); ++i) {
            EXPECT_FALSE(inOneBlock[i].isNull()) << "line " << i;
            EXPECT_EQ(inOneBlock[i].constData()[inOneBlock[i].size()], QChar()) << "line " << i;
        }
    }
    // A null view gives no lines from either split.
    EXPECT_EQ(SplitListText(QStringView()), QStringList());
    EXPECT_EQ(SplitListTextInOneBlock(QStringView()), QStringList());
}

// A line of a block that changes, grows or outlives the others changes
// alone, and the text it was split from is left as it was.
TEST(RtlText, LinesInOneBlockChangeAlone)
{
    const QString text = u"abc\r\ndef\nghi\rjkl"_s;
    const QString before = text;
    QStringList lines = SplitListTextInOneBlock(text);
    // Each change detaches its line from the shared block: growing past its end, prepending,
    // writing a character, and shrinking.
    lines[0] += u"0123456789"_s;
    lines[1].prepend(u'>');
    lines[2][0] = u'G';
    lines[3].resize(2);
    EXPECT_EQ(lines, (QStringList{u"abc0123456789"_s, u">def"_s, u"Ghi"_s, u"jk"_s}));
    // The source text is unchanged after all four edits.
    EXPECT_EQ(text, before);

    // Each call returns one line and frees the list and its other lines, so the returned line must
    // outlive them.
    const auto survivor = [&](qsizetype i) { return SplitListTextInOneBlock(text).at(i); };
    QString first = survivor(0);
    first += u"+"_s;
    EXPECT_EQ(first, u"abc+"_s);
    QString middle = survivor(1);
    middle.prepend(u"<<"_s);
    // Growing past the block's end must leave the data of other lines untouched.
    middle.append(u"|the rest of a long line past the block's end"_s);
    EXPECT_EQ(middle, u"<<def|the rest of a long line past the block's end"_s);
    QString last = survivor(3);
    // squeeze and then insert still work on the last line once it stands alone.
    last.squeeze();
    last.insert(1, u'-');
    EXPECT_EQ(last, u"j-kl"_s);
    EXPECT_EQ(text, before);
}

TEST(RtlText, DatePatternsUseTheOriginalLetters)
{
    const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 4, 12));
    // mm right after an hour letter gives minutes, and otherwise gives the month; in hh:mm:ss the
    // mm gives the minute 05. nn is also minutes. Letters match in any case, single letters give
    // no leading zero, zzz gives three-digit milliseconds, and quoted text is copied as it stands.
    struct Case
    {
        QString pattern, expected;
    } cases[] = {
        {u"yymmddhhmmss"_s, u"260307090504"_s},
        {u"yyyy_mm_dd_hh_mm"_s, u"2026_03_07_09_05"_s},
        {u"hh:mm:ss"_s, u"09:05:04"_s},
        {u"dd/mm/yyyy"_s, u"07/03/2026"_s},
        {u"DD/MM/YYYY HH:NN"_s, u"07/03/2026 09:05"_s},
        {u"yyyymmdd"_s, u"20260307"_s},
        {u"h:n:s.zzz"_s, u"9:5:4.012"_s},
        {u"'at' hh"_s, u"at 09"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        EXPECT_EQ(FormatDateTime(c.pattern, t), c.expected);
    }
}
