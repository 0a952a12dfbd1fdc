#pragma once

// Files written whole or not at all, and error files of predictable names (a
// date and time in the name), added to rather than rewritten.

#include <QByteArray>
#include <QString>

namespace plainfile {

// Adds the bytes to the end of a plain file, made when missing. Writers that
// fail within the time the name counts share the file, so nothing is
// truncated; the name is predictable, so a symbolic link or anything but a
// plain file under it is not written through. False, with why saying the
// reason, when the bytes could not all be written.
bool Append(const QString &fileName, const QByteArray &bytes, QString *why);

// Writes the file through a temporary file and a rename: a file that was
// there stays as it was when the new one cannot be written whole. False,
// with why saying the file and the reason, when it could not.
bool WriteWhole(const QString &fileName, const QByteArray &bytes, QString *why);

} // namespace plainfile
