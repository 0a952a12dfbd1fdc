// A result list entry reads its fields from LoadEntryFields, the light
// reading of a record: on every kind of record they must be the fields the
// whole record model gives.

#include "record/UCustomNotice.h"

#include "platform/RtlText.h"
#include "support/PrintQt.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What an entry reads of the record object, one value a line.
QString entryFields(const TCustomNotice &n)
{
    // Flattens what a result list entry reads into one labelled value a line, with list fields
    // joined by '|'. Two notices then compare equal as strings only when every value matches, and
    // a failing check shows the line that differs.
    QStringList out{u"leader "_s + n.Leader(),
                    u"lines "_s + n.TextMARC().join(u'|'),
                    u"title "_s + n.title,
                    u"statement "_s + n.Responsability,
                    u"edition "_s + n.EdNew,
                    u"imprint "_s + n.Edition,
                    u"collation "_s + n.Collation,
                    u"review "_s + n.InReview,
                    u"notes "_s + n.Notes.join(u'|'),
                    u"isbn "_s + n.ISBN.join(u'|'),
                    u"call number "_s + n.OvraNumber,
                    u"year "_s + n.Year,
                    u"country "_s + n.Country,
                    u"language "_s + n.Lang};
    // Only the first series and the first author take part. The count checks keep object(0) from
    // being read on a record that has none, and such a record adds no line.
    if (n.Series.count() > 0)
        out << u"series "_s + n.Series.object(0)->Name490;
    if (n.Authors.count() > 0)
        out << u"author "_s + n.Authors.object(0)->theZone + u' ' + n.Authors.object(0)->Name;
    // Every item adds one line, so if the two readings hold different numbers of items, their
    // strings differ in length.
    for (const auto &entry : n.Items) {
        const TItem &item = *entry.object;
        out << u"item "_s + item.ItemBarcode + u' ' + item.LocationNumber + u' ' + item.CallNumber +
                   u' ' + item.SecondCallNumber;
    }
    // Positional values read from the lines themselves.
    int position = 0;
    // The same position variable, starting at zero, goes to all four calls in the same tag order
    // for both notices, so both are read under the same conditions.
    for (const QString &tag : {u"260"_s, u"264"_s, u"830"_s, u"020"_s})
        out << tag + u"$a "_s + n.ExtractValueFromNotice(tag, u"a"_s, {}, {}, position);
    return out.join(u'\n');
}

// A named record: the trace name labels failures, and the lines go unchanged to both readings.
struct Case
{
    const char *name;
    QStringList lines;
};

// A complete 008 line, used as is by the first case and with text after it by the last.
const QString k008 = u"008 980101s1998    fr            000 0 fre d"_s;

// The cases include a full record and one with no title, author or 008. Others have repeated tags,
// an author only on a late 700 line, 949 and 980 item lines, a 130 heading, an LDR line, and 008
// lines of the wrong length.
const Case kCases[] = {
    {"MARC 21 book",
     {u"001 123"_s, k008, u"020    $a 978-2-07-036822-8 (br.)"_s, u"035    $a (OCoLC)42"_s,
      u"100 1  $a Camus, Albert, $d 1913-1960 $e auteur $0 ark:/1"_s,
      u"245 14 $a The stranger / $c Albert Camus ; transl. by M. Ward"_s, u"250    $a 2nd ed."_s,
      u"260    $a [Paris] : $b Gallimard, $c 1998"_s, u"300    $a 185 p. ; $c 18 cm"_s,
      u"490 1  $a Folio ; $v 2"_s, u"500    $a First note"_s, u"520    $a Summary"_s,
      u"521    $a Audience"_s, u"600 10 $a Meursault $x Fiction"_s,
      u"700 1  $a Ward, Matthew $e transl."_s, u"830  0 $a Folio ; $v 2"_s}},
    {"no title, no author, no 008", {u"001 7"_s, u"300    $a 1 vol."_s}},
    {"repeated fields",
     {u"020    $a 0-19-852663-6"_s, u"020    $a 978-0-19-852663-6"_s,
      u"245 00 $a One $n Part 2, $p The part / $c me"_s, u"246 1  $a Other title"_s,
      u"264  0 $a Nowhere"_s, u"264  1 $a Lyon : $b Pub, $c 2001"_s, u"260    $a Paris"_s,
      u"490 0  $a First series"_s, u"490 0  $a Second series"_s, u"500    $a A"_s, u"500    $a A"_s,
      u"525    $a B"_s, u"580    $a In review"_s, u"710 2  $a Body $e issuer"_s,
      u"711 2  $a Meeting"_s, u"800 1  $a Series author"_s}},
    {"author found late",
     {u"245 00 $a Anonymous work"_s, u"650  0 $a Subject"_s, u"773 0  $t Host"_s,
      u"810 2  $a Series body"_s, u"700 1  $a Later, Person"_s}},
    {"items",
     {u"245 00 $a Held"_s, u"949    $a BC1 $b LOC $c 12 A $d 12 B"_s, u"980 2  $a 123"_s,
      u"949    $a BC2 $b LOC2"_s}},
    {"group heading by a title",
     {u"130 0  $a Bible. $l French"_s, u"245 10 $a La Bible"_s, u"041 1  $a fre $h heb"_s}},
    {"leader line",
     {u"LDR 00000cas a2200000 a 4500"_s, u"022    $a 1234-5678"_s, u"245 00 $a Journal"_s,
      u"362 0  $a Vol. 1-"_s}},
    // An 008 short of its 40 characters reads blanks where it ends; a
    // heading of a tag outside the usual ones; a note that is only its code.
    {"short 008, odd heading tag, empty note",
     {u"008 990101s1999    s"_s, u"199 1  $a Odd, Tag"_s, u"245 00 $a Short"_s, u"500    $a"_s}},
    {"008 cut in its date, one note",
     {u"008 990101s19"_s, u"245 00 $a Cut"_s, u"500    $a Only note"_s}},
    {"008 longer than its 40 characters",
     {k008 + u" extra"_s, u"110 2  $a Body"_s, u"245 00 $a Long"_s, u"500    $a"_s,
      u"500    $a Second"_s}},
};

TEST(LoadEntryFields, GivesTheFieldsOfTheWholeModel)
{
    // Each case builds three notices from the same lines and gives each the same leader first.
    // entryFields reads Leader(), so the comparison must not differ on it.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TCustomNotice whole;
        whole.SetLeader(u"00000nam a2200000 a 4500"_s);
        // LoadNoticeFromMarc is the full reading, and the light reading is checked against it.
        whole.LoadNoticeFromMarc(c.lines);
        TCustomNotice entry;
        entry.SetLeader(u"00000nam a2200000 a 4500"_s);
        entry.LoadEntryFields(c.lines);
        EXPECT_EQ(entryFields(entry), entryFields(whole));
        // Told that no line holds a line end, it reads the same.
        TCustomNotice told;
        told.SetLeader(u"00000nam a2200000 a 4500"_s);
        told.LoadEntryFields(c.lines, false);
        EXPECT_EQ(entryFields(told), entryFields(whole));
    }
}

// A line holding line ends of its own is split where it breaks, as the whole
// model splits it.
TEST(LoadEntryFields, SplitsALineThatHoldsLineEnds)
{
    // The second line holds a CRLF break and the third a bare LF break, so both kinds of line end
    // must be split.
    const QStringList lines = {u"001 1"_s, u"245 10 $a Title\r\n250    $a 2nd ed."_s,
                               u"260    $a Paris\n300    $a 10 p."_s};
    TCustomNotice whole;
    whole.LoadNoticeFromMarc(lines);
    TCustomNotice entry;
    // Here true is passed, the opposite of the hint given in the first test.
    entry.LoadEntryFields(lines, true);
    EXPECT_EQ(entryFields(entry), entryFields(whole));
    // Three input lines give five: the 001 stays one line and each of the other two splits in two,
    // so 1 + 2 + 2.
    EXPECT_EQ(entry.TextMARC().size(), 5);
    // These two values come from pieces that sat after a break inside another line, so each piece
    // is read as a line of its own tag.
    EXPECT_EQ(entry.EdNew, u"2nd ed."_s);
    EXPECT_EQ(entry.Collation, u"10 p."_s);
}

// The fields that are read from pieces of the lines, as the whole model
// gives them: marks, parts, numbers and codes in the places where a piece
// ends or begins.
QString wholeFields(const TCustomNotice &n)
{
    // Unlike entryFields, this lists values built from pieces of subfields: the nonfiling count,
    // part number and title, record id and second year. It also reads every series and every
    // author, not just the first.
    QStringList out{u"title "_s + n.title,
                    u"nonfiling "_s + QString::number(n.TitleTri),
                    u"statement "_s + n.Responsability,
                    u"part "_s + n.LevelNumber + u" / "_s + n.LevelTitle,
                    u"edition "_s + n.EdNew,
                    u"imprint "_s + n.Edition,
                    u"collation "_s + n.Collation,
                    u"call number "_s + n.OvraNumber,
                    u"id "_s + n.BibID,
                    u"008 "_s + n.Tag008 + u'|',
                    u"years "_s + n.Year + u' ' + n.Year2,
                    u"country "_s + n.Country + u" language "_s + n.Lang,
                    u"notes "_s + n.Notes.join(u'|'),
                    u"other "_s + n.OtherZones.join(u'|'),
                    u"review "_s + n.InReview + u" index "_s + n.ReviewIndex,
                    u"isbn "_s + n.ISBN.join(u'|')};
    for (const auto &entry : n.Series) {
        const TSerie &serie = *entry.object;
        out << u"series "_s + serie.Name490 + u'|' + serie.Name830 + u'|' + serie.NumberString +
                   u'|' + serie.NumberInt + u'|' + serie.Tri;
    }
    for (const auto &entry : n.Authors) {
        const TAuthor &author = *entry.object;
        out << u"author "_s + author.theZone + u'|' + author.Types + u'|' + author.Name + u'|' +
                   author.Marc + u'|' + author.Fonction;
    }
    return out.join(u'\n');
}

TEST(LoadNoticeFromMarc, FieldsReadFromPiecesOfTheLines)
{
    // Each golden case pairs record lines with the exact text wholeFields must give, so any change
    // in how a piece is cut shows as a line diff.
    struct Golden
    {
        const char *name;
        QStringList lines;
        QString expected;
    };
    // Worked values: '245 13' gives nonfiling 3, '<<La>> vie' loses its marks to 'La vie', and
    // '8'' becomes '8°'. '001 00042a' gives id '42a' without leading zeros, and the 035 number is
    // cut to ten digits after '(OCoLC)'. A 245 holding only '1', or with no $a, gives the title
    // '---'.
    const Golden cases[] = {
        {"marks and parts",
         {u"001 00042a"_s, u"008 990101s1998    fr"_s,
          u"035    $a (OCoLC)123456789012345678901234"_s,
          u"245 13 $a <<La>> vie $n Part 2, $p The part / $c by $n someone $p else /"_s,
          u"300    $a 12 p. ; $c 8' "_s, u"490 1  $a Folio ; $v 12"_s,
          u"830  0 $a Folio $v no 12"_s, u"100 1  $0 ark:/1 $a Dupont, Jean, $e ed. $4 edt"_s},
         u"title La vie\n"
         u"nonfiling 3\n"
         u"statement by\n"
         u"part Part 2 / The part\n"
         u"edition \n"
         u"imprint \n"
         u"collation 12 p. ; 8°\n"
         u"call number (OCoLC)1234567890\n"
         u"id 42a\n"
         u"008 990101s1998    fr                       |\n"
         u"years 1998     \n"
         u"country fr language \n"
         u"notes \n"
         u"other \n"
         u"review  index \n"
         u"isbn \n"
         u"series Folio|Folio|12|no 12|0\n"
         u"author 100|Personne|Dupont, Jean,|$a Dupont, Jean,|ed. $4 edt"_s},
        {"short and bare lines",
         {u"008 x"_s, u"245 1"_s, u"245 10"_s, u"250   "_s, u"260    Paris"_s,
          u"264  1 $a Lyon :"_s, u"300    $a 8'"_s, u"110 2  Body $e host"_s, u"700 1  $e only"_s},
         u"title ---\n"
         u"nonfiling 0\n"
         u"statement \n"
         u"part  / \n"
         u"edition \n"
         u"imprint Lyon :\n"
         u"collation 8°\n"
         u"call number \n"
         u"id \n"
         u"008 x                                       |\n"
         u"years          \n"
         u"country  language \n"
         u"notes \n"
         u"other \n"
         u"review  index \n"
         u"isbn \n"
         u"author 110|Collectivité|Body|Body|host\n"
         u"author 700|Personne|||only"_s},
        {"line ends and non-Latin",
         {u"245 00 $a Мир >> и << война $c Толстой\r"_s, u"500    $a Note\r\n"_s,
          u"490 0  $a Серия ; $v 3 ;"_s, u"580    $a Ame\u0301lie"_s, u"773 0  $t Host $g 12"_s,
          u"003 FR"_s},
         u"title Мир  и  война\n"
         u"nonfiling 0\n"
         u"statement Толстой\n"
         u"part  / \n"
         u"edition \n"
         u"imprint \n"
         u"collation \n"
         u"call number \n"
         u"id \n"
         u"008 |\n"
         u"years  \n"
         u"country  language \n"
         u"notes Note\n"
         u"other 003 FR\n"
         u"review Amélie index Host $g 12\n"
         u"isbn \n"
         u"series Серия||3 ;||"_s},
        {"ISBNs with and without qualifiers",
         {u"020    $a 9782070368228 (br.)"_s, u"020    $a 207036822X :"_s, u"020    $a 123x"_s,
          u"020    $a ISBN 2-07-036822-X, $q br."_s, u"020    $z 123 $a 456."_s,
          u"020    $a 97820\t(br.)"_s, u"020    $q br."_s},
         u"title ---\n"
         u"nonfiling 0\n"
         u"statement \n"
         u"part  / \n"
         u"edition \n"
         u"imprint \n"
         u"collation \n"
         u"call number \n"
         u"id \n"
         u"008 |\n"
         u"years  \n"
         u"country  language \n"
         u"notes \n"
         u"other \n"
         u"review  index \n"
         u"isbn 9782070368228|207036822X|123X|207036822X|456|97820\t(BR)"_s},
    };
    for (const Golden &c : cases) {
        SCOPED_TRACE(c.name);
        TCustomNotice whole;
        whole.SetLeader(u"00000nam a2200000 a 4500"_s);
        whole.LoadNoticeFromMarc(c.lines);
        // In the ISBN case, a qualifier in parentheses or after ':' goes, and so do 'ISBN' and
        // hyphens. A final x becomes X, a trailing '.' is dropped, $z is not taken, and a line of
        // only $q adds nothing.
        EXPECT_EQ(wholeFields(whole), c.expected);
        // The entry reads the same of what it reads.
        TCustomNotice entry;
        entry.SetLeader(u"00000nam a2200000 a 4500"_s);
        entry.LoadEntryFields(c.lines);
        // The light reading is then held to the whole reading on the same lines, so these
        // piece-level edge cases cover it too.
        EXPECT_EQ(entryFields(entry), entryFields(whole));
    }
}

// Titles and headings whose marks stand in odd places: the values were
// given by the reading that searched for each mark on its own.
TEST(LoadNoticeFromMarc, TitlesAndHeadingsWithMarksInOddPlaces)
{
    struct Case
    {
        QString line;
        QString expected;
    };
    // A title: title|statement|part number|part title|nonfiling characters.
    const Case titles[] = {
        {u"245 10 $c Before $a Title / $c After"_s, u"Title|After|||0"_s},
        {u"245 10 T $c R"_s, u"T|R|||0"_s},
        {u"245 10 $c Only"_s, u"---|Only|||0"_s},
        {u"245 10 $a A $$c B"_s, u"A|B|||0"_s},
        {u"245 14 $a The T $n 1, $p Part / $c R $n 2"_s, u"The T|R|1|Part|4"_s},
        {u"245 10 $a <<Le>> titre $c x"_s, u"Le titre|x|||0"_s},
        {u"245 10 $a A $b B / $c C $c D"_s, u"A B|C D|||0"_s},
        {u"245 10 T $"_s, u"T||||0"_s},
        {u"245 10 $a T $c"_s, u"T||||0"_s},
        {u"245 10 $b x $a y $c z"_s, u"y|z|||0"_s},
        {u"245 1  x $a $c $a y $c z $n 3"_s, u"---|y z||$n 3|1"_s},
        {u"245 10 $a >>T<< $c"_s, u"T||||0"_s},
    };
    // Worked values: '$a A $b B / $c C $c D' joins $b into the title and repeated $c into the
    // statement, giving 'A B' and 'C D'. Leading text with no $a is taken as the title, and a line
    // with no $a text gives '---'. A $b or $c before $a is passed over, '<<' and '>>' marks are
    // dropped, and '245 14 $a The T' gives nonfiling 4.
    for (const Case &c : titles) {
        SCOPED_TRACE(c.line.toStdString());
        TCustomNotice n;
        n.LoadNoticeFromMarc({c.line});
        EXPECT_EQ(QStringList({n.title, n.Responsability, n.LevelNumber, n.LevelTitle,
                               QString::number(n.TitleTri)})
                      .join(u'|'),
                  c.expected);
        TCustomNotice entry;
        entry.LoadEntryFields({c.line});
        // The light reading is held only to title and statement: section(u'|', 0, 1) takes the
        // first two fields of the expected text.
        EXPECT_EQ(entry.title + u'|' + entry.Responsability, c.expected.section(u'|', 0, 1));
    }
    // A heading: name|MARC text|function|tag.
    const Case headings[] = {
        {u"100 1  $e ed. $a Name, X"_s, u"Name, X|$a Name, X||100"_s},
        {u"100 1  $0 x $a N"_s, u"N|$a N||100"_s},
        {u"100 1  Lead $a X, Y $e aut."_s, u"X, Y|$a X, Y|aut.|100"_s},
        {u"100 1  $a N $4 aut $e ed."_s, u"N|$a N|ed.|100"_s},
        {u"700 1  $a N, $d 1900- $0 (x)123"_s, u"N, 1900-|$a N, $d 1900-||700"_s},
        {u"110 2  $b Sub $a Body $3 x"_s, u"Body|$a Body||110"_s},
        {u"100 1  $a"_s, u"|$a||100"_s},
        {u"100 1  $a$aX"_s, u"aaX|$a$aX||100"_s},
    };
    // Worked values: $e or $4 before $a is not taken as the function, while an $e after it is. $d
    // joins the name, giving 'N, 1900-', and $0, $3 and $b stay out of the MARC text. The tag goes
    // to theZone, and '$a$aX' with no blanks gives the name 'aaX'.
    for (const Case &c : headings) {
        SCOPED_TRACE(c.line.toStdString());
        TCustomNotice n;
        n.LoadNoticeFromMarc({c.line});
        // ASSERT stops the case before object(0) is read when no heading was made.
        ASSERT_EQ(n.Authors.count(), 1);
        const TAuthor &author = *n.Authors.object(0);
        EXPECT_EQ(
            QStringList({author.Name, author.Marc, author.Fonction, author.theZone}).join(u'|'),
            c.expected);
    }
}

} // namespace
