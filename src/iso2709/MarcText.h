#pragma once

// How one line of the MARC text form is read into a field: its kind, its
// indicators and its subfields. Every writer of the record model (ISO 2709,
// MARCXML) reads lines through these functions, so that one MARC text gives
// the same fields in every form.
//
// A line is the tag, a blank and the field's text. A tag below "010" is a
// control field: its data is the text from the 5th character. Any other line
// that holds "$" is a data field: two indicators, a blank and the subfield
// text; when the line has no indicators ("650 $a Roman", "650 1$a Roman"), the
// missing ones are blanks and nothing of the text is lost. A line of another
// tag without "$" is taken as it stands, from the 5th character.
//
// In a subfield text (trimmed), "$" and a code (a-z, 0-9, A-Z) start a
// subfield
//  - when a blank or the end of the text follows the code ("$a Titre"; a "$b"
//    at the end is an empty subfield b),
//  - for code c, when a blank stands before the "$", whatever follows
//    ("Titre / $cAuteur"),
//  - at the very start of the text, when the code is a letter ("$aTitre").
// Any other "$" is data: "$15.95", "Cz$30.00", "US$", "$2rameau" inside a
// value. The blank after a mark's code and one blank before a mark belong to
// the mark, and a "/" before a mark keeps no blank after it. Text before the
// first mark belongs to no subfield. A data field's text that holds no mark
// at all ("500 ## Cz$") is data as it stands after the indicators, leading
// blanks included: the reading of a written field gives it back that way.

#include <QString>
#include <QStringView>

#include <algorithm>
#include <string>

namespace marctext {

enum class FieldKind {
    Control,  // tag below "010"
    Data,     // indicators and subfields
    Unmarked, // a line without "$" of another tag: its text as it stands
};

struct LineLayout
{
    FieldKind kind = FieldKind::Unmarked;
    char16_t ind1 = u' ';
    char16_t ind2 = u' ';
    // Where the field's text starts in the line: the data of a control or
    // unmarked field, the subfield text of a data field (not yet trimmed).
    qsizetype textFrom = 0;
};

constexpr bool isSubfieldCode(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

// The tag, the first three characters, is below "010".
bool isControlTag(QStringView tag);

LineLayout layoutOf(QStringView line);

namespace detail {

template <class Char>
bool isMarkAt(const Char *t, qsizetype n, qsizetype p)
{
    if (t[p] != Char('$') || p + 1 >= n || !isSubfieldCode(char16_t(t[p + 1])))
        return false;
    const char16_t code = char16_t(t[p + 1]);
    if (p + 2 == n || t[p + 2] == Char(' '))
        return true;
    if (p == 0)
        return (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z');
    return code == u'c' && t[p - 1] == Char(' ');
}

template <class Char>
qsizetype nextMark(const Char *t, qsizetype n, qsizetype from)
{
    for (qsizetype p = from; p < n; ++p) {
        const Char *hit = std::char_traits<Char>::find(t + p, size_t(n - p), Char('$'));
        if (!hit)
            break;
        p = hit - t;
        if (isMarkAt(t, n, p))
            return p;
    }
    return n;
}

// The end of a piece that a mark at m follows: the blank before the mark,
// and the blank after a "/" before it, are not part of the piece.
template <class Char>
qsizetype endBeforeMark(const Char *t, qsizetype from, qsizetype m)
{
    qsizetype end = m;
    if (end > from && t[end - 1] == Char(' '))
        --end;
    if (end - from >= 2 && t[end - 1] == Char(' ') && t[end - 2] == Char('/'))
        --end;
    return end;
}

} // namespace detail

// Reads the subfield text t[0, n) (trimmed by the caller). Calls
// piece(code, from, to) with the range of each value in t: first, when there
// is any, the text before the first mark with code 0, then each subfield in
// order with its code.
template <class Char, class F>
void forEachSubfield(const Char *t, qsizetype n, F &&piece)
{
    qsizetype mark = detail::nextMark(t, n, 0);
    if (mark > 0) {
        const qsizetype end = mark < n ? detail::endBeforeMark(t, 0, mark) : n;
        if (end > 0)
            piece(char16_t(0), qsizetype(0), end);
    }
    while (mark < n) {
        const char16_t code = char16_t(t[mark + 1]);
        qsizetype from = mark + 2;
        if (from < n && t[from] == Char(' '))
            ++from;
        const qsizetype next = detail::nextMark(t, n, mark + 2);
        const qsizetype to = next < n ? detail::endBeforeMark(t, from, next) : n;
        piece(code, from, std::max(from, to));
        mark = next;
    }
}

} // namespace marctext
