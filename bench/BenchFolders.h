#pragma once

// A benchmark's own home, settings, program folder and runtime folder under
// a temporary folder, so that nothing of the user's is read or written; the
// windows run offscreen unless a platform is named.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace bench {

inline void UseOwnFolders(const QTemporaryDir &root, const QStringList &more = {})
{
    const QByteArray path = QFile::encodeName(root.path());
    for (const QString &dir : QStringList{QStringLiteral("home/.config"), QStringLiteral("program"),
                                          QStringLiteral("runtime")} +
                                  more)
        QDir(root.path()).mkpath(dir);
    QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", path + "/home");
    qputenv("XDG_CONFIG_HOME", path + "/home/.config");
    qputenv("HALVIK_HOME", path + "/program");
    qputenv("XDG_RUNTIME_DIR", path + "/runtime");
    QDir::setCurrent(root.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench
