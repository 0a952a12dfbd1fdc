// Duplicate scoring: does a candidate found in a target catalogue describe the
// same document as this record?
//
// The candidate is loaded into a scratch record; rejection rules come first,
// then weighted checks chosen by the kind of this record. Every check writes
// one TAB-separated line to the caller's log, which the duplicate window
// shows as a grid of nine columns.
//
// Scoring never changes this record: the check window scores one own record
// against several candidates, and the result of one candidate must not depend
// on the ones scored before it. Lines are read from a tag-sorted copy, and the
// years taken from 264/260 stay local.

#include "record/UCustomNotice.h"

#include "record/SortedLines.h"
#include "record/UCustomNotice_text.h"
#include "record/nubUtils.h"

#include "platform/RtlText.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>

using namespace Qt::StringLiterals;

using noticetext::tagOf;

namespace {

// Takes the list by value, so the sort works on a copy and the record that handed the lines over
// keeps its own order, which scoring must never change.
QStringList sortedByTag(QStringList lines)
{
    SortLinesByTag(lines);
    return lines;
}

bool hasTag(const QStringList &lines, const QString &tag)
{
    // True as soon as one line's tag equals `tag`; an empty list gives false.
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString &line) { return tagOf(line) == tag; });
}

int countTag(const QStringList &lines, const QString &tag)
{
    // Counts every line of `tag` wherever it stands, so unlike tailLinesOfTag it does not depend
    // on sorted input.
    return int(std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString &line) { return tagOf(line) == tag; }));
}

// The lines of `tag` met walking back from the end of sorted lines while the
// tags are `tag` or greater (so the last ones first).
QStringList tailLinesOfTag(const QStringList &lines, const QString &tag)
{
    QStringList result;
    // The walk relies on sorted lines: with tags 245, 773, 773, 856 it passes 856, takes both 773
    // lines (the later one first) and stops at 245, the first tag that compares below 773.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString t = tagOf(lines.at(i));
        if (rtl::CompareStr(t, tag) < 0)
            break;
        if (t == tag)
            result.append(lines.at(i));
    }
    return result;
}

QString firstValue(const QStringList &lines, const QString &tag, const QString &code)
{
    // Keeps only the value part of what GetZoneValue finds for this tag and subfield code.
    return GetZoneValue(lines, tag, code).value;
}

// The first line of `tag` in sorted lines, "" when none.
QString firstLine(const QStringList &lines, const QString &tag)
{
    const LabelInList found = FindLabelInList(tag, {}, {}, false, lines);
    // The whole line is returned, tag and subfields included.
    return found.found ? lines.at(found.index) : QString();
}

// 245 $a as compared: a final "=" (parallel title follows) dropped.
QString titleProper(const QStringList &lines)
{
    // Trimmed on both sides of the cut, so " Le monde = " becomes "Le monde", the same as a title
    // written without a parallel title.
    QString v = rtl::Trim(firstValue(lines, u"245"_s, u"a"_s));
    if (v.endsWith(u'='))
        v.chop(1);
    return rtl::Trim(v);
}

bool sameNormalized(const QString &a, const QString &b)
{
    const QString na = NormalizeForComparison(a);
    // An empty normalized form never matches, so two empty values count as different.
    return !na.isEmpty() && na == NormalizeForComparison(b);
}

// 245 $h up to its first "]" when the own value has one, so that the
// punctuation that follows the designation does not count.
QString designation(const QString &value, bool cut)
{
    if (!cut)
        return value;
    // Pos is 1-based and gives 0 when absent; Copy(value, 1, p) keeps the "]" itself, so "[Texte
    // imprimé] :" becomes "[Texte imprimé]". A value without "]" is compared whole even when a cut
    // is asked for.
    const qsizetype p = rtl::Pos(u"]"_s, value);
    return p > 0 ? rtl::Copy(value, 1, p) : value;
}

// The smallest whole number from 1 to 1000 that stands between blanks in a
// 300 $a (its ends count as blanks, so "245 p." gives 245); 0 when none.
int pageCount(QString extent)
{
    // Only the first "[" and the first "]" go, so a bracketed count such as "[245] p." still
    // yields the word "245".
    extent = rtl::StringReplace(extent, u"["_s, QString(), rtl::ReplaceFirst);
    extent = rtl::StringReplace(extent, u"]"_s, QString(), rtl::ReplaceFirst);
    int smallest = 0;
    const QStringList words = extent.split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        bool ok = false;
        // Example: "3 vol., 245 p." splits into "3", "vol.,", "245" and "p."; the two numbers
        // convert and the smaller, 3, is kept. A word like "12," fails the conversion because of
        // its comma.
        const int n = word.toInt(&ok);
        // Only the plain decimal form counts: no sign, no leading zero.
        if (ok && n >= 1 && n <= 1000 && word == QString::number(n) &&
            (smallest == 0 || n < smallest))
            smallest = n;
    }
    return smallest;
}

// 264 $a (else 260 $a) with its brackets handled; the candidate's also cut
// before ";" (a second place).
QString editionPlace(const QStringList &lines, bool cutAtSemicolon)
{
    QString v = firstValue(lines, u"264"_s, u"a"_s);
    if (v.isEmpty())
        v = firstValue(lines, u"260"_s, u"a"_s);
    // A place wholly in brackets, "[Paris] : Gallimard", loses its first pair of brackets;
    // otherwise the text from the first "[" on is cut, so "Paris [etc.]" gives "Paris" after the
    // trim.
    if (v.startsWith(u'[')) {
        v = rtl::StringReplace(v, u"["_s, QString(), rtl::ReplaceFirst);
        v = rtl::StringReplace(v, u"]"_s, QString(), rtl::ReplaceFirst);
    } else if (const qsizetype p = rtl::Pos(u"["_s, v); p > 0) {
        v = rtl::Copy(v, 1, p - 1);
    }
    if (cutAtSemicolon) {
        // Example: the candidate's "Paris ; New York" becomes "Paris", while the own value keeps
        // both places, so checkEditionPlace can still find the candidate's place inside the own
        // one.
        if (const qsizetype p = rtl::Pos(u";"_s, v); p > 0)
            v = rtl::Copy(v, 1, p - 1);
    }
    return rtl::Trim(v);
}

// A log field never carries a field separator or a line break.
QString logField(QString value)
{
    // Each such character is replaced by one blank, so a value holding a line break cannot split a
    // log line or shift the nine columns.
    for (QChar &c : value)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return value;
}

// The scoring branch of a pair of records; kind() picks it once and both rejected() and score()
// receive it.
enum class Kind { Article, Book, Collection, Periodical, Other };

// Holds references to both records, the candidate's raw text and the caller's log, so it lives
// only inside the isDouble call that builds it. The calls go kind(), then rejected(), then score()
// only when nothing rejected.
class DuplicateScorer
{
public:
    // The own lines are sorted into a member copy once, here, so the tail walk over 773 sees them
    // in tag order without touching the record.
    DuplicateScorer(const TCustomNotice &own, const TCustomNotice &cand, const QString &candText,
                    int recNo, QStringList &log)
        : own(own)
        , cand(cand)
        , candText(candText)
        , ownLines(sortedByTag(own.TextMARC()))
        , candLines(cand.TextMARC())
        , recNo(recNo)
        , log(log)
    {}

    Kind kind() const
    {
        // The tests run in order and the first match wins: a monograph ('m') whose candidate holds
        // a 773 line is scored as an article. A 773 counts only after a CR or LF, so one on the
        // candidate's very first line is not seen.
        if (own.BibLevel == u'a' || rtl::Contains(candText, u"\n773"_s) ||
            rtl::Contains(candText, u"\r773"_s))
            return Kind::Article;
        if (own.BibLevel == u'm' || own.BibLevel == u'i')
            return Kind::Book;
        if (own.BibLevel == u's' && own.SerialType == u'm')
            return Kind::Collection;
        if (own.BibLevel == u's' && own.SerialType == u'p')
            return Kind::Periodical;
        return Kind::Other;
    }

    // Logs the rejection line and returns true when a rule rejects.
    bool rejected(Kind k)
    {
        // Most rejection lines end with own SerialType; the DocumentType one ends with own
        // TypeOfRecord instead.
        const QString typeField = QString(own.SerialType);
        if (own.BibLevel != cand.BibLevel)
            return reject(u"rejected -> different BibLevel"_s, typeField);
        if (own.TypeOfRecord != cand.TypeOfRecord)
            return reject(u"rejected -> different DocumentType"_s, QString(own.TypeOfRecord));
        // Plain substring tests on the candidate's raw text, wherever the words stand in it.
        if (rtl::Contains(candText, u"900    $a ddd"_s))
            return reject(u"rejected -> 900    $a ddd"_s, typeField);
        if (rtl::Contains(candText, u"Niveau sup"_s))
            return reject(u"rejected ->Niveau supérieur"_s, typeField);
        if (own.Year != cand.Year)
            return reject(u"rejected -> different Year"_s, typeField);
        if (own.Lang != cand.Lang)
            return reject(u"rejected -> different language"_s, typeField);
        // Articles need the same number of 773 lines on both sides, each counted by the tail walk
        // from the end of its list.
        if (k == Kind::Article &&
            tailLinesOfTag(ownLines, u"773"_s).size() != tailLinesOfTag(candLines, u"773"_s).size())
            return reject(u"rejected -> different 773 numbers"_s, typeField);
        // For books without LargeDoubling, the presence of a 502 must agree on both sides, and so
        // must 245 $h.
        if (k == Kind::Book && !own.LargeDoubling) {
            const bool own502 = hasTag(ownLines, u"502"_s);
            if (own502 != hasTag(candLines, u"502"_s))
                return reject(u"rejected -> different 502"_s, typeField);
            const QString ownH = firstValue(ownLines, u"245"_s, u"h"_s);
            // Whether to cut at "]" is decided by the own value alone and applied to both: own
            // "[Texte imprimé] :" and candidate "[Texte imprimé] /" both become "[Texte imprimé]"
            // and pass.
            const bool cut = rtl::Contains(ownH, u"]"_s);
            if (designation(ownH, cut) != designation(firstValue(candLines, u"245"_s, u"h"_s), cut))
                return reject(u"rejected -> different 245 h"_s, typeField);
        }
        // Periodicals need equal numbers of 530 lines and of 580 lines; their content is not
        // compared.
        if (k == Kind::Periodical) {
            if (countTag(ownLines, u"530"_s) != countTag(candLines, u"530"_s))
                return reject(u"rejected -> different 530"_s, typeField);
            if (countTag(ownLines, u"580"_s) != countTag(candLines, u"580"_s))
                return reject(u"rejected -> different 580"_s, typeField);
        }
        return false;
    }

    // The total of the kind's checks, logged unless the scoring stopped
    // early (then 0).
    int score(Kind k)
    {
        // Kind::Other leaves the switch and takes the standard sequence below.
        switch (k) {
        case Kind::Book:
            return own.LargeDoubling ? scoreBookLarge() : scoreBook();
        case Kind::Periodical:
            return scorePeriodical();
        case Kind::Collection: {
            // checkTitle sets titleRejected, so each branch tests the flag right after the title
            // check; a rejected title leaves only the points already gathered.
            int t = checkTitle(true);
            if (!titleRejected)
                t += sum({checkSubSerieN(), checkSubSerieP(), checkAuthor(), checkEditionPlace(),
                          checkCollectivity()});
            return total(u"Serie ALL"_s, t, QString(own.SerialType));
        }
        case Kind::Article: {
            // Articles score the 773 host before the title. Their total is not capped here, so
            // isDouble clamps it.
            int t = check773();
            t += checkTitle(true);
            if (!titleRejected)
                t += sum({checkSubTitle(), checkAuthor(), checkYear(), checkCollectivity()});
            return total(u"Article ALL"_s, t, QString(own.SerialType));
        }
        case Kind::Other:
            break;
        }
        // Standard sequence. At best 50 (ISBN) + 20 + 10 + 10 + 20 + 10 + 10 + 10 gives 140 in the
        // log, which isDouble turns into 100.
        int t = checkISBN(false);
        t += checkTitle(true);
        if (!titleRejected)
            t += sum({checkSubTitle(), checkAuthor(), checkYear(), checkEditionPlace(),
                      checkCollectivity(), checkEdNew()});
        return total(u"Standard ALL"_s, t, QString(own.SerialType));
    }

private:
    const TCustomNotice &own;
    const TCustomNotice &cand;
    const QString &candText;
    const QStringList ownLines;
    const QStringList &candLines;
    const int recNo;
    QStringList &log;
    // Each checkTitle call sets this flag, and every path that reads it calls checkTitle first.
    bool titleRejected = false;

    // The checks log in the order written: a braced list runs its elements
    // left to right, where the operands of "+" may run in any order.
    static int sum(std::initializer_list<int> points)
    {
        return std::accumulate(points.begin(), points.end(), 0);
    }

    void write(const QString &action, const QString &percent, const QString &ownValue,
               const QString &candValue, const QString &lastField)
    {
        // Nine columns in a fixed order: record number, own ID, candidate ID, action, percent, own
        // value, candidate value, own BibLevel and a last field chosen by the caller.
        const QStringList fields{
            QString::number(recNo), own.BibID, cand.BibID, action, percent, ownValue, candValue,
            QString(own.BibLevel),  lastField};
        QStringList clean;
        for (const QString &f : fields)
            clean.append(logField(f));
        log.append(clean.join(u'\t'));
    }

    void line(const QString &check, int points, const QString &ownValue, const QString &candValue)
    {
        // Check lines carry their points as "20%" and own SerialType in the last column.
        write(check, QString::number(points) + u'%', ownValue, candValue, QString(own.SerialType));
    }

    bool reject(const QString &text, const QString &lastField)
    {
        // A rejection shows "0" without a percent sign and has empty value columns; it returns
        // true, so rejected() can return the call's result directly.
        write(text, u"0"_s, QString(), QString(), lastField);
        return true;
    }

    int total(const QString &name, int points, const QString &lastField)
    {
        // Returns the points unchanged, so a score path can log and return in one step.
        write(name, QString::number(points) + u'%', QString(), QString(), lastField);
        return points;
    }

    int scoreBook()
    {
        // The log and the result are capped at 100; the full sequence can reach 50 + 20 + 10 + 20
        // + 10 + 20 + 10 + 10 = 150.
        int t = checkISBN(false);
        t += checkTitle(false);
        if (!titleRejected)
            t += sum({checkAuthor(), checkYear(), checkEdNew(), checkPages(), checkEditionPlace(),
                      checkCollectivity()});
        return total(u" ALL"_s, std::min(t, 100), QString(own.TypeOfRecord));
    }

    int scoreBookLarge()
    {
        // A large-doubling book gets 35 from a matching ISBN; without one it falls back on title
        // and author.
        int t = checkISBN(true);
        if (t == 0) {
            t = checkTitle(false);
            const int author = checkAuthor();
            // No author match ends the scoring at 0, and no total line is logged.
            if (author == 0)
                return 0;
            t = (t + author) != 0 ? 35 : 0;
        }
        // The 35 is withdrawn when either year differs; rejected() has already compared Year, so
        // Year2 is the one that can still differ here.
        if (t == 35 && (own.Year != cand.Year || own.Year2 != cand.Year2))
            t = 0;
        return total(u" ALL"_s, t, QString(own.TypeOfRecord));
    }

    int scorePeriodical()
    {
        int t = 0;
        // With an own ISSN a match is required; its 50 points are replaced by a flat 20, and a
        // miss ends at 0 with no total line.
        if (!own.ISSN.isEmpty()) {
            if (checkISSN() <= 0)
                return 0;
            t = 20;
        }
        // Each step may end the scoring, so they run one by one.
        t += checkTitle(false);
        // After an ISSN match t is already 20, so only a record without ISSN can stop here, when
        // its title is rejected.
        if (t == 0)
            return 0;
        t += checkEditionPlace();
        if (t == 0)
            return 0;
        t += checkYear();
        if (t == 0)
            return 0;
        // The largest sum is 20 + 20 + 10 + 20 = 70, so a periodical never reaches the 80 that
        // isDouble requires.
        return total(u"Periodic ALL"_s, std::min(t, 70), QString(own.SerialType));
    }

    int checkTitle(bool with246)
    {
        const QString ownTitle = titleProper(ownLines);
        const QString candTitle = titleProper(candLines);
        // The title passes only when the own 245 $a is non-empty and either equals the candidate's
        // after normalization or appears, with accents folded, inside the candidate's loaded
        // title.
        titleRejected = true;
        if (!ownTitle.isEmpty() && (sameNormalized(ownTitle, candTitle) ||
                                    rtl::Contains(FoldAccents(cand.title), FoldAccents(ownTitle))))
            titleRejected = false;
        const int points = titleRejected ? 0 : 20;
        line(u"CheckTitle"_s, points, ownTitle,
             titleRejected ? candTitle + u" = REJECTED"_s : candTitle);
        // The 246 fallback runs only for a rejected title, when 246 is asked for and both sides
        // have one.
        if (!titleRejected || !with246 || !hasTag(ownLines, u"246"_s) ||
            !hasTag(candLines, u"246"_s))
            return points;
        // Titles are matched crosswise: own 245 "Le monde" with 246 "World", and candidate 245
        // "World" with a 246 "Le monde". The own first 246 must equal the candidate's title
        // proper, then any candidate 246 must equal the own title proper.
        if (!sameNormalized(firstValue(ownLines, u"246"_s, u"a"_s), candTitle))
            return points;
        for (const QString &l : candLines) {
            if (tagOf(l) != u"246"_s)
                continue;
            const QString cand246 = GetSubfield(l, u"a"_s);
            if (sameNormalized(ownTitle, cand246)) {
                titleRejected = false;
                // This line logs 0, and the CheckTitle line above also logged 0; the 20 returned
                // shows only in the total.
                line(u"CheckTitle246"_s, 0, ownTitle, u"246: "_s + cand246);
                return 20;
            }
        }
        return points;
    }

    int checkISBN(bool large)
    {
        // Each own ISBN is cut before its first blank, so "2070368224 (br.)" is sought as
        // "2070368224", as a substring anywhere in the candidate's ISBNs joined as text.
        const QString candISBNs = rtl::ListText(cand.ISBN);
        bool found = false;
        for (const QString &isbn : own.ISBN) {
            const qsizetype blank = rtl::Pos(u" "_s, isbn);
            if (rtl::Contains(candISBNs, blank > 0 ? rtl::Copy(isbn, 1, blank - 1) : isbn)) {
                found = true;
                break;
            }
        }
        int points;
        // Large mode gives 35 only when one ISBN matches and the counts differ. Otherwise both
        // lists empty give 20, a match gives 50, and anything else gives 10, also when only one
        // side has ISBNs.
        if (large)
            points = (own.ISBN.size() != cand.ISBN.size() && found) ? 35 : 0;
        else if (own.ISBN.isEmpty() && cand.ISBN.isEmpty())
            points = 20;
        else
            points = found ? 50 : 10;
        line(u"CheckISBN"_s, points, own.ISBN.join(u", "_s), cand.ISBN.join(u", "_s));
        return points;
    }

    int checkISSN()
    {
        // Only the first own ISSN is sought, as a substring of the candidate's ISSNs joined as
        // text.
        if (own.ISSN.isEmpty())
            return 0;
        const int points = rtl::Contains(rtl::ListText(cand.ISSN), own.ISSN.first()) ? 50 : 0;
        line(u"CheckISSN"_s, points, own.ISSN.first(), cand.ISSN.join(u", "_s));
        return points;
    }

    int checkAuthor()
    {
        QStringList parts;
        // The own author is 100 $a, $c and $d joined by blanks, empty ones skipped; without them
        // it falls back on 700 $a.
        for (const QString &code : {u"a"_s, u"c"_s, u"d"_s}) {
            const QString v = firstValue(ownLines, u"100"_s, code);
            if (!v.isEmpty())
                parts.append(v);
        }
        QString ownAuthor = parts.join(u' ');
        if (ownAuthor.isEmpty())
            ownAuthor = firstValue(ownLines, u"700"_s, u"a"_s);
        const QStringList candAuthors = cand.Authors.lines();
        // The own form must occur inside the normalized text of all candidate authors, taken one
        // per line of cand.Authors.
        const int points = rtl::Contains(NormalizeForComparison(rtl::ListText(candAuthors)),
                                         NormalizeForComparison(ownAuthor))
                               ? 10
                               : 0;
        line(u"CheckAuthor"_s, points, ownAuthor, candAuthors.join(u" ; "_s));
        return points;
    }

    int checkSubTitle()
    {
        const QString ownSub = firstValue(ownLines, u"245"_s, u"b"_s);
        const QString candSub = firstValue(candLines, u"245"_s, u"b"_s);
        // -10 stays when the own subtitle matches neither the candidate's subtitle nor text in its
        // title; no own subtitle gives 0.
        int points = -10;
        QString candShown = candSub;
        if (ownSub.isEmpty()) {
            points = 0;
        } else if (sameNormalized(ownSub, candSub)) {
            points = 10;
        } else {
            const QString candTitle = firstValue(candLines, u"245"_s, u"a"_s);
            // A candidate that carries the subtitle inside its 245 $a scores 20, more than the 10
            // of a plain match.
            if (rtl::Contains(NormalizeForComparison(candTitle), NormalizeForComparison(ownSub))) {
                points = 20;
                candShown = candTitle + u" = SUBTITLE SAME AS TITLE"_s;
            }
        }
        line(u"CheckSubTitle"_s, points, ownSub, candShown);
        return points;
    }

    int checkYear()
    {
        QString year = own.Year;
        QString year2 = own.Year2;
        // Years found in the own first 264 line (else 260) replace Year and Year2 when the first
        // has four characters. They stay local, so the record keeps its fields.
        QString published = firstLine(ownLines, u"264"_s);
        if (published.isEmpty())
            published = firstLine(ownLines, u"260"_s);
        const Years found = ExtractYears(published);
        if (found.year1.size() == 4) {
            year = found.year1;
            year2 = found.year2;
        }
        // Year must match exactly; Year2 is compared trimmed, so an own "" and a candidate " "
        // match.
        const int points =
            (year == cand.Year && rtl::Trim(year2) == rtl::Trim(cand.Year2)) ? 20 : 0;
        line(u"CheckYear"_s, points, rtl::Trim(year + u' ' + year2),
             rtl::Trim(cand.Year + u' ' + cand.Year2));
        return points;
    }

    int checkEdNew()
    {
        const bool ownHas = hasTag(ownLines, u"250"_s);
        const bool candHas = hasTag(candLines, u"250"_s);
        // Both with a 250 score 10, neither scores 0, and only one scores -20. The log shows what
        // GetZoneValue returns for an empty code.
        const int points = ownHas && candHas ? 10 : (!ownHas && !candHas ? 0 : -20);
        line(u"CheckEdNew"_s, points, firstValue(ownLines, u"250"_s, {}),
             firstValue(candLines, u"250"_s, {}));
        return points;
    }

    int checkPages()
    {
        const int ownPages = pageCount(firstValue(ownLines, u"300"_s, u"a"_s));
        const int candPages = pageCount(firstValue(candLines, u"300"_s, u"a"_s));
        // Equal counts score 20, including 0 on both sides when neither 300 $a holds a number.
        const int points = ownPages == candPages ? 20 : 0;
        line(u"CheckPages"_s, points, QString::number(ownPages), QString::number(candPages));
        return points;
    }

    int checkEditionPlace()
    {
        const QString ownPlace = editionPlace(ownLines, false);
        const QString candPlace = editionPlace(candLines, true);
        const QString a = NormalizeForComparison(ownPlace);
        const QString b = NormalizeForComparison(candPlace);
        // The own place must be non-empty; then either normalized place may contain the other, so
        // "Paris" matches a candidate's "Paris ; New York" cut to "Paris".
        const int points =
            (!ownPlace.isEmpty() && (rtl::Contains(a, b) || rtl::Contains(b, a))) ? 10 : 0;
        line(u"CheckEditionPlace"_s, points, ownPlace, candPlace);
        return points;
    }

    int checkCollectivity()
    {
        const bool ownHas = hasTag(ownLines, u"710"_s);
        const QString corporate = firstValue(ownLines, u"710"_s, u"a"_s);
        // The own 710 $a must appear verbatim in the candidate's raw text. No normalization is
        // applied, so a difference of case or accent scores 0.
        const int points = ownHas && rtl::Contains(candText, corporate) ? 10 : 0;
        line(u"CheckCollectivity"_s, points, corporate, u"present if not 0%"_s);
        return points;
    }

    int checkSubSerieN()
    {
        const QString ownN = firstValue(ownLines, u"245"_s, u"n"_s);
        const QString candN = firstValue(candLines, u"245"_s, u"n"_s);
        // Only presence on both sides counts; the two $n values are not compared.
        const int points = !ownN.isEmpty() && !candN.isEmpty() ? 20 : 0;
        line(u"CheckSubSerieDollarN"_s, points, ownN, candN);
        return points;
    }

    int checkSubSerieP()
    {
        const QString ownP = firstValue(ownLines, u"245"_s, u"p"_s);
        const QString candP = firstValue(candLines, u"245"_s, u"p"_s);
        int points = 0;
        // Both empty gives 0; otherwise equal normalized values give 20 and any difference gives
        // -20, including a $p on one side only.
        if (!ownP.isEmpty() || !candP.isEmpty())
            points = NormalizeForComparison(ownP) == NormalizeForComparison(candP) ? 20 : -20;
        line(u"CheckSubSerieDollarP"_s, points, ownP, candP);
        return points;
    }

    int check773()
    {
        const QString candHost = NormalizeForComparison(firstValue(candLines, u"773"_s, u"t"_s));
        int points = 0;
        QStringList ownHosts;
        // Own 773 lines come from the tail walk, last first. Each host contained in the
        // candidate's first 773 $t adds 20; a miss takes 20 off only while the points are
        // non-zero, so hit, miss, miss gives 20, 0, 0.
        for (const QString &l : tailLinesOfTag(ownLines, u"773"_s)) {
            const QString host = GetSubfield(l, u"t"_s);
            ownHosts.append(host);
            if (rtl::Contains(candHost, NormalizeForComparison(host)))
                points += 20;
            else if (points != 0)
                points -= 20;
        }
        line(u"Check_773"_s, points, ownHosts.join(u" ; "_s),
             firstValue(candLines, u"773"_s, u"t"_s));
        return points;
    }
};

} // namespace

bool TCustomNotice::isDouble(int RecNo, const QString &sNoticeToCompare, const QString &Leader,
                             quint8 &Average, QStringList &sLog)
{
    // Average is reset first, so a rejected comparison leaves 0.
    Average = 0;

    qsizetype start = 0;
    // Leading CRs are skipped, then leading LFs, so a candidate starting with "\r\n" loses both,
    // while an LF followed by a CR keeps the CR.
    while (start < sNoticeToCompare.size() && sNoticeToCompare.at(start) == u'\r')
        ++start;
    while (start < sNoticeToCompare.size() && sNoticeToCompare.at(start) == u'\n')
        ++start;
    const QString candText = sNoticeToCompare.mid(start);

    // A scratch record built from the candidate text; the leader is set before the fields are
    // loaded from its lines.
    TCustomNotice cand;
    cand.setTextMARC(rtl::SplitListText(candText));
    cand.SetLeader(Leader);
    cand.LoadNoticeFromMarc(cand.TextMARC());

    DuplicateScorer scorer(*this, cand, candText, RecNo, sLog);
    const Kind k = scorer.kind();
    // The rejection has already logged its line, and Average stays 0.
    if (scorer.rejected(k))
        return false;
    // Check points can be negative and article or collection totals are uncapped, so the score is
    // clamped to 0–100 before it is stored in a byte.
    Average = quint8(std::clamp(scorer.score(k), 0, 100));
    // 80 or more counts as a duplicate.
    return Average >= 80;
}
