/*
 * Text helpers for converting records: escaping the text between XML tags, percent-encoding text
 * as UTF-8 for URLs and forms, flattening markup breaks and pretty-printed JSON values to one
 * line, joining lines and ISBD areas, and replacing every occurrence of a pattern, the date macro
 * included. Both percent encoders share utf8WithoutLoneSurrogates and the byte tests
 * isAsciiAlphanumeric and isListed. ExpandDateMacro goes through ReplaceAllChunked, which hands a
 * chunk length below 1 to ReplaceAllBuffered. Positions given to rtl functions are 1-based, and a
 * 0 from rtl::Pos means no match.
 */
#include "record/nubUtils.h"

#include "record/nubUtils_internal.h"

#include "platform/Clock.h"
#include "platform/PercentEncoding.h"
#include "platform/RtlText.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace nubutils_internal;

namespace {

// True for a nonzero ASCII character listed in `kept`.
bool isListed(char16_t u, const char *kept)
{
    // std::strchr also finds the terminating NUL, hence the zero test; the 128 bound keeps every
    // non-ASCII unit, and so every byte of a multibyte UTF-8 sequence, out of the kept set.
    return u != 0 && u < 128 && std::strchr(kept, char(u)) != nullptr;
}

bool isAsciiAlphanumeric(char16_t u)
{
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// UTF-8 of a text; a lone surrogate, which has no UTF-8 form, is written as
// U+FFFD (Qt itself would write "?").
QByteArray utf8WithoutLoneSurrogates(const QString &text)
{
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        // A valid high-low pair is stepped over whole; any other surrogate becomes U+FFFD, so "a",
        // U+D800, "b" encodes as 61 EF BF BD 62.
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            clean[i] = QChar::ReplacementCharacter;
    }
    return clean.toUtf8();
}

} // namespace

// Escapes in place the text between the first tag and the next "</", but only when it holds one of
// the five marked characters: "<t>Tom & Jerry</t>" becomes "<t>Tom &amp; Jerry</t>". A line with
// no "</" is skipped.
void XMLEncodeLines(QStringList &lines)
{
    for (QString &line : lines) {
        const qsizetype tagEnd = rtl::Pos(u">"_s, line);
        QString t = rtl::Trim(line);
        t = rtl::CopyFrom(t, rtl::Pos(u">"_s, t) + 1);
        const qsizetype end = rtl::Pos(u"</"_s, t);
        t = end == 0 ? QString() : rtl::Trim(rtl::Copy(t, 1, end - 1));
        if (!std::any_of(t.begin(), t.end(), [](QChar c) {
                return c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'&';
            }))
            continue;
        QString e = rtl::StringReplace(t, u"<<"_s, QString());
        // "&" goes first, so the "&" of the entities added next is not escaped again.
        e = rtl::StringReplace(e, u"&"_s, u"&amp;"_s);
        e = rtl::StringReplace(e, u"<"_s, u"&lt;"_s);
        e = rtl::StringReplace(e, u">"_s, u"&gt;"_s);
        // The blank after the quotation mark stays: words must not run together.
        e = rtl::StringReplace(e, u"\" "_s, u"&quot; "_s);
        // Replaced where the text stands, never inside the opening tag.
        line = replaceFirstFrom(line, t, e, tagEnd + 1);
    }
}

QByteArray URLEncodeUTF8(const QString &text)
{
    return percent::encode(utf8WithoutLoneSurrogates(text),
                           [](const QByteArray &bytes, qsizetype i) {
                               const auto b = uchar(bytes[i]);
                               return isAsciiAlphanumeric(b) || isListed(b, "!'()*-._~");
                           })
        .toLatin1();
}

// Unlike URLEncodeUTF8, the apostrophe is escaped and the backslash kept, and the hex digits are
// lower-case.
QString URLEncodeForm(const QString &text)
{
    // Byte by byte over UTF-8: every byte of a longer sequence escaped, so a
    // code point outside the BMP is one 4-byte sequence rather than two
    // encoded surrogates.
    return percent::encode(
        utf8WithoutLoneSurrogates(text),
        [](const QByteArray &bytes, qsizetype i) {
            const auto b = uchar(bytes[i]);
            return isAsciiAlphanumeric(b) || isListed(b, "!()*-.\\_~");
        },
        percent::Digits::Lower, true);
}

QString ReplaceBreaks(const QString &text)
{
    // Order matters: "- <" loses its hyphen before the guillemets go, and "<br><br>" is tried
    // before the single forms, so "a<br><br>b" gives "a. - b" rather than "a. - . - b".
    QString t = rtl::StringReplace(text, u"- <"_s, u"<"_s);
    t = rtl::StringReplace(t, u"<->"_s, u"-"_s);
    t = rtl::StringReplace(t, u"<<"_s, QString());
    t = rtl::StringReplace(t, u">>"_s, QString());
    for (const QString &br : {u"<br><br>"_s, u"<BR>"_s, u"<br>"_s})
        t = rtl::StringReplace(t, br, u". - "_s);
    return t;
}

QString TidyJSONValue(const QString &value)
{
    if (value.isEmpty())
        return value;
    QString v = value;
    if (rtl::Contains(v, u"\"\r\n "_s) && !rtl::Contains(v, u"{"_s)) {
        // A pretty-printed array: one element a line.
        v = rtl::Trim(rtl::CopyFrom(v, 5));
        v = collapseBlanks(rtl::StringReplace(v, u"\r\n"_s, QString()));
        v = rtl::StringReplace(v, u"[ "_s, u"["_s);
        v = rtl::StringReplace(v, u" ]"_s, u"] "_s);
        // This added opening quote is what the leading-quote removal below takes off, together
        // with the closing one.
        if (v.endsWith(u'"'))
            v.prepend(u'"');
    }
    v = rtl::StringReplace(v, u"[ \""_s, u"[\""_s, rtl::ReplaceFirst);
    if (v.startsWith(u'"'))
        v.remove(0, 1);
    if (v.endsWith(u'"'))
        v.chop(1);
    v = rtl::Trim(v);
    // CRLFs vanish here, so the "\n\n" and "\n" rules below only meet bare line feeds.
    v = collapseBlanks(rtl::StringReplace(v, u"\r\n"_s, QString()));
    v = rtl::StringReplace(v, u"[ "_s, u"["_s, rtl::ReplaceFirst);
    v = rtl::StringReplace(v, u" ]"_s, u"]"_s, rtl::ReplaceFirst);
    v = rtl::StringReplace(v, u"\n\n"_s, u". - "_s);
    v = rtl::StringReplace(v, u"\n"_s, u" "_s);
    v = rtl::StringReplace(v, QString(QChar(0x9C)), u"oe"_s);
    v = rtl::StringReplace(v, u",,"_s, u","_s);
    v = rtl::StringReplace(v, u"\\/"_s, u"/"_s);
    v = rtl::StringReplace(v, u"\\\""_s, u"\""_s);
    v = rtl::StringReplace(v, u"\\'"_s, u"'"_s);
    return v;
}

// One trailing CRLF is dropped first so no separator dangles: "a\r\nb\r\n" with ";" gives "a ; b".
QString JoinLines(const QString &text, const QString &separator)
{
    QString t = text;
    if (t.endsWith(u"\r\n"_s))
        t.chop(2);
    return rtl::StringReplace(t, u"\r\n"_s, u" "_s + separator + u" "_s);
}

QString AppendWithPeriod(const QString &first, const QString &second)
{
    return second.isEmpty() ? first : first + u". "_s + second;
}

QString JoinIsbdAreas(const QString &first, const QString &second)
{
    QString text;
    text.reserve(first.size() + 4 + second.size());
    text += first;
    AppendIsbdArea(text, second);
    return text;
}

void AppendIsbdArea(QString &text, QStringView area)
{
    // A text ending in "." gets only " - ", so "Paris." and "Paris" both give "Paris. - 1999" with
    // "1999"; the joiner is added even for an empty area.
    text += text.endsWith(u'.') ? QStringView(u" - ") : QStringView(u". - ");
    text += area;
}

// ---------------------------------------------------------------------------
// Replacement and macros

QString ReplaceAllChunked(const QString &text, const QString &pattern, const QString &replacement,
                          qsizetype chunkLength)
{
    if (pattern.isEmpty() || text.isEmpty())
        return text;
    if (chunkLength < 1)
        return ReplaceAllBuffered(text, pattern, replacement);
    const qsizetype L = pattern.size();
    // Moves a cut on while an occurrence could straddle it, so that every
    // chunk is replaced exactly as the whole text would be.
    auto straddled = [&](qsizetype cut) {
        // The window spans the L-1 characters before the cut, the one at it and the L-1 after, so
        // it catches an occurrence across the cut or starting at it. For "xxabxx", "ab" and chunks
        // of 3, the cut at 3 sees "abx" and moves to 5, giving the chunks "xxabx" and "x".
        const qsizetype from = std::max<qsizetype>(0, cut - L + 1);
        return QStringView(text).mid(from, cut + L - from).contains(pattern);
    };
    QString out;
    out.reserve(text.size());
    qsizetype b = 0;
    while (b < text.size()) {
        qsizetype c = b + chunkLength;
        while (c < text.size() && straddled(c))
            c += L;
        out += rtl::StringReplace(text.mid(b, c - b), pattern, replacement);
        b = c;
    }
    return out;
}

QString ReplaceAllBuffered(const QString &text, const QString &pattern, const QString &replacement)
{
    if (pattern.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    // Each search resumes after the last match, so matches never overlap and replacement text is
    // never searched: "aaa" with "aa" made "b" gives "ba".
    for (qsizetype at = text.indexOf(pattern); at >= 0; at = text.indexOf(pattern, start)) {
        out.append(QStringView(text).mid(start, at - start));
        out.append(replacement);
        start = at + pattern.size();
    }
    out.append(QStringView(text).mid(start));
    return out;
}

QString ExpandDateMacro(const QString &text)
{
    const QDateTime now = Clock::now();
    // When "@DATE@" is present, "@DATEfmt@" forms in the same text are left as they are; the clock
    // is read once for all occurrences.
    if (rtl::Contains(text, u"@DATE@"_s))
        return ReplaceAllChunked(text, u"@DATE@"_s, rtl::FormatDateTime(u"yyyymmdd"_s, now), 255);
    const qsizetype start = rtl::Pos(u"@DATE"_s, text);
    if (start == 0)
        return text;
    const qsizetype close = rtl::Pos(u"@"_s, text, start + 5);
    if (close == 0)
        return text; // no closing "@": not a macro
    // For "x@DATEyyyy@y", start is 2, the search for "@" begins at 7 and stops at 11, so the
    // format is "yyyy"; only this first format is expanded, wherever it occurs.
    const QString pattern = rtl::Copy(text, start + 5, close - start - 5);
    return ReplaceAllChunked(text, u"@DATE"_s + pattern + u"@"_s, rtl::FormatDateTime(pattern, now),
                             255);
}
