#include "platform/Vigenere.h"

#include "platform/Ansi.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The cipher computed by python3: bytes (b + k) mod 256, key repeated.
QByteArray pythonEncrypt(const QByteArray &plain, const QByteArray &key)
{
    const auto r = testsupport::runProgram(
        u"python3"_s, {u"-c"_s,
                       u"import sys\n"
                       "p = bytes.fromhex(sys.argv[1]); k = bytes.fromhex(sys.argv[2])\n"
                       "print(bytes((b + k[i % len(k)]) % 256 for i, b in enumerate(p)).hex())\n"_s,
                       QString::fromLatin1(plain.toHex()), QString::fromLatin1(key.toHex())});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QByteArray::fromHex(r.out.trimmed());
}

} // namespace

TEST(Vigenere, AgreesWithAnIndependentComputation)
{
    if (!testsupport::haveProgram(u"python3"_s))
        GTEST_SKIP() << "python3 not installed";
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
        const QByteArray expected = pythonEncrypt(ansi::encode(c.plain), ansi::encode(c.key));
        const QString enciphered = vigenere::Encrypt(c.plain, c.key);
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

// An ini written byte by byte in Windows-1252 by printf, with a password
// enciphered by python3, deciphers to the plain text.
TEST(Vigenere, DeciphersAPasswordWrittenByPrintf)
{
    if (!testsupport::haveProgram(u"python3"_s) || !testsupport::haveProgram(u"printf"_s))
        GTEST_SKIP() << "python3 or printf not installed";
    const QString plain = u"Pâté-ßecret"_s;
    const QByteArray cipher = pythonEncrypt(ansi::encode(plain), QByteArrayLiteral("813"));
    QString format = u"[PROXY]\\r\\nURL=proxy.example\\r\\nPassword="_s;
    for (char b : cipher)
        format += u"\\x%1"_s.arg(uchar(b), 2, 16, QLatin1Char('0'));
    format += u"\\r\\n"_s;
    const auto r = testsupport::runProgram(u"printf"_s, {format});
    ASSERT_EQ(r.exitCode, 0);
    const QString path = QDir::current().filePath(u"printf.ini"_s);
    testsupport::writeFile(path, r.out);
    const TIniFile ini(path);
    EXPECT_EQ(vigenere::Decrypt(ini.ReadString(u"PROXY"_s, u"Password"_s), vigenere::IniKey(ini)),
              plain);
}
