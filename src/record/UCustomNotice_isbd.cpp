// ISBD punctuation and heading rules of the record object: ISBD-punctuated
// text to subfields, series statements, varying titles, title indicators,
// end punctuation and the meeting / corporate body heading rules.

#include "record/UCustomNotice.h"

#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/UCustomNotice_text.h"
#include "record/nubUtils.h"

#include <QStringList>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;
using noticetext::foldKeepingPositions;
using noticetext::isDigit;
using noticetext::tagOf;
using rtl::CharAt;
using rtl::Contains;
using rtl::Copy;
using rtl::CopyFrom;
using rtl::Pos;
using rtl::StringReplace;
using rtl::Trim;

namespace {

// The punctuation mark at p is followed by a blank and then by some text: the
// mark separates two ISBD elements rather than sitting inside a word.
bool markBeforeElement(const QString &t, qsizetype p)
{
    // p is the 1-based position of the mark, as rtl::Pos gives it. In "Titre / Auteur" the slash
    // is at 7, a blank is at 8 and "Auteur" follows, so the result is true; "Titre /" gives false.
    return p < t.size() && CharAt(t, p + 1) == u' ' && !Trim(CopyFrom(t, p + 2)).isEmpty();
}

// Inserts " $" and the code right after the character at p; when that
// character is directly followed by text, a blank follows the code so the
// value stays separate from it. Returns the number of characters inserted.
qsizetype insertCodeAfter(QString &t, qsizetype p, QChar code)
{
    // Example: t = "$a Titre :sous" with p on ":" gives "$a Titre : $b sous" and returns 4; the
    // caller adds that to its position so the inserted text is skipped.
    QString ins = u" $"_s + code;
    if (p < t.size() && CharAt(t, p + 1) != u' ')
        ins += u' ';
    rtl::Insert(ins, t, p + 1);
    return ins.size();
}

// First letter put in upper case, a to z only.
QString upperFirstAsciiLetter(QString t)
{
    // Shifts by 32, the distance between ASCII lower and upper case; an accented first letter
    // stays as it is.
    if (!t.isEmpty() && t.at(0) >= u'a' && t.at(0) <= u'z')
        t[0] = QChar(t.at(0).unicode() - 32);
    return t;
}

// Drops a leading "L'" or a first word that is one of the given articles
// (compared accent-folded). Returns whether something was dropped.
bool dropLeadingArticle(QString &t, const QStringList &articles)
{
    // The "L'" test is case-sensitive, and CopyFrom is 1-based, so its two characters go.
    if (t.startsWith(u"L'"_s)) {
        t = CopyFrom(t, 3);
        return true;
    }
    const qsizetype blank = Pos(u" "_s, t);
    // A one-word title has no blank and is never cut, even when that word is an article.
    if (blank == 0)
        return false;
    // The first word is compared against the list after FoldAccents, and the blank after it goes
    // with it.
    if (articles.contains(FoldAccents(Copy(t, 1, blank - 1)))) {
        t = CopyFrom(t, blank + 1);
        return true;
    }
    return false;
}

// Built once on first use. Besides the words of the removal list, it holds UNA, EIN, EINER, EINE,
// EINES and I.
const QStringList &articles246()
{
    static const QStringList list{u"LE"_s,   u"LA"_s,    u"LES"_s, u"UN"_s,  u"UNE"_s, u"DES"_s,
                                  u"DER"_s,  u"DIE"_s,   u"DAS"_s, u"UNA"_s, u"EIN"_s, u"EINER"_s,
                                  u"EINE"_s, u"EINES"_s, u"THE"_s, u"I"_s};
    return list;
}

// Used by RemoveArticleFrom246; it is shorter than the 246 list.
const QStringList &articlesRemoved()
{
    static const QStringList list{u"LE"_s,  u"LA"_s,  u"LES"_s, u"UN"_s,  u"UNE"_s,
                                  u"DES"_s, u"DER"_s, u"DIE"_s, u"DAS"_s, u"THE"_s};
    return list;
}

bool isTitleTag(int tag)
{
    return tag == 245;
}

bool isSeriesTag(int tag)
{
    return tag == 490 || tag == 830;
}

// Series numbering: ";" of a 490 or 830 becomes "$v"; for 830 the volume word
// goes, a "." introduces a part title and the number keeps its digits.
// Returns the position after which the examination goes on.
qsizetype applySeriesRule(QString &t, qsizetype i, int tag)
{
    // a number written right after the semicolon still gets its blank
    t.replace(i - 1, 1, CharAt(t, i + 1) == u' ' ? u"$v"_s : u"$v "_s);
    // i is the 1-based position of the semicolon, which the line above has already turned into
    // "$v": "Collection ;12" and "Collection ; 12" both become "Collection $v 12".
    if (tag == 830) {
        static const QStringList words{u"T."_s,     u"VOL."_s, u"BD."_s, u"TOME"_s, u"BAND"_s,
                                       u"VOLUME"_s, u"NO."_s,  u"NO "_s, u"N° "_s,  u"NR."_s};
        // The folded copy keeps every character in its place, so positions found in it apply to t;
        // the earliest volume word is taken.
        const QString folded = foldKeepingPositions(t);
        qsizetype first = 0;
        for (const QString &w : words) {
            const qsizetype p = Pos(w, folded);
            if (p > 0 && (first == 0 || p < first))
                first = p;
        }
        const qsizetype v = Pos(u"$v"_s, t);
        // Only a volume word after "$v" is removed, from its start up to but not including the
        // next "." or blank: "Série $v vol. 3" loses "vol" and becomes "Série $v . 3".
        if (first > 0 && v > 0 && first > v) {
            qsizetype end = first;
            while (end <= t.size() && t.at(end - 1) != u'.' && t.at(end - 1) != u' ')
                ++end;
            rtl::Delete(t, first, end - first);
        }
        // A "." introduces a part title; one followed by the next subfield
        // would give an empty $p.
        const qsizetype dot = Pos(u"."_s, t);
        const bool partTitleFollows = !Trim(CopyFrom(t, dot + 1)).startsWith(u'$');
        // Continuing the example: "Série $v . 3" gets " $p" after the dot, then the $v segment
        // keeps only blanks and digits up to the next "."; the replacements below fold "$v . $p"
        // back, giving "Série $v 3".
        if (dot > 0 && dot < t.size() && !Contains(t, u"$p"_s) && partTitleFollows) {
            rtl::Insert(u" $p"_s, t, dot + 1);
            const qsizetype vv = Pos(u"$v"_s, t);
            if (vv > 0) {
                const QString after = CopyFrom(t, vv + 2);
                const qsizetype stop = Pos(u"."_s, after);
                const qsizetype segLen = stop > 0 ? stop - 1 : after.size();
                QString kept;
                for (QChar c : Copy(after, 1, segLen))
                    if (c == u' ' || isDigit(c))
                        kept += c;
                t = Copy(t, 1, vv + 1) + kept + CopyFrom(after, segLen + 1);
            }
        }
    }
    t = noticetext::collapseBlanks(t);
    t = StringReplace(t, u"$v  . $p"_s, u"$v"_s, rtl::ReplaceFirst);
    t = StringReplace(t, u"$v . $p"_s, u"$v"_s, rtl::ReplaceFirst);
    // The examination resumes after the first "." of the result. With none, as in "Série $v 3", 0
    // makes the caller's loop start again at the first character.
    return Pos(u"."_s, t);
}

// 245 with "$h" after "$b": the subfields are put in the order a, h, b, c,
// then the others.
QString reorderTitleSubfields(const QString &t)
{
    // Splitting on "$" drops whatever stands before the first "$"; a text starting with "$a" loses
    // only an empty piece.
    QStringList pieces = t.split(u'$');
    pieces.removeFirst();
    for (QString &p : pieces) {
        p = Trim(p);
        // A trailing "/" or ":" is dropped because the joints below put the ISBD punctuation back.
        if (p.endsWith(u'/') || p.endsWith(u':'))
            p = Trim(p.left(p.size() - 1));
    }
    auto takeLast = [&pieces](QChar code) -> QString {
        for (qsizetype i = pieces.size() - 1; i >= 0; --i)
            if (!pieces.at(i).isEmpty() && pieces.at(i).at(0) == code)
                return pieces.takeAt(i);
        return {};
    };
    QString out;
    // Example: "$a Titre : $b sous-titre $h [Texte] / $c Auteur" gives "$a Titre $h [Texte] : $b
    // sous-titre / $c Auteur". When a code repeats, its last piece is taken.
    const QString a = takeLast(u'a');
    if (!a.isEmpty())
        out = u"$"_s + a;
    const struct
    {
        QChar code;
        const char16_t *joint;
    } order[] = {{u'h', u" $"}, {u'b', u" : $"}, {u'c', u" / $"}};
    for (const auto &o : order) {
        const QString p = takeLast(o.code);
        if (!p.isEmpty())
            out += QString::fromUtf16(o.joint) + p;
    }
    // Pieces of any other code follow, last first.
    for (qsizetype i = pieces.size() - 1; i >= 0; --i)
        out += u" $"_s + pieces.at(i);
    return Trim(out);
}

// The general material designation of a 245: the bracketed text at i,
// looked up in the record's designation lists. Returns the number of
// characters inserted before i.
qsizetype applyMaterialDesignation(const TCustomNotice &notice, QStringList &s, QString &t,
                                   qsizetype i)
{
    // i is the 1-based position of "[" and close that of the next "]"; without a "]" nothing
    // changes.
    const qsizetype close = Pos(u"]"_s, t, i);
    if (close == 0)
        return 0;
    const QString bracketed = Copy(t, i, close - i + 1);
    // The bracketed text, brackets included, must match a DocTypeList entry exactly.
    const qsizetype listed = notice.DocTypeList.indexOf(bracketed);
    if (listed >= 0) {
        qsizetype inserted = 0;
        if (!Contains(t, u"$h"_s)) {
            // " $h" goes in before the character ahead of "[", normally a blank: "Titre [Texte]"
            // becomes "Titre $h [Texte]", and the 3 returned keep the caller on the "[".
            rtl::Insert(u" $h"_s, t, i - 1);
            inserted = 3;
            t = StringReplace(t, u":$b $h"_s, u" $h"_s);
        }
        // The 007 code sits at the same index in DocTypeCode; an 007 line is added only when the
        // lines hold none yet.
        const QString code =
            listed < notice.DocTypeCode.size() ? notice.DocTypeCode.at(listed) : QString();
        const bool has007 = std::any_of(s.cbegin(), s.cend(),
                                        [](const QString &l) { return l.startsWith(u"007 "_s); });
        if (!code.isEmpty() && !has007)
            s.append(u"007 "_s + code + u"|"_s);
        return inserted;
    }
    if (Contains(t, u"$h"_s))
        return 0;
    // An unlisted designation is looked up by its accent-folded form as a "KEY=value" line of
    // DocTypeSource. A match with a value replaces the whole bracketed text with "$h value"; an
    // empty value leaves it.
    const QString key = FoldAccents(bracketed);
    for (const QString &line : notice.DocTypeSource) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq) != key)
            continue;
        const QString value = line.mid(eq + 1);
        if (value.isEmpty())
            return 0;
        const QString replacement = u"$h "_s + value;
        t.replace(i - 1, bracketed.size(), replacement);
        t = StringReplace(t, u": $b $h"_s, u" $h"_s);
        return 0;
    }
    return 0;
}

// Any 1XX heading is a main entry, wherever it stands in the record.
bool hasMainEntry(const QStringList &lines)
{
    // Any line starting with "1" and two digits counts.
    for (const QString &line : lines)
        if (line.size() >= 3 && line.at(0) == u'1' && isDigit(line.at(1)) && isDigit(line.at(2)))
            return true;
    return false;
}

} // namespace

QString TCustomNotice::MarcTagged(QStringList &s, const QString &aSt, int aTag)
{
    // 250: "2e éd. / revue par X" gives "$a 2e éd. / $c revue par X"; the "$c " goes after the
    // blank that follows the slash.
    if (aTag == 250) {
        QString t = u"$a "_s + aSt;
        const qsizetype slash = Pos(u"/"_s, t);
        if (slash > 0 && markBeforeElement(t, slash))
            rtl::Insert(u"$c "_s, t, slash + 2);
        return t;
    }
    // For every tag other than 250, an empty input gives an empty result.
    if (aSt.isEmpty())
        return {};
    // A title made of digits alone ("1984") stays a title.
    if (!isTitleTag(aTag) && !Contains(aSt, u","_s) && !Contains(aSt, u":"_s) && IsNumber(aSt))
        return u"$c "_s + aSt;

    QString t = u"$a "_s + aSt;
    try {
        if (aTag == 260 || aTag == 264) {
            // For 260 and 264, the last comma, a final one ignored, is taken as a 1-based position
            // (0 when none): "$a Paris : Gallimard, 1990" gets "$c " before "1990".
            const qsizetype comma = t.left(t.size() - 1).lastIndexOf(u',') + 1;
            if (comma > 0 && markBeforeElement(t, comma))
                rtl::Insert(u"$c "_s, t, comma + 2);
            // Without a colon the first code becomes $b. With one, the loop below adds $b after
            // the colon, so the example ends as "$a Paris : $b Gallimard, $c 1990".
            if (!Contains(t, u":"_s))
                t = StringReplace(t, u"$a"_s, u"$b"_s, rtl::ReplaceFirst);
        }

        qsizetype i = 1;
        // i is the 1-based position of c; each branch adds the length of what it inserted, so the
        // next pass starts after the new code.
        while (i < t.size()) {
            const QChar c = t.at(i - 1);
            if (c == u'/') {
                // In a title, the first "/" that separates two elements opens $c, only once.
                if (isTitleTag(aTag) && !Contains(t, u"$c"_s) && markBeforeElement(t, i))
                    i += insertCodeAfter(t, i, u'c');
            } else if (c == u'+') {
                if (aTag == 300 && !Contains(t, u"$e"_s))
                    i += insertCodeAfter(t, i, u'e');
            } else if (c == u':') {
                if (isTitleTag(aTag)) {
                    // In a title, a colon opens $b only once and only before the first "/", so a
                    // colon inside the responsibility stays plain. Other tags, series excepted,
                    // get $b at every colon.
                    const qsizetype slash = Pos(u"/"_s, t);
                    if (!Contains(t, u"$b"_s) && !(slash > 0 && slash <= i))
                        i += insertCodeAfter(t, i, u'b');
                } else if (!isSeriesTag(aTag)) {
                    i += insertCodeAfter(t, i, u'b');
                }
            } else if (c == u'[') {
                if (isTitleTag(aTag))
                    i += applyMaterialDesignation(*this, s, t, i);
            } else if (c == u';') {
                // A semicolon glued to the word before it gets a blank in front, and i moves by
                // one to stay on the semicolon.
                if (i > 1 && t.at(i - 2) != u' ') {
                    rtl::Insert(u" "_s, t, i);
                    ++i; // the same semicolon, one place further on
                }
                // In 300 the first semicolon opens $c; series tags go to the series rule, which
                // returns a new position; other non-title tags open a new $a. A title's semicolon
                // is left alone.
                if (aTag == 300 && !Contains(t, u"$c"_s)) {
                    i += insertCodeAfter(t, i, u'c');
                } else if (isSeriesTag(aTag)) {
                    i = applySeriesRule(t, i, aTag);
                } else if (!isTitleTag(aTag)) {
                    i += insertCodeAfter(t, i, u'a');
                }
            } else if (c == u',') {
                // For tags other than 245, 260, 264 and 300, a comma followed by a blank and a
                // character from this set opens $c: "$a Hugo, Victor, 1802-1885" gets "$c " before
                // "1802".
                static const QString dateStarts = u"123456789P[cp"_s;
                if (aTag != 245 && aTag != 260 && aTag != 264 && aTag != 300 &&
                    markBeforeElement(t, i) && dateStarts.contains(CharAt(t, i + 2)))
                    i += insertCodeAfter(t, i, u'c');
            }
            ++i;
        }

        // The reorder runs only when a $h stands after $b.
        if (isTitleTag(aTag)) {
            const qsizetype b = Pos(u"$b"_s, t);
            if (b > 0 && Pos(u"$h"_s, t, b) > 0)
                t = reorderTitleSubfields(t);
        }
    } catch (const std::exception &e) {
        // The message is shown, and the text as built so far is returned.
        ShowMessage(QString::fromUtf8(e.what()));
    }
    return t;
}

void TCustomNotice::AddSerie(const QString &aName, const QString &aUnderName,
                             const QString &aName830, const QString &aVolText,
                             const QString &aVolNumber, const QString &aTri, bool Create830)
{
    Q_UNUSED(aUnderName);
    Q_UNUSED(aVolText);
    // Without a 490 name nothing is added.
    if (aName.isEmpty())
        return;
    auto serie = std::make_unique<TSerie>();
    QString name490 = Trim(aName);
    // Only an opening parenthesis is removed; a closing one stays.
    if (name490.startsWith(u'('))
        name490.remove(0, 1);
    serie->Name490 = name490;
    const qsizetype k = Pos(u";"_s, name490);

    QString n830;
    if (Create830) {
        n830 = aName830;
        // A 490 name with a ";" but no $v replaces aName830 as the 830 source, with its brackets
        // removed.
        if (k > 0 && !Contains(name490, u"$v"_s))
            n830 =
                Trim(StringReplace(StringReplace(name490, u"["_s, QString()), u"]"_s, QString()));

        // Pagination-like " P." element up to the next separator.
        qsizetype p = Pos(u" P."_s, rtl::UpperCase(n830));
        // The characters at p are deleted one by one until a CR, comma or semicolon or the end; a
        // comma left at the very end goes too.
        if (p > 0) {
            while (p <= n830.size() && n830.at(p - 1) != u'\r' && n830.at(p - 1) != u',' &&
                   n830.at(p - 1) != u';')
                rtl::Delete(n830, p, 1);
            if (p > n830.size() && n830.endsWith(u','))
                n830.chop(1);
        }
        // Volume words only count in the numbering after the semicolon of the
        // name being built (brackets taken out have moved it); a name without
        // numbering is never cut.
        const qsizetype semicolon = Pos(u";"_s, n830);
        const qsizetype nr = Pos(u"N°"_s, n830);
        if (nr > 0) {
            // A "N°" gets a blank after it; when it stands after the semicolon, "N° " is removed
            // entirely.
            if (CharAt(n830, nr + 2) != u' ')
                rtl::Insert(u" "_s, n830, nr + 2);
            if (semicolon > 0 && nr > semicolon)
                rtl::Delete(n830, nr, 3);
        }
        if (semicolon > 0) {
            static const struct
            {
                const char16_t *word;
                int length;
            } volumeWords[] = {{u"BD.", 4},  {u"NR.", 4}, {u" NO. ", 4}, {u" NO ", 3}, {u"NO.", 4},
                               {u"T.", 3},   {u"V.", 3},  {u"H.", 3},    {u"VOL.", 5}, {u"TOME", 5},
                               {u"HEFT", 5}, {u"NO", 3},  {u"N.", 3}};
            // Each word is sought once in the upper-cased current text and removed with the given
            // length when it stands after the semicolon.
            for (const auto &w : volumeWords) {
                const qsizetype at = Pos(QString::fromUtf16(w.word), rtl::UpperCase(n830));
                if (at > semicolon)
                    rtl::Delete(n830, at, w.length);
            }
        }

        n830 = Trim(n830);
        {
            const qsizetype b = Pos(u";"_s, n830);
            const qsizetype d = Pos(u"."_s, n830);
            // When ";" comes before any ".", everything after it is reduced to digits and the
            // signs , - . /, with outer hyphens removed: "Collection ; 12a" becomes "Collection ;
            // 12".
            if (b > 0 && (d == 0 || b < d)) {
                QString number;
                for (QChar c : CopyFrom(n830, b + 1))
                    if (isDigit(c) || c == u',' || c == u'-' || c == u'.' || c == u'/')
                        number += c;
                while (number.startsWith(u'-'))
                    number.remove(0, 1);
                while (number.endsWith(u'-'))
                    number.chop(1);
                n830 = Trim(Copy(n830, 1, b)) + u" "_s + number;
            }
        }
        n830 = Trim(n830);
        if (n830.endsWith(u';'))
            n830 = Trim(n830.left(n830.size() - 1));
        // With both a comma and a dot, a ", " before the ";" opens $p, and the first ". " opens
        // $n.
        if (Contains(n830, u","_s) && Contains(n830, u"."_s)) {
            const qsizetype comma = Pos(u", "_s, n830);
            const qsizetype semi = Pos(u";"_s, n830);
            if (comma > 0 && semi > 0 && comma < semi)
                n830 = StringReplace(n830, u", "_s, u", $p "_s, rtl::ReplaceFirst);
            n830 = StringReplace(n830, u". "_s, u". $n "_s, rtl::ReplaceFirst);
        }
        const qsizetype d = Pos(u"."_s, n830);
        const qsizetype b = Pos(u";"_s, n830);
        const QString upper = rtl::UpperCase(n830);
        // A dot followed by a blank, before any ";", with no $p and none of the volume
        // abbreviations, splits off an under-series: "Histoire. Moderne ; 3" gives Name830
        // "Histoire" and UnderSerie "Moderne ; 3".
        if (d > 0 && d < n830.size() && (b == 0 || d < b) && !Contains(n830, u"$p"_s) &&
            CharAt(n830, d + 1) == u' ' && !Contains(upper, u"T."_s) &&
            !Contains(upper, u"VOL."_s) && !Contains(upper, u"BD."_s) &&
            !Contains(upper, u"NR."_s)) {
            serie->UnderSerie = Trim(CopyFrom(n830, d + 1));
            n830 = Copy(n830, 1, d - 1);
        }
        serie->Name830 = n830;
    }
    if (!aVolNumber.isEmpty())
        serie->NumberInt = aVolNumber;
    serie->Tri = aTri;
    // Series is keyed by the cleaned 490 name, and SerieCount follows its count.
    Series.add(name490, std::move(serie));
    SerieCount = Series.count();
}

void TCustomNotice::Add246(const QString &value)
{
    const QString br = u"\r\n"_s;
    // Every "=" and ";" starts a new line, "= $b" included, and "/ $c" ends one, so the
    // responsibility never joins a parallel title; brackets go when there is no $h.
    QString t = StringReplace(value, u"= $b"_s, br + u"="_s);
    t = StringReplace(t, u"="_s, br + u"="_s);
    t = StringReplace(t, u";"_s, br + u";"_s);
    if (!Contains(t, u"$h"_s) && Contains(t, u"["_s)) {
        t = StringReplace(t, u"["_s, QString(), rtl::ReplaceFirst);
        t = StringReplace(t, u"]"_s, QString(), rtl::ReplaceFirst);
    }
    t = StringReplace(t, u"/ $c"_s, br);
    for (const QString &line : rtl::SplitListText(t)) {
        // Only lines starting with "=" are taken: "$a Le monde = $b World history : a study / $c
        // X" yields "246 3  $a World history".
        if (!line.startsWith(u'='))
            continue;
        QString v = Trim(line.mid(1));
        if (v.startsWith(u"$b "_s))
            v = v.mid(3);
        dropLeadingArticle(v, articles246());
        // The value is cut before its first ":" and then before its first "$".
        for (const QString &stop : {u":"_s, u"$"_s}) {
            const qsizetype at = Pos(stop, v);
            if (at > 0)
                v = Trim(Copy(v, 1, at - 1));
            v = Trim(v);
        }
        v = Trim(StripSubfieldCodes(v));
        if (!v.isEmpty())
            OtherZones.append(u"246 3  $a "_s + upperFirstAsciiLetter(v));
    }
}

QString TCustomNotice::RemoveArticleFrom246(const QString &value)
{
    // A leading "L'" is dropped, and the rest is returned without the capital letter that the
    // other path adds.
    if (value.startsWith(u"L'"_s))
        return CopyFrom(value, 3);
    QString t = value;
    dropLeadingArticle(t, articlesRemoved());
    return upperFirstAsciiLetter(t);
}

void TCustomNotice::CheckIndicatorsForTitle(QString &s, bool MainAuthorExists)
{
    // head keeps the tag, the blank and the first indicator. The second indicator at position 6 is
    // replaced by the nonfiling count, so "245 10 $a Le monde" becomes "245 " + first indicator +
    // count + " $a Le monde".
    QString head = Copy(s, 1, 5);
    const QString rest = Trim(CopyFrom(s, 7));
    // "$a" goes before the trim, so that the title begins with its first word.
    const QString title = Trim(StringReplace(CopyFrom(s, 7), u"$a"_s, QString()));
    const QString count = GetNonfilingArticle(title, Lang).count;
    // The main entry is sought in the record's lines once it has some; before that the caller's
    // flag decides. Only a 245 with a full five-character head gets its first indicator set to 1
    // or 0.
    const bool mainEntry = TextMARC().isEmpty() ? MainAuthorExists : hasMainEntry(TextMARC());
    if (tagOf(head) == u"245"_s && head.size() == 5)
        head[4] = mainEntry ? u'1' : u'0';
    s = head + count + u" "_s + rest;
}

void TCustomNotice::DeleteLastChars(QStringList &Source)
{
    // Nothing happens without end characters or without a non-blank zone entry.
    if (EndCharsToDelete.isEmpty() || Trim(ZonesToDeleteEndChar.join(QString())).isEmpty())
        return;

    // Trims, drops one final character found in EndCharsToDelete, and puts back a final blank that
    // was there. With the star flag the character goes only after a blank: "Titre /" loses "/",
    // while "Titre." keeps its dot.
    const auto endRule = [this](const QString &text, bool starFlag) {
        const bool endedWithBlank = text.endsWith(u' ');
        QString t = Trim(text);
        if (!t.isEmpty() && EndCharsToDelete.contains(t.back())) {
            if (!starFlag || CharAt(t, t.size() - 2) == u' ')
                t = Trim(t.left(t.size() - 1));
        }
        if (endedWithBlank)
            t += u' ';
        return t;
    };

    for (const QString &entry : ZonesToDeleteEndChar) {
        if (entry.isEmpty())
            continue;
        // An entry splits after its last digit: "245ab*" gives prefix "245" and flags "ab*". An
        // entry with no flags applies to the end of the whole line.
        qsizetype cut = entry.size();
        while (cut > 0 && !isDigit(entry.at(cut - 1)))
            --cut;
        const QString prefix = entry.left(cut);
        const QString flags = entry.mid(cut);
        const bool star = flags.contains(u'*');

        // Every line is trimmed again for each entry.
        for (QString &line : Source)
            line = Trim(line);
        for (qsizetype i = Source.size() - 1; i >= 0; --i) {
            QString &line = Source[i];
            if (!line.startsWith(prefix))
                continue;
            if (flags.isEmpty()) {
                line = endRule(line, false);
                continue;
            }
            // Piece 0 holds the tag and indicators; each later piece that starts with a flag is a
            // subfield to treat. A "$" left empty at the end is removed after the join.
            QStringList pieces = line.split(u'$');
            for (qsizetype p = 1; p < pieces.size(); ++p)
                if (!pieces.at(p).isEmpty() && flags.contains(pieces.at(p).at(0)))
                    pieces[p] = endRule(pieces.at(p), star);
            QString joined = pieces.join(u'$');
            if (joined.endsWith(u'$'))
                joined.chop(1);
            line = Trim(joined);
        }
    }
}

void TCustomNotice::Build245_c(QStringList &Source)
{
    // A copy is kept to see whether Add245Responsibility changed anything; unchanged lines keep
    // their order.
    const QStringList before = Source;
    Add245Responsibility(Source);
    if (Source == before)
        return;
    // Sorted by tag; the lines of one tag keep their order (the order of
    // added entries and subjects means something).
    std::stable_sort(Source.begin(), Source.end(),
                     [](const QString &a, const QString &b) { return tagOf(a) < tagOf(b); });
}

void TCustomNotice::SetLanguage(QString &value, QStringList &s)
{
    // An empty value changes nothing, not even Lang.
    if (value.isEmpty())
        return;
    int position = 0;
    const QString a =
        FoldAccents(ExtractValueFromNotice(u"245"_s, u"a"_s, QString(), QString(), position));
    static const struct
    {
        const char16_t *lang;
        QStringList starts;
    } rules[] = {
        {u"fre", {u"LE "_s, u"LA "_s, u"LES "_s, u"UN "_s, u"UNE "_s, u"DES "_s, u"L'"_s}},
        {u"ger", {u"DER "_s, u"DIE "_s, u"DAS "_s, u"EIN "_s, u"EINE "_s}},
        {u"eng", {u"THE "_s, u"AN "_s, u"A "_s}},
    };
    // A leading article of the folded 245 $a overrides the given code. Every rule is tried, so a
    // later match wins.
    for (const auto &r : rules)
        for (const QString &start : r.starts)
            if (a.startsWith(start))
                value = QString::fromUtf16(r.lang);
    Lang = value;

    // The loop ends at the first 245 after setting its indicators, so only an 008 before it gets
    // the language.
    for (QString &line : s) {
        const QString tag = tagOf(line);
        if (tag == u"008"_s) {
            // 008 data is positional: never trimmed before it is written into.
            QString data = CopyFrom(line, 5).leftJustified(40, u' ');
            // "008 " is four characters, so the data starts at the fifth. After it is padded to
            // 40, its 0-based positions 35 to 37 receive the code, padded or cut to three
            // characters.
            data.replace(35, 3, value.leftJustified(3, u' ').left(3));
            line = u"008 "_s + data;
        } else if (tag == u"245"_s) {
            CheckIndicatorsForTitle(line, MainAuthorExists);
            break;
        }
    }
}

void TCustomNotice::SetDocType(QStringList &s, QString &aLeader)
{
    Q_UNUSED(aLeader);
    int position = -1;
    // Nothing is set without a 245 line.
    if (!FindLabel(u"245"_s, QString(), QString(), QString(), s, position) || position < 0)
        return;
    const QString line = s.at(position);
    // Blanks around the comparison form let the words match at either end;
    // the multi-support words are sought in their comparison form.
    const QString cmp = u" "_s + NormalizeForComparison(line, QString()) + u" "_s;
    const QString folded = FoldAccents(line);
    // The tests run in order and the first match wins. "[DVD]" and the CD forms are sought
    // case-sensitively in the raw line; the later tests use the comparison or accent-folded forms.
    // A CD also replaces the leader, and no match leaves DocType as it was.
    if (Contains(line, u"[DVD]"_s))
        DocType = TDocType::DVD;
    else if (Contains(line, u"[CD]"_s) || Contains(line, u"[COMPACT DISC]"_s) ||
             Contains(line, u"[DISQUE COMPACT]"_s)) {
        DocType = TDocType::CD;
        fLeader = u"xxxxxnjm a22yyyyy i 4500"_s;
    } else if (Contains(cmp, u" CD ROM "_s))
        DocType = TDocType::CDR;
    else if (Contains(cmp, u" LIVRE EN GROS CARACTERE "_s))
        DocType = TDocType::LGR;
    else if (Contains(cmp, u"ENSEMBLE MULTI SUPPORT"_s))
        DocType = TDocType::MUL;
    else if (Contains(folded, u"[IMAGE"_s))
        DocType = TDocType::IMA;
    else if (Contains(folded, u"[ENREGISTREMENT SONORE"_s) ||
             Contains(folded, u"[SOUND RECORDING"_s))
        DocType = TDocType::SOU;
    else if (Contains(folded, u"[VIDEO"_s) || Contains(folded, u"[ENREGISTREMENT VIDEO"_s))
        DocType = TDocType::VID;
    else if (Contains(rtl::ListText(s), u"\n773"_s))
        DocType = TDocType::ART;
}

QString TCustomNotice::AddTagForCongress(const QString &author)
{
    // Semicolons become colons, so the qualifiers split on one mark. Example: "Congrès
    // international (12 ; 1990 ; Paris)" splits into "12", "1990" and "Paris".
    QString text = StringReplace(author, u";"_s, u":"_s);
    const qsizetype open = Pos(u"("_s, text);
    if (open > 0) {
        const QString name = Copy(text, 1, open - 1);
        const QString qualifierText =
            StringReplace(CopyFrom(text, open + 1), u")"_s, QString(), rtl::ReplaceFirst);
        QStringList prefixed;
        for (const QString &raw : qualifierText.split(u':')) {
            const QString q = Trim(raw);
            QString prefix;
            // A number longer than three characters gets $d, a shorter one $n, and anything else
            // $c; every qualifier after the first is preceded by ": ", giving "$n 12 : $d 1990 :
            // $c Paris".
            if (!q.isEmpty() && IsNumber(q))
                prefix = q.size() > 3 ? u"$d "_s : u"$n "_s;
            else
                prefix = u"$c "_s;
            if (!prefixed.isEmpty())
                prefix = u": "_s + prefix;
            prefixed.append(prefix + q);
        }
        QString joined = prefixed.join(u' ') + u" "_s;
        if (Contains(joined, u"$n"_s) || Contains(joined, u"$d"_s)) {
            // With $n or $d present, the "(" goes in at 1-based position 4, after the first code
            // and its blank: "$n (12 : $d 1990 : $c Paris". The name's first ". " opens $b.
            rtl::Insert(u"("_s, joined, 4);
            const QString n = StringReplace(name, u". "_s, u". $b "_s, rtl::ReplaceFirst);
            text = n + u" "_s + joined + u")"_s;
            text = noticetext::collapseBlanks(text);
        }
    }
    // In every case a ". " opens $b when the text has no $b yet.
    if (Contains(text, u"."_s) && !Contains(text, u"$b"_s))
        text = StringReplace(text, u". "_s, u". $b "_s, rtl::ReplaceFirst);
    return text;
}

bool TCustomNotice::IsCongress(const QString &value)
{
    // A "(" and a ";" must both appear, anywhere in the value.
    return Contains(value, u"("_s) && Contains(value, u";"_s);
}

bool TCustomNotice::IsCollectivity(QString &value)
{
    if (IsCongress(value))
        return false;
    const auto subordinateUnit = [&value] {
        if (Contains(value, u". "_s) && !Contains(value, u"$b"_s))
            value = StringReplace(value, u". "_s, u". $b "_s, rtl::ReplaceFirst);
    };
    const qsizetype comma = Pos(u","_s, value);
    // With no comma the value is a collectivity, and its first ". " opens $b.
    if (comma == 0) {
        subordinateUnit();
        return true;
    }
    // CharAt is 1-based, so this reads the character two places after the comma, the first one
    // after ", ". A code from 66 to 96 gives true without marking $b.
    const ushort code = CharAt(value, comma + 3).unicode();
    if (code >= 66 && code <= 96)
        return true;
    // Otherwise three or more blanks make the value a collectivity, with $b marked.
    if (value.count(u' ') >= 3) {
        subordinateUnit();
        return true;
    }
    return false;
}
