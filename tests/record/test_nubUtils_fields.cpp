// Field and subfield access and the record text edits of nubUtils.

#include "record/nubUtils.h"

#include "platform/RtlText.h"

#include "test_nubUtils_table.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kTitleLine = u"245 10 $a Title : $b rest / $c Name"_s;
const QString kTopicLine = u"650  0 $a A $x B $x C"_s;

// Each case calls GetSubfield with one line, code and occurrence. An empty code gives every
// subfield's text with the codes taken out, and a control field such as 001 gives its data after
// the tag. The final ":" or "," goes, but a "/" before the next code stays.
TEST(GetSubfield, Values)
{
    struct Case
    {
        QString line;
        QString code;
        // Occurrences 0 and 1 both give the first "$x" of kTopicLine; any count past the last one
        // gives the last.
        qsizetype occurrence;
        QString expected;
    };
    const Case cases[] = {
        // Trimmed before the final ":" goes, so one blank stays.
        {kTitleLine, u"a"_s, 1, u"Title "_s},
        {kTitleLine, u"b"_s, 1, u"rest /"_s},
        {kTitleLine, u"c"_s, 1, u"Name"_s},
        {kTitleLine, QString(), 1, u"Title : rest / Name"_s},
        {kTopicLine, u"x"_s, 0, u"B"_s},
        {kTopicLine, u"x"_s, 1, u"B"_s},
        {kTopicLine, u"x"_s, 2, u"C"_s},
        // Past the last occurrence: the last one found.
        {kTopicLine, u"x"_s, 5, u"C"_s},
        {kTopicLine, u"z"_s, 1, QString()},
        {u"260    $a Paris, $b Gallimard,"_s, u"a"_s, 1, u"Paris"_s},
        {u"260    $a Paris, $b Gallimard,"_s, u"b"_s, 1, u"Gallimard"_s},
        {u"001 ABC9"_s, QString(), 1, u"ABC9"_s},
        {u"245 10 $aTitle"_s, QString(), 1, u"aTitle"_s},
        {QString(), u"a"_s, 1, QString()},
        {QString(), QString(), 1, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.line + u" / "_s + c.code).toStdString());
        EXPECT_EQ(GetSubfield(c.line, c.code, c.occurrence), c.expected);
    }
}

TEST(StripSubfieldCodes, Codes)
{
    // expectEach pairs each input with its expected result and runs the lambda on the input. A
    // mark is always dropped; its code and the blank after it go only when that blank is there.
    expectEach(
        {
            {u"$a Title $b rest"_s, u"Title rest"_s},
            {u"$aTitle"_s, u"aTitle"_s}, // a code without its blank stays
            {u"Title $a"_s, u"Title"_s}, // mark last but one: mark and code go
            {u"Title $"_s, u"Title"_s},  // mark last
            {u"$a A $b"_s, u"A"_s},
            {u"$$a x"_s, QString()},
            {u"no codes "_s, u"no codes"_s},
        },
        [](const QString &text) { return StripSubfieldCodes(text); });
}

// The view overload must give the same result as the QString overload, both for the default mark
// and for a mark passed as the second argument.
TEST(StripSubfieldCodes, ViewGivesTheTextsResult)
{
    const QString texts[] = {
        QString(),
        u""_s,
        u"   "_s,
        u"no codes "_s,
        u" $a Title $b rest "_s,
        u"$aTitle"_s,
        u"Title $a"_s,
        u"Title $"_s,
        u"$"_s,
        u"$$a x"_s,
        u"$a $b $c"_s,
        u"$a Prix : 12 $ US"_s,
        u"$a Ame\u0301lie $b cafe\u0301"_s,
        u"$a Москва $b Наука"_s,
        u"$a 東京 $6 880-01"_s,
        u"$a line\r\n$b next\n"_s,
        u"\t$a tab\t"_s,
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(StripSubfieldCodes(QStringView(text)), StripSubfieldCodes(text));
        EXPECT_EQ(StripSubfieldCodes(QStringView(text), u'#'), StripSubfieldCodes(text, u'#'));
        // Every part that starts inside the text: what follows a view's end
        // must not count ("$a T $" cut before its code loses the mark).
        for (qsizetype from = 0; from <= text.size(); ++from) {
            // Here "to" starts at "from", so empty parts are checked too; each text gives
            // (n+1)(n+2)/2 slices.
            for (qsizetype to = from; to <= text.size(); ++to) {
                const QString part = text.mid(from, to - from);
                // ASSERT ends the test at the first mismatching slice and prints its bounds.
                ASSERT_EQ(StripSubfieldCodes(QStringView(text).sliced(from, to - from)),
                          StripSubfieldCodes(part))
                    << from << ".." << to;
            }
        }
    }
    // sliced(7, 10) is "$a Title $". Its last mark ends the view, so it is dropped, which leaves
    // "Title". Reading the "b" after the view would keep the "$b" code instead.
    EXPECT_EQ(StripSubfieldCodes(QStringView(u"245 10 $a Title $b rest"_s).sliced(7, 10)),
              u"Title"_s);
    EXPECT_EQ(StripSubfieldCodes(u"#a T #b x"_s, u'#'), u"T x"_s);
}

// The rule character by character from the end, as the routine was first
// written: at a mark, what follows it is already cleaned up.
QString stripOneByOne(const QString &text)
{
    // Holds the already-cleaned text to the right of index i. Each step prepends to it or cuts
    // from its front.
    QString tail;
    // "i-- > 0" visits the indices from the last one down to 0. An empty text skips the loop.
    for (qsizetype i = text.size(); i-- > 0;) {
        // Characters other than the mark are kept as they are. The mark itself is never prepended,
        // so it always goes.
        if (text.at(i) != u'$')
            tail.prepend(text.at(i));
        else if (tail.size() >= 2 && tail.at(1) == u' ')
            tail.remove(0, 2);
        else if (tail.size() <= 1)
            tail.clear();
    }
    // Trimming makes "no codes " end without its blank, as StripSubfieldCodes does.
    return rtl::Trim(tail);
}

TEST(StripSubfieldCodes, MarksNextToMarksBlanksAndEnds)
{
    // Every text of up to 7 characters over an alphabet that makes every
    // neighbourhood of marks, blanks and ends.
    const QString alphabet = u"$a \t\u00E9"_s;
    QString text;
    // The generic lambda takes itself as "self" so that it can recurse. It checks the current text
    // before extending it, so every length from 0 to 7 is covered: 5^0 + … + 5^7 = 97656 texts.
    const auto check = [&](auto &self, int length) -> void {
        ASSERT_EQ(StripSubfieldCodes(text), stripOneByOne(text)) << text.toStdString();
        if (length == 7)
            return;
        for (const QChar c : alphabet) {
            // Backtracking on the one shared "text": append, recurse, then chop restores it for
            // the next character.
            text.append(c);
            self(self, length + 1);
            text.chop(1);
        }
    };
    check(check, 0);
    // More marks than the routine keeps places for without allocating.
    const QString many = u"$a x "_s.repeated(40) + u"$"_s;
    EXPECT_EQ(StripSubfieldCodes(many), stripOneByOne(many));
}

TEST(GetZoneValue, SortedLines)
{
    const QStringList lines = {
        u"001 X1"_s,
        u"100 1  $a Dupont, Jean"_s,
        u"245 10 $a T1"_s,
        u"650  7 $a Art $2 rameau"_s,
        u"650  7 $a Histoire $2 lcsh"_s,
        u"700 1  $a Y"_s,
    };
    struct Case
    {
        // The condition is the pair (conditionValue, conditionCode). conditionValue is matched
        // against subfield conditionCode of each line with the tag.
        QString tag, code, conditionValue, conditionCode;
        QString value;
        qsizetype index;
    };
    // The index is the matching line. Without a match among lines with the tag it is the last such
    // line looked at (4 here), and 0 when the tag is absent. "lc" is enough to match "lcsh".
    const Case cases[] = {
        {u"245"_s, u"a"_s, {}, {}, u"T1"_s, 2},
        // A match on line 0 and "none" both give index 0; the value tells.
        {u"001"_s, {}, {}, {}, u"X1"_s, 0},
        {u"500"_s, u"a"_s, {}, {}, QString(), 0},
        {u"650"_s, {}, {}, {}, u"Art rameau"_s, 3},
        {u"650"_s, u"a"_s, u"lcsh"_s, u"2"_s, u"Histoire"_s, 4},
        {u"650"_s, u"a"_s, u"lc"_s, u"2"_s, u"Histoire"_s, 4},
        {u"650"_s, u"a"_s, u"mesh"_s, u"2"_s, QString(), 4},
        {u"650"_s, u"x"_s, {}, {}, QString(), 4},
        // One half of a condition counts as none.
        {u"650"_s, u"a"_s, u"lcsh"_s, {}, u"Art"_s, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.tag + u" "_s + c.code + u" "_s + c.conditionValue).toStdString());
        const ZoneValue z = GetZoneValue(lines, c.tag, c.code, c.conditionValue, c.conditionCode);
        EXPECT_EQ(z.value, c.value);
        EXPECT_EQ(z.index, c.index);
    }
}

TEST(GetZoneValue, StopsAtGreaterTag)
{
    // The first line's 700 is greater than 245, so the search stops before the 245 line at index 1
    // and reports nothing at index 0.
    const QStringList unsorted = {u"700 1  $a Y"_s, u"245 10 $a T"_s};
    const ZoneValue z = GetZoneValue(unsorted, u"245"_s, u"a"_s);
    EXPECT_TRUE(z.value.isEmpty());
    EXPECT_EQ(z.index, 0);
}

TEST(FindLabelInList, Filters)
{
    const QStringList lines = {
        u"001 A"_s,
        u"001 B"_s,
        u"245 10 $a T"_s,
        u"650  0 $a X"_s,
        u"650  7 $a Art $2 rameau"_s,
        u"650  7 $a Art history $2 rameau"_s,
        u"651  7 $a Nope"_s,
        u"700 1  $a Z"_s,
    };
    struct Case
    {
        QString tag, ind1, ind2;
        bool normalize;
        QString text;
        bool found;
        qsizetype index;
    };
    // "#" stands for a blank indicator and an empty indicator matches any. With an empty text the
    // first line fitting tag and indicators is found. normalize makes the match ignore case.
    const Case cases[] = {
        {u"650"_s, u"#"_s, u"7"_s, false, {}, true, 4},
        {u"650"_s, u"#"_s, u"7"_s, false, u"Art history"_s, true, 5},
        // Whole line, case-sensitive: the 651 line is never reached.
        {u"650"_s, u"#"_s, u"7"_s, false, u"Nope"_s, false, 5},
        {u"650"_s, u"#"_s, u"7"_s, false, u"art history"_s, false, 5},
        {u"650"_s, u"#"_s, u"7"_s, true, u"art HISTORY"_s, true, 5},
        {u"650"_s, u"#"_s, u"4"_s, false, {}, false, 5},
        {u"650"_s, {}, {}, false, u"Art"_s, true, 4},
        {u"650"_s, u" "_s, u"0"_s, false, {}, true, 3},
        {u"650"_s, {}, u"7"_s, false, {}, true, 4},
        {u"650"_s, u"1"_s, u"#"_s, false, {}, false, 5},
        {u"001"_s, u"x"_s, u"y"_s, false, u"zzz"_s, true, 0},
        {u"500"_s, {}, {}, false, {}, false, -1},
        {u"999"_s, {}, {}, false, {}, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.tag + u"|"_s + c.ind1 + u"|"_s + c.ind2 + u"|"_s + c.text).toStdString());
        const LabelInList r = FindLabelInList(c.tag, c.ind1, c.ind2, c.normalize, lines, c.text);
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(r.index, c.index);
    }
}

TEST(FieldAccess, SmallReaders)
{
    // The text starts at "$a" when there is one. The 773 line without "$a" gives all its
    // subfields, while the 500 line with only "$b" gives nothing.
    EXPECT_EQ(TextFromSubfieldA(u"245 10 $b x $a T"_s), u"$a T"_s);
    EXPECT_EQ(TextFromSubfieldA(u"773 0  $t Host $g p. 3"_s), u"$t Host $g p. 3"_s);
    EXPECT_EQ(TextFromSubfieldA(u"500    $b x"_s), QString());

    // 35 filler characters put "fre" at offsets 35 to 37 of the 008 data. The "short" data has no
    // such offsets and gives an empty result.
    const QString data = QString(35, u'x') + u"fre d"_s;
    EXPECT_EQ(GetLanguage008({u"001 1"_s, u"008 "_s + data}), u"fre"_s);
    EXPECT_EQ(GetLanguage008({u"008 short"_s}), QString());
    EXPECT_EQ(GetLanguage008({u"001 1"_s}), QString());

    // A leading tag and the blanks around the rest go. Text without a tag keeps its blanks.
    EXPECT_EQ(TextAfterTag(u"<b>  bold "_s), u"bold"_s);
    EXPECT_EQ(TextAfterTag(u" plain "_s), u" plain "_s);
}

TEST(CleanMarcText, Lines)
{
    QStringList lines = {
        u"001 ABC9"_s, u"245 10 $a Title$bSub ,"_s, u"500    $a"_s,
        u"   "_s,      u"650  0 $a A  ,  B :"_s,    u"700 1  $a Name ;  "_s,
        QString(),
    };
    // Removes empty and blank lines and the field whose only subfield is empty. It adds the blank
    // after "$b" and closes up blanks before ",". It drops the trailing ",", ":" and ";" with
    // their blanks.
    CleanMarcText(lines);
    const QStringList expected = {
        u"001 ABC9"_s,
        u"245 10 $a Title$b Sub"_s,
        u"650  0 $a A, B"_s,
        u"700 1  $a Name"_s,
    };
    EXPECT_EQ(lines, expected);
}

TEST(InsertGMD, Designation)
{
    // " $h " and the designation go after the title proper, and the following "/" or "=" gets two
    // blanks on each side. Without such a mark, as in the next cases, it is appended with a
    // trailing blank.
    EXPECT_EQ(InsertGMD(u"245 10 $a Titre / $c X"_s, u"[texte imprimé]"_s),
              u"245 10 $a Titre $h [texte imprimé]  /  $c X"_s);
    EXPECT_EQ(InsertGMD(u"245 10 $a Titre = $b Title"_s, u"[Musique]"_s),
              u"245 10 $a Titre $h [Musique]  =  $b Title"_s);
    EXPECT_EQ(InsertGMD(u"245 00 $a Titre"_s, u"[x]"_s), u"245 00 $a Titre $h [x] "_s);
    // A value that also occurs in the tag or the indicators is replaced after $a.
    EXPECT_EQ(InsertGMD(u"245 04 $a 4"_s, u"[x]"_s), u"245 04 $a 4 $h [x] "_s);
    EXPECT_EQ(InsertGMD(u"245 10 $a 10"_s, u"[x]"_s), u"245 10 $a 10 $h [x] "_s);
}

TEST(Add245Responsibility, Names)
{
    QStringList lines = {
        u"100 1  $a Dupont, Jean"_s, u"245 10 $a Titre / $c old"_s,
        u"700 1  $a Martin, Paul"_s, u"700 1  $a Durand, Luc $t Oeuvre"_s,
        u"710 2  $a Gallimard"_s,
    };
    // $c is replaced by the 100, 700 and 710 names in line order, inverted and joined by " ; ".
    // The 700 line carrying "$t" is left out.
    Add245Responsibility(lines);
    EXPECT_EQ(lines.at(1), u"245 10 $a Titre / $c Jean Dupont ; Paul Martin ; Gallimard"_s);

    QStringList noNames = {u"245 10 $a Titre /"_s, u"650  0 $a X"_s};
    const QStringList before = noNames;
    // With no name fields, or with no 245 line as below, the lines stay as they were.
    Add245Responsibility(noNames);
    EXPECT_EQ(noNames, before);

    QStringList no245 = {u"100 1  $a Dupont, Jean"_s};
    Add245Responsibility(no245);
    EXPECT_EQ(no245, QStringList{u"100 1  $a Dupont, Jean"_s});
}

TEST(InvertName, Forms)
{
    EXPECT_EQ(InvertName(u"Dupont, Jean"_s), u"Jean Dupont"_s);
    // A comma without a following blank still splits the name, and the trailing blank is trimmed.
    // A name without a comma is returned unchanged.
    EXPECT_EQ(InvertName(u"Dupont,Jean "_s), u"Jean Dupont"_s);
    EXPECT_EQ(InvertName(u"Gallimard"_s), u"Gallimard"_s);
}

} // namespace
