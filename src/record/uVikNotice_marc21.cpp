// UNIMARC and INTERMARC record text to MARC 21 through a mapping table.

#include "record/uVikNotice.h"

#include "record/uVikNotice_p.h"

#include "platform/ClientDataSet.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/nubUtils.h"

#include <QHash>

using namespace Qt::StringLiterals;
using namespace vik;

namespace {

// A field starts with three digits and a blank; other lines continue the
// field before them.
bool beginsField(const QString &trimmed)
{
    return trimmed.size() >= 4 && isAsciiDigit(trimmed.at(0)) && isAsciiDigit(trimmed.at(1)) &&
           isAsciiDigit(trimmed.at(2)) && trimmed.at(3) == u' ';
}

// Which occurrences of a source subfield a row converts: 0 every one, 1 the
// first only, any other value all but the first.
bool tokenSelects(int token, int occurrence)
{
    if (token == 0)
        return true;
    if (token == 1)
        return occurrence == 1;
    return occurrence >= 2;
}

bool isMainEntryTag(const QString &tag)
{
    return tag == u"100"_s || tag == u"110"_s || tag == u"111"_s || tag == u"130"_s;
}

// The mapping table of a record format in the configuration folder (its
// name without regard to case).
QString mappingTablePath(quint8 format, const QString &folder)
{
    QString name;
    if (format == 2)
        name = u"unimarc.cds"_s;
    else if (format == 3)
        name = u"intermarc.cds"_s;
    if (name.isEmpty())
        throw EDatabaseError(u"No mapping table for record format %1."_s.arg(format));
    const QString path = program::FindFileNoCase(folder, name);
    if (!path.isEmpty())
        return path;
    return folder.isEmpty() ? name : folder + u'/' + name;
}

// A leading "LDR" line ("LDR 01234..." and "LDR: 01234..." alike) becomes the
// record's leader and leaves the lines; true when there was one.
bool takeSourceLeader(TVikNotice &notice, QStringList &lines)
{
    if (lines.isEmpty() || !lines.first().startsWith(u"LDR"_s))
        return false;
    QString leader = rtl::CopyFrom(lines.first(), 4);
    const qsizetype colon = leader.indexOf(u':');
    if (colon >= 0)
        leader.remove(colon, 1);
    // Leader/23 is often a blank: trimming must not shorten the leader.
    leader = rtl::TrimRight(rtl::TrimLeft(leader));
    if (leader.size() < 24)
        leader = leader.leftJustified(24, u' ');
    notice.SetLeader(leader);
    lines.removeFirst();
    return true;
}

// The field lines of the source, each with the lines that continue it, and
// the coded values that a MARC 21 008 is built from. Loading the record
// clears the record object's own copies of these values.
struct SourceFields
{
    QStringList fields;
    QString year;
    QString year2;
    QString country;
};

SourceFields readSourceFields(TVikNotice &notice, const QStringList &lines, bool unimarc)
{
    SourceFields source;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (tagOf(line) != u"008"_s)
            line = rtl::Trim(line);
        if (line.size() <= 3)
            continue;
        const QString tag = tagOf(line);
        bool keep = true;
        if (!unimarc && tag == u"008"_s) {
            // The INTERMARC coded data; a MARC 21 008 is built from it.
            const QString data = controlData(line);
            notice.Year = source.year = rtl::Copy(data, 9, 4);
            notice.Year2 = source.year2 = rtl::Copy(data, 13, 4);
            notice.Country = source.country = rtl::Copy(data, 30, 2);
            notice.Lang = rtl::Copy(data, 32, 3);
            notice.DateType = rtl::CharAt(data, 7);
            keep = false;
        } else if (unimarc && tag == u"100"_s) {
            notice.Year = source.year = rtl::Copy(GetSubfield(line, u"a"_s), 10, 4);
            keep = false;
        } else if (unimarc && tag == u"101"_s) {
            notice.Lang = GetSubfield(line, u"a"_s);
        } else if (unimarc && tag == u"102"_s) {
            notice.Country = source.country = rtl::LowerCase(GetSubfield(line, u"a"_s));
        }
        if (isAsciiDigit(tag.at(0)) && i + 1 < lines.size() &&
            !rtl::Trim(lines.at(i + 1)).isEmpty()) {
            qsizetype next = i + 1;
            for (; next < lines.size() && !beginsField(rtl::Trim(lines.at(next))); ++next)
                if (!rtl::Trim(lines.at(next)).isEmpty())
                    line += u' ' + rtl::Trim(lines.at(next));
            i = next - 1;
        }
        if (keep && beginsField(line))
            source.fields.append(line);
    }
    return source;
}

// The line with the tag and subfield codes of its rows; each source subfield
// is converted once, from the source pieces: a code that a conversion
// produced is never converted again. Returns the last row used.
const MappingRow *mapFieldAndSubfields(QString &line, const QList<MappingRow> &rows)
{
    const MappingRow *current = &rows.first();
    const QString newZone = rtl::Trim(current->NewZone);
    if (!newZone.isEmpty() && newZone != rtl::Trim(current->OldZone))
        line.replace(0, 3, newZone);
    QHash<QString, int> occurrences;
    QString converted;
    for (QString piece : piecesOf(line)) {
        if (piece.startsWith(u'$')) {
            const QString code = piece.left(2);
            for (const MappingRow &row : rows) {
                if (rtl::TrimRight(row.OldSubField) != code)
                    continue;
                current = &row;
                if (tokenSelects(row.Token, ++occurrences[code]))
                    piece.replace(0, 2, row.NewSubField);
                break;
            }
        }
        converted += piece;
    }
    line = converted;
    return current;
}

// The row's indicators in a data field. A line without its indicators ("606
// $a Roman", "606 1 $a Roman") gets blanks where they belong, so that the
// table's indicators take their place and not that of a subfield mark.
void putRowIndicators(QString &line, const MappingRow &row)
{
    const qsizetype dollar = line.indexOf(u'$');
    if (dollar >= 4 && dollar < 7)
        line.insert(dollar, QString(7 - dollar, u' '));
    if (!row.I1.isEmpty() && row.I1 != u"#"_s)
        setCharAt(line, 5, row.I1.at(0));
    if (!row.I2.isEmpty() && row.I2 != u"#"_s)
        setCharAt(line, 6, row.I2.at(0));
}

// The field lines mapped by the table, in tag order, each with one blank
// before its first subfield and the title's indicators set.
QStringList mappedLines(TVikNotice &notice, QStringList fields, const MappingTable &table)
{
    SortLines(fields, false);
    QStringList mapped;
    bool hasMainEntry = false;
    for (QString line : fields) {
        const auto rows = table.byZone.constFind(tagOf(line));
        if (rows != table.byZone.constEnd() && !rows->isEmpty()) {
            const MappingRow *row = mapFieldAndSubfields(line, *rows);
            if (isDataTag(tagOf(line)))
                putRowIndicators(line, *row);
        }
        // Exactly one blank between the indicators and the first subfield.
        const qsizetype dollar = rtl::Pos(u"$"_s, line);
        if (dollar > 8)
            rtl::Delete(line, 8, dollar - 8);
        const QString tag = tagOf(line);
        if (tag == u"245"_s)
            notice.CheckIndicatorsForTitle(line, hasMainEntry);
        if (tag == u"100"_s || tag == u"110"_s)
            hasMainEntry = true;
        mapped.append(rtl::Trim(line));
    }
    return mapped;
}

// Punctuation left over by the mapping goes from the data fields (control
// fields are positional: "|" is a fill character there).
void tidyDataFields(QStringList &lines)
{
    for (QString &line : lines) {
        if (!isDataTag(tagOf(line)))
            continue;
        line = rtl::StringReplace(line, u" ,"_s, u","_s);
        line = rtl::StringReplace(line, u",,"_s, u","_s);
        line = rtl::StringReplace(line, u",  "_s, u", "_s);
        line.remove(u'‰');
        line.remove(u'ˆ');
        line.remove(u'|');
    }
}

// The lines sorted as the record's MARC text. Loading clears the record,
// leader included: the source's leader stays.
void setMarcText(TVikNotice &notice, QStringList &lines, bool keepLeader)
{
    SortLines(lines, false);
    const QString leader = notice.Leader();
    notice.setTextMARC(lines);
    if (keepLeader)
        notice.SetLeader(leader);
}

// A MARC 21 008 built from the source's coded values, a 049 with the county
// of the place of publication, and the title's indicators again.
void add008(TVikNotice &notice, QStringList &lines, const SourceFields &source)
{
    if (!source.year.isEmpty())
        notice.Year = source.year;
    if (!source.year2.isEmpty())
        notice.Year2 = source.year2;
    if (!source.country.isEmpty())
        notice.Country = source.country;
    notice.SetTag008FromNotice();
    const QString county = notice.AddCtryLng();
    int lineNumber = -1;
    if (!county.isEmpty() && !notice.ZoneExists(u"049"_s, rtl::ListText(lines), lineNumber))
        lines.append(u"049    $a "_s + county);
    lines.append(u"008 "_s + notice.Tag008);
    SortLines(lines, false);
    const bool hasMainEntry = std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.startsWith(u"100"_s) || l.startsWith(u"110"_s) || l.startsWith(u"111"_s);
    });
    int position = -1;
    if (notice.FindLabel(u"245"_s, QString(), QString(), QString(), lines, position) &&
        position >= 0)
        notice.CheckIndicatorsForTitle(lines[position], hasMainEntry);
}

// One main entry: a later 1XX heading becomes the 7XX added entry.
void keepOneMainEntry(QStringList &lines)
{
    bool seenMainEntry = false;
    for (QString &line : lines) {
        if (!isMainEntryTag(tagOf(line)))
            continue;
        if (seenMainEntry)
            line[0] = u'7';
        seenMainEntry = true;
    }
}

} // namespace

QString TVikNotice::TransformMarc21(const QString &aText)
{
    const std::shared_ptr<const MappingTable> table =
        mappingTable(mappingTablePath(FormatMarc, CfgFilePath));
    const bool unimarc = FormatMarc == 2;

    QStringList lines = rtl::SplitListText(rtl::Trim(aText));
    const bool sourceLeader = takeSourceLeader(*this, lines);
    const SourceFields source = readSourceFields(*this, lines, unimarc);

    QStringList converted = mappedLines(*this, source.fields, *table);
    tidyDataFields(converted);
    setMarcText(*this, converted, sourceLeader);
    if (!hasTag(converted, u"008"_s))
        add008(*this, converted, source);
    keepOneMainEntry(converted);
    setMarcText(*this, converted, sourceLeader);
    return rtl::ListText(converted);
}
