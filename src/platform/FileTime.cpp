/*
 * Reads the file's modification time with stat and turns its seconds and nanoseconds into UTC
 * milliseconds.
 */
#include "platform/FileTime.h"

#include <QFile>

#include <sys/stat.h>

QDateTime fileModificationTime(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(
        qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
}
