#pragma once

// Where the fields of one ISO 2709 record stand. Every reader of ISO 2709 in
// the program takes each field from its directory entry's start offset and
// length (counted from the base address), so that fields stored in another
// order than the directory's keep their tags. When the directory does not
// agree with the data, the fields are taken in the order in which they stand,
// between field ends.
//
// The functions read one character per byte: a QByteArray's bytes, or the
// characters of a record read through a single-byte code page (the
// structural characters and digits are ASCII in both).

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace iso2709 {

inline constexpr char16_t RecordEnd = 0x1D;
inline constexpr char16_t FieldEnd = 0x1E;
inline constexpr char16_t SubfieldStart = 0x1F;

inline constexpr qsizetype LeaderLength = 24;
inline constexpr qsizetype EntryLength = 12;
// The largest record that the leader's five digits can describe.
inline constexpr qsizetype MaxRecordLength = 99999;

struct FieldSpan
{
    qsizetype entry; // where its directory entry (the tag first) stands
    qsizetype from;  // its data: [from, to), without the field end
    qsizetype to;
};

// The decimal number of r[at, at + digits), or -1 when one of them is no digit.
template <class Char>
qsizetype numberAt(const Char *r, qsizetype at, int digits)
{
    qsizetype value = 0;
    for (int i = 0; i < digits; ++i) {
        // Below '0' wraps round to a large number: one comparison tells.
        const auto digit = std::make_unsigned_t<Char>(r[at + i] - Char('0'));
        if (digit > 9)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

namespace detail {

// The length and the start of the directory entry at r[entry, entry + 12)
// (its tag first); false when one of their 9 bytes is no digit.
template <class Char>
bool entryNumbers(const Char *r, qsizetype entry, qsizetype &length, qsizetype &start)
{
    if constexpr (sizeof(Char) == 1 && std::endian::native == std::endian::little) {
        // The 8 bytes of the length and the start's first four read as one
        // word: every file's directories come here.
        quint64 word;
        std::memcpy(&word, r + entry + 3, sizeof word);
        constexpr quint64 High = 0xF0F0F0F0F0F0F0F0ULL;
        constexpr quint64 Zeros = 0x3030303030303030ULL;
        // A digit is 0x30 to 0x39: its high half is 3, and stays 3 when 6
        // is added to it.
        // Below '0' wraps round to a large number, as in numberAt.
        const unsigned last = unsigned(uchar(r[entry + 11])) - unsigned('0');
        if ((word & High) != Zeros || ((word + 0x0606060606060606ULL) & High) != Zeros || last > 9)
            return false;
        // Digits in pairs, then in fours: the first byte is the highest digit.
        word = ((word & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
        word = ((word & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
        length = qsizetype(word & 0xFFFF);
        start = qsizetype((word >> 32) & 0xFFFF) * 10 + last;
        return true;
    } else {
        length = numberAt(r, entry + 3, 4);
        start = numberAt(r, entry + 7, 5);
        return length >= 0 && start >= 0;
    }
}

// The number of field ends in r[from, to).
template <class Char>
qsizetype fieldEndsIn(const Char *r, qsizetype from, qsizetype to)
{
    qsizetype count = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(Char) == 1) {
        const __m128i end = _mm_set1_epi8(char(FieldEnd));
        const __m128i zero = _mm_setzero_si128();
        while (to - from >= 16) {
            // Each byte of counts counts the field ends of its lane (a match
            // is -1, taken away), for at most 255 steps.
            __m128i counts = zero;
            for (int step = 0; step < 255 && to - from >= 16; ++step, from += 16)
                counts = _mm_sub_epi8(
                    counts, _mm_cmpeq_epi8(
                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + from)), end));
            const __m128i sums = _mm_sad_epu8(counts, zero);
            count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        }
    }
#endif
    for (; from < to; ++from)
        count += r[from] == Char(FieldEnd);
    return count;
}

} // namespace detail

// The fields of the record r[0, n) (its leader first) as its directory names
// them, in the directory's order, when the directory agrees with the data:
// the leader's base address points right after the directory's field end;
// the directory is a whole number of 12-byte entries of digits; each entry
// names a field that lies inside r, follows a field end, ends with a field
// end and holds no other; no two entries name one field. False otherwise
// (fields is then undefined).
template <class Char>
bool fieldsFromDirectory(const Char *r, qsizetype n, std::vector<FieldSpan> &fields)
{
    fields.clear();
    if (n <= LeaderLength)
        return false;
    const qsizetype base = numberAt(r, 12, 5);
    if (base <= LeaderLength || base > n || r[base - 1] != Char(FieldEnd) ||
        (base - 1 - LeaderLength) % EntryLength != 0)
        return false;
    const auto noFieldEnd = [r](qsizetype from, qsizetype to) {
        return !std::char_traits<Char>::find(r + from, size_t(to - from), Char(FieldEnd));
    };
    if (!noFieldEnd(LeaderLength, base - 1))
        return false;
    // Whether the fields' starts, and their ends, rise from entry to entry,
    // as they do in most records.
    bool startsRise = true;
    bool endsRise = true;
    // Sized once: every record of a file comes here.
    fields.resize(size_t((base - 1 - LeaderLength) / EntryLength));
    FieldSpan *field = fields.data();
    for (qsizetype entry = LeaderLength; entry < base - 1; entry += EntryLength, ++field) {
        qsizetype length = 0;
        qsizetype start = 0;
        if (!detail::entryNumbers(r, entry, length, start) || length < 1)
            return false;
        const qsizetype from = base + start;
        const qsizetype to = from + length - 1;
        if (to >= n || r[from - 1] != Char(FieldEnd) || r[to] != Char(FieldEnd))
            return false;
        if (field != fields.data()) {
            startsRise = startsRise && from > field[-1].from;
            endsRise = endsRise && to > field[-1].to;
        }
        *field = {entry, from, to};
    }
    // Each field follows a field end and ends with one. When the fields'
    // starts and ends both rise and the data holds no more field ends than
    // fields, the i-th field runs from the i-th field end (the directory's
    // counted first) to the next: one count tells that no field holds
    // another's end.
    if (startsRise && endsRise && detail::fieldEndsIn(r, base, n) == qsizetype(fields.size()))
        return true;
    for (const FieldSpan &f : fields)
        if (!noFieldEnd(f.from, f.to))
            return false;
    if (!startsRise) {
        // Fields are whole pieces between field ends: two entries name one
        // field exactly when they have one start.
        std::vector<qsizetype> starts;
        starts.reserve(fields.size());
        for (const FieldSpan &f : fields)
            starts.push_back(f.from);
        std::sort(starts.begin(), starts.end());
        if (std::adjacent_find(starts.begin(), starts.end()) != starts.end())
            return false;
    }
    return true;
}

// The pieces of r[from, n) between field ends, in order, up to the first
// record end.
template <class Char>
void piecesInOrder(const Char *r, qsizetype from, qsizetype n, std::vector<FieldSpan> &pieces)
{
    pieces.clear();
    if (const Char *end = std::char_traits<Char>::find(r + from, size_t(n - from), Char(RecordEnd)))
        n = end - r;
    qsizetype start = from;
    while (start < n) {
        const Char *hit =
            std::char_traits<Char>::find(r + start, size_t(n - start), Char(FieldEnd));
        const qsizetype end = hit ? hit - r : n;
        pieces.push_back({-1, start, end});
        start = end + 1;
    }
}

} // namespace iso2709
