// Start-up time of the program: from the start of the process to its main
// window shown with the first showing's steps done (offscreen), beside the
// same for a bare Qt Widgets program that shows one empty window.
//
//   bench_startup [runs]
//
// The program runs on a temporary program folder laid out from resources/
// with its own settings, which a first, untimed run creates; each timed run
// ends by itself once its main window has shown (HALVIK_QUIT_WHEN_SHOWN).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The bare program: one empty window, gone once it has been shown.
int bareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1150, 780);
    window.show();
    QTimer::singleShot(0, &app, [] {
        std::printf("shown\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

struct Timing
{
    qint64 shownMs = -1; // the line that says the window has shown
    qint64 endedMs = -1; // the process gone
};

Timing timeOne(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
               const QByteArray &shownLine)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    Timing t;
    QElapsedTimer clock;
    clock.start();
    p.start(program, arguments);
    QByteArray out;
    while (t.shownMs < 0 && p.waitForReadyRead(30000)) {
        out += p.readAllStandardOutput();
        if (out.contains(shownLine))
            t.shownMs = clock.elapsed();
    }
    p.waitForFinished(30000);
    t.endedMs = clock.elapsed();
    return t;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

void copyFolder(const QString &from, const QString &to)
{
    const QDir source(from);
    for (const QString &name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), QDir(to).filePath(name));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return bareWindow(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    QTemporaryDir dir;
    const QString program = dir.filePath(u"program"_s);
    QDir().mkpath(program);
    QDir().mkpath(dir.filePath(u"config"_s));
    QDir().mkpath(dir.filePath(u"runtime"_s));
    QFile::setPermissions(dir.filePath(u"runtime"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString source = QStringLiteral(HALVIK_SOURCE_DIR);
    copyFolder(source + u"/resources/config"_s, program);
    copyFolder(source + u"/resources/web"_s, program);
    QFile::copy(source + u"/resources/halvik.sib"_s, program + u"/halvik.sib"_s);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HALVIK_HOME"_s, program);
    env.insert(u"HALVIK_QUIT_WHEN_SHOWN"_s, u"1"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.filePath(u"runtime"_s));

    const QString halvik = QStringLiteral(HALVIK_PROGRAM);
    const QString self = QCoreApplication::applicationFilePath();
    const Timing first = timeOne(halvik, {}, env, "main window shown");
    if (first.shownMs < 0) {
        std::fprintf(stderr, "bench_startup: %s did not show its main window\n",
                     qPrintable(halvik));
        return 1;
    }

    QList<qint64> halvikShown, halvikEnded, bareShown, bareEnded;
    for (int i = 0; i < runs; ++i) {
        const Timing h = timeOne(halvik, {}, env, "main window shown");
        const Timing b = timeOne(self, {u"--bare"_s}, env, "shown");
        halvikShown << h.shownMs;
        halvikEnded << h.endedMs;
        bareShown << b.shownMs;
        bareEnded << b.endedMs;
    }
    std::printf("Start-up to the main window shown, offscreen, median of %d runs (ms)\n", runs);
    std::printf("  %-44s %6s %8s\n", "", "shown", "ended");
    std::printf("  %-44s %6lld %8lld\n", "halvik (settings present)", median(halvikShown),
                median(halvikEnded));
    std::printf("  %-44s %6lld %8lld\n", "bare Qt Widgets program, one empty window",
                median(bareShown), median(bareEnded));
    std::printf("  %-44s %6lld\n", "halvik's first start (settings created)", first.shownMs);
    std::printf("halvik's first showing pauses 200 ms on purpose (splash steps), and 500 ms more\n"
                "at a first start while it creates the settings.\n");
    return 0;
}
