// The program itself, run as a process: one instance per user, and the
// language it ends up in under a German locale.

#include "GuiTestSupport.h"

#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace guitest;
using testsupport::writeFile;

namespace {

struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// The program on the test's program folder, quitting once its main window
// has shown.
ProgramRun runProgram(const QTemporaryDir &settings, const QByteArray &lang = "C.UTF-8",
                      const std::function<void(QProcessEnvironment &)> &change = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (change)
        change(env);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HALVIK_QUIT_WHEN_SHOWN"_s, u"1"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, settings.path());
    env.remove(u"LC_ALL"_s);
    env.remove(u"LC_MESSAGES"_s);
    env.remove(u"LANGUAGE"_s);
    env.insert(u"LANG"_s, QString::fromLatin1(lang));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HALVIK_PROGRAM), {});
    ProgramRun run;
    run.finished = p.waitForFinished(testsupport::kHangMs);
    if (!run.finished)
        p.kill();
    p.waitForFinished();
    run.exitCode = p.exitCode();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

} // namespace

TEST(Program, ASecondStartSaysTheFirstIsRunningAndEndsWithZero)
{
    layOutProgramFolder(true, u"halvik"_s);
    QTemporaryDir settings;
    auto first = std::make_unique<FirstInstance>();
    ASSERT_TRUE(first->holdsLock());
    const ProgramRun second = runProgram(settings);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains(u"Application still running"_s)) << second.err.toStdString();
    EXPECT_FALSE(second.out.contains(u"main window shown"_s));
    // It created nothing: the user's settings were not touched.
    EXPECT_TRUE(QDir(settings.path()).isEmpty());

    // Killed, it leaves its lock behind: stale, it is taken over.
    first.reset();
    const ProgramRun alone = runProgram(settings);
    ASSERT_TRUE(alone.finished);
    EXPECT_EQ(alone.exitCode, 0);
    EXPECT_TRUE(alone.out.contains(u"Halvik: main window shown"_s)) << alone.err.toStdString();
}

TEST(Program, UnderAGermanLocaleTheTranslationFileDecidesTheLanguage)
{
    const struct
    {
        bool translations;
        const char *language;
    } cases[] = {{true, "(language 1)"}, {false, "(language 3)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.translations);
        layOutProgramFolder(c.translations, u"halvik"_s);
        QTemporaryDir settings;
        const ProgramRun run = runProgram(settings, "de_DE.UTF-8");
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.contains(QString::fromLatin1(c.language)))
            << run.out.toStdString() << run.err.toStdString();
    }
}

TEST(Program, TheLockIsKeptWhereOnlyItsUserCanWrite)
{
    QTemporaryDir shared;
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const struct
    {
        const char *what;
        QByteArray runtime;
        QString folder;
    } cases[] = {
        {"the runtime folder", runtime, QString::fromLocal8Bit(runtime)},
        {"no runtime folder", {}, QDir::home().filePath(u".cache/halvik"_s)},
        {"a runtime folder others can write to", QFile::encodeName(shared.path()),
         QDir::home().filePath(u".cache/halvik"_s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("XDG_RUNTIME_DIR", c.runtime);
        const QString path = halvik::InstanceLockPath();
        EXPECT_EQ(path, QDir(c.folder).filePath(u"phlv.lock"_s));
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(c.folder).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(info.st_mode & 077, 0u);
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
}

TEST(Program, ALockPlantedInTheSharedFolderOrLeftByAnotherProgramDoesNotStopIt)
{
    layOutProgramFolder(true, u"halvik"_s);
    QTemporaryDir settings;
    // What another user could plant in the shared temporary folder: the
    // old lock's name, as a file held by a live process and as a link.
    QTemporaryDir shared;
    const QString planted = shared.filePath(u"phlv-%1.lock"_s.arg(::getuid()));
    // A lock file as QLockFile writes it, naming this test's live process.
    const QByteArray held = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n';
    writeFile(planted, held);
    ASSERT_TRUE(QFile::link(planted, shared.filePath(u"phlv.lock"_s)));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const ProgramRun aside = runProgram(settings, "C.UTF-8", [&](QProcessEnvironment &env) {
        env.remove(u"XDG_RUNTIME_DIR"_s);
        env.insert(u"TMPDIR"_s, shared.path());
    });
    // A lock of the user's own left behind, whose number now belongs to a
    // live process that is not this program (this test): stale.
    writeFile(halvik::InstanceLockPath(), held);
    const ProgramRun stale = runProgram(
        settings, "C.UTF-8", [&](QProcessEnvironment &env) { env.remove(u"XDG_RUNTIME_DIR"_s); });
    qputenv("XDG_RUNTIME_DIR", runtime);
    for (const ProgramRun &run : {aside, stale}) {
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.contains(u"Halvik: main window shown"_s)) << run.err.toStdString();
    }
}
