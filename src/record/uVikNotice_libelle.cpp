// A record built from labelled free text: per line a label that the site's
// profile declares, a separator and a value.

#include "uVikNotice.h"

#include "SortedLines.h"
#include "nubUtils.h"
#include "platform/RtlText.h"

#include <exception>

using namespace Qt::StringLiterals;
using rtl::Contains;
using rtl::Trim;

namespace {

// The separator put between label and value when the site has none.
const QString kMark = u"¦"_s;

// The label of a "KEY=label" line of the keys list.
QString labelOf(const QStringList &keys, const QString &key)
{
    for (const QString &line : keys)
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    return {};
}

// "label=rule" -> label.
QString ruleLabel(const QString &rule)
{
    const qsizetype eq = rule.indexOf(u'=');
    return eq < 0 ? rule : rule.left(eq);
}

// Inserts the mark after the first of the labels that begins the line.
void markAfterLabel(QString &line, const QStringList &labels)
{
    for (const QString &label : labels) {
        if (!label.isEmpty() && line.startsWith(label)) {
            line.insert(label.size(), kMark);
            return;
        }
    }
}

// A ten-character ISBN may end in its check character X.
bool isIsbnNumber(const QString &piece)
{
    if (piece.size() != 10 && piece.size() != 13)
        return false;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar c = piece.at(i);
        const bool checkX = piece.size() == 10 && i == 9 && (c == u'X' || c == u'x');
        if (!checkX && (c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

// Adds a name of an AUTHOR line: the first is the main entry, a name with a
// comma a person, any other a corporate body.
void addName(TVikNotice &N, const QString &aName)
{
    QString name = Trim(aName);
    if (Contains(name, u"["_s)) {
        name = rtl::StringReplace(name, u"["_s, u"$e "_s, rtl::ReplaceFirst);
        name = rtl::StringReplace(name, u"]"_s, u"."_s, rtl::ReplaceFirst);
    }
    QString zone;
    if (N.Authors.isEmpty())
        zone = u"100"_s;
    else if (Contains(name, u","_s))
        zone = u"700"_s;
    else
        zone = u"710"_s;
    N.AddAuthor(name, {}, u"A"_s, zone, {}, {}, {});
}

void addISBN(TVikNotice &N, const QString &aData)
{
    if (Contains(aData, u" "_s)) {
        for (const QString &part : aData.split(u' ', Qt::SkipEmptyParts)) {
            const QString piece = rtl::StringReplace(part, u"-"_s, QString());
            if (isIsbnNumber(piece))
                N.ISBN.append(piece);
        }
        return;
    }
    N.ISBN = QStringList{aData};
    if (!Contains(aData, u";"_s))
        return;
    QString text = rtl::StringReplace(aData, kMark, QString());
    QStringList numbers;
    for (QString line : text.split(u';')) {
        line = rtl::StringReplace(line, u"-"_s, QString());
        const qsizetype paren = line.indexOf(u'(');
        if (paren >= 0)
            line.truncate(paren);
        line = Trim(line);
        if (line.size() == 10 || line.size() == 13)
            numbers.append(line);
    }
    N.ISBN = numbers;
}

// A rule "tag@i1@i2@prefix@suffix@splitter" adds one field line per piece.
void applyThesisRule(TVikNotice &N, const QString &aRule, const QString &aData)
{
    if (!Contains(aRule, u"@"_s))
        return;
    const QStringList parts = aRule.split(u'@');
    auto part = [&](int i) { return parts.value(i); };
    auto indicator = [&](int i) { return part(i).isEmpty() ? u" "_s : part(i); };
    const QString splitter = part(5);
    auto lineFor = [&](const QString &piece) {
        return Trim(part(0) + u' ' + indicator(1) + indicator(2) + u' ' + Trim(part(3)) + u' ' +
                    piece + u' ' + Trim(part(4)));
    };
    if (splitter.isEmpty()) {
        N.OtherZones.append(lineFor(aData));
        return;
    }
    for (const QString &piece : aData.split(splitter)) {
        const QString p = Trim(piece);
        if (!p.isEmpty())
            N.OtherZones.append(lineFor(p));
    }
}

} // namespace

void TVikNotice::LoadFromLibelle(const QString &Site, const QString &Language, const QString &Ctry)
{
    if (!Load())
        return;
    Clear();
    QStringList lines = Source;
    QStringList keys;
    LoadConfig(Site, keys);
    Lang = Language;
    Country = Ctry;

    // "label@tag@i1@i2@prefix@suffix@splitter" -> "label=tag@i1@...".
    QStringList rules;
    for (const QString &rule : rtl::SplitListText(labelOf(keys, u"THESIS"_s)))
        rules.append(rtl::StringReplace(rule, u"@"_s, u"="_s, rtl::ReplaceFirst));
    QStringList ruleLabels;
    for (const QString &rule : rules)
        ruleLabels.append(ruleLabel(rule));
    const QString rulesText = rtl::ListText(rules);

    lines.removeIf([](const QString &line) { return Trim(line).isEmpty(); });

    static const char16_t *const keyOrder[] = {
        u"AUTHOR", u"COAUTHOR", u"TITLE", u"EDITION", u"YEAR",   u"COLLATION",
        u"EDNEW",  u"SERIES",   u"NOTES", u"ISBN",    u"THESIS", u"ORIGINALTITLE"};
    QStringList keyLabels;
    for (const char16_t *key : keyOrder)
        keyLabels.append(labelOf(keys, QString::fromUtf16(key)));

    if (Trim(Separator).isEmpty()) {
        Separator = kMark;
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            markAfterLabel(lines[i], keyLabels);
            markAfterLabel(lines[i], ruleLabels);
        }
    }

    auto label = [&](const char16_t *key) { return labelOf(keys, QString::fromUtf16(key)); };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = Trim(lines.at(i));
        const qsizetype sep = rtl::Pos(Separator, line);
        if (sep == 0)
            continue;
        const QString lineLabel = Trim(rtl::Copy(line, 1, sep - 1));
        QString data = rtl::StringReplace(Trim(rtl::CopyFrom(line, sep + 1)), u"\t"_s, QString());
        if (data.isEmpty() && i + 1 < lines.size())
            data = Trim(lines.at(++i));
        data = rtl::StringReplace(data, kMark, QString(), rtl::ReplaceFirst);
        if (lineLabel.isEmpty())
            continue;

        if (Contains(rulesText, lineLabel)) {
            for (const QString &rule : rules) {
                if (Trim(ruleLabel(rule)) == lineLabel) {
                    applyThesisRule(*this, rule.mid(rule.indexOf(u'=') + 1), data);
                    break;
                }
            }
            continue;
        }

        if (lineLabel == label(u"COAUTHOR")) {
            AddAuthor(Trim(data), {}, u"A"_s, u"700"_s, {}, {}, {});
        } else if (lineLabel == label(u"AUTHOR")) {
            for (const QString &name : data.split(u';'))
                addName(*this, name);
            // Names may go on over the next lines, which have no label.
            for (qsizetype k = 1; k <= 3 && i + k < lines.size(); ++k) {
                const QString next = lines.at(i + k);
                if (Contains(next, Separator))
                    break;
                if (Trim(next).isEmpty())
                    continue;
                try {
                    if (k < 3) {
                        for (const QString &name : next.split(u';'))
                            addName(*this, name);
                    } else {
                        AddAuthor(Trim(next), {}, u"A"_s, u"700"_s, {}, {}, {});
                    }
                } catch (const std::exception &) {
                    // A name that cannot be added does not stop the record.
                }
            }
        } else if (lineLabel == label(u"TITLE")) {
            const qsizetype slash = data.indexOf(u'/');
            if (slash >= 0) {
                title = Trim(data.left(slash));
                Responsability = Trim(data.mid(slash + 1));
                TitleTri = quint8(rtl::StrToIntDef(GetNonfilingArticle(title, Lang).count, 0));
            } else if (title.isEmpty()) {
                title = data;
            }
        } else if (lineLabel == label(u"EDITION")) {
            Edition = data;
        } else if (lineLabel == label(u"YEAR")) {
            Year = data;
            if (!Edition.isEmpty())
                Edition += u", "_s + data;
        } else if (lineLabel == label(u"COLLATION")) {
            Collation = data;
        } else if (lineLabel == label(u"NOTES")) {
            Notes.append(data);
        } else if (lineLabel == label(u"ISBN")) {
            addISBN(*this, data);
        } else if (lineLabel == label(u"SERIES")) {
            QString serie = data;
            if (serie.startsWith(u'('))
                serie.remove(0, 1);
            if (serie.endsWith(u')'))
                serie.chop(1);
            AddSerie(Trim(serie), {}, {}, {}, {}, {}, false);
        } else if (lineLabel == label(u"EDNEW")) {
            EdNew = data;
        } else if (lineLabel == label(u"ORIGINALTITLE")) {
            QString original = data;
            const qsizetype lt = original.indexOf(u'<');
            if (lt >= 0)
                original.truncate(lt);
            original = Trim(original);
            if (Lang == u"fre")
                Notes.append(u"Trad. de: "_s + original);
            else if (Lang == u"ger")
                Notes.append(u"Übers. von: "_s + original);
        }
    }

    if (Year.size() != 4) {
        Years years;
        if (!Edition.isEmpty())
            years = ExtractYears(Edition);
        else if (!Year.isEmpty())
            years = ExtractYears(Year);
        Year = years.year1;
        Year2 = years.year2;
    }

    if (Responsability.isEmpty() && !Authors.isEmpty()) {
        const QString name = Authors.object(0) ? Authors.object(0)->Name : Authors.line(0);
        const qsizetype comma = name.indexOf(u',');
        Responsability =
            comma < 0 ? name : Trim(name.mid(comma + 1)) + u' ' + Trim(name.left(comma));
    }

    Lang.clear();
    Country.clear();
    const QString county = AddCtryLng();
    Lang = Language;
    if (Lang.isEmpty() && cbLang && !cbLang->text().isEmpty())
        Lang = cbLang->text();
    if (Country.isEmpty())
        Country = Ctry;

    Tag008 = SetTag008FromNotice();
    LoadMarcFromNotice();
    QStringList &marc = TextMARC();
    marc.append(u"008 "_s + Tag008);
    int at = -1;
    if (!county.isEmpty() && !ZoneExists(u"049"_s, rtl::ListText(marc), at))
        marc.append(u"049    $a "_s + county);

    const QString text = rtl::ListText(marc);
    const bool mainEntry = ZoneExists(u"100"_s, text, at) || ZoneExists(u"110"_s, text, at) ||
                           ZoneExists(u"111"_s, text, at);
    bool titleDone = false;
    for (QString &line : marc) {
        line = rtl::StringReplace(line, u"e\u00B4"_s, u"é"_s);
        line = rtl::StringReplace(line, u"a`"_s, u"à"_s);
        line = rtl::StringReplace(line, kMark, QString());
        if (!titleDone && line.startsWith(u"245"_s)) {
            CheckIndicatorsForTitle(line, mainEntry);
            titleDone = true;
        }
    }
    // The MARC text holds the added lines already; a second copy would
    // repeat each of them.
    for (const QString &line : OtherZones)
        if (!marc.contains(line))
            marc.append(line);
    SortLines(marc, false);
    if (Memo)
        Memo->setLines(rtl::SplitListText(Trim(rtl::ListText(marc))));
}
