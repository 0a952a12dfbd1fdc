// Every test program runs in a temporary working folder of its own, with its
// own HOME, XDG_CONFIG_HOME and HALVIK_HOME, so that nothing a test writes
// reaches the user's files or another test.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    QTemporaryDir workDir;
    if (!workDir.isValid())
        return 2;
    const QByteArray root = QFile::encodeName(workDir.path());
    QDir(workDir.path()).mkpath(QStringLiteral("home/.config"));
    QDir(workDir.path()).mkpath(QStringLiteral("program"));
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/home/.config");
    qputenv("HALVIK_HOME", root + "/program");
    QDir::setCurrent(workDir.path());

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
