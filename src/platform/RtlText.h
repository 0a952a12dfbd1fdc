#pragma once

// The text semantics of the runtime library the record model was written
// against. Qt differs in small ways that matter to byte-exact MARC text
// (QString::contains("") is true, trimmed() keeps U+001E/U+001F and removes
// U+00A0, toUpper() turns "ß" into "SS"), so record code uses these instead.
//
// Positions inside texts are 1-based; 0 means "not found".

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <span>

namespace rtl {

// Removes exactly the characters <= U+0020 at the ends.
QString Trim(const QString &s);
// The view without the blanks and control characters at its ends, as Trim.
// Inline: the record code trims every field it reads.
inline QStringView TrimView(QStringView s)
{
    const char16_t *first = s.utf16();
    const char16_t *last = first + s.size();
    while (first < last && *first <= 0x20)
        ++first;
    while (last > first && last[-1] <= 0x20)
        --last;
    return s.sliced(first - s.utf16(), last - first);
}
QString TrimLeft(const QString &s);
QString TrimRight(const QString &s);

// 1-based substring; returns what exists and never pads. An index below 1
// counts as 1; a count below 1 gives "".
QString Copy(const QString &s, qsizetype index, qsizetype count);
// Everything from the 1-based index to the end.
QString CopyFrom(const QString &s, qsizetype index);

// 1-based position of needle in s at or after offset, 0 when not found.
// An empty needle is never found.
qsizetype Pos(const QString &needle, const QString &s, qsizetype offset = 1);
// Like Pos, without regard to case (code unit by code unit).
qsizetype PosText(const QString &needle, const QString &s, qsizetype offset = 1);
// True when needle is non-empty and occurs in s.
bool Contains(const QString &s, const QString &needle);
// Case-insensitive Contains.
bool ContainsText(const QString &s, const QString &needle);

// The character at a 1-based position; a blank when the position is outside s.
inline QChar CharAt(const QString &s, qsizetype index)
{
    if (index < 1 || index > s.size())
        return QChar(u' ');
    return s.at(index - 1);
}

// Inserts source into s before the 1-based index; past the end appends,
// below 1 prepends.
void Insert(const QString &source, QString &s, qsizetype index);
// Deletes count characters from the 1-based index; out of range deletes nothing.
void Delete(QString &s, qsizetype index, qsizetype count);

// Upper and lower case one code unit at a time: every letter that has a
// one-unit case partner changes, nothing grows ("ß" stays "ß").
QString UpperCase(const QString &s);
// The upper case of one code unit, as UpperCase makes it.
QChar UpperCaseChar(QChar c);
QString LowerCase(const QString &s);
bool SameText(const QString &a, const QString &b);
// Ordinal comparisons: < 0, 0 or > 0.
int CompareStr(const QString &a, const QString &b);
int CompareText(const QString &a, const QString &b);

enum ReplaceFlag { ReplaceFirst = 0, ReplaceAll = 1, IgnoreCase = 2 };
// Replaces occurrences of from by to; an empty from changes nothing.
QString StringReplace(const QString &s, const QString &from, const QString &to,
                      int flags = ReplaceAll);

// Integer conversions. StrToInt throws EConvertError on a text that is not a
// number ("'abc' is not a valid integer value"); leading blanks, a sign and
// "$" or "0x" hexadecimal are accepted as the original's runtime did.
int StrToInt(const QString &s);
int StrToIntDef(const QString &s, int defaultValue);
bool TryStrToInt(const QString &s, int &value);
// A yes/no: a number (0 is no, any other yes), or "True" or "False" in any
// case. StrToBool raises EConvertError for anything else.
bool TryStrToBool(const QString &s, bool &value);
bool StrToBool(const QString &s);
qint64 StrToInt64Def(const QString &s, qint64 defaultValue);
QString IntToStr(qint64 value);

// A string list's text: every line followed by CR LF.
QString ListText(const QStringList &lines);
// Splits a text at CR, LF or CR LF; a final line end adds no empty line.
QStringList SplitListText(const QString &text);
QStringList SplitListText(QStringView text);
// The lines, each one that holds a CR or an LF split where it breaks, as
// SplitListText splits their ListText; lines without one are kept, not copied.
QStringList SplitLinesAtLineEnds(QStringList lines);
// The same lines held in one block that they share, for lines that are made
// and let go together (a record's): one allocation instead of one a line. A
// line that changes while another holds the block gets a block of its own;
// a line kept alone keeps the whole block.
QStringList SplitListTextInOneBlock(QStringView text);
// A string of its own over the size units at first, inside block's data,
// ended by a NUL written after them and holding a reference to block: the
// parts of a block go and change as shared strings do.
QString PartOfBlock(const QString &block, char16_t *first, qsizetype size);
// Where a line stands in a text: its first unit and its length.
struct LineSpan
{
    qsizetype from;
    qsizetype size;
};
// The lines at spans of text, held in one block as SplitListTextInOneBlock
// holds them, for a caller that knows where its lines end: the spans in
// their order, each followed by a unit of no line (its line end) or by the
// text's end.
QStringList LinesInOneBlock(QStringView text, std::span<const LineSpan> spans);
// The lines in their order, less blank lines (Trim gives "") and lines that
// came before.
QStringList DistinctNonBlankLines(const QStringList &lines);
// A string list's value of a name: the text after the "=" of the first
// name=value line whose name (before its first "=") equals name without regard
// to case; "" when there is none.
QString ValueOfName(const QStringList &lines, const QString &name);

// A string list's LoadFromFile: the lines of a text file, UTF-8 when asked or
// when it starts with a UTF-8 byte order mark, else Windows-1252; no line
// when the file cannot be read.
QStringList LoadLinesFromFile(const QString &path, bool utf8 = false);
// The text of a file's bytes as LoadLinesFromFile reads them: UTF-8 after a
// byte order mark, else UTF-8 or Windows-1252 as utf8 says.
QString DecodeText(const QByteArray &bytes, bool utf8);

// Formats a date-time with the original's pattern letters (case-insensitive):
// y/yy two-digit year, yyyy four digits; m/mm month, or minutes right after an
// h/hh specifier (literal separators between them do not count); mmm/mmmm
// month names; d/dd day, ddd/dddd day names; h/hh hour; n/nn minutes; s/ss
// seconds; z/zzz milliseconds; "/" and ":" are written as they are; text in
// single or double quotes is literal. Names come from the system locale.
QString FormatDateTime(const QString &pattern, const QDateTime &value);
// A date-time in the user's short date and long time format, without the
// time zone that Qt's long time formats add; the value's own date and time,
// "" for an invalid one.
QString DateTimeToStr(const QDateTime &value);

} // namespace rtl
