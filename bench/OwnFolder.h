#pragma once

// A benchmark of the windows runs in a folder of its own: nothing of the
// user's is read or written, and it needs no display.

#include <QByteArray>
#include <QString>

namespace bench {

inline void UseOwnFolder(const QString &folder)
{
    const QByteArray path = folder.toUtf8();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "HALVIK_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, path);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench
