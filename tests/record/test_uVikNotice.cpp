// The site rule set of the record object: profile loading, the conversion of
// a record by a site's rules, and the small services of the class.

#include "platform/ClientDataSet.h"
#include "platform/RtlText.h"
#include "record/uVikNotice.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Drives TVikNotice through its site profile table and its conversion of records. addProfile
// declares the table's columns on first use and appends one row per site; transform loads a record
// with setTextMARC and then runs Transform for that site. Each test checks the lines returned, the
// record the notice then holds, and any messages a RecordingMessageSink catches. Most tests set
// FieldsToAccept from kAccepted first, because without it every field is kept and a message is
// raised. Other tests cover LoadConfig's keys and values, indicator positions, marks before
// subfields, place and item tables, configuration files and module paths.
const QStringList kProfileColumns = {u"HOSTNAME"_s,
                                     u"Description"_s,
                                     u"URL"_s,
                                     u"FORMAT"_s,
                                     u"LANGUAGE"_s,
                                     u"COUNTRY"_s,
                                     u"LABELFROM"_s,
                                     u"LABELTO"_s,
                                     u"SubfieldSeparator"_s,
                                     u"Separator"_s,
                                     u"LabelsToChange"_s,
                                     u"FieldsToAdd"_s,
                                     u"FieldsToReplace"_s,
                                     u"FieldsToIgnore"_s,
                                     u"FieldsToDelete"_s,
                                     u"SubFieldCodeToDelete"_s,
                                     u"WordsToChange"_s,
                                     u"AUTHOR"_s,
                                     u"COAUTHOR"_s,
                                     u"TITLE"_s,
                                     u"EDITION"_s,
                                     u"YEAR"_s,
                                     u"COLLATION"_s,
                                     u"EDNEW"_s,
                                     u"SERIES"_s,
                                     u"NOTES"_s,
                                     u"ISBN"_s,
                                     u"THESIS"_s,
                                     u"ORIGINALTITLE"_s};

using Columns = QHash<QString, QString>;

// Declares every kProfileColumns name as a string field the first time the table is not active,
// then appends a row whose HOSTNAME is host and whose named columns get the given values. A second
// call on the same notice adds another row to the same table.
void addProfile(TVikNotice &notice, const QString &host, const Columns &columns)
{
    TClientDataSet &table = *notice.CfgTable();
    // Declaring the columns and CreateDataSet run once per table, because after that the table is
    // active and later calls only add rows.
    if (!table.Active()) {
        QList<TFieldDef> defs;
        for (const QString &name : kProfileColumns)
            defs.append(TFieldDef{name, TFieldType::String, 0, 0});
        table.DeclareFields(defs);
        table.CreateDataSet();
    }
    table.Append();
    table.FieldByName(u"HOSTNAME"_s).SetAsString(host);
    for (auto it = columns.begin(); it != columns.end(); ++it)
        table.FieldByName(it.key()).SetAsString(it.value());
    table.Post();
}

// 008 data of 40 characters: entered 201231, single date 1999, France, French.
const QString k008 = u"201231s1999    fr "_s + QString(17, u' ') + u"fre d"_s;
// The tags most tests accept. 856 is among them, so its loss in the range test comes from the
// range, not from this list.
const QStringList kAccepted = {u"001"_s, u"008"_s, u"020"_s, u"035"_s, u"041"_s, u"049"_s,
                               u"100"_s, u"110"_s, u"245"_s, u"260"_s, u"300"_s, u"490"_s,
                               u"500"_s, u"650"_s, u"651"_s, u"700"_s, u"830"_s, u"856"_s};

// Loads input into the notice, then converts a copy of it for host "SITE" and returns the
// converted lines. Tests compare notice.TextMARC() with the result, which shows that Transform
// leaves the converted record in the notice.
QStringList transform(TVikNotice &notice, const QStringList &input)
{
    notice.setTextMARC(input); // the caller loads the record before converting it
    QStringList lines = input;
    notice.Transform(u"SITE"_s, lines);
    return lines;
}

// One row of the site rules table: a trace name, the profile columns for "SITE", the record lines,
// and the lines expected after Transform.
struct TransformCase
{
    const char *name;
    Columns columns;
    QStringList input;
    QStringList expected;
};

// Keeps the last text set, so the test can read back the language and country that LoadConfig
// shows.
class StubBox : public ITextBox
{
public:
    void setText(const QString &text) override { value = text; }
    QString value;
};

// A memo whose lines live in content, for Load to read.
class StubMemo : public IRecordMemo
{
public:
    QStringList lines() const override { return content; }
    void setLines(const QStringList &lines) override { content = lines; }
    QStringList content;
};

} // namespace

TEST(VikNoticeTransform, SiteRulesTable)
{
    // The same layout as k008 with its 17 blanks as '|'. In the separator case the 008 must keep
    // every '|', while '|' in 245 becomes '$'.
    const QString k008Fill = u"201231s1999    fr "_s + QString(17, u'|') + u"fre d"_s;
    // '#' in a LabelsToChange pattern matches a blank indicator. A 700 becomes 100 only when the
    // record has no 100 and 245 $c names the same person, and 245's first indicator then becomes
    // 1. In '500=500*a=b,c=d%e@f', $a and $c are renamed, $e goes with its text and $f loses only
    // its mark. Indicator repair gives 245 the count 3 for 'Le '.
    const QList<TransformCase> cases = {
        {"words to delete",
         {{u"FieldsToDelete"_s, u"[Texte imprimé]"_s}},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Titre [Texte imprimé]"_s,
          u"500    $a Note [Texte imprimé] finale"_s},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Titre"_s, u"500    $a Note  finale"_s}},
        {"650 #0 becomes 651 #0, a 650 _7 stays",
         {{u"LabelsToChange"_s, u"650 #0=651 #0*%@"_s}},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Titre"_s, u"650  0 $a Paris"_s,
          u"650  7 $a Lyon $2 rameau"_s},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Titre"_s, u"650  7 $a Lyon $2 rameau"_s,
          u"651  0 $a Paris"_s}},
        {"700 becomes the main entry named in 245 $c",
         {{u"LabelsToChange"_s, u"700 1#=100 1#*%@"_s}},
         {u"001 123"_s, u"008 "_s + k008, u"245 00 $a Titre / $c Jean Dupont"_s,
          u"700 1  $a Dupont, Jean"_s},
         {u"001 123"_s, u"008 "_s + k008, u"100 1  $a Dupont, Jean"_s,
          u"245 10 $a Titre / $c Jean Dupont"_s}},
        {"700 stays when the record has a 100",
         {{u"LabelsToChange"_s, u"700 1#=100 1#*%@"_s}},
         {u"001 123"_s, u"008 "_s + k008, u"100 1  $a Martin, Paul"_s,
          u"245 00 $a Titre / $c Jean Dupont"_s, u"700 1  $a Dupont, Jean"_s},
         {u"001 123"_s, u"008 "_s + k008, u"100 1  $a Martin, Paul"_s,
          u"245 00 $a Titre / $c Jean Dupont"_s, u"700 1  $a Dupont, Jean"_s}},
        {"700 stays when 245 $c names someone else",
         {{u"LabelsToChange"_s, u"700 1#=100 1#*%@"_s}},
         {u"001 123"_s, u"008 "_s + k008, u"245 00 $a Titre / $c Paul Martin"_s,
          u"700 1  $a Dupont, Jean"_s},
         {u"001 123"_s, u"008 "_s + k008, u"245 00 $a Titre / $c Paul Martin"_s,
          u"700 1  $a Dupont, Jean"_s}},
        {"subfield renames, deletes and mark drops",
         {{u"LabelsToChange"_s, u"500=500*a=b,c=d%e@f"_s}},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Titre"_s,
          u"500    $a One $c Two $e Three $f Four"_s},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Titre"_s, u"500    $b One $d Two Four"_s}},
        {"650=$2$0 drops those subfields of 650 only",
         {{u"SubFieldCodeToDelete"_s, u"650=$2$0"_s}},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Titre $0 garde"_s,
          u"650  7 $a Lyon $2 rameau $0 123"_s, u"650  7 $2 rameau $0 x"_s,
          u"651  7 $a France $2 rameau"_s},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Titre $0 garde"_s, u"650  7 $a Lyon"_s,
          u"651  7 $a France $2 rameau"_s}},
        {"041 codes run together are split",
         {},
         {u"001 123"_s, u"008 "_s + k008, u"041 0  $a fregerita"_s, u"041 0  $a fre"_s,
          u"245 10 $a Titre"_s},
         {u"001 123"_s, u"008 "_s + k008, u"041    $a fre $a ger $a ita"_s, u"041 0  $a fre"_s,
          u"245 10 $a Titre"_s}},
        {"indicator repair",
         {},
         {u"001 123"_s, u"008 "_s + k008, u"100    $a Dupont, Jean"_s, u"110    $a Société X"_s,
          u"245    $a Le titre"_s, u"490    $a Folio"_s, u"700    $a Hugo"_s, u"830  0 $a Folio"_s},
         {u"001 123"_s, u"008 "_s + k008, u"100 1  $a Dupont, Jean"_s, u"110 2  $a Société X"_s,
          u"245 13 $a Le titre"_s, u"490 1  $a Folio"_s, u"700 0  $a Hugo"_s,
          u"830  0 $a Folio"_s}},
        {"words to change, fields to replace, fields to ignore",
         {{u"WordsToChange"_s, u"[s.n.]=[éditeur inconnu]&p.#=pages "_s},
          {u"FieldsToReplace"_s, u"300    $a 1 vol."_s},
          {u"FieldsToIgnore"_s, u"650  7"_s}},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Titre"_s,
          u"260    $a Paris : $b [s.n.], $c 1999"_s, u"300    $a 93 p. : $b ill."_s,
          u"500    $a 93 p. de texte"_s, u"650  7 $a Lyon"_s},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Titre"_s,
          u"260    $a Paris : $b [éditeur inconnu], $c 1999"_s, u"300    $a 1 vol."_s,
          u"500    $a 93 pages de texte"_s}},
        {"site separator | turns into $ outside control fields",
         {{u"SubfieldSeparator"_s, u"|"_s}},
         {u"001 123"_s, u"008 "_s + k008Fill, u"245 10 |a Titre |b sous-titre"_s},
         {u"001 123"_s, u"008 "_s + k008Fill, u"245 10 $a Titre $b sous-titre"_s}},
        {"marks, guillemets, tabs and blank spacing",
         {},
         {u"001 123"_s, u"008 "_s + k008, u">245 10 $a <<Le>> titre;sous-titre"_s,
          u"500    $a Note\tTAB$bX"_s},
         {u"001 123"_s, u"008 "_s + k008, u"245 10 $a Le titre ; sous-titre"_s,
          u"500    $a Note TAB $b X"_s}},
    };

    // Each case gets a fresh notice and sink, so no rules or messages pass from one case to the
    // next.
    for (const TransformCase &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::RecordingMessageSink sink;
        TVikNotice notice;
        notice.FieldsToAccept = kAccepted;
        addProfile(notice, u"SITE"_s, c.columns);
        // Lines come back ordered by tag, which is why the new 651 follows the 650 _7 and the new
        // 100 comes before 245.
        EXPECT_EQ(transform(notice, c.input), c.expected);
        EXPECT_EQ(notice.TextMARC(), c.expected);
        // Any message fails the case and is printed with it.
        EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(u'\n').toStdString();
    }
}

TEST(VikNoticeTransform, BibIdMacroAndBuilt008)
{
    // The fixed date becomes the first six data characters of the built 008.
    testsupport::FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    // '&' separates FieldsToAdd entries, so '#SCRIPTFILE=T_x.xml' is a second entry and must not
    // reach the record; @BIBID@ takes the 001 value.
    const Columns columns = {{u"FieldsToAdd"_s, u"035    $a (SITE)@BIBID@&#SCRIPTFILE=T_x.xml"_s}};
    {
        TVikNotice notice;
        notice.FieldsToAccept = kAccepted;
        addProfile(notice, u"SITE"_s, columns);
        const QStringList out = transform(
            notice, {u"001 123"_s, u"245 10 $a Titre"_s, u"260    $a Paris : $b Seuil, $c 1999"_s});
        EXPECT_TRUE(out.contains(u"035    $a (SITE)123"_s)) << out.join(u'\n').toStdString();
        EXPECT_FALSE(out.join(u'\n').contains(u"SCRIPTFILE"_s));
        // The input had no 008, so one is built with 44 characters: '008 ' and 40 data characters
        // starting with today's date and carrying the 260 year 1999.
        const QStringList built = out.filter(QRegularExpression(u"^008 "_s));
        ASSERT_EQ(built.size(), 1);
        EXPECT_EQ(built.first().size(), 44);
        EXPECT_TRUE(built.first().startsWith(u"008 240305"_s)) << built.first().toStdString();
        EXPECT_EQ(rtl::Copy(built.first(), 4 + 8, 4), u"1999"_s);
    }
    {
        // Without a 001 the added 035 that uses @BIBID@ is left out entirely, and the macro text
        // appears nowhere.
        TVikNotice notice;
        notice.FieldsToAccept = kAccepted;
        addProfile(notice, u"SITE"_s, columns);
        const QStringList out =
            transform(notice, {u"245 10 $a Titre"_s, u"260    $a Paris : $b Seuil, $c 1999"_s});
        EXPECT_TRUE(out.filter(QRegularExpression(u"^035"_s)).isEmpty())
            << out.join(u'\n').toStdString();
        EXPECT_FALSE(out.join(u'\n').contains(u"@BIBID@"_s));
    }
}

TEST(VikNoticeTransform, LabelRangeDropsOtherLines)
{
    TVikNotice notice;
    notice.FieldsToAccept = kAccepted;
    // LABELFROM and LABELTO keep tags 020 to 700, so LDR, 001 and 856 are dropped even though 856
    // is accepted.
    addProfile(notice, u"SITE"_s, {{u"LABELFROM"_s, u"020"_s}, {u"LABELTO"_s, u"700"_s}});
    const QStringList out =
        transform(notice, {u"LDR 00000nam a2200000 i 4500"_s, u"001 123"_s, u"008 "_s + k008,
                           u"245 10 $a Titre"_s, u"856 4  $u http://example.org/"_s});
    QStringList tags;
    for (const QString &line : out)
        tags.append(line.left(3));
    // The 008 was outside the range too, so a new one is built.
    EXPECT_EQ(tags, (QStringList{u"008"_s, u"245"_s}));
}

TEST(VikNoticeTransform, DateMacro)
{
    testsupport::FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    TVikNotice notice;
    notice.FieldsToAccept = kAccepted;
    // The added line gets @DATE@ expanded with the fixed clock's date.
    addProfile(notice, u"SITE"_s, {{u"FieldsToAdd"_s, u"500    $a Converted @DATE@"_s}});
    const QStringList out = transform(notice, {u"001 1"_s, u"008 "_s + k008, u"245 10 $a T"_s});
    EXPECT_TRUE(out.contains(u"500    $a Converted 20240305"_s)) << out.join(u'\n').toStdString();
}

TEST(VikNoticeTransform, SiteWithoutProfileRowRunsWithoutRules)
{
    testsupport::RecordingMessageSink sink;
    TVikNotice notice;
    notice.FieldsToAccept = kAccepted;
    addProfile(notice, u"SITE"_s,
               {{u"LabelsToChange"_s, u"650 #0=651 #0*%@"_s}, {u"FORMAT"_s, u"2"_s}});
    QStringList keys;
    // Loading SITE first fills LabelsToChange and FormatMarc, so the conversion for "OTHER" has to
    // clear them.
    notice.LoadConfig(u"SITE"_s, keys);
    EXPECT_EQ(notice.FormatMarc, 2);

    const QStringList input = {u"001 1"_s, u"008 "_s + k008, u"245 10 $a T"_s,
                               u"650  0 $a Paris"_s};
    // The record comes back unchanged in both rounds for a host with no profile row, and the two
    // rounds raise only one message between them.
    for (int round = 0; round < 2; ++round) {
        QStringList lines = input;
        notice.Transform(u"OTHER"_s, lines);
        EXPECT_EQ(lines, input);
    }
    EXPECT_TRUE(notice.LabelsToChange.isEmpty());
    EXPECT_EQ(notice.FormatMarc, 0);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().first().contains(u"OTHER"_s));
}

TEST(VikNoticeRules, UnreadableProfileTableIsSaid)
{
    testsupport::RecordingMessageSink sink;
    // Bytes that make no readable table, written to the file name the notice's table is then
    // pointed at.
    testsupport::writeFile(u"halvik.cds"_s, QByteArray("\x96\x19\xE0\xBD\x01\x00\x00\x00", 8));
    TVikNotice notice;
    notice.CfgTable()->SetFileName(u"halvik.cds"_s);
    // A rule set before the call must be cleared by the failed load.
    notice.LabelsToChange = {u"650 #0=651 #0*%@"_s};
    QStringList keys;
    EXPECT_EQ(notice.LoadConfig(u"SITE"_s, keys), QString());
    EXPECT_TRUE(notice.LabelsToChange.isEmpty());
    // keys still holds 12 entries, the same count a successful load gives, though no value was
    // read.
    EXPECT_EQ(keys.size(), 12);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().first().contains(u"halvik.cds"_s))
        << sink.messages().first().toStdString();
}

TEST(VikNoticeTransform, WithoutAcceptedFieldsEveryFieldIsKeptAndSaid)
{
    testsupport::RecordingMessageSink sink;
    TVikNotice notice;
    // No FieldsToAccept is set, so every field, 999 included, is kept as it was.
    addProfile(notice, u"SITE"_s, {});
    const QStringList input = {u"001 1"_s, u"008 "_s + k008, u"245 10 $a T"_s,
                               u"999    $a local"_s};
    EXPECT_EQ(transform(notice, input), input);
    // The second conversion raises no further message.
    EXPECT_EQ(transform(notice, input), input);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().first().contains(u"FieldsToAccept.txt"_s));
}

// Records without the usual layout must come through without reading or
// writing outside a text (the sanitizer builds run this).
TEST(VikNoticeTransform, OddRecordsAndFormats)
{
    // Records with lines that are too short, no blank between tag and indicators, bare marks,
    // empty lines and a lone '$'.
    const QList<QStringList> records = {
        {u"001 x"_s},
        {u"245"_s},
        {u"001 x"_s, u"245"_s},
        {u"245 10 Title without marks"_s, u"100 Name"_s},
        {u"LDR"_s, u""_s, u"  "_s, u"0"_s, u"$"_s, u"$a"_s},
        {u"24510$a T"_s, u"1001 $a N"_s, u"008 short"_s},
        {u"008"_s, u"041    $a"_s, u"041 $a frengerita$"_s, u"245 $a"_s},
    };
    // None of these FORMAT values is a number, so FormatMarc stays 0 after every record.
    for (const QString &format : {u"SRU"_s, u""_s, u"JSON"_s}) {
        testsupport::RecordingMessageSink sink;
        TVikNotice notice;
        notice.FieldsToAccept = kAccepted;
        addProfile(notice, u"SITE"_s,
                   {{u"FORMAT"_s, format}, {u"LabelsToChange"_s, u"245 ##=246 ##*a=b%c@d"_s}});
        for (const QStringList &record : records) {
            SCOPED_TRACE(record.join(u'|').toStdString());
            QStringList lines = record;
            notice.Transform(u"SITE"_s, lines);
            EXPECT_EQ(notice.FormatMarc, 0);
            // The notice's record equals the returned lines even for these inputs.
            EXPECT_EQ(notice.TextMARC(), lines);
        }
    }
}

TEST(VikNoticeTransform, CheckIPos)
{
    TVikNotice notice;
    int p = 0, i1 = 0, i2 = 0;
    // Positions count from 1: in '245 10 $a T' the '$' is the 8th character and the indicators are
    // the 5th and 6th. In '245 1 0 $a T' they are the 9th, 5th and 7th.
    notice.CheckIPos(p, i1, i2, {u"001 x"_s, u"245 10 $a T"_s});
    EXPECT_EQ((std::array{p, i1, i2}), (std::array{8, 5, 6}));
    notice.CheckIPos(p, i1, i2, {u"001 x"_s, u"24510$a T"_s, u"650 7$a X"_s});
    EXPECT_EQ((std::array{p, i1, i2}), (std::array{6, 4, 5}));
    notice.CheckIPos(p, i1, i2, {u"001 x"_s, u"245 1 0 $a T"_s});
    EXPECT_EQ((std::array{p, i1, i2}), (std::array{9, 5, 7}));
    notice.CheckIPos(p, i1, i2, {u"001 x"_s, u"245"_s});
    EXPECT_EQ((std::array{p, i1, i2}), (std::array{0, -3, -2}));
}

TEST(VikNoticeTransform, CheckCharBeforeDollarFromTheMarc21Table)
{
    TClientDataSet marc21;
    marc21.DeclareFields({{u"Zone"_s, TFieldType::String, 3, 0},
                          {u"Subfield"_s, TFieldType::String, 1, 0},
                          {u"CharBefore"_s, TFieldType::String, 3, 0},
                          {u"ReplaceByChar"_s, TFieldType::String, 3, 0}});
    marc21.CreateDataSet();
    for (const auto &[zone, code, before] :
         {std::tuple{u"245"_s, u"b"_s, u":"_s}, std::tuple{u"245"_s, u"c"_s, u"/"_s},
          std::tuple{u"260"_s, u"b"_s, u":"_s}}) {
        marc21.Append();
        marc21.FieldByName(u"Zone"_s).SetAsString(zone);
        marc21.FieldByName(u"Subfield"_s).SetAsString(code);
        marc21.FieldByName(u"CharBefore"_s).SetAsString(before);
        marc21.Post();
    }
    // The filter hides the 245 rows, yet the 245 cases below still get ':' and '/', so
    // CheckCharBeforeDollar reads rows the filter hides.
    marc21.SetFilter(
        [](const TClientDataSet &t) { return t.FieldByName(u"Zone"_s).AsString() == u"260"_s; });

    TVikNotice notice;
    notice.Marc21Table = &marc21;
    // A mark already there is not doubled, and '=' before $b stands in place of ':'. A zone
    // without rows, such as 300, is left unchanged.
    const QList<std::pair<QString, QString>> cases = {
        {u"245 10 $a Titre $b sous-titre $c Auteur"_s,
         u"245 10 $a Titre : $b sous-titre / $c Auteur"_s},
        {u"245 10 $a Titre : $b sous-titre / $c Auteur"_s,
         u"245 10 $a Titre : $b sous-titre / $c Auteur"_s},
        {u"245 10 $a Titre = $b Title $c Auteur"_s, u"245 10 $a Titre = $b Title / $c Auteur"_s},
        {u"300    $a 93 p. $b ill."_s, u"300    $a 93 p. $b ill."_s},
    };
    for (const auto &[in, expected] : cases) {
        QString line = in;
        // The zone passed is the line's first three characters.
        notice.CheckCharBeforeDollar(in.left(3), line);
        EXPECT_EQ(line, expected);
    }
    // The window's own view of the table is left as it was.
    EXPECT_TRUE(marc21.Filtered());
    EXPECT_EQ(marc21.RecordCount(), 1);
}

TEST(VikNoticeRules, LoadConfigFillsKeysAndValues)
{
    // A numeric FORMAT text gives that number, and any other text, empty included, gives 0.
    const QList<std::pair<QString, int>> formats = {{u"2"_s, 2},   {u"3"_s, 3}, {u"0"_s, 0},
                                                    {u"SRU"_s, 0}, {u""_s, 0},  {u"JSON"_s, 0}};
    for (const auto &[format, expected] : formats) {
        SCOPED_TRACE(format.toStdString());
        TVikNotice notice;
        StubBox lang, country;
        // LoadConfig writes LANGUAGE and COUNTRY into these boxes.
        notice.cbLang = &lang;
        notice.cbCountry = &country;
        addProfile(notice, u"SITE"_s,
                   {{u"FORMAT"_s, format},
                    {u"Description"_s, u"A library"_s},
                    {u"LANGUAGE"_s, u"ger"_s},
                    {u"COUNTRY"_s, u"gw"_s},
                    {u"URL"_s, u"http://example.org/sru"_s},
                    {u"AUTHOR"_s, u"Auteur"_s},
                    {u"ORIGINALTITLE"_s, u"Titre original"_s},
                    {u"FieldsToAdd"_s, u"040    $a X&090    $a Y"_s}});
        // The stale entry shows that keys is replaced, not appended to.
        QStringList keys = {u"stale"_s};
        EXPECT_EQ(notice.LoadConfig(u"SITE"_s, keys), u"A library"_s);
        EXPECT_EQ(notice.FormatMarc, expected);
        // Twelve entries in 'NAME=value' form, where a column with no value gives 'COAUTHOR='.
        ASSERT_EQ(keys.size(), 12);
        EXPECT_EQ(keys.first(), u"AUTHOR=Auteur"_s);
        EXPECT_EQ(keys.at(1), u"COAUTHOR="_s);
        EXPECT_EQ(keys.last(), u"ORIGINALTITLE=Titre original"_s);
        EXPECT_EQ(notice.FieldsToAdd, (QStringList{u"040    $a X"_s, u"090    $a Y"_s}));
        // Separator comes out as one blank although the profile leaves it unset.
        EXPECT_EQ(notice.Separator, u" "_s);
        EXPECT_EQ(notice.ActiveURL, u"http://example.org/sru"_s);
        EXPECT_EQ(notice.Lang, u"ger"_s);
        EXPECT_EQ(lang.value, u"ger"_s);
        EXPECT_EQ(country.value, u"gw"_s);
    }
}

TEST(VikNoticeRules, ConfigurationFilesAreFoundWithoutRegardToCase)
{
    QTemporaryDir cfg;
    ASSERT_TRUE(cfg.isValid());
    // The blank line is skipped, so three tags come back.
    testsupport::writeFile(cfg.filePath(u"FieldsToAccept.txt"_s), "001\r\n245\r\n\r\n650\r\n");
    testsupport::writeFile(cfg.filePath(u"LocationCodes.txt"_s), "BIB=Bibliothèque\n");
    // ZonesToExclude is read from HALVIK_HOME's folder when the notice is made, and it comes back
    // sorted: '950', written first, is second.
    const QString program = qEnvironmentVariable("HALVIK_HOME");
    testsupport::writeFile(QDir(program).filePath(u"zonestoexclude.txt"_s), "950\n035\n");

    TVikNotice notice;
    EXPECT_EQ(notice.ZonesToExclude, (QStringList{u"035"_s, u"950"_s}));
    // The path ends in '/' before Initialize reads the lists from that folder.
    notice.CfgFilePath = cfg.path() + u'/';
    notice.Initialize();
    EXPECT_EQ(notice.FieldsToAccept, (QStringList{u"001"_s, u"245"_s, u"650"_s}));
    EXPECT_EQ(notice.LocationMapping, (QStringList{u"BIB=Bibliothèque"_s}));
    // Removing the file keeps this exclusion list from reaching notices made later in the run.
    QFile::remove(QDir(program).filePath(u"zonestoexclude.txt"_s));
}

TEST(VikNoticeRules, AddCtryLngFromThePlacesTable)
{
    TClientDataSet places;
    places.LoadFromFile(testsupport::dataPath(u"vik/countrycodes.cds"_s));

    struct Case
    {
        QString edition;
        QString lang;
        QString country;
        QString county;
        QString newLang;
    };
    // Paris gives country 'fr ' and the return value '75', and sets an empty language to fre.
    // Berlin gives 'gw ' and changes fre to ger but keeps eng. Brackets, a leading 260 tag and its
    // marks are read past, and Lyon, not in the table, leaves country and language empty.
    const QList<Case> cases = {
        {u"Paris : Gallimard, 1999"_s, u""_s, u"fr "_s, u"75"_s, u"fre"_s},
        {u"[Paris] : Gallimard"_s, u"fre"_s, u"fr "_s, u"75"_s, u"fre"_s},
        {u"Berlin ; Paris : Springer"_s, u"fre"_s, u"gw "_s, u""_s, u"ger"_s},
        {u"Berlin : Springer"_s, u"eng"_s, u"gw "_s, u""_s, u"eng"_s},
        {u"260    $a Paris : $b Seuil"_s, u""_s, u"fr "_s, u"75"_s, u"fre"_s},
        {u"Paris"_s, u""_s, u"fr "_s, u"75"_s, u"fre"_s},
        {u"Lyon : X"_s, u""_s, u""_s, u""_s, u""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edition.toStdString());
        TVikNotice notice;
        notice.CountryCodesTable = &places;
        notice.Edition = c.edition;
        notice.Lang = c.lang;
        EXPECT_EQ(notice.AddCtryLng(), c.county);
        EXPECT_EQ(notice.Country, c.country);
        EXPECT_EQ(notice.Lang, c.newLang);
    }
}

TEST(VikNoticeRules, ExcludeLocationFromItems)
{
    TVikNotice notice;
    notice.ItemZone = u"949"_s;
    notice.ItemLocationSubfield = u"l"_s;
    // 949 lines whose $l is in the CRLF list, matched without regard to case, are kept. Other 949
    // lines are removed, and lines of other tags stay.
    QString text =
        rtl::ListText({u"245 10 $a T"_s, u"949    $6 B1 $l LOC1"_s, u"949    $6 B2 $l other"_s,
                       u"949    $6 B3 $l loc2"_s, u"999    $a kept"_s});
    notice.ExcludeLocationFromItems(text, u"LOC1\r\nLOC2"_s);
    EXPECT_EQ(text, rtl::ListText({u"245 10 $a T"_s, u"949    $6 B1 $l LOC1"_s,
                                   u"949    $6 B3 $l loc2"_s, u"999    $a kept"_s}));
}

TEST(VikNoticeRules, FindVirtuaDirectoryUnderTheWinePrefix)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QByteArray saved = qgetenv("WINEPREFIX");
    // WINEPREFIX points at an empty folder, so no directory is found and the stale value is
    // cleared.
    qputenv("WINEPREFIX", QFile::encodeName(prefix.path()));

    TVikNotice notice;
    notice.VirtuaDirectory = u"stale"_s;
    notice.FindVirtuaDirectory();
    EXPECT_EQ(notice.VirtuaDirectory, QString());

    QDir root(prefix.path());
    ASSERT_TRUE(root.mkpath(u"drive_c/Program Files/Other"_s));
    // The search finds the folder that holds Virtua.EXE under drive_c, not the unrelated Program
    // Files folder.
    ASSERT_TRUE(root.mkpath(u"drive_c/Vtls Inc/Virtua/catalog"_s));
    testsupport::writeFile(root.filePath(u"drive_c/Vtls Inc/Virtua/Virtua.EXE"_s), "MZ");
    notice.FindVirtuaDirectory();
    EXPECT_EQ(notice.VirtuaDirectory, root.filePath(u"drive_c/Vtls Inc/Virtua"_s));

    // The earlier value is put back, or the variable removed if it was unset, so later tests see
    // the environment as before.
    if (saved.isNull())
        qunsetenv("WINEPREFIX");
    else
        qputenv("WINEPREFIX", saved);
}

TEST(VikNoticeRules, ModuleAndIniFileInTheProgramFolder)
{
    const QString program = qEnvironmentVariable("HALVIK_HOME");
    ASSERT_FALSE(program.isEmpty());
    // The module path is the running program's file name inside HALVIK_HOME's folder, and
    // GetIniFile appends the given extension to it.
    const QString module = TVikNotice::GetModuleName();
    EXPECT_EQ(QFileInfo(module).absolutePath(), QFileInfo(program).absoluteFilePath());
    EXPECT_EQ(QFileInfo(module).fileName(),
              QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(TVikNotice::GetIniFile(u".ini"_s), module + u".ini"_s);
}

TEST(VikNoticeRules, LoadTakesTheMemo)
{
    TVikNotice notice;
    notice.Source = {u"kept"_s};
    // With no memo, Load keeps Source and returns true. An empty memo makes it return false, and a
    // filled memo replaces Source.
    EXPECT_TRUE(notice.Load());
    EXPECT_EQ(notice.Source, QStringList{u"kept"_s});
    StubMemo memo;
    notice.Memo = &memo;
    EXPECT_FALSE(notice.Load());
    memo.content = {u"TITLE Le titre"_s, u"AUTHOR Dupont"_s};
    EXPECT_TRUE(notice.Load());
    EXPECT_EQ(notice.Source, memo.content);
}

TEST(VikNoticeRules, CreationDefaults)
{
    // A new notice has default Name and FileName and a profile table that exists but is not
    // active, which is why addProfile declares the columns on first use.
    TVikNotice notice;
    EXPECT_EQ(notice.Name, u"Notice"_s);
    EXPECT_EQ(notice.FileName, u"hlv.rec"_s);
    ASSERT_NE(notice.CfgTable(), nullptr);
    EXPECT_FALSE(notice.CfgTable()->Active());
}
