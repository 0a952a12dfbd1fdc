// The program itself, run as a process: one instance per user, and the
// language it ends up in under a German locale.

#include "GuiTestSupport.h"

#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace guitest;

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
ProgramRun runProgram(const QTemporaryDir &settings, const QByteArray &lang = "C.UTF-8")
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
    run.finished = p.waitForFinished(30000);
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
    QLockFile first(halvik::InstanceLockPath());
    ASSERT_TRUE(first.tryLock(0));
    const ProgramRun second = runProgram(settings);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains(u"Application still running"_s)) << second.err.toStdString();
    EXPECT_FALSE(second.out.contains(u"main window shown"_s));
    // It created nothing: the user's settings were not touched.
    EXPECT_TRUE(QDir(settings.path()).isEmpty());

    first.unlock();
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
