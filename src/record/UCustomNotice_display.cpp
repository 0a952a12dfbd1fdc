// Descriptive fields and record displays of the record object: MARC text to
// descriptive fields and back, the 008 built from them, the ISBD text, the
// HTML view and the host-item entry of an article.

#include "record/UCustomNotice.h"

#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/TextBlock.h"
#include "record/UCustomNotice_text.h"
#include "record/nubUtils.h"
#include "record/nubUtils_internal.h"

#include <algorithm>
#include <exception>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;
using noticetext::isDigit;
using noticetext::tagOf;
using nubutils_internal::firstSubfieldText;
using nubutils_internal::indexOfPair;
using rtl::CharAt;
using rtl::Contains;
using rtl::Copy;
using rtl::CopyFrom;
using rtl::Pos;
using rtl::StringReplace;
using rtl::Trim;

namespace {

QString strip(const QString &text)
{
    return StripSubfieldCodes(text);
}

QString replaceFirst(const QString &text, const QString &from, const QString &to)
{
    return StringReplace(text, from, to, rtl::ReplaceFirst);
}

// Text before the first occurrence of mark (all of it when mark is absent).
QString before(const QString &text, const QString &mark)
{
    const qsizetype at = Pos(mark, text);
    return at > 0 ? Copy(text, 1, at - 1) : text;
}

// The line from position `at` on, as QStringView::mid(at) gives it (null
// past the end): cut in place, as every line of every record is.
Q_ALWAYS_INLINE QStringView lineFrom(const QString &line, qsizetype at)
{
    return at > line.size() ? QStringView() : QStringView(line).sliced(at);
}

// Whether a line's tag is the tag t, or begins with prefix: compared in
// place, as every line of every record meets the whole chain of tags.
template <size_t N>
Q_ALWAYS_INLINE bool tagStarts(QStringView tag, const char16_t (&prefix)[N])
{
    constexpr qsizetype length = N - 1;
    if (tag.size() < length)
        return false;
    for (qsizetype i = 0; i < length; ++i)
        if (tag[i].unicode() != prefix[i])
            return false;
    return true;
}

Q_ALWAYS_INLINE bool isTag(QStringView tag, const char16_t (&t)[4])
{
    return tag.size() == 3 && tagStarts(tag, t);
}

// Tags up to "008" in ordinal order, compared in place: every line of every
// entry is asked.
bool isControlTag(QStringView tag)
{
    const QStringView last = u"008";
    return !std::lexicographical_compare(last.begin(), last.end(), tag.begin(), tag.end());
}

// Control field data is positional: it is taken from character 5 as it
// stands (an 008 that begins with blanks keeps them) and 008 is padded to its
// 40 characters.
QString controlData(const QString &line)
{
    QString data = CopyFrom(line, 5);
    if (isTag(QStringView(line).left(3), u"008")) {
        if (data.size() < 40)
            data.resize(40, u' ');
        return data;
    }
    return rtl::TrimRight(data);
}

// Whether line holds a CR or an LF. Every line of every entry is looked at:
// 8 characters a step.
bool holdsLineEnd(const QString &line)
{
    const auto *p = reinterpret_cast<const char16_t *>(line.utf16());
    const char16_t *const end = p + line.size();
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    for (; end - p >= 8; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi16(units, cr), _mm_cmpeq_epi16(units, lf))) != 0)
            return true;
    }
#endif
    return std::any_of(p, end, [](char16_t c) { return c == u'\r' || c == u'\n'; });
}

// The leader of an "LDR" or "LDR: " line.
QString leaderOfLine(const QString &line)
{
    return Trim(replaceFirst(CopyFrom(line, 4), u":"_s, QString()));
}

// Writes value into the fixed-length text d from the 0-based position pos;
// what would fall beyond the end is dropped.
void place(QString &d, qsizetype pos, const QString &value)
{
    for (qsizetype i = 0; i < value.size() && pos + i < d.size(); ++i)
        d[pos + i] = value.at(i);
}

} // namespace

// ---------------------------------------------------------------------------
// MARC text to descriptive fields

namespace {

struct ParseState
{
    // The record's short texts, most of them written into one block.
    TextBlock texts;
    TSerie *carried = nullptr;
    std::unique_ptr<TSerie> unlisted; // a 490 whose name is listed already
    int editionRank = 0;
};

// The codes that follow a "$" in a text, ASCII ones as bits: one pass over a
// field instead of a search for each code it may hold.
struct SubfieldCodes
{
    quint64 low = 0;  // codes 0 to 63
    quint64 high = 0; // codes 64 to 127

    bool has(char16_t code) const
    {
        return code < 64 ? (low >> code) & 1 : code < 128 && ((high >> (code - 64)) & 1);
    }
    void add(char16_t code)
    {
        if (code < 64)
            low |= quint64(1) << code;
        else if (code < 128)
            high |= quint64(1) << (code - 64);
    }
};

// Calls visit(at, code) for each "$" of text at `at` followed by a code.
template <class Visit>
void forEachMark(QStringView text, Visit visit)
{
    for (qsizetype at = rtl::IndexOfUnit(text, u'$'); at >= 0 && at + 1 < text.size();
         at = rtl::IndexOfUnit(text, u'$', at + 1))
        visit(at, text[at + 1].unicode());
}

SubfieldCodes subfieldCodesOf(QStringView text)
{
    SubfieldCodes codes;
    forEachMark(text, [&codes](qsizetype, char16_t code) { codes.add(code); });
    return codes;
}

// The part number and part title of a title or statement ("$n ... $p ...").
QString splitParts(TCustomNotice &n, QString text)
{
    if (!Contains(text, u"$n"_s))
        return Trim(text);
    const qsizetype pn = Pos(u"$n"_s, text);
    n.LevelTitle = CopyFrom(text, pn);
    text = Trim(Copy(text, 1, pn - 1));
    const qsizetype pp = Pos(u"$p"_s, n.LevelTitle);
    if (pp > 0) {
        QString number = Trim(Copy(n.LevelTitle, 3, pp - 1 - 3));
        if (number.endsWith(u','))
            number.chop(1);
        n.LevelNumber = Trim(number);
        QString part = Trim(CopyFrom(n.LevelTitle, pp + 2));
        if (part.endsWith(u'/'))
            part.chop(1);
        n.LevelTitle = Trim(part);
    }
    if (text.endsWith(u':'))
        text.chop(1);
    return Trim(text);
}

void parseTitle(TCustomNotice &n, TextBlock &texts, QChar i2, QStringView d)
{
    // Looked for in place: every entry's title comes here, and few hold
    // these marks.
    QString unmarked;
    if (rtl::IndexOfEither(d, u'<', u'>') >= 0 &&
        (indexOfPair(d, u'<', u'<') >= 0 || indexOfPair(d, u'>', u'>') >= 0)) {
        unmarked = d.toString();
        if (const qsizetype at = indexOfPair(unmarked, u'<', u'<'); at >= 0)
            unmarked.remove(at, 2);
        if (const qsizetype at = indexOfPair(unmarked, u'>', u'>'); at >= 0)
            unmarked.remove(at, 2);
        d = unmarked;
    }
    // One pass over the marks: the codes d holds (parts of the title are
    // pieces of d: without a "$n" in d, none has one), the first "$a", where
    // the title starts, and the first "$c" of the title.
    SubfieldCodes codes;
    qsizetype pa = -1;
    qsizetype pc = -1;
    forEachMark(d, [&](qsizetype at, char16_t code) {
        codes.add(code);
        if (code == u'a' && pa < 0) {
            pa = at;
            pc = -1; // a "$c" before the title is not the title's
        } else if (code == u'c' && pc < 0) {
            pc = at;
        }
    });
    QStringView title = d;
    if (pa >= 0) {
        title = title.sliced(pa);
        pc = pc >= 0 ? pc - pa : -1;
    }
    if (pc >= 0) {
        const QStringView statement = rtl::TrimView(title.sliced(pc + 2));
        n.Responsability = codes.has(u'n') ? strip(splitParts(n, statement.toString()))
                                           : texts.stripped(statement);
        title = title.first(pc);
    }
    n.TitleTri = isDigit(i2) ? quint8(i2.unicode() - u'0') : 1;
    title = rtl::TrimView(title);
    if (codes.has(u'n')) {
        QString parted = splitParts(n, title.toString());
        if (parted.endsWith(u'/'))
            parted.chop(1);
        n.title = strip(parted);
        return;
    }
    if (title.endsWith(u'/'))
        title.chop(1);
    n.title = texts.stripped(title);
}

void parseSeries(TCustomNotice &n, ParseState &st, QStringView tag, QChar i2, QStringView d)
{
    const bool is490 = isTag(tag, u"490");
    const auto newSerie = [&n, &st, &d]() {
        auto serie = std::make_unique<TSerie>();
        const QString name = st.texts.stripped(d);
        serie->Name490 = name;
        TSerie *raw = serie.get();
        n.Series.add(name, std::move(serie));
        return raw;
    };
    if (is490) {
        st.unlisted = std::make_unique<TSerie>();
        st.carried = st.unlisted.get();
    } else {
        if (n.Series.isEmpty())
            st.carried = newSerie();
        st.carried = st.carried ? n.Series.object(n.Series.count() - 1) : newSerie();
        st.carried->Tri = QString(i2);
    }

    QString joined; // d without its first " ; "
    for (qsizetype at = rtl::IndexOfUnit(d, u';'); at >= 0;
         at = rtl::IndexOfUnit(d, u';', at + 1)) {
        if (at > 0 && at + 1 < d.size() && d[at - 1] == u' ' && d[at + 1] == u' ') {
            joined = d.toString();
            joined.remove(at - 1, 3);
            d = joined;
            break;
        }
    }
    if (const qsizetype pv = indexOfPair(d, u'$', u'v'); pv >= 0) {
        const QString number = st.texts.copy(rtl::TrimView(d.sliced(pv + 2)));
        if (is490)
            st.carried->NumberString = number;
        else if (!number.isEmpty())
            st.carried->NumberInt = number;
        d = rtl::TrimView(d.first(pv));
    }

    if (is490) {
        st.carried->Name490 = st.texts.stripped(d);
        bool listed = false;
        for (const auto &e : n.Series)
            listed = listed || (e.object && e.object->Name490 == st.carried->Name490);
        if (!listed && st.unlisted) {
            const QString name = st.carried->Name490;
            n.Series.add(name, std::move(st.unlisted));
        }
    } else {
        st.carried->Name830 = st.texts.stripped(d);
    }
    n.SerieCount = n.Series.count();
}

// The tags of headings, as texts that share the program's constant data.
const QString kHeadingTags[] = {u"100"_s, u"110"_s, u"111"_s, u"130"_s, u"700"_s,
                                u"710"_s, u"711"_s, u"800"_s, u"810"_s, u"811"_s};

// The tag of a heading's field as a text: a usual one without making room
// for it, as the field of every entry's heading comes here.
QString headingTag(QStringView tag)
{
    for (const QString &known : kHeadingTags) {
        if (known == tag)
            return known;
    }
    return tag.toString();
}

// whole: whether the author's MARC text is kept (no entry reads it).
void parseAuthor(TCustomNotice &n, TextBlock &texts, QStringView tag, QStringView d, bool whole)
{
    n.MainAuthorExists = tag.startsWith(u'1');
    // Which subfields d holds, found in one pass and again whenever d
    // changes: a field of every entry's heading comes here.
    SubfieldCodes codes = subfieldCodesOf(d);
    QString edited; // d once a subfield is deleted
    const auto deleteSubfield = [&](const QString &code) {
        if (codes.has(code.front().unicode())) {
            edited = n.DeleteSubfieldSTR(code, d.toString());
            d = edited;
            codes = subfieldCodesOf(d);
        }
    };
    static const QString codeOfAuthority = u"0"_s;
    deleteSubfield(codeOfAuthority);
    auto author = std::make_unique<TAuthor>();
    const QStringView kind = tag.sliced(1); // a tag has at most three characters
    const auto isKind = [kind](QStringView k) {
        return std::equal(kind.begin(), kind.end(), k.begin(), k.end());
    };
    if (isKind(u"00"))
        author->Types = u"Personne"_s;
    else if (isKind(u"10"))
        author->Types = u"Collectivité"_s;
    else if (isKind(u"11"))
        author->Types = u"Congrès"_s;
    else
        author->Types = u"Authority"_s;

    // The name starts at its "$a".
    const auto startAtA = [&d, &codes] {
        if (!codes.has(u'a') || (d.size() >= 2 && d[0] == u'$' && d[1] == u'a'))
            return;
        if (const qsizetype pa = indexOfPair(d, u'$', u'a'); pa > 0) {
            d = d.sliced(pa);
            codes = subfieldCodesOf(d);
        }
    };
    startAtA();
    if (const qsizetype pe = codes.has(u'e') ? d.indexOf(u"$e") : -1; pe >= 0) {
        author->Fonction = texts.copy(rtl::TrimView(d.sliced(pe + 2)));
        d = rtl::TrimView(d.first(pe));
        codes = subfieldCodesOf(d);
    }
    static const QString codes4302[] = {u"4"_s, u"3"_s, u"0"_s, u"2"_s};
    for (const QString &code : codes4302)
        deleteSubfield(code);
    startAtA();

    if (whole)
        author->Marc = texts.copy(d);
    author->Name = texts.stripped(d);
    author->theZone = headingTag(tag);
    const QString name = author->Name;
    n.Authors.add(name, std::move(author));
    n.AuthorCount = n.Authors.count();
}

void parseSubject(TCustomNotice &n, QStringView tag, const QString &d)
{
    const QString source = d.contains(u"$2 ovra"_s) ? StringReplace(d, u"$2 ovra"_s, QString()) : d;
    // Every "$2", "$x", "$v" and "$z" becomes "-", in one pass: a "-" never
    // makes a new mark with what follows.
    QString name(source.size(), Qt::Uninitialized);
    QChar *w = name.data();
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == u'$' && i + 1 < source.size() && QStringView(u"2xvz").contains(source.at(i + 1))) {
            *w++ = u'-';
            ++i;
        } else {
            *w++ = c;
        }
    }
    name.truncate(w - name.data());
    n.AddMat(strip(Trim(name)), tag.toString(), QString(), QString(), QString(), QString(), u"M"_s,
             QString(), n.Lang, d, -1);
}

QString isbnOf(const QString &line, TextBlock &texts)
{
    // Most numbers are digits, with or without a qualifier after a blank:
    // what the steps below leave of them is those digits, cut in place.
    const QStringView value = firstSubfieldText(line, u'a');
    const QStringView number = value.left(rtl::IndexOfUnit(value, u' '));
    if (!number.isEmpty() &&
        std::all_of(number.begin(), number.end(), [](QChar c) { return isDigit(c) || c == u'X'; }))
        return texts.copy(number);

    QString v = FoldAccents(GetSubfield(line, u"a"_s, 1));
    // Most numbers are digits alone: looked at before any replacement.
    if (v.contains(u'I'))
        v = replaceFirst(v, u"ISBN"_s, QString());
    if (v.contains(u'.'))
        v = StringReplace(v, u"."_s, QString());
    if (v.contains(u'-'))
        v = StringReplace(v, u"-"_s, QString());
    v = Trim(strip(v));
    if (Contains(v, u" "_s))
        v = Trim(before(v, u" "_s));
    return v;
}

// Publication statement: a 264 with second indicator "1" (publication) is
// preferred, then 260, then the first other 264 (a copyright date alone must
// not replace place and publisher); among equals the last one wins.
void takeEdition(TCustomNotice &n, ParseState &st, QStringView tag, QChar i2, QStringView d)
{
    int rank = 2;
    if (isTag(tag, u"264"))
        rank = i2 == u'1' ? 3 : 1;
    if (rank > st.editionRank || (rank == st.editionRank && rank != 1)) {
        n.Edition = st.texts.stripped(d);
        st.editionRank = rank;
    }
}

// Whether a result list entry reads the field of the tag: its columns, short
// display and sort values (the first author only, for the group heading).
bool entryField(QStringView tag, bool noAuthorYet)
{
    if (tag.size() < 3)
        return false;
    switch (tag[0].unicode()) {
    case u'0':
        return isTag(tag, u"008") || isTag(tag, u"035") || isTag(tag, u"020");
    case u'1':
        return noAuthorYet;
    case u'2':
        return isTag(tag, u"245") || isTag(tag, u"250") || isTag(tag, u"260") || isTag(tag, u"264");
    case u'3':
        return isTag(tag, u"300");
    case u'4':
        return isTag(tag, u"490");
    case u'5':
        return isTag(tag, u"580") || isTag(tag, u"500") ||
               (tagStarts(tag, u"52") && !isTag(tag, u"520"));
    case u'7':
        return noAuthorYet && (tagStarts(tag, u"70") || tagStarts(tag, u"71"));
    case u'8':
        return isTag(tag, u"830") || (noAuthorYet && (isTag(tag, u"800") || tagStarts(tag, u"81")));
    case u'9':
        return isTag(tag, u"949");
    default:
        return false;
    }
}

} // namespace

void TCustomNotice::LoadNoticeFromMarc(QStringList aSt)
{
    loadFields(std::move(aSt), false, true);
}

void TCustomNotice::LoadEntryFields(QStringList aSt)
{
    loadFields(std::move(aSt), true, true);
}

void TCustomNotice::LoadEntryFields(QStringList aSt, bool linesHoldLineEnds)
{
    loadFields(std::move(aSt), true, linesHoldLineEnds);
}

void TCustomNotice::loadFields(QStringList aSt, bool entryOnly, bool linesHoldLineEnds)
{
    if (DisplayFormat == TFormat::HTML)
        return;
    const QString keptLeader = fLeader;
    // A line that holds line ends of its own is split where it breaks.
    const bool broken = linesHoldLineEnds && std::any_of(aSt.cbegin(), aSt.cend(), holdsLineEnd);
    Clear();
    fTextMARC = broken ? rtl::SplitListText(rtl::ListText(aSt)) : std::move(aSt);

    if (!fTextMARC.isEmpty() && tagStarts(fTextMARC.constFirst(), u"LDR")) {
        fLeader = leaderOfLine(fTextMARC.first());
        fTextMARC.removeFirst();
    } else {
        SetLeader(keptLeader);
    }
    if (!fLeader.isEmpty()) {
        BibLevel = CharAt(fLeader, 8);
        TypeOfRecord = CharAt(fLeader, 7);
    }

    ParseState st;
    for (const QString &line : std::as_const(fTextMARC)) {
        if (line.isEmpty())
            continue;
        const QStringView tag = QStringView(line).left(3);
        if (entryOnly && !entryField(tag, Authors.isEmpty()))
            continue;
        if (isControlTag(tag)) {
            if (isTag(tag, u"008")) {
                // Read in place from the line; the padded copy is made only
                // where the data is short of its 40 characters or is kept.
                QStringView d = lineFrom(line, 4);
                QString padded;
                if (!entryOnly || d.size() < 40) {
                    padded = controlData(line);
                    d = padded;
                }
                // Every position is within the 40 characters.
                Year = st.texts.copy(d.sliced(7, 4));
                // Trimmed in place: a code shorter than its positions is
                // copied once.
                Country = st.texts.copy(rtl::TrimView(d.sliced(15, 3)));
                Lang = st.texts.copy(rtl::TrimView(d.sliced(35, 3)));
                SerialType = d[21];
                if (!entryOnly) {
                    Year2 = st.texts.copy(d.sliced(11, 4));
                    Tag008 = padded;
                }
            } else if (isTag(tag, u"001")) {
                const QString d = controlData(line);
                qsizetype k = 0;
                while (k < d.size() && !(d.at(k) >= u'1' && d.at(k) <= u'9'))
                    ++k;
                BibID = k < d.size() ? d.mid(k) : d;
            } else {
                OtherZones.append(line);
            }
            continue;
        }
        // An indicator (1 or 2), read by the few fields that look at one.
        const auto indicator = [&line](int n) { return CharAt(line, 4 + n); };
        // The field text from its first subfield, read in place: most fields
        // give one value made from it, and each copy of it would cost as much.
        const QStringView d = rtl::TrimView(lineFrom(line, 7));

        if (isTag(tag, u"035")) {
            OvraNumber = st.texts.stripped(d.left(20));
        } else if (isTag(tag, u"020")) {
            const QString isbn = isbnOf(line, st.texts);
            if (!isbn.isEmpty())
                ISBN.append(isbn);
        } else if (isTag(tag, u"022")) {
            QString issn = FoldAccents(GetSubfield(line, u"a"_s, 1));
            issn = Trim(strip(Trim(replaceFirst(issn, u"ISSN"_s, QString()))));
            if (!issn.isEmpty())
                ISSN.append(issn);
        } else if (isTag(tag, u"041")) {
            // The original language: the $h value up to the next subfield.
            if (d.contains(u"$h"))
                LangO = GetSubfield(line, u"h"_s, 1);
        } else if (isTag(tag, u"949")) {
            try {
                LoadItem(d.toString());
            } catch (const std::exception &) {
                // A bad item field does not stop the record.
            }
        } else if (isTag(tag, u"980")) {
            if (indicator(1) == u'2')
                CDU = st.texts.stripped(d);
        } else if (isTag(tag, u"245")) {
            parseTitle(*this, st.texts, indicator(2), d);
        } else if (isTag(tag, u"246")) {
            Title246.append(st.texts.stripped(d));
        } else if (isTag(tag, u"250")) {
            EdNew = st.texts.stripped(d);
        } else if (isTag(tag, u"260") || isTag(tag, u"264")) {
            takeEdition(*this, st, tag, indicator(2), d);
        } else if (isTag(tag, u"300")) {
            if (rtl::IndexOfUnit(d, u'\'') >= 0) {
                QString c = replaceFirst(d.toString(), u" 4'"_s, u" 4°"_s);
                c = replaceFirst(c, u" 8'"_s, u" 8°"_s);
                Collation = strip(c);
            } else {
                Collation = st.texts.stripped(d);
            }
        } else if (isTag(tag, u"362")) {
            Periodicity = st.texts.stripped(d);
        } else if (isTag(tag, u"490") || isTag(tag, u"830")) {
            parseSeries(*this, st, tag, indicator(2), d);
        } else if (isTag(tag, u"500") || (tagStarts(tag, u"52") && !isTag(tag, u"520"))) {
            const QString note = st.texts.stripped(d);
            if (!Notes.contains(note))
                Notes.append(note);
        } else if (isTag(tag, u"520")) {
            Summary = strip(StringReplace(d.toString(), u"?"_s, u" "_s));
        } else if (isTag(tag, u"502")) {
            Thesis = st.texts.stripped(d);
        } else if (isTag(tag, u"504")) {
            Bibliography = st.texts.stripped(d);
        } else if (isTag(tag, u"505")) {
            Content.append(st.texts.stripped(d));
        } else if (isTag(tag, u"580")) {
            InReview = st.texts.stripped(d);
        } else if (isTag(tag, u"773")) {
            ReviewIndex = Trim(replaceFirst(d.toString(), u"$t"_s, QString()));
        } else if (tagStarts(tag, u"70") || tagStarts(tag, u"71") || tagStarts(tag, u"1") ||
                   isTag(tag, u"800") || tagStarts(tag, u"81")) {
            parseAuthor(*this, st.texts, tag, d, !entryOnly);
        } else if (tagStarts(tag, u"6")) {
            parseSubject(*this, tag, d.toString());
        } else {
            OtherZones.append(line);
        }
    }

    if (title.isEmpty())
        title = u"---"_s;
    // The notes joined into one; a single note is that one already.
    if (Notes.size() != 1 || Notes.constFirst().isEmpty()) {
        QString notes;
        for (const QString &note : std::as_const(Notes)) {
            if (note.isEmpty())
                continue;
            notes = notes.isEmpty() ? note : notes + u". - "_s + note;
        }
        Notes = notes.isEmpty() ? QStringList() : QStringList{notes};
    }
    if (BibLevel == u'm' || BibLevel == u'i')
        DocType = TDocType::LIV;
    else if (BibLevel == u's' && SerialType == u'm')
        DocType = TDocType::COL;
    else if (BibLevel == u's' && SerialType == u'p')
        DocType = TDocType::PER;
    else if (BibLevel == u'a')
        DocType = TDocType::ART;
}

// ---------------------------------------------------------------------------
// Descriptive fields to MARC text

void TCustomNotice::LoadMarcFromNotice()
{
    QStringList s;
    const QString blank = u" "_s;

    for (const QString &isbn : std::as_const(ISBN))
        s.append(u"020    $a "_s + Trim(StringReplace(isbn, u"-"_s, QString())));
    for (const QString &issn : std::as_const(ISSN))
        AddFields(s, u"022"_s, blank, blank,
                  u"$a "_s + Trim(replaceFirst(FoldAccents(issn), u"ISSN"_s, QString())));
    if (!LangO.isEmpty())
        AddFields(s, u"041"_s, blank, u"1"_s, u"$a "_s + Lang + u" $h "_s + LangO);
    if (!OvraNumber.isEmpty())
        AddFields(s, u"035"_s, blank, blank, u"$a "_s + OvraNumber);

    bool mainEntry = false;
    for (int j = 0; j < Authors.count(); ++j) {
        const TAuthor *a = Authors.object(j);
        if (!a)
            continue;
        QString value = a->Marc.isEmpty() ? a->Name : a->Marc;
        if (Contains(value, u"$a"_s))
            value = CopyFrom(value, 4);
        QString tag = a->theZone;
        if (!a->Fonction.isEmpty()) {
            value += u" $4 "_s + a->Fonction;
            const bool main = (a->Fonction == u"aut"_s || a->Fonction == u"cre"_s) && j == 0;
            if (!tag.isEmpty())
                tag[0] = main ? u'1' : u'7';
            mainEntry = mainEntry || main;
        }
        if (!mainEntry)
            mainEntry = tag.startsWith(u'1');
        QString i1;
        if (tag.startsWith(u"71"_s) || tag.startsWith(u"11"_s))
            i1 = u"2"_s;
        else
            i1 = Contains(value, u","_s) ? u"1"_s : u"0"_s;
        AddFields(s, tag, i1, blank, u"$a "_s + value);
    }

    QString statement = title;
    if (Contains(statement, u"="_s))
        Add246(statement);
    if (!LevelTitle.isEmpty())
        statement += u". $n "_s + LevelNumber + u", $p "_s + LevelTitle;
    if (!Responsability.isEmpty()) {
        if (!statement.isEmpty())
            statement += u" / $c "_s;
        statement += Responsability;
    }
    QString nonfiling = GetNonfilingArticle(statement, Lang).count;
    if (nonfiling.isEmpty())
        nonfiling = u"0"_s;
    TitleTri = quint8(rtl::StrToIntDef(nonfiling, 0));
    AddFields(s, u"245"_s, mainEntry ? u"1"_s : u"0"_s, nonfiling.left(1),
              MarcTagged(s, statement, 245));

    AddFields(s, u"250"_s, blank, blank, MarcTagged(s, EdNew, 250));
    AddFields(s, u"264"_s, blank, blank,
              MarcTagged(s, replaceFirst(Edition, u"© "_s, QString()), 264));
    AddFields(s, u"300"_s, blank, blank,
              MarcTagged(s, replaceFirst(Collation, u"+"_s, u"+ $e"_s), 300));
    AddFields(s, u"362"_s, u"0"_s, blank, MarcTagged(s, Periodicity, 362));

    for (auto &entry : Series) {
        TSerie *serie = entry.object.get();
        if (!serie)
            continue;
        QString text = serie->Name490;
        if (!serie->NumberString.isEmpty())
            text += u" ; "_s + serie->NumberString;
        if (Contains(text, u";"_s) && Display830) {
            AddFields(s, u"490"_s, u"1"_s, blank, MarcTagged(s, text, 490));
        } else {
            AddFields(s, u"490"_s, u"0"_s, blank, MarcTagged(s, text, 490));
            serie->Name830.clear();
        }
        if (!serie->Name830.isEmpty() && Display830) {
            serie->Tri = GetNonfilingArticle(serie->Name830, Lang).count;
            QString t = serie->Name830;
            if (!serie->UnderSerie.isEmpty())
                t += u". $p "_s + serie->UnderSerie;
            if (!serie->NumberInt.isEmpty())
                t += u" ; "_s + serie->NumberInt;
            if (!serie->Tri.isEmpty())
                AddFields(s, u"830"_s, blank, serie->Tri.left(1), MarcTagged(s, t, 830));
        }
    }

    Notes = Notes.join(u". - "_s).split(u". - "_s);
    for (QString &note : Notes) {
        const QString folded = FoldAccents(note);
        if (Contains(folded, u"BIBLIOGR."_s) || folded.endsWith(u"BIBLIOGR"_s)) {
            Bibliography = note;
            note.clear();
        }
    }
    for (const QString &note : std::as_const(Notes)) {
        if (Trim(note).isEmpty())
            continue;
        const bool biographical = note.startsWith(u"Biogr."_s) || note.startsWith(u"Filmogr"_s) ||
                                  note.startsWith(u"Chronol."_s);
        AddFields(s, biographical ? u"504"_s : u"500"_s, blank, blank, u"$a "_s + note);
    }
    AddFields(s, u"502"_s, blank, blank, u"$a "_s + Thesis);
    AddFields(s, u"504"_s, blank, blank, u"$a "_s + Bibliography);
    for (const QString &c : std::as_const(Content))
        AddFields(s, u"505"_s, u"0"_s, blank, u"$a "_s + c);
    if (!Trim(Summary).isEmpty())
        AddFields(s, u"520"_s, u"8"_s, blank,
                  u"$a "_s + Summary + u" $9 "_s + LocationCode + u"/"_s +
                      rtl::FormatDateTime(u"mm.yyyy"_s, Clock::now()));
    if (!ReviewIndex.isEmpty())
        AddFields(s, u"773"_s, u"1"_s, blank, u"$t "_s + ReviewIndex);
    if (!InReview.isEmpty()) {
        if (FoldAccents(InReview).startsWith(u"IN : "_s))
            InReview = CopyFrom(InReview, 5);
        if (Contains(InReview, u". - Bibliogr"_s)) {
            InReview = Trim(before(InReview, u". - Bibliogr"_s));
            AddFields(s, u"504"_s, blank, blank, u"$a Bibliogr."_s);
        }
        AddFields(s, u"580"_s, blank, blank, u"$a In : "_s + Trim(InReview));
    }
    for (const auto &entry : Mats) {
        const TMat *mat = entry.object.get();
        if (!mat)
            continue;
        const QString value =
            Contains(mat->MarcDisplay, u"$a"_s) ? mat->MarcDisplay : u"$a "_s + mat->MarcDisplay;
        AddFields(s, mat->theZone, blank, u"7"_s, value);
    }
    s.append(OtherZones);

    for (QString &line : s)
        line = StringReplace(line, u".. -"_s, u". -"_s);
    fTextMARC = s;
}

// ---------------------------------------------------------------------------
// 008

QString TCustomNotice::SetTag008FromNotice()
{
    QString d(40, u' ');
    place(d, 15, u"xx"_s);
    d[39] = u'd';
    place(d, 0, rtl::FormatDateTime(u"yymmdd"_s, DateNew));
    if (!Trim(Content008).isEmpty())
        place(d, 24, Content008);
    if (!Trim(Illustration).isEmpty())
        place(d, 18, Illustration);
    d[6] = (DateType.isNull() || DateType == u' ') ? u's' : DateType;

    const Years years = ExtractYears(Edition);
    if (years.year1.size() == 4)
        Year = years.year1;
    if (NormalizeForComparison(Year) == u"S D"_s)
        Year = u"    "_s;
    if (years.year2.size() == 4)
        Year2 = years.year2;
    if (Year.size() == 4)
        place(d, 7, Year);
    if (Year == u"    "_s)
        d[6] = u'q';
    if (!Trim(Year2).isEmpty()) {
        place(d, 11, Year2);
        d[6] = u'm';
    }
    const QString lang = Trim(Lang);
    place(d, 35, lang.size() <= 3 ? lang : u"mul"_s);
    if (!Country.isEmpty())
        place(d, 15, Country);

    // The leader is written by position: a short one is padded first.
    if (fLeader.size() < 24)
        fLeader = fLeader.leftJustified(24, u' ');
    if (BibLevel != u' ' && !BibLevel.isNull())
        fLeader[7] = BibLevel;
    if (TypeOfRecord != u' ' && !TypeOfRecord.isNull())
        fLeader[6] = TypeOfRecord;
    // Line by line: the mark holds no line end, and a record of megabytes is
    // not joined again for it.
    d[24] = std::any_of(fTextMARC.cbegin(), fTextMARC.cend(),
                        [](const QString &line) { return Contains(line, u"502    $a"_s); })
                ? u'm'
                : u' ';
    Tag008 = d;
    return d;
}

// ---------------------------------------------------------------------------
// ISBD display

namespace {

// Removes each "$x" followed by a blank, from the start of the line up to the
// first "$" that is not; false when such a "$" stopped it.
bool dropLeadingMarks(QString &line)
{
    qsizetype p = line.indexOf(u'$');
    if (p < 0)
        return true;
    QString kept;
    qsizetype from = 0;
    for (; p >= 0; p = line.indexOf(u'$', p + 2)) {
        if (p + 2 >= line.size() || line.at(p + 2) != u' ')
            break;
        kept += QStringView(line).sliced(from, p - from);
        from = p + 2;
    }
    if (from > 0) {
        kept += QStringView(line).sliced(from);
        line = std::move(kept);
    }
    return p < 0;
}

} // namespace

void TCustomNotice::LoadTextISBD(TDisplayMode aDisplay)
{
    Q_UNUSED(aDisplay); // the detail level is the record's DisplayMode
    const bool full = DisplayMode == TDisplayMode::Full;
    const bool low = DisplayMode == TDisplayMode::Low;
    QStringList &d = fTextISBD;
    d = QStringList{QString()};

    const auto add = [&d](qsizetype index, const QString &text) {
        if (index >= d.size())
            return;
        const QString t = JoinLines(Trim(text), u";"_s);
        if (t.isEmpty())
            return;
        d[index] = d.at(index).isEmpty() ? t : JoinIsbdAreas(d.at(index), t);
    };

    qsizetype L = 0;
    for (const auto &entry : Authors) {
        if (entry.object && entry.object->theZone.startsWith(u'1')) {
            add(0, entry.object->Name);
            d.append(QString());
            L = 1;
            break;
        }
    }

    QString statement = title;
    if (!LevelTitle.isEmpty())
        statement += u". "_s + LevelNumber + u". "_s + LevelTitle;
    if (!Responsability.isEmpty())
        statement += u" / "_s + Responsability;
    add(L, statement);
    if (full)
        add(L, EdNew);
    add(L, Edition);
    add(L, InReview);
    add(L, ReviewIndex);
    if (!low) {
        add(L, Collation);
        for (const auto &entry : Series) {
            const TSerie *serie = entry.object.get();
            if (!serie)
                continue;
            QString t = u"("_s + AppendWithPeriod(serie->Name490, serie->UnderSerie);
            if (!serie->NumberString.isEmpty())
                t += u" ; "_s + serie->NumberString;
            add(L, t + u")"_s);
        }
    }

    if (full) {
        d.append(QString());
        d.append(QString());
        QString notes = StringReplace(Notes.join(u". - "_s), u". - . -"_s, QString());
        notes = Trim(notes);
        Notes = notes.isEmpty() ? QStringList() : QStringList{notes};
        add(L + 2, notes);
        add(L + 2, Bibliography);
        // The subjects get a line of their own only after notes or standard
        // numbers; a bibliography alone does not move them.
        bool notesOrNumbers = !notes.isEmpty();
        if (!ISBN.isEmpty()) {
            // Every ISBN of the record is shown, each hyphenated.
            for (const QString &isbn : std::as_const(ISBN)) {
                QString v = Trim(before(before(isbn, u"("_s), u":"_s));
                if (!Contains(v, u"-"_s))
                    v = HyphenateISBN(v);
                add(L + 2, u"ISBN "_s + v);
                notesOrNumbers = true;
            }
        } else {
            for (const QString &issn : std::as_const(ISSN)) {
                add(L + 2, u"ISSN "_s + issn);
                notesOrNumbers = true;
            }
        }
        qsizetype subjects = L + 2;
        if (notesOrNumbers) {
            d.append(QString());
            d.append(QString());
            subjects = L + 4;
        }
        add(subjects, Mats.lines().join(u" ; "_s));
    }

    // Subfield marks that are left in the values go ("$a " -> " "), up to the
    // first "$" of the display that is not a mark. One pass: removing a mark
    // leaves a blank where it stood, so the next "$" can only come later.
    for (QString &line : d) {
        if (!dropLeadingMarks(line))
            break;
    }
}

// ---------------------------------------------------------------------------
// HTML view

namespace {

const QString kFont = u"<font face=\"Arial Unicode MS\" size=\"2\">"_s;
const QString kPlainOpen = u"<td valign=\"top\" dir=\"ltr\">"_s + kFont;
const QString kHeadingOpen =
    u"<td valign=\"top\"><font face=\"Arial Unicode MS\" size=\"2\" color=\"#800000\"><b>"_s;
const QString kHostOpen =
    u"<td valign=\"top\"><font face=\"Arial Unicode MS\" size=\"2\" color=\"#008000\"><b>"_s;

enum class LineClass { Plain, Heading, Host };

LineClass classOf(const QString &line)
{
    const QString tag = tagOf(line);
    static const QStringList headings{u"700"_s, u"710"_s, u"711"_s, u"780"_s,
                                      u"785"_s, u"787"_s, u"830"_s};
    if (tag.startsWith(u'1') || (tag.startsWith(u'4') && !tag.startsWith(u"49"_s)) ||
        headings.contains(tag) ||
        (tag == u"880"_s && (CharAt(line, 11) == u'1' || CharAt(line, 11) == u'7')))
        return LineClass::Heading;
    if (tag == u"773"_s)
        return LineClass::Host;
    return LineClass::Plain;
}

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

bool isWebAddress(const QString &address)
{
    const QString a = rtl::LowerCase(address);
    return a.startsWith(u"http://"_s) || a.startsWith(u"https://"_s);
}

// Appends text[from, to) escaped for HTML, a run at a time.
void appendEscaped(QString &out, const QString &text, qsizetype from, qsizetype to)
{
    qsizetype run = from;
    for (qsizetype i = from; i < to; ++i) {
        QLatin1StringView reference;
        switch (text.at(i).unicode()) {
        case u'<':
            reference = QLatin1StringView("&lt;");
            break;
        case u'>':
            reference = QLatin1StringView("&gt;");
            break;
        case u'&':
            reference = QLatin1StringView("&amp;");
            break;
        case u'"':
            reference = QLatin1StringView("&quot;");
            break;
        default:
            continue;
        }
        out.append(QStringView(text).sliced(run, i - run));
        out.append(reference);
        run = i + 1;
    }
    out.append(QStringView(text).sliced(run, to - run));
}

// The subfield text of a line as HTML: subfield marks coloured, record text
// escaped, and the web address [linkFrom, linkFrom + linkLength) (0-based in
// text) made a link.
QString subfieldHtml(const QString &text, const QString &markOpen, qsizetype linkFrom,
                     qsizetype linkLength)
{
    static const QString markClose = u"</font>"_s;
    QString out;
    out.reserve(text.size() + text.size() / 4);
    qsizetype run = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (linkLength > 0 && i == linkFrom) {
            appendEscaped(out, text, run, i);
            const QString address = esc(text.mid(linkFrom, linkLength));
            out += u"<a href=\""_s + address + u"\" target=\"_blank\">"_s + address + u"</a>"_s;
            i += linkLength;
            run = i;
        } else if (text.at(i) == u'$' && i + 1 < text.size()) {
            appendEscaped(out, text, run, i);
            out += markOpen;
            appendEscaped(out, text, i, i + 2);
            out += markClose;
            i += 2;
            run = i;
        } else {
            ++i;
        }
    }
    appendEscaped(out, text, run, text.size());
    return out;
}

} // namespace

QString TCustomNotice::CutText(const QString &text, qsizetype length)
{
    if (length >= text.size())
        return text;
    // No half of a surrogate pair at the cut.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString TCustomNotice::CutNotice(qsizetype length)
{
    return u"The record is cut: it has %1 characters, more than any record may hold; its first "
           u"%2 are shown."_s.arg(length)
               .arg(MaxDisplayedText);
}

void TCustomNotice::MarcToHtm(QStringList &Source, QString &sOut, bool withFixedFields,
                              bool LeaderInside)
{
    for (QString &line : Source) {
        line = StringReplace(line, u"\u00C2\u0098"_s, u"{"_s);
        line = StringReplace(line, u"\u00C2\u009C"_s, u"}"_s);
    }
    try {
        if (withFixedFields) {
            for (qsizetype i = 0; i < Source.size(); ++i) {
                if (Source.at(i).startsWith(u"LDR"_s)) {
                    fLeader = leaderOfLine(Source.at(i));
                    Source.removeAt(i);
                    break;
                }
            }
            fTextMARC = Source;
            if (LeaderInside && !fLeader.isEmpty())
                Source.prepend(u"LDR "_s + fLeader);
            qsizetype at = 0;
            while (at < fTextMARC.size() && tagOf(fTextMARC.at(at)) != u"008"_s)
                ++at;
            if (at < fTextMARC.size()) {
                const QString f = controlData(fTextMARC.at(at));
                const QString cellOpen = u"<td valign=\"top\" bgcolor=\"#66CCCC\">"_s + kFont;
                const auto cell = [&](const QString &label, const QString &value) {
                    return cellOpen + label + u"<b>"_s + esc(value) + u"</b></font></td>"_s;
                };
                sOut += u"<table border=\"1\" cellspacing=\"0\" bordercolordark=\"white\" "
                        u"bordercolorlight=\"navy\">"_s;
                sOut += cell(u"Date1: "_s, Copy(f, 8, 4)) + cell(u"Date2: "_s, Copy(f, 12, 4)) +
                        cell(u"Date tp/PubStat: "_s, Copy(f, 7, 1)) + cellOpen +
                        u"&nbsp;</font></td>"_s;
                sOut += u"<tr>"_s + cell(u"Pl Pub: "_s, Copy(f, 16, 3)) +
                        cell(u"Lang: "_s, Copy(f, 36, 3)) + cell(u"Type: "_s, Copy(fLeader, 7, 1)) +
                        cell(u"Bib Level: "_s, Copy(fLeader, 8, 1));
                sOut += u"<tr>"_s + cell(u"Enc Lvl: "_s, Copy(fLeader, 18, 1)) +
                        cell(u"Festschr.: "_s, Copy(f, 31, 1)) +
                        cell(u"Conf pub: "_s, Copy(f, 30, 1)) +
                        cell(u"Contents: "_s, Copy(f, 25, 4)) + u"<tr>"_s;
                if (!LeaderInside)
                    sOut += u"<td valign=\"top\" bgcolor=\"#CCCCCC\" colspan=\"4\">"_s + kFont +
                            u"LDR <b>"_s + esc(fLeader) + u"</b></font></td><tr>"_s;
                sOut += u"</table><br/>"_s;
            }
        }

        sOut += u"<table border=\"1\" cellspacing=\"0\" bordercolordark=\"white\" "
                u"bordercolorlight=\"silver\">"_s;
        // A record longer than any record may be is shown up to there, and
        // said to be cut; its text itself stays whole.
        qsizetype left = MaxDisplayedText;
        qsizetype total = 0;
        for (const QString &line : std::as_const(Source))
            total += line.size();
        for (const QString &whole : std::as_const(Source)) {
            if (left <= 0)
                break;
            const QString line = whole.size() > left ? CutText(whole, left) : whole;
            left -= whole.size();
            if (Trim(line).isEmpty())
                continue;
            const QString tag = tagOf(line);
            const LineClass cls = classOf(line);
            const QString open = cls == LineClass::Heading ? kHeadingOpen
                                 : cls == LineClass::Host  ? kHostOpen
                                                           : kPlainOpen;
            const QString close =
                cls == LineClass::Plain ? u"</font></td>"_s : u"</b></font></td>"_s;
            const QString markOpen = Contains(line, u"VIRTUAITEM"_s) ? u"<font color=\"red\">"_s
                                                                     : u"<font color=\"blue\">"_s;
            sOut += open + esc(tag) + close;

            if (rtl::CompareStr(tag, u"008"_s) > 0 && !tag.startsWith(u'L')) {
                for (qsizetype k : {5, 6}) {
                    const QChar c = CharAt(line, k);
                    sOut += open + (c == u' ' ? u"&nbsp;"_s : esc(QString(c))) + close;
                }
                const QString text = CopyFrom(line, 8);
                qsizetype linkFrom = -1;
                qsizetype linkLength = 0;
                QString address;
                if (tag == u"856"_s)
                    address = GetSubfield(line, u"u"_s, 1);
                else if (tag == u"024"_s && Contains(FoldAccents(line), u"HTTP"_s))
                    address = GetSubfield(line, u"a"_s, 1);
                if (!address.isEmpty() && isWebAddress(address)) {
                    linkFrom = text.indexOf(address);
                    if (linkFrom >= 0)
                        linkLength = address.size();
                }
                const QString html = subfieldHtml(text, markOpen, linkFrom, linkLength);
                if (line.contains(QChar(0x200F)))
                    sOut +=
                        u"<TD valign=\"top\" dir=\"rtl\">"_s + kFont + html + u"</font></TD><tr>"_s;
                else
                    sOut += open + html + close + u"<tr>"_s;
            } else {
                const QString empty = kPlainOpen + u"&nbsp;</font></td>"_s;
                QString text;
                if (tag == u"LDR"_s)
                    text = leaderOfLine(line);
                else if (tag == u"008"_s)
                    text = controlData(line);
                else
                    text = Trim(CopyFrom(line, 4));
                text = esc(text);
                if (tag == u"LDR"_s || tag == u"008"_s)
                    text = StringReplace(text, u" "_s, u"&nbsp;"_s);
                sOut += empty + empty + kPlainOpen + text + u"</font></td><tr>"_s;
            }
        }
        sOut += u"</table>"_s;
        if (total > MaxDisplayedText)
            sOut += u"<p>"_s + kFont + u"<b>"_s + esc(CutNotice(total)) + u"</b></font></p>"_s;
        sOut += u"<br><br>"_s;
    } catch (const std::exception &e) {
        ShowMessage(u"HTML Parsing error "_s + QString::fromUtf8(e.what()) + u"\r\n"_s + sOut);
    }
}

// ---------------------------------------------------------------------------
// Host item entry

void TCustomNotice::Build_773_g()
{
    QString host = ReviewIndex.isEmpty() ? InReview : ReviewIndex;
    if (host.startsWith(u"In: "_s))
        host = Trim(CopyFrom(host, 5));
    else if (host.startsWith(u"In : "_s))
        host = Trim(CopyFrom(host, 6));
    if (InReview.isEmpty() && !ReviewIndex.isEmpty())
        InReview = ReviewIndex;

    qsizetype yearPos = 0;
    const int thisYear = Clock::now().date().year();
    for (int y = 1700; y <= thisYear; ++y) {
        const qsizetype at = Pos(QString::number(y), InReview);
        if (at > 0) {
            Year = QString::number(y);
            yearPos = at;
            break;
        }
    }

    const QString foldedHost = FoldAccents(host);
    bool listed = false;
    for (const QString &r : std::as_const(Reviews)) {
        const QString fr = FoldAccents(r);
        if (!fr.isEmpty() && foldedHost.startsWith(fr)) {
            host = r;
            listed = true;
            break;
        }
    }
    if (!listed) {
        host = Trim(before(host, u","_s));
        const QString fh = FoldAccents(host);
        for (const QString &r : std::as_const(Reviews)) {
            if (!fh.isEmpty() && FoldAccents(r).startsWith(fh)) {
                host = r;
                break;
            }
        }
    }

    // Pages follow "P." (or "S." in German) in the host text.
    const QString folded = noticetext::foldKeepingPositions(InReview);
    qsizetype mark = Pos(u"P."_s, folded);
    if (mark == 0)
        mark = Pos(u"S."_s, folded);
    QString pages;
    if (mark > 0)
        pages = FirstNumber(CopyFrom(InReview, mark + 2));
    const qsizetype afterYear = yearPos > 0 ? yearPos + 4 : 1;
    QString number;
    if (!pages.isEmpty() && mark >= afterYear)
        number = FirstNumber(Copy(InReview, afterYear, mark - afterYear));
    else if (pages.isEmpty())
        number = FirstNumber(Trim(CopyFrom(InReview, afterYear + 1)));
    if (number.isEmpty())
        number = InReviewNumber;

    if (Contains(host, u"/"_s) && !CDU.isEmpty())
        host = Trim(before(host, u"/"_s));
    if (!Year.isEmpty()) {
        host += u" $g "_s + Year;
        if (!number.isEmpty())
            host += u"/"_s + number;
        if (!pages.isEmpty())
            host += u"/"_s + pages;
    }
    if (Contains(host, u"$g"_s) && Contains(host, u". - "_s))
        host = before(host, u". - "_s) + u" "_s + CopyFrom(host, Pos(u"$g"_s, host));
    ReviewIndex = Trim(host);
}
