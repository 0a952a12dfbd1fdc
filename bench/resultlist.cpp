// Speed of the result list: generated MARC text records added in title order.
//
//   bench_resultlist [small] [large]
//
// Adds `small` (default 10,000) and then `large` (default 100,000) records
// through AddRecordToDisplayList into a sorted list ordered by title, and
// prints both times and their ratio: with keys found by binary search and
// lines kept in blocks, growth is about n log n (ten times the records, a
// little over ten times the time), not n squared. Beside it, for the large
// count: the same records added to an unsorted list (the cost of making the
// entries alone), the list's own part (the same keys, in the order the
// records came, put into a sorted list with entries made already), and GNU
// sort ordering the same sort keys without regard to case. Times are the
// thread's processor time, so that other programs on a shared machine do not
// count.

#include "search/uZ3950compo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QStringList kWords = {
    u"history"_s, u"Geschichte"_s, u"révolution"_s, u"atlas"_s,      u"Zürich"_s,   u"poems"_s,
    u"letters"_s, u"Krieg"_s,      u"Frieden"_s,    u"cathédrale"_s, u"music"_s,    u"theory"_s,
    u"garden"_s,  u"Alpen"_s,      u"société"_s,    u"science"_s,    u"children"_s, u"voyage"_s,
    u"economy"_s, u"Welt"_s,       u"language"_s,   u"dictionary"_s, u"art"_s,      u"Rome"_s,
};

QString words(QRandomGenerator &random, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(kWords[random.bounded(int(kWords.size()))]);
    return out.join(u' ');
}

// Records of a dozen fields with random titles, authors and years.
QStringList makeRecords(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString year = QString::number(1900 + random.bounded(125));
        const QString title = words(random, 2 + random.bounded(4));
        QStringList lines = {
            u"LDR 00000cam a2200000 a 4500"_s,
            u"001 gen%1"_s.arg(i),
            u"008 990101s%1    sz            000 0 ger d"_s.arg(year),
            u"020    $a 978316148%1"_s.arg(random.bounded(10000), 4, 10, QChar(u'0')),
            u"100 1  $a %1, %2"_s.arg(words(random, 1), words(random, 1)),
            u"245 10 $a %1 / $c by someone"_s.arg(title),
            u"260    $a Bern : $b Verlag, $c %1"_s.arg(year),
            u"300    $a %1 p."_s.arg(50 + random.bounded(800)),
            u"490 0  $a %1"_s.arg(words(random, 2)),
            u"500    $a %1"_s.arg(words(random, 6)),
            u"650  0 $a %1 $x %2"_s.arg(words(random, 1), words(random, 1)),
            u"700 1  $a %1, %2"_s.arg(words(random, 1), words(random, 1)),
        };
        records.append(lines.join(u"\r\n"_s));
    }
    return records;
}

// Processor time of this thread, in milliseconds.
qint64 cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct Run
{
    qint64 ms = 0;
    QStringList keys;
};

Run addAll(const QStringList &records, bool sorted)
{
    TZ3950 z;
    if (sorted)
        z.Clear();
    z.SortResult = TSortType::byTitle;
    for (TZones zone : {TZones::oTitle, TZones::oResponsability, TZones::oAdr, TZones::oISBN})
        z.DisplayOptions.insert(zone);
    const qint64 start = cpuMs();
    for (int i = 0; i < records.size(); ++i)
        z.AddRecordToDisplayList(records[i], {}, {}, i);
    Run run{cpuMs() - start, {}};
    if (z.RecordList.Count() != records.size()) {
        std::fprintf(stderr, "%d entries for %lld records\n", z.RecordList.Count(),
                     qlonglong(records.size()));
        std::exit(1);
    }
    run.keys = z.RecordList.Lines();
    return run;
}

// The list's own part: entries made already, added under their keys.
qint64 listAlone(const QStringList &keysInArrivalOrder)
{
    std::vector<std::unique_ptr<TRecord>> entries;
    entries.reserve(size_t(keysInArrivalOrder.size()));
    for (const QString &key : keysInArrivalOrder) {
        entries.push_back(std::make_unique<TRecord>());
        entries.back()->setSort(key);
    }
    TRecordList list;
    list.SetSorted(true);
    const qint64 start = cpuMs();
    for (qsizetype i = 0; i < keysInArrivalOrder.size(); ++i)
        list.AddObject(keysInArrivalOrder[i], std::move(entries[size_t(i)]));
    return cpuMs() - start;
}

// GNU sort on the same keys, without regard to case, in the locale.
qint64 gnuSort(const QStringList &keys)
{
    const QString sort = QStandardPaths::findExecutable(u"sort"_s);
    if (sort.isEmpty())
        return -1;
    QProcess process;
    process.start(sort, {u"-f"_s});
    if (!process.waitForStarted())
        return -1;
    QElapsedTimer timer;
    timer.start();
    process.write(keys.join(u'\n').toUtf8() + '\n');
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return timer.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int small = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int large = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100000;

    const QStringList smallRecords = makeRecords(small, 1);
    const QStringList largeRecords = makeRecords(large, 2);
    const Run smallRun = addAll(smallRecords, true);
    const Run largeRun = addAll(largeRecords, true);
    const Run unsortedRun = addAll(largeRecords, false);
    const qint64 sortMs = gnuSort(largeRun.keys);
    // An unsorted list's lines are the keys in the order their records came.
    const qint64 aloneMs = listAlone(unsortedRun.keys);

    std::printf("records added in title order (AddRecordToDisplayList)\n");
    std::printf("  %7d records: %7lld ms\n", small, qlonglong(smallRun.ms));
    std::printf("  %7d records: %7lld ms\n", large, qlonglong(largeRun.ms));
    std::printf("  ratio: %.2f for %.0f times the records (n log n: %.2f)\n",
                double(largeRun.ms) / double(std::max<qint64>(1, smallRun.ms)),
                double(large) / small,
                (double(large) * std::log2(large)) / (double(small) * std::log2(small)));
    std::printf("beside it, %d records\n", large);
    std::printf("  unsorted list (entries alone): %7lld ms\n", qlonglong(unsortedRun.ms));
    std::printf("  sorted list alone (made entries): %5lld ms\n", qlonglong(aloneMs));
    if (sortMs >= 0) {
        std::printf("  GNU sort -f of the keys:        %7lld ms\n", qlonglong(sortMs));
        const double sortTime = double(std::max<qint64>(1, sortMs));
        std::printf("  times GNU sort -f: whole road %.1f, the list alone %.1f (goal <= 3)\n",
                    double(largeRun.ms) / sortTime, double(aloneMs) / sortTime);
    }
    return 0;
}
