#pragma once

// One ISO 2709 record to and from the MARC text form, without a record
// object: TCustomNotice's ISO2709 methods (record/UCustomNotice.h) write and
// read through these, and report there what a reading tells. Errors are
// ERecordCodecError (iso2709/CodecError.h).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace iso2709 {

// One ISO 2709 record of the lines s (no LDR line) with leader; the field
// data is UTF-8, or Windows-1252 when ansi ("?" for each character the code
// page lacks), and the lines are read as iso2709/MarcText.h says. The double
// blanks of s's data fields collapse, in s. A line without a 3-character
// tag, a field over 9,999 bytes or a record over 99,999 bytes is refused
// with an error that names the record.
QByteArray encode(QStringList &s, const QString &leader, bool ansi);

// One ISO 2709 record as MARC text (CR LF between lines) and its leader, one
// byte a character: the field data's bytes as they are. Each field is read
// from its directory entry's offset and length; when the directory does not
// agree with the data, fields are read in the order in which they stand and
// readInOrder is set (it is cleared otherwise). A subfield start becomes
// "$", its code and a blank; a "$" of the data stays as it is. An error when
// s holds no leader and directory.
QByteArray decodeBytes(QString &Leader, const QByteArray &s, bool &readInOrder);
// The same reading with the field data read as UTF-8 straight from s, as
// lines: those of the text split at its CR LF, without a byte-order mark at
// the start (as a UTF-8 decoder of the whole text drops it). False, lines
// and readInOrder undefined, when the bytes are not UTF-8 or a tag holds a
// line end.
bool decodeUtf8(QString &Leader, const QByteArray &s, QStringList &lines, bool &readInOrder);
// The same reading as one text, its lines joined by CR LF.
bool decodeUtf8(QString &Leader, const QByteArray &s, QString &text, bool &readInOrder);

// How a record is named in an error message: its control number, else the
// start of its title.
QString recordLabel(const QStringList &lines);

} // namespace iso2709
