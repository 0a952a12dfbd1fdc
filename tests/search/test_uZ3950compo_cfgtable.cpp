// The site-profile table: its columns and template, the rebuild from the
// per-site files, the upgrade of old files and the files written.

#include "search/uZ3950compo.h"

#include "platform/ClientDataSet.h"
#include "search/ProfileTable.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// File name of the empty profile table. SetUp puts a fresh copy of it in the program folder, and
// some tests delete it there to run without a template.
const QString kTemplate = u"emptytable_unicode.xml"_s;

QString programFile(const QString &name)
{
    // The program folder comes from HALVIK_HOME. If the variable is unset, QDir of an empty path
    // is the current directory, so the template lands there.
    return QDir(qEnvironmentVariable("HALVIK_HOME")).filePath(name);
}

QString shippedTemplate()
{
    // The copy kept in the source tree, found through the HALVIK_SOURCE_DIR macro. It is the
    // reference that SetUp copies and that the first test checks.
    return QStringLiteral(HALVIK_SOURCE_DIR) + u"/resources/config/"_s + kTemplate;
}

void expectWellFormed(const QString &path)
{
    // Where xmllint is not installed, the check returns without failing, so well-formedness is
    // only tested on machines that have it.
    if (!haveProgram(u"xmllint"_s))
        return;
    // With --noout, xmllint only parses. A non-zero exit means the file is not well-formed, and
    // its error text is printed with the path.
    const auto r = runProgram(u"xmllint"_s, {u"--noout"_s, path});
    EXPECT_EQ(r.exitCode, 0) << path.toStdString() << ": " << r.err.constData();
}

// Owner, group and others (Qt's "user" bits repeat the owner's for us).
int modeOf(const QString &path)
{
    // In Qt's QFileDevice flags, 0x7000 holds the owner's bits, 0x0070 the group's and 0x0007 the
    // others'. The 0x0700 user bits are dropped. A 0644 file, with owner read and write and read
    // for group and others, gives 0x6044.
    return int(QFile::permissions(path)) & 0x7077;
}

using Row = QList<std::pair<QString, QString>>;

// A per-site file as the configuration window exports it: the 46 columns
// and one row.
void writeProfile(const QString &path, const Row &values)
{
    // Columns must be declared before CreateDataSet. Columns not named in values stay null, which
    // the round-trip test depends on when it copies only non-null columns.
    TClientDataSet t;
    t.DeclareFields(ProfileTableFields());
    t.CreateDataSet();
    t.Append();
    for (const auto &[field, value] : values)
        t.FieldByName(field).SetAsString(value);
    t.Post();
    t.SaveToFile(path);
}

// A component on a configuration folder of its own, with a scratch table as
// the configuration window hands one in, and the template in the program
// folder.
class ProfileTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed temporary folder stops the test here, before any path under it is used.
        ASSERT_TRUE(m_dir.isValid());
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier test,
        // possibly changed, is removed first.
        QFile::remove(programFile(kTemplate));
        ASSERT_TRUE(QFile::copy(shippedTemplate(), programFile(kTemplate)));
        m_temp.DeclareFields(ProfileTableFields());
        // The folder path is given with its trailing slash. cfg() builds paths in the same folder
        // for the files the tests write.
        z.CfgFilePath = m_dir.path() + u'/';
        z.HLVFileName = cfg(u"halvik.cds"_s);
        // z holds only a pointer to m_temp. m_temp is declared before z, so it is destroyed after
        // z and stays valid for z's whole lifetime.
        z.Notice->CDSTemp = &m_temp;
    }

    // Full path of a file in this test's own configuration folder, which is deleted with m_dir.
    QString cfg(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // The table's HOSTNAME and one other column, row by row in its order.
    QStringList rows(const QString &column = u"Description"_s)
    {
        // Walks the component's live table from First to Eof, so the cursor is left at the end
        // after each call. The column is asked for as HOSTNAME though declared HostName, so these
        // tests rely on name look-up ignoring case.
        TClientDataSet &t = *z.Notice->CfgTable();
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out.append(t.FieldByName(u"HOSTNAME"_s).AsString() + u'|' +
                       t.FieldByName(column).AsString());
        return out;
    }

    QTemporaryDir m_dir;
    TClientDataSet m_temp;
    TZ3950 z;
};

} // namespace

// The columns as the site-profile layout lists them; the shipped template
// holds exactly these and no row, and is what the code declares.
TEST(ProfileTableTemplate, HoldsTheFortySixColumns)
{
    // Entry i of names and entry i of widths describe the same column, so the two lists must keep
    // the same length and order.
    const QStringList names = {u"HostName"_s,
                               u"Description"_s,
                               u"FieldsToAdd"_s,
                               u"FieldsToReplace"_s,
                               u"FieldsToIgnore"_s,
                               u"FieldsToDelete"_s,
                               u"LabelstoChange"_s,
                               u"SubFieldCodeToDelete"_s,
                               u"WordsToChange"_s,
                               u"SubfieldSeparator"_s,
                               u"LABELFROM"_s,
                               u"LABELTO"_s,
                               u"AUTHOR"_s,
                               u"COAUTHOR"_s,
                               u"TITLE"_s,
                               u"EDNEW"_s,
                               u"EDITION"_s,
                               u"YEAR"_s,
                               u"COLLATION"_s,
                               u"SERIES"_s,
                               u"NOTES"_s,
                               u"THESIS"_s,
                               u"ORIGINALTITLE"_s,
                               u"ISBN"_s,
                               u"SEPARATOR"_s,
                               u"COUNTRY"_s,
                               u"URL"_s,
                               u"LANGUAGE"_s,
                               u"FORMAT"_s,
                               u"Z3950HOST"_s,
                               u"Z3950PORT"_s,
                               u"Z3950DB"_s,
                               u"Z3950User"_s,
                               u"Z3950PWD"_s,
                               u"Z3950CHARSET"_s,
                               u"Z3950SYNTAX"_s,
                               u"XMLROOT"_s,
                               u"XMLDATAFIELD"_s,
                               u"XMLTAG"_s,
                               u"XMLI1"_s,
                               u"XMLI2"_s,
                               u"XMLSUBFIELD"_s,
                               u"XMLCODE"_s,
                               u"VARIA_1"_s,
                               u"VARIA_2"_s,
                               u"VARIA_3"_s};
    // Text widths in characters; 0 for the memos.
    const QList<int> widths = {20, 50, 0,  0,  0,  0,   0,  0,  0,  3,  20,  3,  100, 20, 100, 50,
                               50, 20, 50, 50, 20, 200, 50, 20, 1,  20, 200, 20, 30,  50, 6,   50,
                               20, 20, 20, 20, 30, 30,  30, 30, 30, 30, 30,  0,  0,   0};
    TClientDataSet t;
    t.LoadFromFile(shippedTemplate());
    // ASSERT rather than EXPECT: with a different count, the loop below would index past the end
    // of the definitions.
    ASSERT_EQ(t.FieldCount(), 46);
    EXPECT_EQ(t.RecordCount(), 0);
    for (int i = 0; i < 46; ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        const TFieldDef &def = t.FieldDefs().at(i);
        EXPECT_EQ(def.name, names.at(i));
        // A width of 0 marks a memo. FieldsToAdd (0) must be WideMemo of size 0, while HostName
        // (20) must be WideString of size 20.
        EXPECT_EQ(def.type, widths.at(i) ? TFieldType::WideString : TFieldType::WideMemo);
        EXPECT_EQ(def.size, widths.at(i));
    }
    // Ties the shipped file to ProfileTableFields(), so changing either one without the other
    // fails here.
    EXPECT_EQ(t.FieldDefs(), ProfileTableFields());
    expectWellFormed(shippedTemplate());
}

// The rebuild: per-site files in name order (names without regard to case),
// the first of two files of one name wins, names differing in case are two
// sites, a file without a name adds nothing, other files are not read.
TEST_F(ProfileTable, RebuildsFromThePerSiteFiles)
{
    // The files are written in an order unlike their name order. Sorted without case, cfgA.xml
    // comes before cfgA2.xml because '.' sorts below '2', so host A gets the description "first".
    writeProfile(cfg(u"cfgB.xml"_s), {{u"HostName"_s, u"B"_s}, {u"Description"_s, u"b"_s}});
    writeProfile(cfg(u"cfgA2.xml"_s), {{u"HostName"_s, u"A"_s}, {u"Description"_s, u"second"_s}});
    writeProfile(cfg(u"cfgA.xml"_s), {{u"HostName"_s, u"A"_s}, {u"Description"_s, u"first"_s}});
    // The same rule puts cfgDNB.xml before cfgdnb2.xml. Their hosts DNB and dnb differ only in
    // case, so both stay as two rows, DNB first.
    writeProfile(cfg(u"cfgdnb2.xml"_s),
                 {{u"HostName"_s, u"dnb"_s}, {u"Description"_s, u"lower"_s}});
    writeProfile(cfg(u"cfgDNB.xml"_s), {{u"HostName"_s, u"DNB"_s}, {u"Description"_s, u"upper"_s}});
    // An upper-case CFG prefix and XML extension still count as a per-site file, since the Z row
    // is expected.
    writeProfile(cfg(u"CFGZ.XML"_s), {{u"HostName"_s, u"Z"_s}, {u"Description"_s, u"z"_s}});
    // No HostName is set, so this file must add no row.
    writeProfile(cfg(u"cfgNONAME.xml"_s), {{u"Description"_s, u"no name"_s}});
    // Its name lacks the cfg prefix, so OTHER must not appear.
    writeProfile(cfg(u"other.xml"_s), {{u"HostName"_s, u"OTHER"_s}});
    writeFile(cfg(u"greek.trl"_s), "");
    writeFile(cfg(u"Cyrillic.TRL"_s), "");
    // greek.trl is already listed. The rebuild appends Cyrillic.TRL despite its upper-case
    // extension and does not list greek.trl twice.
    z.TransliterationFiles = {u"greek.trl"_s};
    // Collects user messages while the test runs; a clean rebuild must leave it empty.
    RecordingMessageSink sink;

    z.OpenCfgTable();

    EXPECT_EQ(rows(),
              QStringList({u"A|first"_s, u"B|b"_s, u"DNB|upper"_s, u"dnb|lower"_s, u"Z|z"_s}));
    EXPECT_EQ(z.Profiles, QStringList({u"A"_s, u"B"_s, u"DNB"_s, u"dnb"_s, u"Z"_s}));
    EXPECT_EQ(z.TransliterationFiles, QStringList({u"greek.trl"_s, u"Cyrillic.TRL"_s}));
    EXPECT_TRUE(z.LogMsg.isEmpty()) << z.LogMsg.join(u'\n').toStdString();
    EXPECT_TRUE(sink.messages().isEmpty());

    // "halvik.cds" holds the same rows and is well-formed XML.
    TClientDataSet saved;
    // halvik.cds is read back into a fresh table, so the rows and columns checked come from the
    // saved file, not from memory.
    saved.LoadFromFile(z.HLVFileName);
    EXPECT_EQ(saved.RecordCount(), 5);
    EXPECT_EQ(saved.FieldDefs(), ProfileTableFields());
    expectWellFormed(z.HLVFileName);

    // A second rebuild starts again from the files.
    QFile::remove(cfg(u"cfgB.xml"_s));
    // With cfgB.xml gone, the B row disappears, so a rebuild does not keep rows of the earlier
    // table.
    z.LoadCfgTable();
    EXPECT_EQ(rows(), QStringList({u"A|first"_s, u"DNB|upper"_s, u"dnb|lower"_s, u"Z|z"_s}));
}

TEST_F(ProfileTable, WithoutPerSiteFilesTheTableKeepsItsRows)
{
    writeProfile(cfg(u"cfgA.xml"_s), {{u"HostName"_s, u"A"_s}});
    z.OpenCfgTable();
    // ASSERT so that the later check starts from a table filled by the one file.
    ASSERT_EQ(rows().size(), 1);
    QFile::remove(cfg(u"cfgA.xml"_s));
    writeFile(cfg(u"late.trl"_s), "");
    // No per-site file is left: row A from the first build stays, and the new late.trl is not
    // listed.
    z.LoadCfgTable();
    EXPECT_EQ(rows(), QStringList({u"A|"_s}));
    EXPECT_TRUE(z.TransliterationFiles.isEmpty());
}

// An old file: fewer columns, in other places. The first rebuild reports it,
// rewrites it with the template's columns (each value under its own name)
// and leaves the site out; the next rebuild takes it. The template stays as
// it was.
TEST_F(ProfileTable, UpgradesAnOldFileByColumnName)
{
    // Four columns in an order unlike the template's, with HOSTNAME in upper case. The checks
    // below show that values are carried over by name, not by position.
    const QString old = cfg(u"cfgOLD.xml"_s);
    writeFile(old, QByteArrayLiteral(
                       "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\">"
                       "<METADATA><FIELDS>"
                       "<FIELD attrname=\"Z3950HOST\" fieldtype=\"string\" WIDTH=\"50\"/>"
                       "<FIELD attrname=\"HOSTNAME\" fieldtype=\"string\" WIDTH=\"20\"/>"
                       "<FIELD attrname=\"FieldsToAdd\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
                       "<FIELD attrname=\"Z3950PORT\" fieldtype=\"string\" WIDTH=\"6\"/>"
                       "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                       "<ROW Z3950HOST=\"z3950.example.org\" HOSTNAME=\"OLD\" "
                       "FieldsToAdd=\"040    $a X&#13;&#10;500    $a Y\" Z3950PORT=\"210\"/>"
                       "</ROWDATA></DATAPACKET>"));
    writeProfile(cfg(u"cfgNEW.xml"_s), {{u"HostName"_s, u"NEW"_s}});
    // Snapshot of the template's bytes, to check that the upgrade writes to the old file and
    // leaves the template as it was.
    const QByteArray templateBytes = readFile(programFile(kTemplate));
    RecordingMessageSink sink;

    z.OpenCfgTable();

    // After the first open only NEW is in the table. The old file is rewritten on disk, but its
    // site is left out of this build.
    EXPECT_EQ(rows(u"Z3950HOST"_s), QStringList({u"NEW|"_s}));
    ASSERT_EQ(sink.messages().size(), 1);
    // The message names the old file by its full path after a fixed prefix.
    EXPECT_TRUE(sink.messages().at(0).startsWith(u"Error LoadrecordFromTable "_s + old + u": "_s))
        << sink.messages().at(0).toStdString();
    EXPECT_EQ(readFile(programFile(kTemplate)), templateBytes);
    expectWellFormed(old);

    TClientDataSet upgraded;
    upgraded.DeclareFields(ProfileTableFields());
    upgraded.LoadFromFile(old);
    ASSERT_EQ(upgraded.FieldCount(), 46);
    EXPECT_EQ(upgraded.FieldByName(u"HostName"_s).AsString(), u"OLD"_s);
    EXPECT_EQ(upgraded.FieldByName(u"Z3950HOST"_s).AsString(), u"z3950.example.org"_s);
    EXPECT_EQ(upgraded.FieldByName(u"Z3950PORT"_s).AsString(), u"210"_s);
    // The &#13;&#10; character references in the old attribute come back as CR LF in the memo.
    EXPECT_EQ(upgraded.FieldByName(u"FieldsToAdd"_s).AsString(), u"040    $a X\r\n500    $a Y"_s);
    // Description was not in the old file, so it stays null rather than empty.
    EXPECT_TRUE(upgraded.FieldByName(u"Description"_s).IsNull());

    // The second rebuild reads the upgraded file like any other. OLD follows NEW in name order,
    // and no further message is raised.
    z.LoadCfgTable();
    EXPECT_EQ(rows(u"Z3950HOST"_s), QStringList({u"NEW|"_s, u"OLD|z3950.example.org"_s}));
    EXPECT_EQ(sink.messages().size(), 1);
}

TEST_F(ProfileTable, FilesThatCannotBeReadAreReportedAndTheOthersRead)
{
    // The leading bytes 0x00 and 0x01 make the file unreadable as XML.
    writeFile(cfg(u"cfgBAD.xml"_s), QByteArrayLiteral("\x00\x01binary datapacket"));
    writeProfile(cfg(u"cfgGOOD.xml"_s), {{u"HostName"_s, u"GOOD"_s}});
    RecordingMessageSink sink;
    z.OpenCfgTable();
    EXPECT_EQ(rows(), QStringList({u"GOOD|"_s}));
    ASSERT_EQ(z.LogMsg.size(), 1);
    // The log line names the file by its bare name after a tab, unlike the upgrade message, which
    // gives the full path.
    EXPECT_TRUE(z.LogMsg.at(0).contains(u"\tFile cfgBAD.xml : "_s)) << z.LogMsg.at(0).toStdString();
    // The unreadable file is left byte for byte as it was, neither rewritten nor removed.
    EXPECT_EQ(readFile(cfg(u"cfgBAD.xml"_s)), QByteArrayLiteral("\x00\x01binary datapacket"));
    // The failure also raises exactly one user message.
    EXPECT_EQ(sink.messages().size(), 1);
}

TEST_F(ProfileTable, MissingTemplateLeavesTheOldFileAlone)
{
    const QString old = cfg(u"cfgOLD.xml"_s);
    const QByteArray bytes = QByteArrayLiteral(
        "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"HOSTNAME\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/>"
        "</METADATA><ROWDATA><ROW HOSTNAME=\"OLD\"/></ROWDATA></DATAPACKET>");
    writeFile(old, bytes);
    // The table exists already: only the upgrade needs the template.
    writeProfile(z.HLVFileName, {{u"HostName"_s, u"KEPT"_s}});
    // Only the program folder's copy is removed; the source tree's copy stays.
    QFile::remove(programFile(kTemplate));
    RecordingMessageSink sink;
    z.OpenCfgTable();
    // The KEPT row of the existing table is not carried over, and OLD cannot be upgraded, so the
    // table ends up empty.
    EXPECT_TRUE(rows().isEmpty());
    ASSERT_EQ(sink.messages().size(), 2);
    EXPECT_TRUE(sink.messages().at(1).startsWith(u"File missing: "_s));
    // Without the template, the old file is not rewritten.
    EXPECT_EQ(readFile(old), bytes);
}

TEST_F(ProfileTable, MissingTableIsMadeFromTheTemplateAndAnUnreadableOneToo)
{
    writeProfile(cfg(u"cfgA.xml"_s), {{u"HostName"_s, u"A"_s}});
    // This text is not a datapacket, yet the rebuild still fills the table from cfgA.xml and logs
    // nothing.
    writeFile(z.HLVFileName, QByteArrayLiteral("not a datapacket"));
    z.OpenCfgTable();
    EXPECT_EQ(rows(), QStringList({u"A|"_s}));
    EXPECT_TRUE(z.LogMsg.isEmpty()) << z.LogMsg.join(u'\n').toStdString();

    // Neither table nor template: logged, nothing else.
    TZ3950 bare;
    // bare points at a folder that is never created, so it holds neither a table nor profiles.
    bare.CfgFilePath = cfg(u"empty/"_s);
    bare.HLVFileName = cfg(u"empty/halvik.cds"_s);
    QFile::remove(programFile(kTemplate));
    bare.OpenCfgTable();
    ASSERT_EQ(bare.LogMsg.size(), 1);
    // The logged entry has an empty file name between "File" and the colon.
    EXPECT_TRUE(bare.LogMsg.at(0).contains(u"\tFile : "_s)) << bare.LogMsg.at(0).toStdString();
    EXPECT_TRUE(bare.Profiles.isEmpty());
}

TEST_F(ProfileTable, WithoutScratchTableEachFileIsSkippedWithAMessage)
{
    writeProfile(cfg(u"cfgA.xml"_s), {{u"HostName"_s, u"A"_s}});
    writeProfile(cfg(u"cfgB.xml"_s), {{u"HostName"_s, u"B"_s}});
    // With the scratch table unset, each of the two per-site files is refused on its own. The
    // result is two identical messages and no rows.
    z.Notice->CDSTemp = nullptr;
    RecordingMessageSink sink;
    z.OpenCfgTable();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(sink.messages(),
              QStringList(2, u"Tmp ClientDataset not assigned for Z3950 object Notice"_s));
}

// A multi-line Greek rule column goes from the per-site file through the
// table and "halvik.cds" unchanged, and the row exported again gives the
// per-site file byte for byte.
TEST_F(ProfileTable, MultiLineGreekRulesRoundTripByteForByte)
{
    // The rules mix CR LF line ends, a tab, trailing spaces, Greek letters, guillemets and the XML
    // specials & < >. All of them must come back unchanged.
    const QString rules = u"#SCRIPTFILE=T_GR.xml\r\n245 10 $a Ελληνική βιβλιογραφία\r\n"
                          u"500    $a Σημείωση: «δοκιμή» & <test>\r\n\t041 0  $a gre  "_s;
    const QString path = cfg(u"cfgGREEK.xml"_s);
    writeProfile(path, {{u"HostName"_s, u"GREEK"_s},
                        {u"Description"_s, u"Εθνική Βιβλιοθήκη"_s},
                        {u"FieldsToAdd"_s, rules}});
    // The per-site file's bytes as first written, which the final comparison must reproduce.
    const QByteArray original = readFile(path);
    z.OpenCfgTable();

    TClientDataSet saved;
    saved.LoadFromFile(z.HLVFileName);
    // Locate leaves the cursor on the GREEK row, so the reads below come from that row.
    ASSERT_TRUE(saved.Locate(u"HOSTNAME"_s, u"GREEK"_s));
    EXPECT_EQ(saved.FieldByName(u"FieldsToAdd"_s).AsString(), rules);

    TClientDataSet exported;
    exported.DeclareFields(ProfileTableFields());
    exported.CreateDataSet();
    exported.Append();
    // Only non-null columns are copied, so the columns writeProfile left null stay null and the
    // saved bytes can match.
    for (int i = 0; i < 46; ++i)
        if (!saved.Fields(i).IsNull())
            exported.Fields(i).SetValue(saved.Fields(i).Value());
    exported.Post();
    const QString again = cfg(u"again.xml"_s);
    exported.SaveToFile(again);
    // Equal bytes show that the values passed through the table and halvik.cds with no change to
    // text, order or escaping.
    EXPECT_EQ(readFile(again), original);
    expectWellFormed(z.HLVFileName);
}

// Files that hold a Z39.50 password or an API key are readable by their
// owner only; the others keep the usual mode.
TEST_F(ProfileTable, FilesWithSecretsAreOwnerOnly)
{
    writeProfile(cfg(u"cfgPLAIN.xml"_s), {{u"HostName"_s, u"PLAIN"_s}});
    z.OpenCfgTable();
    // 0x0044 is ReadGroup | ReadOther. At least one of them set means a table without secrets can
    // be read beyond its owner.
    EXPECT_NE(modeOf(z.HLVFileName) & 0x0044, 0);

    writeProfile(cfg(u"cfgKEY.xml"_s),
                 {{u"HostName"_s, u"KEY"_s}, {u"VARIA_3"_s, u"PostURL=x\r\napikey=secret"_s}});
    z.LoadCfgTable();
    // Exact equality: read and write for the owner, no execute bit, and nothing for group or
    // others.
    EXPECT_EQ(modeOf(z.HLVFileName), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // An old file with a password is upgraded owner-only.
    const QString old = cfg(u"cfgPWD.xml"_s);
    writeFile(old, QByteArrayLiteral(
                       "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                       "<FIELD attrname=\"HOSTNAME\" fieldtype=\"string\" WIDTH=\"20\"/>"
                       "<FIELD attrname=\"Z3950PWD\" fieldtype=\"string\" WIDTH=\"20\"/>"
                       "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW HOSTNAME=\"PWD\" "
                       "Z3950PWD=\"pw\"/></ROWDATA></DATAPACKET>"));
    // The old file starts as 0644, so the owner-only mode afterwards comes from the upgrade.
    QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ReadOther);
    RecordingMessageSink sink;
    z.LoadCfgTable();
    EXPECT_EQ(modeOf(old), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// The profiles shipped in resources/config: each is a well-formed datapacket
// in the form this program writes, enters the table, and loads through
// LoadFromProfile with a usable address.
TEST_F(ProfileTable, EveryShippedProfileLoads)
{
    const QDir shipped(QStringLiteral(HALVIK_SOURCE_DIR) + u"/resources/config"_s);
    // Only cfg*.xml files count as shipped profiles. An empty match fails at once rather than
    // passing with nothing checked.
    const QStringList files = shipped.entryList({u"cfg*.xml"_s}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        expectWellFormed(shipped.filePath(file));
        TClientDataSet t;
        t.DeclareFields(ProfileTableFields());
        // Loading with the 46 columns declared and saving again must give the shipped bytes. Each
        // shipped file must therefore already be in the form this program writes.
        t.LoadFromFile(shipped.filePath(file));
        EXPECT_EQ(t.FieldCount(), 46) << file.toStdString();
        // The re-saved copies go into this test's configuration folder, which OpenCfgTable reads
        // next.
        t.SaveToFile(cfg(file));
        EXPECT_EQ(readFile(cfg(file)), readFile(shipped.filePath(file))) << file.toStdString();
    }
    RecordingMessageSink sink;
    z.OpenCfgTable();
    // One site per file: a duplicate or nameless host would make this count smaller.
    EXPECT_EQ(z.Profiles.size(), files.size());
    EXPECT_TRUE(z.LogMsg.isEmpty()) << z.LogMsg.join(u'\n').toStdString();
    EXPECT_TRUE(sink.messages().isEmpty());

    const QStringList defaultSites = {u"Alexandria"_s, u"BN"_s,   u"BNE"_s,  u"DNB"_s,
                                      u"HEBIS"_s,      u"LOC"_s,  u"NLM"_s,  u"Renouvaud"_s,
                                      u"OVRA"_s,       u"SLSP"_s, u"SUDOC"_s};
    for (const QString &site : z.Profiles) {
        SCOPED_TRACE(site.toStdString());
        EXPECT_TRUE(files.contains(u"cfg"_s + site + u".xml"_s)); // named after its site
        EXPECT_TRUE(site == u"DEMO"_s || defaultSites.contains(site));
        // ASSERT ends the whole test at the first site that fails to load.
        ASSERT_TRUE(z.LoadFromProfile(site));
        EXPECT_TRUE(z.ErrorMsg.isEmpty()) << z.ErrorMsg.toStdString();
        // SRU profiles are checked by URL and mapping, Z39.50 profiles by host, port, database and
        // syntax.
        if (z.isSRU) {
            // The URL must use https and contain the @QUERY@ placeholder for the search.
            EXPECT_TRUE(z.SRUURL.startsWith(u"https://"_s));
            EXPECT_TRUE(z.SRUURL.contains(u"@QUERY@"_s));
            EXPECT_TRUE(z.SRUURL.contains(u"startRecord=@STARTPOS@"_s)); // pages
            EXPECT_FALSE(z.SRUMapping.isEmpty());
        } else {
            EXPECT_FALSE(z.Host.isEmpty());
            EXPECT_GT(z.Port, 0);
            EXPECT_FALSE(z.Database.isEmpty());
            EXPECT_FALSE(z.PreferredSyntax.isEmpty());
        }
    }
    // Asked for in lower case, DEMO is still found, and it points at the loopback address.
    ASSERT_TRUE(z.LoadFromProfile(u"demo"_s));
    EXPECT_EQ(z.Host, u"127.0.0.1"_s);
    EXPECT_EQ(z.Database, u"Default"_s);
}
