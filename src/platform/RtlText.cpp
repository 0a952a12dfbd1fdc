/*
 * Reproduces the string routines of an older runtime library over Qt strings: 1-based positions,
 * trimming of every unit up to U+0020, per-unit case mapping that never changes a length, strict
 * integer parsing, line lists joined with CR LF, and pattern-driven date formatting. indexOfText
 * and indexOfLineEnd are the scanners under Pos, Contains, StringReplace and the line splitting.
 * Splitting runs through lineBounds, whose spans feed either SplitListText, which copies each
 * line, or LinesInOneBlock, which makes every line a PartOfBlock over one shared copy.
 * Case-insensitive search and comparison all go through upperUnit, so they agree unit for unit
 * with UpperCase.
 */
#include "platform/RtlText.h"

#include "platform/Ansi.h"
#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/UnitScan.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace rtl {

namespace {

// Index of needle in s from `from`, -1 when absent. Needles here are short
// ("$a", "  "): the first character is found by a vector scan and the rest
// compared, faster than a general search that hashes every position.
qsizetype indexOfText(QStringView s, QStringView needle, qsizetype from)
{
    // The needle must not be empty, since front() of an empty view is undefined; every caller here
    // checks for that first.
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    // The last index where the whole needle still fits; when the needle is longer than s this is
    // negative and the loop ends at once. For s "ab$a" and needle "$a" it is 2, the '$' is found
    // at 2, the 'a' matches s[3], and 2 is returned.
    const qsizetype lastStart = s.size() - needle.size();
    for (qsizetype at = s.indexOf(first, from); at >= 0 && at <= lastStart;
         at = s.indexOf(first, at + 1)) {
        // Compared here: a call per candidate costs more than the few
        // characters.
        qsizetype i = 0;
        while (i < rest.size() && s[at + 1 + i] == rest[i])
            ++i;
        if (i == rest.size())
            return at;
    }
    return -1;
}

// Index of the first CR or LF in s at or after `from`, -1 when there is
// none: both are looked for in one scan.
qsizetype indexOfLineEnd(QStringView s, qsizetype from)
{
    return IndexOfEither(s, u'\r', u'\n', from);
}

} // namespace

QString Trim(const QString &s)
{
    const QStringView trimmed = TrimView(s);
    // Returns s itself, sharing its data, when neither end held a blank, so most fields cost no
    // copy.
    return trimmed.size() == s.size() ? s : trimmed.toString();
}

QString TrimLeft(const QString &s)
{
    qsizetype first = 0;
    while (first < s.size() && s.at(first).unicode() <= 0x20)
        ++first;
    return first == 0 ? s : s.mid(first);
}

QString TrimRight(const QString &s)
{
    qsizetype last = s.size();
    while (last > 0 && s.at(last - 1).unicode() <= 0x20)
        --last;
    return last == s.size() ? s : s.left(last);
}

QString Copy(const QString &s, qsizetype index, qsizetype count)
{
    // Example: Copy("abcdef", 0, 3) starts at 1 and gives "abc"; Copy("abc", 3, 5) gives "c",
    // since mid stops at the end.
    if (index < 1)
        index = 1;
    if (count < 1 || index > s.size())
        return QString();
    return s.mid(index - 1, count);
}

QString CopyFrom(const QString &s, qsizetype index)
{
    if (index < 1)
        index = 1;
    if (index > s.size())
        return QString();
    return s.mid(index - 1);
}

qsizetype Pos(const QString &needle, const QString &s, qsizetype offset)
{
    // An offset past the last character finds nothing.
    if (needle.isEmpty() || offset < 1 || offset > s.size())
        return 0;
    // indexOfText's -1 for absent becomes 0, and a 0-based hit becomes 1-based.
    return indexOfText(s, needle, offset - 1) + 1;
}

qsizetype PosText(const QString &needle, const QString &s, qsizetype offset)
{
    if (needle.isEmpty() || offset < 1 || offset > s.size())
        return 0;
    // Both texts are upper-cased whole on every call; positions still match s because the per-unit
    // mapping keeps the length.
    return UpperCase(s).indexOf(UpperCase(needle), offset - 1, Qt::CaseSensitive) + 1;
}

bool Contains(const QString &s, const QString &needle)
{
    return !needle.isEmpty() && indexOfText(s, needle, 0) >= 0;
}

bool ContainsText(const QString &s, const QString &needle)
{
    return PosText(needle, s) > 0;
}

void Insert(const QString &source, QString &s, qsizetype index)
{
    if (index < 1)
        index = 1;
    // An index exactly at size inserts before the last character; only an index beyond it appends.
    if (index > s.size())
        s.append(source);
    else
        s.insert(index - 1, source);
}

void Delete(QString &s, qsizetype index, qsizetype count)
{
    if (index < 1 || index > s.size() || count < 1)
        return;
    // A count running past the end removes up to the end.
    s.remove(index - 1, count);
}

namespace {

// Case mapping of a single code unit: only a mapping that stays one unit long.
QChar upperUnit(QChar c)
{
    // ASCII letters map by the fixed offset of 32 without a table lookup.
    if (c.unicode() < 0x80)
        return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
    // A surrogate half is left as it is, so characters outside the BMP never change case here.
    if (c.isSurrogate())
        return c;
    // QChar::toUpper yields one unit, so a mapping that would lengthen a text, as for "ß", leaves
    // the unit unchanged.
    const QChar u = c.toUpper();
    return u;
}

QChar lowerUnit(QChar c)
{
    if (c.unicode() < 0x80)
        return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
    if (c.isSurrogate())
        return c;
    return c.toLower();
}

} // namespace

QChar UpperCaseChar(QChar c)
{
    return upperUnit(c);
}

QString UpperCase(const QString &s)
{
    QString result = s;
    for (QChar &c : result)
        c = upperUnit(c);
    return result;
}

QString LowerCase(const QString &s)
{
    QString result = s;
    for (QChar &c : result)
        c = lowerUnit(c);
    return result;
}

bool SameText(const QString &a, const QString &b)
{
    // Texts of different lengths never match: a setting checked per record
    // against a name is mostly told apart so.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareStr(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareText(const QString &a, const QString &b)
{
    // CompareStr of the two upper-cased texts, without making them: sorting
    // a record's lines compares them many times.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = upperUnit(a.at(i)).unicode();
        const char16_t y = upperUnit(b.at(i)).unicode();
        // Units compare by their upper-case code values, not by locale: "abc" against "ABD" stops
        // at C < D and gives -1.
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal prefixes the shorter text sorts first: "ab" before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString StringReplace(const QString &s, const QString &from, const QString &to, int flags)
{
    if (from.isEmpty() || s.isEmpty())
        return s;
    const bool all = flags & ReplaceAll;
    const bool ignoreCase = flags & IgnoreCase;
    // The search runs in the upper-cased copies but text is copied from s; the indices agree
    // because UpperCase keeps each length.
    const QString haystack = ignoreCase ? UpperCase(s) : s;
    const QString needle = ignoreCase ? UpperCase(from) : from;
    qsizetype at = indexOfText(haystack, needle, 0);
    // Most texts hold nothing to replace: they are given back, not copied.
    if (at < 0)
        return s;
    QString result;
    qsizetype start = 0;
    for (; at >= 0; at = indexOfText(haystack, needle, start)) {
        result.append(QStringView(s).mid(start, at - start));
        result.append(to);
        // The search goes on after the replaced text, so matches never overlap: "aaa" with "aa"
        // replaced by "b" under ReplaceAll gives "ba".
        start = at + from.size();
        if (!all)
            break;
    }
    result.append(QStringView(s).mid(start));
    return result;
}

bool TryStrToInt(const QString &s, int &value)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Leading units up to U+0020 are skipped; trailing ones are not, so "12 " fails on the blank
    // as a non-digit.
    while (i < n && s.at(i).unicode() <= 0x20)
        ++i;
    bool negative = false;
    if (i < n && (s.at(i) == u'+' || s.at(i) == u'-')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    int base = 10;
    // "$", or "0x" or "0X", after the sign switches to hexadecimal; "0x" needs both characters
    // present.
    if (i < n && s.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && s.at(i) == u'0' && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    // Nothing after the sign or prefix ("-", "$", "0x") is no number.
    if (i >= n)
        return false;
    qint64 result = 0;
    for (; i < n; ++i) {
        int digit = -1;
        const char16_t u = s.at(i).unicode();
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return false;
        result = result * base + digit;
        // The magnitude may reach INT_MAX + 1 so that "-2147483648" gives INT_MIN; one more digit
        // fails here before the 64-bit value can overflow.
        if (result > qint64(INT_MAX) + 1)
            return false;
    }
    if (negative)
        result = -result;
    // Catches a positive 2147483648, which passed the loop only for the sake of the negative case.
    if (result > INT_MAX || result < INT_MIN)
        return false;
    value = int(result);
    return true;
}

int StrToInt(const QString &s)
{
    int value = 0;
    if (!TryStrToInt(s, value))
        throw EConvertError(u"'%1' is not a valid integer value"_s.arg(MessageExcerpt(s)));
    return value;
}

bool TryStrToBool(const QString &s, bool &value)
{
    int number = 0;
    // Numbers are tried first, so " 1" is true, while " True" with its blank matches neither word
    // and fails.
    if (TryStrToInt(s, number))
        value = number != 0;
    else if (SameText(s, u"True"_s))
        value = true;
    else if (SameText(s, u"False"_s))
        value = false;
    else
        return false;
    return true;
}

bool StrToBool(const QString &s)
{
    bool value = false;
    if (!TryStrToBool(s, value))
        throw EConvertError(u"'%1' is not a valid boolean value"_s.arg(MessageExcerpt(s)));
    return value;
}

int StrToIntDef(const QString &s, int defaultValue)
{
    int value = 0;
    return TryStrToInt(s, value) ? value : defaultValue;
}

qint64 StrToInt64Def(const QString &s, qint64 defaultValue)
{
    bool ok = false;
    // Unlike TryStrToInt this trims both ends and takes what QString::toLongLong takes in base 10,
    // with no "$" prefix.
    const qint64 v = Trim(s).toLongLong(&ok);
    return ok ? v : defaultValue;
}

QString IntToStr(qint64 value)
{
    return QString::number(value);
}

QStringList LoadLinesFromFile(const QString &path, bool utf8)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return SplitListText(DecodeText(file.readAll(), utf8));
}

QString DecodeText(const QByteArray &bytes, bool utf8)
{
    // A UTF-8 byte order mark wins over the flag and is dropped from the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return utf8 ? QString::fromUtf8(bytes) : ansi::decode(bytes);
}

QString ListText(const QStringList &lines)
{
    // No room to make for no line (records without a JSON text).
    if (lines.isEmpty())
        return u""_s;
    QString text;
    // The exact length: each line plus two units for CR LF, so ["ab","c"] needs 7 units and
    // becomes "ab\r\nc\r\n".
    qsizetype size = 0;
    for (const QString &l : lines)
        size += l.size() + 2;
    text.reserve(size);
    // Written in place at its size: every entry's text is joined so.
    text.resize(size);
    QChar *out = text.data();
    for (const QString &l : lines) {
        out = std::copy(l.cbegin(), l.cend(), out);
        *out++ = u'\r';
        *out++ = u'\n';
    }
    return text;
}

QStringList SplitListText(const QString &text)
{
    // A text of one line is that line, shared rather than copied.
    if (indexOfLineEnd(text, 0) < 0)
        return text.isEmpty() ? QStringList() : QStringList{text};
    return SplitListText(QStringView(text));
}

namespace {

// Where each line of a text starts and how long it is, found in one scan so
// that a list can be made at its size: every record is split so. The bounds
// are kept for the thread's next text.
const std::vector<LineSpan> &lineBounds(QStringView text)
{
    // Reused across calls on the same thread to keep its capacity; the returned reference is good
    // only until that thread's next call.
    thread_local std::vector<LineSpan> bounds;
    bounds.clear();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype end = indexOfLineEnd(text, 0); end >= 0; end = indexOfLineEnd(text, start)) {
        bounds.push_back({start, end - start});
        start = end + 1;
        // CR LF counts as one line end; a lone CR or LF each ends a line. For "a\r\n\nb" the spans
        // are {0,1}, {3,0} and {4,1}: lines "a", "" and "b".
        if (text[end] == u'\r' && start < n && text[start] == u'\n')
            ++start;
    }
    // Text after the last line end is a line; a text ending in a line end adds no empty one.
    if (start < n)
        bounds.push_back({start, n - start});
    return bounds;
}

} // namespace

QStringList SplitLinesAtLineEnds(QStringList lines)
{
    const bool broken = std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
        return indexOfLineEnd(line, 0) >= 0;
    });
    // Rejoining and resplitting keeps the line order; without a broken line the list given in is
    // handed back.
    return broken ? SplitListText(ListText(lines)) : lines;
}

QStringList SplitListText(QStringView text)
{
    const auto &bounds = lineBounds(text);
    // Each line is moved into its place: an append costs about a third of
    // a line's copy.
    QStringList lines(qsizetype(bounds.size()));
    QString *line = lines.data();
    for (const auto &[from, size] : bounds)
        *line++ = text.sliced(from, size).toString();
    return lines;
}

QStringList SplitListTextInOneBlock(QStringView text)
{
    return LinesInOneBlock(text, lineBounds(text));
}

QStringList LinesInOneBlock(QStringView text, std::span<const LineSpan> spans)
{
    QStringList lines(qsizetype(spans.size()));
    if (spans.empty())
        return lines;
    // One copy of the text, each line's end turned into the NUL that ends a
    // string's data; each line is a string of its own over its part of the
    // copy, holding a reference to it.
    QString block(text.size(), Qt::Uninitialized);
    // block is not shared yet, so data() does not detach, and the raw pointer stays valid for the
    // loop below.
    char16_t *const data = reinterpret_cast<char16_t *>(block.data());
    std::copy(text.utf16(), text.utf16() + text.size(), data);
    QString *line = lines.data();
    for (const auto &[from, size] : spans)
        *line++ = PartOfBlock(block, data + from, size);
    return lines;
}

QString PartOfBlock(const QString &block, char16_t *first, qsizetype size)
{
    // Overwrites the unit that follows the span in block, which is why each span must be followed
    // by a line end or by the text's end.
    first[size] = u'\0';
    // Copying the data pointer takes a reference on block's allocation; only the start and length
    // change, so each part keeps the whole block alive.
    QString::DataPointer part = block.data_ptr();
    part.ptr = first;
    part.size = size;
    return QString(std::move(part));
}

QStringList DistinctNonBlankLines(const QStringList &lines)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString &line : lines) {
        // Duplicates compare exactly, with case and blanks; the first of equal lines keeps its
        // place.
        if (Trim(line).isEmpty() || seen.contains(line))
            continue;
        seen.insert(line);
        kept.append(line);
    }
    return kept;
}

QString ValueOfName(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // eq > 0 skips lines that start with "=", and the name before "=" is compared untrimmed:
        // "Port=80" gives "80" for "port", "Port =80" does not.
        if (eq > 0 && SameText(line.left(eq), name))
            return line.mid(eq + 1);
    }
    return {};
}

QString FormatDateTime(const QString &pattern, const QDateTime &value)
{
    const QLocale locale = QLocale::system();
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    bool afterHour = false;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    // The length of the run of one letter from i, in either case, so "Mm" counts as a run of two.
    auto runOf = [&](QChar letter) {
        qsizetype j = i;
        while (j < n && pattern.at(j).toLower() == letter)
            ++j;
        return j - i;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    while (i < n) {
        const QChar c = pattern.at(i);
        const QChar lc = c.toLower();
        // An unclosed quote makes the rest of the pattern literal.
        if (c == u'"' || c == u'\'') {
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? n : close;
            out.append(QStringView(pattern).mid(i + 1, end - i - 1));
            i = close < 0 ? n : close + 1;
            continue;
        }
        if (lc == u'y') {
            const qsizetype len = runOf(u'y');
            // A run of up to two letters gives the year modulo 100; three or more give at least
            // four digits.
            out.append(len <= 2 ? two(date.year() % 100)
                                : QString::number(date.year()).rightJustified(4, u'0'));
            i += len;
            afterHour = false;
        } else if (lc == u'm') {
            const qsizetype len = runOf(u'm');
            // afterHour is cleared only by another letter run, so "hh:mm" at 09:05 gives "09:05";
            // three or more m letters after an hour still give a month name.
            if (afterHour && len <= 2) {
                out.append(len == 1 ? QString::number(time.minute()) : two(time.minute()));
            } else if (len == 1) {
                out.append(QString::number(date.month()));
            } else if (len == 2) {
                out.append(two(date.month()));
            } else if (len == 3) {
                out.append(locale.monthName(date.month(), QLocale::ShortFormat));
            } else {
                out.append(locale.monthName(date.month(), QLocale::LongFormat));
            }
            i += len;
            afterHour = false;
        } else if (lc == u'd') {
            const qsizetype len = runOf(u'd');
            // A run of five or more d letters gives the whole date in the locale's short format.
            if (len == 1)
                out.append(QString::number(date.day()));
            else if (len == 2)
                out.append(two(date.day()));
            else if (len == 3)
                out.append(locale.dayName(date.dayOfWeek(), QLocale::ShortFormat));
            else if (len == 4)
                out.append(locale.dayName(date.dayOfWeek(), QLocale::LongFormat));
            else
                out.append(locale.toString(date, QLocale::ShortFormat));
            i += len;
            afterHour = false;
        } else if (lc == u'h') {
            const qsizetype len = runOf(u'h');
            out.append(len == 1 ? QString::number(time.hour()) : two(time.hour()));
            i += len;
            // Set only here; this is what lets a following m run mean minutes.
            afterHour = true;
        } else if (lc == u'n') {
            const qsizetype len = runOf(u'n');
            out.append(len == 1 ? QString::number(time.minute()) : two(time.minute()));
            i += len;
            afterHour = false;
        } else if (lc == u's') {
            const qsizetype len = runOf(u's');
            out.append(len == 1 ? QString::number(time.second()) : two(time.second()));
            i += len;
            afterHour = false;
        } else if (lc == u'z') {
            const qsizetype len = runOf(u'z');
            // Any run longer than one pads to three digits, so "zz" acts as "zzz".
            out.append(len == 1 ? QString::number(time.msec())
                                : QString::number(time.msec()).rightJustified(3, u'0'));
            i += len;
            afterHour = false;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

QString DateTimeToStr(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    // Strips the time-zone letters with any blanks before them, so a long time format "HH:mm:ss t"
    // becomes "HH:mm:ss"; the locale used is Qt's default one.
    static const QRegularExpression zone(u"\\s*\\bt+\\b"_s);
    const QLocale locale;
    const QString format = locale.dateFormat(QLocale::ShortFormat) + u' ' +
                           locale.timeFormat(QLocale::LongFormat).remove(zone);
    return locale.toString(value, format);
}

} // namespace rtl
