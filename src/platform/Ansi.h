#pragma once

// "ANSI", "the system code page": Windows-1252, whatever the locale says.
// One 256-entry table; every byte round-trips (the five bytes Windows-1252
// leaves undefined map to the C1 control characters of the same value).

#include <QByteArray>
#include <QString>

namespace ansi {

QChar toUnicode(unsigned char byte);
// The Windows-1252 byte of a character; false when the code page lacks it.
bool fromUnicode(QChar ch, unsigned char &byte);

QString decode(const QByteArray &bytes);
// The bytes as UTF-8 when they are UTF-8 to their end, else as Windows-1252
// (files that declare nothing were written in either).
QString decodeUtf8OrAnsi(const QByteArray &bytes);
// A character that Windows-1252 lacks is written as "?" (one per code point).
QByteArray encode(const QString &text);
// True when every character of text has a Windows-1252 byte.
bool canEncode(const QString &text);

} // namespace ansi
