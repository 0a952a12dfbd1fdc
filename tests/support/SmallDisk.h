#pragma once

// A small file system for the tests of a full disk: a tmpfs of a few KB
// mounted on a folder (made by the object, or given), unmounted with the
// object. Mounting needs root (the CI runs the tests as root): without it,
// isMounted() is false and why() says so, for the test to skip with it.

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SmallDisk
{
public:
    // On a folder of its own, or on folder (made when missing; what it held
    // is hidden while the disk is mounted).
    explicit SmallDisk(int kilobytes = 64, const QString &folder = {});
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + u'/' + name; }
    // Fills the disk with a file of its own until no more than leaveFree
    // bytes are free (the disk counts in pages of 4 KB). False when it could
    // not.
    bool fill(qint64 leaveFree);
    qint64 freeBytes() const;

private:
    QTemporaryDir m_own;
    QString m_path;
    QString m_why;
    bool m_mounted = false;
};

} // namespace testsupport
