// Loading a site profile into the search component, the character sets, and
// the copy-time changes of a taken-over record.

#include "search/uZ3950compo.h"

#include "platform/ClientDataSet.h"
#include "platform/Vigenere.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// Fills the component's configuration table from the shared profile fixture; a component whose
// table was never loaded finds no profile at all, as the test without a table shows.
void loadFixture(TZ3950 &z)
{
    z.Notice->CfgTable()->LoadFromFile(dataPath(u"search/profiles.xml"_s));
}

// One expected outcome of LoadFromProfile: each string is compared as a QString after fromUtf16,
// and an empty script means TransformByScript is false and ScriptFileName is a null QString.
struct ProfileCase
{
    const char16_t *name;
    const char16_t *host;
    int port;
    const char16_t *database;
    const char16_t *user;
    const char16_t *password;
    TCharset charset;
    bool sru;
    bool authority;
    int formatMarc;
    const char16_t *syntax;
    const char16_t *script; // file name, "" for none
};

} // namespace

// Every profile is loaded after "LOC", whose user and password must not stay.
TEST(LoadFromProfile, TakesEveryConnectionFieldFromTheRow)
{
    // The rows cover a plain Z39.50 site, the credentialed LOC site, two web-search sites (XML and
    // JSON), a row whose port text fails to parse and so stays 0, an authority site, and a row
    // with empty database and syntax.
    const ProfileCase cases[] = {
        {u"dnb", u"z3950.dnb.example", 210, u"dnb", u"", u"", TCharset::UTF8, false, false, 1,
         u"USMARC", u"T_DNB.xml"},
        {u"LOC", u"lx2.loc.example", 7090, u"VOYAGER", u"locuser", u"locsecret", TCharset::ISO88591,
         false, false, 1, u"USMARC", u""},
        {u"SRUX", u"", 3950, u"DEFAULT", u"", u"", TCharset::UTF8, true, false, 5, u"XML", u""},
        {u"jsonx", u"", 3950, u"DEFAULT", u"", u"", TCharset::JSON, true, false, 5, u"JSON", u""},
        {u"BADPORT", u"z.bad.example", 0, u"baddb", u"baduser", u"badpwd", TCharset::MARC8, false,
         false, 1, u"USMARC", u""},
        {u"AUTHX", u"auth.example", 210, u"auth", u"", u"", TCharset::MARC8, false, true, 1,
         u"USMARC", u""},
        // An unknown character set reads as UTF-8; only the script's own line
        // names the script.
        {u"UNIX", u"unimarc.example", 2200, u"TOUT", u"", u"", TCharset::UTF8, false, false, 2,
         u"UNIMARC", u"T_uni.xml"},
        {u"EVIL", u"evil.example", 210, u"", u"", u"", TCharset::UTF8, false, false, 1, u"", u""},
    };
    // Each case uses a fresh component that first loads LOC and then gets web-search state, so
    // every check proves the second load overwrote or cleared the field rather than keeping the
    // earlier value.
    for (const ProfileCase &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        TZ3950 z;
        z.CfgFilePath = u"/cfg"_s;
        loadFixture(z);
        ASSERT_TRUE(z.LoadFromProfile(u"LOC"_s));
        // Leftover web-search state: for each row that is not a web-search site, the checks at the
        // end of the loop require both the address template and the mapping to be emptied by the
        // load.
        z.isSRU = true;
        z.SRUURL = u"https://previous.example/@KEY@"_s;
        z.SRUMapping = {u"1=old"_s};
        int loaded = 0;
        // The handler is set only after the LOC load, so the single expected call belongs to the
        // load under test.
        z.OnProfileLoaded = [&](TZ3950 *) { ++loaded; };

        ASSERT_TRUE(z.LoadFromProfile(name));

        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(z.HostName, name);
        EXPECT_EQ(z.Host, QString::fromUtf16(c.host));
        EXPECT_EQ(z.Port, c.port);
        EXPECT_EQ(z.Database, QString::fromUtf16(c.database));
        EXPECT_EQ(z.UserID, QString::fromUtf16(c.user));
        EXPECT_EQ(z.Password, QString::fromUtf16(c.password));
        EXPECT_EQ(z.Charset, c.charset);
        EXPECT_EQ(z.isSRU, c.sru);
        EXPECT_EQ(z.IsAuthority, c.authority);
        EXPECT_EQ(z.Notice->FormatMarc, c.formatMarc);
        EXPECT_EQ(z.PreferredSyntax, QString::fromUtf16(c.syntax));
        const QString script = QString::fromUtf16(c.script);
        EXPECT_EQ(z.TransformByScript, !script.isEmpty());
        // The script path joins the configuration folder and the row's file name with a slash:
        // "T_DNB.xml" with "/cfg" gives "/cfg/T_DNB.xml".
        EXPECT_EQ(z.ScriptFileName, script.isEmpty() ? QString() : u"/cfg/"_s + script);
        if (!c.sru) {
            EXPECT_TRUE(z.SRUURL.isEmpty());
            EXPECT_TRUE(z.SRUMapping.isEmpty());
        }
    }
}

TEST(LoadFromProfile, WebSearchSiteKeepsItsAddressTemplateAndIndexMapping)
{
    TZ3950 z;
    loadFixture(z);
    ASSERT_TRUE(z.LoadFromProfile(u"SRUX"_s));
    EXPECT_TRUE(z.isSRU);
    // The key goes in only when a request is made.
    EXPECT_EQ(z.SRUURL, u"https://sru.example.org/sru?key=@KEY@&query="_s);
    // The mapping keeps the row's order, each entry pairing an index number with a web-search
    // index name.
    EXPECT_EQ(z.SRUMapping, (QStringList{u"4=dc.title"_s, u"1003=dc.creator"_s}));
}

// The configuration window stores the key enciphered with the row's name,
// after the two marker characters; the line's name may be in any case.
TEST(LoadFromProfile, DeciphersTheApiKeyOfAWebSearchSite)
{
    const QString secret = u"k3y-Secret/42"_s;
    // Three spellings of the line name times two spellings of the site name give six combinations,
    // each on a fresh component.
    for (const QString &lineName : {u"ApiKey="_s, u"apikey="_s, u"APIKEY="_s}) {
        for (const QString &asked : {u"SRUX"_s, u"srux"_s}) {
            SCOPED_TRACE((lineName + asked).toStdString());
            TZ3950 z;
            loadFixture(z);
            // The SRUX row is rewritten in memory: a PostURL line, then the key line holding the
            // enciphered marker-plus-secret text, then a second ApiKey line whose plain value must
            // not be the one taken; First() puts the cursor back at the top before the lookup.
            TClientDataSet &table = *z.Notice->CfgTable();
            ASSERT_TRUE(table.Locate(u"HOSTNAME"_s, u"SRUX"_s));
            table.Edit();
            table.FieldByName(u"VARIA_3"_s)
                .SetAsString(u"PostURL=https://post.example/\r\n"_s + lineName +
                             vigenere::Encrypt(u"\u00BB\u00C5"_s + secret, u"SRUX"_s) +
                             u"\r\nApiKey=second"_s);
            table.Post();
            table.First();

            // The asked name may be "srux" although the row says "SRUX", so the lookup does not
            // regard case.
            ASSERT_TRUE(z.LoadFromProfile(asked));
            EXPECT_EQ(z.AccessToken, secret);
            // Deciphering the key leaves the address template untouched, placeholder included.
            EXPECT_EQ(z.SRUURL, u"https://sru.example.org/sru?key=@KEY@&query="_s);
            EXPECT_TRUE(z.LogMsg.isEmpty());

            // The next site starts without it.
            ASSERT_TRUE(z.LoadFromProfile(u"JSONX"_s));
            EXPECT_TRUE(z.AccessToken.isEmpty());
        }
    }
}

TEST(LoadFromProfile, BadPortIsReported)
{
    TZ3950 z;
    loadFixture(z);
    QString error;
    // The handler copies ErrorMsg at the moment the error is raised.
    z.OnError = [&](TZ3950 *sender) { error = sender->ErrorMsg; };
    ASSERT_TRUE(z.LoadFromProfile(u"BADPORT"_s));
    EXPECT_EQ(z.Port, 0);
    // The message quotes the row's port text as written, "21O" ending in a letter, while the load
    // itself still returns true with Port at 0.
    EXPECT_TRUE(error.contains(u"\"21O\""_s)) << error.toStdString();
    ASSERT_EQ(z.LogMsg.size(), 1);
    // The error is logged once, as the end of the only log line.
    EXPECT_TRUE(z.LogMsg[0].endsWith(error));
}

TEST(LoadFromProfile, UnknownNameChangesNothingAndStillFiresTheEvent)
{
    TZ3950 z;
    loadFixture(z);
    ASSERT_TRUE(z.LoadFromProfile(u"LOC"_s));
    int loaded = 0;
    z.OnProfileLoaded = [&](TZ3950 *) { ++loaded; };
    const QString hostName = z.HostName;
    const QString host = z.Host;
    const int port = z.Port;
    const QString database = z.Database;
    const QString user = z.UserID;
    const QString password = z.Password;
    const TCharset charset = z.Charset;
    // FormatMarc is a quint8, saved here to check that a failed lookup leaves it as LOC set it.
    const quint8 format = z.Notice->FormatMarc;
    const QString syntax = z.PreferredSyntax;

    // An unknown name returns false, keeps every field LOC set, still fires the event once and
    // logs nothing.
    EXPECT_FALSE(z.LoadFromProfile(u"nope"_s));

    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(z.HostName, hostName);
    EXPECT_EQ(z.Host, host);
    EXPECT_EQ(z.Port, port);
    EXPECT_EQ(z.Database, database);
    EXPECT_EQ(z.UserID, user);
    EXPECT_EQ(z.Password, password);
    EXPECT_EQ(z.Charset, charset);
    EXPECT_EQ(z.Notice->FormatMarc, format);
    EXPECT_EQ(z.PreferredSyntax, syntax);
    EXPECT_TRUE(z.LogMsg.isEmpty());
}

TEST(LoadFromProfile, WithoutATableNothingIsFound)
{
    TZ3950 z;
    int loaded = 0;
    z.OnProfileLoaded = [&](TZ3950 *) { ++loaded; };
    // Without the fixture the lookup fails, the event still fires, and HostName keeps "OVRA", the
    // value a new component holds.
    EXPECT_FALSE(z.LoadFromProfile(u"DNB"_s));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(z.HostName, u"OVRA"_s);

    // A table file that cannot be read is logged with the table's own error.
    z.Notice->CfgTable()->SetFileName(u"missing.cds"_s);
    EXPECT_FALSE(z.LoadFromProfile(u"DNB"_s));
    ASSERT_EQ(z.LogMsg.size(), 1);
    EXPECT_TRUE(z.LogMsg[0].contains(u"File missing.cds : "_s)) << z.LogMsg[0].toStdString();
}

// The workers share the table's rows: loading a profile reads it only, even
// when the default script file is there.
TEST(LoadFromProfile, NeverWritesTheTable)
{
    // The fixture is copied to a working file whose bytes are kept, so any write by the loads
    // would show in the final comparison.
    const QString tableFile = u"halvik-profiles.cds"_s;
    QFile::copy(dataPath(u"search/profiles.xml"_s), tableFile);
    const QByteArray before = readFile(tableFile);
    // Both default script files are created in the current folder before the loads and removed at
    // the end so no other test meets them.
    writeFile(u"T_OVRA.xml"_s, "<x/>");
    writeFile(u"T_OVRA_AUTH.xml"_s, "<x/>");
    {
        // The inner scope destroys the component, and its table with it, before the file is read
        // back.
        TZ3950 z;
        z.Notice->CfgTable()->SetFileName(tableFile);
        for (const QString &name : {u"DNB"_s, u"AUTHX"_s, u"LOC"_s})
            ASSERT_TRUE(z.LoadFromProfile(name));
        // Changed() false means no row was edited in memory; the byte comparison after the scope
        // shows nothing reached the disk.
        EXPECT_FALSE(z.Notice->CfgTable()->Changed());
        z.Notice->CfgTable()->Close();
    }
    EXPECT_EQ(readFile(tableFile), before);
    QFile::remove(u"T_OVRA.xml"_s);
    QFile::remove(u"T_OVRA_AUTH.xml"_s);
}

TEST(ScriptFileOfProfile, TakesOnlyAScriptFileNameFromItsOwnLine)
{
    struct Case
    {
        const char16_t *text;
        const char16_t *expected;
    };
    // The first marker line wins and is trimmed; a bare LF also ends it; only the file name part
    // is kept, for slash and backslash paths alike; the name must start with "T_" plus at least
    // one character and end in ".xml" in any case; the marker itself must be upper case.
    const Case cases[] = {
        {u"#SCRIPTFILE=T_OVRA.xml", u"/cfg/T_OVRA.xml"},
        {u"#SCRIPTFILE= T_a.XML \r\n650    $a x", u"/cfg/T_a.XML"},
        {u"040    $a X\r\n#SCRIPTFILE=T_b.xml\r\n#SCRIPTFILE=T_c.xml", u"/cfg/T_b.xml"},
        {u"#SCRIPTFILE=T_d.xml\n245 10 $a leaked", u"/cfg/T_d.xml"},
        {u"#SCRIPTFILE=C:\\Halvik\\T_e.xml", u"/cfg/T_e.xml"},
        {u"#SCRIPTFILE=../../T_f.xml", u"/cfg/T_f.xml"},
        {u"#SCRIPTFILE=/etc/passwd", u""},
        {u"#SCRIPTFILE=script.xml", u""},
        {u"#SCRIPTFILE=T_.xml", u""},
        {u"#SCRIPTFILE=T_g.xsl", u""},
        {u"#SCRIPTFILE=", u""},
        {u"#scriptfile=T_h.xml", u""},
        {u"650    $a no script", u""},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // A static function: it needs no component, only the profile text and the folder.
        EXPECT_EQ(TZ3950::ScriptFileOfProfile(text, u"/cfg"_s), QString::fromUtf16(c.expected));
    }
}

TEST(GetCharset, MapsTheProfileTextExactly)
{
    TZ3950 z;
    TClientDataSet &table = *z.Notice->CfgTable();
    // Only the two fields GetCharset is given are declared; it reads the current row's
    // Z3950CHARSET.
    table.DeclareFields({{u"HostName"_s, TFieldType::WideString, 20},
                         {u"Z3950CHARSET"_s, TFieldType::WideString, 20}});
    table.CreateDataSet();
    // Names match exactly and with case: "utf8", "marc8" and "ISO88591" fall to UTF8 like the
    // empty text, while "ISO-8859-1" with its hyphens gives ISO88591.
    const std::pair<const char16_t *, TCharset> cases[] = {
        {u"UTF8", TCharset::UTF8},
        {u"MARC8", TCharset::MARC8},
        {u"MARC8s", TCharset::MARC8s},
        {u"UTF8_NEGCHARSET", TCharset::UTF8_NEGCHARSET},
        {u"NO_HYPHEN_UTF8", TCharset::NO_HYPHEN_UTF8},
        {u"ISO646", TCharset::ISO646},
        {u"ISO-8859-1", TCharset::ISO88591},
        {u"ISO5426", TCharset::ISO5426},
        {u"ANSI_UTF8", TCharset::ANSI_UTF8},
        {u"ANSI_MARC8", TCharset::ANSI_MARC8},
        {u"UTF8_MARC8", TCharset::UTF8_MARC8},
        {u"ANSI", TCharset::ANSI},
        {u"ADVANCEGREEK", TCharset::ADVANCEGREEK},
        {u"JSON", TCharset::JSON},
        {u"", TCharset::UTF8},
        {u"UTF16", TCharset::UTF8}, // never produced from the table
        {u"utf8", TCharset::UTF8},
        {u"marc8", TCharset::UTF8}, // compared exactly
        {u"ISO88591", TCharset::UTF8},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        // Each case appends one row, which becomes the current one, checks it and deletes it, so
        // the table holds a single row at every check.
        table.Append();
        table.FieldByName(u"HostName"_s).SetAsString(u"S"_s);
        table.FieldByName(u"Z3950CHARSET"_s).SetAsString(QString::fromUtf16(text));
        table.Post();
        EXPECT_EQ(z.GetCharset(), expected);
        table.Delete();
    }
}

// ---------------------------------------------------------------------------
// TransformNotice and ReplaceLocation

namespace {

// A component whose rule set for "LOC" is empty.
class TransformNoticeTest : public ::testing::Test
{
protected:
    // The LOC profile is loaded for each test; the date expectations below match the fixed clock's
    // day, 5 March 2024.
    void SetUp() override
    {
        loadFixture(z);
        ASSERT_TRUE(z.LoadFromProfile(u"LOC"_s));
    }
    // Declared before z, the sink and clock are constructed before the component and destroyed
    // after it.
    RecordingMessageSink sink;
    FixedClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))};
    TZ3950 z;
};

} // namespace

TEST_F(TransformNoticeTest, TrimsA008AndDropsEmptyLines)
{
    // Trailing blanks of the 008 line are trimmed and the empty line is dropped from the output.
    const QStringList out =
        z.TransformNotice({u"001 123"_s, u""_s, u"245 10 $a Title"_s,
                           u"008 240305s2024    sz            000 0 ger d  "_s});
    EXPECT_TRUE(out.contains(u"008 240305s2024    sz            000 0 ger d"_s))
        << out.join(u'|').toStdString();
    EXPECT_FALSE(out.contains(QString()));
}

TEST_F(TransformNoticeTest, AddsTheSiteToItsFieldAndTo040)
{
    z.SiteName = u"ZBZ"_s;
    z.SiteCode = u"910"_s;
    // SiteCode names the field that receives SiteName, and 040 gains "$d OVRA ZBZ" after its
    // existing text.
    QStringList out = z.TransformNotice({u"001 9"_s, u"040    $a DE-101"_s, u"245 10 $a Title"_s});
    EXPECT_TRUE(out.contains(u"910    $a ZBZ"_s)) << out.join(u'|').toStdString();
    EXPECT_TRUE(out.contains(u"040    $a DE-101 $d OVRA ZBZ"_s)) << out.join(u'|').toStdString();

    // A second pass does not add the 040 addition again, and an existing 910 gets the site name
    // appended after a space.
    out = z.TransformNotice({u"001 9"_s, u"040    $a DE-101 $d OVRA ZBZ"_s, u"245 10 $a Title"_s,
                             u"910    $a Other"_s});
    EXPECT_TRUE(out.contains(u"910    $a Other ZBZ"_s)) << out.join(u'|').toStdString();
    EXPECT_TRUE(out.contains(u"040    $a DE-101 $d OVRA ZBZ"_s));
}

TEST_F(TransformNoticeTest, ExpandsPlaceholdersAndStopsOnAnUnclosedDate)
{
    z.SiteName = u"ZBZ"_s;
    // @DATE@ gives yyyymmdd; a format between DATE and the closing @ is applied, "dd.mm" giving
    // "05.03"; @HOSTNAME@ gives the profile name and @BIBID@ the 001 value.
    const QStringList out = z.TransformNotice(
        {u"001 BIB42"_s, u"245 10 $a Title"_s, u"500    $a @DATE@ @DATEyyyy@ @DATEdd.mm@"_s,
         u"590    $a @SITENAME@ @HOSTNAME@ @BIBID@"_s, u"591    $a @DATEyy"_s});
    EXPECT_TRUE(out.contains(u"500    $a 20240305 2024 05.03"_s)) << out.join(u'|').toStdString();
    EXPECT_TRUE(out.contains(u"590    $a ZBZ LOC BIB42"_s)) << out.join(u'|').toStdString();
    EXPECT_TRUE(out.contains(u"591    $a @DATEyy"_s)) << out.join(u'|').toStdString();
}

TEST_F(TransformNoticeTest, RemovesTheQuestionMarksOfAnUncertainTitle)
{
    const QStringList out = z.TransformNotice({u"001 1"_s, u"245 10 $a ??Title? / by X"_s});
    // The rule set sets the indicators.
    EXPECT_TRUE(out.contains(u"245 00 $a Title? / by X"_s)) << out.join(u'|').toStdString();
}

TEST(ReplaceLocation, AppendsTheNamesOfTheItemFieldsFromTheEnd)
{
    TZ3950 z;
    z.Notice->ItemZone = u"949"_s;
    z.Notice->ItemLocationSubfield = u"D"_s;
    z.Notice->LocationMapping = {u"ZB=Zürich ZB"_s, u"be=Bern"_s};
    // The mapping holds code=name pairs; a found name is appended to the item line as a "$7"
    // subfield.
    const QStringList out = z.ReplaceLocation({
        u"245 10 $a Title"_s,
        u"852    $D ZB"_s,                     // before the item fields: not examined
        u"949    $D ZB $6 123"_s,              // gets the name
        u"949    $D BE $6 124"_s,              // names are found without regard to case
        u"949    $D ZB $6 125 $7 Zürich ZB"_s, // holds it already
        u"949    $D XX $6 126"_s,              // no name
        u"999    $a x"_s,                      // after the item fields: skipped
    });
    EXPECT_EQ(out, (QStringList{
                       u"245 10 $a Title"_s,
                       u"852    $D ZB"_s,
                       u"949    $D ZB $6 123 $7 Zürich ZB"_s,
                       u"949    $D BE $6 124 $7 Bern"_s,
                       u"949    $D ZB $6 125 $7 Zürich ZB"_s,
                       u"949    $D XX $6 126"_s,
                       u"999    $a x"_s,
                   }));
}
