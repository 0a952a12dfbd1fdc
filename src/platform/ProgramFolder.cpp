/*
 * Finds the program folder and the files in it. Folder prefers the environment variable and falls
 * back to the executable's folder; ResolveBareName and FindFileNoCase build on Folder.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace program {

QString ExecutablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without a QCoreApplication, the path is read from the /proc/self/exe link and is empty when
    // that link cannot be read.
    return QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
}

QString Folder()
{
    QString home = qEnvironmentVariable("HALVIK_HOME");
    if (home.isEmpty())
        return QFileInfo(ExecutablePath()).absolutePath();
    // Trailing slashes are cut but a lone "/" is kept: "/opt/h//" gives "/opt/h".
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    return home;
}

QString ResolveBareName(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(u'/'))
        return fileName;
    return QDir(Folder()).filePath(fileName);
}

QString FindFileNoCase(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QDir dir(folder);
    const QString exact = dir.filePath(name);
    // The exact spelling is tried first, without listing the folder; otherwise hidden and system
    // entries are listed too, and the first case-insensitive match in listing order wins.
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

} // namespace program
