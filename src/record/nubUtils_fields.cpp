#include "record/nubUtils.h"

#include "record/nubUtils_internal.h"

#include "platform/RtlText.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;
using namespace nubutils_internal;

namespace {

// The last mark before c, nullptr when none: eight characters a step, as
// most of a field's text is not marks.
const char16_t *lastMark(const char16_t *begin, const char16_t *c, char16_t mark)
{
#if defined(__SSE2__)
    const __m128i marks = _mm_set1_epi16(short(mark));
    for (; c - begin >= 8; c -= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c - 8));
        // Two bits a character: the highest set one tells the last mark.
        const unsigned bits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, marks)));
        if (bits != 0)
            return c - 8 + (31 - std::countl_zero(bits)) / 2;
    }
#endif
    while (c != begin)
        if (*--c == mark)
            return c;
    return nullptr;
}

// Whether a text whose first mark is at firstMark is one subfield, "$a
// value", as most fields are: the mark, its code and the blank go, and the
// rest is the value as it stands, trimmed.
bool isOneSubfield(QStringView text, QChar mark, qsizetype firstMark)
{
    return firstMark == 0 && text.size() >= 3 && text[2] == u' ' &&
           rtl::IndexOfUnit(text, mark.unicode(), 1) < 0;
}

// Writes the text without its marks and codes, untrimmed, so that it ends at
// end, which has room for the whole text before it; the first mark is at
// firstMark. Returns where it begins.
char16_t *stripBackward(QStringView text, QChar mark, qsizetype firstMark, char16_t *const end)
{
    // Scanned from the end so that a deletion depends only on what follows
    // the mark after its own clean-up: the text between two marks is copied
    // whole.
    const qsizetype size = text.size();
    char16_t *tail = end; // the processed tail runs from here to end
    const char16_t *const begin = text.utf16();
    const char16_t *done = begin + size; // the text from here on is processed
    // No mark stands before the first one: the search for them ends there.
    const char16_t *const marked = begin + firstMark;
    for (const char16_t *at = lastMark(marked, done, mark.unicode()); at;
         at = lastMark(marked, done, mark.unicode())) {
        tail = std::copy_backward(at + 1, done, tail);
        done = at;
        const ptrdiff_t after = end - tail; // characters behind the mark
        if (after >= 2 && tail[1] == u' ')
            tail += 2; // mark, code, blank
        else if (after <= 1)
            tail = end; // mark at the end, or mark and code at the end
        // otherwise the mark alone goes
    }
    return std::copy_backward(begin, done, tail);
}

// [first, last) trimmed as rtl::Trim trims.
QStringView trimmedRange(const char16_t *first, const char16_t *last)
{
    while (first < last && *first <= 0x20)
        ++first;
    while (last > first && last[-1] <= 0x20)
        --last;
    return QStringView(first, last - first);
}

// StripSubfieldCodes of a text whose first mark is at firstMark.
QString stripMarkedCodes(QStringView text, QChar mark, qsizetype firstMark)
{
    if (isOneSubfield(text, mark, firstMark))
        return rtl::TrimView(text.sliced(3)).toString();
    // The processed text is written from the end of the result, whose unused
    // front is then let go without a copy.
    const qsizetype size = text.size();
    QString result(size, Qt::Uninitialized);
    char16_t *const end = reinterpret_cast<char16_t *>(result.data()) + size;
    const QStringView kept = trimmedRange(stripBackward(text, mark, firstMark, end), end);
    const auto *const start = reinterpret_cast<const char16_t *>(result.constData());
    result.truncate(kept.utf16() + kept.size() - start);
    result.remove(0, kept.utf16() - start);
    return result;
}

} // namespace

QString StripSubfieldCodes(const QString &text, QChar mark)
{
    // Most texts hold no mark: they only lose their outer blanks, and one
    // without any is shared, not copied.
    const qsizetype firstMark = rtl::IndexOfUnit(text, mark.unicode());
    if (firstMark < 0)
        return rtl::Trim(text);
    return stripMarkedCodes(text, mark, firstMark);
}

QString StripSubfieldCodes(QStringView text, QChar mark)
{
    const qsizetype firstMark = rtl::IndexOfUnit(text, mark.unicode());
    if (firstMark < 0)
        return rtl::TrimView(text).toString();
    return stripMarkedCodes(text, mark, firstMark);
}

QStringView StripSubfieldCodesInto(QStringView text, QChar *room, QChar mark)
{
    auto *const out = reinterpret_cast<char16_t *>(room);
    const qsizetype firstMark = rtl::IndexOfUnit(text, mark.unicode());
    QStringView kept;
    if (firstMark < 0)
        kept = rtl::TrimView(text);
    else if (isOneSubfield(text, mark, firstMark))
        kept = rtl::TrimView(text.sliced(3));
    else
        return trimmedRange(stripBackward(text, mark, firstMark, out + text.size()),
                            out + text.size());
    return QStringView(out, std::copy(kept.utf16(), kept.utf16() + kept.size(), out));
}

QString GetSubfield(const QString &line, const QString &code, qsizetype occurrence)
{
    if (line.isEmpty())
        return QString();
    if (code.isEmpty()) {
        if (!rtl::Contains(line, u"$"_s))
            return rtl::Trim(rtl::CopyFrom(line, 4));
        return rtl::Trim(rtl::CopyFrom(StripSubfieldCodes(line), 7));
    }
    if (code.size() == 1 && occurrence <= 1) {
        // The first value of a one-character code, read in place: the
        // entries of a result list ask for a few each.
        QStringView value = firstSubfieldText(line, code.front());
        if (!value.isEmpty() && (value.back() == u',' || value.back() == u':'))
            value.chop(1);
        return value.toString();
    }
    const QString needle = QString(ConstNub::SubfieldMark) + code;
    qsizetype p = rtl::Pos(needle, line);
    if (p == 0)
        return QString();
    QString kept = rtl::Trim(rtl::CopyFrom(line, p + needle.size()));
    for (qsizetype n = 2; n <= occurrence; ++n) {
        p = rtl::Pos(needle, kept);
        if (p == 0)
            break; // past the last occurrence: keep the last one found
        kept = rtl::Trim(rtl::CopyFrom(kept, p + needle.size()));
    }
    p = rtl::Pos(u"$"_s, kept);
    if (p > 0)
        kept = rtl::Copy(kept, 1, p - 1);
    kept = rtl::Trim(kept);
    if (!kept.isEmpty() && (kept.endsWith(u',') || kept.endsWith(u':')))
        kept.chop(1);
    return kept;
}

ZoneValue GetZoneValue(const QStringList &lines, const QString &tag, const QString &code,
                       const QString &conditionValue, const QString &conditionCode)
{
    ZoneValue result;
    const bool conditional = !conditionCode.isEmpty() && !conditionValue.isEmpty();
    forEachLineOfTag(lines, tag, [&](qsizetype i, const QString &line) {
        result.index = i;
        QString v;
        if (!code.isEmpty())
            v = GetSubfield(line, code, 1);
        else if (rtl::Contains(line, u"$"_s))
            v = StripSubfieldCodes(rtl::CopyFrom(line, 7));
        else
            v = rtl::CopyFrom(line, 4);
        v = rtl::Trim(v);
        if (v.isEmpty())
            return false;
        if (conditional && !GetSubfield(line, conditionCode, 1).startsWith(conditionValue))
            return false;
        result.value = v;
        return true;
    });
    return result;
}

LabelInList FindLabelInList(const QString &tag, const QString &ind1, const QString &ind2,
                            bool normalize, const QStringList &lines, const QString &text)
{
    LabelInList result;
    const bool controlField = rtl::CompareStr(tag, u"008"_s) <= 0;
    const bool filtered = !(ind1.isEmpty() && ind2.isEmpty());
    const QString wanted = normalize ? NormalizeForComparison(text) : text;
    auto indicatorMatches = [](const QString &filter, QChar indicator) {
        const QString f = rtl::Trim(filter);
        return f == u"#"_s || f == rtl::Trim(QString(indicator));
    };
    forEachLineOfTag(lines, tag, [&](qsizetype i, const QString &line) {
        result.index = i;
        // Control fields: the first line, whatever the filters and text.
        result.found = controlField ||
                       ((!filtered || (indicatorMatches(ind1, rtl::CharAt(line, 5)) &&
                                       indicatorMatches(ind2, rtl::CharAt(line, 6)))) &&
                        (text.isEmpty() ||
                         rtl::Contains(normalize ? NormalizeForComparison(line) : line, wanted)));
        return result.found;
    });
    return result;
}

QString TextFromSubfieldA(const QString &line)
{
    qsizetype p = rtl::Pos(u"$a"_s, line);
    if (p == 0)
        p = rtl::Pos(u"$t"_s, line);
    return p == 0 ? QString() : rtl::CopyFrom(line, p);
}

QString GetLanguage008(const QStringList &lines)
{
    for (const QString &line : lines)
        if (tagOf(line) == u"008"_s)
            return rtl::Copy(line, 40, 3);
    return QString();
}

QString TextAfterTag(const QString &text)
{
    const qsizetype p = rtl::Pos(u">"_s, text);
    return p == 0 ? text : rtl::Trim(rtl::CopyFrom(text, p + 1));
}

// ---------------------------------------------------------------------------
// Record text edits

void CleanMarcText(QStringList &lines)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString &line = lines.at(i);
        if (rtl::Trim(line).isEmpty()) {
            lines.removeAt(i);
            continue;
        }
        if (!rtl::Contains(line, u"$"_s))
            continue;
        const QString head = rtl::Copy(line, 1, 7);
        QString body = rtl::Trim(rtl::CopyFrom(line, 8));
        if (body.size() == 2 && rtl::Contains(body, u"$"_s)) {
            lines.removeAt(i); // a bare subfield code
            continue;
        }
        if (body.isEmpty())
            continue;
        // A code written without its blank gets one.
        for (qsizetype j = 2; j <= body.size(); ++j)
            if (body.at(j - 1) == u'$' && rtl::CharAt(body, j + 2) != u' ')
                rtl::Insert(u" "_s, body, j + 2);
        body = rtl::StringReplace(body, u"   "_s, u" "_s);
        while (rtl::Contains(body, u"  "_s))
            body = rtl::StringReplace(body, u"  "_s, u" "_s);
        body = rtl::StringReplace(body, u" ,"_s, u","_s);
        if (body.endsWith(u',') || body.endsWith(u':') || body.endsWith(u';'))
            body = rtl::Trim(body.chopped(1));
        lines[i] = head + body;
    }
    lines = rtl::SplitListText(rtl::Trim(rtl::ListText(lines)));
}

QString InsertGMD(const QString &line, const QString &designation)
{
    const QString found = GetSubfield(line, u"a"_s, 1);
    QString a = found;
    QString mark;
    if (!a.isEmpty() &&
        (a.endsWith(u'/') || a.endsWith(u':') || a.endsWith(u';') || a.endsWith(u'='))) {
        mark = a.right(1);
        a = rtl::Trim(a.chopped(1));
    }
    QString replacement = a + u" $h "_s + designation + u" "_s;
    if (!mark.isEmpty())
        replacement += u" "_s + mark + u" "_s;
    // Replaced where the value stands: the same text may also occur in the
    // tag or the indicators ("245 04 $a 4").
    return replaceFirstFrom(line, found, replacement, rtl::Pos(u"$a"_s, line) + 2);
}

QString InvertName(const QString &name)
{
    const qsizetype p = rtl::Pos(u","_s, name);
    if (p == 0)
        return name;
    return rtl::Trim(rtl::CopyFrom(name, p + 1)) + u" "_s + rtl::Trim(rtl::Copy(name, 1, p - 1));
}

void Add245Responsibility(QStringList &lines)
{
    const LabelInList title = FindLabelInList(u"245"_s, {}, {}, false, lines);
    if (!title.found)
        return;
    QString t = lines.at(title.index);
    const qsizetype p = rtl::Pos(u" $c "_s, t);
    if (p > 0)
        t = rtl::Trim(rtl::Copy(t, 1, p - 1));
    if (t.endsWith(u'/'))
        t = rtl::Trim(t.chopped(1));

    QString names;
    auto add = [&names](const QString &name) {
        if (name.isEmpty())
            return; // a heading without $a would leave a dangling " ; "
        names = names.isEmpty() ? name : names + u" ; "_s + name;
    };
    for (const QString &line : lines) {
        const QString tag = tagOf(line);
        if (tag.startsWith(u'1'))
            names = InvertName(GetSubfield(line, u"a"_s, 1));
        else if (tag.startsWith(u"70"_s) && !rtl::Contains(line, u"$t"_s))
            add(InvertName(GetSubfield(line, u"a"_s, 1)));
        else if (tag.startsWith(u"71"_s))
            add(GetSubfield(line, u"a"_s, 1));
    }
    if (!names.isEmpty())
        lines[title.index] = t + u" / $c "_s + names;
}
