/*
 * Rewrites a record held as text lines ("tag I1I2 $a value ...": the tag in the first three
 * characters, the indicators at the fifth and sixth, the subfields from the eighth) by the rows of
 * a script table, one row at a time. LoadRow fills TTransform's three zone descriptions (the
 * action's source, the condition and the new target) from the current row and takes the lines into
 * Source. Transform then picks the method for the row's action code, and most of those methods
 * first ask ApplyChanges whether the row's condition holds, either on the whole record or on one
 * line. A size limit is set from the first row's lines while none is set, and CheckTextLimit
 * throws ETransformLimit once the text outgrows that size by more than one record's maximum
 * length. The TZ3950 script operations at the end hand whole scripts and rows to TScriptDriver,
 * together with the component's record object and configuration folder.
 */
#include "search/uZ3950compo_transform.h"

#include "search/ScriptDriver.h"
#include "search/uZ3950compo.h"

#include "iso2709/Iso2709Layout.h"
#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/UCustomNotice.h"
#include "record/nubUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// The two marks that bracket non-filing text inside a value: FE strips both, other F actions strip
// them except where the start mark opens a value, and RA cuts a value up to the last of them.
const QChar kNonSortStart(0x98);
const QChar kNonSortEnd(0x9C);

// 1-based, as the rtl copies count: the three first characters, fewer when the line is shorter
// than three.
QString tagOf(const QString &line)
{
    return rtl::Copy(line, 1, 3);
}

// A line whose first three characters are the tag; an empty tag names none.
bool isOfTag(const QString &line, const QString &tag)
{
    return !tag.isEmpty() && tagOf(line) == tag;
}

// The form subfields take in a line, e.g. code "a" and value "Paris" give "$a Paris"; searches and
// appends elsewhere build their pattern with it, so they match only this spacing.
QString subfield(const QString &code, const QString &value)
{
    return u'$' + code + u' ' + value;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Two position digits as the rows write them, "#" standing for nothing.
QString positionText(QChar a, QChar b)
{
    // E.g. '0' and '6' give "06", while '#' and '5' give "5".
    QString s = QString(a) + b;
    s.remove(u'#');
    return s;
}

// "Contains" of the conditions: accents and case do not count.
bool containsFolded(const QString &text, const QString &value)
{
    return rtl::Pos(FoldAccents(value), FoldAccents(text)) > 0;
}

// The index is 1-based like the line positions; outside 1..size the string comes back unchanged,
// so a line too short for an indicator is never padded.
QString withCharAt(QString s, qsizetype index, QChar c)
{
    if (index >= 1 && index <= s.size())
        s[index - 1] = c;
    return s;
}

// Writes text into s from the 0-based position, padding s with blanks where
// it is too short.
void writeAt(QString &s, qsizetype position, const QString &text)
{
    // E.g. s "abc", position 5, text "12": s is padded to "abc    " (seven characters), then
    // becomes "abc  12".
    if (s.size() < position + text.size())
        s = s.leftJustified(position + text.size(), u' ');
    s.replace(position, text.size(), text);
}

// Where the number of a "PK" value begins: at its first digit 1 to 9; what
// stands before is the key's prefix ("AB050": "AB0" and 50).
qsizetype keyNumberStart(const QString &value)
{
    // When no digit 1 to 9 is found the result is the size: the whole value is prefix. For "AB050"
    // the digits 'A', 'B' and '0' are skipped, giving 3.
    qsizetype i = 0;
    while (i < value.size() && !(value.at(i) >= u'1' && value.at(i) <= u'9'))
        ++i;
    return i;
}

QString removeMarks(QString s)
{
    s.remove(kNonSortStart);
    s.remove(kNonSortEnd);
    return s;
}

// An index file of "AC": lines "code TAB value". A byte-order mark says the
// encoding; without one, UTF-8 when the bytes are valid UTF-8, else ANSI.
bool loadIndexFile(const QString &path, QStringList &lines)
{
    // An empty path fails like a file that cannot be opened, so a row naming no usable file gets
    // false and no lines.
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    QString text;
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        text = decoder.decode(bytes);
        // The decoder keeps a byte-order mark as U+FEFF.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = ansi::decodeUtf8OrAnsi(bytes);
    }
    lines = rtl::SplitListText(text);
    return true;
}

// A file that a row names, taken by its file name in the folder: a path of
// another machine, or one that leaves the folder, names no other file.
QString fileInFolder(const QString &folder, const QString &name)
{
    // The last '/', '\\' or ':' ends the directory part, e.g. "C:\\cfg\\codes.txt" gives
    // "codes.txt" in the folder; an empty result makes loadIndexFile fail.
    const QString trimmed = rtl::Trim(name);
    const qsizetype cut = std::max(
        {trimmed.lastIndexOf(u'/'), trimmed.lastIndexOf(u'\\'), trimmed.lastIndexOf(u':')});
    const QString base = trimmed.mid(cut + 1);
    if (base.isEmpty() || base == u".."_s || base == u"."_s)
        return {};
    return QDir(folder).filePath(base);
}

// "WC": diaereses that still stand before their vowel after NFC (the order
// of MARC-8 and ANSEL) joined to it.
QString composeDiaereses(const QString &line)
{
    // The two tables are paired by position: the vowel at index v becomes the composed letter at
    // index v.
    static const QString vowels = u"AEIOUaeiou"_s;
    static const QString composed =
        u"\u00C4\u00CB\u00CF\u00D6\u00DC\u00E4\u00EB\u00EF\u00F6\u00FC"_s;
    QString l = line.normalized(QString::NormalizationForm_C);
    // Each replacement takes one U+0308 away, so the scan ends.
    for (qsizetype i = 0; i + 1 < l.size(); ++i) {
        if (l.at(i) != QChar(0x0308))
            continue;
        const qsizetype v = vowels.indexOf(l.at(i + 1));
        if (v >= 0)
            l.replace(i, 2, composed.at(v));
    }
    return l;
}

} // namespace

// --- loading a row ---

QList<TFieldDef> ScriptFieldDefs()
{
    // The column layout a script table needs: tags take three characters, indicators and codes
    // one, the action and the operator two, values 500 wide characters, and id and Sequence are
    // integers. The names are those Load reads through the "Action", "Condition" and "New"
    // prefixes.
    const auto text = [](const char16_t *name, int size) {
        return TFieldDef{QString::fromUtf16(name), TFieldType::String, size, 0};
    };
    const auto value = [](const char16_t *name) {
        return TFieldDef{QString::fromUtf16(name), TFieldType::WideString, 500, 0};
    };
    const auto number = [](const char16_t *name) {
        return TFieldDef{QString::fromUtf16(name), TFieldType::Integer, 0, 0};
    };
    return {text(u"Action", 2),        number(u"id"),
            text(u"ActionZone", 3),    text(u"ActionI1", 1),
            text(u"ActionI2", 1),      text(u"ActionCode", 1),
            value(u"ActionValue"),     text(u"NewZone", 3),
            text(u"NewI1", 1),         text(u"NewI2", 1),
            text(u"NewCode", 1),       value(u"NewValue"),
            text(u"ConditionZone", 3), text(u"ConditionI1", 1),
            text(u"ConditionI2", 1),   text(u"ConditionOperator", 2),
            value(u"ConditionValue"),  number(u"Sequence")};
}

void TTransform::Clear()
{
    // All three sides are reset so that a column left empty in the next row cannot keep the
    // previous row's zone, code, value or operator; the indicators go back to blank.
    for (TCustomZone *z : {&ZoneLine.Source, &ZoneLine.Condition, &ZoneLine.NewSource}) {
        z->Zone.clear();
        z->Code.clear();
        z->Value.clear();
        z->op.clear();
        z->I1 = u' ';
        z->I2 = u' ';
    }
}

// Reads the dataset's current row; an inactive dataset leaves the zones as they are.
void TTransform::Load(const TClientDataSet &D)
{
    if (!D.Active())
        return;
    const auto text = [&D](const QString &name) { return D.FieldByName(name).AsString(); };
    // An empty indicator column leaves the blank that Clear put there.
    const auto indicator = [&](const QString &name, QChar &target) {
        const QString v = text(name);
        if (!v.isEmpty())
            target = v.at(0);
    };
    // The columns of a side are named by its prefix.
    const auto side = [&](const QString &prefix, TCustomZone &z) {
        z.Zone = text(prefix + u"Zone"_s);
        indicator(prefix + u"I1"_s, z.I1);
        indicator(prefix + u"I2"_s, z.I2);
        z.Value = text(prefix + u"Value"_s);
    };
    Action = text(u"Action"_s);
    TCustomZone &a = ZoneLine.Source;
    side(u"Action"_s, a);
    a.Code = text(u"ActionCode"_s);
    side(u"Condition"_s, ZoneLine.Condition);
    ZoneLine.Condition.op = text(u"ConditionOperator"_s);
    side(u"New"_s, ZoneLine.NewSource);
    ZoneLine.NewSource.Code = text(u"NewCode"_s);

    // Only the first PK row, while PKey is still 0, sets the counter: "AB050" sets 50. Later PK
    // rows keep counting from where AddPrimaryKey left it.
    if (rtl::Trim(Action) == u"PK"_s && PKey == 0) {
        PKey = rtl::StrToInt(a.Value.mid(keyNumberStart(a.Value)));
    }
}

void TTransform::LoadRow(const TClientDataSet &script, const QStringList &lines)
{
    // The limit is taken from the lines as they enter, and only while none is set, so rows after
    // the first do not raise it by their own growth.
    if (fTextLimit == 0)
        StartRecord(lines);
    // Clear must come before Load: Load leaves an empty indicator column at whatever the zone
    // holds.
    Clear();
    Load(script);
    Source = lines;
}

void TTransform::RunRow(const TClientDataSet &script, const QStringList &lines, TZ3950 &Z3950)
{
    // Runs the row against the component's record object and configuration folder.
    RunRow(script, lines, *Z3950.Notice, Z3950.ConfigFolder());
}

void TTransform::RunRow(const TClientDataSet &script, const QStringList &lines, TVikNotice &notice,
                        const QString &folder)
{
    // Load, run, then check: a row that made the text outgrow the limit throws ETransformLimit
    // after Source already holds the grown lines.
    LoadRow(script, lines);
    Transform(notice, folder);
    CheckTextLimit(TextSize(Source));
}

// --- the condition ---

bool TTransform::ApplyChanges(int &LineNumber, int SourceLineNumber)
{
    // Tells whether the row's condition holds and, for conditions tested line by line, gives the
    // index of the first line that meets it in LineNumber; it stays -1 for leader and "+"/"-"
    // tests, and is 0 when the row has no condition.
    const TCustomZone &c = ZoneLine.Condition;
    if (c.Zone.isEmpty() && c.Value.isEmpty()) {
        LineNumber = 0;
        return true;
    }
    LineNumber = -1;
    const QString op = rtl::Trim(c.op);

    // A leader test: the two indicator digits give the 0-based leader position, e.g. '0' and '6'
    // test the seventh character. "=" and "%" both compare it exactly; any other operator fails.
    if (rtl::UpperCase(rtl::Copy(c.Zone, 1, 2)) == u"LD"_s) {
        int position = 0;
        try {
            position = rtl::StrToInt(positionText(c.I1, c.I2));
        } catch (const EConvertError &e) {
            ShowMessage(u"Leader error. Wrong position : "_s + e.message());
            return false;
        }
        const QString at(rtl::CharAt(Leader, qsizetype(position) + 1));
        if (op == u"="_s || op == u"%"_s)
            return at == c.Value;
        if (op == u"<>"_s)
            return at != c.Value;
        return false;
    }

    // Existence: only the first line of the tag is looked at, and '#' or blank in the condition
    // accepts any indicator there.
    if (op == u"+"_s || op == u"-"_s) {
        bool exists = false;
        for (const QString &line : std::as_const(Source)) {
            if (tagOf(line) != c.Zone)
                continue;
            exists = (c.I1 == u'#' || c.I1 == u' ' || c.I1 == rtl::CharAt(line, 5)) &&
                     (c.I2 == u'#' || c.I2 == u' ' || c.I2 == rtl::CharAt(line, 6));
            break;
        }
        return op == u"+"_s ? exists : !exists;
    }

    qsizetype first = 0;
    qsizetype last = Source.size() - 1;
    // With a line named, only that line is tested; an index outside Source fails.
    if (SourceLineNumber != -1) {
        if (SourceLineNumber < 0 || SourceLineNumber >= Source.size())
            return false;
        first = last = SourceLineNumber;
    }
    // '#' accepts any indicator; otherwise both are trimmed, so a blank filter matches a blank
    // indicator.
    const auto indicatorPasses = [](QChar filter, QChar indicator) {
        return filter == u'#' || rtl::Trim(QString(filter)) == rtl::Trim(QString(indicator));
    };
    for (qsizetype i = first; i <= last; ++i) {
        const QString &line = Source.at(i);
        if (!c.Zone.isEmpty()) {
            // The scan takes Source to be in tag order: at the first tag past the condition's zone
            // it gives up.
            const int order = rtl::CompareStr(tagOf(line), c.Zone);
            if (order > 0)
                return false;
            if (order != 0)
                continue;
        }
        if (!indicatorPasses(c.I1, rtl::CharAt(line, 5)) ||
            !indicatorPasses(c.I2, rtl::CharAt(line, 6)))
            continue;
        bool accepted = true;
        if (!c.Zone.isEmpty()) {
            // With a zone, "=" compares the whole subfield text from the eighth character, "%" and
            // "<>" test containment, and any other operator accepts the first line of the tag
            // whose indicators pass.
            if (op == u"="_s)
                accepted = c.Value == rtl::CopyFrom(line, 8);
            else if (op == u"%"_s)
                accepted = containsFolded(rtl::Trim(line), c.Value);
            else if (op == u"<>"_s)
                accepted = !containsFolded(line, c.Value);
        } else {
            // Without a zone, "=" behaves like "%", a contains test on the whole line.
            if (op == u"="_s || op == u"%"_s)
                accepted = containsFolded(line, c.Value);
            else if (op == u"<>"_s)
                accepted = !containsFolded(rtl::Trim(line), rtl::Trim(c.Value));
        }
        if (accepted) {
            LineNumber = int(i);
            return true;
        }
    }
    return false;
}

void TTransform::Transform(TZ3950 &Z3950, const QString &SiteName, const QString &HostName)
{
    // Site and host play no part; only the component's record object and folder are used.
    Q_UNUSED(SiteName);
    Q_UNUSED(HostName);
    Transform(*Z3950.Notice, Z3950.ConfigFolder());
}

void TTransform::Transform(TVikNotice &notice, const QString &folder)
{
    // The folder is kept for AC, which looks its index files up there.
    Action = rtl::Trim(Action);
    fCfgFilePath = folder;
    // Every code starting with F goes to one method, which tells FE from the rest itself.
    if (Action.startsWith(u'F')) {
        RemoveNonFilingChar();
        return;
    }
    using Method = void (TTransform::*)();
    static const QHash<QString, Method> actions = {
        {u"A"_s, &TTransform::AddField},
        {u"AB"_s, &TTransform::AddStringBefore},
        {u"AE"_s, &TTransform::AddStringAfter},
        {u"AL"_s, &TTransform::ReplaceChain},
        {u"AS"_s, &TTransform::AddSubfield},
        {u"CF"_s, &TTransform::CopyField},
        {u"CI"_s, &TTransform::CheckIndicator},
        {u"CR"_s, &TTransform::Rebuildresponsability},
        {u"D"_s, &TTransform::DeleteField},
        {u"DD"_s, &TTransform::DeleteDuplicates},
        {u"DN"_s, &TTransform::DeleteSubfieldNumber},
        {u"DR"_s, &TTransform::DeleteRecord},
        {u"DS"_s, &TTransform::DeleteSubfield},
        {u"GM"_s, &TTransform::InsertAGMD},
        {u"KL"_s, &TTransform::DeleteNonLatinZone},
        {u"M"_s, &TTransform::ModifyField},
        {u"MP"_s, &TTransform::MoveChain},
        {u"MV"_s, &TTransform::MoveSubfield},
        {u"NS"_s, &TTransform::AddNumericSequence},
        {u"PK"_s, &TTransform::AddPrimaryKey},
        {u"RA"_s, &TTransform::RemoveLeadingArticle},
        {u"RU"_s, &TTransform::ReplaceUnicodeCharValue},
        {u"S"_s, &TTransform::SortSubfield},
        {u"AC"_s, &TTransform::AddCode},
        {u"D0"_s, &TTransform::DeleteDollar0},
    };
    // A code missing from the table gives a null member pointer and falls through to the codes
    // below; an unknown code does nothing.
    if (const auto method = actions.value(Action)) {
        (this->*method)();
    } else if (Action == u"PP"_s) {
        // Canceled is only ever set here, never cleared.
        if (PreventVik())
            Canceled = true;
    } else if (Action == u"RP"_s) {
        RestorePunctuation(notice);
    } else if (Action == u"DC"_s) {
        // DeleteLastChars works on the copy, which then replaces Source.
        QStringList lines = Source;
        notice.DeleteLastChars(lines);
        Source = lines;
    } else if (Action == u"WC"_s) {
        for (QString &l : Source)
            l = composeDiaereses(l);
    }
}

void TTransform::ModifyLeader(TRecord &rec, const TClientDataSet &CDS)
{
    // Changes one leader character of the record: the two ActionI digits give its 0-based
    // position, e.g. "0" and "5" give 5, the sixth character.
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    QString position =
        CDS.FieldByName(u"ActionI1"_s).AsString() + CDS.FieldByName(u"ActionI2"_s).AsString();
    position.remove(u'#');
    // Two '#' give no position, and the leader stays.
    if (position.isEmpty())
        return;
    const int at = rtl::StrToInt(position);
    const QString value = CDS.FieldByName(u"ActionValue"_s).AsString();
    QString leader = rec.Leader();
    // Only a character the leader has can change.
    if (value.isEmpty() || at < 0 || at >= leader.size())
        return;
    leader[at] = value.at(0);
    rec.setLeader(leader);
    // Kept in step with the record so that later leader conditions test the changed leader.
    Leader = leader;
}

bool TTransform::PreventVik()
{
    int line = 0;
    // True when the condition holds, and so also for a row with no condition.
    return ApplyChanges(line, -1);
}

// --- actions ---

void TTransform::AddField()
{
    // A is appended at the end of Source and the list is not re-sorted here.
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    const TCustomZone &a = ZoneLine.Source;
    // Tags that compare below "009" are control fields: "tag value" with no indicators. Otherwise
    // e.g. zone "245", I1 '1', I2 '#' and value "$a Title" give "245 1  $a Title".
    if (rtl::CompareStr(a.Zone, u"009"_s) < 0) {
        Source.append(a.Zone + u' ' + a.Value);
        return;
    }
    // "#" is "no indicator" in a row; the value is record data and stays.
    const QChar i1 = a.I1 == u'#' ? u' ' : a.I1;
    const QChar i2 = a.I2 == u'#' ? u' ' : a.I2;
    Source.append(a.Zone + u' ' + i1 + i2 + u' ' + a.Value);
}

namespace {

// AB and AE: the first value s of the code in each line of the tag where the
// condition holds becomes before + s + after.
void wrapFirstValue(TTransform &t, bool before)
{
    // The condition is tested on each line of the tag by itself. E.g. code "a" with value "The "
    // turns "$a Book" into "$a The Book" for AB.
    const TCustomZone &a = t.ZoneLine.Source;
    for (qsizetype i = 0; i < t.Source.size(); ++i) {
        int line = 0;
        if (!isOfTag(t.Source.at(i), a.Zone) || !t.ApplyChanges(line, int(i)))
            continue;
        const QString s = GetSubfield(t.Source.at(i), a.Code);
        const QString from = subfield(a.Code, s);
        const QString to = subfield(a.Code, before ? a.Value + s : s + a.Value);
        t.Source[i] = rtl::StringReplace(t.Source.at(i), from, to,
                                         before ? rtl::ReplaceAll : rtl::ReplaceFirst);
    }
}

} // namespace

void TTransform::AddStringBefore()
{
    wrapFirstValue(*this, true);
}

void TTransform::AddStringAfter()
{
    wrapFirstValue(*this, false);
}

qsizetype TTransform::TextSize(const QStringList &lines)
{
    qsizetype size = 0;
    for (const QString &l : lines)
        size += l.size() + 2;
    return size;
}

void TTransform::StartRecord(const QStringList &lines)
{
    // Rows that multiply a text (a value replaced by a longer one, row
    // after row) would otherwise fill the memory.
    fTextLimit = TextSize(lines) + iso2709::MaxRecordLength;
}

void TTransform::CheckTextLimit(qsizetype size) const
{
    // A zero limit means none is set and nothing is checked.
    if (fTextLimit > 0 && size > fTextLimit)
        throw ETransformLimit(
            u"the record would grow to %1 characters, past the limit of %2"_s.arg(size).arg(
                fTextLimit));
}

void TTransform::ReplaceChain()
{
    // AL replaces the row's value by the new side's value, in one of three scopes: the first value
    // of the code in each line of the tag, the lines of the tag that contain the value, or every
    // line.
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    const TCustomZone &a = ZoneLine.Source;
    const QString &to = ZoneLine.NewSource.Value;
    // The size that each replacement gives is known before it is built: a
    // value replaced by a longer one, row after row, grows without bound.
    qsizetype size = TextSize(Source);
    const auto replaced = [&](const QString &text) {
        if (!a.Value.isEmpty() && to.size() > a.Value.size()) {
            // Only growth is counted, before each replacement is built: three hits of "ab"
            // replaced by "abcd" add 3 × 2 = 6 characters.
            size += text.count(a.Value) * (to.size() - a.Value.size());
            CheckTextLimit(size);
        }
        return rtl::StringReplace(text, a.Value, to);
    };
    for (QString &l : Source) {
        if (!a.Code.isEmpty()) {
            if (!isOfTag(l, a.Zone))
                continue;
            const QString s = GetSubfield(l, a.Code);
            if (s.isEmpty())
                continue;
            l = rtl::StringReplace(l, s, replaced(s), rtl::ReplaceFirst);
        } else if (!a.Zone.isEmpty()) {
            if (isOfTag(l, a.Zone) && rtl::Contains(l, a.Value))
                l = replaced(l);
        } else {
            l = replaced(l);
        }
    }
}

void TTransform::AddSubfield()
{
    const TCustomZone &a = ZoneLine.Source;
    // AS tests the condition on each line of the tag, and the subfield is added only where the
    // same " $c value" is not there yet, so running the row twice adds it once.
    const QString sub = subfield(a.Code, a.Value);
    for (qsizetype i = 0; i < Source.size(); ++i) {
        int line = 0;
        if (!isOfTag(Source.at(i), a.Zone) || !ApplyChanges(line, int(i)))
            continue;
        if (!rtl::Contains(Source.at(i), u' ' + sub))
            Source[i] += u' ' + sub;
    }
}

void TTransform::CopyField()
{
    // With a source code, the first value of that code in each source field is appended to every
    // line of the new tag, under the new code or, without one, the source's. Without a source
    // code, each source field becomes a line of the new tag.
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    const TCustomZone &a = ZoneLine.Source;
    const TCustomZone &n = ZoneLine.NewSource;
    if (n.Zone.isEmpty())
        return;
    // The source fields are taken before anything is added, so that a copy
    // is never copied again and no source is skipped.
    QStringList texts;
    for (const QString &l : std::as_const(Source))
        if (isOfTag(l, a.Zone))
            texts.append(rtl::CopyFrom(l, 8));

    bool added = false;
    for (QString c : std::as_const(texts)) {
        if (!a.Code.isEmpty()) {
            const QString s = GetSubfield(c, a.Code);
            const QString code = n.Code.isEmpty() ? a.Code : n.Code;
            for (QString &target : Source)
                if (isOfTag(target, n.Zone))
                    target += u' ' + subfield(code, s);
            continue;
        }
        const QChar i1 = n.I1 == u'#' ? u' ' : n.I1;
        const QChar i2 = n.I2 == u'#' ? u' ' : n.I2;
        // The first "$" starts the first subfield; its code becomes the new code, e.g. "$a Smith"
        // turns to "$b Smith".
        const qsizetype mark = rtl::Pos(u"$"_s, c);
        if (!n.Code.isEmpty() && mark > 0 && rtl::CharAt(c, mark + 1) != n.Code.at(0))
            c = withCharAt(c, mark + 1, n.Code.at(0));
        // E.g. "100 1  $a Smith" copied to zone 700 with I1 '1' and I2 '#' gives "700 1  $a
        // Smith"; a line already in the text is not added twice.
        const QString newLine = n.Zone + u' ' + i1 + i2 + u' ' + c;
        if (!rtl::Contains(rtl::ListText(Source), newLine)) {
            Source.append(newLine);
            added = true;
        }
    }
    // Source is sorted again only when a line was appended, so the new lines take their place by
    // tag.
    if (added)
        SortLines(Source, false);
}

void TTransform::CheckIndicator()
{
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    // CI: whether the record has a 100 field, under any indicators, is handed with the first line
    // of the tag to the record object's title check; later lines of the tag are not looked at.
    const QString &tag = ZoneLine.Source.Zone;
    TCustomNotice record;
    record.setTextMARC(Source);
    int position = 0;
    const bool mainEntry =
        record.FindLabel(u"100"_s, u"#"_s, u"#"_s, QString(), record.TextMARC(), position);
    for (QString &l : Source) {
        if (isOfTag(l, tag)) {
            record.CheckIndicatorsForTitle(l, mainEntry);
            return;
        }
    }
}

void TTransform::Rebuildresponsability()
{
    int line = 0;
    if (ApplyChanges(line, -1))
        Add245Responsibility(Source);
}

void TTransform::DeleteField()
{
    // D: in a first pass, when the condition names a zone, each line where it holds removes one
    // field of the action's tag, indicators and value. Walking from the end keeps removals from
    // moving lines not yet tested.
    const TCustomZone &a = ZoneLine.Source;
    const QString i1(a.I1);
    const QString i2(a.I2);
    const TCustomNotice finder;
    int position = 0;
    if (!ZoneLine.Condition.Zone.isEmpty()) {
        for (qsizetype p = Source.size() - 1; p >= 0; --p) {
            int line = -1;
            // Leader and "+"/"-" conditions leave line at -1, so they take no part in this pass.
            if (!ApplyChanges(line, int(p)) || line < 0)
                continue;
            if (finder.FindLabel(a.Zone, i1, i2, a.Value, Source, position))
                Source.removeAt(position);
        }
    }
    // Then, when the condition holds on the whole record, every field of the tag with those
    // indicators goes, whatever its value.
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    while (finder.FindLabel(a.Zone, i1, i2, QString(), Source, position))
        Source.removeAt(position);
}

void TTransform::DeleteDuplicates()
{
    // DD sorts the lines with the flag the other actions leave off.
    SortLines(Source, true);
}

void TTransform::DeleteSubfieldNumber()
{
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    // DN: the value is the occurrence to delete. Code "a" and value "2" turn "245 10 $a One $b x
    // $a Two" into "245 10 $a One $b x".
    const TCustomZone &a = ZoneLine.Source;
    int n = 0;
    try {
        // A value that is no number shows a message and changes nothing.
        n = rtl::StrToInt(a.Value);
    } catch (const EConvertError &e) {
        ShowMessage(u"Error: "_s + e.message());
        return;
    }
    for (QString &l : Source) {
        if (!isOfTag(l, a.Zone))
            continue;
        QStringList pieces = l.split(u'$');
        qsizetype found = -1;
        int seen = 0;
        for (qsizetype k = 1; k < pieces.size() && found < 0; ++k)
            if (rtl::Copy(pieces.at(k), 1, 1) == a.Code && ++seen == n)
                found = k;
        // The first line of the tag without that occurrence ends the action, so later lines of the
        // tag stay as they are; a number below 1 never matches.
        if (found < 0)
            return;
        pieces.removeAt(found);
        l = rtl::Trim(pieces.join(u'$'));
    }
}

// DR empties Source, the whole record, when the condition holds.
void TTransform::DeleteRecord()
{
    int line = 0;
    if (ApplyChanges(line, -1))
        Source.clear();
}

void TTransform::DeleteSubfield()
{
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    // DS starts at the first field of the tag with the indicators and goes on over the lines of
    // the same tag that follow it, which are all of them only while Source is in tag order.
    const TCustomZone &a = ZoneLine.Source;
    const TCustomNotice finder;
    int position = 0;
    if (!finder.FindLabel(a.Zone, QString(a.I1), QString(a.I2), QString(), Source, position))
        return;
    qsizetype i = position;
    while (i < Source.size() && tagOf(Source.at(i)) == a.Zone) {
        QStringList pieces = Source.at(i).split(u'$');
        for (qsizetype k = pieces.size() - 1; k >= 1; --k) {
            // With a value, each subfield containing it goes; without one, each subfield of the
            // code.
            const bool remove = !a.Value.isEmpty() ? rtl::Contains(pieces.at(k), a.Value)
                                                   : rtl::Copy(pieces.at(k), 1, 1) == a.Code;
            if (remove)
                pieces.removeAt(k);
        }
        QString l = rtl::Trim(pieces.join(u'$'));
        if (l.endsWith(u'$'))
            l = rtl::Trim(l.chopped(1));
        // A trailing ',', '/', ':' or ';' left before the removed subfield goes with it.
        if (!l.isEmpty() && u",/:;"_s.contains(l.back()))
            l = rtl::Trim(l.chopped(1));
        // A line with no subfield left is removed, and i stays, since the next line has moved into
        // its place.
        if (!l.contains(u'$')) {
            Source.removeAt(i);
            continue;
        }
        Source[i] = l;
        ++i;
    }
}

void TTransform::RemoveNonFilingChar()
{
    // With a tag, F handles the lines of the tag holding either mark; without a tag, any line
    // holding the start mark.
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    if (rtl::Trim(Action) == u"FE"_s) {
        for (QString &l : Source)
            l = removeMarks(l);
        return;
    }
    const QString &tag = ZoneLine.Source.Zone;
    for (QString &l : Source) {
        const bool handled = tag.isEmpty() ? l.contains(kNonSortStart)
                                           : tagOf(l) == tag && (l.contains(kNonSortStart) ||
                                                                 l.contains(kNonSortEnd));
        if (!handled)
            continue;
        QStringList pieces = l.split(u'$');
        for (qsizetype k = 1; k < pieces.size(); ++k) {
            // A piece is "code blank value", so position 3 is the first character of the value.
            const qsizetype at = rtl::Pos(QString(kNonSortStart), pieces.at(k));
            // A mark right at the start of the value is the one that counts.
            if (at > 0 && at != 3)
                pieces[k] = removeMarks(pieces.at(k));
        }
        l = rtl::Trim(pieces.join(u'$'));
        if (l.endsWith(u'$'))
            l.chop(1);
    }
}

void TTransform::InsertAGMD()
{
    int line = 0;
    const TCustomZone &a = ZoneLine.Source;
    // GM needs a value, and skips lines of the tag that already have a $h.
    if (!ApplyChanges(line, -1) || a.Value.isEmpty())
        return;
    for (QString &l : Source)
        if (isOfTag(l, a.Zone) && !rtl::Contains(l, u"$h"_s))
            l = rtl::Trim(InsertGMD(l, a.Value));
}

void TTransform::DeleteNonLatinZone()
{
    int line = 0;
    // KL walks from the end because lines may be removed. Lines whose data from the eighth
    // character is Latin stay.
    if (!ApplyChanges(line, -1))
        return;
    const QString &tag = ZoneLine.Source.Zone;
    const QString &newTag = ZoneLine.NewSource.Zone;
    for (qsizetype i = Source.size() - 1; i >= 0; --i) {
        const QString &l = Source.at(i);
        if (IsLatinText(rtl::CopyFrom(l, 8)))
            continue;
        // Without a tag the action is about every line.
        if (!tag.isEmpty() && tagOf(l) != tag)
            continue;
        // With both tags, a non-Latin line of the tag is moved to the new tag, the tag being the
        // first match in the line; otherwise it is deleted.
        if (!tag.isEmpty() && !newTag.isEmpty())
            Source[i] = rtl::StringReplace(l, tag, newTag, rtl::ReplaceFirst);
        else
            Source.removeAt(i);
    }
}

// M tests the condition on each line of the tag by itself. The count is fixed before the loop,
// since no line is added.
void TTransform::ModifyField()
{
    const TCustomZone &a = ZoneLine.Source;
    const TCustomZone &n = ZoneLine.NewSource;
    const qsizetype count = Source.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (!isOfTag(Source.at(i), a.Zone))
            continue;
        int line = 0;
        if (ApplyChanges(line, int(i))) {
            QString l = Source.at(i);
            // A new zone of 008 sets one character of the 40-character data: NewI1 '3' and NewI2
            // '5' write the first character of the new value at 0-based position 35.
            if (n.Zone == u"008"_s) {
                QString d = rtl::CopyFrom(l, 5);
                if (d.size() < 40) {
                    d = d.leftJustified(40, u' ');
                    d[39] = u'd';
                }
                // Data that do not start with a digit once trimmed are padded on the left back to
                // 40 characters.
                d = rtl::TrimLeft(d);
                if (d.isEmpty() || !isDigit(d.at(0)))
                    d = d.rightJustified(40, u' ');
                try {
                    const int position = rtl::StrToInt(positionText(n.I1, n.I2));
                    if (!n.Value.isEmpty() && position >= 0 && position < d.size())
                        d[position] = n.Value.at(0);
                    Source[i] = rtl::Trim(tagOf(l) + u' ' + d);
                } catch (const EConvertError &e) {
                    ShowMessage(u"TI1 or TI2 error : "_s + e.message());
                }
                // Only the first line that meets the condition is changed when the target is 008.
                return;
            }
            // Without a new tag the field keeps its own: an empty one would
            // strip the tag from the line.
            const QString newTag = n.Zone.isEmpty() ? tagOf(l) : n.Zone;
            const QString &from = a.Value;
            // With neither an old nor a new value the row only retags the line or changes its
            // indicators; with an old value, only lines containing it change. E.g. "245 10 $a
            // Titel", from "Titel" to "Title", gives "245 10 $a Title".
            bool retag = from.isEmpty() && n.Value.isEmpty();
            if (!from.isEmpty() && rtl::Contains(l, from)) {
                l = rtl::StringReplace(l, tagOf(l), newTag);
                retag = true;
            }
            if (retag) {
                if (newTag != a.Zone)
                    l = rtl::StringReplace(l, a.Zone, newTag, rtl::ReplaceFirst);
                l = rtl::StringReplace(l, from, n.Value);
                // '#', or the source's own indicator, leaves the indicator as it is.
                if (n.I1 != u'#' && n.I1 != a.I1)
                    l = withCharAt(l, 5, n.I1);
                if (n.I2 != u'#' && n.I2 != a.I2)
                    l = withCharAt(l, 6, n.I2);
            }
            Source[i] = l;
        }
        // Every line of the tag is trimmed, whether the condition held or not.
        Source[i] = rtl::Trim(Source.at(i));
    }
}

void TTransform::MoveChain()
{
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    const TCustomZone &a = ZoneLine.Source;
    const TCustomZone &n = ZoneLine.NewSource;
    // MP works on the first line of the new tag: ActionI1 gives the start, ActionI2 the length,
    // and the two New indicators the 1-based destination.
    qsizetype target = -1;
    for (qsizetype i = 0; i < Source.size() && target < 0; ++i)
        if (isOfTag(Source.at(i), n.Zone))
            target = i;
    if (target < 0)
        return;
    const int start = rtl::StrToInt(QString(a.I1));
    const int length = rtl::StrToInt(QString(a.I2));
    const int to = rtl::StrToInt(QString(n.I1) + n.I2);
    // Positions count from 1: a 0 names no character.
    if (start < 1 || to < 1)
        return;
    QString d = rtl::Trim(rtl::CopyFrom(Source.at(target), 4));
    // E.g. data "abcdef", start 2, length 3, destination 5: "bcd" is blanked, giving "a   ef",
    // then written from the fifth character, giving "a   bcd".
    const QString run = rtl::Copy(d, start, length);
    if (!run.isEmpty()) {
        d.replace(start - 1, run.size(), QString(run.size(), u' '));
        writeAt(d, to - 1, run);
    }
    // The field keeps its own tag: a 006 or 007 must not become an 008.
    Source[target] = n.Zone + u' ' + d;
    SortLines(Source, false);
}

void TTransform::MoveSubfield()
{
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    const TCustomZone &a = ZoneLine.Source;
    const TCustomZone &n = ZoneLine.NewSource;
    TCustomNotice record;
    record.TextMARC() = Source;
    int from = 0;
    // MV takes the value and the line of the source zone and code from a record object built on a
    // copy of Source, then the target line of the new zone and indicators.
    const QString s = record.ExtractValueFromNotice(a.Zone, a.Code, QString(), QString(), from);
    if (s.isEmpty())
        return;
    int to = 0;
    if (!record.FindLabel(n.Zone, QString(n.I1), QString(n.I2), QString(), Source, to))
        return;

    if (n.Zone == u"008"_s) {
        // The position is the sum of the two digits.
        const auto digit = [](QChar c) {
            return c == u'#' || c == u' ' ? 0 : rtl::StrToInt(QString(c));
        };
        const int position = digit(n.I1) + digit(n.I2);
        if (position == 0)
            return;
        QString digits;
        for (const QChar c : s)
            if (isDigit(c))
                digits += c;
        // Only a date of 4 or 8 digits moves, e.g. "c1998." gives "1998", written from the summed
        // 0-based position into the 008 data.
        if (digits.size() != 4 && digits.size() != 8)
            return;
        QString data = rtl::TrimLeft(rtl::CopyFrom(Source.at(to), 4));
        writeAt(data, position, digits);
        Source[to] = u"008 "_s + data;
        SortLines(Source, false);
        return;
    }

    // Without a new code the subfield has nowhere to go: it stays.
    if (n.Code.isEmpty())
        return;
    QString S = rtl::Trim(rtl::StringReplace(Source.at(from), u' ' + subfield(a.Code, s), QString(),
                                             rtl::ReplaceFirst));
    // Double blanks left by the removal go; those of the tag and blank
    // indicators are the field's layout and stay.
    QString subfields = rtl::CopyFrom(S, 8);
    while (subfields.contains(u"  "_s))
        subfields.replace(u"  "_s, u" "_s);
    S = rtl::Copy(S, 1, 7) + subfields;
    Source[from] = S;
    QString T = Source.at(to);
    // With a row value, the target's subfield holding it is recoded; otherwise the taken value is
    // appended under the new code.
    if (!a.Value.isEmpty())
        T = rtl::StringReplace(T, subfield(a.Code, a.Value), subfield(n.Code, a.Value),
                               rtl::ReplaceFirst);
    else
        T += u' ' + subfield(n.Code, s);
    Source[to] = T;
    // A source line left without subfields is removed, unless it is the target itself.
    if (from != to && !S.contains(u'$'))
        Source.removeAt(from);
    SortLines(Source, false);
}

void TTransform::AddNumericSequence()
{
    const TCustomZone &a = ZoneLine.Source;
    // NS walks backwards, so the last line of the tag gets the lowest number. With value "n" and
    // the counter at 1, two lines get "n1" (the later one) and "n2"; the counter keeps counting
    // across rows.
    for (qsizetype i = Source.size() - 1; i >= 0; --i) {
        int line = 0;
        if (!isOfTag(Source.at(i), a.Zone) || !ApplyChanges(line, int(i)))
            continue;
        Source[i] += u' ' + subfield(a.Code, a.Value + rtl::IntToStr(NumericSequence));
        ++NumericSequence;
    }
}

void TTransform::AddPrimaryKey()
{
    const QString &value = ZoneLine.Source.Value;
    // PK tests no condition. After a row value of "AB050" the lines read "001 AB050", then "001
    // AB051".
    Source.append(u"001 "_s + value.left(keyNumberStart(value)) + rtl::IntToStr(PKey));
    ++PKey;
}

void TTransform::RemoveLeadingArticle()
{
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    const TCustomZone &a = ZoneLine.Source;
    if (a.Zone.isEmpty() || a.Code.isEmpty()) {
        ShowMessage(u"Zone "_s + a.Zone + u" and code must be filled for RA Action"_s);
        return;
    }
    const auto lastMark = [](const QString &s) {
        return std::max(
            {s.lastIndexOf(kNonSortStart), s.lastIndexOf(kNonSortEnd), s.lastIndexOf(u'|')});
    };
    for (QString &l : Source) {
        // '|' counts as a mark too. Any lowercase ASCII letter that starts the rest is
        // capitalised: "$a The |book" becomes "$a Book".
        if (!isOfTag(l, a.Zone) || !rtl::Contains(l, u'$' + a.Code) || lastMark(l) < 0)
            continue;
        const QString s = GetSubfield(l, a.Code);
        // With both non-sort marks the article ends at the second.
        const qsizetype mark = lastMark(s);
        if (mark < 0)
            continue;
        QString rest = rtl::Trim(s.mid(mark + 1));
        if (!rest.isEmpty() && rest.at(0) >= u'a' && rest.at(0) <= u'z')
            rest[0] = rest.at(0).toUpper();
        l = rtl::StringReplace(l, s, rest, rtl::ReplaceFirst);
    }
}

void TTransform::RestorePunctuation(TZ3950 &Z3950)
{
    // Runs the check with the component's record object.
    RestorePunctuation(*Z3950.Notice);
}

void TTransform::RestorePunctuation(const TVikNotice &notice)
{
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    // The check only reads the record object's punctuation table.
    for (QString &l : Source)
        notice.CheckCharBeforeDollar(tagOf(l), l);
}

void TTransform::ReplaceUnicodeCharValue()
{
    int line = 0;
    const TCustomZone &a = ZoneLine.Source;
    if (!ApplyChanges(line, -1) || a.Value.isEmpty())
        return;
    // The value is a decimal character code, e.g. "233" names é; every such character in the lines
    // of the tag, or in all lines without a zone, becomes the new value.
    const QString c(QChar(char16_t(rtl::StrToInt(a.Value))));
    for (QString &l : Source)
        if (a.Zone.isEmpty() || isOfTag(l, a.Zone))
            l = rtl::StringReplace(l, c, ZoneLine.NewSource.Value);
}

void TTransform::SortSubfield()
{
    int line = 0;
    if (!ApplyChanges(line, -1))
        return;
    // S: the value lists codes in the wanted order; subfields with codes not listed keep their
    // order after those listed. With value "ab", "245 10 $b x $a y $c z" becomes "245 10 $a y $b x
    // $c z".
    const TCustomZone &a = ZoneLine.Source;
    // A condition met on a named line restricts the test to it; a "+", "-"
    // or leader condition names none.
    bool found = false;
    if (line > 0)
        found = isOfTag(Source.at(line), a.Zone);
    else
        for (const QString &l : std::as_const(Source))
            found = found || isOfTag(l, a.Zone);
    if (!found)
        return;
    for (QString &l : Source) {
        if (!isOfTag(l, a.Zone))
            continue;
        // Piece 0 is what stands before the first "$": nothing in a sound line.
        QStringList subfields = rtl::CopyFrom(l, 8).split(u'$');
        QString rebuilt = rtl::Copy(l, 1, 7) + subfields.takeFirst();
        // Empty pieces, as from "$$", are dropped, so every piece left has a code character for
        // the test below.
        subfields.removeAll(QString());
        QStringList ordered;
        for (const QChar code : a.Value) {
            for (qsizetype k = 0; k < subfields.size();) {
                if (subfields.at(k).at(0) == code)
                    ordered.append(subfields.takeAt(k));
                else
                    ++k;
            }
        }
        ordered.append(subfields);
        for (QString sub : std::as_const(ordered)) {
            if (!sub.endsWith(u' '))
                sub += u' ';
            rebuilt += u'$' + sub;
        }
        if (rebuilt.endsWith(u'$'))
            rebuilt.chop(1);
        l = rtl::Trim(rebuilt);
    }
}

void TTransform::AddCode()
{
    const TCustomZone &a = ZoneLine.Source;
    // Each index file is kept under its own name: a second AC row that names
    // another file gets that file's codes.
    auto cached = SHeader.find(a.Value);
    if (cached == SHeader.end()) {
        QStringList lines;
        // A file that fails to load is not kept, so each row naming it shows the message again.
        if (!loadIndexFile(fileInFolder(fCfgFilePath, a.Value), lines)) {
            ShowMessage(u"Wrong file"_s);
            return;
        }
        cached = SHeader.insert(a.Value, lines);
    }
    // AC needs a field of the tag with the indicators. The zone's code value is then looked up
    // among entries "code TAB value": entry "X1\tParis" and value "Paris" append " $3 X1" to its
    // line; only the first match counts.
    if (!FindLabelInList(a.Zone, QString(a.I1), QString(a.I2), false, Source).found)
        return;
    const ZoneValue v = GetZoneValue(Source, a.Zone, a.Code);
    for (const QString &entry : std::as_const(*cached)) {
        const qsizetype tab = entry.indexOf(u'\t');
        if (tab < 0)
            continue;
        if (rtl::Trim(entry.mid(tab + 1)) == v.value) {
            Source[v.index] += u" $3 "_s + entry.left(tab);
            return;
        }
    }
}

void TTransform::DeleteDollar0()
{
    // D0: the value lists the sources to keep, e.g. "(DLC)". Only fields of tags 10x, 11x, 65x,
    // 70x, 710 and 711 are touched, and only those with a $0.
    const QString &keep = ZoneLine.Source.Value;
    if (keep.isEmpty())
        return;
    const QString keepUpper = rtl::UpperCase(keep);
    for (QString &l : Source) {
        const QString tag = tagOf(l);
        const QString head = tag.left(2);
        const bool authorityTag = head == u"10"_s || head == u"11"_s || head == u"65"_s ||
                                  head == u"70"_s || tag == u"710"_s || tag == u"711"_s;
        if (!authorityTag || !rtl::Contains(l, u"$0"_s))
            continue;
        QStringList pieces = l.split(u'$');
        for (qsizetype k = pieces.size() - 1; k >= 1; --k) {
            if (!pieces.at(k).startsWith(u'0'))
                continue;
            const QString value = rtl::Trim(pieces.at(k).mid(1));
            const qsizetype close = rtl::Pos(u")"_s, value);
            const QString prefix = rtl::UpperCase(rtl::Copy(value, 1, close));
            // A $0 value is kept only when it has a ')' and its text up to that ')' appears in the
            // keep list, case aside: "(DLC)n123" stays, while "(OCoLC)456" and "n789" go.
            if (close == 0 || !rtl::Contains(keepUpper, prefix))
                pieces.removeAt(k);
        }
        l = rtl::Trim(pieces.join(u'$'));
    }
}

// --- the component's script operations, run by the script driver ---

QStringList TZ3950::ScriptFilesOfProfile(const QString &fieldsToAdd, const QString &folder)
{
    return TScriptDriver::ScriptFilesOfProfile(fieldsToAdd, folder);
}

QStringList TZ3950::ProfileScriptFiles() const
{
    // The script files named in the record object's configuration table, in the configuration
    // folder.
    return TScriptDriver::ProfileScriptFiles(Notice->CfgTable(), ConfigFolder());
}

bool TZ3950::RunScriptRows(TTransform &engine, TClientDataSet &script, QStringList &lines,
                           TRecord *leaderEntry, int *row)
{
    // Each call builds a new driver on this component's record object and folder.
    return TScriptDriver(*Notice, ConfigFolder()).RunRows(engine, script, lines, leaderEntry, row);
}

void TZ3950::TransformScript(QString &raw_data, QString &Ldr, TZ3950 &Z)
{
    // Works on Z, not on this, and Z's log receives the driver's messages.
    TScriptDriver driver(*Z.Notice, Z.ConfigFolder());
    driver.OnLog = [&Z](const QString &message) { Z.WriteLog(message); };
    // When the run fails the record object's MARC text is emptied, so the record does not stay
    // half transformed.
    if (!driver.Run(Z.ProfileScriptFiles(), raw_data, Ldr))
        Z.Notice->TextMARC().clear();
}
