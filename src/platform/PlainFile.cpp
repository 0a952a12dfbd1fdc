#include "platform/PlainFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace plainfile {

bool WriteWhole(const QString &fileName, const QByteArray &bytes, QString *why)
{
    QSaveFile file(fileName);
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
        *why = QString::fromLocal8Bit(std::strerror(errno));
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
            *why = QString::fromLocal8Bit(std::strerror(errno));
            ok = false;
        } else {
            done += n;
        }
    }
    ::close(fd);
    return ok;
}

} // namespace plainfile
