#include "record/nubUtils.h"

#include "record/nubUtils_internal.h"

#include "platform/Clock.h"
#include "platform/RtlText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;
using namespace nubutils_internal;

namespace {

qsizetype leadingDigits(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && isDigit(text.at(n)))
        ++n;
    return n;
}

// Zero-fill of the leading number of a text that begins with a digit.
// Heading form: the number with the character after it padded to 8, then a
// blank and the rest. Index form: the number padded to 8, the character after
// it dropped, then a blank and the rest.
enum class LeadingFill { Heading, Index };

QString fillLeadingNumber(const QString &text, LeadingFill form)
{
    const qsizetype run = leadingDigits(text);
    if (run == text.size())
        return zeroPad(text, 8);
    const QString rest = rtl::CopyFrom(text, run + 2);
    if (form == LeadingFill::Heading)
        return zeroPad(rtl::Copy(text, 1, run + 1), 8) + u" "_s + rest;
    return zeroPad(rtl::Copy(text, 1, run), 8) + u" "_s + rest;
}

// Characters that are not filed, by the second indicator for titles and the
// first for uniform titles of added entries; a blank counts 0. Any other
// non-digit raises EConvertError to the caller.
int nonfilingCount(const QString &tag, const QString &line)
{
    QChar indicator;
    if (tag == u"245"_s || tag == u"240"_s || tag == u"830"_s)
        indicator = rtl::CharAt(line, 6);
    else if (tag == u"740"_s || tag == u"730"_s)
        indicator = rtl::CharAt(line, 5);
    else
        return 0;
    return indicator == u' ' ? 0 : rtl::StrToInt(QString(indicator));
}

// The text after the first nonsort mark ("|", else U+009C, else U+0098),
// trimmed; the text unchanged without one.
QString afterNonsortMark(const QString &text)
{
    for (const QChar mark : {QChar(u'|'), QChar(0x9C), QChar(0x98)}) {
        const qsizetype p = text.indexOf(mark);
        if (p >= 0)
            return rtl::Trim(text.mid(p + 1));
    }
    return text;
}

// The nonfiling articles of a language, chosen by the first letter of its
// code, upper case, in the order they are tried.
const QStringList &articlesFor(QChar language)
{
    static const QStringList none;
    static const QStringList french = {u"LE "_s,  u"LA "_s,  u"LES "_s, u"UN "_s,
                                       u"UNE "_s, u"DES "_s, u"L'"_s};
    static const QStringList german = {u"DER "_s, u"DIE "_s, u"DAS "_s, u"EIN "_s, u"EINE "_s};
    static const QStringList english = {u"THE "_s, u"AN "_s, u"A "_s};
    static const QStringList italian = {u"LE "_s, u"I "_s, u"GLI "_s, u"LA "_s, u"IL "_s, u"L'"_s};
    static const QStringList spanish = {u"EL "_s,  u"LA "_s,   u"LO "_s,   u"LAS "_s, u"UN "_s,
                                        u"UNA "_s, u"UNAS "_s, u"UNOS "_s, u"LOS "_s};
    static const QStringList portuguese = {u"O "_s,  u"OS "_s, u"A "_s,
                                           u"AS "_s, u"UM "_s, u"UMA "_s};
    switch (language.unicode()) {
    case u'e':
        return english;
    case u'f':
        return french;
    case u'g':
        return german;
    case u'i':
        return italian;
    case u'p':
        return portuguese;
    case u's':
        return spanish;
    default:
        return none;
    }
}

} // namespace

namespace {

// foldInto for a character beyond ASCII.
QChar *foldNonAscii(QChar c, QChar *w)
{
    // Latin-1 letters with accents, U+00C0 to U+00FD, to their base letter
    // in upper case; 0 = upper case only.
    static constexpr char16_t folded[0xFE - 0xC0] = {
        u'A', u'A', u'A', u'A', u'A', u'A', 0,    u'C', // C0-C7 (C6 Æ)
        u'E', u'E', u'E', u'E', u'I', u'I', u'I', u'I', // C8-CF
        0,    u'N', u'O', u'O', u'O', u'O', u'O', 0,    // D0-D7 (Ð, ×)
        0,    u'U', u'U', u'U', u'U', u'Y', 0,    0,    // D8-DF (Ø, Þ, ß)
        u'A', u'A', u'A', u'A', u'A', u'A', 0,    u'C', // E0-E7 (æ)
        u'E', u'E', u'E', u'E', u'I', u'I', u'I', u'I', // E8-EF
        0,    u'N', u'O', u'O', u'O', u'O', u'O', 0,    // F0-F7 (ð, ÷)
        0,    u'U', u'U', u'U', u'U', u'Y',             // F8-FD (ø)
    };
    const char16_t u = c.unicode();
    // The umlauts are written out and "°" becomes "O" before the other
    // letters are folded and everything is upper-cased.
    switch (u) {
    case u'°':
        *w++ = u'O';
        return w;
    case u'ä':
    case u'Ä':
        *w++ = u'A';
        *w++ = u'E';
        return w;
    case u'ö':
    case u'Ö':
        *w++ = u'O';
        *w++ = u'E';
        return w;
    case u'ü':
    case u'Ü':
        *w++ = u'U';
        *w++ = u'E';
        return w;
    default:
        break;
    }
    if (u >= 0xC0 && u <= 0xFD && folded[u - 0xC0] != 0)
        *w++ = QChar(folded[u - 0xC0]);
    else
        *w++ = rtl::UpperCaseChar(c);
    return w;
}

// Writes the folded form of c at w (one or two characters) and returns the
// position after it: FoldAccents character by character. Plain ASCII, most
// of every key, is upper-cased here at once.
inline QChar *foldInto(QChar c, QChar *w)
{
    const char16_t u = c.unicode();
    if (u >= 0x80)
        return foldNonAscii(c, w);
    *w++ = QChar(u >= u'a' && u <= u'z' ? char16_t(u - 0x20) : u);
    return w;
}

} // namespace

QString FoldAccents(const QString &text)
{
    // One pass, written in place: a character gives at most two.
    QString out(2 * text.size(), Qt::Uninitialized);
    QChar *w = out.data();
    for (const QChar c : text)
        w = foldInto(c, w);
    out.truncate(w - out.data());
    return out;
}

namespace {

enum class Blanking { Keep, Blank, Drop };

// What becomes of each ASCII character: kDropped, a blank for one that parts
// words, or the character, upper-cased when folding. Read from a table:
// every character of every sort key is asked.
using AsciiForms = std::array<char16_t, 0x80>;
constexpr char16_t kDropped = 0xFFFF;

template <bool Fold>
constexpr AsciiForms keptAscii()
{
    AsciiForms forms{};
    for (char16_t c = 0; c < forms.size(); ++c)
        forms[c] = Fold && c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
    return forms;
}

// An ASCII letter, digit or blank: most of every key.
constexpr bool isPlainAscii(char16_t c)
{
    return c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
           (c >= u'a' && c <= u'z');
}

// Whether forms keep each plain ASCII character, upper-cased.
constexpr bool keepsPlain(const AsciiForms &forms)
{
    const AsciiForms kept = keptAscii<true>();
    for (char16_t c = 0; c < forms.size(); ++c)
        if (isPlainAscii(c) && forms[c] != kept[c])
            return false;
    return true;
}

#if defined(__SSE2__)
// What upperPlainRun found in eight characters: how many plain ones begin
// them, and how many that are not plain follow those.
struct PlainRun
{
    int plain = 0;
    int other = 0;
};

// The plain characters that begin the eight at p, written upper-cased at w
// (all eight are written over; those beyond the plain ones are left to be
// written again): ASCII letters, digits and blanks that follow no blank
// (afterBlank: the one before p was a blank, or there is none), which the
// forms that keep letters and digits keep as they stand. afterBlank is moved
// past them.
Q_ALWAYS_INLINE PlainRun upperPlainRun(const char16_t *p, QChar *w, bool &afterBlank)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i caseBit = _mm_set1_epi16(0x20);
    // Whether a unit lies in [from, from + span]: below it wraps round.
    const auto within = [&zero](__m128i v, char16_t from, short span) {
        return _mm_cmpeq_epi16(
            _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(short(from))), _mm_set1_epi16(span)),
            zero);
    };
    const __m128i letters = within(_mm_or_si128(units, caseBit), u'a', 25);
    const __m128i blanks = _mm_cmpeq_epi16(units, _mm_set1_epi16(u' '));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(w),
                     _mm_andnot_si128(_mm_and_si128(letters, caseBit), units));
    // Two bits a character. A blank after a blank goes, which the step by
    // step way takes care of.
    const unsigned plainBits = unsigned(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letters, within(units, u'0', 9)), blanks)));
    const unsigned blankBits = unsigned(_mm_movemask_epi8(blanks));
    const unsigned stops =
        (~plainBits & 0xFFFFu) | (blankBits & ((blankBits << 2) | (afterBlank ? 3u : 0u)));
    PlainRun run;
    run.plain = stops == 0 ? 8 : std::countr_zero(stops) / 2;
    if (run.plain > 0)
        afterBlank = ((blankBits >> (2 * run.plain - 1)) & 1) != 0;
    run.other = std::countr_zero((plainBits | 0x10000u) >> (2 * run.plain)) / 2;
    return run;
}
#endif

// Writes at out the text with each character that its form (ASCII) or
// `other` blanks made a blank and each that they drop left out, runs of
// blanks made one, trimmed, and folded as FoldAccents folds when `Fold`: one
// pass. Out has room for twice the text when `Fold`, once otherwise; returns
// the end. plainKept: the forms keep every ASCII letter, digit and blank
// (upper-cased), so that runs of them are written eight at a time.
template <bool Fold, class Other>
QChar *blankedInto(QStringView text, const AsciiForms &ascii, Other other, bool plainKept,
                   QChar *const start)
{
    QChar *w = start;
    // Leading blanks go: the trim would take them.
    bool afterBlank = true;
    const auto step = [&](char16_t c) {
        if (c < ascii.size()) {
            c = ascii[c];
            if (c == kDropped)
                return;
        } else {
            switch (other(c)) {
            case Blanking::Drop:
                return;
            case Blanking::Blank:
                c = u' ';
                break;
            case Blanking::Keep:
                break;
            }
        }
        if (c == u' ') {
            if (afterBlank)
                return;
            afterBlank = true;
        } else {
            afterBlank = false;
        }
        if (Fold && c >= 0x80)
            w = foldNonAscii(QChar(c), w);
        else
            *w++ = QChar(c);
    };
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
#if defined(__SSE2__)
    // Most of a key is plain words: up to eight characters a step, any other
    // character one by one. The output has room for eight at each step: twice
    // what is left to read.
    if (Fold && plainKept) {
        while (end - p >= 8) {
            const PlainRun run = upperPlainRun(p, w, afterBlank);
            p += run.plain;
            w += run.plain;
            if (run.plain == 8)
                continue;
            // What ends the plain run, and the characters that are not
            // plain after it, one by one.
            for (int i = std::max(run.other, 1); i > 0; --i)
                step(*p++);
        }
    }
#else
    Q_UNUSED(plainKept);
#endif
    for (; p != end; ++p)
        step(*p);
    // Trimmed as rtl::Trim trims; folding neither makes nor takes a character
    // it trims, so the order does not matter. What is left at the front is a
    // control character, rare.
    while (w > start && w[-1].unicode() <= 0x20)
        --w;
    const QChar *first = start;
    while (first < w && first->unicode() <= 0x20)
        ++first;
    if (first == start)
        return w;
    return std::copy(first, static_cast<const QChar *>(w), start);
}

template <bool Fold, class Other>
QString blanked(QStringView text, const AsciiForms &ascii, Other other)
{
    QString out((Fold ? 2 : 1) * text.size(), Qt::Uninitialized);
    out.truncate(blankedInto<Fold>(text, ascii, other, false, out.data()) - out.data());
    return out;
}

// The fixed set: punctuation that parts words becomes a blank, quotes and
// marks go.
constexpr AsciiForms kFixedAscii = [] {
    AsciiForms forms = keptAscii<true>();
    for (const char b : std::string_view(",'-:][$.()_"))
        forms[size_t(b)] = u' ';
    for (const char d : std::string_view("\";?=|/><!"))
        forms[size_t(d)] = kDropped;
    return forms;
}();
constexpr bool kFixedKeepsPlain = keepsPlain(kFixedAscii);

// A closure rather than a function, so that each call is made in place.
constexpr auto fixedOther = [](char16_t c) {
    switch (c) {
    case u'\u00BF':
    case u'\u00BB':
    case u'\u00AB':
    case u'\u02B9':
    case u'\u00A1':
        return Blanking::Drop;
    default:
        return Blanking::Keep;
    }
};

// The ASCII forms with a caller's characters made blanks.
template <bool Fold>
AsciiForms asciiBlanking(const QString &characters)
{
    static constexpr AsciiForms kept = keptAscii<Fold>();
    AsciiForms forms = kept;
    for (const QChar c : characters)
        if (c.unicode() < forms.size())
            forms[c.unicode()] = u' ';
    return forms;
}

} // namespace

QChar *NormalizeForComparisonInto(QStringView text, const QString &characters, QChar *out)
{
    if (text.isEmpty())
        return out;
    QString strippedText;
    QStringView stripped = text;
    if (rtl::IndexOfUnit(text, u'$') >= 0) {
        strippedText = StripSubfieldCodes(text);
        stripped = strippedText;
    }
    // Without a "|" left in the text, blanking and folding are one pass: every
    // entry's sort key is made so.
    if (characters.isEmpty())
        return blankedInto<true>(stripped, kFixedAscii, fixedOther, kFixedKeepsPlain, out);
    // The caller's characters become blanks; most are Latin-1.
    std::array<bool, 256> latin1{};
    for (const QChar c : characters)
        if (c.unicode() < latin1.size())
            latin1[c.unicode()] = true;
    const auto other = [&](char16_t c) {
        const bool blank = c < latin1.size() ? latin1[c] : characters.contains(QChar(c));
        return blank ? Blanking::Blank : Blanking::Keep;
    };
    if (latin1[u'|'] || rtl::IndexOfUnit(stripped, u'|') < 0) {
        const bool plainKept = std::none_of(characters.begin(), characters.end(),
                                            [](QChar c) { return isPlainAscii(c.unicode()); });
        return blankedInto<true>(stripped, asciiBlanking<true>(characters), other, plainKept, out);
    }
    QString t = blanked<false>(stripped, asciiBlanking<false>(characters), other);
    const qsizetype bar = rtl::Pos(u"|"_s, t);
    if (bar > 0) {
        const qsizetype dot = rtl::Pos(u"."_s, t);
        if (dot > 0 && dot < bar)
            t.replace(dot - 1, bar - dot + 1, u" "_s);
    }
    if (!t.isEmpty())
        t = rtl::Trim(FoldAccents(t));
    return std::copy(t.cbegin(), t.cend(), out);
}

QString NormalizeForComparison(const QString &text, const QString &characters)
{
    if (text.isEmpty())
        return QString();
    QString out(2 * text.size(), Qt::Uninitialized);
    out.truncate(NormalizeForComparisonInto(text, characters, out.data()) - out.data());
    return out;
}

QString PadNumbers(const QString &text)
{
    QString result;
    result.reserve(text.size() + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isDigit(text.at(i))) {
            result.append(text.at(i++));
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isDigit(text.at(i)))
            ++i;
        result.append(zeroPad(text.mid(start, i - start), 7));
    }
    return result;
}

QString SortableNumbers(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), isDigit))
        return text;
    // Each number becomes a part of its own, the text around it parts
    // marked with "_". The character after a number is dropped, and the last
    // character of the text is never taken as the start of a number: a
    // trailing number is not padded ("VOL 3" stays "VOL 3").
    QStringList parts;
    QString t = text;
    qsizetype i = 1;
    do {
        if (isDigit(t.at(i - 1))) {
            qsizetype end = i;
            while (end < t.size() && isDigit(t.at(end)))
                ++end; // end = 1-based position of the run's last digit
            parts.append(rtl::Copy(t, 1, i - 1));
            parts.append(rtl::Copy(t, i, end - i + 1));
            t = u"_"_s + rtl::CopyFrom(t, end + 2);
            i = 1;
        } else {
            ++i;
        }
    } while (i != t.size());
    if (!t.isEmpty())
        parts.append(u"_"_s + t);

    parts = rtl::SplitListText(rtl::Trim(parts.join(u"\r\n"_s)));
    QString joined;
    for (const QString &part : std::as_const(parts))
        joined += (!part.isEmpty() && isDigit(part.at(0))) ? zeroPad(part, 8) : part;
    if (joined.endsWith(u'_'))
        joined.chop(1);
    if (joined.startsWith(u'_'))
        joined.remove(0, 1);
    return rtl::Trim(joined);
}

NonfilingArticle GetNonfilingArticle(const QString &title, const QString &language)
{
    NonfilingArticle result{title, u"0"_s};
    if (title.isEmpty())
        return result;
    const QChar selector = language.isEmpty() ? QChar(u'f') : language.at(0);
    const QStringList &articles = articlesFor(selector);
    // Only the title's start can hold an article, however long the title:
    // the longest article and the two marks deleted before it are enough.
    qsizetype longest = 0;
    for (const QString &article : articles)
        longest = std::max(longest, article.size());
    QString upper = rtl::UpperCase(title.left(longest + 2));
    rtl::Delete(upper, rtl::Pos(u"\""_s, upper), 1);
    rtl::Delete(upper, rtl::Pos(u"["_s, upper), 1);
    for (const QString &article : articles) {
        if (upper.startsWith(article)) {
            result.title = rtl::CopyFrom(title, article.size() + 1);
            result.count = rtl::IntToStr(article.size());
            return result;
        }
    }
    return result;
}

SortTitle GetSortTitle(const QString &recordText)
{
    return GetSortTitle(rtl::SplitListText(recordText));
}

SortTitleView GetSortTitleView(const QStringList &lines, QString &changed)
{
    SortTitleView result;
    // Compared in place: every entry's lines are looked through.
    const auto it = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
        return l.size() >= 3 && l.at(0) == u'2' && l.at(1) == u'4' && l.at(2) == u'5';
    });
    if (it == lines.end())
        return result;
    // Read in place as if its indicators were repaired to read: a second
    // indicator that is not a digit counts 0, and no "$a" begins before the
    // text that follows them (the repaired marks are blanks and digits).
    const QStringView line = *it;
    if (line.size() > 5 && isDigit(line.at(5)))
        result.nonfilingCount = line.at(5).unicode() - u'0';
    constexpr qsizetype kText = 6;
    const qsizetype found =
        line.size() > kText ? indexOfPair(line.sliced(kText), u'$', u'a') : qsizetype(-1);
    if (found < 0)
        return result;
    const qsizetype p = kText + found;
    // Cut in place, copied only to be changed: every entry's title comes here.
    QStringView t = rtl::TrimView(QStringView(line).sliced(p + 2));
    if (rtl::IndexOfUnit(t, u'|') >= 0) {
        changed = t.toString();
        changed.remove(u'|');
        t = changed;
    }
    if (const qsizetype slash = rtl::IndexOfUnit(t, u'/'); slash >= 0)
        t = t.first(slash);
    t = rtl::TrimView(t);
    if (result.nonfilingCount > 0)
        t = t.sliced(std::min<qsizetype>(result.nonfilingCount, t.size()));
    result.sortTitle = t;
    if (!t.isEmpty() && isDigit(t.at(0))) {
        changed = fillLeadingNumber(t.toString(), LeadingFill::Index);
        result.sortTitle = changed;
    }
    return result;
}

SortTitle GetSortTitle(const QStringList &lines)
{
    QString changed;
    const SortTitleView title = GetSortTitleView(lines, changed);
    return {title.sortTitle.toString(), title.nonfilingCount};
}

HeadingSortKey BuildHeadingSortKey(const QString &tag, const QString &line, const QString &codes)
{
    HeadingSortKey result;
    const int n = nonfilingCount(tag, line);
    QString raw;
    for (const QChar code : codes) {
        if (raw.isEmpty())
            raw = GetSubfield(line, code, 1);
        else if (rtl::Contains(line, QString(ConstNub::SubfieldMark) + code))
            raw += u" "_s + GetSubfield(line, code, 1);
    }
    if (codes.isEmpty())
        raw = GetSubfield(line, QString(), 1);
    result.rawText = rtl::Trim(raw);

    QString k = result.rawText;
    if (!k.isEmpty()) {
        if (n > 0)
            k = rtl::Trim(rtl::CopyFrom(k, n + 1));
        k = FoldAccents(afterNonsortMark(k));
    }
    const QString trimmed = rtl::Trim(k);
    if (!trimmed.isEmpty() && isDigit(trimmed.at(0)))
        k = rtl::Trim(fillLeadingNumber(trimmed, LeadingFill::Heading));
    result.key = NormalizeForComparison(k).replace(u' ', u'_');
    return result;
}

QString BuildIndexSortKey(const QString &tag, const QString &line, const QString &codes)
{
    const int n = nonfilingCount(tag, line);
    QString raw;
    for (const QChar code : codes)
        raw += u" "_s + GetSubfield(line, code, 1);
    if (codes.isEmpty())
        raw = GetSubfield(line, QString(), 1);
    raw = rtl::Trim(raw);
    if (!raw.isEmpty()) {
        // From position n: the blank after the article stays (trimmed off).
        if (n > 0)
            raw = rtl::Trim(rtl::CopyFrom(raw, n));
        raw = rtl::Copy(afterNonsortMark(raw), 1, 60);
    }
    QString k = NormalizeForComparison(raw);
    if (!k.isEmpty() && isDigit(k.at(0)))
        k = fillLeadingNumber(k, LeadingFill::Index);
    return rtl::Trim(SortableNumbers(rtl::Trim(k))).replace(u' ', u'_');
}

QString CleanTitle(const QString &text)
{
    QString t = text;
    const qsizetype slash = rtl::Pos(u"/"_s, t);
    if (slash > 0)
        t = rtl::Copy(t, 1, slash - 1);
    t = rtl::Trim(t);
    bool cut = false;
    for (const QString &mark : {u":"_s, u"="_s}) {
        const qsizetype p = rtl::Pos(mark, t);
        if (p > 0) {
            t = rtl::Trim(rtl::Copy(t, 1, p - 1));
            cut = true;
            break;
        }
    }
    if (cut || rtl::Contains(t, u";"_s))
        t = rtl::StringReplace(t, u" ;"_s, QString(), rtl::ReplaceFirst);
    t.remove(u'"');
    t = rtl::StringReplace(t, u": "_s, QString());
    for (const QChar c : u",();!"_s)
        t.remove(c);
    // Blanks left where punctuation went collapse to one, never to none.
    return rtl::Trim(collapseBlanks(t));
}

QString FirstNumber(const QString &text)
{
    const auto first = std::find_if(text.begin(), text.end(), isDigit);
    const auto last = std::find_if_not(first, text.end(), isDigit);
    return QString(first, last - first);
}

bool IsNumber(const QString &text)
{
    return std::all_of(text.begin(), text.end(), isDigit);
}

Years ExtractYears(const QString &text)
{
    Years result;
    const int thisYear = Clock::now().date().year();
    for (int year = 1600; year <= thisYear; ++year) {
        const QString y = QString::number(year);
        if (!rtl::Contains(text, y))
            continue;
        if (result.year1.isEmpty()) {
            result.year1 = y;
        } else {
            result.year2 = y;
            break;
        }
    }
    return result;
}
