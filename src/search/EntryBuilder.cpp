// How a received record becomes an entry of the result list: leader, clean-up,
// conversion and short display, the entry's fields, the record filter and the
// sort keys of the orders.

#include "search/EntryBuilder.h"

#include "platform/ClientDataSet.h"
#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "platform/UnitScan.h"
#include "record/SortedLines.h"
#include "record/nubUtils.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo_import_p.h"

#include <QScopeGuard>
#include <QVarLengthArray>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kLf = u"\n"_s;
const QString kCrLf = u"\r\n"_s;
// Ends the nonsorting part of a heading.
constexpr QChar kNonSortEnd = QChar(0x9C);

QString tagOf(const QString &line)
{
    return rtl::Copy(line, 1, 3);
}

// The text of the first subfield `code` of a field line: after "$" and the
// code, up to the next "$", trimmed. Nothing when the line has no such
// subfield.
std::optional<QString> subfieldText(const QString &line, QChar code)
{
    const qsizetype at = line.indexOf(QString(u'$') + code);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + 2;
    const qsizetype end = line.indexOf(u'$', start);
    return rtl::Trim(line.mid(start, end < 0 ? -1 : end - start));
}

// The trimmed text after the end of a nonsorting part, or the text itself.
QString afterNonSortEnd(const QString &text)
{
    const qsizetype at = text.indexOf(kNonSortEnd);
    return at < 0 ? text : rtl::Trim(text.mid(at + 1));
}

QString removeFirst(QString text, QChar c)
{
    const qsizetype at = text.indexOf(c);
    if (at >= 0)
        text.remove(at, 1);
    return text;
}

// The end of the line that starts at `from`: its CR or LF, or the end of the
// text.
qsizetype endOfLine(QStringView text, qsizetype from)
{
    while (from < text.size() && text[from] != u'\r' && text[from] != u'\n')
        ++from;
    return from;
}

// Where the line after the line end at `end` starts: CR LF is one line end.
qsizetype afterLineEnd(QStringView text, qsizetype end)
{
    const bool crLf = text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n';
    return end + (crLf ? 2 : 1);
}

// The leader of a received record's first line: "LDR" with a blank or ": "
// before it, or alone. A line that gives no leader text stands as it is,
// since setting an empty leader keeps the one before.
QString receivedLeader(QStringView line)
{
    if (line.startsWith(u"LDR")) {
        QStringView leader = rtl::TrimView(line.sliced(3));
        if (leader.startsWith(u':'))
            leader = rtl::TrimView(leader.sliced(1));
        if (!leader.isEmpty())
            return leader.toString();
    }
    return line.toString();
}

bool isUnimarcOrIntermarc(quint8 format)
{
    return format == 2 || format == 3;
}

// The area "ISBN x. - y" after the text: each ISBN without its qualifier,
// hyphenated when it has no hyphen yet. No area when there is no ISBN.
void appendIsbnArea(QString &text, const QStringList &isbns)
{
    bool first = true;
    for (const QString &line : isbns) {
        // The qualifier starts at the first "(", or at the first ":" when
        // there is no "(": one scan finds both on most lines.
        qsizetype cut = rtl::IndexOfEither(line, u'(', u':');
        if (cut >= 0 && line.at(cut) == u':')
            if (const qsizetype parenthesis = line.indexOf(u'(', cut + 1); parenthesis >= 0)
                cut = parenthesis;
        const QStringView isbn =
            rtl::TrimView(QStringView(line).first(cut < 0 ? line.size() : cut));
        if (isbn.isEmpty())
            continue;
        if (first)
            AppendIsbdArea(text, u"ISBN ");
        else
            text += u". - ";
        first = false;
        if (isbn.contains(u'-'))
            text += isbn;
        else
            AppendHyphenatedISBN(text, isbn);
    }
}

// Room for a record's short display: its areas, an ISBN's hyphens and the
// separators. Notes and items, seldom shown, are left to grow the text.
qsizetype displayRoom(const TVikNotice &n)
{
    qsizetype room = 64;
    for (const QString *area : {&n.title, &n.Responsability, &n.EdNew, &n.Edition, &n.Collation,
                                &n.InReview, &n.OvraNumber})
        room += area->size();
    if (n.Series.count() > 0)
        room += n.Series.object(0)->Name490.size();
    for (const QString &isbn : n.ISBN)
        room += isbn.size() + 8;
    return room;
}

// What the clean-up of a received line asks of it, found in one pass: every
// line of every entry is read so.
struct LineMarks
{
    bool thorn = false;     // holds "Þ", which goes
    bool combining = false; // holds a character from U+0300 on: not known
                            // to be in form C (ComposeNfc tells)
    bool lineEnd = false;   // holds a CR or an LF of its own
};

// What one character asks of its line.
void mark(LineMarks &marks, char16_t c)
{
    // Most characters are neither controls nor beyond Latin-1's letters.
    if (c >= 0x20 && c < 0xDE)
        return;
    if (c == u'\r' || c == u'\n')
        marks.lineEnd = true;
    else if (c == 0xDE)
        marks.thorn = true;
    else if (c >= 0x300)
        marks.combining = true;
}

// withLineEnds: whether line ends are looked for; where they are not, the
// mark of one is not told.
template <bool withLineEnds = true>
LineMarks marksOf(QStringView line)
{
    LineMarks marks;
    const auto *const p = reinterpret_cast<const char16_t *>(line.constData());
    const qsizetype n = line.size();
#if defined(__SSE2__)
    // Eight characters a step, each kind of mark gathered in a vector of its
    // own and told once at the end: a line of Greek or Chinese, every step
    // of which holds characters from U+0300 on, takes no closer look. The
    // last step ends at the line's end, over characters looked at already
    // where the length is no multiple of eight: a second look marks nothing
    // new. Whether characters from U+0300 on need composing is ComposeNfc's
    // to tell, from ICU's own table.
    if (n >= 8) {
        const __m128i cr = _mm_set1_epi16(u'\r');
        const __m128i lf = _mm_set1_epi16(u'\n');
        const __m128i thorn = _mm_set1_epi16(0xDE);
        const __m128i belowCombining = _mm_set1_epi16(0x2FF);
        __m128i lineEnds = _mm_setzero_si128();
        __m128i thorns = _mm_setzero_si128();
        __m128i beyond = _mm_setzero_si128();
        for (qsizetype i = 0;; i += 8) {
            i = std::min(i, n - 8);
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            if constexpr (withLineEnds)
                lineEnds = _mm_or_si128(
                    lineEnds, _mm_or_si128(_mm_cmpeq_epi16(units, cr), _mm_cmpeq_epi16(units, lf)));
            thorns = _mm_or_si128(thorns, _mm_cmpeq_epi16(units, thorn));
            beyond = _mm_or_si128(beyond, _mm_subs_epu16(units, belowCombining));
            if (i == n - 8)
                break;
        }
        const __m128i zero = _mm_setzero_si128();
        const auto any = [&zero](__m128i v) {
            return _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0xFFFF;
        };
        marks.lineEnd = any(lineEnds);
        marks.thorn = any(thorns);
        marks.combining = any(beyond);
        return marks;
    }
#endif
    for (qsizetype i = 0; i < n; ++i)
        mark(marks, p[i]);
    return marks;
}

// Whether the lines split from text need no clean-up: split lines hold no
// line end, and a text without a thorn or a character from U+0300 on gives
// none to its lines. One scan of the text instead of one a line.
bool isClean(QStringView text)
{
    const LineMarks marks = marksOf<false>(text);
    return !marks.thorn && !marks.combining;
}

using CountDigits = std::array<char16_t, 12>;

// A number of fields in at least three digits ("007"), written at the end of
// digits: a view of them, as an entry packs it without a text of its own.
QStringView paddedCount(int count, CountDigits &digits)
{
    size_t first = digits.size();
    auto rest = unsigned(std::max(count, 0));
    do {
        digits[--first] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0 || digits.size() - first < 3);
    return QStringView(digits.data() + first, qsizetype(digits.size() - first));
}

// A line of nothing but blanks and control characters.
bool isBlankLine(const QString &line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

// The lines as rtl::SplitListText(rtl::Trim(rtl::ListText(lines))) gives them
// back, without the join: blank lines at either end go, the first line is
// trimmed on the left and the last on the right.
void trimLines(QStringList &lines)
{
    qsizetype first = 0;
    qsizetype last = lines.size();
    while (first < last && isBlankLine(lines.at(first)))
        ++first;
    while (last > first && isBlankLine(lines.at(last - 1)))
        --last;
    if (first > 0 || last < lines.size())
        lines = lines.mid(first, last - first);
    if (lines.isEmpty())
        return;
    // Read through const access: a line shared with the caller's text is not
    // copied unless it changes.
    const QStringList &read = lines;
    if (read.first().front().unicode() <= 0x20)
        lines.first() = rtl::TrimLeft(read.first());
    if (read.last().back().unicode() <= 0x20)
        lines.last() = rtl::TrimRight(read.last());
}

// The text of trimmed lines as rtl::Trim(rtl::ListText(lines)) gives it.
QString trimmedText(const QStringList &lines)
{
    QString text = rtl::ListText(lines);
    text.chop(kCrLf.size());
    return text;
}

// Whether the text holds a double LF: its line ends are found by a vector
// scan, faster than a search for the pair.
bool hasDoubleLf(const QString &text)
{
    for (qsizetype at = text.indexOf(u'\n'); at >= 0 && at + 1 < text.size();
         at = text.indexOf(u'\n', at + 1))
        if (text.at(at + 1) == u'\n')
            return true;
    return false;
}

// The text in as little memory as it takes: an entry keeps it long.
QString squeezed(QString text)
{
    if (text.capacity() > text.size())
        text.squeeze();
    return text;
}

// A sort key written once, on the stack for the usual sizes, and made a text
// of its exact size at the end: the entry keeps it as long as it lives.
class KeyWriter
{
public:
    void append(QStringView text) { m_chars.append(text.data(), text.size()); }
    void append(QChar c) { m_chars.append(c); }
    // NormalizeForComparison of the text.
    void appendNormalized(QStringView text, const QString &characters)
    {
        const qsizetype at = m_chars.size();
        m_chars.resize(at + 2 * text.size());
        QChar *const end = NormalizeForComparisonInto(text, characters, m_chars.data() + at);
        m_chars.resize(end - m_chars.data());
    }
    // The key without "[" and "]", trimmed, and then `tail`.
    QString take(QStringView tail)
    {
        m_chars.erase(std::remove_if(m_chars.begin(), m_chars.end(),
                                     [](QChar c) { return c == u'[' || c == u']'; }),
                      m_chars.end());
        const QStringView key = rtl::TrimView(QStringView(m_chars.data(), m_chars.size()));
        if (key.isEmpty() && tail.isEmpty())
            return QString();
        QString text(key.size() + tail.size(), Qt::Uninitialized);
        std::copy(tail.begin(), tail.end(), std::copy(key.begin(), key.end(), text.data()));
        return text;
    }

private:
    QVarLengthArray<QChar, 256> m_chars;
};

// The entry's form of a MARC text: every double LF single, every LF a CR LF,
// every double CR single.
QString crLfText(const QString &text)
{
    // A text whose line ends are all CR LF already, without a double CR,
    // would come back unchanged: most do. Its line ends are found by vector
    // scans, a record's few stops checked alone.
    bool unchanged = true;
    for (qsizetype at = text.indexOf(u'\n'); at >= 0 && unchanged; at = text.indexOf(u'\n', at + 1))
        unchanged = at > 0 && text.at(at - 1) == u'\r';
    for (qsizetype at = text.indexOf(u'\r'); at >= 0 && unchanged; at = text.indexOf(u'\r', at + 1))
        unchanged = at + 1 == text.size() || text.at(at + 1) != u'\r';
    if (unchanged)
        return text;
    QString t = rtl::StringReplace(text, u"\n\n"_s, kLf);
    t = rtl::StringReplace(t, kLf, kCrLf);
    return rtl::StringReplace(t, u"\r\r"_s, u"\r"_s);
}

// The record object holds the entry's record: its leader, JSON text and the
// lines the entry holds, which it parses.
void loadEntry(TCustomNotice &notice, const TRecord &rec, const QStringList &lines)
{
    notice.Clear();
    notice.SetLeader(rec.Leader());
    notice.TextJSON = rtl::SplitListText(rec.JSON());
    notice.setTextMARC(lines);
}

} // namespace

// ---------------------------------------------------------------------------
// Received records
//
// A record travels as its lines from here to its entry: split once, cleaned,
// read into the record object once, converted (UNIMARC, INTERMARC) once.

TEntryBuilder::TEntryBuilder(Context context)
    : m(std::move(context))
{}

void TEntryBuilder::receiveRecord(const QString &JSON, const QString &aLeader)
{
    const QString keptLeader = m.notice.Leader();
    m.notice.Clear();
    m.notice.SetLeader(keptLeader);
    // A record's lines are made and let go together: each text's lines
    // share one block.
    m.notice.TextJSON = rtl::SplitListTextInOneBlock(JSON);
    m.notice.SetLeader(aLeader);
}

void TEntryBuilder::AddRecordToDisplayList(const QString &raw_record, const QString &JSON,
                                           const QString &aLeader, int p)
{
    if (raw_record.isEmpty())
        return;
    receiveRecord(JSON, aLeader);

    // Lines in parentheses before the record are the server's remarks.
    QStringView text = rtl::TrimView(raw_record);
    qsizetype start = 0;
    while (start < text.size() && text[start] == u'(') {
        const qsizetype end = endOfLine(text, start);
        if (end == text.size()) {
            start = end;
            break;
        }
        start = afterLineEnd(text, end);
    }
    text = text.sliced(start);
    if (text.isEmpty())
        return;

    if (text.size() >= 4 && text[3] == u' ' && !text.startsWith(u"LDR")) {
        // The received text itself where nothing was cut off.
        DisplayRecord(p, text.size() == raw_record.size() ? raw_record : text.toString(), true,
                      false);
        return;
    }
    const qsizetype leaderEnd = endOfLine(text, 0);
    m.notice.SetLeader(receivedLeader(text.first(leaderEnd)));
    const QStringView rest =
        leaderEnd == text.size() ? QStringView() : text.sliced(afterLineEnd(text, leaderEnd));
    QStringList lines =
        leaderEnd == text.size() ? QStringList() : rtl::SplitListTextInOneBlock(rest);
    // Split lines hold no line end, so no double LF either.
    const bool empty = lines.isEmpty();
    displayLines(p, std::move(lines), empty, true, isClean(rest));
}

void TEntryBuilder::AddRecordToDisplayList(QStringList lines, const QString &aLeader, int p,
                                           bool crLf, const QString &JSON)
{
    // A CR of a line's own ends a line as the text's LFs do, and an LF of a
    // line's own among CR LFs, which the text road tells apart.
    const auto holdsLineEnd = [crLf](const QString &line) {
        return line.contains(u'\r') || (crLf && line.contains(u'\n'));
    };
    const QString lineEnd = crLf ? kCrLf : kLf;
    if (std::any_of(lines.cbegin(), lines.cend(), holdsLineEnd)) {
        AddRecordToDisplayList(lines.join(lineEnd), JSON, aLeader, p);
        return;
    }
    if (lines.isEmpty() || (lines.size() == 1 && lines.constFirst().isEmpty()))
        return;
    receiveRecord(JSON, aLeader);

    // The text trimmed, without the server's remarks in parentheses before
    // the record: the lines as the text road cuts them.
    trimLines(lines);
    while (!lines.isEmpty() && lines.constFirst().startsWith(u'(')) {
        if (lines.size() == 1)
            return;
        lines.removeFirst();
    }
    if (lines.isEmpty())
        return;

    // The first four characters of the text.
    QString start;
    for (qsizetype i = 0; i < lines.size() && start.size() < 4; ++i) {
        if (i > 0)
            start += lineEnd;
        if (start.size() < 4)
            start += QStringView(lines.at(i)).left(4 - start.size());
    }
    if (start.size() >= 4 && start.at(3) == u' ' && !start.startsWith(u"LDR")) {
        // The lines as DisplayRecord splits their text: a double LF is one
        // (CR LFs hold none).
        if (!crLf)
            import::SingleLineEnds(lines);
        displayLines(p, std::move(lines), false, true, false);
        return;
    }
    m.notice.SetLeader(receivedLeader(lines.constFirst()));
    lines.removeFirst();
    const bool empty = lines.isEmpty();
    displayLines(p, std::move(lines), empty, true, false);
}

void TEntryBuilder::DisplayRecord(int Index, const QString &res, bool KeepOriginal, bool Transform)
{
    Q_UNUSED(Transform);
    const QString text = hasDoubleLf(res) ? rtl::StringReplace(res, u"\n\n"_s, kLf) : res;
    displayLines(Index, rtl::SplitListTextInOneBlock(text), res.isEmpty(), KeepOriginal,
                 isClean(text));
}

void TEntryBuilder::DisplayRecord(int Index, QStringList lines, bool KeepOriginal)
{
    const bool empty = lines.isEmpty();
    displayLines(Index, std::move(lines), empty, KeepOriginal, false);
}

void TEntryBuilder::displayLines(int Index, QStringList lines, bool empty, bool KeepOriginal,
                                 bool clean)
{
    if (m.displaying)
        m.displaying();
    // The record object converts by the rules of the current profile: load it
    // when there is a table to load it from and it is not loaded yet.
    const TClientDataSet &table = *m.notice.CfgTable();
    if ((table.Active() || !table.FileName().isEmpty()) && m.loadProfile)
        m.loadProfile();
    if (m.notice.CfgFilePath.isEmpty())
        m.notice.CfgFilePath = m.cfgFilePath;

    if (empty) {
        ShowMessage(u"Error record # : "_s + QString::number(Index) + u'\r' +
                    rtl::ListText(m.notice.TextMARC()));
        return;
    }

    // Clean-up. A record has one text whichever road it came by (a search,
    // a file, MARCXML): its characters composed (NFC).
    // Texts joined from lines without line ends of their own have CR LF line
    // ends already.
    // Lines are read through const access and written only where they
    // change: lines shared with the caller (a file's records) are not copied
    // for nothing.
    // Lines split from a clean text are not looked at again.
    bool lineEnds = false;
    for (qsizetype i = 0; !clean && i < lines.size(); ++i) {
        const LineMarks marks = marksOf(lines.at(i));
        if (marks.thorn || marks.combining) {
            QString &line = lines[i];
            if (marks.thorn)
                line.remove(QChar(0x00DE));
            if (marks.combining)
                import::ComposeNfc(line);
        }
        lineEnds = lineEnds || marks.lineEnd;
    }
    const auto entryText = [&lineEnds](const QString &text) {
        return lineEnds ? crLfText(text) : text;
    };
    trimLines(lines);
    if (!m.notice.isSorted(lines))
        SortLinesByTag(lines);
    if (!lines.isEmpty() && lines.constFirst().isEmpty())
        lines.removeFirst();

    // One site's records carry notes cut over several lines: put them back
    // into the field they belong to.
    if (rtl::SameText(m.site.HostName, u"BNF"_s)) {
        for (qsizetype i = lines.size() - 1; i >= 1; --i) {
            const QString &above = lines.at(i - 1);
            if (above.size() >= 4 && rtl::CompareStr(tagOf(above), u"009"_s) < 0)
                break;
            const QString &line = lines.at(i);
            const bool field = line.contains(u'$') && line.size() > 7 && line.at(0).isDigit();
            if (field)
                continue;
            if (rtl::CompareText(rtl::Trim(line), u"009 a"_s) <= 0)
                lines[i - 1] = above + u" ; "_s + line;
            lines.removeAt(i);
        }
    }
    trimLines(lines);

    // The entry converts UNIMARC and INTERMARC records for its fields and
    // keys and keeps them as received, like the records of the syntaxes
    // whose received text is MARC text already.
    const bool converting = isUnimarcOrIntermarc(m.notice.FormatMarc);
    const bool received = converting || rtl::SameText(m.site.PreferredSyntax, u"XML"_s) ||
                          rtl::SameText(m.site.PreferredSyntax, u"OPAC"_s) ||
                          rtl::SameText(m.site.PreferredSyntax, u"ISO2709"_s);
    // The record as received, cleaned: its lines, and its text where the
    // text is wanted.
    QStringList unconverted = std::move(lines);
    QString unconvertedText;
    // Lines split again (a location filter, a conversion) hold no line ends;
    // cleaned ones only those they were received with.
    const bool linesHoldLineEnds = lineEnds && m.order.FilterLocation.isEmpty() && !converting;
    if (!m.order.FilterLocation.isEmpty()) {
        unconvertedText = trimmedText(unconverted);
        m.notice.ExcludeLocationFromItems(unconvertedText, m.order.FilterLocation);
        unconverted = rtl::SplitListText(unconvertedText);
        // The text is no longer the lines' own join.
        lineEnds = true;
    } else if (converting || (received && lineEnds)) {
        // Lines without line ends of their own are packed into the entry
        // without their join.
        unconvertedText = trimmedText(unconverted);
    }

    try {
        // Conversion.
        QStringList marc = unconverted;
        if (converting) {
            marc = rtl::SplitListText(m.notice.TransformMarc21(unconvertedText));
            const QString leader = m.notice.Leader();
            m.notice.Clear();
            if (m.notice.Lang.isEmpty() && table.Active() && !table.IsEmpty()) {
                const TField language = table.FindField(u"Language"_s);
                if (language)
                    m.notice.Lang = language.AsString();
            }
            m.notice.SetLeader(leader);
        }
        const QStringList converted = marc;
        // Read through const access: the lines are shared with the record as
        // received and stay so unless they change.
        if (!marc.isEmpty() && marc.constFirst().startsWith(u'#')) {
            m.notice.SetLeader(marc.first().mid(1));
            marc.removeFirst();
        }
        const QStringList json = m.notice.TextJSON;
        // An entry needs a few fields of the record, not the whole model.
        m.notice.LoadEntryFields(std::move(marc), linesHoldLineEnds);
        m.notice.TextJSON = json;

        // Short display.
        QString display;
        if (!m.saveRecordsToFile) {
            const TVikNotice &n = m.notice;
            const auto wanted = [&](TZones zone, const QString &value) {
                return m.order.DisplayOptions.contains(zone) && !value.isEmpty();
            };
            // Written into one buffer with room for its areas.
            const qsizetype room = displayRoom(n);
            display.reserve(room);
            if (wanted(TZones::oTitle, n.title))
                display += n.title;
            if (wanted(TZones::oResponsability, n.Responsability)) {
                display += u" / ";
                display += n.Responsability;
            }
            // Stripping only removes: a stripped text as long as the display
            // is the display, kept with its room.
            if (QString stripped = StripSubfieldCodes(display); stripped.size() != display.size()) {
                display = std::move(stripped);
                display.reserve(room);
            }
            const auto appendInParentheses = [&display](const QString &value) {
                AppendIsbdArea(display, u"(");
                display += value;
                display += u')';
            };
            if (wanted(TZones::oEd, n.EdNew))
                AppendIsbdArea(display, n.EdNew);
            if (wanted(TZones::oAdr, n.Edition))
                AppendIsbdArea(display, n.Edition);
            if (wanted(TZones::oCollation, n.Collation))
                AppendIsbdArea(display, n.Collation);
            if (wanted(TZones::oReview, n.InReview))
                AppendIsbdArea(display, n.InReview);
            if (n.Series.count() > 0 && wanted(TZones::oCollection, n.Series.object(0)->Name490))
                appendInParentheses(n.Series.object(0)->Name490);
            if (m.order.DisplayOptions.contains(TZones::oISBN))
                appendIsbnArea(display, n.ISBN);
            if (m.order.DisplayOptions.contains(TZones::oNotes) && !n.Notes.isEmpty() &&
                n.title != u"---"_s) {
                display += kCrLf;
                display += rtl::ListText(n.Notes);
            }
            if (wanted(TZones::oCallNumber, n.OvraNumber))
                appendInParentheses(n.OvraNumber);
            if (m.order.DisplayOptions.contains(TZones::oItems) && n.Items.count() > 0) {
                display += kCrLf;
                for (const auto &entry : n.Items) {
                    const TItem &item = *entry.object;
                    if (!item.ItemBarcode.isEmpty()) {
                        display += u"*BC: ";
                        display += item.ItemBarcode;
                        display += u'\t';
                    }
                    const QString name = rtl::ValueOfName(m.locationCodes, item.LocationNumber);
                    display += u" *";
                    display += name.isEmpty() ? item.LocationNumber : name;
                    display += u'\t';
                    for (const QString *number : {&item.CallNumber, &item.SecondCallNumber}) {
                        if (!number->isEmpty()) {
                            display += u" *";
                            display += *number;
                        }
                    }
                    display += kCrLf;
                }
            }
            if (display.isEmpty())
                display = rtl::ListText(m.notice.TextMARC());
        }

        m.notice.CfgFilePath = m.cfgFilePath;
        if (KeepOriginal)
            m.notice.TextMARC() = unconverted;

        const packedtexts::Source jsonText(m.notice.TextJSON, true);
        if (converting) {
            // The record object holds the converted record, as the entry's
            // headings are read from it.
            m.notice.TextMARC() = converted;
            addEntry(display, entryText(unconvertedText), converted, QString(), jsonText);
        } else {
            // The text of a received record is the trimmed join of its
            // lines, that of another the record object's lines each ended.
            const QStringList entryLines = received ? unconverted : m.notice.TextMARC();
            packedtexts::Source marcText(entryLines, !received);
            QString joined;
            if (lineEnds) {
                joined = crLfText(received ? unconvertedText : rtl::ListText(entryLines));
                marcText = joined;
            }
            addEntry(display, marcText, entryLines, QString(), jsonText);
        }
    } catch (const EDatabaseError &e) {
        ShowMessage(u"Error: "_s + e.message() + kCrLf + rtl::ListText(m.notice.TextMARC()));
    } catch (const EConvertError &e) {
        ShowMessage(u"Error: "_s + e.message() + kCrLf + rtl::ListText(m.notice.TextMARC()));
    } catch (const std::exception &e) {
        ShowMessage(u"Error: "_s + QString::fromUtf8(e.what()) + kCrLf +
                    rtl::ListText(m.notice.TextMARC()));
    }
}

// ---------------------------------------------------------------------------
// The entry

void TEntryBuilder::AddRecordToList(const QString &aISBD, const QString &aMarc,
                                    const QString &aLeader, bool update)
{
    Q_UNUSED(update);
    // The JSON text before a conversion clears the record object.
    const QStringList json = m.notice.TextJSON;
    const QStringList marc = rtl::SplitListText(
        isUnimarcOrIntermarc(m.notice.FormatMarc) ? m.notice.TransformMarc21(aMarc) : aMarc);
    addEntry(aISBD, crLfText(aMarc), marc, aLeader, packedtexts::Source(json, true));
}

void TEntryBuilder::addEntry(const QString &aISBD, const packedtexts::Source &aMarc,
                             const QStringList &marc, const QString &aLeader,
                             const packedtexts::Source &json)
{
    using Text = TRecord::Text;
    // Views of the texts, packed into the entry at once: most are the
    // record object's or the caller's own, the few made here live in this
    // frame until then.
    TRecord::Texts t;
    const auto text = [&t](Text which) -> packedtexts::Source & { return t[size_t(which)]; };
    auto rec = std::make_unique<TRecord>();
    text(Text::JSON) = json;
    rec->visible = true;
    if (!marc.isEmpty() && marc.first().startsWith(u"001"_s))
        text(Text::BibID) = rtl::TrimView(QStringView(marc.first()).mid(3));
    // Most displays hold neither mark: a character scan is cheaper than a
    // search for the pair, and the display is copied only to lose them.
    QString isbd;
    if (rtl::IndexOfEither(aISBD, u'<', u'>') >= 0) {
        isbd = aISBD;
        isbd.remove(u"<<"_s);
        isbd.remove(u">>"_s);
        text(Text::ISBD) = isbd;
    } else {
        text(Text::ISBD) = aISBD;
    }

    // An entry made from a converted record keeps the record as received.
    text(Text::MARC) = aMarc;
    text(Text::Server) = m.site.Host;
    text(Text::HostName) = m.site.HostName;
    text(Text::CallNumber) = m.notice.OvraNumber;
    text(Text::Leader) = aLeader.isEmpty() ? m.notice.Leader() : aLeader;
    text(Text::Lang) = m.notice.Lang;
    text(Text::Country) = m.notice.Country;
    text(Text::Year) = m.notice.Year;
    rec->Format = m.notice.FormatMarc;

    std::array<QStringView, 4> firstA;
    m.notice.ExtractValuesFromNotice(
        {{u"260", u'a'}, {u"264", u'a'}, {u"830", u'a'}, {u"020", u'a'}}, firstA);
    QStringView place = firstA[0].isEmpty() ? firstA[1] : firstA[0];
    // Copied only to lose its brackets, which few places have.
    QString unbracketed;
    if (rtl::IndexOfUnit(place, u'[') >= 0 && !place.contains(u"etc.")) {
        unbracketed = removeFirst(removeFirst(place.toString(), u'['), u']');
        place = unbracketed;
    }
    text(Text::EditionPlace) = place;
    text(Text::Serie) = firstA[2];
    text(Text::ISBN) = firstA[3];

    const int fieldCount = int(marc.size());
    CountDigits digits;
    const QStringView nbZones = paddedCount(fieldCount, digits);
    text(Text::NbZones) = nbZones;
    m.maxFields = std::max(m.maxFields, fieldCount);

    const Headings headings = mainHeadings();
    text(Text::Authors) = rtl::TrimView(headings.lines);
    QString author = groupHeading(headings.first());

    if (!m.order.FilterZone.isEmpty() && !recordFiltered(m.order.FilterZone, marc))
        return;

    QString changedTitle;
    const QStringView title = sortKeyOf(*rec, author, nbZones, marc, changedTitle);
    text(Text::Author) = author;
    rec->setTexts(t);

    if (m.order.SortResult != TSortType::ByZone) {
        // The entry's own key, read through a reference that outlives the
        // hand-over of the entry: no copy of it.
        const TRecord &entry = *rec;
        m.list.AddObject(entry.Sort(), std::move(rec));
        return;
    }

    // One entry per value of the sort field.
    const QStringList values = rec->SortValues;
    const QString sortAuthor = afterNonSortEnd(author);
    const TRecord model = *rec;
    for (qsizetype i = 0; i < values.size(); ++i) {
        std::unique_ptr<TRecord> target;
        if (i == 0) {
            target = std::move(rec);
        } else {
            target = std::make_unique<TRecord>();
            target->Assign(model);
        }
        target->visible = true;
        setZoneKey(*target, values.at(i), sortAuthor, title);
        const QString key = target->Sort();
        m.list.AddObject(key, std::move(target));
    }
}

TEntryBuilder::Headings TEntryBuilder::mainHeadings() const
{
    Headings headings;
    // Read through const access: the record keeps sharing its lines.
    for (const QString &line : std::as_const(m.notice.TextMARC())) {
        // 100, 110, 111 or 130, compared in place: every line of every entry.
        if (line.size() < 3 || line.at(0) != u'1')
            continue;
        const char16_t second = line.at(1).unicode();
        const char16_t third = line.at(2).unicode();
        if (!(third == u'0' && (second == u'0' || second == u'1' || second == u'3')) &&
            !(second == u'1' && third == u'1'))
            continue;
        // After the tag and indicators. A heading rarely holds an authority
        // number: only then is it copied to lose it.
        const QStringView value = QStringView(line).sliced(std::min<qsizetype>(line.size(), 7));
        QString heading =
            rtl::IndexOfPair(value, u'$', u'0') >= 0
                ? StripSubfieldCodes(m.notice.DeleteSubfieldSTR(u"0"_s, value.toString()))
                : StripSubfieldCodes(value);
        if (heading.endsWith(u'.'))
            heading.chop(1);
        if (heading.isEmpty())
            continue;
        // Most records have one: it is the text as it was made.
        if (headings.lines.isEmpty()) {
            headings.lines = std::move(heading);
            headings.firstSize = headings.lines.size();
        } else {
            headings.lines += kCrLf;
            headings.lines += heading;
        }
    }
    return headings;
}

QString TEntryBuilder::groupHeading(QStringView firstHeading) const
{
    QString author;
    if (m.order.SortResult == TSortType::BySite) {
        author = m.site.HostName;
    } else if (m.notice.Authors.count() > 0) {
        // A main entry: its zone begins "10", "11", "13" or "15", told in
        // place.
        const TAuthor &first = *m.notice.Authors.object(0);
        const QString &zone = first.theZone;
        const auto second = zone.size() >= 2 && zone.at(0) == u'1' ? zone.at(1).unicode() : 0;
        if (second == u'0' || second == u'1' || second == u'3' || second == u'5')
            author = first.Name;
    }
    // Few names hold a "#": a scan is cheaper than the call that removes it.
    if (rtl::IndexOfUnit(author, u'#') >= 0)
        author.remove(u'#');
    return author.isEmpty() ? firstHeading.toString() : author;
}

void TEntryBuilder::setZoneKey(TRecord &target, const QString &value, const QString &author,
                               QStringView title) const
{
    QString heading = removeFirst(removeFirst(value, u'['), u']');
    if (!heading.isEmpty() && QStringView(u",-.:;").contains(heading.back()))
        heading.chop(1);
    target.setAuthor(rtl::Trim(heading));
    QString authorTitle = author;
    authorTitle += title;
    target.setSort(squeezed(rtl::Trim((m.order.SortCallNumber ? PadNumbers(value) : value) + u'$' +
                                      NormalizeForComparison(authorTitle, m.indexCharToDelete))));
}

void TEntryBuilder::LoadEntryRecord(const TRecord &rec)
{
    loadEntry(m.notice, rec, rec.Lines());
}

void TEntryBuilder::SetEntryKey(TRecord &rec)
{
    // The entry read once: the record object and the key take its lines
    // (the conversion trims and splits its text, which their join gives as
    // the entry's text would).
    const QStringList lines = rec.Lines();
    loadEntry(m.notice, rec, lines);
    const QStringList marc =
        isUnimarcOrIntermarc(rec.Format)
            ? rtl::SplitListText(m.notice.TransformMarc21(rtl::ListText(lines)))
            : lines;
    // The heading is the record's again: an order before may have put a
    // site, a year or nothing in its place.
    QString author = groupHeading(mainHeadings().first());
    QString changedTitle;
    const QStringView title = sortKeyOf(rec, author, rec.NbZones(), marc, changedTitle);
    rec.setAuthor(author);
    if (m.order.SortResult == TSortType::ByZone && !rec.SortValues.isEmpty())
        setZoneKey(rec, rec.SortValues.first(), afterNonSortEnd(author), title);
}

void TEntryBuilder::SortListAgain()
{
    const QString host = m.site.HostName;
    TRecordList sorted;
    sorted.SetSorted(true);
    try {
        // From the last: an entry goes before those of an equal key, so
        // entries of equal keys keep their order.
        while (!m.list.IsEmpty()) {
            std::shared_ptr<TRecord> rec = m.list.Take(m.list.Count() - 1);
            m.site.HostName = rec->HostName();
            const auto back = qScopeGuard([&] {
                if (rec)
                    m.list.AddObject(rec->Sort(), std::move(rec));
            });
            SetEntryKey(*rec);
            const QString key = rec->Sort();
            sorted.AddObject(key, std::move(rec));
        }
    } catch (...) {
        // No entry is lost: those keyed already join the others.
        m.site.HostName = host;
        m.list.AddAll(std::move(sorted));
        throw;
    }
    m.site.HostName = host;
    m.list = std::move(sorted);
}

// ---------------------------------------------------------------------------
// Filter

bool TEntryBuilder::RecordFiltered(const QString &filterZone, const QString &aMarc)
{
    return recordFiltered(filterZone, rtl::SplitListText(aMarc));
}

bool TEntryBuilder::recordFiltered(const QString &filterZone, const QStringList &marc)
{
    // tag "$" code "%" word "§" digit; "%" in the place of the code: no code.
    const qsizetype dollar = filterZone.indexOf(u'$');
    if (dollar < 0)
        return true;
    const QString tag = filterZone.left(dollar);
    const QChar codeChar = rtl::CharAt(filterZone, dollar + 2);
    const bool hasCode = dollar + 1 < filterZone.size() && codeChar != u'%';
    const qsizetype percent = filterZone.indexOf(u'%');
    const qsizetype section = filterZone.lastIndexOf(QChar(0x00A7));
    QString word;
    if (percent >= 0)
        word = filterZone.mid(percent + 1, section > percent ? section - percent - 1 : -1);
    const QChar digit = section >= 0 ? rtl::CharAt(filterZone, section + 2) : QChar(u'0');
    const bool keepMatching = digit >= u'1' && digit <= u'9';

    bool match = false;
    if (tag.isEmpty() && !hasCode && !word.isEmpty()) {
        // A word holds no line end: the lines' own line ends do not matter.
        match = FoldAccents(rtl::ListText(marc)).contains(FoldAccents(word));
    } else {
        const auto field = std::find_if(marc.begin(), marc.end(),
                                        [&](const QString &line) { return tagOf(line) == tag; });
        if (field != marc.end()) {
            if (!hasCode) {
                match = true;
            } else if (const auto value = subfieldText(*field, codeChar)) {
                match = word.isEmpty() || FoldAccents(*value).contains(FoldAccents(word));
            }
        }
    }
    return keepMatching == match;
}

// ---------------------------------------------------------------------------
// Sort keys

void TEntryBuilder::SetSort(TRecord &rec)
{
    QString author = rec.Author();
    const QString before = author;
    QString changedTitle;
    sortKeyOf(rec, author, rec.NbZones(), rec.Lines(), changedTitle);
    if (author != before)
        rec.setAuthor(author);
}

QStringView TEntryBuilder::sortKeyOf(TRecord &rec, QString &author, QStringView nbZones,
                                     const QStringList &marc, QString &changedTitle)
{
    const SortTitleView sortTitle = GetSortTitleView(marc, changedTitle);
    const QStringView title = sortTitle.sortTitle;
    rec.PosTitleSort = quint8(std::clamp(sortTitle.nonfilingCount, 0, 255));
    KeyWriter key;
    const auto appendTitle = [&] { key.appendNormalized(title, m.indexCharToDelete); };
    switch (m.order.SortResult) {
    case TSortType::byAuthor:
    case TSortType::byAuthorTitle: {
        const QString heading = afterNonSortEnd(author);
        if (!heading.isEmpty()) {
            key.appendNormalized(heading, m.indexCharToDelete);
            key.append(u'$');
        } else if (m.order.SortResult == TSortType::byAuthorTitle) {
            key.append(u'_');
        }
        appendTitle();
        break;
    }
    case TSortType::byTitle:
        appendTitle();
        author.clear();
        break;
    case TSortType::ByZone:
        sortZoneValues(m.order, marc, rec);
        break;
    case TSortType::BySite:
        key.append(m.site.HostName);
        key.append(u'$');
        appendTitle();
        author = m.site.HostName;
        break;
    case TSortType::ByHits:
        key.append(nbZones);
        appendTitle();
        break;
    case TSortType::ByYear:
        key.append(m.notice.Year);
        key.append(u'$');
        key.append(author);
        appendTitle();
        author = m.notice.Year;
        break;
    case TSortType::ByDocument:
        if (m.notice.Leader().isEmpty()) {
            // Without a leader there is no type of record to group by.
            m.order.SortResult = TSortType::byAuthor;
        } else {
            const QChar type = rtl::CharAt(m.notice.Leader(), 7);
            key.append(type);
            key.append(u'$');
            appendTitle();
            author = type;
        }
        break;
    }
    rec.setSort(key.take(m.notice.Year));
    return title;
}

void TEntryBuilder::GetSortZoneValues(const TListSettings &order, const QString &aMarc,
                                      TRecord &rec)
{
    sortZoneValues(order, rtl::SplitListText(aMarc), rec);
}

void TEntryBuilder::sortZoneValues(const TListSettings &order, const QStringList &marc,
                                   TRecord &rec)
{
    const QString sortTag = rtl::Copy(order.SortZone, 1, 3);
    const qsizetype dollar = order.SortZone.indexOf(u'$');
    const QString codes = dollar < 0 ? QString() : order.SortZone.mid(dollar + 1);

    // A condition is a subfield code, "$" or a blank, and the text the
    // subfield's value must begin with.
    const auto holds = [](const QString &line, const QString &condition) {
        if (condition.isEmpty())
            return true;
        const auto value = subfieldText(line, condition.at(0));
        return value && value->startsWith(condition.mid(2));
    };

    QStringList values;
    const auto add = [&](const QString &value) {
        if (values.size() < TRecord::MaxSortValues && !value.isEmpty()) {
            values.append(value);
            return true;
        }
        return false;
    };
    for (const QString &line : marc) {
        if (values.size() >= TRecord::MaxSortValues)
            break;
        const QString tag = tagOf(line);
        if (rtl::CompareStr(tag, sortTag) > 0)
            break;
        if (tag != sortTag || !line.contains(u' '))
            continue;
        if (!holds(line, order.SortCondition) ||
            (!order.SortCondition.isEmpty() && !holds(line, order.SortCondition2)))
            continue;
        if (codes.isEmpty()) {
            const bool control = rtl::CompareStr(tag, u"010"_s) < 0;
            add(control ? rtl::Trim(rtl::CopyFrom(line, 5))
                        : StripSubfieldCodes(rtl::CopyFrom(line, 8)));
            continue;
        }
        const QStringList pieces = rtl::CopyFrom(line, 8).split(u'$', Qt::SkipEmptyParts);
        const bool subdivided = tag.startsWith(u'6') || tag.startsWith(u'9');
        for (const QString &piece : pieces) {
            const QChar code = piece.at(0);
            const QString text = rtl::Trim(piece.mid(1));
            if (code == codes.at(0)) {
                if (add(text))
                    ++rec.NbDoc;
            } else if (subdivided && codes.contains(code) && !values.isEmpty()) {
                values.last() += u" -- "_s + text;
            }
        }
    }
    if (values.size() >= 2) {
        QStringList unique;
        for (const QString &value : values)
            if (std::none_of(unique.begin(), unique.end(),
                             [&](const QString &u) { return rtl::SameText(u, value); }))
                unique.append(value);
        values = unique;
    }
    rec.SortValues = values;
}

// ---------------------------------------------------------------------------
// Location names of a display

void TEntryBuilder::ReplaceLocationNumber(const QStringList &locationCodes, TRecord &rec)
{
    // Asked of the stored text: a display of megabytes is decoded only when
    // it holds a location to name.
    if (locationCodes.isEmpty() || !rec.stored(TRecord::Text::ISBD).contains("#BC"_L1))
        return;
    const QString isbd = rec.ISBD();
    static const QString mark = u"\t #"_s;
    QStringList lines = isbd.split(kCrLf);
    for (QString &line : lines) {
        if (!line.startsWith(u"#BC"_s))
            continue;
        const qsizetype start = line.indexOf(mark);
        if (start < 0)
            continue;
        const qsizetype from = start + mark.size();
        qsizetype end = line.indexOf(mark, from);
        if (end < 0)
            end = line.indexOf(u'\t', from);
        const QString code = rtl::Trim(line.mid(from, end < 0 ? -1 : end - from));
        const QString name = rtl::ValueOfName(locationCodes, code);
        if (code.isEmpty() || name.isEmpty())
            continue;
        line.replace(line.indexOf(code, from), code.size(), name);
    }
    rec.setISBD(lines.join(kCrLf));
}
