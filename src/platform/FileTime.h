#pragma once

// When a file was last changed, for noticing that it changed since it was
// read. The time is in UTC: a local time looks the time zone up, which the C
// library does not do safely on several threads at once.

#include <QDateTime>
#include <QString>

// An invalid time when the file cannot be read.
QDateTime fileModificationTime(const QString &path);
