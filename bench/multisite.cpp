// Speed of the multi-site runner against yaz-ztest on 127.0.0.1.
//
//   bench_multisite [rounds]
//
// 1. Waiting in parallel: one site, then ten sites, each the database
//    "Default?search-delay=1" (the server answers a search after a second),
//    20 records each. With one worker per site, ten sites take about the
//    time of one.
// 2. Volume: twenty sites of 100 records each, every record decoded into a
//    result entry; beside it, one site of 100 records.
// Beside both, zoomsh (YAZ's own client) searching the same targets in one
// process and showing the same records. Times are wall-clock, the best of
// `rounds` (default 3): the network waits are the point.

#include "search/uZ3950compo_thrd.h"

#include "Zoomsh.h"

#include "support/CatalogueServers.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Result
{
    double seconds = 0;
    int entries = 0;
    int errors = 0;
};

// One launch of `sites` sites on the runner, from Add to OnSearchDone.
Result runSites(int port, int sites, const QString &database, int hits)
{
    TZ3950Thrd runner;
    runner.MaxRec = hits;
    bool done = false;
    Result r;
    runner.OnSearchDone = [&](TZ3950Thrd *) { done = true; };
    runner.OnError = [&](TZ3950Thrd *, const TZ3950ThrdEvent &) { ++r.errors; };
    QElapsedTimer t;
    t.start();
    runner.QueryString = u"@attr 1=4 %1"_s.arg(hits);
    for (int i = 0; i < sites; ++i) {
        // No profile table: the sites search with what Add gives them.
        TSiteConnection site;
        site.HostName = u"SITE%1"_s.arg(i + 1);
        site.Host = u"127.0.0.1"_s;
        site.Port = port;
        site.Database = database;
        site.PreferredSyntax = u"usmarc"_s;
        runner.Add(site, QDir::currentPath());
        runner.Search();
    }
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.entries = runner.RecordList.Count();
    return r;
}

// zoomsh with the same targets, searching and showing the same records.
double zoomsh(int port, int sites, const QString &database, int hits)
{
    QStringList commands{u"set preferredRecordSyntax usmarc"_s, u"set count %1"_s.arg(hits)};
    for (int i = 0; i < sites; ++i)
        commands << u"open tcp:127.0.0.1:%1/%2"_s.arg(port).arg(database);
    commands << u"find @attr 1=4 %1"_s.arg(hits) << u"show 0 %1"_s.arg(hits) << u"quit"_s;
    return bench::zoomshSeconds(commands);
}

template <class F>
auto best(int rounds, F run)
{
    auto result = run();
    for (int i = 1; i < rounds; ++i) {
        auto next = run();
        if (next.seconds < result.seconds)
            result = next;
    }
    return result;
}

double bestOf(int rounds, const std::function<double()> &run)
{
    double result = run();
    for (int i = 1; i < rounds; ++i)
        result = std::min(result, run());
    return result;
}

void print(const char *what, const Result &r, double reference)
{
    std::printf("%-34s %7.3f s  %5d entries  %d errors   zoomsh %7.3f s\n", what, r.seconds,
                r.entries, r.errors, reference);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;

    testsupport::YazZtestServer server;
    QString why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "bench_multisite: %s\n", qPrintable(why));
        return 1;
    }
    const int port = server.port();
    const QString delayed = u"Default?search-delay=1"_s;

    std::printf("yaz-ztest on 127.0.0.1:%d, best of %d\n", port, rounds);
    const Result one = best(rounds, [&] { return runSites(port, 1, delayed, 20); });
    print("1 site, search-delay=1, 20 rec.", one,
          bestOf(rounds, [&] { return zoomsh(port, 1, delayed, 20); }));
    const Result ten = best(rounds, [&] { return runSites(port, 10, delayed, 20); });
    print("10 sites, search-delay=1, 20 rec.", ten,
          bestOf(rounds, [&] { return zoomsh(port, 10, delayed, 20); }));
    std::printf("%-34s %7.2f\n", "10 sites / 1 site", ten.seconds / one.seconds);

    const Result single = best(rounds, [&] { return runSites(port, 1, u"Default"_s, 100); });
    print("1 site x 100 rec.", single,
          bestOf(rounds, [&] { return zoomsh(port, 1, u"Default"_s, 100); }));
    const Result twenty = best(rounds, [&] { return runSites(port, 20, u"Default"_s, 100); });
    print("20 sites x 100 rec.", twenty,
          bestOf(rounds, [&] { return zoomsh(port, 20, u"Default"_s, 100); }));
    std::printf("%-34s %7.0f entries/s\n", "20 sites x 100 rec.", twenty.entries / twenty.seconds);
    return 0;
}
