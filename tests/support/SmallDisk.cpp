/*
 * Mounts a tmpfs of the asked size on a folder, reads its free space with statvfs, and can fill it
 * with a file of zeros. Any failure in the constructor sets m_why and leaves m_mounted false, so
 * the destructor unmounts only a disk it mounted.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace testsupport {

SmallDisk::SmallDisk(int kilobytes, const QString &folder)
    : m_path(folder.isEmpty() ? m_own.path() : folder)
{
    // Without the folder no mount is tried.
    if (!QDir().mkpath(m_path)) {
        m_why = QStringLiteral("cannot make ") + m_path;
        return;
    }
    const QByteArray where = QFile::encodeName(m_path);
    // 64 kilobytes gives "size=64k,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
        m_why = QStringLiteral("a small tmpfs cannot be mounted here (it needs root): ") +
                QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH lets the unmount go through even while files on it are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs info
    {
    };
    if (::statvfs(QFile::encodeName(m_path).constData(), &info) != 0)
        return -1;
    // -1 when statvfs fails; otherwise the blocks free to unprivileged users times the fragment
    // size.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

bool SmallDisk::fill(qint64 leaveFree)
{
    const int fd = ::open(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray page(4096, '\0');
    bool ok = true;
    // Free space is read again after each write; each write is one 4096-byte page, or less near
    // the goal: with 8192 free and leaveFree 1000, it writes 4096 bytes, then at most 3096.
    for (qint64 free = freeBytes(); ok && free > leaveFree; free = freeBytes()) {
        const qint64 size = qMin<qint64>(page.size(), free - leaveFree);
        // A short or failed write ends the loop and makes the result false.
        ok = ::write(fd, page.constData(), size_t(size)) == size;
    }
    ::close(fd);
    return ok && freeBytes() <= leaveFree;
}

} // namespace testsupport
