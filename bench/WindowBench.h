#pragma once

// The windows' benchmarks run on the offscreen platform with a home of their
// own: nothing of the user's is read or written.

#include <QByteArray>
#include <QTemporaryDir>

namespace bench {

// Points the user's folders and the program's at the folder; to be called
// before the application object is made.
inline void UseOwnHome(const QTemporaryDir &home)
{
    const QByteArray path = home.path().toUtf8();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "HALVIK_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, path);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench
