/*
 * Gets one Wine prefix ready per test program. It first checks that the tools are present, then
 * boots a template prefix in the build tree under a file lock. The template is reused for as long
 * as its stamp matches the output of wine --version. A copy of it made with hard links becomes
 * "wineprefix" in the working folder, and WINEPREFIX points there. wineReady keeps the result in a
 * function-local static, so setUp runs once. The environment it registers kills the Wine server
 * when the tests end.
 */
#include "WinePrefix.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

// True when Debian offers a package of that name to this machine.
bool installable(const QString &package)
{
    QProcess apt;
    apt.start(u"apt-cache"_s, {u"policy"_s, package});
    if (!apt.waitForFinished(60000))
        return false;
    const QString out = QString::fromUtf8(apt.readAllStandardOutput());
    // A package counts as installable only when apt-cache names a real candidate version.
    return out.contains(u"Candidate:"_s) && !out.contains(u"Candidate: (none)"_s);
}

// Returns an empty string on success and a reason otherwise. Merged channels put stderr into the
// last 2000 characters that are quoted on failure.
QString run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return u"cannot start "_s + program;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return program + u" did not end"_s;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + u" failed: "_s + QString::fromUtf8(p.readAll()).right(2000);
    return {};
}

// Stops the program's Wine server (and the client and helper with it) when
// the tests end, before the working folder goes.
class WineServerStop : public ::testing::Environment
{
public:
    void TearDown() override { run(u"wineserver"_s, {u"-k"_s}, 30000); }
};

// The prefix of the build tree, booted once under a lock.
QString bootTemplate(QString *why)
{
    const QString folder = QStringLiteral(HALVIK_WINE_TEMPLATE);
    QLockFile lock(folder + u".lock"_s);
    lock.setStaleLockTime(0);
    // The lock is held until the function returns and QLockFile's destructor unlocks it, so test
    // programs running in parallel boot the template at most once.
    lock.lock();
    QProcess version;
    version.start(u"wine"_s, {u"--version"_s});
    version.waitForFinished(60000);
    const QByteArray stamp = version.readAllStandardOutput().trimmed();
    QFile stampFile(folder + u"/halvik-stamp"_s);
    // A missing stamp file, or a different Wine version, leads to a fresh boot.
    if (stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == stamp)
        return folder;
    stampFile.close();

    const QString booting = folder + u".boot"_s;
    // Booting happens in the ".boot" folder, which is renamed only at the end, so a half-booted
    // prefix never carries the template's name.
    QDir(booting).removeRecursively();
    QDir(folder).removeRecursively();
    const QByteArray previous = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", QFile::encodeName(booting));
    QElapsedTimer clock;
    clock.start();
    *why = run(u"wineboot"_s, {u"-i"_s}, 300000);
    // The registry is written when the server ends.
    if (why->isEmpty())
        *why = run(u"wineserver"_s, {u"-w"_s}, 120000);
    // WINEPREFIX goes back to its earlier value whether or not the boot succeeded.
    qputenv("WINEPREFIX", previous);
    if (!why->isEmpty())
        return {};
    std::fprintf(stderr, "Wine prefix booted in %lld ms\n",
                 static_cast<long long>(clock.elapsed()));
    // The stamp is written before the rename, so the template never appears without it.
    QFile out(booting + u"/halvik-stamp"_s);
    if (!out.open(QIODevice::WriteOnly) || out.write(stamp) != stamp.size() ||
        !QDir().rename(booting, folder)) {
        *why = u"cannot keep the booted Wine prefix in "_s + folder;
        return {};
    }
    return folder;
}

WineStatus setUp()
{
    WineStatus status;
    // Only the first missing tool is reported. The test is skipped when its package cannot be
    // installed here; otherwise it is a failure that names the setup script.
    const struct
    {
        QString tool;
        QString package;
        bool present;
    } needs[] = {
        {u"wine"_s, u"wine64"_s, !QStandardPaths::findExecutable(u"wine"_s).isEmpty()},
        {u"x86_64-w64-mingw32-g++ (the stand-in client was not built)"_s, u"g++-mingw-w64-x86-64"_s,
         QFileInfo(QStringLiteral(HALVIK_STANDIN_WIN)).isFile()},
    };
    for (const auto &need : needs) {
        if (need.present)
            continue;
        status.skip = !installable(need.package);
        status.why = status.skip ? need.tool + u" is missing and this machine cannot install "_s +
                                       need.package
                                 : need.tool + u" is missing (scripts/setup-deps installs "_s +
                                       need.package + u")"_s;
        return status;
    }

    qputenv("WINEDEBUG", "-all");
    // No installer of Mono or Gecko: their dialogs would wait for a user.
    qputenv("WINEDLLOVERRIDES", "mscoree,mshtml=");
    const QString source = bootTemplate(&status.why);
    if (source.isEmpty())
        return status;
    // The copy shares the template's files; the registry, which Wine
    // rewrites, is a copy of its own.
    const QString prefix = QDir::current().filePath(u"wineprefix"_s);
    // cp -al hard-links the template's files instead of copying them, which keeps each setup fast.
    status.why = run(u"cp"_s, {u"-al"_s, source, prefix}, 120000);
    if (!status.why.isEmpty())
        return status;
    // The .reg files, which Wine rewrites, are replaced by real copies, so those writes cannot
    // reach the template through a shared link.
    for (const QString &reg : QDir(prefix).entryList({u"*.reg"_s}, QDir::Files)) {
        const QString path = QDir(prefix).filePath(reg);
        QFile::remove(path);
        QFile::copy(QDir(source).filePath(reg), path);
    }
    qputenv("WINEPREFIX", QFile::encodeName(prefix));
    ::testing::AddGlobalTestEnvironment(new WineServerStop);
    status.ready = true;
    return status;
}

} // namespace

const WineStatus &wineReady()
{
    // A function-local static is initialised once, even with several threads, so every caller gets
    // the same status.
    static const WineStatus status = setUp();
    return status;
}

} // namespace testsupport
