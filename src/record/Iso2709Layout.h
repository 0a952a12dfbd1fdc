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
#include <string>
#include <type_traits>
#include <vector>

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
    bool ascending = true;
    // Sized once: every record of a file comes here.
    fields.resize(size_t((base - 1 - LeaderLength) / EntryLength));
    FieldSpan *field = fields.data();
    for (qsizetype entry = LeaderLength; entry < base - 1; entry += EntryLength, ++field) {
        const qsizetype length = numberAt(r, entry + 3, 4);
        const qsizetype start = numberAt(r, entry + 7, 5);
        if (length < 1 || start < 0)
            return false;
        const qsizetype from = base + start;
        const qsizetype to = from + length - 1;
        if (to >= n || r[from - 1] != Char(FieldEnd) || r[to] != Char(FieldEnd) ||
            !noFieldEnd(from, to))
            return false;
        if (field != fields.data() && from <= field[-1].from)
            ascending = false;
        *field = {entry, from, to};
    }
    if (!ascending) {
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
