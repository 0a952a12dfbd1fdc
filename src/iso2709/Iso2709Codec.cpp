// One ISO 2709 record to and from the MARC text form: the lines written as a
// record, and a record read into lines.

#include "iso2709/Iso2709Codec.h"

#include "iso2709/CodecError.h"
#include "iso2709/Iso2709Layout.h"
#include "iso2709/MarcText.h"

#include "platform/Ansi.h"
#include "platform/RtlText.h"

#include <QStringEncoder>

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

// How a record is named in an error message: its control number, else the
// start of its title.
QString iso2709::recordLabel(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.startsWith(u"001"))
            return u"001 \"%1\""_s.arg(rtl::Trim(rtl::CopyFrom(line, 5)));
    }
    for (const QString &line : lines) {
        if (line.startsWith(u"245"))
            return u"245 \"%1\""_s.arg(rtl::Copy(rtl::Trim(rtl::CopyFrom(line, 5)), 1, 60));
    }
    return u"without 001"_s;
}

namespace {

constexpr char FieldEnd = '\x1E';
constexpr char RecordEnd = '\x1D';
constexpr char SubfieldStart = '\x1F';

// The largest field that the 4-digit numbers of the directory can describe.
constexpr qsizetype MaxFieldLength = 9999;
using iso2709::MaxRecordLength;

using iso2709::EntryLength;
using iso2709::LeaderLength;
using iso2709::recordLabel;

// ---------------------------------------------------------------- writing

// The encoder is stateless: a lone surrogate at the end of one field must not
// leak into the next.
void appendUtf8(QStringEncoder &encoder, QByteArray &out, QStringView text)
{
    const qsizetype old = out.size();
    out.resize(old + encoder.requiredSpace(text.size()));
    char *end = encoder.appendToBuffer(out.data() + old, text);
    out.resize(end - out.constData());
}

// Writes value as a zero-padded decimal number of width digits at p.
void putNumber(char *p, qsizetype value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
}

// The bytes p[from, to) without those <= 0x20 at both ends: [first, last).
struct Trimmed
{
    qsizetype first;
    qsizetype last;
};

Trimmed trimmed(const char *p, qsizetype from, qsizetype to)
{
    while (from < to && uchar(p[from]) <= 0x20)
        ++from;
    while (to > from && uchar(p[to - 1]) <= 0x20)
        --to;
    return {from, to};
}

// Removes the bytes <= 0x20 at both ends of data[from..).
void trimFrom(QByteArray &data, qsizetype from)
{
    const auto [first, last] = trimmed(data.constData(), from, data.size());
    if (first > from)
        std::memmove(data.data() + from, data.constData() + first, size_t(last - first));
    data.resize(from + (last - first));
}

// Removes the bytes <= 0x20 at the end of data[from..).
void trimEndFrom(QByteArray &data, qsizetype from)
{
    qsizetype to = data.size();
    while (to > from && uchar(data.at(to - 1)) <= 0x20)
        --to;
    data.resize(to);
}

// The subfield text data[from..) (UTF-8) rewritten as ISO 2709 subfields:
// trimmed, and each subfield that the MARC text form's reading finds becomes
// 0x1F, its code and its value. Text before the first mark stays in front.
void writeSubfields(QByteArray &data, qsizetype from)
{
    thread_local QByteArray text;
    text.resize(0);
    text.append(data.constData() + from, data.size() - from);
    trimFrom(text, 0);
    data.resize(from);
    marctext::forEachSubfield(text.constData(), text.size(),
                              [&](char16_t code, qsizetype begin, qsizetype end) {
                                  if (code) {
                                      data.append(SubfieldStart);
                                      data.append(char(code));
                                  }
                                  data.append(text.constData() + begin, end - begin);
                              });
}

// The text data[from..), trimmed, holds a subfield mark.
bool hasSubfieldMark(const QByteArray &data, qsizetype from)
{
    const auto [first, last] = trimmed(data.constData(), from, data.size());
    return marctext::detail::nextMark(data.constData() + first, last - first, 0) < last - first;
}

// An 008 of another length than 40 bytes, data[from..): one without its
// date-entered part (it begins with neither a blank nor a digit) gets six
// blanks in front; then it is padded with blanks or cut to 40 bytes. A cut
// never splits a character: the bytes of a character that would not fit
// become blanks.
void fixTo40Bytes(QByteArray &data, qsizetype from)
{
    const char first = data.size() > from ? data.at(from) : '\0';
    if (!(first == ' ' || (first >= '0' && first <= '9')))
        data.insert(from, 6, ' ');
    qsizetype end = from + 40;
    if (data.size() > end) {
        // A UTF-8 continuation byte (10xxxxxx) at the cut belongs to the
        // character before it.
        while (end > from && (uchar(data.at(end)) & 0xC0) == 0x80)
            --end;
        data.resize(end);
    }
    data.append(from + 40 - data.size(), ' ');
}

[[noreturn]] void refuseRecord(const QStringList &lines, const QString &reason)
{
    throw ERecordCodecError(
        u"The record %1 cannot be written as ISO 2709: %2. It was not written."_s.arg(
            recordLabel(lines), reason));
}

// A tag is three printable ASCII characters, followed by a blank or by the end
// of the line.
bool hasValidTag(const QString &line)
{
    if (line.size() < 3 || (line.size() > 3 && line.at(3) != u' '))
        return false;
    for (qsizetype i = 0; i < 3; ++i) {
        const char16_t c = line.at(i).unicode();
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    return true;
}

bool isEmptyLine(const QString &line)
{
    for (QChar c : line) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

// True when two blanks stand side by side. The text is read four characters
// at a time: in each 16-bit lane that holds a blank, bit 15 of blankLanes is
// set; neighbouring lanes are neighbouring characters in either byte order.
bool hasDoubleBlank(QStringView text)
{
    constexpr quint64 Blanks = 0x0020002000200020ULL;
    constexpr quint64 Low15 = 0x7FFF7FFF7FFF7FFFULL;
    constexpr quint64 High = 0x8000800080008000ULL;
    constexpr bool little = std::endian::native == std::endian::little;
    constexpr quint64 FirstLane = little ? 0x8000ULL : 0x8000000000000000ULL;
    constexpr quint64 LastLane = little ? 0x8000000000000000ULL : 0x8000ULL;
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    bool previousBlank = false;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 word;
        std::memcpy(&word, p + i, sizeof word);
        const quint64 x = word ^ Blanks; // a blank lane is 0
        const quint64 blankLanes = ~(((x & Low15) + Low15) | x) & High;
        const quint64 pairs =
            little ? (blankLanes & (blankLanes >> 16)) : (blankLanes & (blankLanes << 16));
        if (pairs || (previousBlank && (blankLanes & FirstLane)))
            return true;
        previousBlank = blankLanes & LastLane;
    }
    for (; i < n; ++i) {
        const bool blank = p[i] == u' ';
        if (blank && previousBlank)
            return true;
        previousBlank = blank;
    }
    return false;
}

// The first pass of the writer: double blanks of the data fields collapse, up
// to the first 999 line. Lines that have none are left alone (the list is not
// detached for nothing).
void collapseDoubleBlanks(QStringList &s)
{
    for (qsizetype index = 0; index < s.size(); ++index) {
        const QString &line = std::as_const(s)[index];
        const QStringView tag = QStringView(line).left(3);
        if (tag == u"999")
            break;
        if (line.size() <= 8 || tag.compare(u"009") <= 0 ||
            !hasDoubleBlank(QStringView(line).mid(7)))
            continue;
        QString collapsed = line.left(7);
        collapsed.reserve(line.size());
        for (qsizetype i = 7; i < line.size(); ++i) {
            if (line.at(i) == u' ' && collapsed.size() > 7 && collapsed.back() == u' ')
                continue;
            collapsed.append(line.at(i));
        }
        s[index] = collapsed;
    }
}

// The 24 leader bytes, made well-formed: the record's own structure (two
// indicators, one-character codes, a 4/5/0 directory map) is what the writer
// produces, so the leader says so.
void writeLeader(char *out, const QString &leader)
{
    const QString source = leader.isEmpty() ? u"xxxxxnam a22yyyyy a 4500"_s : leader;
    for (qsizetype i = 0; i < LeaderLength; ++i) {
        const char16_t c = i < source.size() ? source.at(i).unicode() : u' ';
        out[i] = (c >= 0x20 && c < 0x7F) ? char(c) : ' ';
    }
    out[9] = 'a'; // field data is UTF-8
    out[10] = '2';
    out[11] = '2';
    std::memcpy(out + 20, "450", 3); // leader/23 is left as it is (blank in UNIMARC)
}

// ---------------------------------------------------------------- reading

// Tags below "010" are control fields, as the writer takes them: bytes
// compared as unsigned, a tag that is the start of "010" below it.
bool isControlTag(const char *tag, qsizetype length)
{
    constexpr char ten[] = "010";
    for (qsizetype i = 0; i < std::min<qsizetype>(length, 3); ++i)
        if (tag[i] != ten[i])
            return uchar(tag[i]) < uchar(ten[i]);
    return length < 3;
}

// One UTF-8 character at p[0, n), its lead byte 0x80 or above, as Qt's
// decoder reads it: its code point and its length in bytes, the length 0
// when the bytes are no UTF-8 (an overlong form, a surrogate, a code point
// above U+10FFFF, a character cut short).
struct Utf8Character
{
    char32_t code = 0;
    int length = 0;
};

inline Utf8Character utf8At(const char *p, qsizetype n)
{
    const uchar lead = uchar(p[0]);
    int length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        lowest = 0x10000;
    } else {
        return {};
    }
    if (n < length)
        return {};
    for (int k = 1; k < length; ++k) {
        const uchar next = uchar(p[k]);
        if ((next & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (next & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, length};
}

// Writes the MARC text of ISO 2709 fields into a buffer that the caller sized
// (twice the record's size and 8 units a field are enough). Unit char keeps
// the field data's bytes as they are, for the caller to decode by the
// record's character set; unit char16_t reads them as UTF-8 on the way, and
// ok() turns false at the first bytes that are not UTF-8, or at a tag that
// holds a line end (the text written is then of no use).
template <class Unit>
class MarcTextWriter
{
    static constexpr bool kUtf8 = sizeof(Unit) == sizeof(char16_t);

public:
    // readableEnd: where the record's bytes end, past the field being written
    // (nullptr: at the field's end).
    explicit MarcTextWriter(Unit *out, const char *readableEnd = nullptr)
        : m_out(out)
        , m_readableEnd(readableEnd)
    {}

    Unit *position() const { return m_out; }
    bool ok() const { return m_ok; }

    void raw(const char *p, qsizetype n)
    {
        if constexpr (kUtf8) {
            for (qsizetype i = 0; i < n && m_ok;) {
                if (uchar(p[i]) < 0x80)
                    put(p[i++]);
                else
                    i += character(p + i, n - i, false);
            }
        } else {
            std::memcpy(m_out, p, size_t(n));
            m_out += n;
        }
    }

    void put(char c) { *m_out++ = Unit(uchar(c)); }

    // Field data: a subfield start becomes " $" and its code, and a blank
    // follows a subfield code; CR LF, CR and LF become a blank (a line of
    // MARC text holds no line end); the UTF-8 replacement character becomes
    // "|". Every other byte, a "$" of the data included, stays as it is.
    void data(const char *p, qsizetype n)
    {
        if constexpr (kUtf8) {
            dataUtf8(p, n);
        } else {
            for (qsizetype i = 0; i < n;) {
                qsizetype run = i;
                while (run < n && !isSpecial(p[run]))
                    ++run;
                raw(p + i, run - i);
                i = run < n ? special(p, run, n) : n;
            }
        }
    }

    // One line: the tag, a blank and the field's data. A data field whose
    // first subfield does not follow its indicators gets a blank after them,
    // where the MARC text form puts it (indicators are ASCII: a byte of a
    // longer character is no indicator).
    void field(const char *tag, qsizetype tagLength, const char *p, qsizetype n)
    {
        if (tagLength == 3 && isPlain(tag[0]) && isPlain(tag[1]) && isPlain(tag[2])) {
            // The tags of nearly every record: written as they stand.
            put(tag[0]);
            put(tag[1]);
            put(tag[2]);
        } else {
            // A tag holding a line end would not come back as one line.
            if (kUtf8 &&
                std::any_of(tag, tag + tagLength, [](char c) { return c == '\r' || c == '\n'; }))
                m_ok = false;
            raw(tag, tagLength);
        }
        put(' ');
        const auto indicator = [](char c) { return uchar(c) < 0x80 && c != SubfieldStart; };
        if (!isControlTag(tag, tagLength) && n > 3 && indicator(p[0]) && indicator(p[1]) &&
            p[2] != SubfieldStart && std::memchr(p + 3, SubfieldStart, size_t(n - 3))) {
            data(p, 2);
            put(' ');
            data(p + 2, n - 2);
        } else {
            data(p, n);
        }
    }

private:
    // Field data read as UTF-8, as data() writes it: printable ASCII, most
    // of a catalogue's text, 16 bytes a step; letters of two and three bytes
    // read in place, one after another (a word of Greek, Cyrillic or
    // Chinese); every other byte by special().
    void dataUtf8(const char *p, qsizetype n)
    {
        // The bytes after the field, up to the record's end, may be read and
        // not kept: the field's last bytes need no step of their own.
        const qsizetype readable = m_readableEnd ? qsizetype(m_readableEnd - p) : n;
        // Written through a local pointer: a store through the member would
        // be read back at each character.
        Unit *out = m_out;
        qsizetype i = 0;
        while (i < n) {
#if defined(__SSE2__)
            if (readable - i >= 16) {
                // A step writes 16 units whatever it keeps: the buffer, twice
                // the record's size, has room for them while 16 bytes of the
                // record are still to be read. Compared as signed bytes,
                // those from 0x80 on are below blank too.
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
                const unsigned stop =
                    unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20))));
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8),
                                 _mm_unpackhi_epi8(bytes, zero));
                const qsizetype kept =
                    std::min<qsizetype>(stop ? std::countr_zero(stop) : 16, n - i);
                out += kept;
                i += kept;
                if (kept == 16)
                    continue;
            }
#endif
            while (i < n && isPlain(p[i]))
                *out++ = Unit(uchar(p[i++]));
            while (i < n) {
                const uchar lead = uchar(p[i]);
                if (lead - 0xC2u <= 0xDFu - 0xC2u && i + 1 < n && isContinuation(p[i + 1])) {
                    *out++ = Unit(((lead & 0x1F) << 6) | (uchar(p[i + 1]) & 0x3F));
                    i += 2;
                    continue;
                }
                if (lead - 0xE0u > 0xEFu - 0xE0u || i + 2 >= n || !isContinuation(p[i + 1]) ||
                    !isContinuation(p[i + 2]))
                    break;
                const auto code = char16_t(((lead & 0x0F) << 12) | ((uchar(p[i + 1]) & 0x3F) << 6) |
                                           (uchar(p[i + 2]) & 0x3F));
                // Overlong forms and surrogates are no UTF-8: utf8At says so.
                if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))
                    break;
                *out++ = code == 0xFFFD ? Unit('|') : Unit(code);
                i += 3;
            }
            if (i == n || isPlain(p[i]))
                continue;
            m_out = out;
            i = special(p, i, n);
            if (!m_ok)
                return;
            out = m_out;
        }
        m_out = out;
    }

    // Writes the byte or character at p[i] that a run of data does not take
    // (see data()); returns where the next begins.
    qsizetype special(const char *p, qsizetype i, qsizetype n)
    {
        const char c = p[i];
        if (kUtf8 && uchar(c) >= 0x80)
            return i + character(p + i, n - i, true);
        ++i;
        if (c == SubfieldStart) {
            put(' ');
            put('$');
            if (i < n && marctext::isSubfieldCode(char16_t(uchar(p[i])))) {
                put(p[i++]);
                put(' ');
            }
        } else if (c == '\r') {
            put(' ');
            if (i < n && p[i] == '\n')
                ++i;
        } else if (c == '\n') {
            put(' ');
        } else if (c == '\xEF' && i + 1 < n && p[i] == '\xBF' && p[i + 1] == '\xBD') {
            put('|');
            i += 2;
        } else {
            put(c);
        }
        return i;
    }

    static bool isContinuation(char c)
    {
        return (uchar(c) & 0xC0) == 0x80;
    }

    // A byte that is a character of its own in either unit, not a line end.
    static bool isPlain(char c)
    {
        return uchar(c) >= 0x20 && uchar(c) < 0x80;
    }

    // Bytes that end a run of data kept as bytes: the marks and line ends,
    // and the first byte of a replacement character.
    static bool isSpecial(char c)
    {
        return c == SubfieldStart || c == '\r' || c == '\n' || c == '\xEF';
    }

    // Writes the UTF-8 character at p (its lead byte 0x80 or above), in field
    // data the replacement character as "|"; returns its length, or ends the
    // writing when it is no UTF-8.
    qsizetype character(const char *p, qsizetype n, bool inData)
    {
        const Utf8Character c = utf8At(p, n);
        if (c.length == 0) {
            m_ok = false;
            return n;
        }
        if (inData && c.code == 0xFFFD) {
            put('|');
        } else if (c.code < 0x10000) {
            *m_out++ = Unit(c.code);
        } else {
            *m_out++ = Unit(QChar::highSurrogate(c.code));
            *m_out++ = Unit(QChar::lowSurrogate(c.code));
        }
        return c.length;
    }

    Unit *m_out;
    const char *m_readableEnd;
    bool m_ok = true;
};

struct Span
{
    qsizetype from;
    qsizetype to;
    qsizetype size() const { return to - from; }
};

// Appends the pieces of text[from, to) separated by 0x1E; a final empty piece
// is kept only when keepLastEmpty (a line break follows it).
void splitAtFieldEnds(const char *text, qsizetype from, qsizetype to, bool keepLastEmpty,
                      std::vector<Span> &lines)
{
    qsizetype start = from;
    while (true) {
        const void *hit = std::memchr(text + start, FieldEnd, size_t(to - start));
        if (!hit)
            break;
        const qsizetype at = static_cast<const char *>(hit) - text;
        lines.push_back({start, at});
        start = at + 1;
    }
    if (start < to || keepLastEmpty)
        lines.push_back({start, to});
}

QString latin1WithMarks(const char *p, qsizetype n)
{
    // A leader holds no mark: read in place.
    if (!std::memchr(p, SubfieldStart, size_t(n)))
        return QString::fromLatin1(p, n);
    QByteArray bytes(p, n);
    if (bytes.contains(SubfieldStart))
        bytes.replace(SubfieldStart, " $");
    return QString::fromLatin1(bytes);
}

// The units of the two buffers a reading writes into: bytes, or UTF-16.
char *unitsOf(QByteArray &buffer)
{
    return buffer.data();
}

char16_t *unitsOf(QString &buffer)
{
    return reinterpret_cast<char16_t *>(buffer.data());
}

// What a reading wrote into its buffer: its size in units, and whether the
// writer could read it (see MarcTextWriter::ok).
struct Written
{
    qsizetype size = 0;
    bool ok = true;
    bool inOrder = false; // the fields were read in the order they stand in
    // The lines written, between the CR LFs that the reading put between
    // fields: a text the writer could read holds no other line end (see
    // MarcTextWriter::data).
    std::vector<rtl::LineSpan> lines;
    qsizetype lineStart = 0;

    void begin()
    {
        lines.clear();
        lineStart = 0;
    }
    // Ends the line that writer wrote into the buffer at bufferStart: with
    // CR LF unless it is the last, which ends the text.
    template <class Unit>
    void endLine(MarcTextWriter<Unit> &writer, const Unit *bufferStart, bool last = false)
    {
        const qsizetype at = writer.position() - bufferStart;
        lines.push_back({lineStart, at - lineStart});
        if (last) {
            size = at;
            ok = writer.ok();
            return;
        }
        writer.put('\r');
        writer.put('\n');
        lineStart = at + 2;
    }
};

// The text written into buffer without the bytes <= 0x20 at its ends.
QByteArray trimmedText(const QByteArray &buffer, const Written &written)
{
    const auto [first, last] = trimmed(buffer.constData(), 0, written.size);
    return buffer.mid(first, last - first);
}

// The text written into buffer without the units <= 0x20 at its ends, and
// without a byte-order mark at its start, as a UTF-8 decoder of the whole
// text drops it.
QStringView trimmedText(const QString &buffer, const Written &written)
{
    QStringView text = rtl::TrimView(QStringView(buffer).first(written.size));
    if (text.startsWith(QChar(0xFEFF)))
        text = text.sliced(1);
    return text;
}

// A record whose directory does not agree with its data: its fields are taken
// in the order in which they stand between field ends, and the n-th gets the
// n-th directory entry's tag; the text is written into out as MarcTextWriter
// writes it. Throws when the text holds no leader and directory.
template <class Buffer>
void decodeInOrder(const char *text, qsizetype size, QString &Leader, Buffer &out, Written &written)
{
    // A record pasted into a memo or read with its line ends: every line end
    // (CR LF, CR or LF) inside it is a blank, so that it neither splits a field
    // nor shifts the tags of the fields after it.
    QByteArray flat;
    if (std::memchr(text, '\r', size_t(size)) || std::memchr(text, '\n', size_t(size))) {
        flat.reserve(size);
        for (qsizetype i = 0; i < size; ++i) {
            const char c = text[i];
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
                ++i;
            flat.append((c == '\r' || c == '\n') ? ' ' : c);
        }
        text = flat.constData();
        size = flat.size();
    }

    // Lines: the leader (the first 24 bytes) and the pieces between field
    // ends.
    std::vector<Span> lines;
    lines.reserve(64);
    if (size <= LeaderLength) {
        splitAtFieldEnds(text, 0, size, false, lines);
    } else {
        splitAtFieldEnds(text, 0, LeaderLength, true, lines);
        splitAtFieldEnds(text, LeaderLength, size, false, lines);
    }
    size_t first = 0;
    while (first < lines.size() && !(lines[first].size() > 0 && text[lines[first].from] >= '0' &&
                                     text[lines[first].from] <= '9'))
        ++first;
    if (first == lines.size())
        throw ERecordCodecError(
            u"The text holds no ISO 2709 record: no line begins with a digit."_s);

    // A leader and a directory make a record: a directory may be empty only
    // when no field follows it.
    const Span leader = lines[first];
    const Span directory = first + 1 < lines.size() ? lines[first + 1] : Span{0, 0};
    if (leader.size() != LeaderLength ||
        (directory.size() < EntryLength && first + 2 < lines.size()))
        throw ERecordCodecError(
            u"The text holds no ISO 2709 record: it has no leader and directory."_s);
    Leader = latin1WithMarks(text + leader.from, leader.size());

    out.resize(2 * size + 8 * qsizetype(lines.size()) + 16);
    const auto *begin = unitsOf(out);
    MarcTextWriter writer(unitsOf(out), text + size);
    qsizetype entry = directory.from;
    for (size_t i = first + 2; i < lines.size(); ++i) {
        const Span line = lines[i];
        if (i > first + 2)
            written.endLine(writer, begin);
        if (entry < directory.to) {
            writer.field(text + entry, qMin<qsizetype>(3, directory.to - entry), text + line.from,
                         line.size());
            // An old writer gave a field of 10,000 bytes or more (its field
            // end included) a 5-digit length, hence a 13-byte entry.
            entry += (line.size() + 1 > MaxFieldLength) ? EntryLength + 1 : EntryLength;
        } else {
            writer.data(text + line.from, line.size());
        }
    }
    written.endLine(writer, begin, true);
}

// Reads one ISO 2709 record s into out as MarcTextWriter writes it, and its
// leader. Throws when s holds no leader and directory.
template <class Buffer>
void readIso2709(const QByteArray &s, QString &Leader, Buffer &out, Written &written)
{
    // Blanks, line ends or a record end before the record do not shift the
    // leader.
    qsizetype start = 0;
    while (start < s.size() && uchar(s.at(start)) <= 0x20)
        ++start;
    if (start == s.size())
        throw ERecordCodecError(u"The text holds no ISO 2709 record: it is empty."_s);
    const char *text = s.constData() + start;
    const qsizetype size = s.size() - start;

    thread_local std::vector<iso2709::FieldSpan> fields;
    written.begin();
    written.inOrder = !iso2709::fieldsFromDirectory(text, size, fields);
    if (written.inOrder) {
        decodeInOrder(text, size, Leader, out, written);
        return;
    }

    Leader = latin1WithMarks(text, LeaderLength);
    out.resize(2 * size + 8 * qsizetype(fields.size()) + 16);
    const auto *begin = unitsOf(out);
    MarcTextWriter writer(unitsOf(out), text + size);
    for (size_t i = 0; i < fields.size(); ++i) {
        const iso2709::FieldSpan &f = fields[i];
        if (i > 0)
            written.endLine(writer, begin);
        writer.field(text + f.entry, 3, text + f.from, f.to - f.from);
    }
    written.endLine(writer, begin, true);
}

} // namespace

QByteArray iso2709::encode(QStringList &s, const QString &leader, bool ansi)
{
    collapseDoubleBlanks(s);

    qsizetype textSize = 0;
    for (const QString &line : s)
        textSize += line.size();

    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const auto append = [&encoder, ansi](QByteArray &out, QStringView text) {
        if (ansi)
            out.append(ansi::encode(text.toString()));
        else
            appendUtf8(encoder, out, text);
    };
    // Work buffers kept from record to record: only the result is allocated.
    thread_local QByteArray directory;
    thread_local QByteArray data;
    directory.resize(0);
    directory.reserve(s.size() * EntryLength);
    data.resize(0);
    data.reserve(textSize * 3 + s.size() * 4);

    for (qsizetype index = 0; index < s.size(); ++index) {
        const QString &line = s.at(index);
        if (isEmptyLine(line))
            continue;
        if (!hasValidTag(line))
            refuseRecord(
                s, u"line %1 does not begin with a tag of 3 characters and a blank (\"%2\")"_s.arg(
                       QString::number(index + 1), rtl::Copy(line, 1, 40)));
        const qsizetype fieldStart = data.size();
        const marctext::LineLayout layout = marctext::layoutOf(line);
        const QStringView tag = QStringView(line).left(3);
        if (layout.kind == marctext::FieldKind::Data) {
            const char16_t indicators[2] = {layout.ind1, layout.ind2};
            append(data, QStringView(indicators, 2));
            const qsizetype textStart = data.size();
            append(data, QStringView(line).mid(layout.textFrom));
            // A text without subfield marks ("Cz$", a "$" of the data) is
            // written as it stands: its leading blanks are data, which the
            // reading gives back right after the indicators.
            if (hasSubfieldMark(data, textStart))
                writeSubfields(data, textStart);
            else
                trimEndFrom(data, textStart);
        } else {
            // Control-field data is written as it stands, unless it holds
            // subfield marks (records that are not MARC 21 have such fields);
            // an 008 without them is made 40 bytes long.
            const qsizetype textStart = data.size();
            append(data, QStringView(line).mid(layout.textFrom));
            if (layout.kind == marctext::FieldKind::Control && hasSubfieldMark(data, textStart))
                writeSubfields(data, textStart);
            else if (tag == u"008" && data.size() - textStart != 40)
                fixTo40Bytes(data, textStart);
        }
        data.append(char(FieldEnd));

        const qsizetype length = data.size() - fieldStart;
        if (length > MaxFieldLength)
            refuseRecord(s, u"field %1 (line %2) is %3 bytes long, more than the %4 bytes a field "
                            "may hold"_s.arg(tag.toString(), QString::number(index + 1),
                                             QString::number(length),
                                             QString::number(MaxFieldLength)));
        const qsizetype entry = directory.size();
        directory.resize(entry + EntryLength);
        char *p = directory.data() + entry;
        for (qsizetype i = 0; i < 3; ++i)
            p[i] = char(tag.at(i).unicode());
        putNumber(p + 3, length, 4);
        putNumber(p + 7, fieldStart, 5);
    }

    const qsizetype base = LeaderLength + directory.size() + 1;
    const qsizetype total = base + data.size() + 1;
    if (total > MaxRecordLength)
        refuseRecord(s, u"it is %1 bytes long, more than the %2 bytes a record may hold"_s.arg(
                            QString::number(total), QString::number(MaxRecordLength)));

    QByteArray record(total, Qt::Uninitialized);
    char *p = record.data();
    writeLeader(p, leader);
    putNumber(p, total, 5);
    putNumber(p + 12, base, 5);
    std::memcpy(p + LeaderLength, directory.constData(), size_t(directory.size()));
    p[base - 1] = char(FieldEnd);
    std::memcpy(p + base, data.constData(), size_t(data.size()));
    p[total - 1] = char(RecordEnd);
    return record;
}

QByteArray iso2709::decodeBytes(QString &Leader, const QByteArray &s, bool &readInOrder)
{
    // Kept from record to record: only the result is allocated.
    thread_local QByteArray buffer;
    thread_local Written written;
    readIso2709(s, Leader, buffer, written);
    QByteArray text = trimmedText(buffer, written);
    readInOrder = written.inOrder && !text.isEmpty();
    return text;
}

namespace {

// A record's text read as UTF-8 into the thread's buffer, valid until the
// thread's next reading.
struct Utf8Reading
{
    // What the writer wrote, and the part of it that is the record's text
    // (trimmed).
    QStringView written;
    QStringView text;
    // The lines of the text, as parts of written.
    std::span<const rtl::LineSpan> lines;
    // Its fields were read in the order they stand in.
    bool inOrder = false;
};

// The lines of the text [first, last) of written, from the lines the
// writer ended: a line that the trimming cut keeps its part in the text,
// one that it took whole is gone.
std::span<const rtl::LineSpan> linesWithin(std::vector<rtl::LineSpan> &lines, qsizetype first,
                                           qsizetype last)
{
    if (first == last)
        return {};
    // The text starts and ends inside lines, not on a CR LF: its first and
    // last units are no blanks (a byte-order mark left out may leave its
    // first line empty).
    auto begin = lines.begin();
    while (begin->from + begin->size < first)
        ++begin;
    auto end = lines.end();
    while (end[-1].from >= last)
        --end;
    const auto clip = [first, last](rtl::LineSpan &line) {
        const qsizetype from = std::max(line.from, first);
        line.size = std::min(line.from + line.size, last) - from;
        line.from = from;
    };
    clip(*begin);
    clip(end[-1]);
    return {begin, end};
}

// False when the record is no UTF-8.
bool readUtf8(QString &Leader, const QByteArray &s, Utf8Reading &reading)
{
    thread_local QString buffer;
    thread_local Written written;
    readIso2709(s, Leader, buffer, written);
    if (!written.ok)
        return false;
    reading.written = QStringView(buffer).first(written.size);
    reading.text = trimmedText(buffer, written);
    const qsizetype first = reading.text.utf16() - reading.written.utf16();
    reading.lines = linesWithin(written.lines, first, first + reading.text.size());
    reading.inOrder = written.inOrder && !reading.text.isEmpty();
    return true;
}

} // namespace

bool iso2709::decodeUtf8(QString &Leader, const QByteArray &s, QStringList &lines,
                         bool &readInOrder)
{
    Utf8Reading reading;
    if (!readUtf8(Leader, s, reading))
        return false;
    // A record's lines are made and let go together: they share one block,
    // cut where the reading ended them.
    lines = rtl::LinesInOneBlock(reading.written, reading.lines);
    readInOrder = reading.inOrder;
    return true;
}

bool iso2709::decodeUtf8(QString &Leader, const QByteArray &s, QString &text, bool &readInOrder)
{
    Utf8Reading reading;
    if (!readUtf8(Leader, s, reading))
        return false;
    text = reading.text.toString();
    readInOrder = reading.inOrder;
    return true;
}
