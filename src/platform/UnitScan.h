#pragma once

#include <QStringView>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rtl {

// Index of the first a or b in text from `from` on, -1 when none: eight
// characters a step, in place, as a call into the library costs more than a
// field's text or a record's line takes to scan. One character alone is
// looked for as a == b.
inline qsizetype IndexOfEither(QStringView text, char16_t a, char16_t b, qsizetype from = 0)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *p = begin + from;
#if defined(__SSE2__)
    const __m128i wantedA = _mm_set1_epi16(short(a));
    const __m128i wantedB = _mm_set1_epi16(short(b));
    for (; end - p >= 8; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Two bits a character: the lowest set one tells the first match.
        const unsigned bits = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(units, wantedA), _mm_cmpeq_epi16(units, wantedB))));
        if (bits != 0)
            return (p - begin) + std::countr_zero(bits) / 2;
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b)
            return p - begin;
    return -1;
}

// Index of the first c in text from `from` on, -1 when none.
inline qsizetype IndexOfUnit(QStringView text, char16_t c, qsizetype from = 0)
{
    return IndexOfEither(text, c, c, from);
}

// Index of the first "mark code" pair (as "$a") in text, -1 when none: the
// mark found by the scan above and the code compared, faster than a general
// search for two characters.
inline qsizetype IndexOfPair(QStringView text, char16_t mark, char16_t code)
{
    for (qsizetype at = IndexOfUnit(text, mark); at >= 0 && at + 1 < text.size();
         at = IndexOfUnit(text, mark, at + 1))
        if (text[at + 1] == code)
            return at;
    return -1;
}

} // namespace rtl
