#pragma once

// Small helpers shared by the nubUtils sources; not part of the module's
// interface.

#include "platform/RtlText.h"
#include "platform/UnitScan.h"

#include <QChar>
#include <QString>
#include <QStringList>

namespace nubutils_internal {

inline bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Index of the first "mark code" pair (as "$a") in text, -1 when none.
inline qsizetype indexOfPair(QStringView text, QChar mark, QChar code)
{
    return rtl::IndexOfPair(text, mark.unicode(), code.unicode());
}

// The text of the first subfield `code` of a line (after "$code" up to the
// next mark), trimmed at both ends; null when the line has no such subfield.
inline QStringView firstSubfieldText(QStringView line, QChar code)
{
    const qsizetype at = indexOfPair(line, u'$', code);
    if (at < 0)
        return QStringView();
    QStringView value = rtl::TrimView(line.sliced(at + 2));
    if (const qsizetype end = rtl::IndexOfUnit(value, u'$'); end >= 0)
        value = rtl::TrimView(value.first(end));
    return value;
}

// The tag of a field line (its first three characters).
inline QString tagOf(const QString &line)
{
    return rtl::Copy(line, 1, 3);
}

// The same without a copy, for comparisons.
inline QStringView tagView(const QString &line)
{
    return QStringView(line).left(3);
}

// Calls visit(index, line) for each line of `tag` in tag-sorted lines until
// visit returns true; a line of a greater tag ends the walk.
template <class Visit>
void forEachLineOfTag(const QStringList &lines, const QString &tag, Visit visit)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int order = rtl::CompareStr(tagOf(lines.at(i)), tag);
        if (order > 0)
            return;
        if (order == 0 && visit(i, lines.at(i)))
            return;
    }
}

// Text left-padded with "0" to `width` characters (never cut).
inline QString zeroPad(const QString &text, qsizetype width)
{
    return text.size() >= width ? text : QString(width - text.size(), u'0') + text;
}

// `s` with the first occurrence of `from` at or after the 1-based position
// `offset` replaced by `to`; unchanged when there is none.
inline QString replaceFirstFrom(const QString &s, const QString &from, const QString &to,
                                qsizetype offset)
{
    const qsizetype at = rtl::Pos(from, s, offset);
    if (at == 0)
        return s;
    QString result = s;
    result.replace(at - 1, from.size(), to);
    return result;
}

// Every run of blanks made one blank.
inline QString collapseBlanks(QString text)
{
    using namespace Qt::StringLiterals;
    while (rtl::Contains(text, u"  "_s))
        text = rtl::StringReplace(text, u"  "_s, u" "_s);
    return text;
}

} // namespace nubutils_internal
