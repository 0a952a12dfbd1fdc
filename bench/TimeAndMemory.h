#pragma once

// Time and peak memory of a program run, as /usr/bin/time -v measures them,
// for benchmarks that set a run of ours beside a run of a reference tool.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <utility>

#include <sys/resource.h>

namespace bench {

// Processor time (user and system) of this process or of its finished
// children (RUSAGE_SELF, RUSAGE_CHILDREN): on a shared machine, what the work
// itself costs.
inline double processorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct RunFigures
{
    bool ok = false;
    double seconds = 0;
    // User and system time: steadier than the wall clock on a busy machine.
    double cpuSeconds = 0;
    // Maximum resident set size.
    double megabytes = 0;
};

inline double wallClockSeconds(const QString &text)
{
    // "h:mm:ss" or "m:ss.ss"
    double seconds = 0;
    for (const QString &part : text.split(u':'))
        seconds = seconds * 60 + part.toDouble();
    return seconds;
}

// Runs program with its arguments under /usr/bin/time -v, its output to
// outputFile (or thrown away).
inline RunFigures measure(const QString &program, const QStringList &arguments,
                          const QString &outputFile = QString())
{
    QProcess p;
    p.setStandardOutputFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile);
    p.start(QStringLiteral("/usr/bin/time"),
            QStringList{QStringLiteral("-v"), program} + arguments);
    RunFigures figures;
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     p.readAllStandardError().right(2000).constData());
        return figures;
    }
    const QString report = QString::fromLocal8Bit(p.readAllStandardError());
    static const QRegularExpression elapsed(
        QStringLiteral("Elapsed \\(wall clock\\) time \\([^)]*\\): ([0-9:.]+)"));
    static const QRegularExpression user(QStringLiteral("User time \\(seconds\\): ([0-9.]+)"));
    static const QRegularExpression system(QStringLiteral("System time \\(seconds\\): ([0-9.]+)"));
    static const QRegularExpression resident(
        QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    const auto e = elapsed.match(report);
    const auto r = resident.match(report);
    if (!e.hasMatch() || !r.hasMatch()) {
        std::fprintf(stderr, "no figures from /usr/bin/time -v\n");
        return figures;
    }
    figures.ok = true;
    figures.seconds = wallClockSeconds(e.captured(1));
    figures.cpuSeconds =
        user.match(report).captured(1).toDouble() + system.match(report).captured(1).toDouble();
    figures.megabytes = r.captured(1).toDouble() / 1024;
    return figures;
}

// The best of a few runs: other work on the machine only ever makes a run
// slower or, through the page cache, never smaller.
inline void keepBest(RunFigures &best, const RunFigures &run)
{
    if (!run.ok)
        return;
    if (!best.ok || run.seconds < best.seconds)
        best.seconds = run.seconds;
    if (!best.ok || run.cpuSeconds < best.cpuSeconds)
        best.cpuSeconds = run.cpuSeconds;
    if (!best.ok || run.megabytes < best.megabytes)
        best.megabytes = run.megabytes;
    best.ok = true;
}

// Our run and the reference tool's, taken in turns so that a change in the
// machine's load falls on both; the best of each.
template <class Ours, class Theirs>
std::pair<RunFigures, RunFigures> bestOfInTurns(int runs, Ours ours, Theirs theirs)
{
    std::pair<RunFigures, RunFigures> best;
    for (int i = 0; i < runs; ++i) {
        keepBest(best.first, ours());
        keepBest(best.second, theirs());
    }
    return best;
}

inline void printSideBySide(const char *what, const RunFigures &ours, const char *tool,
                            const RunFigures &theirs)
{
    std::printf("%-26s %6.2f s (cpu %6.2f s) %7.1f MB", what, ours.seconds, ours.cpuSeconds,
                ours.megabytes);
    if (!theirs.ok) {
        std::printf(" | %-28s not available\n", tool);
        return;
    }
    std::printf(" | %-28s %6.2f s (cpu %6.2f s) %7.1f MB | time %.2f, cpu %.2f, memory %.2f\n",
                tool, theirs.seconds, theirs.cpuSeconds, theirs.megabytes,
                ours.seconds / theirs.seconds, ours.cpuSeconds / theirs.cpuSeconds,
                ours.megabytes / theirs.megabytes);
}

} // namespace bench
