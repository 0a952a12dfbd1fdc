#pragma once

// The Windows side of the cataloguing client, which runs under Wine: its
// registry values in the prefix's user.reg, its Program Files folder, and the
// Windows form of a path of ours that is handed to it.

#include <QString>

namespace wine {

// WINEPREFIX, else ~/.wine.
QString PrefixFolder();

// A string value (REG_SZ or REG_EXPAND_SZ) of a key under HKEY_CURRENT_USER
// ("Software\VTLS, Inc\VTLS Virtua\Language"), read from the prefix's
// user.reg; key and value names are compared without regard to case. Empty
// when the file, the key or the value is missing or the value is no string.
QString ReadUserRegistryString(const QString &keyPath, const QString &valueName,
                               const QString &prefix = PrefixFolder());

// The prefix's Program Files folder of 32-bit programs: "Program Files (x86)"
// under drive_c when it exists, else "Program Files".
QString ProgramFilesFolder(const QString &prefix = PrefixFolder());

// The path as Windows programs of the prefix see it: the drive of
// dosdevices/ whose folder holds the path most closely, else Wine's Z:, which
// is the root ("/tmp/x.rec" -> "Z:\tmp\x.rec").
QString WindowsPathName(const QString &path, const QString &prefix = PrefixFolder());

} // namespace wine
