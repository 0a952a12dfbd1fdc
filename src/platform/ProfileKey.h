#pragma once

// The service key of a site profile: the "ApiKey=" line of its "VARIA_3"
// column. The key is enciphered with the Vigenère cipher keyed by the row's
// host name; the cipher's bytes may be control characters, which an XML
// datapacket cannot hold, so a key is written as "#hex:" and the enciphered
// bytes in hexadecimal. Lines written before carry the cipher's bytes as
// Windows-1252 text and are still read. An old cipher of a printable key
// under a printable name never starts with "#" (each byte is the sum of two
// bytes of 0x20 or more), so the marker cannot be mistaken for one.

#include <QString>
#include <QStringList>

namespace profilekey {

// The stored form of a key typed in the configuration window: trimmed, the
// first "»Å" removed, enciphered with the host name, in hexadecimal.
QString Encipher(const QString &typed, const QString &hostName);
// The key text of a stored value, either form.
QString Decipher(const QString &stored, const QString &hostName);
// The key a request uses: deciphered, the first "»Å" removed.
QString AccessKey(const QString &stored, const QString &hostName);

// A line that holds the key: it begins with "APIKEY=" in any case.
bool IsKeyLine(const QString &line);
// The stored value of such a line (after "APIKEY=", trimmed).
QString StoredValue(const QString &line);
// The index of the first key line, or -1.
qsizetype KeyLineIndex(const QStringList &lines);
// The lines with the first key line replaced by "ApiKey=" + stored, or that
// line appended when there is none. Other lines, "PostURL=...?apikey=@KEY@"
// among them, stay as they are.
QStringList WithKey(QStringList lines, const QString &stored);

} // namespace profilekey
