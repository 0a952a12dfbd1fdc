#pragma once

// The per-user registry of the original platform (HKEY_CURRENT_USER), as the
// settings code expects it:
//  - the program's own keys "\Software\Brelum\<name>" ("halvik4", and the
//    previous version's "halvik3"; key names without regard to case) are
//    QSettings files in the native format, $XDG_CONFIG_HOME/Brelum/<name in
//    lower case>.conf, readable by their owner only (they hold API keys);
//  - any other key (the cataloguing client's, which runs under Wine) is read
//    from the Wine prefix's user registry and cannot be written;
//  - value names are found without regard to case ("Responsability" and
//    "responsability" are one value; a write keeps the stored spelling);
//  - booleans are written as the integers 0 and 1; any non-zero integer
//    reads as true.
// Integers and booleans read from a missing value, or from a text that is not
// a number, throw ERegistryException, as the original's reads did; callers
// that can repair a value check ValueExists or catch it.

#include "platform/MessageError.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

class ERegistryException : public EMessageError
{
public:
    using EMessageError::EMessageError;
};

class TRegistry
{
public:
    TRegistry();
    ~TRegistry(); // writes pending values
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // Key paths with or without the leading "\". OpenKey creates one of the
    // program's keys when asked to; a false result leaves no key open.
    bool OpenKey(const QString &key, bool canCreate);
    bool OpenKeyReadOnly(const QString &key);
    bool KeyExists(const QString &key) const;
    // Deletes one of the program's keys with all its values.
    bool DeleteKey(const QString &key);
    // Writes the values of a key opened for writing. The file is replaced
    // whole or not at all: when it cannot be (a full disk), the old file
    // stays as it was, the message sink says so and the result is false.
    bool CloseKey();
    bool HasOpenKey() const;

    bool ValueExists(const QString &name) const;
    QStringList GetValueNames() const;
    // A missing value reads as "".
    QString ReadString(const QString &name) const;
    int ReadInteger(const QString &name) const;
    bool ReadBool(const QString &name) const;

    // Throw ERegistryException when no key is open for writing.
    void WriteString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, int value);
    void WriteBool(const QString &name, bool value);
    bool DeleteValue(const QString &name);
    // Writes the pending values of the open key to its file now. False when
    // they could not be written (nor can they be later).
    bool Flush();
    // Why the last OpenKey or Flush that meant to write failed: the file or
    // folder and the system's reason.
    const QString &WriteError() const { return m_writeError; }

private:
    QVariant readValue(const QString &name, bool &found) const;
    QString storedName(const QString &name) const;
    void requireWritable(const QString &name) const;

    std::unique_ptr<QSettings> m_settings; // an open key of the program
    QString m_keyPath;                     // the open key as asked for
    QString m_writeError;
    // A failed Flush was handed to its caller, who says it in its own words.
    bool m_failureSaid = false;
    bool m_readOnly = false;
    bool m_wineKey = false;
    QStringList m_wineNames; // values of an open Wine key, in file order
    QList<QVariant> m_wineValues;
};

namespace wine {

// The Wine prefix: $WINEPREFIX, else ~/.wine.
QString Prefix();
// A Windows path of the prefix ("C:\Program Files\x\") as a path of this
// system ("<prefix>/drive_c/Program Files/x/"); other drives through the
// prefix's "dosdevices". A path without a drive is only given "/" separators.
QString UnixPath(const QString &windowsPath);
// The other way: a path of this system as Windows programs of the prefix see
// it, through the drive whose folder holds it most closely ("C:" for drive_c),
// else Wine's "Z:", which is the root ("/tmp/x.rec" -> "Z:\tmp\x.rec").
QString WindowsPath(const QString &path);

} // namespace wine
