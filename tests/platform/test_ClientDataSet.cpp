/*
 * Exercises TClientDataSet, an in-memory table read from and written to XML datapackets. The tests
 * cover field lookup in any case, cursor movement, Locate, the edit, insert, post, cancel and
 * delete cycle, indexes and filters that shape the visible view, typed values, load errors and
 * size limits, binding to a file through Open and Close, and copies used on several threads. Most
 * tests either build the five-row mappingTable or load a data file through testsupport, then
 * change it and check field values, row numbers or saved bytes. Tests that need xmllint skip when
 * it is not installed.
 */
#include "platform/ClientDataSet.h"

#include "platform/ConvertError.h"
#include "platform/XmlLimits.h"
#include "support/HostileInputs.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;
using testsupport::errorOf;

namespace {

// The first data file has 46 fields and three rows, and the second has typed fields, as the tests
// below assert.
const QString kProfiles = u"table/profiles_46_columns.xml"_s;
const QString kTyped = u"table/typed_packet_indented.xml"_s;

// Skips the calling test when xmllint cannot be run. The macro expands to a bare if statement, so
// it must be used as a statement on its own.
#define REQUIRE_XMLLINT()                                                                          \
    if (!testsupport::haveProgram(u"xmllint"_s))                                                   \
    GTEST_SKIP() << "xmllint not installed"

// xmllint --noout prints nothing on success and exits with 0 only when the file parses as XML.
// Otherwise its stderr is shown with the path.
void expectWellFormed(const QString &path)
{
    const auto r = testsupport::runProgram(u"xmllint"_s, {u"--noout"_s, path});
    EXPECT_EQ(r.exitCode, 0) << path.toStdString() << ": " << r.err.constData();
}

// On a mismatch this reports the first differing offset and up to 100 bytes of each side, starting
// 40 bytes before it. For example, a difference at byte 10 shows bytes 0 to 99, because the start
// is clamped at 0.
void expectSameBytes(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return;
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual.at(i) == expected.at(i))
        ++i;
    ADD_FAILURE() << "first difference at byte " << i << ":\n  actual:   "
                  << actual.mid(std::max<qsizetype>(0, i - 40), 100).constData() << "\n  expected: "
                  << expected.mid(std::max<qsizetype>(0, i - 40), 100).constData();
}

// A small open table: Zone S3, Code S1, Token integer, in this stored order.
TClientDataSet mappingTable()
{
    TClientDataSet t;
    // OldZone holds at most three characters, which the edit test relies on when longer strings
    // are cut. OldSubField is a wide string of width 20.
    t.DeclareFields({{u"OldZone"_s, TFieldType::String, 3},
                     {u"OldSubField"_s, TFieldType::WideString, 20},
                     {u"Token"_s, TFieldType::Integer}});
    t.CreateDataSet();
    // Zones repeat (210 appears in rows 1, 3 and 5) and tokens repeat (0 in rows 1 and 5), so the
    // Locate tests can check that the first match wins.
    const struct
    {
        const char16_t *zone, *code;
        int token;
    } rows[] = {{u"210", u"$a", 0},
                {u"200", u"$a", 1},
                {u"210", u"$c", 10},
                {u"700", u"$a", 2},
                {u"210", u"$d", 0}};
    for (const auto &r : rows) {
        // Each row goes through Append, the field writes and Post, because writes outside Append,
        // Insert or Edit are refused.
        t.Append();
        t.FieldByName(u"OldZone"_s).SetAsString(QString::fromUtf16(r.zone));
        t.FieldByName(u"OldSubField"_s).SetAsString(QString::fromUtf16(r.code));
        t.FieldByName(u"Token"_s).SetAsInteger(r.token);
        t.Post();
    }
    // The cursor is left on row 1 so callers start from the top.
    t.First();
    return t;
}

// Walks the current view, meaning the rows left by the filter in index order. The cursor ends on
// the last row, because Next on the last row sets Eof without moving.
QStringList column(TClientDataSet &t, const QString &field)
{
    QStringList values;
    for (t.First(); !t.Eof(); t.Next())
        values.append(t.FieldByName(field).AsString());
    return values;
}

} // namespace

TEST(ClientDataSet, ProfileTableRoundTripIsByteStable)
{
    REQUIRE_XMLLINT();
    // The file's raw bytes are the reference: the save below must reproduce them exactly, line
    // breaks and non-ASCII text included.
    const QByteArray original = testsupport::readData(kProfiles);
    TClientDataSet t;
    t.LoadFromFile(testsupport::dataPath(kProfiles));
    ASSERT_EQ(t.FieldCount(), 46);
    ASSERT_EQ(t.RecordCount(), 3);

    // Multi-line, Greek, trailing-blank and markup values come back as written.
    EXPECT_EQ(t.FieldByName(u"FieldsToAdd"_s).AsString(),
              u"040    $a SzZuIDS\r\n#SCRIPTFILE=T_bnf.xml\r\n"_s);
    EXPECT_EQ(t.FieldByName(u"Description"_s).AsString(), u"Bibliothèque nationale de France  "_s);
    EXPECT_EQ(t.FieldByName(u"SubfieldSeparator"_s).AsString(), u"$ "_s);
    EXPECT_EQ(t.FieldByName(u"URL"_s).AsString(),
              u"http://catalogue.example/sru?query=\"@KEY@\"&maximumRecords=10"_s);
    EXPECT_EQ(t.FieldByName(u"VARIA_3"_s).AsString(),
              u"PostURL=\thttp://post.example/\r\nApiKey=»Å x"_s);
    // Size is the declared width, 20, whatever the value's length.
    EXPECT_EQ(t.FieldByName(u"HostName"_s).Size(), 20);
    EXPECT_EQ(t.FieldByName(u"VARIA_3"_s).DataType(), TFieldType::WideMemo);
    t.Next();
    EXPECT_EQ(t.FieldByName(u"HostName"_s).AsString(), u"ΕΘΝΙΚΗ"_s);
    EXPECT_EQ(t.FieldByName(u"AUTHOR"_s).AsString(), u"Συγγραφέας: "_s);
    EXPECT_EQ(t.FieldByName(u"WordsToChange"_s).AsString(), u"<<=«\r\n>>=»"_s);
    t.Next();
    EXPECT_EQ(t.FieldByName(u"SubfieldSeparator"_s).AsString(), u" "_s);
    // The third row has no Description, and it reads as null rather than as an empty string.
    EXPECT_TRUE(t.FieldByName(u"Description"_s).IsNull());

    // A load followed by a save must give back the same bytes, so the writer reproduces the
    // quoting, escapes and encoding it read.
    t.SaveToFile(u"saved.cds"_s);
    expectSameBytes(testsupport::readFile(u"saved.cds"_s), original);
    expectWellFormed(u"saved.cds"_s);

    // And again through an edit that changes nothing in the end.
    TClientDataSet again;
    again.LoadFromFile(u"saved.cds"_s);
    // Two posts that end on the original value must leave the output identical, so the saved bytes
    // depend on the values alone, not on whether a row was edited.
    again.Edit();
    again.FieldByName(u"Description"_s).SetAsString(u"x"_s);
    again.Post();
    again.Edit();
    again.FieldByName(u"Description"_s).SetAsString(u"Bibliothèque nationale de France  "_s);
    again.Post();
    again.SaveToFile(u"again.xml"_s);
    expectSameBytes(testsupport::readFile(u"again.xml"_s), original);
    // XMLData gives the same packet as a string, and its UTF-8 form equals the file.
    EXPECT_EQ(again.XMLData().toUtf8(), original);
}

TEST(ClientDataSet, FieldNamesInAnyCaseResolveToOneColumn)
{
    TClientDataSet t;
    t.LoadFromFile(testsupport::dataPath(kProfiles));
    // Four spellings of one name all resolve to field 32, and FieldName gives back the case the
    // file declares.
    for (const QString &name : {u"Z3950User"_s, u"Z3950USER"_s, u"z3950user"_s, u"z3950UsEr"_s}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(t.FindField(name));
        EXPECT_EQ(t.FieldByName(name).Index(), 32);
        EXPECT_EQ(t.FieldByName(name).FieldName(), u"Z3950User"_s);
    }
    EXPECT_EQ(t.FieldByName(u"labelsTOchange"_s).FieldName(), u"LabelstoChange"_s);
    // FindField returns an empty handle that tests false and throws only when read. FieldByName
    // throws at once, naming the field in the message.
    const TField none = t.FindField(u"Z3950"_s);
    EXPECT_FALSE(none);
    EXPECT_NE(errorOf<EDatabaseError>([&] { none.AsString(); }), QString());
    EXPECT_EQ(errorOf<EDatabaseError>([&] { t.FieldByName(u"NoSuchColumn"_s); }),
              u"Field \"NoSuchColumn\" not found"_s);

    // Locate, indexes and filters take the names in any case too.
    EXPECT_TRUE(t.Locate(u"hostname"_s, u"dnb"_s));
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_FALSE(t.Locate(u"HostName"_s, u"εθνικη"_s));
    EXPECT_TRUE(t.Locate(u"HostName"_s, u"εθνικη"_s, TClientDataSet::loCaseInsensitive));
    EXPECT_EQ(t.RecNo(), 2);
    // With regard to case, the all-uppercase name sorts before the lowercase one and the Greek
    // name comes last.
    t.SetIndexFieldNames(u"HOSTNAME"_s);
    EXPECT_EQ(column(t, u"hostName"_s), (QStringList{u"BNF"_s, u"dnb"_s, u"ΕΘΝΙΚΗ"_s}));
    // The filter and the index combine: only rows whose format is 1 remain, and they are in index
    // order.
    t.SetFilter(
        [](const TClientDataSet &d) { return d.FieldByName(u"format"_s).AsString() == u"1"_s; });
    EXPECT_EQ(column(t, u"HOSTNAME"_s), QStringList{u"ΕΘΝΙΚΗ"_s});

    // A handle kept across a load that changed the fields reads nothing.
    const TField varia = t.FieldByName(u"VARIA_3"_s);
    t.SetFilter({});
    // (The order by HOSTNAME stays with the table, so a table without it
    // cannot be loaded until the order is dropped.)
    EXPECT_EQ(errorOf<EDatabaseError>([&] { t.LoadFromFile(testsupport::dataPath(kTyped)); }),
              u"Field \"HOSTNAME\" not found"_s);
    // The refused load leaves the old 46 fields in place.
    EXPECT_EQ(t.FieldCount(), 46);
    // Clearing the index field names removes the dependency on HOSTNAME, so the second file can
    // load.
    t.SetIndexFieldNames(QString());
    t.LoadFromFile(testsupport::dataPath(kTyped));
    // The stale handle throws instead of reading from the new set of fields.
    EXPECT_NE(errorOf<EDatabaseError>([&] { varia.AsString(); }), QString());

    // Two columns whose names differ only in case are one name twice.
    TClientDataSet bad;
    // DNB and dnb clash because field names match in any case, so SetXMLData refuses the packet
    // with an error saying two fields are named alike.
    EXPECT_NE(errorOf<EDatabaseError>([&] {
                  bad.SetXMLData(u"<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                 "<FIELD attrname=\"DNB\" fieldtype=\"string\" WIDTH=\"3\"/>"
                                 "<FIELD attrname=\"dnb\" fieldtype=\"string\" WIDTH=\"3\"/>"
                                 "</FIELDS><PARAMS/></METADATA><ROWDATA/></DATAPACKET>"_s);
              }).indexOf(u"two fields are named"_s),
              -1);
}

TEST(ClientDataSet, WalksRowsWithFirstNextEof)
{
    // The stored zones are 210, 200, 210, 700, 210, and column leaves the cursor on row 5 with Eof
    // set.
    TClientDataSet t = mappingTable();
    EXPECT_EQ(column(t, u"OldZone"_s),
              (QStringList{u"210"_s, u"200"_s, u"210"_s, u"700"_s, u"210"_s}));
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 5); // Next on the last row stays there
    EXPECT_EQ(t.FieldByName(u"OldSubField"_s).AsString(), u"$d"_s);

    // Bof is true on the first row itself, and Prior there stays on row 1. Eof is true right after
    // Last, and Prior from row 5 reaches row 4.
    t.First();
    EXPECT_TRUE(t.Bof());
    EXPECT_FALSE(t.Eof());
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
    t.Last();
    EXPECT_TRUE(t.Eof());
    t.Prior();
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(t.RecNo(), 4);
    // SetRecNo counts from 1: row 2 is the one with zone 200 and token 1.
    t.SetRecNo(2);
    EXPECT_EQ(t.FieldByName(u"OldZone"_s).AsString(), u"200"_s);
    EXPECT_EQ(t.FieldByName(u"Token"_s).AsInteger(), 1);

    // After EmptyDataSet the cursor is both Bof and Eof, RecNo is 0, and every field reads as null
    // and as an empty string.
    t.EmptyDataSet();
    t.First();
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.RecNo(), 0);
    EXPECT_TRUE(t.FieldByName(u"OldZone"_s).IsNull());
    EXPECT_EQ(t.FieldByName(u"OldZone"_s).AsString(), QString());
}

TEST(ClientDataSet, LocateFindsTheFirstMatchingRowOfTheView)
{
    using DS = TClientDataSet;
    // Several field names are joined by ';' and take one value each. A text key for the integer
    // Token is converted first, so "2" matches token 2 and "two" simply matches nothing.
    const struct
    {
        QString fields;
        QVariantList values;
        DS::TLocateOptions options;
        int recNo; // 0: not found
    } cases[] = {
        {u"OldZone"_s, {u"210"_s}, 0, 1},
        {u"OldZone"_s, {u"700"_s}, 0, 4},
        {u"OldZone"_s, {u"21"_s}, 0, 0},
        {u"OldZone"_s, {u"21"_s}, DS::loPartialKey, 1},
        {u"OldSubField"_s, {u"$C"_s}, 0, 0},
        {u"OldSubField"_s, {u"$C"_s}, DS::loCaseInsensitive, 3},
        {u"OldSubField"_s, {u"$"_s}, DS::loPartialKey, 1},
        {u"OldSubField"_s, {u"$D"_s}, DS::loPartialKey | DS::loCaseInsensitive, 5},
        {u"OldZone;OldSubField"_s, {u"210"_s, u"$d"_s}, 0, 5},
        {u"OldZone;OldSubField"_s, {u"200"_s, u"$d"_s}, 0, 0},
        {u"Token"_s, {10}, 0, 3},
        {u"Token"_s, {u"2"_s}, 0, 4},   // a text key for a number field
        {u"Token"_s, {u"two"_s}, 0, 0}, // that is not a number: no match
        {u"Token"_s, {1}, DS::loPartialKey, 2},
    };
    // Each case starts on row 2 of a fresh table, so a failed Locate must leave RecNo at 2. For
    // example, zone "21" matches nothing as a whole key, but with loPartialKey it matches row 1,
    // the first zone that starts with 21.
    for (const auto &c : cases) {
        SCOPED_TRACE((c.fields + u" "_s + c.values.first().toString()).toStdString());
        TClientDataSet t = mappingTable();
        t.SetRecNo(2);
        EXPECT_EQ(t.Locate(c.fields, c.values, c.options), c.recNo != 0);
        EXPECT_EQ(t.RecNo(), c.recNo != 0 ? c.recNo : 2); // not found: the row stays
    }

    // Locate looks only at the filtered view, in index order.
    TClientDataSet t = mappingTable();
    t.SetFilter(
        [](const TClientDataSet &d) { return d.FieldByName(u"OldZone"_s).AsString() == u"210"_s; });
    EXPECT_TRUE(t.Locate(u"OldSubField"_s, u"$a"_s));
    EXPECT_EQ(t.FieldByName(u"OldZone"_s).AsString(), u"210"_s);
    EXPECT_FALSE(t.Locate(u"OldZone"_s, u"700"_s));
    // Ordered by OldSubField the view is $a, $c, $d. Even from the last row, the partial key "$"
    // lands on $a, so the search starts at the top of the view, not at the cursor.
    t.SetIndexFieldNames(u"OldSubField"_s);
    t.Last();
    EXPECT_TRUE(t.Locate(u"OldSubField"_s, u"$"_s, DS::loPartialKey));
    EXPECT_EQ(t.FieldByName(u"OldSubField"_s).AsString(), u"$a"_s);
    // Two field names with a single value throw instead of returning false.
    EXPECT_NE(errorOf<EDatabaseError>([&] { t.Locate(u"OldZone;Token"_s, u"210"_s); }), QString());
}

TEST(ClientDataSet, EditsPostsAndDeletesRows)
{
    TClientDataSet t = mappingTable();
    // Building the table counts as a change. ClearChanged resets the flag so the test can see that
    // Cancel leaves it false.
    EXPECT_TRUE(t.Changed());
    t.ClearChanged();

    // Writing outside edit mode is refused.
    EXPECT_NE(errorOf<EDatabaseError>([&] { t.FieldByName(u"OldZone"_s).SetAsString(u"999"_s); }),
              QString());

    // Values are cut to the field width as they are set, before Post: "2001" reads back as "200"
    // and "% contient" as "% c". Cancel then restores the stored row.
    t.SetRecNo(2);
    t.Edit();
    t.FieldByName(u"OldZone"_s).SetAsString(u"2001"_s); // cut to the width of 3
    EXPECT_EQ(t.FieldByName(u"OldZone"_s).AsString(), u"200"_s);
    t.FieldByName(u"OldZone"_s).SetAsString(u"% contient"_s);
    EXPECT_EQ(t.FieldByName(u"OldZone"_s).AsString(), u"% c"_s);
    t.Cancel();
    EXPECT_EQ(t.FieldByName(u"OldZone"_s).AsString(), u"200"_s);
    EXPECT_FALSE(t.Changed());

    // Post keeps trailing blanks by default and sets Changed.
    t.Edit();
    t.FieldByName(u"OldSubField"_s).SetAsString(u"$b  "_s);
    t.Post();
    EXPECT_TRUE(t.Changed());
    EXPECT_EQ(t.FieldByName(u"OldSubField"_s).AsString(), u"$b  "_s); // blanks kept

    // Insert goes before the current row, Append at the end.
    t.Insert();
    t.FieldByName(u"OldZone"_s).SetAsString(u"101"_s);
    t.Post();
    EXPECT_EQ(t.RecNo(), 2);
    t.Append();
    t.FieldByName(u"OldZone"_s).SetAsString(u"999"_s);
    t.Post();
    EXPECT_EQ(t.RecNo(), 7);
    EXPECT_EQ(column(t, u"OldZone"_s),
              (QStringList{u"210"_s, u"101"_s, u"200"_s, u"210"_s, u"700"_s, u"210"_s, u"999"_s}));

    // A new row left untouched is dropped when the cursor moves.
    t.Append();
    t.First();
    EXPECT_EQ(t.RecordCount(), 7);
    // A changed row is posted when the cursor moves.
    t.Edit();
    // The text "42" is converted for the integer field, and moving with Next posts the edit
    // without an explicit Post.
    t.FieldByName(u"Token"_s).SetAsString(u"42"_s);
    t.Next();
    t.First();
    EXPECT_EQ(t.FieldByName(u"Token"_s).AsInteger(), 42);
    // Text that is not an integer throws EConvertError during the write, and Cancel afterwards
    // drops the unfinished edit.
    EXPECT_THROW(
        {
            t.Edit();
            t.FieldByName(u"Token"_s).SetAsString(u"x"_s);
        },
        EConvertError);
    t.Cancel();

    // Delete: the next row becomes current; deleting the last one ends at Eof.
    t.SetRecNo(2);
    t.Delete();
    EXPECT_EQ(t.FieldByName(u"OldZone"_s).AsString(), u"200"_s);
    EXPECT_FALSE(t.Eof());
    t.Last();
    t.Delete();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName(u"OldZone"_s).AsString(), u"210"_s);
    // The usual loop that deletes some rows visits every row.
    for (t.First(); !t.Eof();)
        if (t.FieldByName(u"OldZone"_s).AsString() == u"210"_s)
            t.Delete();
        else
            t.Next();
    // Delete moves to the next row itself, so the loop calls Next only for rows it keeps, and only
    // 200 and 700 are left.
    EXPECT_EQ(column(t, u"OldZone"_s), (QStringList{u"200"_s, u"700"_s}));

    // Edit on an empty table inserts.
    t.EmptyDataSet();
    // State reports Insert, and Post adds the first row.
    t.Edit();
    EXPECT_EQ(t.State(), TClientDataSet::TDataSetState::Insert);
    t.FieldByName(u"OldZone"_s).SetAsString(u"001"_s);
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST(ClientDataSet, TrimsTrailingBlanksOnlyWhenAsked)
{
    // Without trimming, "1  " keeps its blanks and "   " stays three blanks. With trimming the
    // first becomes "1", and the second, left empty, becomes null.
    for (bool trim : {false, true}) {
        SCOPED_TRACE(trim);
        TClientDataSet t = mappingTable();
        t.SetTrimTrailingBlanks(trim);
        t.Edit();
        t.FieldByName(u"OldZone"_s).SetAsString(u"1  "_s);
        t.FieldByName(u"OldSubField"_s).SetAsString(u"   "_s);
        t.Post();
        EXPECT_EQ(t.FieldByName(u"OldZone"_s).AsString(), trim ? u"1"_s : u"1  "_s);
        EXPECT_EQ(t.FieldByName(u"OldSubField"_s).IsNull(), trim);
    }
}

TEST(ClientDataSet, IndexesOrderTheViewAndUniqueOnesRefuseDuplicates)
{
    TClientDataSet t;
    t.DeclareFields(
        {{u"HostName"_s, TFieldType::WideString, 20}, {u"Sequence"_s, TFieldType::Integer}});
    t.CreateDataSet();
    const struct
    {
        const char16_t *name;
        int sequence;
    } rows[] = {{u"abc", 10}, {u"DNB", 2}, {u"Zeta", 2}, {u"bnf", 1}};
    for (const auto &r : rows) {
        t.Append();
        t.FieldByName(u"HostName"_s).SetAsString(QString::fromUtf16(r.name));
        t.FieldByName(u"Sequence"_s).SetAsInteger(r.sequence);
        t.Post();
    }
    // With regard to case, the uppercase initials D and Z sort before the lowercase a and b.
    t.SetIndexFieldNames(u"hostname"_s); // with regard to case
    EXPECT_EQ(column(t, u"HostName"_s), (QStringList{u"DNB"_s, u"Zeta"_s, u"abc"_s, u"bnf"_s}));
    // AddIndex defines a named index and SetIndexName selects it, and both names match in any
    // case.
    t.AddIndex(u"HOSTNAMEINDEX"_s, u"HOSTNAME"_s, TClientDataSet::ixCaseInsensitive);
    t.SetIndexName(u"hostnameindex"_s);
    EXPECT_EQ(column(t, u"HostName"_s), (QStringList{u"abc"_s, u"bnf"_s, u"DNB"_s, u"Zeta"_s}));
    // Numbers order as numbers; equal keys keep their stored order.
    t.AddIndex(u"DEFAULT"_s, u"sequence;"_s);
    t.SetIndexName(u"DEFAULT"_s);
    EXPECT_EQ(column(t, u"HostName"_s), (QStringList{u"bnf"_s, u"DNB"_s, u"Zeta"_s, u"abc"_s}));
    // With HostName as the second key the two rows with 2 are ordered case-insensitively, which
    // here gives the same order as the stored one.
    t.AddIndex(u"TWO"_s, u"Sequence;HostName"_s, TClientDataSet::ixCaseInsensitive);
    t.SetIndexName(u"TWO"_s);
    EXPECT_EQ(column(t, u"HostName"_s), (QStringList{u"bnf"_s, u"DNB"_s, u"Zeta"_s, u"abc"_s}));

    // Changing the index keeps the current row.
    ASSERT_TRUE(t.Locate(u"HostName"_s, u"Zeta"_s));
    // Dropping the index returns to stored order, where Zeta is row 3, and the cursor stays on
    // Zeta.
    t.SetIndexName(QString());
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(t.FieldByName(u"HostName"_s).AsString(), u"Zeta"_s);
    // An unknown index is refused and the order stays.
    EXPECT_EQ(errorOf<EDatabaseError>([&] { t.SetIndexName(u"NOPE"_s); }),
              u"Index \"NOPE\" not found"_s);
    EXPECT_EQ(t.IndexName(), QString());
    // An index on a field that does not exist is refused when it is added.
    EXPECT_NE(errorOf<EDatabaseError>([&] { t.AddIndex(u"X"_s, u"NoField"_s); }), QString());

    // A posted row moves to its place in the index and stays current.
    t.SetIndexName(u"HOSTNAMEINDEX"_s);
    // In the case-insensitive view abc, bnf, DNB, Zeta, the new row Aleph falls after abc, at
    // position 2, and stays current after Post.
    t.Append();
    t.FieldByName(u"HostName"_s).SetAsString(u"Aleph"_s);
    t.Post();
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(t.FieldByName(u"HostName"_s).AsString(), u"Aleph"_s);

    // A unique case-insensitive index refuses "dnb" beside "DNB"; the row
    // stays in edit, and a different name can then be posted.
    t.AddIndex(u"UNIQUE_CI"_s, u"HostName"_s,
               TClientDataSet::ixUnique | TClientDataSet::ixCaseInsensitive);
    t.Append();
    t.FieldByName(u"HostName"_s).SetAsString(u"dnb"_s);
    EXPECT_NE(errorOf<EDatabaseError>([&] { t.Post(); }).indexOf(u"Key violation"_s), -1);
    EXPECT_EQ(t.State(), TClientDataSet::TDataSetState::Insert);
    t.FieldByName(u"HostName"_s).SetAsString(u"dnb2"_s);
    t.Post();
    // Editing a row without changing its key is no violation.
    t.Edit();
    // The row keeps its key dnb2, so the unique check must not count the row against itself.
    t.FieldByName(u"Sequence"_s).SetAsInteger(7);
    EXPECT_NO_THROW(t.Post());
    // Deleting the case-insensitive unique index lifts its rule for later posts.
    t.DeleteIndex(u"UNIQUE_CI"_s);
    // A unique index with regard to case lets "dnb" in.
    t.AddIndex(u"UNIQUE_CS"_s, u"HostName"_s, TClientDataSet::ixUnique);
    t.Append();
    t.FieldByName(u"HostName"_s).SetAsString(u"dnb"_s);
    EXPECT_NO_THROW(t.Post());
    // Seven rows: the four first rows, Aleph, dnb2 and the second dnb.
    EXPECT_EQ(t.RecordCount(), 7);

    // ClearIndexDefs removes every defined index and also clears the selected index name.
    t.ClearIndexDefs();
    EXPECT_TRUE(t.IndexDefs().isEmpty());
    EXPECT_EQ(t.IndexName(), QString());
}

// Rows appended to an indexed, filtered table, and rows edited so that they
// move, each take their place without a sort of the whole table: the view is
// the one a full sort gives, ties in stored order, the posted row current.
TEST(ClientDataSet, PostedRowsTakeTheirPlaceAsAFullSortWouldPutThem)
{
    TClientDataSet t;
    t.DeclareFields(
        {{u"HostName"_s, TFieldType::WideString, 20}, {u"Sequence"_s, TFieldType::Integer}});
    t.CreateDataSet();
    t.AddIndex(u"HOSTNAMEINDEX"_s, u"HOSTNAME"_s, TClientDataSet::ixCaseInsensitive);
    t.SetIndexName(u"HOSTNAMEINDEX"_s);
    // The filter hides rows whose sequence is a multiple of 7, since i % 7 is 0 for them.
    t.SetFilter(
        [](const TClientDataSet &d) { return d.FieldByName(u"Sequence"_s).AsInteger() % 7; });
    // A fixed linear congruential generator with wrapping 32-bit arithmetic gives the same names
    // on every run.
    quint32 state = 12345;
    const auto next = [&state] { return state = state * 1103515245u + 12345u; };
    // The low bit picks the case and the remaining bits pick one of 500 numbers. Names therefore
    // repeat often and differ only in case, which the case-insensitive index treats as ties.
    const auto name = [](quint32 n) {
        // Few distinct names in two cases: many ties.
        return (n & 1 ? u"Site"_s : u"SITE"_s) + QString::number((n >> 1) % 500);
    };
    for (int i = 1; i <= 20000; ++i) {
        t.Append();
        const QString host = name(next());
        t.FieldByName(u"HostName"_s).SetAsString(host);
        t.FieldByName(u"Sequence"_s).SetAsInteger(i);
        t.Post();
        // Rows with i % 7 == 0 leave the view at Post, so only visible rows are checked to be
        // current.
        if (i % 7) {
            ASSERT_EQ(t.FieldByName(u"Sequence"_s).AsInteger(), i);
        }
        if (i % 1000 == 0) { // an edit that moves the current row
            t.Edit();
            t.FieldByName(u"HostName"_s).SetAsString(name(next()));
            t.Post();
        }
    }
    // The view built row by row is captured first. Dropping and reselecting the index then forces
    // a full sort to compare it against.
    const QStringList hosts = column(t, u"HostName"_s);
    const QStringList sequences = column(t, u"Sequence"_s);
    t.SetIndexName(QString());
    t.SetIndexName(u"HOSTNAMEINDEX"_s); // sorted again, whole
    EXPECT_TRUE(column(t, u"HostName"_s) == hosts);
    EXPECT_TRUE(column(t, u"Sequence"_s) == sequences);
    // 20000 rows minus the 2857 multiples of 7 that the filter hides.
    EXPECT_EQ(t.RecordCount(), 20000 - 20000 / 7);
}

TEST(ClientDataSet, FilterRestrictsTheViewToAPredicate)
{
    TClientDataSet t = mappingTable();
    // The filter reads zone by reference, and each change of zone below is followed by a new
    // SetFilter.
    QString zone = u"210"_s;
    t.SetFilter([&zone](const TClientDataSet &d) {
        return d.FieldByName(u"oldzone"_s).AsString() == zone;
    });
    EXPECT_TRUE(t.Filtered());
    // Three of the five rows have zone 210. RecordCount counts only the view, and the cursor is on
    // the view's first row.
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(column(t, u"OldSubField"_s), (QStringList{u"$a"_s, u"$c"_s, u"$d"_s}));

    // A row edited out of the filter leaves the view.
    t.First();
    // Changing the $a row's zone to 211 takes it out of the view at Post, and the next visible
    // row, $c, becomes current.
    t.Edit();
    t.FieldByName(u"OldZone"_s).SetAsString(u"211"_s);
    t.Post();
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName(u"OldSubField"_s).AsString(), u"$c"_s);
    // A handle from the filter's table cannot write.
    t.Edit();
    // Field handles taken through a const reference refuse writes, even while the table is in
    // edit.
    const TClientDataSet &view = t;
    EXPECT_NE(errorOf<EDatabaseError>([&] { view.FieldByName(u"OldZone"_s).SetAsString(u"1"_s); }),
              QString());
    t.Cancel();

    zone = u"700"_s;
    t.SetFilter([&zone](const TClientDataSet &d) {
        return d.FieldByName(u"OldZone"_s).AsString() == zone;
    });
    EXPECT_EQ(column(t, u"OldSubField"_s), QStringList{u"$a"_s});
    zone = u"999"_s;
    t.SetFilter([&zone](const TClientDataSet &d) {
        return d.FieldByName(u"OldZone"_s).AsString() == zone;
    });
    // No row has zone 999, so the view is empty and at Eof.
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());

    // An empty function clears the filter and brings all five rows back.
    t.SetFilter({});
    EXPECT_FALSE(t.Filtered());
    EXPECT_EQ(t.RecordCount(), 5);
}

TEST(ClientDataSet, ReadsTheTypesOfAnIndentedPacketWithRowStates)
{
    REQUIRE_XMLLINT();
    TClientDataSet t;
    t.LoadFromFile(testsupport::dataPath(kTyped));
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName(u"id"_s).DataType(), TFieldType::AutoInc);
    EXPECT_EQ(t.FieldByName(u"Notes"_s).AsString(), u"line 1\r\nline 2"_s);
    EXPECT_EQ(t.FieldByName(u"Small"_s).AsInteger(), -3);
    // This value is above 2^53, where a double can no longer hold every integer, so it must come
    // back as a 64-bit integer to keep its last digit.
    EXPECT_EQ(t.FieldByName(u"Big"_s).AsLargeInt(), Q_INT64_C(9007199254740993));
    EXPECT_TRUE(t.FieldByName(u"Flag"_s).AsBoolean());
    // A boolean read as text gives True, while the saved file writes TRUE.
    EXPECT_EQ(t.FieldByName(u"Flag"_s).AsString(), u"True"_s);
    EXPECT_DOUBLE_EQ(t.FieldByName(u"Ratio"_s).AsFloat(), 0.1);
    // The fixed field keeps its two decimals in text, trailing zero included.
    EXPECT_EQ(t.FieldByName(u"Price"_s).AsString(), u"12.50"_s);
    EXPECT_EQ(t.FieldByName(u"Day"_s).AsString(), u"2024-01-31"_s);
    EXPECT_EQ(t.FieldByName(u"At"_s).AsString(), u"10:20:30"_s);
    // A wall-clock time that some zones skip for daylight saving stays as it is.
    const QDateTime stamp = t.FieldByName(u"Stamp"_s).AsDateTime();
    EXPECT_EQ(stamp.date(), QDate(2024, 3, 31));
    EXPECT_EQ(stamp.time(), QTime(2, 30, 0, 500));
    t.Next();
    EXPECT_EQ(t.FieldByName(u"Name"_s).AsString(), u"Zürich"_s);
    EXPECT_TRUE(t.FieldByName(u"Notes"_s).IsNull());
    EXPECT_FALSE(t.FieldByName(u"Flag"_s).AsBoolean());
    EXPECT_EQ(t.FieldByName(u"Small"_s).AsInteger(), 0);

    // A new row numbers itself after the highest id.
    t.Append();
    // No id is set before Post, yet it reads 3 afterwards. Price 3.14159 is cut to the field's two
    // decimals and reads 3.14.
    t.FieldByName(u"Name"_s).SetAsString(u"Genève"_s);
    t.FieldByName(u"Price"_s).SetAsFloat(3.14159);
    t.FieldByName(u"Stamp"_s).SetAsDateTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    t.FieldByName(u"Day"_s).SetAsString(u"2025-02-28"_s);
    t.Post();
    EXPECT_EQ(t.FieldByName(u"id"_s).AsInteger(), 3);
    EXPECT_EQ(t.FieldByName(u"Price"_s).AsString(), u"3.14"_s);

    t.SaveToFile(u"typed.xml"_s);
    expectWellFormed(u"typed.xml"_s);
    const QByteArray saved = testsupport::readFile(u"typed.xml"_s);
    // The saved packet declares the AutoInc field as i4 with an Autoinc subtype and the fixed
    // field with its decimals and width. It writes dates in compact form and no RowState
    // attribute.
    EXPECT_NE(saved.indexOf("<FIELD attrname=\"id\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>"), -1);
    EXPECT_NE(saved.indexOf("<FIELD attrname=\"Price\" fieldtype=\"fixed\" DECIMALS=\"2\" "
                            "WIDTH=\"10\"/>"),
              -1);
    EXPECT_NE(saved.indexOf("Flag=\"TRUE\""), -1);
    EXPECT_NE(saved.indexOf("Stamp=\"20240331T02:30:00500\""), -1);
    EXPECT_NE(saved.indexOf("Day=\"20250228\""), -1);
    EXPECT_EQ(saved.indexOf("RowState"), -1);
    // A second load and save reproduces the same bytes and equal field definitions.
    TClientDataSet back;
    back.LoadFromFile(u"typed.xml"_s);
    back.SaveToFile(u"typed2.xml"_s);
    expectSameBytes(testsupport::readFile(u"typed2.xml"_s), saved);
    EXPECT_EQ(back.FieldDefs(), t.FieldDefs());
}

TEST(ClientDataSet, ToleratesAChangeLogInThePacket)
{
    TClientDataSet t;
    // The packet mixes plain rows with rows that carry a RowState. The loaded table keeps Bern,
    // Paris with the Country "fr " given by the row that has no City, and Wien, but not Gone.
    t.SetXMLData(u"<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA>"
                 "<FIELDS><FIELD attrname=\"City\" fieldtype=\"string\" WIDTH=\"30\"/>"
                 "<FIELD attrname=\"Country\" fieldtype=\"string\" WIDTH=\"3\"/></FIELDS>"
                 "<PARAMS CHANGE_LOG=\"1 0 4 2 1 8 3 0 2\"/></METADATA><ROWDATA>"
                 "<ROW City=\"Bern\" Country=\"sz\"/>"
                 "<ROW RowState=\"1\" City=\"Paris\" Country=\"xx\"/>"
                 "<ROW RowState=\"8\" Country=\"fr \"/>"
                 "<ROW RowState=\"3\" City=\"Gone\" Country=\"gw\"/>"
                 "<ROW RowState=\"4\" City=\"Wien\" Country=\"au\"/>"
                 "</ROWDATA></DATAPACKET>"_s);
    EXPECT_EQ(column(t, u"City"_s), (QStringList{u"Bern"_s, u"Paris"_s, u"Wien"_s}));
    EXPECT_EQ(column(t, u"Country"_s), (QStringList{u"sz"_s, u"fr "_s, u"au"_s}));
    // The saved form declares UTF-8, writes an empty PARAMS in place of the change log, and writes
    // each row without RowState.
    EXPECT_EQ(t.XMLData(),
              u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><DATAPACKET "
              "Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"City\" fieldtype=\"string\" "
              "WIDTH=\"30\"/><FIELD attrname=\"Country\" fieldtype=\"string\" WIDTH=\"3\"/>"
              "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW City=\"Bern\" Country=\"sz\"/>"
              "<ROW City=\"Paris\" Country=\"fr \"/><ROW City=\"Wien\" Country=\"au\"/>"
              "</ROWDATA></DATAPACKET>"_s);
}

TEST(ClientDataSet, BadFilesGiveAnErrorNamingThemAndChangeNothing)
{
    // The header of a valid packet with one integer field Token, left open at ROWDATA so each case
    // can append its rows.
    const QByteArray fields = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                              "<FIELD attrname=\"Token\" fieldtype=\"i4\"/></FIELDS>"
                              "<PARAMS/></METADATA><ROWDATA>";
    const struct
    {
        const char *name;
        QByteArray bytes; // empty: the file is missing
        const char16_t *expected;
    } cases[] = {
        {"missing.cds", {}, u"Cannot open file"},
        {"binary.cds", QByteArray("\x96\x19\xE0\xBD\x01\x00\x00\x00\x18\x00", 10),
         u"is not an XML datapacket (binary datapackets are not read)"},
        {"empty.xml", QByteArray(" \n"), u"is not an XML datapacket"},
        {"broken.xml", fields + "<ROW Token=\"1\"></ROWDATA>", u"is not well-formed XML (line 1"},
        {"doctype.xml",
         "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY x \"boom\">]>" + fields +
             "<ROW Token=\"&x;\"/></ROWDATA></DATAPACKET>",
         u"declares a document type"},
        {"root.xml", "<TABLE/>", u"is not a datapacket (its root element is <TABLE>)"},
        {"nofields.xml", "<DATAPACKET/>", u"it has no field list"},
        {"type.xml",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Pic\" fieldtype=\"bin.hex\" "
         "SUBTYPE=\"Graphics\"/></FIELDS></METADATA></DATAPACKET>",
         u"field \"Pic\" has the type \"bin.hex Graphics\", which this program does not read"},
        {"value.xml", fields + "<ROW Token=\"1\"/><ROW Token=\"x1\"/></ROWDATA></DATAPACKET>",
         u"row 2, field \"Token\": 'x1' is not a valid integer value"},
        {"extra.xml", fields + "<ROW Token=\"1\" Other=\"2\"/></ROWDATA></DATAPACKET>",
         u"row 1 has the value \"Other\", which is not a field"},
        // Declared sizes outside what a field can hold.
        {"decimals.xml",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Price\" fieldtype=\"fixed\" "
         "DECIMALS=\"2147483647\" WIDTH=\"10\"/></FIELDS></METADATA></DATAPACKET>",
         u"field \"Price\" has the DECIMALS 2147483647, which is more than 64"},
        {"digits.xml",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Price\" fieldtype=\"fixed\" "
         "DECIMALS=\"2\" WIDTH=\"65\"/></FIELDS></METADATA></DATAPACKET>",
         u"field \"Price\" has the WIDTH 65, which is more than 64"},
        {"width.xml",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Name\" fieldtype=\"string.uni\" "
         "WIDTH=\"1073741823\"/></FIELDS></METADATA></DATAPACKET>",
         u"field \"Name\" has the WIDTH 1073741823, which is more than 65535"},
        {"negative.xml",
         "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Name\" fieldtype=\"string\" "
         "WIDTH=\"-1\"/></FIELDS></METADATA></DATAPACKET>",
         u"field \"Name\" has the WIDTH \"-1\", which is not a number"},
        // Quoted values are cut to a readable length.
        {"long.xml",
         fields + "<ROW Token=\"" + QByteArray(1000000, '7') + "x\"/></ROWDATA></DATAPACKET>",
         u"row 1, field \"Token\": '7777777"},
        {"longname.xml",
         fields + "<ROW " + QByteArray(40000, 'n') + "=\"1\"/></ROWDATA></DATAPACKET>",
         u"row 1 has the value \"nnnnnnn"},
        {"large.cds",
         {},
         u"large.cds is 268435457 bytes long, more than the 268435456 bytes a "
         u"datapacket may be."},
    };
    // One byte over the limit, refused before it is read (a file with a hole).
    QFile large(u"large.cds"_s);
    // Resizing sets the length to DataPacketBytes + 1, which is the 268435457 the expected message
    // names.
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(xmllimits::DataPacketBytes + 1));
    large.close();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromLatin1(c.name);
        // Cases without bytes write nothing: missing.cds stays absent and large.cds keeps the file
        // sized above.
        if (!c.bytes.isEmpty())
            testsupport::writeFile(path, c.bytes);
        // Each load is tried on the five-row table positioned on row 3. After the error, the rows,
        // the position and the three fields must all be unchanged.
        TClientDataSet t = mappingTable();
        t.SetRecNo(3);
        const QString error = errorOf<EDatabaseError>([&] { t.LoadFromFile(path); });
        // The message must begin with the path, or with "Cannot open file" and the path, and must
        // contain the case's text. It must also stay under 600 characters, even for the
        // million-digit value and the 40000-character name.
        EXPECT_TRUE(error.startsWith(u"Cannot open file \""_s + path) || error.startsWith(path))
            << error.toStdString();
        EXPECT_NE(error.indexOf(QString::fromUtf16(c.expected)), -1) << error.toStdString();
        EXPECT_LT(error.size(), 600);
        EXPECT_EQ(t.RecordCount(), 5);
        EXPECT_EQ(t.RecNo(), 3);
        EXPECT_EQ(t.FieldCount(), 3);
    }
}

// A value longer than the XML parser's own limit of 10 MB (a memo, a
// script) is read.
TEST(ClientDataSet, ValuesLongerThanTenMegabytesAreRead)
{
    // 11 << 20 is 11534336 characters, more than the 10 MB named above.
    testsupport::writeFile(u"long.cds"_s, hostile::packetWithLongValue(11 << 20));
    TClientDataSet t;
    t.LoadFromFile(u"long.cds"_s);
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName(u"Memo"_s).AsString(), QString(11 << 20, u'x'));
}

// The largest sizes a packet may declare are read and used.
TEST(ClientDataSet, LargestDeclaredSizesAreRead)
{
    TClientDataSet t;
    t.SetXMLData(u"<DATAPACKET><METADATA><FIELDS>"
                 u"<FIELD attrname=\"Price\" fieldtype=\"fixed\" DECIMALS=\"64\" WIDTH=\"64\"/>"
                 u"<FIELD attrname=\"Name\" fieldtype=\"string.uni\" WIDTH=\"65535\"/>"
                 u"</FIELDS></METADATA><ROWDATA><ROW Price=\"1.5\"/></ROWDATA></DATAPACKET>"_s);
    // Size follows the declared WIDTH for fixed. For string.uni the width is halved, so 65535
    // gives 32767, just as 510 gives 255 in the declared-fields test below.
    EXPECT_EQ(t.FieldByName(u"Price"_s).Size(), 64);
    EXPECT_EQ(t.FieldByName(u"Name"_s).Size(), 32767);
    t.Edit();
    t.FieldByName(u"Price"_s).SetAsFloat(0.25);
    // 40000 characters are cut to the 32767 the field holds.
    t.FieldByName(u"Name"_s).SetAsString(QString(40000, u'n'));
    t.Post();
    // 0.25 with 64 decimals reads as "0.25" followed by 62 zeros.
    EXPECT_EQ(t.FieldByName(u"Price"_s).AsString(), u"0."_s + u"25"_s + QString(62, u'0'));
    EXPECT_EQ(t.FieldByName(u"Name"_s).AsString().size(), 32767);
}

// Rows keep only the values they hold: a table of many fields whose rows
// are empty or hold one value each reads, searches and writes back as the
// same packet.
TEST(ClientDataSet, SparseRowsOfManyFields)
{
    constexpr int fieldCount = 2000;
    const int rowCount = 6000;
    // Row r holds r in field (r * 7) % fieldCount when r is odd; even rows are empty.
    const QByteArray packet = hostile::packetOfManyFields(fieldCount, rowCount, [](int r) {
        return r % 2 ? " f" + QByteArray::number(r * 7 % fieldCount) + "=\"" +
                           QByteArray::number(r) + '"'
                     : QByteArray();
    });
    testsupport::writeFile(u"sparse.xml"_s, packet);

    TClientDataSet t;
    t.LoadFromFile(u"sparse.xml"_s);
    ASSERT_EQ(t.FieldCount(), fieldCount);
    ASSERT_EQ(t.RecordCount(), rowCount);
    // r is a zero-based row index, reached with SetRecNo(r + 1). For odd r the value sits in field
    // r * 7 % 2000 (r = 285 gives 1995), and every other field checked must be null. Even rows
    // have no holder, and the range test skips it.
    for (int r : {0, 1, 2, 285, 999, 5999}) {
        SCOPED_TRACE(r);
        t.SetRecNo(r + 1);
        const int holder = r % 2 ? r * 7 % fieldCount : -1;
        for (int f : {0, 7, holder, holder + 1, fieldCount - 1}) {
            if (f < 0 || f >= fieldCount)
                continue;
            const TField field = t.Fields(f);
            EXPECT_EQ(field.IsNull(), f != holder) << f;
            if (f == holder) {
                EXPECT_EQ(field.AsInteger(), r);
            }
        }
    }
    // Row 285 holds 285 in f1995 and is record 286 counting from 1.
    EXPECT_TRUE(t.Locate(u"f1995"_s, 285));
    EXPECT_EQ(t.RecNo(), 286);
    t.SetIndexFieldNames(u"f7"_s); // nulls first, then 1 and 2001 in the field
    // Rows 1, 2001 and 4001 each give r * 7 % 2000 = 7. Nulls sort first, so Last is the row
    // holding 4001.
    t.Last();
    EXPECT_EQ(t.FieldByName(u"f7"_s).AsInteger(), 4001);
    // With the index cleared, the saved bytes must equal the packet written above.
    t.SetIndexFieldNames(QString());
    t.SaveToFile(u"sparse_saved.xml"_s);
    expectSameBytes(testsupport::readFile(u"sparse_saved.xml"_s), packet);
}

TEST(ClientDataSet, DeclaredFieldsMustBeInTheFileWithTheirTypeAndSize)
{
    // Wraps a field list in a packet whose single row sets only Extra.
    const auto packet = [](const char *fields) {
        return u"<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"_s + QString::fromUtf8(fields) +
               u"</FIELDS><PARAMS/></METADATA><ROWDATA><ROW Extra=\"e\"/>"
               "</ROWDATA></DATAPACKET>"_s;
    };
    const struct
    {
        const char *fields;
        const char16_t *error; // empty: loads
    } cases[] = {
        {"<FIELD attrname=\"Extra\" fieldtype=\"string\" WIDTH=\"5\"/>"
         "<FIELD attrname=\"ActionValue\" fieldtype=\"string.uni\" WIDTH=\"1000\"/>",
         u""},
        {"<FIELD attrname=\"Extra\" fieldtype=\"string\" WIDTH=\"5\"/>",
         u"XML data: field \"ActionValue\" not found"},
        {"<FIELD attrname=\"Extra\" fieldtype=\"string\" WIDTH=\"5\"/>"
         "<FIELD attrname=\"ActionValue\" fieldtype=\"string\" WIDTH=\"255\"/>",
         u"XML data: type mismatch for field \"ActionValue\", expecting: WideString actual: "
         u"String"},
        {"<FIELD attrname=\"Extra\" fieldtype=\"string\" WIDTH=\"5\"/>"
         "<FIELD attrname=\"ActionValue\" fieldtype=\"string.uni\" WIDTH=\"510\"/>",
         u"XML data: size mismatch for field \"ActionValue\", expecting: 500 actual: 255"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fields);
        TClientDataSet t;
        // ActionValue is declared as a WideString of 500 before the load. The packet must contain
        // it with that type and size, and a string.uni WIDTH of 1000 matches it while 510 gives
        // 255.
        t.DeclareFields({{u"ActionValue"_s, TFieldType::WideString, 500}});
        EXPECT_EQ(errorOf<EDatabaseError>([&] { t.SetXMLData(packet(c.fields)); }),
                  QString::fromUtf16(c.error));
        // An empty expected message means the load must succeed.
        if (*c.error == 0) {
            // Declared fields come first; the file's others follow.
            EXPECT_EQ(t.Fields(0).FieldName(), u"ActionValue"_s);
            EXPECT_EQ(t.Fields(1).AsString(), u"e"_s);
        } else {
            EXPECT_FALSE(t.Active());
        }
    }
}

TEST(ClientDataSet, OpenAndCloseUseTheBoundFile)
{
    REQUIRE_XMLLINT();
    // An indented file stays as it is when nothing changed.
    const QByteArray indented = testsupport::readData(kTyped);
    testsupport::writeFile(u"bound.xml"_s, indented);
    TClientDataSet t;
    // Open without a file name throws.
    EXPECT_EQ(errorOf<EDatabaseError>([&] { t.Open(); }), u"The table has no file to open"_s);
    t.SetFileName(u"bound.xml"_s);
    t.Open();
    EXPECT_TRUE(t.Active());
    // Close with no changes leaves the file's bytes alone, indentation included. It also clears
    // the fields, after which cursor calls throw.
    t.Close();
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(t.FieldCount(), 0);
    EXPECT_EQ(testsupport::readFile(u"bound.xml"_s), indented);
    EXPECT_NE(errorOf<EDatabaseError>([&] { t.First(); }), QString());

    // A change is written when the table is closed.
    t.Open();
    t.Edit();
    t.FieldByName(u"Name"_s).SetAsString(u"Lyon"_s);
    t.Post();
    EXPECT_TRUE(t.Changed());
    // Close writes the changed table back to the bound file. Reopening reads Lyon, and Changed is
    // false again.
    t.Close();
    expectWellFormed(u"bound.xml"_s);
    t.Open();
    EXPECT_EQ(t.FieldByName(u"Name"_s).AsString(), u"Lyon"_s);
    EXPECT_FALSE(t.Changed());

    // A new table bound to a file reaches it when closed.
    TClientDataSet fresh;
    fresh.DeclareFields({{u"id"_s, TFieldType::Integer}, {u"DATAS"_s, TFieldType::String, 300}});
    fresh.SetFileName(u"export.cds"_s);
    // CreateDataSet on a bound table whose file does not exist yet, followed by Close, creates
    // export.cds. The declared fields survive Close, so Open reads an empty table.
    fresh.CreateDataSet();
    fresh.Close();
    ASSERT_TRUE(QFileInfo::exists(u"export.cds"_s));
    expectWellFormed(u"export.cds"_s);
    EXPECT_EQ(fresh.FieldCount(), 2); // declared fields stay known
    fresh.Open();
    EXPECT_TRUE(fresh.IsEmpty());

    // Saving to another file leaves the bound file's changes pending.
    fresh.Append();
    fresh.FieldByName(u"id"_s).SetAsInteger(0);
    fresh.Post();
    // Saving under another name leaves Changed set, and only saving under the bound name clears
    // it.
    fresh.SaveToFile(u"twin.xml"_s);
    expectWellFormed(u"twin.xml"_s);
    EXPECT_TRUE(fresh.Changed());
    fresh.SaveToFile(u"export.cds"_s);
    EXPECT_FALSE(fresh.Changed());
}

TEST(ClientDataSet, RefusesToWriteWhatXmlCannotHoldAndKeepsTheOldFile)
{
    REQUIRE_XMLLINT();
    TClientDataSet t = mappingTable();
    t.SaveToFile(u"map.cds"_s);
    expectWellFormed(u"map.cds"_s);
    const QByteArray before = testsupport::readFile(u"map.cds"_s);

    // A surrogate pair and C1 marks are fine; C0 controls and lone surrogates are not.
    t.Edit();
    // A character outside the BMP, held as a surrogate pair, and the C1 characters U+0098 and
    // U+009C save as XML and load back unchanged.
    t.FieldByName(u"OldSubField"_s).SetAsString(u"\U0001D11E\u0098x\u009C"_s);
    t.Post();
    t.SaveToFile(u"ok.cds"_s);
    expectWellFormed(u"ok.cds"_s);
    TClientDataSet back;
    back.LoadFromFile(u"ok.cds"_s);
    EXPECT_EQ(back.FieldByName(u"OldSubField"_s).AsString(), u"\U0001D11E\u0098x\u009C"_s);

    // The C0 control U+001F and a lone high surrogate U+D800 each make SaveToFile throw, naming
    // the field, the row and the code point. The earlier map.cds must stay byte for byte as it
    // was.
    for (const QString &bad : {u"$a\u001Fb"_s, QString(QChar(0xD800)) + u"x"_s}) {
        t.SetRecNo(4);
        t.Edit();
        t.FieldByName(u"OldSubField"_s).SetAsString(bad);
        t.Post();
        const QString error = errorOf<EDatabaseError>([&] { t.SaveToFile(u"map.cds"_s); });
        EXPECT_TRUE(error.startsWith(u"Cannot save \"map.cds\": field \"OldSubField\" of row 4 "
                                     u"holds the character U+"_s))
            << error.toStdString();
        EXPECT_EQ(testsupport::readFile(u"map.cds"_s), before);
    }
    // A path into a folder that does not exist fails with a message containing "Cannot".
    EXPECT_NE(errorOf<EDatabaseError>([&] {
                  t.SaveToFile(u"no/such/folder/x.cds"_s);
              }).indexOf(u"Cannot"_s),
              -1);
}

TEST(ClientDataSet, XmlDataRoundTripsThroughAString)
{
    TClientDataSet t = mappingTable();
    const QString xml = t.XMLData();
    TClientDataSet copy;
    // The string is text already: a declared encoding does not change it.
    QString relabelled = xml;
    // Relabelling the declaration and adding a euro sign shows that the character is kept as
    // given, not decoded again as windows-1252.
    relabelled.replace(u"encoding=\"UTF-8\""_s, u"encoding=\"windows-1252\""_s);
    relabelled.replace(u"$c"_s, u"€c"_s);
    copy.SetXMLData(relabelled);
    EXPECT_EQ(column(copy, u"OldSubField"_s),
              (QStringList{u"$a"_s, u"$a"_s, u"€c"_s, u"$a"_s, u"$d"_s}));
    // Setting the original string and reading it back reproduces it exactly.
    copy.SetXMLData(xml);
    EXPECT_EQ(copy.XMLData(), xml);
}

TEST(ClientDataSet, CopiesAreIndependentAndCanBeWalkedOnSeveralThreads)
{
    const TClientDataSet shared = mappingTable();
    // A copy is independent: the edit on its last row is not seen by a later copy of shared, which
    // starts on row 1.
    TClientDataSet mine = shared;
    mine.Last();
    mine.Edit();
    mine.FieldByName(u"OldZone"_s).SetAsString(u"999"_s);
    mine.Post();
    TClientDataSet theirs = shared;
    EXPECT_EQ(theirs.RecNo(), 1);
    EXPECT_EQ(column(theirs, u"OldZone"_s).last(), u"210"_s);

    // Four threads each copy the const shared table 200 times and filter to zone 210. With three
    // matching rows each count must reach 600, and each thread writes only its own slot of counts.
    std::vector<int> counts(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&shared, &counts, i] {
            for (int round = 0; round < 200; ++round) {
                TClientDataSet t = shared;
                t.SetFilter([](const TClientDataSet &d) {
                    return d.FieldByName(u"OldZone"_s).AsString() == u"210"_s;
                });
                for (t.First(); !t.Eof(); t.Next())
                    ++counts[i];
            }
        });
    for (std::thread &th : threads)
        th.join();
    for (int count : counts)
        EXPECT_EQ(count, 600);
}
