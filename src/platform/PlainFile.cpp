#include "platform/PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace plainfile {

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder of a path, for the sync that makes a rename last.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

SaveFile::SaveFile(const QString &fileName, Access access)
    : m_fileName(fileName)
    , m_access(access)
{}

SaveFile::~SaveFile()
{
    discard();
}

bool SaveFile::fail(int error)
{
    m_failed = true;
    setErrorString(reason(error));
    return false;
}

void SaveFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
    if (isOpen())
        QIODevice::close();
}

bool SaveFile::open(OpenMode mode)
{
    discard();
    m_failed = false;
    if ((mode & ReadOnly) || (mode & Append) || !(mode & WriteOnly) || m_fileName.isEmpty()) {
        setErrorString(u"cannot be opened in that mode"_s);
        return false;
    }
    const QFileInfo info(m_fileName);
    // Written through to what a link names, as an editor would.
    const QString target =
        info.isSymLink() && info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    m_target = QFile::encodeName(target);
    struct stat old
    {
    };
    const bool existed = ::stat(m_target.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        setErrorString(u"not a plain file"_s);
        return false;
    }
    const mode_t created = m_access == Access::OwnerOnly ? 0600 : 0666;
    const QByteArray stem = folderOf(m_target) + "/." + m_target.mid(m_target.lastIndexOf('/') + 1);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = stem + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      created);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        return fail(error);
    }
    // The mode is set before any byte is written, so a secret is never
    // readable by others, not even for a moment.
    const mode_t wanted = m_access == Access::OwnerOnly ? 0600
                          : existed                     ? (old.st_mode & 07777)
                                                        : mode_t(0);
    if (wanted != 0 && ::fchmod(m_fd, wanted) != 0) {
        const int error = errno;
        discard();
        return fail(error);
    }
    QIODevice::open(mode | Unbuffered);
    return true;
}

qint64 SaveFile::writeData(const char *data, qint64 size)
{
    if (m_failed || m_fd < 0)
        return -1;
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    return size;
}

bool SaveFile::commit()
{
    if (m_fd < 0) {
        if (!m_failed)
            setErrorString(u"not open"_s);
        discard();
        return false;
    }
    // The data must be on the disk before the name points at it: a delayed
    // write that fails (a full disk, a quota) shows here or at the close.
    if (!m_failed && ::fsync(m_fd) != 0)
        fail(errno);
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && !m_failed)
        fail(errno);
    if (!m_failed && ::rename(m_temporary.constData(), m_target.constData()) != 0)
        fail(errno);
    if (m_failed) {
        discard();
        return false;
    }
    m_temporary.clear();
    // The rename lasts once the folder is on the disk; a folder that cannot
    // be synced still holds the whole new file.
    const int folder = ::open(folderOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    QIODevice::close();
    return true;
}

void SaveFile::cancelWriting()
{
    discard();
}

bool WriteWhole(const QString &fileName, const QByteArray &bytes, QString *why, Access access)
{
    SaveFile file(fileName, access);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (why)
        *why = fileName + u" cannot be written: "_s + file.errorString();
    return false;
}

bool Append(const QString &fileName, const QByteArray &bytes, QString *why)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd =
        ::open(path.constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = reason(errno);
        return false;
    }
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok)
        *why = u"not a plain file"_s;
    // Opened to append: what other writers add at the same time goes after
    // each write, never into it.
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = reason(errno);
            ok = false;
        } else {
            done += n;
        }
    }
    ::close(fd);
    return ok;
}

} // namespace plainfile
