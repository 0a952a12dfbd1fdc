/*
 * Checks TIniFile against ini bytes shaped like an installed file: Windows-1252 text, CR LF ends,
 * comments, and repeated sections that differ only in case. Reads must follow the rules the cases
 * list: names match case-blind, values are trimmed, only the first match counts and enclosing
 * quotes are dropped. Every write is compared byte for byte with the file before it, so only the
 * written line may change. Each test opens a fresh TIniFile on a file it places in the current
 * folder through tempPath, then checks the bytes through testsupport::readFile. Further cases
 * cover a missing file, bare names, reloading after another writer, refused writes, file modes,
 * and python3's configparser reading the result.
 */
#include "platform/IniFile.h"

#include "platform/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An ini file as an installation has it: Windows-1252, CR LF, comments,
// a section name with a blank, values with commas, backslashes and quotes.
const QByteArray kIni =
    QByteArrayLiteral("; Halvik installation\r\n"
                      "orphan=before any section\r\n"
                      "[URL]\r\n"
                      "CfgURL = http://config.example/halvik/ \r\n"
                      "CfgFilePath=C:\\Program Files\\Halvik\\\r\n"
                      "cfgurl=second, ignored\r\n"
                      "\r\n"
                      "[PROXY]\r\n"
                      "URL=proxy.example\r\n"
                      "Port=0x1F90\r\n"
                      "Username=\"  spaced  \"\r\n"
                      "Password='x'\r\n"
                      "; a comment inside a section\r\n"
                      "Lone line without equals\r\n"
                      "\r\n"
                      "[EXTERNAL DATAS]\r\n"
                      "GooglebooksURL=https://books.example/v1?q=isbn:@ISBN@&key=abc,def\r\n"
                      "SummaryZone=520    $a\r\n"
                      "CDTitlesZone=505 0  $a Caf\xE9\r\n"
                      "[url]\r\n"
                      "CfgURL2=in the second URL section\r\n");

// Owner, group and others (Qt's "user" bits repeat the owner's for us).
constexpr int kModeBits = 0x7077;

// Returns a full path, which TIniFile keeps as given; a bare name would be placed in the program
// folder instead, as BareNameIsInTheProgramFolder shows.
QString tempPath(const QString &name)
{
    return QDir::current().filePath(name);
}

// Overwrites any file left by an earlier run with kIni before opening it, so each test starts from
// the same bytes.
TIniFile fixture(const QString &name)
{
    testsupport::writeFile(tempPath(name), kIni);
    return TIniFile(tempPath(name));
}

} // namespace

TEST(IniFile, ReadsWithTheWindowsRules)
{
    const TIniFile ini = fixture(u"read.ini"_s);
    const struct
    {
        const char16_t *section, *key, *expected;
    } cases[] = {
        {u"url", u"CFGURL", u"http://config.example/halvik/"},    // case, blanks, first match
        {u"URL", u"CfgFilePath", u"C:\\Program Files\\Halvik\\"}, // backslashes are raw
        {u"URL", u"CfgURL2", u"<none>"},        // only the first [URL] is searched
        {u"PROXY", u"Username", u"  spaced  "}, // enclosing quotes dropped
        {u"PROXY", u"Password", u"x"},
        {u"PROXY", u"Lone line without equals", u"<none>"},
        {u"PROXY", u"; a comment inside a section", u"<none>"},
        {u"External Datas", u"GooglebooksURL",
         u"https://books.example/v1?q=isbn:@ISBN@&key=abc,def"},
        {u"EXTERNAL DATAS", u"CDTitlesZone", u"505 0  $a Café"}, // Windows-1252
        {u"", u"orphan", u"<none>"},
        {u"NOSUCH", u"URL", u"<none>"},
    };
    for (const auto &c : cases) {
        // Names the key in failure output, since every row shares one EXPECT_EQ.
        SCOPED_TRACE(QString::fromUtf16(c.key).toStdString());
        EXPECT_EQ(
            ini.ReadString(QString::fromUtf16(c.section), QString::fromUtf16(c.key), u"<none>"_s),
            QString::fromUtf16(c.expected));
    }
    // The value "0x1F90" is read as hexadecimal: 1*4096 + 15*256 + 9*16 = 8080.
    EXPECT_EQ(ini.ReadInteger(u"PROXY"_s, u"Port"_s, 0), 8080);
    // A value that is not a number, "proxy.example", gives the default 7 instead of failing.
    EXPECT_EQ(ini.ReadInteger(u"PROXY"_s, u"URL"_s, 7), 7);
    // The integer 8080 counts as true, against a default of false.
    EXPECT_TRUE(ini.ReadBool(u"PROXY"_s, u"Port"_s, false));
    // Names come back in file order and as spelled, so [url] is listed apart from [URL] although
    // lookups treat them as one; the orphan line above the first section adds no entry.
    EXPECT_EQ(ini.ReadSections(),
              QStringList({u"URL"_s, u"PROXY"_s, u"EXTERNAL DATAS"_s, u"url"_s}));
    // Keys keep their stored case and file order; the comment and the line without "=" are not
    // keys, and the section is found case-blind.
    EXPECT_EQ(ini.ReadSection(u"proxy"_s),
              QStringList({u"URL"_s, u"Port"_s, u"Username"_s, u"Password"_s}));
    EXPECT_TRUE(ini.ValueExists(u"url"_s, u"cfgfilepath"_s));
    // CfgURL lives in [URL], so asking [PROXY] for it finds nothing.
    EXPECT_FALSE(ini.ValueExists(u"PROXY"_s, u"CfgURL"_s));
}

TEST(IniFile, MissingFileReadsEmptyAndTheFirstWriteCreatesIt)
{
    // A path with no file behind it reads as empty: reads give their defaults until the first
    // write creates the file.
    TIniFile ini(tempPath(u"new.ini"_s));
    EXPECT_EQ(ini.ReadString(u"URL"_s, u"CfgURL"_s, u"def"_s), u"def"_s);
    EXPECT_FALSE(ini.SectionExists(u"URL"_s));
    ini.WriteString(u"URL"_s, u"CfgFilePath"_s, u"/opt/halvik/"_s);
    // With no line ends in an existing file to follow, a new file gets CR LF.
    EXPECT_EQ(testsupport::readFile(tempPath(u"new.ini"_s)),
              QByteArrayLiteral("[URL]\r\nCfgFilePath=/opt/halvik/\r\n"));
}

TEST(IniFile, BareNameIsInTheProgramFolder)
{
    TIniFile ini(u"bare-name.ini"_s);
    // FileName() already holds the program-folder path before anything is written.
    EXPECT_EQ(ini.FileName(), QDir(program::Folder()).filePath(u"bare-name.ini"_s));
    // The write then creates the file at that path, and it stays behind in the program folder.
    ini.WriteInteger(u"SITE"_s, u"Set"_s, 3);
    EXPECT_TRUE(QFile::exists(QDir(program::Folder()).filePath(u"bare-name.ini"_s)));
}

// A write changes its own line and nothing else: every other byte, comment
// and line stays; a new key joins the end of its section, a new section the
// end of the file.
TEST(IniFile, WriteKeepsEveryOtherLine)
{
    TIniFile ini = fixture(u"write.ini"_s);
    // Section and key match case-blind; the line keeps its stored spelling CfgFilePath and only
    // its value changes.
    ini.WriteString(u"url"_s, u"CFGFILEPATH"_s, u"/opt/halvik/"_s);
    // A new key goes after the last non-blank line of [PROXY], here the line without "=", so the
    // blank line before the next section stays where it was.
    ini.WriteString(u"PROXY"_s, u"ProxyAuth"_s, u"httpAuthBasic"_s);
    // A new section goes after everything, past the second [url]; ë is stored as the single
    // Windows-1252 byte 0xEB.
    ini.WriteString(u"NEW SECTION"_s, u"Key"_s, u"Zoë"_s);
    QByteArray expected = kIni;
    expected.replace("CfgFilePath=C:\\Program Files\\Halvik\\\r\n", "CfgFilePath=/opt/halvik/\r\n");
    expected.replace("Lone line without equals\r\n",
                     "Lone line without equals\r\nProxyAuth=httpAuthBasic\r\n");
    expected += "[NEW SECTION]\r\nKey=Zo\xEB\r\n";
    EXPECT_EQ(testsupport::readFile(tempPath(u"write.ini"_s)), expected);

    // Removing the added key and section, both named in another case, gives back the bytes from
    // before they were added, so whole lines go with their line ends.
    ini.DeleteKey(u"PROXY"_s, u"proxyauth"_s);
    ini.EraseSection(u"new section"_s);
    EXPECT_EQ(testsupport::readFile(tempPath(u"write.ini"_s)),
              QByteArray(kIni).replace("CfgFilePath=C:\\Program Files\\Halvik\\\r\n",
                                       "CfgFilePath=/opt/halvik/\r\n"));
}

TEST(IniFile, UnixLineEndsStayUnix)
{
    // LF ends throughout and a "#" line, which must stay as it is.
    testsupport::writeFile(tempPath(u"lf.ini"_s), QByteArrayLiteral("[A]\nx=1\n# note\n"));
    TIniFile ini(tempPath(u"lf.ini"_s));
    // The new line copies the LF end and goes after "# note", the last line of [A].
    ini.WriteString(u"A"_s, u"y"_s, u"2"_s);
    EXPECT_EQ(testsupport::readFile(tempPath(u"lf.ini"_s)),
              QByteArrayLiteral("[A]\nx=1\n# note\ny=2\n"));
}

// Mixed line ends and a last line without its end: a write changes its own
// line and adds what it must, every other byte stays.
TEST(IniFile, WritesKeepTheOtherBytesAsTheyWere)
{
    // Each row writes "9" and expects exact bytes. A replaced line keeps its own LF amid CR LF. A
    // last line without its end gets the first line's end before the new key follows. A new key
    // goes before trailing blank lines. A new section in an LF file uses LF, and an empty file
    // gets CR LF.
    const struct
    {
        QByteArray before;
        const char *section;
        const char *key;
        QByteArray after;
    } cases[] = {
        {"[A]\r\nx=1\ny=2\r\n", "A", "y", "[A]\r\nx=1\ny=9\r\n"},
        {"[A]\r\nx=1", "A", "z", "[A]\r\nx=1\r\nz=9\r\n"},
        {"[A]\r\nx=1\r\n\r\n\r\n[B]\r\n", "A", "z", "[A]\r\nx=1\r\nz=9\r\n\r\n\r\n[B]\r\n"},
        {"[A]\nx=1", "C", "z", "[A]\nx=1\n[C]\nz=9\n"},
        {"", "C", "z", "[C]\r\nz=9\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        testsupport::writeFile(tempPath(u"bytes.ini"_s), c.before);
        // A new object per row, so nothing read from the previous row's bytes carries over.
        TIniFile ini(tempPath(u"bytes.ini"_s));
        ini.WriteString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), u"9"_s);
        EXPECT_EQ(testsupport::readFile(tempPath(u"bytes.ini"_s)), c.after);
    }
}

// An object reads its file once: a million blank lines cost one reading,
// not one per key, and what another writer changes is seen at the next read.
TEST(IniFile, ReadsTheFileAgainOnlyWhenItChanged)
{
    const QString path = tempPath(u"blank.ini"_s);
    // One million LF bytes, then the 10 bytes of "[S]\nk=old\n".
    testsupport::writeFile(path, QByteArray(1000000, '\n') + "[S]\nk=old\n");
    const TIniFile ini(path);
    // Two hundred reads; the test sets no time limit, so only its run time would show whether the
    // file is parsed again on each read.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(ini.ReadString(u"S"_s, u"k"_s), u"old"_s);

    TIniFile other(path);
    // "old" and "new" have the same length, so the file size is unchanged and the reader must
    // notice the change some other way.
    other.WriteString(u"S"_s, u"k"_s, u"new"_s); // same size, through a rename
    EXPECT_EQ(ini.ReadString(u"S"_s, u"k"_s), u"new"_s);
    // The million blank lines survive the rewrite: "[S]\nk=new\n" is 3 + 1 + 5 + 1 = 10 bytes.
    EXPECT_EQ(testsupport::readFile(path).size(), 1000000 + 10);

    // Rewritten in place, longer.
    testsupport::writeFile(path, "[S]\nk=rewritten\n");
    // A longer rewrite made in place, without a rename, is seen too.
    EXPECT_EQ(ini.ReadString(u"S"_s, u"k"_s), u"rewritten"_s);
    QFile::remove(path);
    // Once the file is gone, reads give the default, not the last values read.
    EXPECT_EQ(ini.ReadString(u"S"_s, u"k"_s, u"gone"_s), u"gone"_s);
}

// Values the reader would change (outer blanks, enclosing quotes) read back
// unchanged; a comma, a semicolon or an "=" need nothing.
TEST(IniFile, AwkwardValuesReadBackUnchanged)
{
    TIniFile ini(tempPath(u"values.ini"_s));
    // Among them are outer blanks, quotes around a value, a lone quote, the characters "=", ";",
    // "," and "\", an empty string and control characters.
    const QStringList values = {u" leading"_s,   u"trailing "_s, u"\"quoted\""_s,
                                u"'q'"_s,        u"\"\""_s,      u"\""_s,
                                u"a=b;c,d\\e"_s, u""_s,          u"\t\x1A"_s};
    for (qsizetype i = 0; i < values.size(); ++i)
        ini.WriteString(u"V"_s, u"k%1"_s.arg(i), values.at(i));
    for (qsizetype i = 0; i < values.size(); ++i)
        EXPECT_EQ(ini.ReadString(u"V"_s, u"k%1"_s.arg(i), u"<none>"_s), values.at(i)) << i;
}

TEST(IniFile, RefusesWhatWouldChangeOtherEntries)
{
    TIniFile ini = fixture(u"refuse.ini"_s);
    // A write counts as refused when it throws EIniFileException with a non-empty message.
    const auto refused = [&](const QString &section, const QString &key, const QString &value) {
        return !testsupport::errorOf<EIniFileException>([&] {
                    ini.WriteString(section, key, value);
                }).isEmpty();
    };
    // A line break in a value would start new lines, here a forged [PROXY] entry; a bare LF is
    // refused as well.
    EXPECT_TRUE(refused(u"URL"_s, u"CfgURL"_s, u"x\r\n[PROXY]\r\nURL=evil"_s));
    EXPECT_TRUE(refused(u"URL"_s, u"CfgURL"_s, u"x\ny"_s));
    // An "=" in a key, a "]" in a section name and an empty section or key name are refused too.
    EXPECT_TRUE(refused(u"URL"_s, u"a=b"_s, u"x"_s));
    EXPECT_TRUE(refused(u"URL]x"_s, u"a"_s, u"x"_s));
    EXPECT_TRUE(refused(u""_s, u"a"_s, u"x"_s));
    EXPECT_TRUE(refused(u"URL"_s, u""_s, u"x"_s));
    // Refused writes leave the file's bytes exactly as kIni.
    EXPECT_EQ(testsupport::readFile(tempPath(u"refuse.ini"_s)), kIni);

    // A folder that does not exist makes the write throw the same exception type.
    TIniFile nowhere(tempPath(u"no/such/folder/x.ini"_s));
    EXPECT_FALSE(testsupport::errorOf<EIniFileException>([&] {
                     nowhere.WriteString(u"A"_s, u"b"_s, u"c"_s);
                 }).isEmpty());
}

TEST(IniFile, WritesKeepTheModeAndSecretsMakeItOwnerOnly)
{
    TIniFile ini = fixture(u"mode.ini"_s);
    const QFileDevice::Permissions groupRead =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    // Owner read and write plus group read, to see whether a write keeps the group bit.
    QFile::setPermissions(ini.FileName(), groupRead);
    ini.WriteString(u"URL"_s, u"CfgURL"_s, u"x"_s);
    // An ordinary write keeps the mode as it was, group read included.
    EXPECT_EQ(QFile::permissions(ini.FileName()) & kModeBits, groupRead & kModeBits);
    // A secret write narrows the mode to owner read and write, and ReadString returns the value as
    // written.
    ini.WriteSecretString(u"PROXY"_s, u"Password"_s, u"s3cret"_s);
    EXPECT_EQ(QFile::permissions(ini.FileName()) & kModeBits,
              (QFileDevice::ReadOwner | QFileDevice::WriteOwner) & kModeBits);
    EXPECT_EQ(ini.ReadString(u"PROXY"_s, u"Password"_s), u"s3cret"_s);

    TIniFile fresh(tempPath(u"fresh-secret.ini"_s));
    // A file that a secret write creates is owner-only from the start.
    fresh.WriteSecretString(u"PROXY"_s, u"Password"_s, u"s3cret"_s);
    EXPECT_EQ(QFile::permissions(fresh.FileName()) & kModeBits,
              (QFileDevice::ReadOwner | QFileDevice::WriteOwner) & kModeBits);
}

// python3's configparser (interpolation off) reads the saved file as we do.
TEST(IniFile, ConfigParserReadsTheSavedValues)
{
    // Reported as skipped, not failed, where python3 is missing.
    if (!testsupport::haveProgram(u"python3"_s))
        GTEST_SKIP() << "python3 not installed";
    const QString path = tempPath(u"oracle.ini"_s);
    // The "%s" in AmazonURL is why the reader runs with interpolation off.
    testsupport::writeFile(path,
                           QByteArrayLiteral("; kept\r\n[URL]\r\nCfgURL=http://a.example/\r\n"
                                             "[EXTERNAL DATAS]\r\nAmazonURL=https://x.example/"
                                             "images/P/%s.01.jpg,thumb\r\n"));
    TIniFile ini(path);
    // A ";" inside a value, a non-ASCII letter and a backslash, each of which configparser must
    // read back unchanged.
    ini.WriteString(u"URL"_s, u"CfgURL2"_s, u"http://b.example/c?d=e;f"_s);
    ini.WriteString(u"EXTERNAL DATAS"_s, u"SummaryZone"_s, u"520    $a Résumé"_s);
    ini.WriteString(u"PROXY"_s, u"Username"_s, u"dom\\user"_s);

    // grep -F exits with 0 only if the header, blank included, appears literally in the saved
    // file.
    const auto grep = testsupport::runProgram(u"grep"_s, {u"-F"_s, u"[EXTERNAL DATAS]"_s, path});
    EXPECT_EQ(grep.exitCode, 0);

    const auto parsed = testsupport::readIniWithConfigParser(path, "cp1252");
    // Five entries: two in [URL], two in [EXTERNAL DATAS] and one in the new [PROXY].
    ASSERT_EQ(parsed.size(), 5);
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        // Keys arrive as "section/key"; configparser lowercases option names, and the case-blind
        // ReadString still finds them.
        const QString section = it.key().section(u'/', 0, 0);
        const QString key = it.key().section(u'/', 1);
        EXPECT_EQ(ini.ReadString(section, key, u"<none>"_s), it.value()) << it.key().toStdString();
    }
    // Checks the cp1252 round trip of é directly, besides the loop.
    EXPECT_EQ(parsed.value(u"EXTERNAL DATAS/summaryzone"_s), u"520    $a Résumé"_s);
}
