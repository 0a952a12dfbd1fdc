/*
 * Turns a typed service key into its stored hexadecimal form and back, and finds or replaces the
 * key line among a profile's lines. Both Encipher and Decipher pass the text and the host name
 * through ansi before the byte cipher, so a value deciphers only with the host name it was
 * enciphered with. A value that is not a well-formed hex form goes to the older text cipher
 * instead.
 */
#include "platform/ProfileKey.h"

#include "platform/Ansi.h"
#include "platform/Vigenere.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace profilekey {

namespace {

const QString kHexMarker = u"#hex:"_s;
const QString kKeyPrefix = u"APIKEY="_s;
// Put before keys by an older writer; readers drop it.
const QString kOldMark = u"\u00BB\u00C5"_s;

// Removes only the first occurrence; a text without part comes back unchanged.
QString withoutFirst(QString text, const QString &part)
{
    const qsizetype at = text.indexOf(part);
    if (at >= 0)
        text.remove(at, part.size());
    return text;
}

// Accepts only the marker followed by an even count of hex digits in either case. "#hex:" alone
// passes with zero digits, while "#hex:abc" fails and is read by the older text cipher.
bool isHexForm(const QString &stored)
{
    if (!stored.startsWith(kHexMarker))
        return false;
    const qsizetype digits = stored.size() - kHexMarker.size();
    if (digits % 2 != 0)
        return false;
    return std::all_of(stored.begin() + kHexMarker.size(), stored.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    });
}

} // namespace

QString Encipher(const QString &typed, const QString &hostName)
{
    const QByteArray cipher = vigenere::EncryptBytes(
        ansi::encode(withoutFirst(typed.trimmed(), kOldMark)), ansi::encode(hostName));
    return kHexMarker + QString::fromLatin1(cipher.toHex());
}

QString Decipher(const QString &stored, const QString &hostName)
{
    if (isHexForm(stored))
        return ansi::decode(vigenere::DecryptBytes(
            QByteArray::fromHex(stored.mid(kHexMarker.size()).toLatin1()), ansi::encode(hostName)));
    return vigenere::Decrypt(stored, hostName);
}

QString AccessKey(const QString &stored, const QString &hostName)
{
    return withoutFirst(Decipher(stored, hostName), kOldMark);
}

bool IsKeyLine(const QString &line)
{
    return line.startsWith(kKeyPrefix, Qt::CaseInsensitive);
}

QString StoredValue(const QString &line)
{
    // Cuts by the prefix's length, so the line must already pass IsKeyLine; the case of the prefix
    // in the line does not matter.
    return line.mid(kKeyPrefix.size()).trimmed();
}

qsizetype KeyLineIndex(const QStringList &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (IsKeyLine(lines.at(i)))
            return i;
    return -1;
}

QStringList WithKey(QStringList lines, const QString &stored)
{
    const QString line = u"ApiKey="_s + stored;
    // A line found in any case is overwritten in place: "apikey=old" at index 2 becomes "ApiKey="
    // plus stored at index 2.
    const qsizetype at = KeyLineIndex(lines);
    if (at >= 0)
        lines[at] = line;
    else
        lines.append(line);
    return lines;
}

} // namespace profilekey
