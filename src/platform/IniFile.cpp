#include "platform/IniFile.h"

#include "platform/Ansi.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What the platform's ini reader removes around names and values.
bool isIniBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
           c == QChar(0x1A);
}

QString trimBlanks(const QString &s)
{
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && isIniBlank(s.at(first)))
        ++first;
    while (last > first && isIniBlank(s.at(last - 1)))
        --last;
    return s.mid(first, last - first);
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Line
{
    enum Kind { Other, Section, Key };
    QByteArray raw; // the line's bytes without its end
    Kind kind = Other;
    QString name;
    QString value;
};

struct Document
{
    QList<Line> lines;
    QByteArray eol = QByteArrayLiteral("\r\n");
};

Line parseLine(const QByteArray &raw)
{
    Line line;
    line.raw = raw;
    const QString text = trimBlanks(ansi::decode(raw));
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        line.kind = Line::Section;
        line.name = trimBlanks(close < 0 ? text.mid(1) : text.mid(1, close - 1));
        return line;
    }
    if (text.startsWith(u';') || text.startsWith(u'#'))
        return line;
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0)
        return line;
    line.kind = Line::Key;
    line.name = trimBlanks(text.left(eq));
    QString value = trimBlanks(text.mid(eq + 1));
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    line.value = value;
    return line;
}

Document load(const QString &fileName)
{
    Document doc;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return doc; // a missing or unreadable file reads as empty
    const QByteArray bytes = file.readAll();
    bool eolSeen = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        const bool crlf = c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n';
        if (!eolSeen) {
            doc.eol = crlf ? QByteArrayLiteral("\r\n") : QByteArray(1, c);
            eolSeen = true;
        }
        doc.lines.append(parseLine(bytes.mid(start, i - start)));
        if (crlf)
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        doc.lines.append(parseLine(bytes.mid(start)));
    return doc;
}

// Index of the header of the first section of that name, or nullopt.
std::optional<qsizetype> findSection(const Document &doc, const QString &section)
{
    for (qsizetype i = 0; i < doc.lines.size(); ++i)
        if (doc.lines.at(i).kind == Line::Section && sameName(doc.lines.at(i).name, section))
            return i;
    return std::nullopt;
}

// One past the last line of the section whose header is at index header.
qsizetype sectionEnd(const Document &doc, qsizetype header)
{
    qsizetype i = header + 1;
    while (i < doc.lines.size() && doc.lines.at(i).kind != Line::Section)
        ++i;
    return i;
}

std::optional<qsizetype> findKey(const Document &doc, const QString &section, const QString &ident)
{
    const auto header = findSection(doc, section);
    if (!header)
        return std::nullopt;
    const qsizetype end = sectionEnd(doc, *header);
    const QString key = trimBlanks(ident);
    for (qsizetype i = *header + 1; i < end; ++i)
        if (doc.lines.at(i).kind == Line::Key && sameName(doc.lines.at(i).name, key))
            return i;
    return std::nullopt;
}

void save(const QString &fileName, const Document &doc, bool ownerOnly)
{
    QByteArray bytes;
    for (const Line &line : doc.lines)
        bytes += line.raw + doc.eol;
    QSaveFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok && ownerOnly)
        ok = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && file.write(bytes) == bytes.size() && file.commit();
    if (!ok)
        throw EIniFileException(u"Unable to write to %1: %2"_s.arg(fileName, file.errorString()));
}

bool hasLineBreakOrNul(const QString &s)
{
    return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0));
}

void checkNames(const QString &fileName, const QString &section, const QString &ident)
{
    const QString key = trimBlanks(ident);
    const QString sec = trimBlanks(section);
    if (sec.isEmpty() || hasLineBreakOrNul(section) || section.contains(u']') || key.isEmpty() ||
        hasLineBreakOrNul(ident) || key.contains(u'=') || key.startsWith(u'[') ||
        key.startsWith(u';') || key.startsWith(u'#'))
        throw EIniFileException(
            u"Unable to write to %1: invalid section or key name \"%2\" / \"%3\""_s.arg(
                fileName, section, ident));
}

// The value as it must stand in the file to read back unchanged.
QString storedValue(const QString &value)
{
    if (value.isEmpty())
        return value;
    const bool loosesBlanks = isIniBlank(value.front()) || isIniBlank(value.back());
    const bool loosesQuotes =
        value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
    return (loosesBlanks || loosesQuotes) ? u'"' + value + u'"' : value;
}

void writeValue(const QString &fileName, const QString &section, const QString &ident,
                const QString &value, bool ownerOnly)
{
    checkNames(fileName, section, ident);
    if (hasLineBreakOrNul(value))
        throw EIniFileException(
            u"Unable to write to %1: the value of \"%2\" holds a line break"_s.arg(fileName,
                                                                                   ident));
    Document doc = load(fileName);
    const QString stored = storedValue(value);
    if (const auto at = findKey(doc, section, ident)) {
        // The line keeps the key as the file spells it.
        doc.lines[*at] = parseLine(ansi::encode(doc.lines.at(*at).name + u'=' + stored));
    } else if (const auto header = findSection(doc, section)) {
        qsizetype insertAt = sectionEnd(doc, *header);
        while (insertAt > *header + 1 && doc.lines.at(insertAt - 1).raw.trimmed().isEmpty())
            --insertAt;
        doc.lines.insert(insertAt, parseLine(ansi::encode(trimBlanks(ident) + u'=' + stored)));
    } else {
        doc.lines.append(parseLine(ansi::encode(u'[' + trimBlanks(section) + u']')));
        doc.lines.append(parseLine(ansi::encode(trimBlanks(ident) + u'=' + stored)));
    }
    save(fileName, doc, ownerOnly);
}

} // namespace

TIniFile::TIniFile(const QString &fileName)
    : m_fileName(program::ResolveBareName(fileName))
{}

QString TIniFile::ReadString(const QString &section, const QString &ident,
                             const QString &defaultValue) const
{
    const Document doc = load(m_fileName);
    const auto at = findKey(doc, section, ident);
    return at ? doc.lines.at(*at).value : defaultValue;
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    const QString text = ReadString(section, ident);
    if (text.startsWith(u"0x"_s, Qt::CaseInsensitive)) {
        bool ok = false;
        const int v = text.mid(2).toInt(&ok, 16);
        return ok ? v : defaultValue;
    }
    return rtl::StrToIntDef(text, defaultValue);
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return findSection(load(m_fileName), section).has_value();
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return findKey(load(m_fileName), section, ident).has_value();
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const Line &line : load(m_fileName).lines)
        if (line.kind == Line::Section)
            names.append(line.name);
    return names;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    const Document doc = load(m_fileName);
    QStringList names;
    const auto header = findSection(doc, section);
    if (!header)
        return names;
    const qsizetype end = sectionEnd(doc, *header);
    for (qsizetype i = *header + 1; i < end; ++i)
        if (doc.lines.at(i).kind == Line::Key)
            names.append(doc.lines.at(i).name);
    return names;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    writeValue(m_fileName, section, ident, value, false);
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? u"1"_s : u"0"_s);
}

void TIniFile::WriteSecretString(const QString &section, const QString &ident, const QString &value)
{
    // The new file is restricted before it takes the place of the old one.
    writeValue(m_fileName, section, ident, value, true);
}

void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    Document doc = load(m_fileName);
    const auto at = findKey(doc, section, ident);
    if (!at)
        return;
    doc.lines.removeAt(*at);
    save(m_fileName, doc, false);
}

void TIniFile::EraseSection(const QString &section)
{
    Document doc = load(m_fileName);
    const auto header = findSection(doc, section);
    if (!header)
        return;
    doc.lines.remove(*header, sectionEnd(doc, *header) - *header);
    save(m_fileName, doc, false);
}
