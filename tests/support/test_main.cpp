// Every test program runs in a temporary working folder of its own, with its
// own HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and HALVIK_HOME, so that nothing
// a test writes reaches the user's files or another test.
//
// Built with HALVIK_TEST_X11, the program also gets an X server of its own
// (support/X11TestDisplay.h) and a QGuiApplication on it (a QApplication when
// it tests windows too); test programs of the windows (HALVIK_TEST_GUI) get a
// QApplication on the offscreen platform.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#ifdef HALVIK_TEST_GUI
#include <QApplication>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef HALVIK_TEST_X11
#include "support/X11TestDisplay.h"

#include <QGuiApplication>
#endif
#if defined(HALVIK_TEST_X11) && defined(HALVIK_TEST_GUI)
using TestApplication = QApplication;
#elif defined(HALVIK_TEST_X11)
using TestApplication = QGuiApplication;
#endif

int main(int argc, char **argv)
{
    QTemporaryDir workDir;
    if (!workDir.isValid())
        return 2;
    const QByteArray root = QFile::encodeName(workDir.path());
    QDir(workDir.path()).mkpath(QStringLiteral("home/.config"));
    QDir(workDir.path()).mkpath(QStringLiteral("program"));
    QDir(workDir.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(workDir.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/home/.config");
    qputenv("HALVIK_HOME", root + "/program");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir::setCurrent(workDir.path());

#ifdef HALVIK_TEST_X11
    // Declared before the application, so that the server outlives it.
    testsupport::X11TestDisplay display;
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (!listing && display.start(workDir.path())) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<TestApplication>(argc, argv);
    } else if (!listing) {
        // Said once, rather than each test aborting on a window it cannot
        // make without the display.
        std::fprintf(stderr, "no X server for the tests: %s\n",
                     qPrintable(testsupport::x11Unavailable()));
        return 1;
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
#elif defined(HALVIK_TEST_GUI)
    // The windows are tried on the smallest screen a cataloguer has:
    // 1366 x 768.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString screens = workDir.filePath(QStringLiteral("offscreen.json"));
        QFile config(screens);
        if (!config.open(QIODevice::WriteOnly) ||
            config.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366,
                "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
            return 2;
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    }
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
