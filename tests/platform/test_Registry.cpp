/*
 * Checks TRegistry, which keeps the program's own keys in a QSettings file in the user's config
 * directory and reads a Wine user registry for the cataloguing client's keys, and the wine helpers
 * that map paths between Windows and Unix forms. Each fixture test first deletes the program's
 * key, so no values carry over from another test. The Wine tests build their own prefix through
 * testsupport::WinePrefix and read from it or point into it. Key paths and value names match in
 * any case. A key opened read-only, or one taken from Wine, refuses writes with
 * ERegistryException.
 */
#include "platform/Registry.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The key the program writes under. The tests below also reach it in other case, without the
// leading backslash, or with a trailing one.
const QString kKey = u"\\Software\\Brelum\\halvik4"_s;

QString settingsFile()
{
    // Where the key's values are expected on disk. The first test checks that this is the file
    // QSettings picks for the same organization and application, so the other tests can read and
    // edit it directly.
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(u"Brelum/halvik4.conf"_s);
}

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TRegistry reg;
        // Deleting the key before each test keeps one test's values out of the next; the checks on
        // absent keys and on file contents rely on this.
        reg.DeleteKey(kKey);
    }
};

} // namespace

TEST_F(RegistryTest, KeyIsCreatedOwnerOnlyAndFoundInAnyCase)
{
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists(kKey));
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    // With create set, a key that does not exist yet is made, even when it is named in other case
    // and without the leading backslash.
    ASSERT_TRUE(reg.OpenKey(u"Software\\BRELUM\\Halvik4"_s, true));
    reg.WriteString(u"Sites"_s, u"BN;DNB"_s);
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists(kKey));
    EXPECT_EQ(settingsFile(),
              QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Brelum"_s, u"halvik4"_s)
                  .fileName());
    // Among the masked permission bits, only owner read and owner write may remain.
    EXPECT_EQ(QFile::permissions(settingsFile()) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A file an older version left readable by others is restricted on opening.
    QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(QFile::permissions(settingsFile()) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A trailing backslash and any case still name the same key.
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\software\\brelum\\HALVIK4\\"_s));
    EXPECT_EQ(reg.ReadString(u"sites"_s), u"BN;DNB"_s);
    // A write to a key opened read-only throws ERegistryException.
    EXPECT_FALSE(testsupport::errorOf<ERegistryException>([&] {
                     reg.WriteString(u"Sites"_s, u"x"_s);
                 }).isEmpty());
}

TEST_F(RegistryTest, ValueNamesIgnoreCaseAndKeepTheirSpelling)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // The second write, spelled in other case, replaces this value but keeps this first
        // spelling, as the file checks below show.
        reg.WriteBool(u"Responsability"_s, true);
        reg.WriteBool(u"responsability"_s, false);
        reg.WriteString(u"INDEXCHARTODELETE"_s, u"-:][$\";.()?=|/><¿»«,ʹ¡"_s);
        EXPECT_TRUE(reg.ValueExists(u"RESPONSABILITY"_s));
        // Names come back as first spelled, with one name per value despite the two writes.
        EXPECT_EQ(reg.GetValueNames(), QStringList({u"INDEXCHARTODELETE"_s, u"Responsability"_s}));
        EXPECT_TRUE(reg.DeleteValue(u"indexchartodelete"_s));
        EXPECT_FALSE(reg.ValueExists(u"IndexCharToDelete"_s));
    }
    const QByteArray file = testsupport::readFile(settingsFile());
    EXPECT_TRUE(file.contains("Responsability=0")) << file.constData();
    EXPECT_FALSE(file.contains("responsability")) << file.constData();
}

// Booleans are 0 and 1; any other integer is true; a missing or non-numeric
// integer cannot be read.
TEST_F(RegistryTest, BooleansAndIntegers)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteBool(u"CheckGoogle"_s, true);
        reg.WriteBool(u"CheckISBN"_s, false);
        reg.WriteInteger(u"CopyDelay"_s, 300);
    }
    QByteArray file = testsupport::readFile(settingsFile());
    EXPECT_TRUE(file.contains("CheckGoogle=1\n")) << file.constData();
    EXPECT_TRUE(file.contains("CheckISBN=0\n")) << file.constData();
    // Values as another program (or an older version) left them in the file.
    file += "Two=2\nWord=abc\n";
    testsupport::writeFile(settingsFile(), file);
    // Syncing a QSettings on the same file makes Qt reload it, so the TRegistry below sees the
    // lines added by hand.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Brelum"_s, u"halvik4"_s).sync();

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_TRUE(reg.ReadBool(u"checkgoogle"_s));
    EXPECT_FALSE(reg.ReadBool(u"CheckISBN"_s));
    // A stored 2 reads as true.
    EXPECT_TRUE(reg.ReadBool(u"Two"_s));
    EXPECT_EQ(reg.ReadInteger(u"CopyDelay"_s), 300);
    for (const QString &name : {u"Missing"_s, u"Word"_s}) {
        SCOPED_TRACE(name.toStdString());
        // A missing value and a non-numeric one fail alike, with a message that names the value.
        EXPECT_EQ(testsupport::errorOf<ERegistryException>([&] { reg.ReadInteger(name); }),
                  u"Invalid data type for '%1'"_s.arg(name));
        EXPECT_FALSE(
            testsupport::errorOf<ERegistryException>([&] { reg.ReadBool(name); }).isEmpty());
    }
    // A missing string, unlike a missing integer, reads as empty instead of throwing.
    EXPECT_EQ(reg.ReadString(u"Missing"_s), QString());
}

TEST_F(RegistryTest, PreviousVersionIsAnotherKey)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString(u"VirtuaDirectory"_s, u"new"_s);
    // The previous version's key does not exist. The failed open also leaves no key open, although
    // kKey was open before it.
    EXPECT_FALSE(reg.OpenKeyReadOnly(u"\\Software\\Brelum\\Halvik3"_s));
    EXPECT_FALSE(reg.HasOpenKey());
}

// The cataloguing client's keys are read from Wine's user registry, with its
// escapes, and never written.
TEST(Registry, ReadsTheClientsKeysFromWine)
{
    // Builds a prefix whose user registry holds two keys. Quoted strings use Wine's escapes; one
    // value is a typed string, one a dword and one binary.
    const testsupport::WinePrefix prefix(QByteArrayLiteral(
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
        "[Software\\\\VTLS, Inc\\\\VTLS Virtua\\\\Cataloging] 1690000000\n"
        "#time=1d9c0e0f0a0b0c0\n"
        "\"LabelSourceFile\"=\"C:\\\\Program "
        "Files\\\\VTLS\\\\Virtua\\\\Catalog\\\\labelsOVRA.txt\"\n"
        "\"Vericatlocation\"=str(2):\"C:\\\\Vericat \\\"new\\\"\\\\Vericat.exe\"\n"
        "\"Mode\"=dword:0000000a\n"
        "\"Bytes\"=hex:01,02\n"
        "\n"
        "[Software\\\\VTLS, Inc\\\\VTLS Virtua\\\\Language] 1690000000\n"
        "\"LanguageName\"=\"Fran\\x00e7ais\"\n"));
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists(u"\\Software\\VTLS, Inc\\VTLS Virtua\\Cataloging"_s));
    // Asking to create fails even though the key exists, because these keys are never opened for
    // writing.
    EXPECT_FALSE(reg.OpenKey(u"\\Software\\VTLS, Inc\\VTLS Virtua\\Cataloging"_s, true));
    ASSERT_TRUE(reg.OpenKey(u"\\SOFTWARE\\vtls, inc\\VTLS Virtua\\Cataloging"_s, false));
    // Doubled backslashes in the file come back as single ones.
    EXPECT_EQ(reg.ReadString(u"labelsourcefile"_s),
              u"C:\\Program Files\\VTLS\\Virtua\\Catalog\\labelsOVRA.txt"_s);
    // The typed str(2) form is read as a string, and its escaped quotes are unescaped.
    EXPECT_EQ(reg.ReadString(u"Vericatlocation"_s), u"C:\\Vericat \"new\"\\Vericat.exe"_s);
    // A dword is read as hexadecimal, so 0000000a gives 10.
    EXPECT_EQ(reg.ReadInteger(u"Mode"_s), 10);
    // Binary values are not offered, and values of the other key are not seen in this one.
    EXPECT_FALSE(reg.ValueExists(u"Bytes"_s));
    EXPECT_FALSE(reg.ValueExists(u"LanguageName"_s));
    EXPECT_FALSE(testsupport::errorOf<ERegistryException>([&] {
                     reg.WriteString(u"Mode"_s, u"x"_s);
                 }).isEmpty());
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"Software\\VTLS, Inc\\VTLS Virtua\\Language"_s));
    // The escape in the file is decoded to a single character.
    EXPECT_EQ(reg.ReadString(u"LanguageName"_s), u"Français"_s);
    EXPECT_FALSE(reg.OpenKeyReadOnly(u"Software\\VTLS, Inc\\Other"_s));
}

TEST(Registry, WinePathsBecomePathsOfThePrefix)
{
    const testsupport::WinePrefix prefix{QByteArray()};
    const QString root = qEnvironmentVariable("WINEPREFIX");
    // C: maps into the prefix's drive_c and keeps a trailing separator.
    EXPECT_EQ(wine::UnixPath(u"C:\\Program Files\\Vericat\\"_s),
              root + u"/drive_c/Program Files/Vericat/"_s);
    // Other drive letters go through the prefix's dosdevices entries, with the letter kept as
    // given.
    EXPECT_EQ(wine::UnixPath(u"d:\\data"_s), root + u"/dosdevices/d:/data"_s);
    // A path without a drive only has its separators turned.
    EXPECT_EQ(wine::UnixPath(u"relative\\dir"_s), u"relative/dir"_s);
}

TEST(Registry, PathsOfOursAsTheClientSeesThem)
{
    const testsupport::WinePrefix prefix{QByteArray()};
    const QDir root(qEnvironmentVariable("WINEPREFIX"));
    root.mkpath(u"drive_c/users/anna"_s);
    const QString record = root.filePath(u"drive_c/users/anna/anna.rec"_s);
    testsupport::writeFile(record, "x");

    // drive_c is C: even without Wine's drive links, and a file that does not
    // exist yet is placed the same way.
    EXPECT_EQ(wine::WindowsPath(record), u"C:\\users\\anna\\anna.rec"_s);
    EXPECT_EQ(wine::WindowsPath(root.filePath(u"drive_c/new.rec"_s)), u"C:\\new.rec"_s);
    // With no links, any path outside drive_c is given as Z: from the root.
    EXPECT_EQ(wine::WindowsPath(u"/no/such/x.rec"_s), u"Z:\\no\\such\\x.rec"_s);

    // With Wine's links the closest drive wins over Z:, which holds everything.
    root.mkpath(u"dosdevices"_s);
    root.mkpath(u"data"_s);
    // z: links to the root, so it holds every path; d: links to a folder inside the prefix.
    QFile::link(u"/"_s, root.filePath(u"dosdevices/z:"_s));
    QFile::link(root.filePath(u"data"_s), root.filePath(u"dosdevices/d:"_s));
    // A path under data maps to D:, relative to that link's target, rather than to the Z: form of
    // its full path.
    EXPECT_EQ(wine::WindowsPath(root.filePath(u"data/out/x.rec"_s)), u"D:\\out\\x.rec"_s);
    // drive_c still maps to C: even though there is no c: link.
    EXPECT_EQ(wine::WindowsPath(record), u"C:\\users\\anna\\anna.rec"_s);
    EXPECT_EQ(wine::WindowsPath(u"/no/such/x.rec"_s), u"Z:\\no\\such\\x.rec"_s);
    // A path back and forth.
    EXPECT_EQ(wine::UnixPath(wine::WindowsPath(record)), record);
}
