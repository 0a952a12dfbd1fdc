// TMarcToXml::MarcToXMLList: one record of MARC text as a MARCXML record element,
// prepared for printed catalogues when asked (sort keys, sort numbers,
// non-sort marks taken out, hyphenated ISBNs).

#include "search/MarcToXml.h"

#include "record/MarcXmlWriter.h"
#include "record/SortedLines.h"
#include "record/mirtXMLCursor.h"
#include "record/nubUtils.h"

#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString tagOf(const QString &line)
{
    return line.left(3);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString leadingDigits(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && isDigit(text.at(n)))
        ++n;
    return text.left(n);
}

// A number as the sort subfields write it: zeros in front up to 8 digits.
QString eightDigits(const QString &digits)
{
    return digits.rightJustified(8, u'0');
}

// The line for a sort key: a nonfiling indicator that is neither a digit nor
// a blank counts as 0 (rather than emptying the key with a conversion error).
QString sortKeyLine(const QString &line)
{
    QString keyLine = line;
    for (qsizetype i = 4; i <= 5 && i < keyLine.size(); ++i)
        if (keyLine.at(i) != u' ' && !isDigit(keyLine.at(i)))
            keyLine[i] = u'0';
    return keyLine;
}

QString indexSortKey(const QString &line)
{
    return BuildIndexSortKey(u"245"_s, sortKeyLine(line), u"ahb"_s);
}

QString headingSortKey(const QString &tag, const QString &line, const QString &codes)
{
    return SortableNumbers(BuildHeadingSortKey(tag, sortKeyLine(line), codes).key);
}

// Takes out the first occurrence of each non-sort mark.
void removeNonsortMarks(QString &line)
{
    for (const QChar mark : {QChar(0x98), QChar(0x9C)}) {
        const qsizetype p = line.indexOf(mark);
        if (p >= 0)
            line.remove(p, 1);
    }
}

// A definition of the index of a printed catalogue, "A_100_abcdq": the type
// letter, the tag and the subfield codes, before the first "&".
struct IndexDefinition
{
    QChar type;
    QString tag;
    QString codes;
};

IndexDefinition indexDefinition(const QString &text)
{
    const qsizetype amp = text.indexOf(u'&');
    const QString part = amp >= 0 ? text.left(amp) : text;
    return {rtl::CharAt(part, 1), rtl::Copy(part, 3, 3), rtl::CopyFrom(part, 7)};
}

// "Name, J. - $t" keeps the full stop of the initial, "Name. - $t" loses it.
void joinNameAndTitle(QString &line)
{
    const qsizetype stop = line.indexOf(u". - $t"_s);
    if (stop < 0)
        return;
    const QChar before = stop >= 2 ? line.at(stop - 2) : QChar(u' ');
    if (before == u' ' || before == u'.')
        line = rtl::StringReplace(line, u" - $t"_s, u" $t"_s, rtl::ReplaceFirst);
    else
        line = rtl::StringReplace(line, u". - $t"_s, u" $t"_s, rtl::ReplaceFirst);
}

// Whether the text holds a letter with an umlaut or the non-sort bar.
bool needsFoldedSortText(const QString &text)
{
    for (const QChar c : text)
        if (QStringView(u"äöüÄÖÜ|").contains(c))
            return true;
    return false;
}

// The ISBN that a line holds, as the printed catalogue shows it: a 978 number
// where it stands, else the first $a value up to its first blank.
QString isbnOf(const QString &line)
{
    const qsizetype p = line.indexOf(u"978"_s);
    if (p >= 0 && p + 4 < line.size() && isDigit(line.at(p + 4)))
        return rtl::Trim(line.mid(p, 14));
    const QString a = GetSubfield(line, u"a"_s, 1);
    const qsizetype blank = a.indexOf(u' ');
    return blank >= 0 ? a.left(blank) : a;
}

// Hyphenation rewrites the check character: only an ISBN of plain digits
// whose check character is right is touched.
bool isHyphenable(const QString &isbn)
{
    if (isbn.size() < 8 || isbn.contains(u'-'))
        return false;
    try {
        return ValidateISBN(isbn).valid;
    } catch (const EConvertError &) {
        return false;
    }
}

void hyphenateISBN(QString &line)
{
    const QString isbn = isbnOf(line);
    if (isHyphenable(isbn))
        line = rtl::StringReplace(line, isbn, HyphenateISBN(isbn), rtl::ReplaceFirst);
}

// The index definitions of a printed catalogue: sort subfields $8 (authors),
// $7 (titles, with the language) and $9 (volume numbers), and an indexsort
// element for each 245.
void applyIndexDefinitions(const QStringList &definitions, QStringList &lines,
                           MarcXmlWriter &writer)
{
    for (const QString &text : definitions) {
        const IndexDefinition definition = indexDefinition(text);
        for (QString &line : lines) {
            if (tagOf(line) != definition.tag)
                continue;
            if (definition.tag == u"245"_s)
                writer.element(QLatin1StringView("indexsort"), indexSortKey(line));
            joinNameAndTitle(line);
            QString key = headingSortKey(definition.tag, line, definition.codes);
            if (key.isEmpty() || definition.codes.isEmpty())
                continue;
            const QChar type = definition.type.toUpper();
            if (type == u'A') {
                if (definition.tag == u"130"_s) {
                    const auto title =
                        std::find_if(lines.cbegin(), lines.cend(),
                                     [](const QString &l) { return tagOf(l) == u"245"_s; });
                    if (title != lines.cend())
                        key += headingSortKey(u"245"_s, *title, definition.codes);
                }
                line += u" $8 "_s + rtl::Trim(key);
            } else if (type == u'T') {
                line += u" $7 "_s + rtl::Trim(key) + u'_' + GetLanguage008(lines);
            }
            if (line.contains(u"$v"_s))
                line += u" $9 "_s + eightDigits(leadingDigits(GetSubfield(line, u"v"_s, 1)));
        }
    }
}

// A 505 gets its first number as sort subfield $5.
void numberContents(QStringList &lines)
{
    for (QString &line : lines)
        removeNonsortMarks(line);
    for (QString &line : lines) {
        if (tagOf(line) != u"505"_s)
            continue;
        const QString t = rtl::CopyFrom(line, 8);
        const QString number = FirstNumber(t);
        if (!number.isEmpty())
            line = rtl::Copy(line, 1, 7) + u"$5 "_s + eightDigits(number) + u' ' + t;
    }
}

// Headings and linked titles get a sort subfield $5: their leading number,
// or their text from the non-sort bar on, folded.
void addHeadingSortSubfields(QStringList &lines)
{
    for (QString &line : lines) {
        const QString tag = tagOf(line);
        const bool linked =
            tag == u"700"_s || tag == u"710"_s || tag == u"711"_s || tag == u"773"_s;
        if (!tag.startsWith(u'1') && !tag.startsWith(u'4') && !tag.startsWith(u'6') && !linked)
            continue;
        QString s = GetSubfield(line, tag == u"773"_s ? u"a"_s : u"t"_s, 1);
        if (!s.isEmpty() && isDigit(s.at(0)) && tag != u"773"_s) {
            line = rtl::Copy(line, 1, 7) + u"$5 "_s + eightDigits(leadingDigits(s)) + u' ' +
                   rtl::CopyFrom(line, 8);
        } else if (needsFoldedSortText(s)) {
            if (s.startsWith(u'|'))
                s.remove(0, 1);
            const qsizetype bar = s.indexOf(u'|');
            if (bar >= 0)
                s = s.mid(bar + 1);
            line = rtl::Copy(line, 1, 7) + u"$5 "_s + FoldAccents(rtl::Trim(s)) + u' ' +
                   rtl::CopyFrom(line, 8).remove(u'|');
        }
    }
}

} // namespace

TMarcToXml::TMarcToXml(const QStringList &indexFields, std::function<void(const QString &)> log)
    : m_indexFields(indexFields)
    , m_log(std::move(log))
{}

void TMarcToXml::MarcToXMLList(IXMLCursor &document, const QString &res, const QString &Leader,
                               int Idx, bool MarcHeader, bool aFormatISBN, bool isFOP)
{
    // A cursor that stands on no node of its document takes nothing.
    if (document.XMLDOMDocument() && document.CurrentNode().isNull())
        return;
    // The record is written as text and becomes nodes by one parse below the
    // cursor's element.
    MarcXmlWriter &writer = MarcXmlWriter::ofThisThread(MarcHeader);
    MarcToXMLList(writer, res, Leader, Idx, aFormatISBN, isFOP);
    try {
        // Prefixed names are names in the MARCXML namespace: it is declared
        // on the element the records go below, unless it is in force there.
        if (MarcHeader && document.XMLDOMDocument() &&
            document.Select(u"self::*[namespace::marc]"_s)->Count() == 0)
            document.SetAttribute(u"xmlns:marc"_s, QString::fromUtf16(MarcXmlNamespace));
        TXMLCursor::AppendXMLText(document, writer.text());
    } catch (const EXMLCursorError &e) {
        ShowMessage(u"XML error with : "_s + rtl::SplitListText(res).value(0) + u'\n' +
                    e.message());
    }
}

void TMarcToXml::MarcToXMLList(MarcXmlWriter &writer, const QString &res, const QString &Leader,
                               int Idx, bool aFormatISBN, bool isFOP)
{
    // Most records hold neither mark: a look for one character tells.
    QString text = res;
    if (text.contains(u'#'))
        text.replace(u"#CRLF"_s, u"<br>"_s);
    if (text.contains(u'<') && text.contains(u"<<"_s)) {
        text.remove(u">>"_s);
        text.remove(u"<<"_s);
    }
    QStringList lines = rtl::SplitListText(text);
    const QString firstLine = lines.value(0);

    writer.beginRecord();
    try {
        if (!Leader.isEmpty())
            writer.leader(Leader);
        if (isFOP) {
            if (!m_indexFields.isEmpty()) {
                applyIndexDefinitions(m_indexFields, lines, writer);
            } else {
                const QLatin1StringView name(writer.options().prefixed ? "marc:indexsort"
                                                                       : "indexsort");
                for (const QString &line : std::as_const(lines))
                    if (tagOf(line) == u"245"_s)
                        writer.element(name, indexSortKey(line));
            }
            if (std::any_of(lines.cbegin() + qMin<qsizetype>(1, lines.size()), lines.cend(),
                            [](const QString &line) { return line.startsWith(u"505"_s); }))
                numberContents(lines);
            SortLines(lines, false);
            addHeadingSortSubfields(lines);
        }
        if (Idx != 0)
            writer.element(QLatin1StringView(writer.options().prefixed ? "marc:recno" : "recno"),
                           QString::number(Idx));
        for (QString &line : lines) {
            if (isFOP)
                removeNonsortMarks(line);
            if (aFormatISBN && (line.contains(u" 978"_s) || tagOf(line) == u"020"_s))
                hyphenateISBN(line);
            writer.field(line);
        }
    } catch (const std::exception &e) {
        // The record ends here; what was written of it stays.
        ShowMessage(u"XML error with : "_s + firstLine + u'\n' + QString::fromUtf8(e.what()));
    }
    writer.endRecord();
    const MarcXmlLosses &losses = writer.losses();
    if (losses.droppedCharacters > 0)
        m_log(u"MARCXML of the record \"%1\": %2 character(s) that XML cannot hold were left "
              "out of %3"_s.arg(firstLine, QString::number(losses.droppedCharacters),
                                losses.fieldsWithDrops.join(u", "_s)));
    if (!losses.fieldsWithLeadingText.isEmpty())
        m_log(u"MARCXML of the record \"%1\": the text before the first subfield of %2 "
              "belongs to no subfield and was left out"_s.arg(
                  firstLine, losses.fieldsWithLeadingText.join(u", "_s)));
}
