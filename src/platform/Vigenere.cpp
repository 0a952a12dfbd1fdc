/*
 * Turns texts into Windows-1252 bytes, shifts every byte by the key's byte, and reads the bytes
 * back as text. Decrypt undoes Encrypt with the same key, and IniKey picks the key the ini's
 * secrets use.
 */
#include "platform/Vigenere.h"

#include "platform/Ansi.h"
#include "platform/IniFile.h"

using namespace Qt::StringLiterals;

namespace vigenere {

namespace {

QByteArray shift(const QByteArray &in, const QByteArray &key, int sign)
{
    if (key.isEmpty())
        return in;
    QByteArray out(in.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const int b = static_cast<unsigned char>(in.at(i));
        // The key repeats: with a key of 3 bytes, byte 4 of the input takes key byte 1.
        const int k = static_cast<unsigned char>(key.at(i % key.size()));
        // Adding 256 keeps the sum positive before the modulo, because % of a negative number is
        // negative in C++: 10 - 20 + 256 = 246.
        out[i] = static_cast<char>((b + sign * k + 256) % 256);
    }
    return out;
}

} // namespace

QByteArray EncryptBytes(const QByteArray &plain, const QByteArray &key)
{
    return shift(plain, key, 1);
}

QByteArray DecryptBytes(const QByteArray &cipher, const QByteArray &key)
{
    return shift(cipher, key, -1);
}

QString Encrypt(const QString &plain, const QString &key)
{
    return ansi::decode(EncryptBytes(ansi::encode(plain), ansi::encode(key)));
}

QString Decrypt(const QString &cipher, const QString &key)
{
    return ansi::decode(DecryptBytes(ansi::encode(cipher), ansi::encode(key)));
}

QString DefaultKey()
{
    return u"813"_s;
}

QString IniKey(const TIniFile &ini)
{
    const QString key = ini.ReadString(u"SECURITY"_s, u"CipherKey"_s);
    // A CipherKey that is missing or empty both fall back to the default.
    return key.isEmpty() ? DefaultKey() : key;
}

} // namespace vigenere
