/*
 * Checks vigenere::Encrypt and Decrypt against bytes that python3 computes from the ANSI encodings
 * of text and key. Then checks that an empty key or text leaves the text as it is, and that
 * vigenere::IniKey gives 813 for cipher.ini in the current directory until SECURITY/CipherKey is
 * written there.
 */
#include "platform/Vigenere.h"

#include "platform/Ansi.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Vigenere, AgreesWithAnIndependentComputation)
{
    if (!testsupport::haveProgram(u"python3"_s))
        GTEST_SKIP() << "python3 not installed";
    // All 256 byte values in order, so the comparison covers every code the ANSI decoding can
    // give.
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    const struct
    {
        QString plain, key;
    } cases[] = {
        {u"s3cret"_s, u"813"_s},
        {u"Crème brûlée €"_s, u"813"_s},     // high bytes wrap around 256
        {ansi::decode(everyByte), u"813"_s}, // the five undefined bytes too
        {u"AIzaSyD-abc_123"_s, u"DNB"_s},    // an API key with the site as key
        {u"k"_s, u"Zürich-ÖB"_s},            // a key longer than the text
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plain.toStdString());
        const QByteArray expected =
            testsupport::vigenereByPython(ansi::encode(c.plain), ansi::encode(c.key));
        const QString enciphered = vigenere::Encrypt(c.plain, c.key);
        // Compared as ANSI bytes, the form python3 worked on; the reverse direction must turn
        // python3's bytes back into the plain text.
        EXPECT_EQ(ansi::encode(enciphered), expected);
        EXPECT_EQ(vigenere::Decrypt(ansi::decode(expected), c.key), c.plain);
    }
}

TEST(Vigenere, EmptyKeyOrTextChangesNothing)
{
    EXPECT_EQ(vigenere::Encrypt(u"abc"_s, QString()), u"abc"_s);
    EXPECT_EQ(vigenere::Decrypt(u"abc"_s, QString()), u"abc"_s);
    EXPECT_EQ(vigenere::Encrypt(QString(), u"813"_s), QString());
}

TEST(Vigenere, KeyIsASettingOfTheIni)
{
    const QString path = QDir::current().filePath(u"cipher.ini"_s);
    TIniFile ini(path);
    EXPECT_EQ(vigenere::IniKey(ini), u"813"_s);
    ini.WriteString(u"SECURITY"_s, u"CipherKey"_s, u"4242"_s);
    EXPECT_EQ(vigenere::IniKey(ini), u"4242"_s);
}
