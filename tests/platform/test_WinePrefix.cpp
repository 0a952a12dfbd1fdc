#include "platform/WinePrefix.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A prefix whose user.reg is the fixture, as Wine writes it.
QString fixturePrefix(QTemporaryDir &dir)
{
    QFile::copy(testsupport::dataPath(u"wine/user.reg"_s), dir.filePath(u"user.reg"_s));
    return dir.path();
}

} // namespace

TEST(WinePrefix, ReadsStringValuesOfTheUserRegistry)
{
    QTemporaryDir dir;
    const QString prefix = fixturePrefix(dir);
    const QString language = u"Software\\VTLS, Inc\\VTLS Virtua\\Language"_s;
    struct Case
    {
        QString key;
        QString value;
        QString expected;
    };
    const Case cases[] = {
        {language, u"LanguageName"_s, u"French (Switzerland)"_s},
        // Key and value names without regard to case, a leading backslash
        // allowed.
        {u"\\software\\vtls, inc\\vtls virtua\\LANGUAGE"_s, u"languagename"_s,
         u"French (Switzerland)"_s},
        // Escapes: a code unit in hex (four digits when a hex digit follows),
        // a quote, a tab.
        {language, u"Native"_s, u"Fran\u00e7ais \"suisse\"\tend"_s},
        {language, u"Short"_s, u"Caf\u00e9 noir"_s},
        {language, u"Expand"_s, u"%ProgramFiles%\\VTLS"_s},
        {language, u""_s, u"the default"_s},
        {u"Software\\VTLS, Inc\\VTLS Virtua\\Cataloging"_s, u"Vericatlocation"_s,
         u"C:\\Program Files\\vericat\\"_s},
        // Numbers and binary data are no strings.
        {language, u"Count"_s, u""_s},
        {language, u"Bytes"_s, u""_s},
        {language, u"Missing"_s, u""_s},
        {u"Software\\VTLS, Inc\\VTLS Virtua"_s, u"LanguageName"_s, u""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " / " + c.value.toStdString());
        EXPECT_EQ(wine::ReadUserRegistryString(c.key, c.value, prefix), c.expected);
    }
}

TEST(WinePrefix, NoRegistryFileReadsNothing)
{
    QTemporaryDir dir;
    EXPECT_EQ(
        wine::ReadUserRegistryString(u"Software\\Wine\\Drives"_s, u"LanguageName"_s, dir.path()),
        QString());
}

TEST(WinePrefix, ProgramFilesOfThirtyTwoBitProgramsFirst)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"drive_c/Program Files"_s);
    EXPECT_EQ(wine::ProgramFilesFolder(dir.path()), dir.filePath(u"drive_c/Program Files"_s));
    QDir(dir.path()).mkpath(u"drive_c/Program Files (x86)"_s);
    EXPECT_EQ(wine::ProgramFilesFolder(dir.path()), dir.filePath(u"drive_c/Program Files (x86)"_s));
}

TEST(WinePrefix, WindowsFormOfAPathThroughTheDrives)
{
    QTemporaryDir dir;
    const QString prefix = dir.path();
    QDir(prefix).mkpath(u"dosdevices"_s);
    QDir(prefix).mkpath(u"drive_c/users/anna"_s);
    QFile::link(u"../drive_c"_s, dir.filePath(u"dosdevices/c:"_s));
    QFile::link(u"/"_s, dir.filePath(u"dosdevices/z:"_s));
    const QString record = dir.filePath(u"drive_c/users/anna/anna.rec"_s);
    testsupport::writeFile(record, "x");

    // The closest drive wins over Z:, which holds everything.
    EXPECT_EQ(wine::WindowsPathName(record, prefix), u"C:\\users\\anna\\anna.rec"_s);
    // A file that does not exist yet is placed the same way.
    EXPECT_EQ(wine::WindowsPathName(dir.filePath(u"drive_c/new.rec"_s), prefix), u"C:\\new.rec"_s);
    EXPECT_EQ(wine::WindowsPathName(u"/no/such/x.rec"_s, prefix), u"Z:\\no\\such\\x.rec"_s);
    // Without drives, Wine's own Z: for the root.
    QTemporaryDir empty;
    EXPECT_EQ(wine::WindowsPathName(u"/no/such/x.rec"_s, empty.path()), u"Z:\\no\\such\\x.rec"_s);
}
