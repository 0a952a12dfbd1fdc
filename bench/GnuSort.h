#pragma once

// GNU sort as the reference of the list's own order.

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace bench {

// Milliseconds GNU sort takes over the keys, without regard to case, in the
// locale; -1 when it cannot be run.
inline qint64 GnuSortMs(const QStringList &keys)
{
    const QString sort = QStandardPaths::findExecutable(QStringLiteral("sort"));
    if (sort.isEmpty())
        return -1;
    QProcess process;
    process.start(sort, {QStringLiteral("-f")});
    if (!process.waitForStarted())
        return -1;
    QElapsedTimer timer;
    timer.start();
    process.write(keys.join(u'\n').toUtf8() + '\n');
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return timer.elapsed();
}

} // namespace bench
