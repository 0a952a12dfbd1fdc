/*
 * Works on a Wine prefix from outside Wine. ReadUserRegistryString reads user.reg line by line: a
 * "[...]" line decides whether the lines below belong to the wanted key, and readEscaped decodes
 * the escaped key names, value names and strings. WindowsPathName finds which dosdevices drive
 * holds a Unix path by comparing the path with each drive's resolved folder. Every function takes
 * a prefix folder, and PrefixFolder gives the default one.
 */
#include "platform/WinePrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace Qt::StringLiterals;

namespace wine {

namespace {

// Value 0 to 15 of a hexadecimal digit, -1 for any other character.
int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

// Reads a text written the way Wine writes registry names and strings,
// starting after its opening delimiter, up to the unescaped `close`. Returns
// the decoded text and moves `pos` past the closing delimiter; nullopt when
// the line ends first.
std::optional<QString> readEscaped(const QString &line, qsizetype &pos, QChar close)
{
    QString text;
    while (pos < line.size()) {
        const QChar c = line.at(pos++);
        if (c == close)
            return text;
        if (c != u'\\') {
            text += c;
            continue;
        }
        // A backslash that ends the line leaves the text unfinished.
        if (pos >= line.size())
            return std::nullopt;
        const QChar e = line.at(pos++);
        switch (e.unicode()) {
        case 'a':
            text += u'\a';
            break;
        case 'b':
            text += u'\b';
            break;
        case 'e':
            text += QChar(0x1B);
            break;
        case 'f':
            text += u'\f';
            break;
        case 'n':
            text += u'\n';
            break;
        case 'r':
            text += u'\r';
            break;
        case 't':
            text += u'\t';
            break;
        case 'v':
            text += u'\v';
            break;
        case 'x': {
            // Up to four hexadecimal digits: one UTF-16 code unit.
            char16_t value = 0;
            int digits = 0;
            // "\x41g" gives "A" and stops at "g"; four digits fill 16 bits exactly, so value
            // cannot overflow. "\x" with no digit gives "x".
            for (; digits < 4 && pos < line.size(); ++digits, ++pos) {
                const int digit = hexDigit(line.at(pos));
                if (digit < 0)
                    break;
                value = char16_t(value * 16 + digit);
            }
            text += digits ? QChar(value) : u'x';
            break;
        }
        default:
            // Up to three octal digits: "\101" is 1*64 + 0*8 + 1 = 65, "A".
            if (e >= u'0' && e <= u'7') {
                char16_t value = char16_t(e.unicode() - '0');
                for (int digits = 1; digits < 3 && pos < line.size() && line.at(pos) >= u'0' &&
                                     line.at(pos) <= u'7';
                     ++digits)
                    value = char16_t(value * 8 + (line.at(pos++).unicode() - '0'));
                text += QChar(value);
            } else {
                // Any other escaped character stands for itself, so "\\" is a backslash and "\""
                // or "\]" is a delimiter kept in the text.
                text += e;
            }
        }
    }
    return std::nullopt;
}

// "\Software\X\" and "Software\X" compare as the same key.
QString normalizedKey(QString key)
{
    while (key.startsWith(u'\\'))
        key.remove(0, 1);
    while (key.endsWith(u'\\'))
        key.chop(1);
    return key;
}

} // namespace

QString PrefixFolder()
{
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    // A WINEPREFIX that is set but empty counts as unset.
    return prefix.isEmpty() ? QDir::home().filePath(u".wine"_s) : prefix;
}

QString ReadUserRegistryString(const QString &keyPath, const QString &valueName,
                               const QString &prefix)
{
    QFile file(QDir(prefix).filePath(u"user.reg"_s));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString wantedKey = normalizedKey(keyPath);
    // Wine writes everything beyond ASCII as escapes; UTF-8 reads the rest.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    bool inKey = false;
    for (QString line : lines) {
        // Lines that end in CRLF lose the CR, so names and the "=" test see no stray character.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Only the name up to the first unescaped "]" counts, and whatever follows it on the line
        // is ignored. A header that cannot be read leaves every line below it outside the key.
        if (line.startsWith(u'[')) {
            qsizetype pos = 1;
            const std::optional<QString> key = readEscaped(line, pos, u']');
            inKey = key && normalizedKey(*key).compare(wantedKey, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inKey)
            continue;
        qsizetype pos = 0;
        QString name;
        // "@" is the key's default value: its name is empty, so only an empty valueName finds it.
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (line.startsWith(u'"')) {
            pos = 1;
            const std::optional<QString> n = readEscaped(line, pos, u'"');
            if (!n)
                continue;
            name = *n;
        } else {
            continue;
        }
        if (name.compare(valueName, Qt::CaseInsensitive) != 0)
            continue;
        if (pos >= line.size() || line.at(pos) != u'=')
            continue;
        ++pos;
        const QStringView rest = QStringView(line).mid(pos);
        // The str(2):" form is read as a string too; its 8 characters are skipped to reach the
        // text.
        if (rest.startsWith(u"str(2):\""))
            pos += 8;
        else if (rest.startsWith(u'"'))
            pos += 1;
        else
            return {}; // a number, binary data or a list: no string
        // A string left unclosed on its line gives an empty result.
        return readEscaped(line, pos, u'"').value_or(QString());
    }
    return {};
}

QString ProgramFilesFolder(const QString &prefix)
{
    const QDir driveC(QDir(prefix).filePath(u"drive_c"_s));
    const QString x86 = driveC.filePath(u"Program Files (x86)"_s);
    return QFileInfo(x86).isDir() ? x86 : driveC.filePath(u"Program Files"_s);
}

QString WindowsPathName(const QString &path, const QString &prefix)
{
    const QFileInfo info(path);
    // A path that exists is resolved through its links, so it can be compared with the resolved
    // drive folders; a missing path is only made absolute and cleaned.
    const QString full =
        info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());

    // Without any matching drive, the path falls to Z: with "/" as its root.
    QChar bestDrive = u'Z';
    QString bestRoot = u"/"_s;
    const QDir devices(QDir(prefix).filePath(u"dosdevices"_s));
    const QStringList entries = devices.entryList(QDir::AllEntries | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        // Only names of the form letter and colon, such as "c:", are drives.
        if (entry.size() != 2 || entry.at(1) != u':' || !entry.at(0).isLetter())
            continue;
        // A link whose target is missing resolves to an empty path and is skipped.
        const QString root = QFileInfo(devices.filePath(entry)).canonicalFilePath();
        if (root.isEmpty())
            continue;
        // The "/" after the root keeps "/home/ab" from counting as inside "/home/a".
        const bool holds = root == u"/"_s || full == root || full.startsWith(root + u'/');
        // The drive closest to the path wins: c: (drive_c) before z: (/).
        if (holds && (root.size() > bestRoot.size() ||
                      (root == bestRoot && entry.at(0).toUpper() < bestDrive))) {
            bestRoot = root;
            bestDrive = entry.at(0).toUpper();
        }
    }
    // With root "/p/drive_c", "/p/drive_c/x/y.rec" leaves "x/y.rec" and gives "C:\x\y.rec"; a path
    // equal to its root gives "C:\", and "/" gives "Z:\".
    QString rest = bestRoot == u"/"_s ? full.mid(1) : full.mid(bestRoot.size() + 1);
    rest.replace(u'/', u'\\');
    return QString(bestDrive) + u":\\"_s + rest;
}

} // namespace wine
