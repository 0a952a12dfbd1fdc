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

// The profile's thesis rules, "label@tag@i1@i2@prefix@suffix@splitter" each,
// as "label=tag@i1@...", with their labels.
struct ThesisRules
{
    QStringList rules;
    QStringList labels;
    QString text;
};

ThesisRules thesisRules(const QStringList &keys)
{
    ThesisRules thesis;
    for (const QString &rule : rtl::SplitListText(labelOf(keys, u"THESIS"_s)))
        thesis.rules.append(rtl::StringReplace(rule, u"@"_s, u"="_s, rtl::ReplaceFirst));
    for (const QString &rule : std::as_const(thesis.rules))
        thesis.labels.append(ruleLabel(rule));
    thesis.text = rtl::ListText(thesis.rules);
    return thesis;
}

// The keys of labelled text in the order in which a label is looked up.
const char16_t *const kKeyOrder[] = {u"COAUTHOR", u"AUTHOR",    u"TITLE",        u"EDITION",
                                     u"YEAR",     u"COLLATION", u"NOTES",        u"ISBN",
                                     u"SERIES",   u"EDNEW",     u"ORIGINALTITLE"};

// The key whose label a line bears, first in kKeyOrder; empty for none.
QString keyOfLabel(const QStringList &keys, const QString &lineLabel)
{
    for (const char16_t *key : kKeyOrder)
        if (labelOf(keys, QString::fromUtf16(key)) == lineLabel)
            return QString::fromUtf16(key);
    return {};
}

// Without a separator of the site's, the mark goes after the label that
// begins each line.
void markLabels(QStringList &lines, const QStringList &keys, const QStringList &ruleLabels)
{
    static const char16_t *const labelledKeys[] = {
        u"AUTHOR", u"COAUTHOR", u"TITLE", u"EDITION", u"YEAR",   u"COLLATION",
        u"EDNEW",  u"SERIES",   u"NOTES", u"ISBN",    u"THESIS", u"ORIGINALTITLE"};
    QStringList keyLabels;
    for (const char16_t *key : labelledKeys)
        keyLabels.append(labelOf(keys, QString::fromUtf16(key)));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        markAfterLabel(lines[i], keyLabels);
        markAfterLabel(lines[i], ruleLabels);
    }
}

// Names of an AUTHOR line may go on over the next lines, which have no
// label: two more lines of names, then a third taken as an added entry.
void addFollowingNames(TVikNotice &N, const QStringList &lines, qsizetype at)
{
    for (qsizetype k = 1; k <= 3 && at + k < lines.size(); ++k) {
        const QString next = lines.at(at + k);
        if (Contains(next, N.Separator))
            break;
        if (Trim(next).isEmpty())
            continue;
        try {
            if (k < 3) {
                for (const QString &name : next.split(u';'))
                    addName(N, name);
            } else {
                N.AddAuthor(Trim(next), {}, u"A"_s, u"700"_s, {}, {}, {});
            }
        } catch (const std::exception &) {
            // A name that cannot be added does not stop the record.
        }
    }
}

// The value of line at of one key into the record.
void takeValue(TVikNotice &N, const QString &key, const QString &data, const QStringList &lines,
               qsizetype at)
{
    if (key == u"COAUTHOR"_s) {
        N.AddAuthor(Trim(data), {}, u"A"_s, u"700"_s, {}, {}, {});
    } else if (key == u"AUTHOR"_s) {
        for (const QString &name : data.split(u';'))
            addName(N, name);
        addFollowingNames(N, lines, at);
    } else if (key == u"TITLE"_s) {
        const qsizetype slash = data.indexOf(u'/');
        if (slash >= 0) {
            N.title = Trim(data.left(slash));
            N.Responsability = Trim(data.mid(slash + 1));
            N.TitleTri = quint8(rtl::StrToIntDef(GetNonfilingArticle(N.title, N.Lang).count, 0));
        } else if (N.title.isEmpty()) {
            N.title = data;
        }
    } else if (key == u"EDITION"_s) {
        N.Edition = data;
    } else if (key == u"YEAR"_s) {
        N.Year = data;
        if (!N.Edition.isEmpty())
            N.Edition += u", "_s + data;
    } else if (key == u"COLLATION"_s) {
        N.Collation = data;
    } else if (key == u"NOTES"_s) {
        N.Notes.append(data);
    } else if (key == u"ISBN"_s) {
        addISBN(N, data);
    } else if (key == u"SERIES"_s) {
        QString serie = data;
        if (serie.startsWith(u'('))
            serie.remove(0, 1);
        if (serie.endsWith(u')'))
            serie.chop(1);
        N.AddSerie(Trim(serie), {}, {}, {}, {}, {}, false);
    } else if (key == u"EDNEW"_s) {
        N.EdNew = data;
    } else if (key == u"ORIGINALTITLE"_s) {
        QString original = data;
        const qsizetype lt = original.indexOf(u'<');
        if (lt >= 0)
            original.truncate(lt);
        original = Trim(original);
        if (N.Lang == u"fre")
            N.Notes.append(u"Trad. de: "_s + original);
        else if (N.Lang == u"ger")
            N.Notes.append(u"Übers. von: "_s + original);
    }
}

// A year that is not four digits is looked for in the edition, else in the
// year's own text.
void settleYears(TVikNotice &N)
{
    if (N.Year.size() == 4)
        return;
    Years years;
    if (!N.Edition.isEmpty())
        years = ExtractYears(N.Edition);
    else if (!N.Year.isEmpty())
        years = ExtractYears(N.Year);
    N.Year = years.year1;
    N.Year2 = years.year2;
}

// Without a statement of responsibility, the first author's name in direct
// order.
void responsibilityFromAuthor(TVikNotice &N)
{
    if (!N.Responsability.isEmpty() || N.Authors.isEmpty())
        return;
    const QString name = N.Authors.object(0) ? N.Authors.object(0)->Name : N.Authors.line(0);
    const qsizetype comma = name.indexOf(u',');
    N.Responsability = comma < 0 ? name : Trim(name.mid(comma + 1)) + u' ' + Trim(name.left(comma));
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

    const ThesisRules thesis = thesisRules(keys);
    lines.removeIf([](const QString &line) { return Trim(line).isEmpty(); });
    if (Trim(Separator).isEmpty()) {
        Separator = kMark;
        markLabels(lines, keys, thesis.labels);
    }

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = Trim(lines.at(i));
        const qsizetype separator = rtl::Pos(Separator, line);
        if (separator == 0)
            continue;
        const QString lineLabel = Trim(rtl::Copy(line, 1, separator - 1));
        QString data =
            rtl::StringReplace(Trim(rtl::CopyFrom(line, separator + 1)), u"\t"_s, QString());
        // A label alone on its line has its value on the next one.
        if (data.isEmpty() && i + 1 < lines.size())
            data = Trim(lines.at(++i));
        data = rtl::StringReplace(data, kMark, QString(), rtl::ReplaceFirst);
        if (lineLabel.isEmpty())
            continue;
        if (Contains(thesis.text, lineLabel)) {
            for (const QString &rule : thesis.rules) {
                if (Trim(ruleLabel(rule)) == lineLabel) {
                    applyThesisRule(*this, rule.mid(rule.indexOf(u'=') + 1), data);
                    break;
                }
            }
            continue;
        }
        takeValue(*this, keyOfLabel(keys, lineLabel), data, lines, i);
    }

    settleYears(*this);
    responsibilityFromAuthor(*this);
    finishLabelledRecord(Language, Ctry);
}

// Country, language and county from the place of publication (the given
// language and country where it gives none), then the MARC text with its
// 008, 049 and added lines, shown in the memo.
void TVikNotice::finishLabelledRecord(const QString &Language, const QString &Ctry)
{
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
