// A site profile's service key: stored in a form an XML datapacket holds,
// read back by the delivery's endpoint reader, old lines still read.

#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "platform/ProfileKey.h"
#include "platform/ProgramFolder.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Under "SRUX", "º" enciphers to a carriage return and "Á" to 0x14: a line
// holding those bytes would be split or refused by the XML writer.
const QString kHardKey = u"º-Schlüssel-Á"_s;
const QString kSite = u"SRUX"_s;

QString savedProfileTable(const QString &varia3)
{
    TClientDataSet table;
    table.LoadFromFile(testsupport::dataPath(u"search/profiles.xml"_s));
    EXPECT_TRUE(table.Locate(u"HOSTNAME"_s, kSite));
    table.Edit();
    table.FieldByName(u"VARIA_3"_s).SetAsString(varia3);
    table.Post();
    const QString file = QDir(program::Folder()).filePath(u"halvik.cds"_s);
    table.SaveToFile(file);
    return file;
}

} // namespace

TEST(ProfileKey, TheStoredFormIsTheCipherInHexadecimal)
{
    if (!testsupport::haveProgram(u"python3"_s))
        GTEST_SKIP() << "python3 not installed";
    const QByteArray cipher =
        testsupport::vigenereByPython(ansi::encode(kHardKey), ansi::encode(kSite));
    // The fixture shows the fault: the plain cipher holds control characters.
    ASSERT_TRUE(cipher.contains('\r'));
    ASSERT_TRUE(cipher.contains('\x14'));

    const QString stored = profilekey::Encipher(u"  "_s + kHardKey + u" "_s, kSite);
    EXPECT_EQ(stored, u"#hex:"_s + QString::fromLatin1(cipher.toHex()));
    EXPECT_EQ(profilekey::Decipher(stored, kSite), kHardKey);
    // The old marker typed before a key is dropped before enciphering.
    EXPECT_EQ(profilekey::Encipher(u"\u00BB\u00C5"_s + kHardKey, kSite), stored);
}

TEST(ProfileKey, OldLinesAreStillRead)
{
    const struct
    {
        QString stored;
        QString key;
    } cases[] = {
        // The old lines and their keys, enciphered once by python3 (each
        // Windows-1252 byte plus the byte of "SRUX" at its place, modulo 256).
        {u"\u00BE\u007F\u2020"_s, u"k-1"_s},
        {u"\u000E\u0017\u00C0\u2026\u201E"_s, u"k-1"_s},
        // Looks like the marker but is no hexadecimal: an old cipher.
        {u"#hex:zz"_s, u"\u00D0\u0016\u0010 \u00E7(%"_s},
        {u"#hex:abc"_s, u"\u00D0\u0016\u0010 \u00E7\u000F\u000D\u000B"_s},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(profilekey::AccessKey(c.stored, kSite), c.key);
    }
}

TEST(ProfileKey, OnlyALineThatBeginsWithTheKeyNameIsReplaced)
{
    const QString post = u"PostURL=https://ils.example/bibs?apikey=@KEY@"_s;
    const struct
    {
        QStringList lines;
        QStringList expected;
    } cases[] = {
        {{post}, {post, u"ApiKey=#hex:01"_s}},
        {{post, u"apikey=old"_s, u"ApiKey=second"_s},
         {post, u"ApiKey=#hex:01"_s, u"ApiKey=second"_s}},
        {{u"EditURL=x"_s, u" ApiKey=indented"_s},
         {u"EditURL=x"_s, u" ApiKey=indented"_s, u"ApiKey=#hex:01"_s}},
        {{}, {u"ApiKey=#hex:01"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.join(u'|').toStdString());
        EXPECT_EQ(profilekey::WithKey(c.lines, u"#hex:01"_s), c.expected);
    }
    EXPECT_EQ(profilekey::KeyLineIndex({post, u"APIKEY= #hex:02 "_s}), 1);
    EXPECT_EQ(profilekey::StoredValue(u"APIKEY= #hex:02 "_s), u"#hex:02"_s);
    EXPECT_EQ(profilekey::KeyLineIndex({post}), -1);
}

TEST(ProfileKey, AKeyWhoseCipherHoldsControlCharactersSurvivesTheTableFile)
{
    const QString post = u"PostURL=https://ils.example/bibs?apikey=@KEY@"_s;
    const QStringList lines = profilekey::WithKey({post}, profilekey::Encipher(kHardKey, kSite));
    const QString file = savedProfileTable(lines.join(u"\r\n"_s));

    TClientDataSet reread;
    reread.LoadFromFile(file);
    ASSERT_TRUE(reread.Locate(u"HOSTNAME"_s, kSite));
    EXPECT_EQ(rtl::SplitListText(reread.FieldByName(u"VARIA_3"_s).AsString()), lines);

    TZ3950 z;
    z.HostName = kSite;
    TSRU sru;
    sru.Z3950 = &z;
    ASSERT_TRUE(sru.LoadURLs(kSite, kSite));
    EXPECT_EQ(sru.ApiKey, kHardKey);
    EXPECT_EQ(sru.ApiPOST, u"https://ils.example/bibs?apikey="_s + kHardKey);
}
