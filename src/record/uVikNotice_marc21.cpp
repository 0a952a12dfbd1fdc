// UNIMARC and INTERMARC record text to MARC 21 through a mapping table.

#include "record/uVikNotice.h"

#include "record/uVikNotice_p.h"

#include "platform/ClientDataSet.h"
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

} // namespace

QString TVikNotice::TransformMarc21(const QString &aText)
{
    QString tableName;
    if (FormatMarc == 2)
        tableName = u"unimarc.cds"_s;
    else if (FormatMarc == 3)
        tableName = u"intermarc.cds"_s;
    if (tableName.isEmpty())
        throw EDatabaseError(u"No mapping table for record format %1."_s.arg(FormatMarc));
    QString tablePath = findFileNoCase(CfgFilePath, tableName);
    if (tablePath.isEmpty())
        tablePath = CfgFilePath.isEmpty() ? tableName : CfgFilePath + u'/' + tableName;
    const std::shared_ptr<const MappingTable> table = mappingTable(tablePath);
    const bool unimarc = FormatMarc == 2;

    // 1. Reading the source.
    QStringList S = rtl::SplitListText(rtl::Trim(aText));
    const bool sourceLeader = !S.isEmpty() && S.first().startsWith(u"LDR"_s);
    if (sourceLeader) {
        // "LDR 01234..." and "LDR: 01234..." alike.
        QString leader = rtl::CopyFrom(S.first(), 4);
        const qsizetype colon = leader.indexOf(u':');
        if (colon >= 0)
            leader.remove(colon, 1);
        // Leader/23 is often a blank: trimming must not shorten the leader.
        leader = rtl::TrimRight(rtl::TrimLeft(leader));
        if (leader.size() < 24)
            leader = leader.leftJustified(24, u' ');
        SetLeader(leader);
        S.removeFirst();
    }

    // Values read from the coded fields; LoadNoticeFromMarc clears them, and
    // the 008 built afterwards needs them.
    QString sourceYear;
    QString sourceYear2;
    QString sourceCountry;

    QStringList K;
    for (qsizetype i = 0; i < S.size(); ++i) {
        QString L = S.at(i);
        if (tagOf(L) != u"008"_s)
            L = rtl::Trim(L);
        if (L.size() <= 3)
            continue;
        const QString T = tagOf(L);
        bool keep = true;
        if (!unimarc && T == u"008"_s) {
            // The INTERMARC coded data; a MARC 21 008 is built from it.
            const QString d = controlData(L);
            Year = sourceYear = rtl::Copy(d, 9, 4);
            Year2 = sourceYear2 = rtl::Copy(d, 13, 4);
            Country = sourceCountry = rtl::Copy(d, 30, 2);
            Lang = rtl::Copy(d, 32, 3);
            DateType = rtl::CharAt(d, 7);
            keep = false;
        } else if (unimarc && T == u"100"_s) {
            Year = sourceYear = rtl::Copy(GetSubfield(L, u"a"_s), 10, 4);
            keep = false;
        } else if (unimarc && T == u"101"_s) {
            Lang = GetSubfield(L, u"a"_s);
        } else if (unimarc && T == u"102"_s) {
            Country = sourceCountry = rtl::LowerCase(GetSubfield(L, u"a"_s));
        }
        if (isAsciiDigit(T.at(0)) && i + 1 < S.size() && !rtl::Trim(S.at(i + 1)).isEmpty()) {
            qsizetype j = i + 1;
            for (; j < S.size() && !beginsField(rtl::Trim(S.at(j))); ++j)
                if (!rtl::Trim(S.at(j)).isEmpty())
                    L += u' ' + rtl::Trim(S.at(j));
            i = j - 1;
        }
        if (keep && beginsField(L))
            K.append(L);
    }

    // 2. Mapping.
    SortLines(K, false);
    QStringList R;
    bool M = false;
    for (QString line : K) {
        const QString T = tagOf(line);
        const auto rowsIt = table->byZone.constFind(T);
        const MappingRow *current = nullptr;
        if (rowsIt != table->byZone.constEnd() && !rowsIt->isEmpty()) {
            const QList<MappingRow> &rows = *rowsIt;
            current = &rows.first();
            const QString newZone = rtl::Trim(current->NewZone);
            if (!newZone.isEmpty() && newZone != rtl::Trim(current->OldZone))
                line.replace(0, 3, newZone);

            // Each source subfield is converted once, from the source pieces:
            // a code that a conversion produced is never converted again.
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
        }
        if (current && isDataTag(tagOf(line))) {
            // A line without its indicators ("606 $a Roman", "606 1 $a Roman")
            // gets blanks where they belong, so that the table's indicators
            // take their place and not that of a subfield mark.
            const qsizetype dollar = line.indexOf(u'$');
            if (dollar >= 4 && dollar < 7)
                line.insert(dollar, QString(7 - dollar, u' '));
            if (!current->I1.isEmpty() && current->I1 != u"#"_s)
                setCharAt(line, 5, current->I1.at(0));
            if (!current->I2.isEmpty() && current->I2 != u"#"_s)
                setCharAt(line, 6, current->I2.at(0));
        }
        // Exactly one blank between the indicators and the first subfield.
        const qsizetype dollar = rtl::Pos(u"$"_s, line);
        if (dollar > 8)
            rtl::Delete(line, 8, dollar - 8);
        const QString tag = tagOf(line);
        if (tag == u"245"_s)
            CheckIndicatorsForTitle(line, M);
        if (tag == u"100"_s || tag == u"110"_s)
            M = true;
        R.append(rtl::Trim(line));
    }

    // 3. Completion.
    for (QString &line : R) {
        // Control fields are positional: "|" is a fill character there.
        if (!isDataTag(tagOf(line)))
            continue;
        line = rtl::StringReplace(line, u" ,"_s, u","_s);
        line = rtl::StringReplace(line, u",,"_s, u","_s);
        line = rtl::StringReplace(line, u",  "_s, u", "_s);
        line.remove(u'‰');
        line.remove(u'ˆ');
        line.remove(u'|');
    }
    SortLines(R, false);
    // Loading clears the record, leader included: the source's leader stays.
    const QString leader = Leader();
    setTextMARC(R);
    if (sourceLeader)
        SetLeader(leader);

    if (!hasTag(R, u"008"_s)) {
        if (!sourceYear.isEmpty())
            Year = sourceYear;
        if (!sourceYear2.isEmpty())
            Year2 = sourceYear2;
        if (!sourceCountry.isEmpty())
            Country = sourceCountry;
        SetTag008FromNotice();
        const QString county = AddCtryLng();
        int lineNumber = -1;
        if (!county.isEmpty() && !ZoneExists(u"049"_s, rtl::ListText(R), lineNumber))
            R.append(u"049    $a "_s + county);
        R.append(u"008 "_s + Tag008);
        SortLines(R, false);
        const bool mainEntry = std::any_of(R.begin(), R.end(), [](const QString &l) {
            return l.startsWith(u"100"_s) || l.startsWith(u"110"_s) || l.startsWith(u"111"_s);
        });
        int position = -1;
        if (FindLabel(u"245"_s, QString(), QString(), QString(), R, position) && position >= 0)
            CheckIndicatorsForTitle(R[position], mainEntry);
    }

    // One main entry: a later 1XX heading becomes the 7XX added entry.
    bool seenMainEntry = false;
    for (QString &line : R) {
        if (!isMainEntryTag(tagOf(line)))
            continue;
        if (seenMainEntry)
            line[0] = u'7';
        seenMainEntry = true;
    }

    SortLines(R, false);
    const QString finalLeader = Leader();
    setTextMARC(R);
    if (sourceLeader)
        SetLeader(finalLeader);
    return rtl::ListText(R);
}
