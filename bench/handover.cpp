// How long a multi-site search blocks the window's thread, through the real
// window against yaz-ztest on 127.0.0.1.
//
//   bench_handover [sites] [records] [rounds]
//
// `sites` sites (default 20) of `records` records each (default 500) are
// ticked on the search page and launched; the program runs offscreen in a
// folder of its own. For each round it prints:
// - the whole search, from the launch until the results are shown, and the
//   launch itself (the sites handed out to the runner), in wall-clock time
//   and in the window thread's CPU time;
// - the hand-over (Z3950ThrdSearchDone: the entries moved into the main
//   list, the tree built, the progress window closed), in wall-clock time
//   and in the window thread's CPU time (the machine may be busy), and the
//   tree built again on its own (ShowGrid over the same list);
// - the longest time the window's thread did not return to its event loop
//   during the search, hand-over included: what a cataloguer feels as a
//   frozen window; where it lay (in the hand-over or before it, at the
//   launch or among the sites' reports) and the most processor time the
//   window's thread spent between two turns of its loop, which a busy
//   machine does not stretch as it stretches the wall-clock gap.
// Beside them, zoomsh (YAZ's own client) fetching the same records from
// the same databases in one process.

#include "SearchWindow.h"

#include "BenchFolders.h"

#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uMain.h"
#include "support/CatalogueServers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// CPU time of the calling thread: what the window's thread itself spent,
// whatever else the machine was doing meanwhile.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QString siteName(int n)
{
    return u"SITE%1"_s.arg(n, 2, 10, QLatin1Char('0'));
}

// The longest gap between two turns of the window's event loop.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
    }
    // The window's thread is back in its event loop: the stretch since the
    // last turn is one block. Also called where the thread returns to its
    // loop without this timer seeing it: after the launch's click, which the
    // program handles in a turn of its own, and at the end, which the
    // hand-over may have reached since the last tick.
    void turn()
    {
        const qint64 gap = m_since.nsecsElapsed();
        if (gap > m_longest) {
            m_longest = gap;
            m_longestEnd = m_clock.nsecsElapsed();
        }
        m_since.restart();
        const double cpu = threadCpuMs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_cpu);
        m_cpu = cpu;
    }
    void start()
    {
        m_longest = 0;
        m_longestEnd = 0;
        m_longestCpu = 0;
        m_cpu = threadCpuMs();
        m_clock.start();
        m_since.start();
        m_timer.start();
    }
    // Milliseconds since start().
    double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // When the longest block began and ended, in milliseconds since start().
    double longestStart() const { return double(m_longestEnd - m_longest) / 1e6; }
    double longestEnd() const { return double(m_longestEnd) / 1e6; }
    // The most processor time the window's thread spent between two turns:
    // the block itself, without the time a busy machine kept it waiting.
    double longestCpu() const { return m_longestCpu; }
    double stop()
    {
        turn();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_longestEnd = 0;
    double m_cpu = 0;
    double m_longestCpu = 0;
};

struct Round
{
    double search = 0;    // ms
    double launch = 0;    // ms
    double launchCpu = 0; // ms
    double handOver = 0;  // ms
    double handOverCpu = 0;
    double tree = 0;     // ms
    double stall = 0;    // ms
    double stallCpu = 0; // ms
    // Where the longest block lay: in the hand-over, or elsewhere.
    bool stallInHandOver = false;
    double stallAt = 0;    // ms after the launch
    double handOverAt = 0; // ms after the launch
    int entries = 0;
};

Round launch(const QStringList &sites, int records)
{
    using namespace searchtest;
    ClearPage();
    Tick(sites);
    Page().eSearchString1->setText(QString::number(records));
    Page().eMaxRec->setValue(records);

    Round r;
    TZ3950Thrd &runner = *fMain->Z3950Thrd;
    const auto done = runner.OnSearchDone;
    StallWatch watch;
    double handOverStart = 0;
    runner.OnSearchDone = [&](TZ3950Thrd *sender) {
        QElapsedTimer t;
        t.start();
        handOverStart = watch.now();
        const double cpu = threadCpuMs();
        done(sender);
        r.handOverCpu = threadCpuMs() - cpu;
        r.handOver = double(t.nsecsElapsed()) / 1e6;
    };
    QElapsedTimer t;
    t.start();
    watch.start();
    const double launchCpu = threadCpuMs();
    Page().BLaunch->click();
    r.launch = double(t.nsecsElapsed()) / 1e6;
    r.launchCpu = threadCpuMs() - launchCpu;
    watch.turn();
    const bool ended = waitUntil([] { return !fMain->SearchRunning(); }, 120000);
    r.stall = watch.stop();
    r.stallCpu = watch.longestCpu();
    r.stallInHandOver = handOverStart > 0 && watch.longestEnd() > handOverStart;
    r.stallAt = watch.longestStart();
    r.handOverAt = handOverStart;
    r.search = double(t.nsecsElapsed()) / 1e6;
    runner.OnSearchDone = done;
    if (!ended)
        return {};
    r.entries = fMain->Z3950->RecordList.Count();
    t.restart();
    fMain->ResultTree->ShowGrid();
    r.tree = double(t.nsecsElapsed()) / 1e6;
    return r;
}

double zoomsh(int port, int sites, int records)
{
    QStringList commands{u"set preferredRecordSyntax usmarc"_s, u"set count %1"_s.arg(records)};
    for (int i = 1; i <= sites; ++i)
        commands << u"open tcp:127.0.0.1:%1/db%2"_s.arg(port).arg(i);
    commands << u"find @attr 1=4 %1"_s.arg(records) << u"show 0 %1"_s.arg(records) << u"quit"_s;
    QElapsedTimer t;
    t.start();
    const testsupport::ProgramResult p =
        testsupport::runProgram(u"zoomsh"_s, QStringList{u"-e"_s} + commands);
    return p.started && p.exitCode == 0 ? double(t.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing of the user's is read or written.
    QTemporaryDir root;
    bench::UseOwnFolders(root);
    QApplication app(argc, argv);
    const int sites = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int records = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    testsupport::YazZtestServer server;
    QString why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "bench_handover: %s\n", qPrintable(why));
        return 1;
    }
    QList<searchtest::Site> profiles;
    QStringList names;
    for (int n = 1; n <= sites; ++n) {
        profiles.append({siteName(n), server.port(), u"db%1"_s.arg(n)});
        names << siteName(n);
    }
    searchtest::LayOutProgramFolder(profiles);
    searchtest::SearchProgram program;
    if (!program.started()) {
        std::fprintf(stderr, "bench_handover: the program did not start\n");
        return 1;
    }

    std::printf("%d sites x %d records, yaz-ztest on 127.0.0.1:%d\n", sites, records,
                server.port());
    std::printf("%5s %8s %10s %10s %10s %14s %10s %10s %16s %s\n", "round", "entries", "search ms",
                "launch ms", "(cpu ms)", "hand-over ms", "(cpu ms)", "tree ms", "longest block ms",
                "where");
    for (int i = 1; i <= rounds; ++i) {
        const Round r = launch(names, records);
        std::printf("%5d %8d %10.0f %10.1f %10.1f %14.1f %10.1f %10.1f %16.1f %s\n", i, r.entries,
                    r.search, r.launch, r.launchCpu, r.handOver, r.handOverCpu, r.tree, r.stall,
                    r.stallInHandOver ? "hand-over" : "search");
        std::printf("      longest block from %.1f ms after the launch (hand-over at %.1f ms); "
                    "most cpu between two turns %.1f ms\n",
                    r.stallAt, r.handOverAt, r.stallCpu);
        std::fflush(stdout);
    }
    std::printf("zoomsh, the same records: %.0f ms\n", zoomsh(server.port(), sites, records));
    return 0;
}
