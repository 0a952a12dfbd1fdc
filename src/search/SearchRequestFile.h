#pragma once

// The text of a search request file: 42 lines, one value a line, each ended
// by CR LF. It is Windows-1252, as every program that reads these files
// expects, unless a value holds a character that Windows-1252 lacks: then
// the file is UTF-8 with a byte order mark, which the reading recognises.
//
// A value is at most what a line edit of the search page or the sort window
// holds; a file that names more is refused whole, before any of it reaches
// a window, so that a hostile file costs neither minutes nor memory.

#include "search/SearchRequest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace requestfile {

constexpr int LineCount = 42;
// The longest text a line edit holds.
constexpr qsizetype MaxValueLength = 32767;
// 42 values of the longest text, three UTF-8 bytes a character (a
// character beyond those is two UTF-16 units, four bytes), their line ends
// and a byte order mark.
constexpr qint64 MaxFileBytes = LineCount * (MaxValueLength * 3 + 2) + 3;

// The file's 42 values (missing lines empty; lines after the 42nd are not
// looked at). Throws EInOutError naming the file when it cannot be read, is
// larger than MaxFileBytes, or a value is longer than MaxValueLength (then
// the line too).
QStringList Read(const QString &FileName);

// The bytes of a file of these 42 values. Throws EInOutError naming the
// file and the line when a value is longer than MaxValueLength: the file
// could not be read back.
QByteArray Encode(const QStringList &values, const QString &FileName);

// The request of a file: Read, then its values as TRequestReading::FromLines
// reads them (a value that is no number or yes/no stops the reading, and the
// showing of the request, there).
TRequestReading Load(const QString &FileName);

// Writes the request's lines (TSearchRecord::Lines) to the file, beside it
// first and then renamed over it, so that a failed write leaves the old
// file. Throws EInOutError naming the file when it cannot be written (or as
// Encode).
void Write(const TSearchRecord &request, const QString &FileName);

} // namespace requestfile
