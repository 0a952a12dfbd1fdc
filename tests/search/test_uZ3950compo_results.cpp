// How received records become entries of the result list: leader lines, the
// short display, the record filter, the eight orders and their keys, and the
// entries' fields checked against MARC::Record.

#include "search/uZ3950compo.h"

#include "platform/ClientDataSet.h"
#include "platform/RtlText.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// The registry's default characters removed from sort keys.
const QString kIndexCharToDelete =
    QString::fromUtf16(u"-:][$\";.()?=|/><\u00BF\u00BB\u00AB,\u02B9\u00A1");

std::unique_ptr<TZ3950> component(TSortType order = TSortType::byTitle)
{
    auto z = std::make_unique<TZ3950>();
    z->Clear();
    z->SortResult = order;
    z->IndexCharToDelete = kIndexCharToDelete;
    for (TZones zone : {TZones::oTitle, TZones::oResponsability, TZones::oEd, TZones::oAdr,
                        TZones::oCollation, TZones::oCollection, TZones::oISBN})
        z->DisplayOptions.insert(zone);
    return z;
}

QString crlf(const QStringList &lines)
{
    return lines.join(u"\r\n"_s);
}

QStringList keys(const TZ3950 &z)
{
    return z.RecordList.Lines();
}

QStringList sixRecords()
{
    // The file holds its records separated by blank lines ("\n\n"); the test at 607 expects six.
    return QString::fromUtf8(readData(u"search/six_records.txt"_s)).split(u"\n\n"_s);
}

} // namespace

// ---------------------------------------------------------------------------
// Received records

TEST(AddRecordToDisplayList, TakesTheLeaderFromTheFirstLineOrFromTheCaller)
{
    // The record's own leader. The test expects it whenever the text begins with a leader line,
    // with or without the "LDR" prefix.
    const QString leader = u"01234cam a2200289 a 4500"_s;
    // The leader handed in by the caller. It becomes the entry's leader only when the text has no
    // leader line.
    const QString handed = u"00000ngm a2200000 a 4500"_s;
    // The field count is compared with NbZones, which is the count as three digits.
    struct Case
    {
        const char *what;
        QString raw;
        QString expectedLeader;
        int fields;
    };
    // "fields only" counts 001, 020 and 245 as three fields under the handed leader. Lines in
    // parentheses before the fields are skipped, so "server remarks first" counts only 001 and
    // 245. The cases with a leader line count two, because the leader line is not a field.
    const QList<Case> cases = {
        {"LDR and a blank", u"LDR "_s + leader + u"\r\n001 a\r\n245 10 $a T"_s, leader, 2},
        {"LDR and a colon", u"LDR: "_s + leader + u"\r\n001 a\r\n245 10 $a T"_s, leader, 2},
        {"a bare leader line", leader + u"\n001 a\n245 10 $a T\n"_s, leader, 2},
        {"fields only", u"001 a\r\n020    $a 1\r\n245 10 $a T"_s, handed, 3},
        {"server remarks first", u"(remark one)\r\n(remark two)\n001 a\r\n245 10 $a T"_s, handed,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto z = component();
        // A JSON text is not passed, and the handed leader is always given, so only the text
        // decides which leader wins.
        z->AddRecordToDisplayList(c.raw, {}, handed, 1);
        ASSERT_EQ(z->RecordList.Count(), 1);
        const TRecord &rec = *z->GetRecord(0);
        EXPECT_EQ(rec.Leader(), c.expectedLeader);
        // The expected count is padded to three digits: 2 becomes "002", 3 becomes "003".
        EXPECT_EQ(rec.NbZones(), QStringLiteral("%1").arg(c.fields, 3, 10, QChar(u'0')));
        // Every case has the control field "001 a", so the BibID is "a" whichever leader was used.
        EXPECT_EQ(rec.BibID(), u"a"_s);
    }
}

// A record with a leader line is split into lines that hold no line end:
// the text is looked at once for what the clean-up takes, each line only
// where the text holds it.
TEST(AddRecordToDisplayList, CleansUpTheLinesOfTheRecord)
{
    const struct
    {
        const char *what;
        QStringList received;
        QStringList entry;
    } cases[] = {
        {"nothing to clean",
         {u"001 a"_s, u"245 10 $a Plain title"_s},
         {u"001 a"_s, u"245 10 $a Plain title"_s}},
        {"a thorn in the last line",
         {u"001 a"_s, u"500    $a \u00DENote\u00DE"_s},
         {u"001 a"_s, u"500    $a Note"_s}},
        {"a decomposed letter in the first line",
         {u"001 e\u0301"_s, u"245 10 $a Title"_s, u"700 1  $a Corvaz, Mae\u0308lle"_s},
         {u"001 \u00E9"_s, u"245 10 $a Title"_s, u"700 1  $a Corvaz, Ma\u00EBlle"_s}},
        {"other scripts without marks",
         {u"001 a"_s, u"245 10 $a \u041A\u0438 \u4E2D"_s},
         {u"001 a"_s, u"245 10 $a \u041A\u0438 \u4E2D"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto z = component();
        // A leader line is prepended so that each record takes the leader-line road. The leader
        // does not appear in the MARC text that is compared.
        z->AddRecordToDisplayList(u"LDR 00000nam a2200000 a 4500\r\n"_s + crlf(c.received), {}, {},
                                  0);
        ASSERT_EQ(z->RecordList.Count(), 1);
        // MARC() is split back into lines so that the comparison does not depend on the line ends
        // the entry joins them with.
        EXPECT_EQ(rtl::SplitListText(z->GetRecord(0)->MARC()), c.entry);
    }
}

// A record's lines (and its JSON text) give the entry that their text gives,
// whichever line end joined them: a double LF is one line end, an empty line
// between CR LFs is one of the record's.
TEST(AddRecordToDisplayList, LinesGiveTheEntryOfTheirText)
{
    const QString leader = u"LDR 01234cam a2200289 a 4500"_s;
    // The cases cover a leader line, no leader, empty lines, a short first line ("ab", "abc"), a
    // leading blank, an LF or CR inside a line, remarks, blank-only lines and an empty list. Each
    // one is fed both as joined text and as a list.
    const QList<QStringList> cases = {
        {leader, u"001 a"_s, u"245 10 $a T"_s},
        {u"001 a"_s, u"020    $a 1"_s, u"245 10 $a T"_s},
        {u"001 a"_s, u""_s, u"245 10 $a T"_s},
        {leader, u"001 a"_s, u""_s, u""_s, u"245 10 $a T"_s},
        {u"ab"_s, u" 001 a"_s, u"245 10 $a T"_s},
        {u"abc"_s, u"001 a"_s, u"245 10 $a T"_s},
        {u"001 a"_s, u"245 10 $a T\nsuite"_s, u"500    $a N"_s},
        {u"001 a"_s, u"245 10 $a T\rsuite"_s},
        {u"(remark)"_s, u"001 a"_s, u"245 10 $a T"_s},
        {u""_s, u"  001 a"_s, u"245 10 $a T  "_s, u" "_s},
        {u"(remark)"_s},
        {u""_s},
        {},
    };
    // Leader, MARC and JSON of every entry are joined with "|" so that one comparison covers all
    // three, and covers how many entries were made.
    const auto entries = [](const TZ3950 &z) {
        QStringList all;
        for (int i = 0; i < z.RecordList.Count(); ++i)
            all << z.RecordList.Objects(i)->Leader() + u'|' + z.RecordList.Objects(i)->MARC() +
                       u'|' + z.RecordList.Objects(i)->JSON();
        return all;
    };
    const QString handed = u"00000ngm a2200000 a 4500"_s;
    const QString json = u"{\"id\": \"a\",\n \"title\": \"T\"}"_s;
    for (const QStringList &lines : cases) {
        for (const bool crLf : {false, true}) {
            // Lines split at LFs hold none.
            if (!crLf && lines.join(QString()).contains(u'\n'))
                continue;
            SCOPED_TRACE((lines.join(u'|') + (crLf ? u" CR LF"_s : u" LF"_s)).toStdString());
            RecordingMessageSink sink;
            auto byText = component();
            // Text overload: the arguments are text, JSON, leader and number.
            byText->AddRecordToDisplayList(lines.join(crLf ? u"\r\n"_s : u"\n"_s), json, handed, 1);
            auto byLines = component();
            // List overload: the arguments are lines, leader, number, the line-end flag and JSON,
            // in that order.
            byLines->AddRecordToDisplayList(lines, handed, 1, crLf, json);
            EXPECT_EQ(entries(*byLines), entries(*byText));
        }
    }
}

TEST(AddRecordToDisplayList, NothingComesOfAnEmptyOrRemarkOnlyRecord)
{
    RecordingMessageSink sink;
    auto z = component();
    int displayed = 0;
    // A counter on OnDisplayRecord shows that no display notice fires for records that make no
    // entry.
    z->OnDisplayRecord = [&](TZ3950 *) { ++displayed; };
    for (const QString &raw : {u""_s, u"(no record)"_s, u"  (one)\r\n(two)\r\n"_s}) {
        z->AddRecordToDisplayList(raw, {}, {}, 3);
    }
    EXPECT_EQ(z->RecordList.Count(), 0);
    EXPECT_EQ(displayed, 0);
    // Such records are dropped silently, unlike an empty record passed to DisplayRecord (next
    // test), which does produce a message.
    EXPECT_TRUE(sink.messages().isEmpty());
}

TEST(DisplayRecord, AnEmptyRecordIsReportedAndAddsNothing)
{
    RecordingMessageSink sink;
    auto z = component();
    // The first argument is the record's number, and it shows up in the error text checked below.
    z->DisplayRecord(7, {}, true, false);
    EXPECT_EQ(z->RecordList.Count(), 0);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].startsWith(u"Error record # : 7\r"_s));
}

TEST(DisplayRecord, ShowsTheZonesAskedForAndEveryIsbn)
{
    auto z = component();
    // The display has each area in a fixed order. The title has its "Þ" marks removed and "/ $c"
    // becomes " / ". Then come edition, address, collation, series in parentheses, and the ISBNs.
    // Only the first ISBN gets the "ISBN " prefix; the others follow with ". - ". Each ISBN loses
    // "(pbk.)" or ": $c 12 EUR" and is hyphenated.
    z->DisplayRecord(0,
                     crlf({u"001 b1"_s, u"020    $a 9783161484100 (pbk.)"_s,
                           u"020    $a 0306406152 : $c 12 EUR"_s, u"020    $a 2-07-036822-X"_s,
                           u"245 10 $a \u00DEThe \u00DEtitle / $c Ann Author."_s,
                           u"250    $a 2nd ed."_s, u"260    $a Paris : $b Pub, $c 2001."_s,
                           u"300    $a 99 p."_s, u"490 0  $a A series"_s}),
                     true, false);
    ASSERT_EQ(z->RecordList.Count(), 1);
    // "2001." keeps its single full stop before " - 99 p.", because the separator takes the place
    // of the stop instead of adding a second one.
    EXPECT_EQ(z->GetRecord(0)->ISBD(),
              u"The title / Ann Author. - 2nd ed. - Paris : Pub, 2001. - 99 p. - (A series). - "
              u"ISBN 978-3-16-148410-0. - 0-306-40615-2. - 2-07-036822-X"_s);
    // Every "Þ" is gone from the entry as well.
    EXPECT_FALSE(z->GetRecord(0)->MARC().contains(u'\u00DE'));
}

// An ISBN's qualifier is cut off at its first "(", else at its first ":",
// wherever either stands; an ISBN without hyphens gets them.
TEST(DisplayRecord, CutsTheQualifierOffEachIsbn)
{
    const struct
    {
        QString isbn;
        QString area;
    } cases[] = {
        {u"0306406152"_s, u"T. - ISBN 0-306-40615-2"_s},
        {u"0306406152 (pbk.) : 12 EUR"_s, u"T. - ISBN 0-306-40615-2"_s},
        {u"0306406152 : 12 EUR (pbk.)"_s, u"T. - ISBN 0-306-40615-2"_s},
        {u"0306406152 : 12 EUR"_s, u"T. - ISBN 0-306-40615-2"_s},
        {u"0306406152:(pbk.)"_s, u"T. - ISBN 0-306-406152-2"_s},
        {u"0306406152:12 EUR"_s, u"T. - ISBN 0-306-40615-2"_s},
        {u"0306406152:12 (pbk.)"_s, u"T. - ISBN 0-306-40615-2"_s},
        {u"2-07-036822-X (br.)"_s, u"T. - ISBN 2-07-036822-X"_s},
        {u"(pbk.)"_s, u"T"_s},
        {u": 12 EUR"_s, u"T"_s},
        {u"978316148410\u00E9 (reli\u00E9)"_s, u"T. - ISBN 978-3-16-148410-E"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.isbn.toStdString());
        auto z = component();
        // Only 001, one 020 and a bare 245 are given, so the ISBN area is the only thing that
        // follows the title.
        z->DisplayRecord(0, crlf({u"001 b1"_s, u"020    $a "_s + c.isbn, u"245 10 $a T"_s}), true,
                         false);
        ASSERT_EQ(z->RecordList.Count(), 1);
        EXPECT_EQ(z->GetRecord(0)->ISBD(), c.area);
    }
}

// The area separator ". - " takes the place of a full stop an area ends with.
TEST(DisplayRecord, AnAreasOwnFullStopIsNotDoubled)
{
    struct Case
    {
        const char *what;
        QStringList fields;
        QString display;
    };
    // In the first case "2e éd." already ends with a full stop, so the result reads "éd. - London"
    // rather than "éd.. - London". The second case shows that the last area ("99 p") gets no full
    // stop added.
    const Case cases[] = {
        {"an abbreviation ends the edition",
         {u"245 10 $a Voyages / $c Nils Corvaz"_s, u"250    $a 2e \u00E9d."_s,
          u"260    $a London : $b Dent, $c 1990"_s},
         u"Voyages / Nils Corvaz. - 2e \u00E9d. - London : Dent, 1990"_s},
        {"no area ends with a full stop",
         {u"245 10 $a Voyages / $c Nils Corvaz"_s, u"250    $a 2nd ed"_s,
          u"260    $a London : $b Dent, $c 1990"_s, u"300    $a 99 p"_s},
         u"Voyages / Nils Corvaz. - 2nd ed. - London : Dent, 1990. - 99 p"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto z = component();
        z->DisplayRecord(0, crlf(QStringList{u"001 b1"_s} + c.fields), true, false);
        ASSERT_EQ(z->RecordList.Count(), 1);
        EXPECT_EQ(z->GetRecord(0)->ISBD(), c.display);
    }
}

// Every area in its place and with its separator, whether the title and the
// statement of responsibility lose subfield codes or not.
TEST(DisplayRecord, ShowsEveryAreaAskedForInItsPlace)
{
    // The call number (035), note (500) and 580 fields are shown only because the test adds three
    // more display zones at 307.
    const QStringList fields = {u"001 b1"_s,
                                u"020    $a 0306406152 (pbk.)"_s,
                                u"035    $a CN 42"_s,
                                u"250    $a 2nd ed."_s,
                                u"260    $a Paris : $b Pub, $c 1990"_s,
                                u"300    $a 99 p."_s,
                                u"490 0  $a A series"_s,
                                u"500    $a A note."_s,
                                u"580    $a Part of a whole"_s};
    struct Case
    {
        const char *what;
        QString title;
        QString display;
    };
    // The third case has "$ " (a dollar sign followed by a blank, which is not a subfield code)
    // and "$x" at the end of the title. The display keeps the two blanks around the removed "$"
    // and drops "$x" with its blank.
    const Case cases[] = {
        {"a title without subfield codes left", u"245 10 $a Title / $c Ann Author"_s,
         u"Title / Ann Author. - 2nd ed. - Paris : Pub, 1990. - 99 p. - Part of a whole. - "
         u"(A series). - ISBN 0-306-40615-2\r\nA note.\r\n. - (CN 42)"_s},
        {"a subtitle", u"245 10 $a Title : $b the subtitle / $c Ann Author"_s,
         u"Title : the subtitle / Ann Author. - 2nd ed. - Paris : Pub, 1990. - 99 p. - Part of a "
         u"whole. - (A series). - "
         u"ISBN 0-306-40615-2\r\nA note.\r\n. - (CN 42)"_s},
        {"a mark in the title", u"245 10 $a Costs in $ and $x / $c Ann Author"_s,
         u"Costs in  and / Ann Author. - 2nd ed. - Paris : Pub, 1990. - 99 p. - Part of a whole. - "
         u"(A series). - "
         u"ISBN 0-306-40615-2\r\nA note.\r\n. - (CN 42)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto z = component();
        for (TZones zone : {TZones::oReview, TZones::oNotes, TZones::oCallNumber})
            z->DisplayOptions.insert(zone);
        QStringList lines = fields;
        // The title is inserted after 035 and before 250, so 245 is not the second field. The
        // display still puts the title first, which shows that the order of the areas does not
        // follow the order of the fields.
        lines.insert(3, c.title);
        z->DisplayRecord(0, crlf(lines), true, false);
        ASSERT_EQ(z->RecordList.Count(), 1);
        EXPECT_EQ(z->GetRecord(0)->ISBD(), c.display);
    }
}

TEST(DisplayRecord, ShowsTheItemsWithTheirLocationNames)
{
    auto z = component();
    z->DisplayOptions.clear();
    z->DisplayOptions.insert(TZones::oTitle);
    z->DisplayOptions.insert(TZones::oItems);
    // Each location code is written as "code=name"; ZB is known and XX is not.
    z->LocationCodes = {u"ZB=Zentralbibliothek"_s};
    // The component only reads items from the field named by ItemZone.
    z->Notice->ItemZone = u"949"_s;
    z->DisplayRecord(0,
                     crlf({u"001 b1"_s, u"245 10 $a Title"_s,
                           u"949    $D ZB $6 4711 $a QA 76 $b 2nd"_s, u"949    $D XX $a QB 1"_s}),
                     true, false);
    ASSERT_EQ(z->RecordList.Count(), 1);
    // Trace of the expected text. The first 949 gives "*BC: 4711" from $6, then
    // "Zentralbibliothek" in place of ZB, then $a and $b. The second 949 has no $6, so it gets no
    // "BC:" part, and it keeps "XX" because that code has no name.
    EXPECT_EQ(z->GetRecord(0)->ISBD(), u"Title\r\n*BC: 4711\t *Zentralbibliothek\t *QA 76 *2nd\r\n"
                                       u" *XX\t *QB 1\r\n"_s);
}

TEST(DisplayRecord, WithoutZonesTheDisplayIsTheRecordText)
{
    auto z = component();
    z->DisplayOptions.clear();
    // With DisplayOptions empty, the display is the received text, and the test expects a trailing
    // CR LF.
    z->DisplayRecord(0, u"001 b1\r\n245 10 $a Title"_s, true, false);
    ASSERT_EQ(z->RecordList.Count(), 1);
    EXPECT_EQ(z->GetRecord(0)->ISBD(), u"001 b1\r\n245 10 $a Title\r\n"_s);
}

// Whichever road a record came by, its entry holds one text: fields in tag
// order, the fields of one tag in the order received (the order of added
// entries is data), characters composed.
TEST(DisplayRecord, TheEntryHoldsFieldsInTagOrderAndComposedCharacters)
{
    struct Case
    {
        const char *what;
        QStringList received;
        QStringList entry;
    };
    // In the first case local field 906 moves after the 700 fields. The two 700 fields keep the
    // order they were received in (Bernard before Aubert) rather than going into alphabetical
    // order.
    const Case cases[] = {
        {"local field first, added entries out of alphabetical order",
         {u"001 b1"_s, u"906    $a local"_s, u"010    $a 2001012345"_s, u"245 10 $a Title"_s,
          u"700 1  $a Bernard, B."_s, u"700 1  $a Aubert, A."_s},
         {u"001 b1"_s, u"010    $a 2001012345"_s, u"245 10 $a Title"_s, u"700 1  $a Bernard, B."_s,
          u"700 1  $a Aubert, A."_s, u"906    $a local"_s}},
        {"decomposed letters",
         {u"001 b2"_s, u"245 10 $a E\u0301toiles du jardin"_s, u"700 1  $a Corvaz, Mae\u0308lle"_s},
         {u"001 b2"_s, u"245 10 $a \u00C9toiles du jardin"_s, u"700 1  $a Corvaz, Ma\u00EBlle"_s}},
        // Lines are read eight characters a step and the rest one by one:
        // marks in either part, and lines of nothing but Cyrillic.
        {"marks at the ends of lines and amid other letters",
         {u"001 b3"_s, u"245 10 $a Cafe\u0301"_s, u"500    $a \u00DENote\u00DE"_s,
          u"700 1  $a \u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430"_s},
         {u"001 b3"_s, u"245 10 $a Caf\u00E9"_s, u"500    $a Note"_s,
          u"700 1  $a \u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430"_s}},
        // Letters of other scripts pass as they are, unless a mark follows
        // them or a character of theirs has another form C.
        {"marks after Cyrillic and Greek letters, Greek punctuation",
         {u"001 b4"_s, u"245 10 $a \u0418\u0306 \u03B1\u0301\u037E"_s, u"246 1  $a \u0438\u0306"_s,
          u"500    $a \u05E9\u05DC\u05D5\u05DD \u4E2D\u0387"_s,
          u"520    $a \u037E\u0430\u0431\u0432\u0433\u0434\u0435\u0436"_s},
         {u"001 b4"_s, u"245 10 $a \u0419 \u03AC;"_s, u"246 1  $a \u0439"_s,
          u"500    $a \u05E9\u05DC\u05D5\u05DD \u4E2D\u00B7"_s,
          u"520    $a ;\u0430\u0431\u0432\u0433\u0434\u0435\u0436"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // USMARC and XML as preferred syntax must give the same entry text.
        for (const QString &syntax : {u"USMARC"_s, u"XML"_s}) {
            SCOPED_TRACE(syntax.toStdString());
            auto z = component();
            z->PreferredSyntax = syntax;
            z->DisplayRecord(0, crlf(c.received), true, false);
            ASSERT_EQ(z->RecordList.Count(), 1);
            EXPECT_EQ(rtl::SplitListText(z->GetRecord(0)->MARC()), c.entry);
        }
    }
}

// A "Þ", a mark or a line end of a line's own is found wherever it stands
// in a line of any length: lines are read eight characters a step.
TEST(DisplayRecord, CleansUpWhereverTheCharacterStands)
{
    const QString field = u"500    $a "_s;
    // Every length from 1 to 26 and every position is tried. This puts the character both inside
    // the eight-character steps and in the remainder after them.
    for (qsizetype length = 1; length <= 26; ++length) {
        for (qsizetype at = 0; at < length; ++at) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at);
            const QString before = QString(at, u'x');
            const QString after = QString(length - at - 1, u'y');
            const struct
            {
                QString received;
                QString entry;
            } cases[] = {
                {before + u'\u00DE' + after, before + after},
                {before + u"e\u0301"_s + after, before + u'\u00E9' + after},
                {before + u'\n' + after, before + u"\r\n"_s + after},
                {before + u'\u00DF' + after, before + u'\u00DF' + after},
            };
            for (const auto &c : cases) {
                auto z = component();
                // This is the list overload with one flag, unlike the text calls above. The 900
                // field after the line shows that the change does not leak into the next field.
                z->DisplayRecord(0, QStringList{u"001 b1"_s, field + c.received, u"900    $a z"_s},
                                 true);
                ASSERT_EQ(z->RecordList.Count(), 1);
                // Each line of the entry, including the last, ends with CR LF.
                EXPECT_EQ(z->GetRecord(0)->MARC(),
                          u"001 b1\r\n"_s + field + c.entry + u"\r\n900    $a z\r\n"_s);
            }
        }
    }
}

// A profile table that is there is read before the first record; without one
// the record is shown all the same.
TEST(DisplayRecord, LoadsTheProfileWhenATableIsSet)
{
    for (const bool withTable : {false, true}) {
        SCOPED_TRACE(withTable ? "with a table" : "without");
        auto z = component();
        // HostName names the site. With a table, the profile of that site supplies Host; without
        // one, Host stays at the default.
        z->HostName = u"LOC"_s;
        if (withTable)
            z->Notice->CfgTable()->LoadFromFile(dataPath(u"search/profiles.xml"_s));
        int loaded = 0;
        z->OnProfileLoaded = [&](TZ3950 *) { ++loaded; };
        // Two records are displayed, so the test can show that the profile is loaded once (the
        // count at 440 is 1), not once per record.
        z->DisplayRecord(0, u"001 b1\r\n245 10 $a One"_s, true, false);
        z->DisplayRecord(1, u"001 b2\r\n245 10 $a Two"_s, true, false);
        EXPECT_EQ(z->RecordList.Count(), 2);
        EXPECT_EQ(loaded, withTable ? 1 : 0);
        EXPECT_EQ(z->Host, withTable ? u"lx2.loc.example"_s
                                     : QString::fromUtf16(TSiteConnection::DefaultHost));
        // Each entry records as its server the Host the component had when the entry was made.
        EXPECT_EQ(z->GetRecord(0)->Server(), z->Host);
    }
}

TEST(DisplayRecord, AConversionThatFailsIsReportedAndAddsNothing)
{
    RecordingMessageSink sink;
    auto z = component();
    // With format 2 and a configuration folder that does not exist, the conversion cannot run. The
    // test expects one message starting "Error: " and no entry.
    z->Notice->FormatMarc = 2;
    z->CfgFilePath = QDir::current().filePath(u"no-such-folder"_s);
    z->DisplayRecord(0, u"001 b1\r\n200 1  $a Titre"_s, true, false);
    EXPECT_EQ(z->RecordList.Count(), 0);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].startsWith(u"Error: "_s)) << sink.messages()[0].toStdString();
}

// A UNIMARC entry is shown and sorted converted and keeps the record as
// received, whether or not the caller asked to keep it.
TEST(DisplayRecord, UnimarcEntryKeepsTheReceivedRecord)
{
    const QString received = QString::fromUtf8(readData(u"vik/unimarc_book.line"_s));
    // The text is trimmed and split into lines, and its first line is dropped before the rest is
    // handed to DisplayRecord.
    const QStringList lines = rtl::SplitListText(rtl::Trim(received)).mid(1);
    for (const bool keepOriginal : {true, false}) {
        SCOPED_TRACE(keepOriginal ? "keep" : "do not keep");
        auto z = component(TSortType::byAuthor);
        // Real configuration files from the source tree are used, so the conversion can succeed.
        z->CfgFilePath = QString::fromUtf8(HALVIK_SOURCE_DIR) + u"/resources/config"_s;
        z->Notice->CfgFilePath = z->CfgFilePath;
        z->Notice->FormatMarc = 2;
        z->DisplayRecord(0, crlf(lines), keepOriginal, false);
        ASSERT_EQ(z->RecordList.Count(), 1);
        const TRecord &rec = *z->GetRecord(0);
        // The entry's MARC is the received text in both runs, even when keepOriginal is false.
        EXPECT_EQ(rec.MARC(), crlf(lines));
        EXPECT_TRUE(rec.ISBD().startsWith(u"Le petit prince"_s)) << rec.ISBD().toStdString();
        // The byAuthor key is the converted author in capitals without punctuation, then "$", then
        // the title.
        EXPECT_TRUE(rec.Sort().startsWith(u"SAINT EXUPERY ANTOINE DE"_s))
            << rec.Sort().toStdString();
        EXPECT_TRUE(rec.Sort().contains(u"$PETIT PRINCE"_s)) << rec.Sort().toStdString();
        EXPECT_EQ(rec.Format, 2);
    }
}

// ---------------------------------------------------------------------------
// The entry

TEST(AddRecordToList, FillsTheEntryFromTheRecord)
{
    auto z = component(TSortType::byAuthor);
    z->Host = u"z.example.org"_s;
    z->HostName = u"SITE"_s;
    const QString marc = crlf({
        u"001 bib-9"_s,
        u"008 990101s1999    sz            000 0 ger d"_s,
        u"020    $a 3-16-148410-X $c EUR 10"_s,
        u"100 1  $a Keller, Gottfried $0 (DE-588)118561219 $d 1819-1890."_s,
        u"245 10 $a Der grüne Heinrich"_s,
        u"260    $a [Zürich]"_s,
        u"830  0 $a Werke ; $v 3"_s,
    });
    // The record object is filled before AddRecordToList. The author check at 509 reads the
    // author's name from this object.
    z->Notice->setTextMARC(rtl::SplitListText(marc));
    z->Notice->TextJSON = {u"{\"id\": 1}"_s};
    // The display text passed in holds "<<" and ">>" around the article. The short display comes
    // out without those marks.
    z->AddRecordToList(u"<<Der>> grüne Heinrich"_s, marc, {}, false);
    ASSERT_EQ(z->RecordList.Count(), 1);
    const TRecord &rec = *z->GetRecord(0);
    EXPECT_EQ(rec.BibID(), u"bib-9"_s);
    EXPECT_EQ(rec.ISBD(), u"Der grüne Heinrich"_s);
    // Trace for Authors: 100 $a and $d are joined with a blank, $0 is dropped, and the final full
    // stop of $d is gone.
    EXPECT_EQ(rec.Authors(), u"Keller, Gottfried 1819-1890"_s);
    // The record object's name of the first author.
    EXPECT_EQ(rec.Author(), z->Notice->Authors.object(0)->Name);
    // The brackets of "[Zürich]" are removed; in the series "Werke ; $v 3" only "Werke" is kept.
    EXPECT_EQ(rec.EditionPlace(), u"Zürich"_s);
    EXPECT_EQ(rec.Serie(), u"Werke"_s);
    EXPECT_EQ(rec.ISBN(), u"3-16-148410-X"_s);
    // There are seven lines, 001 to 830, so NbZones is "007" and MaxNBZones is 7.
    EXPECT_EQ(rec.NbZones(), u"007"_s);
    // Year and Country come from the 008 data: characters 7 to 10 are "1999" and 15 to 16 are
    // "sz".
    EXPECT_EQ(rec.Year(), u"1999"_s);
    EXPECT_EQ(rec.Country(), u"sz"_s);
    EXPECT_EQ(rec.Server(), u"z.example.org"_s);
    EXPECT_EQ(rec.HostName(), u"SITE"_s);
    // The JSON text gets a CR LF after its single line.
    EXPECT_EQ(rec.JSON(), u"{\"id\": 1}\r\n"_s);
    EXPECT_EQ(rec.MARC(), marc);
    EXPECT_TRUE(rec.visible);
    EXPECT_EQ(z->MaxNBZones, 7);
    // Trace of the key: "Keller, Gottfried 1819-1890" becomes "KELLER GOTTFRIED 1819 1890"; then
    // "$" is added; "Der grüne Heinrich" becomes "DER GRUENE HEINRICH" (ü is spelled UE); and the
    // year 1999 is appended.
    EXPECT_EQ(rec.Sort(), u"KELLER GOTTFRIED 1819 1890$DER GRUENE HEINRICH1999"_s);
}

// ---------------------------------------------------------------------------
// Filter

TEST(RecordFiltered, KeepsTheRecordsOfTheFilter)
{
    const QStringList records = {
        crlf({u"001 A"_s, u"245 10 $a Paris"_s, u"650  0 $a History $z France"_s}),
        crlf({u"001 B"_s, u"245 10 $a Travels"_s, u"260    $a París"_s}),
        crlf({u"001 C"_s, u"245 10 $a Rome"_s}),
    };
    struct Case
    {
        QString filter;
        QString kept; // BibIDs in list order (byTitle: Paris, Rome, Travels)
    };
    // The filter forms read off these cases are: an empty filter or one without "$" keeps every
    // record. "$%text" searches every field; "TAG$%" asks whether the tag is present; "TAG$c%text"
    // searches subfield c. "§1" keeps the matches and "§0" keeps the rest.
    const QList<Case> cases = {
        {u""_s, u"ACB"_s},
        {u"no dollar at all"_s, u"ACB"_s},
        {u"$%paris\u00A71"_s, u"AB"_s},
        {u"$%paris\u00A70"_s, u"C"_s},
        {u"650$%\u00A71"_s, u"A"_s},
        {u"650$%\u00A70"_s, u"CB"_s},
        {u"650$%"_s, u"CB"_s}, // without "§": mode NOT
        {u"650$a%hist\u00A71"_s, u"A"_s},
        {u"650$a%hist\u00A70"_s, u"CB"_s},
        {u"650$a%\u00A71"_s, u"A"_s},
        {u"650$x%\u00A71"_s, u""_s}, // the field has no $x
        {u"260$a%PAR\u00CDS\u00A71"_s, u"B"_s},
        {u"500$%\u00A71"_s, u""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        auto z = component(TSortType::byTitle);
        z->FilterZone = c.filter;
        for (const QString &record : records)
            z->DisplayRecord(0, record, true, false);
        QString kept;
        for (int i = 0; i < z->RecordList.Count(); ++i)
            kept += z->GetRecord(i)->BibID();
        EXPECT_EQ(kept, c.kept);
    }
}

// ---------------------------------------------------------------------------
// Orders and keys

TEST(SetSort, TheEightOrdersGiveTheirKeys)
{
    struct Case
    {
        TSortType order;
        QStringList expected;
    };
    // The keys read off these cases are: author$title+year. byAuthorTitle puts "_" before a key
    // without an author so that it sorts first. ByZone uses the 650 heading as written, then "$"
    // and author+title without the year. BySite uses the upper-case site. ByHits uses a
    // three-digit number. ByYear uses the year, then "$" and the author as written. ByDocument
    // uses the record-type letter, then "$".
    const QList<Case> cases = {
        {TSortType::byAuthor,
         {u"ADAMS ANN$DOGS A GUIDE1999"_s, u"MUELLER HANS$AEPFEL2010"_s, u"SMITH JOHN$BIRDS1999"_s,
          u"SMITH JOHN$CAT1999"_s, u"UNESCO$ANNUAL REPORT"_s, u"ZEBRE ET COMPAGNIE2005"_s}},
        {TSortType::byAuthorTitle,
         {u"_ZEBRE ET COMPAGNIE2005"_s, u"ADAMS ANN$DOGS A GUIDE1999"_s,
          u"MUELLER HANS$AEPFEL2010"_s, u"SMITH JOHN$BIRDS1999"_s, u"SMITH JOHN$CAT1999"_s,
          u"UNESCO$ANNUAL REPORT"_s}},
        {TSortType::byTitle,
         {u"AEPFEL2010"_s, u"ANNUAL REPORT"_s, u"BIRDS1999"_s, u"CAT1999"_s, u"DOGS A GUIDE1999"_s,
          u"ZEBRE ET COMPAGNIE2005"_s}},
        {TSortType::ByZone,
         {u"Cats -- Behavior$SMITH JOHNCAT"_s, u"Fruit -- Varieties$MUELLER HANSAEPFEL"_s,
          u"Pets$SMITH JOHNCAT"_s, u"Zebras$ZEBRE ET COMPAGNIE"_s}},
        {TSortType::BySite,
         {u"SITEA$AEPFEL2010"_s, u"SITEA$CAT1999"_s, u"SITEA$DOGS A GUIDE1999"_s,
          u"SITEB$ANNUAL REPORT"_s, u"SITEB$BIRDS1999"_s, u"SITEB$ZEBRE ET COMPAGNIE2005"_s}},
        {TSortType::ByHits,
         {u"003ANNUAL REPORT"_s, u"004BIRDS1999"_s, u"004ZEBRE ET COMPAGNIE2005"_s,
          u"006AEPFEL2010"_s, u"006CAT1999"_s, u"006DOGS A GUIDE1999"_s}},
        {TSortType::ByYear,
         {u"$UnescoANNUAL REPORT"_s, u"1999$Adams, AnnDOGS A GUIDE1999"_s,
          u"1999$Smith, JohnBIRDS1999"_s, u"1999$Smith, JohnCAT1999"_s,
          u"2005$ZEBRE ET COMPAGNIE2005"_s, u"2010$Müller, HansAEPFEL2010"_s}},
        {TSortType::ByDocument,
         {u"a$CAT1999"_s, u"a$DOGS A GUIDE1999"_s, u"c$BIRDS1999"_s, u"g$ZEBRE ET COMPAGNIE2005"_s,
          u"m$ANNUAL REPORT"_s, u"t$AEPFEL2010"_s}},
    };
    // The fixture supplies exactly six records.
    const QStringList records = sixRecords();
    ASSERT_EQ(records.size(), 6);
    // One letter per record, placed at leader position 6 by the leader built at 615. This is the
    // letter the ByDocument keys begin with.
    const QString types = u"agamtc"_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.order));
        auto z = component(c.order);
        z->SortZone = u"650$ax"_s;
        for (int i = 0; i < records.size(); ++i) {
            // Records alternate between two sites, so the BySite keys group them: even indexes go
            // to SITEA and odd to SITEB.
            z->HostName = i % 2 ? u"SITEB"_s : u"SITEA"_s;
            z->AddRecordToDisplayList(records[i], {},
                                      u"00000n"_s + types[i] + u"m a2200000 a 4500"_s, i);
        }
        // The keys come back in list order, so this comparison checks both the keys and their
        // sorting. With ByZone only four entries come from six records, because records without a
        // 650 make none.
        EXPECT_EQ(keys(*z), c.expected);
        // Adding records does not change the order that was asked for.
        EXPECT_EQ(z->SortResult, c.order);
    }
}

// Titles and headings with accents, mixed case, punctuation, brackets, numbers
// and nonfiling articles, in every order a cataloguer can choose: the order
// of the entries, their keys, headings, short displays and the texts the
// list's columns show, as a golden file.
TEST(SetSort, EveryOrderKeepsItsEntriesAndTheirTexts)
{
    const QStringList records =
        QString::fromUtf8(readData(u"search/entry_keys_records.txt"_s)).split(u"\n\n"_s);
    ASSERT_EQ(records.size(), 12);
    // Thirteen letters for twelve records; only the first twelve are used.
    const QString types = u"acdegijkmoprt"_s;
    // CR, LF and tab are written as backslash sequences so that each entry stays on one line of
    // the expected file.
    const auto escaped = [](QString text) {
        return text.replace(u"\r"_s, u"\\r"_s)
            .replace(u"\n"_s, u"\\n"_s)
            .replace(u"\t"_s, u"\\t"_s);
    };
    QStringList actual;
    for (const TSortType order :
         {TSortType::byAuthor, TSortType::byAuthorTitle, TSortType::byTitle, TSortType::ByZone,
          TSortType::BySite, TSortType::ByHits, TSortType::ByYear, TSortType::ByDocument}) {
        auto z = component(order);
        z->SortZone = u"650$axz"_s;
        z->DisplayOptions.insert(TZones::oNotes);
        for (int i = 0; i < records.size(); ++i) {
            // Records 0, 3, 6 and 9 go to "site a", the others to "Site-B". This gives BySite two
            // unequally sized groups and two spellings of a site name.
            z->HostName = i % 3 ? u"Site-B"_s : u"site a"_s;
            z->AddRecordToDisplayList(records[i], {},
                                      u"00000n"_s + types[i] + u"m a2200000 a 4500"_s, i);
        }
        actual.append(u"order "_s + QString::number(int(order)));
        for (int i = 0; i < z->RecordList.Count(); ++i) {
            const TRecord &rec = *z->GetRecord(i);
            // The list's string for each entry must be the entry's own sort key.
            EXPECT_EQ(z->RecordList.Strings(i), rec.Sort());
            QStringList texts = {rec.Sort(), rec.BibID(), rec.Author(), rec.ISBD(), rec.Authors()};
            for (const QString &text : {rec.EditionPlace(), rec.Serie(), rec.ISBN(), rec.Year(),
                                        rec.Lang(), rec.Country(), rec.CallNumber(), rec.NbZones()})
                texts.append(text);
            texts.append(QString::number(rec.PosTitleSort) + u' ' + QString::number(rec.NbDoc));
            actual.append(escaped(texts.join(u" | "_s)));
        }
    }
    const QStringList expected =
        QString::fromUtf8(readData(u"search/entry_keys_expected.txt"_s)).trimmed().split(u'\n');
    // Running to the longer of the two lists, with value() giving an empty string past the end,
    // makes a missing or extra line fail as well. ASSERT stops at the first difference.
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i)
        ASSERT_EQ(actual.value(i), expected.value(i)) << "first difference at line " << i + 1;
}

TEST(SetSort, ByZoneGivesOneEntryPerValue)
{
    auto z = component(TSortType::ByZone);
    z->SortZone = u"650$ax"_s;
    const QStringList records = sixRecords();
    // Record 0 has two 650 fields, so it makes two entries. Record 2 has none and adds nothing.
    z->AddRecordToDisplayList(records[0], {}, {}, 0); // two 650 fields
    z->AddRecordToDisplayList(records[2], {}, {}, 2); // none
    ASSERT_EQ(z->RecordList.Count(), 2);
    EXPECT_EQ(z->GetRecord(0)->Author(), u"Cats -- Behavior"_s);
    // The first entry of a record carries NbDoc 2, one per heading. The extra entry made for the
    // second value has NbDoc 0 and the same BibID "r1".
    EXPECT_EQ(z->GetRecord(0)->NbDoc, 2);
    EXPECT_EQ(z->GetRecord(1)->Author(), u"Pets"_s);
    EXPECT_EQ(z->GetRecord(1)->NbDoc, 0); // a copy
    EXPECT_EQ(z->GetRecord(1)->BibID(), u"r1"_s);
    // The first entry holds all of the record's headings in SortValues; its second value is
    // "Pets".
    EXPECT_EQ(z->GetRecord(0)->SortValues[1], u"Pets"_s);

    // Conditions: the field counts only when its subfield begins with the value.
    struct Case
    {
        QString zone, condition, condition2;
        QStringList authors;
    };
    // The condition is a subfield code followed by "$" or a blank and a prefix. "x$Beh" keeps only
    // the 650 whose $x begins with "Beh". With two conditions both must hold, so "a$Cats" and
    // "x$Nothing" leave no entry.
    const QList<Case> cases = {
        {u"650$ax"_s, u"x$Beh"_s, u""_s, {u"Cats -- Behavior"_s}},
        {u"650$ax"_s, u"a Pe"_s, u""_s, {u"Pets"_s}},
        {u"650$ax"_s, u"a$Cats"_s, u"x$Nothing"_s, {}},
        {u"650$a"_s, u""_s, u""_s, {u"Cats"_s, u"Pets"_s}},
        {u"650"_s, u""_s, u""_s, {u"Cats Behavior"_s, u"Pets"_s}},
        {u"001"_s, u""_s, u""_s, {u"r1"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.zone + u' ' + c.condition).toStdString());
        auto y = component(TSortType::ByZone);
        y->SortZone = c.zone;
        y->SortCondition = c.condition;
        y->SortCondition2 = c.condition2;
        y->AddRecordToDisplayList(records[0], {}, {}, 0);
        QStringList authors;
        for (int i = 0; i < y->RecordList.Count(); ++i)
            authors.append(y->GetRecord(i)->Author());
        EXPECT_EQ(authors, c.authors);
    }
}

TEST(SetSort, ByZoneCallNumbersArePadded)
{
    auto z = component(TSortType::ByZone);
    z->SortZone = u"090$a"_s;
    z->SortCallNumber = true;
    for (const QString &callNumber : {u"QA 76.9"_s, u"QA 7.12"_s})
        z->DisplayRecord(0, crlf({u"001 x"_s, u"090    $a "_s + callNumber, u"245 10 $a T"_s}),
                         true, false);
    // With SortCallNumber, each number in the call number is padded to seven digits: "QA 76.9"
    // becomes "QA 0000076.0000009" and "QA 7.12" becomes "QA 0000007.0000012". So 7.12 sorts
    // before 76.9, where comparing the raw text would put "76" first.
    EXPECT_EQ(keys(*z), (QStringList{u"QA 0000007.0000012$T"_s, u"QA 0000076.0000009$T"_s}));
}

TEST(SetSort, LaterEqualKeyComesFirstUnlessDuplicatesAreRefused)
{
    const QString first = crlf({u"001 first"_s, u"245 10 $a Same title"_s});
    // The trailing full stop drops out of the key, so both records get the same key, "SAME TITLE".
    const QString second = crlf({u"001 second"_s, u"245 10 $a Same title."_s});
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "duplicates allowed" : "refused");
        auto z = component(TSortType::byTitle);
        z->SetDuplicates(allow);
        z->DisplayRecord(0, first, true, false);
        z->DisplayRecord(1, second, true, false);
        QStringList order;
        for (int i = 0; i < z->RecordList.Count(); ++i)
            order.append(z->GetRecord(i)->BibID());
        // When duplicates are allowed, the entry that came later sits before the earlier one. When
        // they are refused, the second record makes no entry.
        EXPECT_EQ(order,
                  allow ? QStringList({u"second"_s, u"first"_s}) : QStringList({u"first"_s}));
    }
}

TEST(SortListAgain, EveryEntryGetsTheKeyItWouldGetIfAddedNow)
{
    const QStringList records = sixRecords();
    const QString types = u"agamtc"_s;
    const auto fill = [&](TZ3950 &z) {
        for (int i = 0; i < records.size(); ++i) {
            z.HostName = i % 2 ? u"SITEB"_s : u"SITEA"_s;
            z.AddRecordToDisplayList(records[i], {},
                                     u"00000n"_s + types[i] + u"m a2200000 a 4500"_s, i);
        }
    };
    const auto headings = [](const TZ3950 &z) {
        QStringList out;
        for (int i = 0; i < z.RecordList.Count(); ++i)
            out << z.GetRecord(i)->Author();
        return out;
    };
    // The zone order makes one entry per value when entries are added; the
    // list sorted again keeps its entries.
    for (const TSortType before : {TSortType::byTitle, TSortType::ByYear, TSortType::BySite}) {
        // ByZone is left out of the target orders: adding records under it makes one entry per
        // heading, while sorting again keeps the entries the list already has.
        for (const TSortType order :
             {TSortType::byAuthor, TSortType::byAuthorTitle, TSortType::byTitle, TSortType::BySite,
              TSortType::ByHits, TSortType::ByYear, TSortType::ByDocument}) {
            SCOPED_TRACE(u"%1 then %2"_s.arg(int(before)).arg(int(order)).toStdString());
            auto added = component(order);
            fill(*added);
            auto again = component(before);
            fill(*again);
            // HostName is changed before sorting again. The BySite keys must still match those of
            // the added list, so each entry's stored site is used rather than the current one.
            again->HostName = u"ELSEWHERE"_s;
            again->SortResult = order;
            again->SortListAgain();
            EXPECT_EQ(keys(*again), keys(*added));
            EXPECT_EQ(headings(*again), headings(*added));
            // Sorting again leaves HostName as it was.
            EXPECT_EQ(again->HostName, u"ELSEWHERE"_s);
        }
    }
}

TEST(SortListAgain, EntriesOfEqualKeysKeepTheirOrder)
{
    auto z = component(TSortType::byAuthor);
    for (const QString &id : {u"a"_s, u"b"_s, u"c"_s})
        z->DisplayRecord(0, crlf({u"001 "_s + id, u"245 10 $a Same title"_s}), true, false);
    QStringList before;
    for (int i = 0; i < z->RecordList.Count(); ++i)
        before << z->GetRecord(i)->BibID();
    z->SortResult = TSortType::byTitle;
    z->SortListAgain();
    QStringList after;
    for (int i = 0; i < z->RecordList.Count(); ++i)
        after << z->GetRecord(i)->BibID();
    // Sorting again under an order where all keys are equal keeps the entries in the order they
    // already had.
    EXPECT_EQ(after, before);
}

// Only a record object that never held a record has no leader.
TEST(SetSort, ByDocumentWithoutALeaderTurnsToByAuthor)
{
    // Built without the helper and never fed a record, so the record object's leader is empty, as
    // the assertion checks.
    TZ3950 z;
    z.SortResult = TSortType::ByDocument;
    ASSERT_TRUE(z.Notice->Leader().isEmpty());
    const QString marc = crlf({u"001 x"_s, u"100 1  $a Author, An"_s, u"245 10 $a Title"_s});
    TRecord rec;
    rec.setMARC(marc);
    rec.setAuthor(u"Author, An"_s);
    // The first call finds no leader, so it switches the order to byAuthor and leaves this entry's
    // key empty.
    z.SetSort(rec);
    EXPECT_EQ(z.SortResult, TSortType::byAuthor);
    EXPECT_TRUE(rec.Sort().isEmpty());
    // The second call, now under byAuthor, builds the key from the author and from the 245 in the
    // entry's MARC.
    z.SetSort(rec);
    EXPECT_EQ(rec.Sort(), u"AUTHOR AN$TITLE"_s);
}

TEST(ReplaceLocationNumber, PutsTheNamesIntoTheItemLines)
{
    auto z = component();
    TRecord rec;
    // Here the item lines use "#" marks, and only the field after the tab is a location code; the
    // barcode "ZB12" is left alone.
    rec.setISBD(u"Title\r\n#BC: ZB12\t #ZB\t #QA 76\r\n#BC: 13\t #XX\r\n"_s);
    z->ReplaceLocationNumber(rec);
    // With no location codes, the text is left unchanged.
    EXPECT_EQ(rec.ISBD(), u"Title\r\n#BC: ZB12\t #ZB\t #QA 76\r\n#BC: 13\t #XX\r\n"_s);
    z->LocationCodes = {u"XX=Magazin"_s, u"ZB=Zentrale"_s};
    z->ReplaceLocationNumber(rec);
    // Each code gets its name from the list, whatever order the list is in.
    EXPECT_EQ(rec.ISBD(), u"Title\r\n#BC: ZB12\t #Zentrale\t #QA 76\r\n#BC: 13\t #Magazin\r\n"_s);
}

// ---------------------------------------------------------------------------
// Records made by yaz-marcdump, fields counted and ISBNs read by MARC::Record

TEST(AddRecordToList, FieldCountAndIsbnAgreeWithMarcRecord)
{
    // The test is skipped rather than failed when either tool is absent.
    if (!haveProgram(u"yaz-marcdump"_s) || !haveProgram(u"perl"_s))
        GTEST_SKIP() << "yaz-marcdump or perl is missing";
    // The MARCXML file is converted to ISO 2709, written to disk, and converted again into the
    // line format that the component reads.
    const ProgramResult iso =
        runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"marcxml"_s, u"-o"_s, u"marc"_s,
                                       dataPath(u"search/oracle_records.xml"_s)});
    ASSERT_EQ(iso.exitCode, 0) << iso.err.toStdString();
    writeFile(u"oracle.mrc"_s, iso.out);
    const ProgramResult text =
        runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"marc"_s, u"-o"_s, u"line"_s, u"oracle.mrc"_s});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    // Per record, the Perl script prints its field count as three digits and, after a tab, the
    // first defined $a of its 020 fields, or nothing. The field count from MARC::Record does not
    // include the leader.
    const ProgramResult oracle = runProgram(
        u"perl"_s, {u"-MMARC::File::USMARC"_s, u"-CS"_s, u"-e"_s,
                    u"my $f = MARC::File::USMARC->in($ARGV[0]);"
                    u"while (my $r = $f->next) {"
                    u"  my ($isbn) = grep { defined } map { $_->subfield('a') } $r->field('020');"
                    u"  printf \"%03d\\t%s\\n\", scalar($r->fields), $isbn // '';"
                    u"}"_s,
                    u"oracle.mrc"_s});
    ASSERT_EQ(oracle.exitCode, 0) << oracle.err.toStdString();
    const QStringList expected = QString::fromUtf8(oracle.out).split(u'\n', Qt::SkipEmptyParts);

    // No sort order is set, so the entries stay in file order and line up with the script's
    // output.
    auto z = std::make_unique<TZ3950>(); // unsorted: entries stay in file order
    const QStringList records =
        QString::fromUtf8(text.out).split(QRegularExpression(u"\n\\s*\n"_s), Qt::SkipEmptyParts);
    for (int i = 0; i < records.size(); ++i)
        z->AddRecordToDisplayList(records[i], {}, {}, i);
    ASSERT_EQ(z->RecordList.Count(), expected.size());
    // At least five records are required, so that the comparison below cannot pass on an almost
    // empty file.
    ASSERT_GE(expected.size(), 5);
    for (int i = 0; i < z->RecordList.Count(); ++i) {
        SCOPED_TRACE(i);
        const TRecord &rec = *z->GetRecord(i);
        // NbZones and ISBN are joined with a tab to match the format of each line the script
        // prints.
        EXPECT_EQ(rec.NbZones() + u'\t' + rec.ISBN(), expected[i]);
    }
}
