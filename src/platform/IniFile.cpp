/*
 * Reads and edits an ini file while keeping every byte a write does not touch: comments, blank
 * lines, the file's first line end and the spelling of its names. A Document splits the bytes into
 * lines and records only section headers and key lines as Entries with their byte ranges. Lookups
 * go through it; each write splices new text into a copy of the bytes, saves it through
 * plainfile::SaveFile and parses the result as the next Document. document() caches the parsed
 * file behind a mutex and parses it again only when the file's stat stamp changed. Names compare
 * without regard to case, and bytes pass through the ansi codec both ways.
 */
#include "platform/IniFile.h"

#include "platform/Ansi.h"
#include "platform/PlainFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"

#include <QFile>
#include <QHash>
#include <QList>

#include <mutex>
#include <optional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// What the platform's ini reader removes around names and values.
bool isIniBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
           c == QChar(0x1A);
}

// Strips isIniBlank characters from both ends; an all-blank string gives an empty one.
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

// The byte form of isIniBlank, used on raw lines before they are decoded.
bool isByteBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One past the line end (CR LF, LF or CR) that starts at at, or at itself.
qsizetype pastLineEnd(const QByteArray &bytes, qsizetype at)
{
    // For CR LF at 5 and 6 it gives 7, for a lone CR at 5 it gives 6, and at any other byte it
    // returns at unchanged.
    if (at < bytes.size() && bytes.at(at) == '\r')
        return at + 1 < bytes.size() && bytes.at(at + 1) == '\n' ? at + 2 : at + 1;
    return at < bytes.size() && bytes.at(at) == '\n' ? at + 1 : at;
}

// A section header or a key line; the other lines (blank, comments, text
// without "=") are only bytes of the file.
struct Entry
{
    enum Kind { Section, Key };
    Kind kind;
    QString name;
    QString value;
    qsizetype start; // the line's first byte in the file
    qsizetype end;   // one past its last byte, before its line end
};

} // namespace

struct TIniFile::Document
{
    // The whole file as read; every Entry's start and end index into it.
    QByteArray bytes;
    // Used when the file has no line end yet, that is when it is empty or a single line.
    QByteArray eol = QByteArrayLiteral("\r\n");
    QList<Entry> entries;
    // Folded section name -> index in entries of its first header.
    QHash<QString, qsizetype> sections;

    explicit Document(QByteArray fileBytes = {});
    // Index of the header of the first section of that name.
    std::optional<qsizetype> findSection(const QString &section) const;
    // One past the last entry of the section whose header is at index header.
    qsizetype sectionEnd(qsizetype header) const;
    std::optional<qsizetype> findKey(const QString &section, const QString &ident) const;
    // Where a new key of the section at index header goes: after its last
    // line that is not blank.
    qsizetype insertionPoint(qsizetype header) const;
    // The bytes with text put in place of [from, to).
    QByteArray spliced(qsizetype from, qsizetype to, const QByteArray &text) const;
    // The bytes with a new line inserted at offset at (a line's start, or the end).
    QByteArray withLineAt(qsizetype at, const QByteArray &line) const;
};

namespace {

// Blank lines and lines starting with ";" or "#" are skipped on the raw bytes, so they are never
// decoded.
std::optional<Entry> parseLine(const QByteArray &bytes, qsizetype start, qsizetype end)
{
    qsizetype first = start;
    while (first < end && isByteBlank(bytes.at(first)))
        ++first;
    if (first == end)
        return std::nullopt; // a blank line: nothing to decode
    const char lead = bytes.at(first);
    if (lead == ';' || lead == '#')
        return std::nullopt;
    const QString text = trimBlanks(ansi::decode(bytes.mid(start, end - start)));
    if (text.startsWith(u'[')) {
        // A header without "]" keeps all after "[", so "[Main" names Main; text after "]" is
        // dropped.
        const qsizetype close = text.indexOf(u']');
        return Entry{Entry::Section,
                     trimBlanks(close < 0 ? text.mid(1) : text.mid(1, close - 1)),
                     {},
                     start,
                     end};
    }
    // Checked again after decoding, because trimBlanks also strips a character that isByteBlank
    // lets through.
    if (text.startsWith(u';') || text.startsWith(u'#'))
        return std::nullopt;
    const qsizetype eq = text.indexOf(u'=');
    // A line with no "=" or with "=" first, such as "=x", is no key.
    if (eq <= 0)
        return std::nullopt;
    QString value = trimBlanks(text.mid(eq + 1));
    // One kind of quote at both ends is removed, so key = "a b" reads a b; a lone quote stays, as
    // size 2 is the least.
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return Entry{Entry::Key, trimBlanks(text.left(eq)), value, start, end};
}

} // namespace

// Every line is parsed once into entries; lines that are neither header nor key leave no entry but
// keep their bytes.
TIniFile::Document::Document(QByteArray fileBytes)
    : bytes(std::move(fileBytes))
{
    bool eolSeen = false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes.at(end) != '\r' && bytes.at(end) != '\n')
            ++end;
        const qsizetype next = pastLineEnd(bytes, end);
        // The first line end found becomes eol, so later edits write the file's own style.
        if (!eolSeen && next > end) {
            eol = bytes.mid(end, next - end);
            eolSeen = true;
        }
        if (auto entry = parseLine(bytes, start, end)) {
            if (entry->kind == Entry::Section) {
                const QString folded = entry->name.toCaseFolded();
                // Only the first header of a name goes into sections; later duplicates stay in
                // entries but are never looked up.
                if (!sections.contains(folded))
                    sections.insert(folded, entries.size());
            }
            entries.append(std::move(*entry));
        }
        // A last line without its end gives next equal to the size, which ends the loop.
        start = next;
    }
}

std::optional<qsizetype> TIniFile::Document::findSection(const QString &section) const
{
    const auto it = sections.constFind(trimBlanks(section).toCaseFolded());
    if (it == sections.cend())
        return std::nullopt;
    return *it;
}

qsizetype TIniFile::Document::sectionEnd(qsizetype header) const
{
    // Returns the index of the next header, or entries.size() when the section runs to the end.
    qsizetype i = header + 1;
    while (i < entries.size() && entries.at(i).kind != Entry::Section)
        ++i;
    return i;
}

std::optional<qsizetype> TIniFile::Document::findKey(const QString &section,
                                                     const QString &ident) const
{
    const auto header = findSection(section);
    if (!header)
        return std::nullopt;
    const QString key = trimBlanks(ident);
    // Stops at the next header, so only the first section of that name is searched and the first
    // matching key wins.
    for (qsizetype i = *header + 1; i < entries.size() && entries.at(i).kind == Entry::Key; ++i)
        if (sameName(entries.at(i).name, key))
            return i;
    return std::nullopt;
}

qsizetype TIniFile::Document::insertionPoint(qsizetype header) const
{
    const qsizetype next = sectionEnd(header);
    // limit is the start of the line after the header, where a key of an empty section goes.
    const qsizetype limit = pastLineEnd(bytes, entries.at(header).end);
    qsizetype at = next < entries.size() ? entries.at(next).start : bytes.size();
    // Backs up over blank bytes from the next header: in "[A]\r\nx=1\r\n\r\n[B]" at goes from 12
    // to 8 and the key is inserted at 10, before the blank line.
    while (at > limit && isByteBlank(bytes.at(at - 1)))
        --at;
    if (at == limit)
        return limit;
    // After the line end that follows the last byte that is not blank.
    qsizetype end = at;
    while (end < bytes.size() && bytes.at(end) != '\r' && bytes.at(end) != '\n')
        ++end;
    return pastLineEnd(bytes, end);
}

QByteArray TIniFile::Document::spliced(qsizetype from, qsizetype to, const QByteArray &text) const
{
    QByteArray out;
    // Sized for the result, so the appends never grow the buffer again.
    out.reserve(bytes.size() - (to - from) + text.size());
    out.append(QByteArrayView(bytes).first(from));
    out.append(text);
    out.append(QByteArrayView(bytes).sliced(to));
    return out;
}

QByteArray TIniFile::Document::withLineAt(qsizetype at, const QByteArray &line) const
{
    // A last line without its end gets one before the new line.
    const bool open =
        at == bytes.size() && !bytes.isEmpty() && !bytes.endsWith('\r') && !bytes.endsWith('\n');
    return spliced(at, at, (open ? eol : QByteArray()) + line + eol);
}

namespace {

// The bytes replace the file only through commit; any failure throws with the file's error text.
void save(const QString &fileName, const QByteArray &bytes, bool ownerOnly)
{
    plainfile::SaveFile file(fileName,
                             ownerOnly ? plainfile::Access::OwnerOnly : plainfile::Access::Kept);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EIniFileException(u"Unable to write to %1: %2"_s.arg(fileName, file.errorString()));
}

bool hasLineBreakOrNul(const QString &s)
{
    return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0));
}

// Rejects names that would not read back as the same section and key: "]" ends a header early, "="
// splits a key, and a leading "[", ";" or "#" turns the line into a header or a comment.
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
    // Quotes are added only when reading would strip something: " a" is stored as "\" a\"" and
    // "'x'" as "\"'x'\"", while "\"a" stays as it is.
    if (value.isEmpty())
        return value;
    const bool loosesBlanks = isIniBlank(value.front()) || isIniBlank(value.back());
    const bool loosesQuotes =
        value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
    return (loosesBlanks || loosesQuotes) ? u'"' + value + u'"' : value;
}

// What identifies a file's content on disk: a write through a rename gives a
// new inode, a write in place a new time or size.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const QString &fileName)
    {
        FileStamp stamp;
        struct stat st
        {
        };
        // A missing file has exists false, and two such stamps are equal, so a missing file is
        // parsed once, as empty.
        if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
            return stamp;
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
        stamp.changed = st.st_ctim;
        return stamp;
    }

    bool operator==(const FileStamp &o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

} // namespace

struct TIniFile::Cache
{
    // Guards stamp and doc; doc points to a const Document, so a reader keeps its copy when a
    // write replaces it.
    std::mutex lock;
    FileStamp stamp;
    std::shared_ptr<const Document> doc;
};

TIniFile::TIniFile(const QString &fileName)
    : m_fileName(program::ResolveBareName(fileName))
    , m_cache(std::make_shared<Cache>())
{}

TIniFile::~TIniFile() = default;

std::shared_ptr<const TIniFile::Document> TIniFile::document() const
{
    // The file is read once, and again only when it changed on disk.
    const FileStamp stamp = FileStamp::of(m_fileName);
    std::lock_guard guard(m_cache->lock);
    if (m_cache->doc && m_cache->stamp == stamp)
        return m_cache->doc;
    QByteArray bytes;
    if (stamp.exists) {
        QFile file(m_fileName);
        if (file.open(QIODevice::ReadOnly)) // an unreadable file reads as empty
            bytes = file.readAll();
    }
    m_cache->doc = std::make_shared<const Document>(std::move(bytes));
    m_cache->stamp = stamp;
    return m_cache->doc;
}

// The new Document is built from the bytes just written, not read back; the stamp is taken after
// saving so that the next document() call matches it.
void TIniFile::store(QByteArray bytes, bool ownerOnly)
{
    save(m_fileName, bytes, ownerOnly);
    auto doc = std::make_shared<const Document>(std::move(bytes));
    const FileStamp stamp = FileStamp::of(m_fileName);
    std::lock_guard guard(m_cache->lock);
    m_cache->doc = std::move(doc);
    m_cache->stamp = stamp;
}

void TIniFile::writeValue(const QString &section, const QString &ident, const QString &value,
                          bool ownerOnly)
{
    // Names and value are checked before the file is read, so a bad write changes nothing.
    checkNames(m_fileName, section, ident);
    if (hasLineBreakOrNul(value))
        throw EIniFileException(
            u"Unable to write to %1: the value of \"%2\" holds a line break"_s.arg(m_fileName,
                                                                                   ident));
    const auto doc = document();
    const QString stored = storedValue(value);
    // A key that exists gets its line replaced, a key of an existing section is inserted after
    // that section's last line that is not blank, and anything else adds a new section at the end
    // of the file.
    if (const auto at = doc->findKey(section, ident)) {
        // The line keeps the key as the file spells it.
        const Entry &line = doc->entries.at(*at);
        store(doc->spliced(line.start, line.end, ansi::encode(line.name + u'=' + stored)),
              ownerOnly);
    } else if (const auto header = doc->findSection(section)) {
        store(doc->withLineAt(doc->insertionPoint(*header),
                              ansi::encode(trimBlanks(ident) + u'=' + stored)),
              ownerOnly);
    } else {
        // The file's own line end goes between the new header and its key.
        const QByteArray lines = ansi::encode(u'[' + trimBlanks(section) + u']') + doc->eol +
                                 ansi::encode(trimBlanks(ident) + u'=' + stored);
        store(doc->withLineAt(doc->bytes.size(), lines), ownerOnly);
    }
}

QString TIniFile::ReadString(const QString &section, const QString &ident,
                             const QString &defaultValue) const
{
    const auto doc = document();
    const auto at = doc->findKey(section, ident);
    return at ? doc->entries.at(*at).value : defaultValue;
}

// "0x1F" or "0X1F" reads as hex and "0xZZ" gives the default; any other text goes through
// rtl::StrToIntDef.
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
    // Any integer other than 0 is true; text that is no number gives the default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return document()->findSection(section).has_value();
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return document()->findKey(section, ident).has_value();
}

// Every header in file order, duplicates included, with names as the file spells them.
QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const Entry &entry : document()->entries)
        if (entry.kind == Entry::Section)
            names.append(entry.name);
    return names;
}

// The key names of the first section of that name, in file order.
QStringList TIniFile::ReadSection(const QString &section) const
{
    const auto doc = document();
    QStringList names;
    const auto header = doc->findSection(section);
    if (!header)
        return names;
    const qsizetype end = doc->sectionEnd(*header);
    for (qsizetype i = *header + 1; i < end; ++i)
        names.append(doc->entries.at(i).name);
    return names;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    writeValue(section, ident, value, false);
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? u"1"_s : u"0"_s);
}

// Writes like WriteString but saves the file with OwnerOnly access.
void TIniFile::WriteSecretString(const QString &section, const QString &ident, const QString &value)
{
    // The new file is restricted before it takes the place of the old one.
    writeValue(section, ident, value, true);
}

// A missing key leaves the file alone, without rewriting it; otherwise the line goes with its line
// end.
void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    const auto doc = document();
    const auto at = doc->findKey(section, ident);
    if (!at)
        return;
    const Entry &line = doc->entries.at(*at);
    store(doc->spliced(line.start, pastLineEnd(doc->bytes, line.end), {}), false);
}

void TIniFile::EraseSection(const QString &section)
{
    const auto doc = document();
    const auto header = doc->findSection(section);
    if (!header)
        return;
    // Removes everything from the header up to the next header or the end of the file, comments
    // and blank lines included; later sections of the same name stay.
    const qsizetype next = doc->sectionEnd(*header);
    const qsizetype to =
        next < doc->entries.size() ? doc->entries.at(next).start : doc->bytes.size();
    store(doc->spliced(doc->entries.at(*header).start, to, {}), false);
}
