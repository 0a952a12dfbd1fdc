#include "platform/Registry.h"

#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/RtlText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>

#include <cerrno>
#include <cstring>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kVendor = u"Brelum"_s;

QString normalisedKey(QString key)
{
    while (key.startsWith(u'\\'))
        key.remove(0, 1);
    while (key.endsWith(u'\\'))
        key.chop(1);
    return key;
}

// "Software\Brelum\halvik4" and its spellings: the QSettings application
// name ("halvik4"); empty for any other key.
QString programKeyName(const QString &key)
{
    const QStringList parts = normalisedKey(key).split(u'\\');
    if (parts.size() != 3 || parts.at(0).compare(u"Software"_s, Qt::CaseInsensitive) != 0 ||
        parts.at(1).compare(kVendor, Qt::CaseInsensitive) != 0 || parts.at(2).isEmpty() ||
        parts.at(2).contains(u'/'))
        return {};
    return parts.at(2).toLower();
}

std::unique_ptr<QSettings> settingsFor(const QString &app)
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kVendor, app);
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Why a settings file cannot be written, in the system's words: its folder,
// or a trial write beside it as the settings write.
QString whyNotWritable(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo(folder).isDir())
        return u"%1: the folder cannot be created"_s.arg(folder);
    QSaveFile probe(file);
    if (!probe.open(QIODevice::WriteOnly))
        return u"%1: %2"_s.arg(file, probe.errorString());
    probe.cancelWriting();
    return u"%1: the file cannot be written"_s.arg(file);
}
constexpr QFileDevice::Permissions kGroupOrOthers =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// --- a settings file written whole or not at all -----------------------------------

// A second name for the file beside it (a hard link: no space is needed), or
// an empty name when the file system has none to give.
QByteArray linkBeside(const QByteArray &file, const char *purpose)
{
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray stem = file.left(slash + 1) + '.' + file.mid(slash + 1) + '.' + purpose + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (::link(file.constData(), name.constData()) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return {};
}

QString valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u'\x1f') + u'\x1e';
    return value.toString();
}

// Whether the file on disk reads back as the settings hold their values. It
// is read under a second name: QSettings keeps what it wrote under the first
// and would not read it again.
bool readsBack(const QSettings &settings, const QByteArray &file)
{
    const QByteArray second = linkBeside(file, "check");
    if (second.isEmpty())
        return true; // nothing to check with: the status alone says
    bool same = false;
    {
        const QSettings read(QFile::decodeName(second), QSettings::IniFormat);
        QStringList written = settings.allKeys();
        QStringList found = read.allKeys();
        written.sort();
        found.sort();
        same = read.status() == QSettings::NoError && written == found;
        for (qsizetype i = 0; same && i < written.size(); ++i)
            same = valueText(settings.value(written.at(i))) == valueText(read.value(found.at(i)));
    }
    ::unlink(second.constData());
    return same;
}

// QSettings replaces its file through a temporary one but does not see every
// failed write: on a full disk it can leave an empty file and report no error.
// The old file is kept under a second name until the new one reads back
// whole, and put back when it does not. False, with why naming the file and
// the reason, when the settings were not saved.
bool syncKeepingOld(QSettings &settings, QString *why)
{
    const QByteArray file = QFile::encodeName(settings.fileName());
    const QByteArray kept =
        QFileInfo::exists(settings.fileName()) ? linkBeside(file, "old") : QByteArray();
    // Without a second name, the old bytes are kept in memory instead.
    QByteArray oldBytes;
    bool hadOld = false;
    if (kept.isEmpty()) {
        QFile old(settings.fileName());
        hadOld = old.open(QIODevice::ReadOnly);
        oldBytes = hadOld ? old.readAll() : QByteArray();
    }
    settings.sync();
    QString reason;
    if (settings.status() != QSettings::NoError)
        reason = settings.status() == QSettings::AccessError ? u"it cannot be written"_s
                                                             : u"it is not a settings file"_s;
    else if (!readsBack(settings, file))
        reason = u"it was not written whole (is the disk full?)"_s;
    if (reason.isEmpty()) {
        if (!kept.isEmpty())
            ::unlink(kept.constData());
        return true;
    }
    QString restored;
    if (!kept.isEmpty()) {
        if (::rename(kept.constData(), file.constData()) != 0)
            restored = QString::fromLocal8Bit(std::strerror(errno));
    } else if (hadOld) {
        plainfile::WriteWhole(settings.fileName(), oldBytes, &restored);
    }
    *why = u"The settings could not be saved to %1: %2; "_s.arg(settings.fileName(), reason) +
           (restored.isEmpty() ? u"the file was left as it was"_s
                               : u"the old file could not be put back: "_s + restored);
    return false;
}

// --- the Wine user registry ----------------------------------------------------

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

// Undoes the escapes of a quoted text of a Wine registry file, from just
// after its opening quote; pos ends after the closing quote.
QString wineUnescape(const QString &s, qsizetype &pos, QChar close)
{
    QString out;
    while (pos < s.size() && s.at(pos) != close) {
        QChar c = s.at(pos++);
        if (c != u'\\' || pos >= s.size()) {
            out += c;
            continue;
        }
        c = s.at(pos++);
        switch (c.unicode()) {
        case 'a':
            out += QChar(7);
            break;
        case 'b':
            out += QChar(8);
            break;
        case 'e':
            out += QChar(27);
            break;
        case 'f':
            out += QChar(12);
            break;
        case 'n':
            out += QChar(10);
            break;
        case 'r':
            out += QChar(13);
            break;
        case 't':
            out += QChar(9);
            break;
        case 'v':
            out += QChar(11);
            break;
        case 'x': {
            int value = 0;
            int digits = 0;
            int digit = 0;
            while (digits < 4 && pos < s.size() && (digit = hexDigit(s.at(pos))) >= 0) {
                value = value * 16 + digit;
                ++pos;
                ++digits;
            }
            out += QChar(value);
            break;
        }
        default:
            if (c >= u'0' && c <= u'7') {
                int value = c.unicode() - '0';
                for (int n = 0; n < 2 && pos < s.size() && s.at(pos) >= u'0' && s.at(pos) <= u'7';
                     ++n)
                    value = value * 8 + (s.at(pos++).unicode() - '0');
                out += QChar(value);
            } else {
                out += c; // "\\", "\"" and any other escaped character
            }
        }
    }
    if (pos < s.size())
        ++pos; // the closing character
    return out;
}

struct WineKey
{
    bool found = false;
    QStringList names;
    QList<QVariant> values;
};

// The values of one key of the Wine prefix's user registry ("user.reg").
WineKey readWineKey(const QString &key)
{
    WineKey result;
    QFile file(QDir(wine::Prefix()).filePath(u"user.reg"_s));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QString wanted = normalisedKey(key);
    bool inKey = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[')) {
            if (inKey)
                break;
            qsizetype pos = 1;
            inKey =
                normalisedKey(wineUnescape(line, pos, u']')).compare(wanted, Qt::CaseInsensitive) ==
                0;
            result.found = result.found || inKey;
            continue;
        }
        if (!inKey || !line.startsWith(u'"'))
            continue;
        qsizetype pos = 1;
        const QString name = wineUnescape(line, pos, u'"');
        if (pos >= line.size() || line.at(pos) != u'=')
            continue;
        const QString data = line.mid(pos + 1);
        QVariant value;
        if (data.startsWith(u'"')) {
            qsizetype p = 1;
            value = wineUnescape(data, p, u'"');
        } else if (data.startsWith(u"str(2):\""_s)) {
            qsizetype p = 8;
            value = wineUnescape(data, p, u'"');
        } else if (data.startsWith(u"dword:"_s)) {
            bool ok = false;
            const quint32 v = data.mid(6).toUInt(&ok, 16);
            if (!ok)
                continue;
            value = static_cast<int>(v);
        } else {
            continue; // binary and multi-string values are not read
        }
        result.names.append(name);
        result.values.append(value);
    }
    return result;
}

} // namespace

// --- TRegistry -------------------------------------------------------------------

TRegistry::TRegistry() = default;

TRegistry::~TRegistry()
{
    CloseKey();
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    CloseKey();
    const QString app = programKeyName(key);
    if (app.isEmpty()) {
        // The keys of other programs are only read.
        return !canCreate && OpenKeyReadOnly(key);
    }
    auto settings = settingsFor(app);
    const QString file = settings->fileName();
    m_writeError.clear();
    if (!QFileInfo::exists(file)) {
        if (!canCreate)
            return false;
        // An empty file is the new key; QSettings rewrites it keeping its mode.
        if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
            m_writeError = whyNotWritable(file);
            return false;
        }
        QFile created(file);
        if (!created.open(QIODevice::WriteOnly) || !created.setPermissions(kOwnerOnly)) {
            m_writeError = u"%1: %2"_s.arg(file, created.errorString());
            return false;
        }
    } else if ((QFile::permissions(file) & kGroupOrOthers) != 0) {
        QFile::setPermissions(file, kOwnerOnly);
    }
    m_settings = std::move(settings);
    m_keyPath = key;
    m_readOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    CloseKey();
    const QString app = programKeyName(key);
    if (!app.isEmpty()) {
        auto settings = settingsFor(app);
        if (!QFileInfo::exists(settings->fileName()))
            return false;
        m_settings = std::move(settings);
    } else {
        WineKey wineKey = readWineKey(key);
        if (!wineKey.found)
            return false;
        m_wineKey = true;
        m_wineNames = std::move(wineKey.names);
        m_wineValues = std::move(wineKey.values);
    }
    m_keyPath = key;
    m_readOnly = true;
    return true;
}

bool TRegistry::KeyExists(const QString &key) const
{
    const QString app = programKeyName(key);
    if (!app.isEmpty())
        return QFileInfo::exists(settingsFor(app)->fileName());
    return readWineKey(key).found;
}

bool TRegistry::DeleteKey(const QString &key)
{
    const QString app = programKeyName(key);
    if (app.isEmpty())
        return false;
    if (m_settings && programKeyName(m_keyPath) == app)
        CloseKey();
    auto settings = settingsFor(app);
    const QString file = settings->fileName();
    if (!QFileInfo::exists(file))
        return false;
    // Cleared through QSettings too, so that no cached copy outlives the file.
    settings->clear();
    settings->sync();
    settings.reset();
    return QFile::remove(file);
}

bool TRegistry::Flush()
{
    if (!m_settings || m_readOnly)
        return true;
    QString why;
    if (syncKeepingOld(*m_settings, &why))
        return true;
    // The file or folder at fault and the system's reason, as the caller
    // names them.
    m_writeError = whyNotWritable(m_settings->fileName());
    if (m_writeError.isEmpty())
        m_writeError = why;
    m_failureSaid = true;
    return false;
}

bool TRegistry::CloseKey()
{
    bool saved = true;
    if (m_settings && !m_readOnly) {
        QString why;
        saved = syncKeepingOld(*m_settings, &why);
        if (!saved && !m_failureSaid)
            ShowMessage(why);
        const QString file = m_settings->fileName();
        if (QFileInfo::exists(file))
            QFile::setPermissions(file, kOwnerOnly);
    }
    m_settings.reset();
    m_keyPath.clear();
    m_failureSaid = false;
    m_readOnly = false;
    m_wineKey = false;
    m_wineNames.clear();
    m_wineValues.clear();
    return saved;
}

bool TRegistry::HasOpenKey() const
{
    return m_settings || m_wineKey;
}

QStringList TRegistry::GetValueNames() const
{
    if (m_wineKey)
        return m_wineNames;
    return m_settings ? m_settings->childKeys() : QStringList();
}

QString TRegistry::storedName(const QString &name) const
{
    const QStringList names = GetValueNames();
    for (const QString &stored : names)
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            return stored;
    return {};
}

QVariant TRegistry::readValue(const QString &name, bool &found) const
{
    found = false;
    if (m_wineKey) {
        for (qsizetype i = 0; i < m_wineNames.size(); ++i)
            if (m_wineNames.at(i).compare(name, Qt::CaseInsensitive) == 0) {
                found = true;
                return m_wineValues.at(i);
            }
        return {};
    }
    const QString stored = storedName(name);
    if (stored.isEmpty() || !m_settings)
        return {};
    found = true;
    return m_settings->value(stored);
}

bool TRegistry::ValueExists(const QString &name) const
{
    bool found = false;
    readValue(name, found);
    return found;
}

QString TRegistry::ReadString(const QString &name) const
{
    bool found = false;
    const QVariant value = readValue(name, found);
    // A text holding "," reads back from the file as a list when it was
    // written by hand without quotes.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u", "_s);
    return value.toString();
}

int TRegistry::ReadInteger(const QString &name) const
{
    bool found = false;
    const QVariant value = readValue(name, found);
    if (!found)
        throw ERegistryException(u"Invalid data type for '%1'"_s.arg(name));
    if (value.typeId() == QMetaType::Int)
        return value.toInt();
    int result = 0;
    if (value.typeId() == QMetaType::QStringList || !rtl::TryStrToInt(value.toString(), result))
        throw ERegistryException(u"Invalid data type for '%1'"_s.arg(name));
    return result;
}

bool TRegistry::ReadBool(const QString &name) const
{
    return ReadInteger(name) != 0;
}

void TRegistry::requireWritable(const QString &name) const
{
    if (!m_settings || m_readOnly)
        throw ERegistryException(u"Failed to set data for '%1'"_s.arg(name));
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    requireWritable(name);
    const QString stored = storedName(name);
    m_settings->setValue(stored.isEmpty() ? name : stored, value);
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    requireWritable(name);
    const QString stored = storedName(name);
    m_settings->setValue(stored.isEmpty() ? name : stored, value);
}

void TRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

bool TRegistry::DeleteValue(const QString &name)
{
    requireWritable(name);
    const QString stored = storedName(name);
    if (stored.isEmpty())
        return false;
    m_settings->remove(stored);
    return true;
}

// --- Wine paths --------------------------------------------------------------------

namespace wine {

QString Prefix()
{
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    return prefix.isEmpty() ? QDir::home().filePath(u".wine"_s) : prefix;
}

QString UnixPath(const QString &windowsPath)
{
    QString path = windowsPath;
    path.replace(u'\\', u'/');
    if (path.size() < 2 || path.at(1) != u':' || !path.at(0).isLetter())
        return path;
    const QChar drive = path.at(0).toLower();
    const QString root = drive == u'c' ? QDir(Prefix()).filePath(u"drive_c"_s)
                                       : QDir(Prefix()).filePath(u"dosdevices/"_s + drive + u':');
    QString rest = path.mid(2);
    if (!rest.startsWith(u'/'))
        rest.prepend(u'/');
    return root + rest;
}

QString WindowsPath(const QString &path)
{
    const QFileInfo info(path);
    const QString full =
        info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    const QDir prefix(Prefix());

    // The drives: dosdevices' links, and drive_c, which is C: even without them.
    QList<std::pair<QChar, QString>> drives;
    if (const QString c = QFileInfo(prefix.filePath(u"drive_c"_s)).canonicalFilePath();
        !c.isEmpty())
        drives.append({u'C', c});
    const QDir devices(prefix.filePath(u"dosdevices"_s));
    for (const QString &entry : devices.entryList(QDir::AllEntries | QDir::System, QDir::Name)) {
        if (entry.size() != 2 || entry.at(1) != u':' || !entry.at(0).isLetter())
            continue;
        const QString root = QFileInfo(devices.filePath(entry)).canonicalFilePath();
        if (!root.isEmpty())
            drives.append({entry.at(0).toUpper(), root});
    }

    QChar drive = u'Z';
    QString driveRoot = u"/"_s;
    for (const auto &[letter, root] : drives) {
        const bool holds = root == u"/"_s || full == root || full.startsWith(root + u'/');
        // The closest drive wins: C: (drive_c) before Z: (/).
        if (holds && (root.size() > driveRoot.size() || (root == driveRoot && letter < drive))) {
            drive = letter;
            driveRoot = root;
        }
    }
    QString rest = full.mid(driveRoot == u"/"_s ? 1 : driveRoot.size() + 1);
    rest.replace(u'/', u'\\');
    return QString(drive) + u":\\"_s + rest;
}

} // namespace wine
