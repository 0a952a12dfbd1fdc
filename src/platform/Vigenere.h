#pragma once

// The Vigenère cipher with which the configuration's secrets are stored (the
// proxy password and the Google Books key of the ini file, the API keys of
// site profiles). It works on the Windows-1252 bytes of the texts: each byte
// of the plain text plus the byte of the key at the same position (the key
// repeated), modulo 256. Stored texts of existing installations depend on
// exactly this; it hides a secret from a glance, it does not protect it.

#include <QByteArray>
#include <QString>

class TIniFile;

namespace vigenere {

// An empty key leaves the bytes as they are.
QByteArray EncryptBytes(const QByteArray &plain, const QByteArray &key);
QByteArray DecryptBytes(const QByteArray &cipher, const QByteArray &key);

// Texts and keys are taken as Windows-1252 (a character the code page lacks
// counts as "?"); the result is the Windows-1252 reading of the bytes.
QString Encrypt(const QString &plain, const QString &key);
QString Decrypt(const QString &cipher, const QString &key);

// The key of the installation's ini secrets: the ini's "SECURITY"/"CipherKey"
// when set, else "813", the key every installation used so far.
QString DefaultKey();
QString IniKey(const TIniFile &ini);

} // namespace vigenere
