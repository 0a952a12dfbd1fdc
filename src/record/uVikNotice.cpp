/*
 * Converts the lines of a bibliographic record from a site's MARC-like layout (three-character
 * tag, indicators, subfields marked "$" or by the site's own sign) into the local layout of tag,
 * blank, two indicators, blank and subfields, under the rules of that site's profile. Transform
 * drives the conversion. LoadConfig fills the rule lists and the Lang, Country, SubfieldSeparator
 * and tag-range members. readableLines and CheckIPos settle how the site lays its lines out,
 * inLocalLayout rewrites each line, and siteRulesApplied runs the label, word, subfield,
 * punctuation and indicator rules. AddFieldsToAdd, completeCountryAndLanguage, the 008, the macros
 * and the sort by tag then finish the record. Lang, Country, Edition and Tag008 are members that
 * earlier steps set and later ones read, and the last methods filter item lines and locate the
 * cataloguing client and the program's own files.
 */
#include "record/uVikNotice.h"

#include "record/uVikNotice_json.h"
#include "record/uVikNotice_p.h"

#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/nubUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vik {

QString tagOf(const QString &line)
{
    return rtl::Copy(line, 1, 3);
}

bool isDataTag(const QString &tag)
{
    // "010" and above, by string order, are data fields; "001" to "009" are control fields.
    return rtl::CompareStr(tag, u"009"_s) > 0;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool hasTag(const QStringList &lines, const QString &tag)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString &l) { return tagOf(l) == tag; });
}

void setCharAt(QString &s, qsizetype index, QChar c)
{
    if (index >= 1 && index <= s.size())
        s[index - 1] = c;
}

// Splits before each "$" after the first character: "ab$cd$ef" gives "ab", "$cd" and "$ef". A
// leading "$" opens the first piece, and an empty text gives no pieces.
QStringList piecesOf(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == u'$') {
            pieces.append(text.mid(start, i - start));
            start = i;
        }
    }
    return pieces;
}

QString controlData(const QString &line)
{
    // The data of a control field starts after the tag and its blank; blanks
    // at its start are data (an 008 without date entered), so no trimming.
    return rtl::TrimRight(rtl::CopyFrom(line, 5));
}

} // namespace vik

using namespace vik;

QStringList ProfileColumnLines(const QString &value)
{
    if (value.isEmpty())
        return {};
    return rtl::SplitListText(rtl::StringReplace(value, u"&"_s, u"\r\n"_s));
}

namespace {

// Blank spacing of a converted line: a blank on each side of ";", and after
// the code and before the mark of every subfield.
QString spaceOut(QString r)
{
    // Positions are 1-based and r grows as blanks go in. The last character is never examined, and
    // a mark at position 1 gets no blank before it. For example, "a$bc" becomes "a $b c".
    for (qsizetype i = 1; i < r.size(); ++i) {
        const QChar c = rtl::CharAt(r, i);
        if (c == u';') {
            if (rtl::CharAt(r, i + 1) != u' ')
                rtl::Insert(u" "_s, r, i + 1);
            if (i > 1 && rtl::CharAt(r, i - 1) != u' ') {
                rtl::Insert(u" "_s, r, i);
                ++i;
            }
        } else if (c == u'$') {
            if (i + 2 <= r.size() && rtl::CharAt(r, i + 2) != u' ')
                rtl::Insert(u" "_s, r, i + 2);
            if (i > 1 && rtl::CharAt(r, i - 1) != u' ') {
                rtl::Insert(u" "_s, r, i);
                ++i;
            }
        }
    }
    return r;
}

// "041    $a fregerita" -> "041    $a fre $a ger $a ita".
QString splitLanguages(const QString &line)
{
    const qsizetype a = rtl::Pos(u"$a"_s, line);
    if (a == 0)
        return line;
    QString t = rtl::Trim(rtl::CopyFrom(line, a + 2));
    // A second subfield, or three letters or fewer, keeps the line as it is. The rebuilt line has
    // four blanks after "041" whatever its indicators were, and a short last group stays short.
    if (t.contains(u'$') || t.size() <= 3)
        return line;
    QString split = t.left(3);
    for (qsizetype i = 3; i < t.size(); i += 3)
        split += u" $a "_s + t.mid(i, 3);
    return u"041    $a "_s + split;
}

bool isIndicatorDigit(QChar c)
{
    return isAsciiDigit(c) || c == u'X';
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

TVikNotice::TVikNotice(QObject *AOwner)
    : TCustomNotice(AOwner)
    , fcfgTable(std::make_unique<TClientDataSet>())
    , fDocumentService(std::make_unique<TDocumentService>())
{
    // ZonesToExclude gets the trimmed non-blank lines of the program folder's ZonesToExclude.txt,
    // sorted; without the file it stays as it is.
    Name = u"Notice"_s;
    const QString zones = program::FindFileNoCase(program::Folder(), u"ZonesToExclude.txt"_s);
    if (!zones.isEmpty()) {
        for (const QString &line : rtl::LoadLinesFromFile(zones, false))
            if (!rtl::Trim(line).isEmpty())
                ZonesToExclude.append(rtl::Trim(line));
        ZonesToExclude.sort();
    }
}

TVikNotice::~TVikNotice()
{
    CDSTemp = nullptr;
}

void TVikNotice::Initialize()
{
    // Each list is read only while it is empty, so later calls keep what the first one loaded.
    if (FieldsToAccept.isEmpty()) {
        const QString path = program::FindFileNoCase(CfgFilePath, u"fieldstoaccept.txt"_s);
        if (!path.isEmpty())
            for (const QString &line : rtl::LoadLinesFromFile(path, false))
                if (!rtl::Trim(line).isEmpty())
                    FieldsToAccept.append(rtl::Trim(line));
    }
    if (LocationMapping.isEmpty()) {
        const QString path = program::FindFileNoCase(CfgFilePath, u"locationcodes.txt"_s);
        if (!path.isEmpty())
            LocationMapping = rtl::LoadLinesFromFile(path, true);
    }
}

bool TVikNotice::Load()
{
    // No memo counts as success; a memo with no text fails and leaves Source as it was.
    if (!Memo)
        return true;
    const QStringList lines = Memo->lines();
    if (rtl::ListText(lines).isEmpty())
        return false;
    Source = lines;
    return true;
}

// ---------------------------------------------------------------------------
// The site's rule set

static const char16_t *const kLabelKeys[] = {u"AUTHOR", u"COAUTHOR",  u"TITLE",  u"EDITION",
                                             u"YEAR",   u"COLLATION", u"EDNEW",  u"SERIES",
                                             u"NOTES",  u"ISBN",      u"THESIS", u"ORIGINALTITLE"};

// Separator goes back to one blank, LoadConfig's default; Lang and Country are not touched.
void TVikNotice::ClearRuleSet()
{
    LabelsToChange.clear();
    FieldsToAdd.clear();
    FieldsToReplace.clear();
    FieldsToIgnore.clear();
    WordsToIgnore.clear();
    SubFieldCodeToDelete.clear();
    WordsToChange.clear();
    SubfieldSeparator.clear();
    LabelFrom.clear();
    LabelTo.clear();
    FormatMarc = 0;
    ActiveURL.clear();
    Separator = u" "_s;
}

// Returns the profile's description and refills Keys with one "KEY=value" line per label key, in
// kLabelKeys order, such as "TITLE=" followed by the TITLE column. Without a profile every value
// and the description are empty.
QString TVikNotice::LoadConfig(const QString &Site, QStringList &Keys)
{
    TClientDataSet &table = *fcfgTable;
    QString error;
    if (!locateProfile(table, Site, error)) {
        // A site without a profile must not be converted with the rules of
        // the site loaded before it.
        ClearRuleSet();
        Keys.clear();
        for (const char16_t *key : kLabelKeys)
            Keys.append(QString::fromUtf16(key) + u'=');
        // Repeats for the same missing site stay silent; a successful load clears
        // fLastMissingSite, so the next failure is reported again.
        if (fLastMissingSite != Site) {
            fLastMissingSite = Site;
            QString message =
                u"No site profile for \"%1\": its records are converted without site rules."_s.arg(
                    Site);
            if (!error.isEmpty())
                message = error + u"\n"_s + message;
            ShowMessage(message);
        }
        return {};
    }
    const auto text = [&](const QString &field) { return table.FieldText(field); };

    LabelsToChange = ProfileColumnLines(text(u"LabelsToChange"_s));
    FieldsToAdd = ProfileColumnLines(text(u"FieldsToAdd"_s));
    FieldsToReplace = ProfileColumnLines(text(u"FieldsToReplace"_s));
    FieldsToIgnore = ProfileColumnLines(text(u"FieldsToIgnore"_s));
    WordsToIgnore = ProfileColumnLines(text(u"FieldsToDelete"_s));
    SubFieldCodeToDelete = ProfileColumnLines(text(u"SubFieldCodeToDelete"_s));
    WordsToChange = ProfileColumnLines(text(u"WordsToChange"_s));

    Lang = text(u"LANGUAGE"_s);
    if (cbLang && !Lang.isEmpty())
        cbLang->setText(Lang);
    Country = text(u"COUNTRY"_s);
    if (cbCountry && !Country.isEmpty())
        cbCountry->setText(Country);
    SubfieldSeparator = text(u"SubfieldSeparator"_s);
    LabelFrom = text(u"LABELFROM"_s);
    LabelTo = text(u"LABELTO"_s);
    // "SRU", "JSON" or nothing in the column: not a MARC format number.
    const int format = rtl::StrToIntDef(rtl::Trim(text(u"FORMAT"_s)), 0);
    // "2" gives 2; "SRU", "300" and an empty column give 0.
    FormatMarc = (format >= 0 && format <= 255) ? quint8(format) : 0;
    ActiveURL = text(u"URL"_s);

    Keys.clear();
    for (const char16_t *key : kLabelKeys) {
        const QString name = QString::fromUtf16(key);
        Keys.append(name + u'=' + text(name));
    }
    Separator = text(u"Separator"_s);
    if (Separator.isEmpty())
        Separator = u" "_s;
    fLastMissingSite.clear();
    return text(u"Description"_s);
}

// ---------------------------------------------------------------------------
// Transform

void TVikNotice::CheckIPos(int &aDollarPos, int &aI1Pos, int &aI2Pos,
                           const QStringList &aLines) const
{
    // aDollarPos is the 1-based column of "$" in the first line that has one, and 0 when no line
    // has one.
    aDollarPos = 0;
    aI1Pos = 0;
    aI2Pos = 0;
    for (const QString &line : aLines) {
        const qsizetype p = rtl::Pos(u"$"_s, line);
        if (p > 0) {
            aDollarPos = int(p);
            break;
        }
    }
    if (aDollarPos == 8) {
        aI1Pos = 5;
        aI2Pos = 6;
        return;
    }
    // Another layout: the indicators are the outermost columns between the
    // tag and the first "$" that hold something in any line.
    int first = 0;
    int last = 0;
    for (const QString &line : aLines) {
        if (!line.contains(u'$'))
            continue;
        // first is the first non-blank column seen and last is the latest one seen that differs
        // from it; both are counted from 1 at column 4.
        for (int i = 4; i <= aDollarPos - 1; ++i) {
            if (rtl::CharAt(line, i) == u' ')
                continue;
            const int column = i - 3;
            if (first == 0)
                first = column;
            else if (column != first)
                last = column;
        }
    }
    // For "245 1 0 $a", "$" is at 9 and the marks at 5 and 7 give first 2 and last 4, so the
    // indicators are at 5 and 7. Without two distinct columns the indicators are the third and
    // second columns before "$", here 6 and 7.
    if (first > 0 && last > first) {
        aI1Pos = first + 3;
        aI2Pos = last + 3;
    }
    if (aI1Pos == 0)
        aI1Pos = aDollarPos - 3;
    if (aI2Pos == 0)
        aI2Pos = aDollarPos - 2;
}

// Applies the first LabelsToChange rule for aTag that takes effect and returns the rewritten line.
// A rule reads "pattern=label*subfields": pattern and label are line heads, a "#" in a label's
// indicator column keeps the line's own indicator, and the part after "*" goes to
// applySubfieldPart. aResult, the converted record so far, is read and changed only by 700
// patterns.
QString TVikNotice::ChangeLabels(const QString &aTag, const QString &aLine, QStringList &aResult)
{
    const QString head = rtl::Copy(aLine, 1, 7);
    QString line = aLine;

    // The part reads "renames%deletes@marks", and each section is optional. For "a=b%c@d", $a
    // becomes $b, $c subfields are dropped, and $d loses its mark so its text joins the subfield
    // before it.
    const auto applySubfieldPart = [](QString s, const QString &part) {
        const qsizetype pct = part.indexOf(u'%');
        const qsizetype at = part.indexOf(u'@', pct < 0 ? 0 : pct);
        const QString renames = pct < 0 ? (at < 0 ? part : part.left(at)) : part.left(pct);
        const QString deletes =
            pct < 0 ? QString() : (at < 0 ? part.mid(pct + 1) : part.mid(pct + 1, at - pct - 1));
        const QString marks = at < 0 ? QString() : part.mid(at + 1);

        for (const QString &pair : renames.split(u',', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            if (eq <= 0)
                continue;
            const QString from = u'$' + rtl::Trim(pair.left(eq));
            const QString to = u'$' + rtl::Trim(pair.mid(eq + 1));
            if (rtl::Contains(s, from))
                s = rtl::StringReplace(s, from, to);
        }
        const QString codes = rtl::Trim(deletes);
        if (!codes.isEmpty()) {
            QString joined;
            for (const QString &piece : piecesOf(s)) {
                // The text before the first "$" always stays.
                if (piece.startsWith(u'$') && piece.size() >= 2 && codes.contains(piece.at(1)))
                    continue;
                joined += piece;
            }
            s = joined;
        }
        for (const QChar code : rtl::Trim(marks)) {
            // The subfield's text joins the one before it.
            s = rtl::StringReplace(s, u'$' + QString(code) + u' ', QString());
            s = rtl::StringReplace(s, u'$' + QString(code), QString());
        }
        return s;
    };

    // Rules run in list order. A rule for another tag, or one without "=", is skipped, and the
    // first rule that applies ends the call.
    for (const QString &rule : LabelsToChange) {
        if (rtl::Copy(rule, 1, 3) != aTag)
            continue;
        const qsizetype eq = rule.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString pattern = rule.left(eq);
        const qsizetype star = rule.indexOf(u'*', eq);
        QString label = star < 0 ? rule.mid(eq + 1) : rule.mid(eq + 1, star - eq - 1);
        const QString subfieldPart = star < 0 ? QString() : rule.mid(star + 1);

        // A 700 pattern goes on only when the converted record has no 100 and the line's $a names
        // the person of the 245 $c, cut at the first CR, comma or semicolon and stripped of
        // periods. Otherwise the line returns unchanged and no later rule is tried.
        if (rtl::Copy(pattern, 1, 3) == u"700"_s) {
            int lineNumber = -1;
            if (ZoneExists(u"100"_s, rtl::ListText(aResult), lineNumber))
                return line;
            setTextMARC(aResult);
            int position = 0;
            QString statement =
                ExtractValueFromNotice(u"245"_s, u"c"_s, QString(), QString(), position);
            for (const QString &cut : {u"\r"_s, u","_s, u";"_s}) {
                const qsizetype p = rtl::Pos(cut, statement);
                if (p > 0)
                    statement = statement.left(p - 1);
            }
            statement = rtl::Trim(statement);
            statement.remove(u'.');
            const QString name = ExtractValueFromZone(line, u"a"_s, 1);
            const qsizetype comma = rtl::Pos(u","_s, name);
            if (comma == 0)
                return line;
            QString surname = rtl::UpperCase(rtl::Trim(name.left(comma - 1)));
            const qsizetype dot = surname.indexOf(u'.');
            if (dot >= 0)
                surname.remove(dot, 1);
            const QString forename = rtl::UpperCase(rtl::Trim(name.mid(comma)));
            const QString upper = rtl::UpperCase(statement);
            // For $a "Doe, Jane" and $c "Jane Doe", "DOE" and "JANE" give 3 + 1 + 4 = 8, the
            // statement's length, and both occur in it. So the first "245 0" line gets first
            // indicator 1 before the label rule applies.
            const bool match = statement.size() == surname.size() + 1 + forename.size() &&
                               rtl::Contains(upper, surname) && rtl::Contains(upper, forename);
            if (!match)
                return line;
            for (QString &r : aResult) {
                if (r.startsWith(u"245 0"_s)) {
                    r[4] = u'1';
                    break;
                }
            }
        }

        const auto takeHeadIndicators = [&](QString &l) {
            if (rtl::CharAt(l, 5) == u'#')
                setCharAt(l, 5, rtl::CharAt(head, 5));
            if (rtl::CharAt(l, 6) == u'#')
                setCharAt(l, 6, rtl::CharAt(head, 6));
        };

        // A bare tag, or a pattern with "##", replaces the line's first label.size() characters:
        // "245=246" turns "245 10 $a X" into "246 10 $a X".
        if (rtl::Trim(pattern).size() == 3 || rtl::Contains(pattern, u"##"_s)) {
            takeHeadIndicators(label);
            line = label + rtl::CopyFrom(line, label.size() + 1);
            return applySubfieldPart(line, subfieldPart);
        }

        const QChar p5 = rtl::CharAt(pattern, 5);
        const QChar p6 = rtl::CharAt(pattern, 6);
        // Otherwise a "#" in one indicator column of the pattern makes it match on the other
        // indicator, so "650 #7" takes any 650 with second indicator 7; any other pattern must
        // begin the line.
        const bool applies = (p5 == u'#' && p6 != u'#' && p6 == rtl::CharAt(head, 6)) ||
                             (p5 != u'#' && p6 == u'#' && p5 == rtl::CharAt(head, 5)) ||
                             line.startsWith(pattern);
        if (applies && !label.isEmpty()) {
            takeHeadIndicators(label);
            // A label under seven characters gets one blank before it replaces the first
            // occurrence of the seven-character head.
            if (label.size() < 7)
                label += u' ';
            const qsizetype at = line.indexOf(head);
            if (at >= 0)
                line.replace(at, head.size(), label);
            return applySubfieldPart(line, subfieldPart);
        }
    }
    return line;
}

// Drops each subfield whose "$" and code occur in the tag's SubFieldCodeToDelete value, so that
// value holds the marks, as in "$b$c". A line left empty returns empty, which drops it. Otherwise
// one trailing comma, colon or semicolon comes off and the seven-character head goes back in
// front.
QString TVikNotice::DeleteSubfieldCodes(const QString &aTag, const QString &aLine) const
{
    const QString codes = rtl::ValueOfName(SubFieldCodeToDelete, aTag);
    const QString rest = rtl::CopyFrom(aLine, 8);
    QString kept;
    for (const QString &piece : piecesOf(rest))
        if (!(piece.startsWith(u'$') && rtl::Contains(codes, piece.left(2))))
            kept += piece;
    kept = rtl::Trim(rtl::StringReplace(kept, u"  "_s, u" "_s));
    if (kept.isEmpty())
        return {};
    if (kept.endsWith(u',') || kept.endsWith(u':') || kept.endsWith(u';'))
        kept = rtl::Trim(kept.chopped(1));
    return rtl::Copy(aLine, 1, 7) + kept;
}

// Removal runs in list order, so an earlier word removed can make or break a later match.
QString TVikNotice::IgnoreWords(const QString &aLine) const
{
    QString line = aLine;
    for (const QString &word : WordsToIgnore)
        if (rtl::Contains(line, word))
            line = rtl::StringReplace(line, word, QString());
    return line;
}

QString TVikNotice::ChangeWords(const QString &aLine) const
{
    QString line = aLine;
    for (const QString &entry : WordsToChange) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq <= 0)
            continue;
        // A "#" in the text to find stands for a blank, so "S.#l.=s.l." finds "S. l."; an entry
        // with nothing before "=" is skipped.
        const QString name = rtl::StringReplace(entry.left(eq), u"#"_s, u" "_s);
        if (rtl::Contains(line, name))
            line = rtl::StringReplace(line, name, entry.mid(eq + 1));
    }
    return line;
}

// The first entry with the line's tag replaces the whole line.
QString TVikNotice::ReplaceWords(const QString &aLine) const
{
    const QString tag = tagOf(aLine);
    for (const QString &replacement : FieldsToReplace)
        if (tagOf(replacement) == tag)
            return replacement;
    return aLine;
}

// The caller drops an emptied line. FieldsToIgnore entries are line starts, so one may hold
// indicators as well as the tag.
void TVikNotice::IgnoreFields(const QStringList &aResult, QString &aLine)
{
    Q_UNUSED(aResult);
    // Without a list of accepted fields every field is kept (Transform says
    // so once) rather than every field dropped.
    const QString tag = tagOf(aLine);
    const bool accepted =
        std::any_of(FieldsToAccept.begin(), FieldsToAccept.end(),
                    [&](const QString &entry) { return rtl::Trim(entry) == tag; });
    if (!FieldsToAccept.isEmpty() && !accepted) {
        aLine.clear();
        return;
    }
    for (const QString &start : FieldsToIgnore) {
        if (!start.isEmpty() && aLine.startsWith(start)) {
            aLine.clear();
            return;
        }
    }
}

// For each punctuation rule of aTag, the rule's subfield mark gets a blank before it if it has
// none. Then, when the character before that blank is neither the rule's character nor one of
// ",/:;=", every occurrence of the mark gets the character and a blank in front. The first ten
// characters, "245 10 $a " after spaceOut, are set aside, so the first subfield gets nothing.
void TVikNotice::CheckCharBeforeDollar(const QString &aTag, QString &aLine) const
{
    if (!Marc21Table)
        return;
    const QList<PunctuationRule> rules = punctuationRules(*Marc21Table, aTag);
    if (rules.isEmpty())
        return;
    const QString head = rtl::Copy(aLine, 1, 10);
    QString s = rtl::CopyFrom(aLine, 11);
    if (s.startsWith(u'$'))
        s.remove(0, 1);
    for (const PunctuationRule &rule : rules) {
        const QString mark = u'$' + rule.subfield;
        qsizetype p = rtl::Pos(mark, s);
        if (!rule.subfield.isEmpty() && !rule.charBefore.isEmpty() && p > 0) {
            if (rtl::CharAt(s, p - 1) != u' ') {
                rtl::Insert(u" "_s, s, p);
                ++p;
            }
            // For "Title $b sub" with ":" for $b, the mark is at 7 and position 5 holds "e", so
            // the text becomes "Title : $b sub".
            const QChar c = rtl::CharAt(s, p - 2);
            if (QString(c) != rule.charBefore && !u",/:;="_s.contains(c))
                s = rtl::StringReplace(s, mark, rule.charBefore + u" "_s + mark);
        }
        // A colon before a $b that opens with "=" comes off again, once per rule.
        s = rtl::StringReplace(s, u": $b ="_s, u" $b ="_s, rtl::ReplaceFirst);
    }
    aLine = head + s;
}

// Returns true when no 008 is present, so the caller builds one; the 008 is left untrimmed because
// its blanks are positional.
bool TVikNotice::AddFieldsToAdd(QStringList &aResult) const
{
    for (const QString &line : FieldsToAdd)
        if (!line.isEmpty() && !rtl::Contains(line, u"#SCRIPTFILE="_s))
            aResult.append(line);
    for (QString &line : aResult)
        if (tagOf(line) != u"008"_s)
            line = rtl::Trim(line);
    return !hasTag(aResult, u"008"_s);
}

// Returns the county of the first place of publication. When CountryCodesTable knows the city, it
// also sets Country, Lang, the first "xx " of the notice and the 008; with no place or no match it
// returns empty and sets nothing. The place is taken from Edition, the first converted 260, or
// else from the notice's "260    $a"; an Edition without that mark is taken as the place itself.
QString TVikNotice::AddCtryLng()
{
    QString county;
    const QString mark = u"260    $a"_s;
    QString place;
    if (Edition.isEmpty() || rtl::Contains(Edition, mark)) {
        QString from = Edition;
        if (!rtl::Contains(from, mark))
            from = rtl::ListText(TextMARC());
        const qsizetype p = rtl::Pos(mark, from);
        if (p == 0)
            return county;
        place = rtl::CopyFrom(from, p + mark.size());
        const qsizetype eol = place.indexOf(u'\r');
        if (eol >= 0)
            place.truncate(eol);
    } else {
        place = Edition;
    }
    place = rtl::Trim(place);
    // Only the first place counts: the text stops at ";", then at ":" or else at the first blank,
    // so "Paris : [s.n.]" gives "Paris".
    const qsizetype semicolon = rtl::Pos(u";"_s, place);
    if (semicolon > 0)
        place = rtl::Trim(place.left(semicolon - 1));
    qsizetype cut = rtl::Pos(u":"_s, place);
    if (cut == 0)
        cut = rtl::Pos(u" "_s, place);
    // A place of one word has no cut mark: it is the whole text.
    if (cut > 0)
        place = place.left(cut - 1);
    place = StripSubfieldCodes(rtl::Trim(place));
    place.remove(u'¦');
    // A bracket at the start is removed together with its closing one, so "[Paris]" gives "Paris";
    // a bracket further on ends the place.
    const qsizetype bracket = rtl::Pos(u"["_s, place);
    if (bracket <= 1) {
        rtl::Delete(place, bracket, 1);
        rtl::Delete(place, rtl::Pos(u"]"_s, place), 1);
    } else {
        place = rtl::Trim(place.left(bracket - 1));
    }
    if (!CountryCodesTable || place.isEmpty())
        return county;
    const std::optional<CountryCode> found = countryOfCity(*CountryCodesTable, place);
    if (!found)
        return county;
    Country = found->country;
    // A two-letter code is padded with a blank to three characters.
    if (Country.size() == 2)
        Country += u' ';
    for (QString &line : TextMARC()) {
        const qsizetype xx = line.indexOf(u"xx "_s);
        if (xx >= 0) {
            line.replace(xx, 3, Country.left(3));
            break;
        }
    }
    // A language other than "fre" that is already set is kept.
    if (Lang.isEmpty() || Lang == u"fre"_s)
        Lang = found->language;
    county = rtl::Trim(found->county);
    SetTag008FromNotice();
    return county;
}

namespace {

const QString kBibIdMacro = QStringLiteral("@BIBID@");

// The incoming lines as the conversion reads them: data fields trimmed, a
// leading ">" dropped, the site's subfield mark made "$" in data fields (in
// a control field it is data: the fill character "|" of 008), the
// guillemets of non-sort marks dropped when the record has any, TABs made
// blanks.
QStringList readableLines(QStringList lines, const QString &subfieldSeparator)
{
    // Two passes are needed: guillemets are removed only when some line holds them, and that is
    // known only after every line has been seen.
    const bool ownMark = !subfieldSeparator.isEmpty() && subfieldSeparator != u"$"_s;
    bool guillemets = false;
    for (QString &line : lines) {
        if (isDataTag(tagOf(line)))
            line = rtl::Trim(line);
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'>'))
            line.remove(0, 1);
        if (ownMark && isDataTag(tagOf(line)))
            line = rtl::StringReplace(line, subfieldSeparator, u"$"_s);
        guillemets = guillemets || line.contains(u"<<"_s);
    }
    for (QString &line : lines) {
        if (guillemets) {
            line.remove(u"<<"_s);
            line.remove(u">>"_s);
        }
        line.replace(u'\t', u' ');
    }
    return lines;
}

// Where the site's lines keep their first subfield mark and their
// indicators (1-based columns). The subfield column follows the lines from
// tag 100 on.
struct SourceLayout
{
    int dollar = 0;
    int ind1 = 0;
    int ind2 = 0;
};

// A line in the local layout: tag, blank, the two indicators, blank and the
// subfields (a control field as it comes); 020 without hyphens unless it has
// a $z. The 008 data goes to tag008. A line whose tag does not begin with a
// digit comes back as it is.
QString inLocalLayout(const QString &line, SourceLayout &layout, QString &tag008)
{
    // With "$" expected at 8 and indicators at 5 and 6, "245 10 $aTitle" keeps "$aTitle" and gets
    // its head rebuilt as "245 10 ".
    const QString tag = tagOf(line);
    const int firstDollar = int(rtl::Pos(u"$"_s, line));
    // From tag 100 on, by string order, each line's first "$" becomes the expected column, even
    // for a line returned unchanged below.
    if (firstDollar > 0 && rtl::CompareStr(tag, u"100"_s) >= 0)
        layout.dollar = firstDollar;
    if (!isAsciiDigit(rtl::CharAt(tag, 1)))
        return line;
    QChar ind1 = u' ';
    QChar ind2 = u' ';
    if (isIndicatorDigit(rtl::CharAt(line, layout.ind1)))
        ind1 = rtl::CharAt(line, layout.ind1);
    // Only digits and "X" count as indicators, and a second-indicator column of 1, the tag's first
    // character, is not read.
    if (isIndicatorDigit(rtl::CharAt(line, layout.ind2)) && layout.ind2 != 1)
        ind2 = rtl::CharAt(line, layout.ind2);
    if (tag == u"008"_s)
        tag008 = controlData(line).leftJustified(40, u' ');
    QString local = line;
    // A "$" elsewhere marks another layout. A non-blank second-indicator column is then taken as
    // it is, and the text runs from the line's own first "$", or is the whole line when it has
    // none.
    if (firstDollar == layout.dollar) {
        local = rtl::CopyFrom(line, layout.dollar);
    } else {
        if (rtl::CharAt(line, layout.ind2) != u' ')
            ind2 = rtl::CharAt(line, layout.ind2);
        if (firstDollar > 0)
            local = rtl::Trim(rtl::CopyFrom(line, firstDollar));
    }
    if (isDataTag(tag))
        local = tag + u' ' + ind1 + ind2 + u' ' + local;
    if (tag == u"020"_s && !rtl::Contains(local, u"$z"_s))
        local.remove(u'-');
    return local;
}

} // namespace

// Indicators that the local rules fill, then the site's label, word and
// subfield rules; empty when the rules drop the line. hasMainEntry turns true
// at the first 1XX heading.
QString TVikNotice::siteRulesApplied(QString line, const QStringList &source,
                                     QStringList &converted, bool &hasMainEntry)
{
    const QString tag = tagOf(line);
    // The 830 is looked for among all source lines, so one that comes after the 490 counts too.
    if (tag == u"490"_s && rtl::CharAt(line, 5) == u' ') {
        int position = -1;
        const bool traced = FindLabel(u"830"_s, QString(), QString(), QString(), source, position);
        setCharAt(line, 5, traced ? u'1' : u'0');
    }
    if (tag == u"041"_s)
        line = splitLanguages(line);
    if (tag.startsWith(u"11"_s) && rtl::CharAt(line, 5) == u' ')
        setCharAt(line, 5, u'2');
    // Only 10X lines set hasMainEntry, and only for the lines after them, so a 245 that comes
    // before the 10X sees false. A blank first indicator becomes 1 when the heading holds a comma,
    // as in "Doe, Jane", and 0 otherwise.
    if (tag.startsWith(u"10"_s) || tag.startsWith(u"70"_s) || tag.startsWith(u"71"_s)) {
        if (tag.startsWith(u'1'))
            hasMainEntry = true;
        if (rtl::CharAt(line, 5) == u' ')
            setCharAt(line, 5, line.contains(u',') ? u'1' : u'0');
    }
    QString rest = rtl::StringReplace(rtl::CopyFrom(line, 4), u",,"_s, u","_s);
    if (tag == u"008"_s) {
        const QString data = controlData(line);
        // Data positions 36–38 and 16–18, counted from 1, are 008/35-37 and 008/15-17 of MARC 21:
        // the language and the place of publication.
        Lang = rtl::Trim(rtl::Copy(data, 36, 3));
        Country = rtl::Trim(rtl::Copy(data, 16, 3));
    }
    // Labels come first, then words ignored, changed and replaced, then subfield deletion. The
    // steps below keep the original tag even when ChangeLabels gave the line a new one.
    QString result = ChangeLabels(tag, tag + rest, converted);
    result = ReplaceWords(ChangeWords(IgnoreWords(result)));
    if (!rtl::ValueOfName(SubFieldCodeToDelete, tag).isEmpty())
        result = DeleteSubfieldCodes(tag, result);
    if (result.isEmpty())
        return result;
    // Control fields are positional: no blank goes into them.
    if (isDataTag(tagOf(result)))
        result = spaceOut(result);
    if (!result.startsWith(u"001"_s))
        CheckCharBeforeDollar(tag, result);
    if (tag == u"245"_s)
        fillTitleIndicators(result, hasMainEntry);
    IgnoreFields(converted, result);
    if (tag == u"260"_s && Edition.isEmpty())
        Edition = result;
    return result;
}

// A blank first indicator of a title says whether there is a main entry, a
// blank second one the length of the title's article in the record's
// language.
void TVikNotice::fillTitleIndicators(QString &line, bool hasMainEntry) const
{
    if (rtl::CharAt(line, 5) == u' ')
        setCharAt(line, 5, hasMainEntry ? u'1' : u'0');
    // A blank second indicator takes the first character of the article count for the title's $a
    // in Lang, or 0 when Lang is empty.
    if (rtl::CharAt(line, 6) != u' ')
        return;
    QChar count = u'0';
    if (!Lang.isEmpty()) {
        const qsizetype a = rtl::Pos(u"$a"_s, line);
        const QString title = a > 0 ? rtl::Trim(rtl::CopyFrom(line, a + 2)) : QString();
        count = rtl::CharAt(GetNonfilingArticle(title, Lang).count, 1);
    }
    setCharAt(line, 6, count);
}

// Without a country or a language from the record, the place of publication
// gives them (and a 049 with the county), else the first 041 the language;
// the title's indicators follow the language.
void TVikNotice::completeCountryAndLanguage(QStringList &converted)
{
    // hasMainEntry here counts 100, 110 and 111 in the converted lines. When only Country is
    // missing, AddCtryLng is not called and only the title's indicators are checked.
    if (!Country.isEmpty() && !Lang.isEmpty())
        return;
    const bool hasMainEntry =
        hasTag(converted, u"100"_s) || hasTag(converted, u"110"_s) || hasTag(converted, u"111"_s);
    if (Lang.isEmpty()) {
        const QString county = AddCtryLng();
        int lineNumber = -1;
        if (!county.isEmpty() && !ZoneExists(u"049"_s, rtl::ListText(converted), lineNumber))
            converted.append(u"049    $a "_s + county);
        if (Lang.isEmpty()) {
            for (const QString &line : converted) {
                if (tagOf(line) == u"041"_s) {
                    Lang = ExtractValueFromZone(line, u"a"_s, 1);
                    break;
                }
            }
        }
    }
    if (Lang.isEmpty())
        return;
    for (QString &line : converted) {
        if (tagOf(line) == u"245"_s) {
            CheckIndicatorsForTitle(line, hasMainEntry);
            break;
        }
    }
}

void TVikNotice::Transform(const QString &Site, QStringList &Lines)
{
    // The control number that "@BIBID@" stands for.
    const QString bibId = GetZoneValue(Lines, u"001"_s).value;
    // The macro is replaced in the input so the site's rules see the number, and again after the
    // added fields. With no 001, lines still holding the macro are dropped at the end.
    if (!bibId.isEmpty())
        for (QString &line : Lines)
            line = rtl::StringReplace(line, kBibIdMacro, bibId);

    // The site's rules; the keys of labelled text are of no use here.
    QStringList labelKeys;
    LoadConfig(Site, labelKeys);
    if (FieldsToAccept.isEmpty() && !fToldNoFieldsToAccept) {
        fToldNoFieldsToAccept = true;
        ShowMessage(u"FieldsToAccept.txt missing: converted records keep all their fields."_s);
    }

    const QStringList source = readableLines(Lines, SubfieldSeparator);
    SourceLayout layout;
    CheckIPos(layout.dollar, layout.ind1, layout.ind2, source);
    // With no range in the profile, every tag from "000" to "999" passes; tags are compared as
    // strings.
    if (LabelFrom.isEmpty())
        LabelFrom = u"000"_s;
    if (LabelTo.isEmpty())
        LabelTo = u"999"_s;

    QStringList converted;
    bool hasMainEntry = false;
    for (const QString &line : source) {
        if (line.isEmpty())
            continue;
        const QString tag = tagOf(line);
        // inLocalLayout runs before the tag filter, so a skipped line still moves layout.dollar
        // and, for an 008, still sets Tag008.
        const QString local = inLocalLayout(line, layout, Tag008);
        if (!isAsciiDigit(rtl::CharAt(tag, 1)) || rtl::CompareStr(tag, LabelFrom) < 0 ||
            rtl::CompareStr(tag, LabelTo) > 0)
            continue;
        const QString result = siteRulesApplied(local, source, converted, hasMainEntry);
        if (!result.isEmpty())
            converted.append(result);
    }

    // The 008 built when none is present is appended only after completeCountryAndLanguage, which
    // may set Country and Lang.
    const bool no008 = AddFieldsToAdd(converted);
    completeCountryAndLanguage(converted);
    if (no008) {
        SetTag008FromNotice();
        converted.append(u"008 "_s + Tag008);
    }

    // Only a plain "@DATE@" triggers expansion; a text with nothing but "@DATEfmt@" forms keeps
    // them.
    if (rtl::Contains(rtl::ListText(converted), u"@DATE@"_s))
        converted = rtl::SplitListText(ExpandDateMacro(rtl::ListText(converted)));
    if (!bibId.isEmpty()) {
        for (QString &line : converted)
            line = rtl::StringReplace(line, kBibIdMacro, bibId);
    } else {
        converted.removeIf([](const QString &line) { return rtl::Contains(line, kBibIdMacro); });
    }
    for (QString &line : converted)
        line = rtl::StringReplace(line, u" ,"_s, u","_s);

    // Fields of one tag keep their order (added entries, subjects): a sort
    // by whole text would reorder them.
    SortLinesByTag(converted);
    Lines = converted;
    setTextMARC(converted);
}

// ---------------------------------------------------------------------------
// Holdings, the cataloguing client, the program file

void TVikNotice::ExcludeLocationFromItems(QString &aText, const QString &Codes) const
{
    // An item line is kept only when its location subfield equals one of the listed codes,
    // ignoring case; the others are removed.
    const QStringList codes = rtl::SplitListText(Codes);
    QStringList lines = rtl::SplitListText(aText);
    // Walking from the end lets removeAt leave the lines still to visit in place. The walk skips
    // tags above ItemZone and stops at the first one below it, so only the trailing block from
    // ItemZone on is examined.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString tag = tagOf(lines.at(i));
        const int order = rtl::CompareStr(tag, ItemZone);
        if (order < 0)
            break;
        if (order > 0)
            continue;
        const QString location = ExtractValueFromZone(lines.at(i), ItemLocationSubfield, 1);
        const bool wanted = std::any_of(codes.begin(), codes.end(), [&](const QString &code) {
            return rtl::SameText(code, location);
        });
        if (!wanted)
            lines.removeAt(i);
    }
    aText = rtl::ListText(lines);
}

// The directory member is cleared first and stays empty unless a client executable is found. Only
// the first entry of drive_c, in name order, whose upper-cased name holds the searched mark is
// examined; if it is not a folder or holds no executable, the search ends there.
void TVikNotice::FindVirtuaDirectory()
{
    const QDir driveC(QDir(wine::Prefix()).filePath(u"drive_c"_s));
    VirtuaDirectory.clear();
    if (!driveC.exists())
        return;
    const QStringList entries =
        driveC.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.startsWith(u'.') || !rtl::UpperCase(entry).contains(u"VTLS"_s))
            continue;
        const QString top = driveC.filePath(entry);
        if (!QFileInfo(top).isDir())
            return;
        QDirIterator it(top, QDir::Files, QDirIterator::Subdirectories);
        QStringList found;
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName().compare(u"virtua.exe"_s, Qt::CaseInsensitive) == 0)
                found.append(path);
        }
        if (!found.isEmpty()) {
            // The shallowest copy is the client itself.
            std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
                return a.count(u'/') != b.count(u'/') ? a.count(u'/') < b.count(u'/') : a < b;
            });
            VirtuaDirectory = QFileInfo(found.first()).absolutePath();
        }
        return;
    }
}

QString TVikNotice::GetModuleName()
{
    // Builds the path from the program folder and the executable's file name rather than taking
    // the executable's own path.
    return QDir(program::Folder()).filePath(QFileInfo(program::ExecutablePath()).fileName());
}

QString TVikNotice::GetIniFile(const QString &Extension)
{
    const QString module = GetModuleName();
    const QFileInfo info(module);
    QString base = info.fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    // Only the last extension is removed, and a name whose only dot is its first character keeps
    // it. Extension is appended as given, so "conv.exe" with ".ini" gives "conv.ini" in the
    // module's folder.
    if (dot > 0)
        base.truncate(dot);
    return info.dir().filePath(base + Extension);
}
