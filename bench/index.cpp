// Indexing an ISO 2709 file with TMarc_List, beside the time it takes to read
// the same file (cat file > /dev/null). Target: within twice the reading time.
//
//   bench_index [file]
//
// Without a file, about 100 MB of generated records are written to a
// temporary folder: generated MARC text converted by yaz-marcdump -i line
// -o marc, concatenated until the size is reached.

#include "GeneratedRecords.h"
#include "iso2709/MarcUnit.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 TargetSize = 100LL * 1000 * 1000;
constexpr int Runs = 3;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// About TargetSize bytes of ISO 2709 records; false when yaz-marcdump fails.
bool writeGeneratedFile(const QString &path, qint64 &records)
{
    std::mt19937 random(2709);
    QByteArray lines;
    const int distinct = 20000;
    for (int i = 1; i <= distinct; ++i)
        lines += bench::GeneratedRecord(i, random, bench::LatinWords, "00000nam a2200000 a 4500");
    const QByteArray block = bench::YazIso2709(lines);
    if (block.isEmpty())
        return false;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    records = 0;
    while (file.size() < TargetSize) {
        file.write(block);
        records += distinct;
    }
    return true;
}

double bestCatSeconds(const QString &path)
{
    double best = 1e9;
    for (int i = 0; i < Runs; ++i) {
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        const auto start = Clock::now();
        cat.start(u"cat"_s, {path});
        cat.waitForFinished(-1);
        best = std::min(best, secondsSince(start));
    }
    return best;
}

double bestIndexSeconds(const QString &path, int &count)
{
    double best = 1e9;
    for (int i = 0; i < Runs; ++i) {
        TMarc_List list;
        const auto start = Clock::now();
        list.LoadFromFile(path);
        while (list.percent.load() != MarcIndexDone)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        best = std::min(best, secondsSince(start));
        count = list.GetCount();
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    QString path;
    qint64 expected = -1;
    if (argc > 1) {
        path = QFile::decodeName(argv[1]);
    } else {
        path = dir.filePath(u"bench.mrc"_s);
        std::printf("generating about %lld MB of records...\n", TargetSize / 1000000);
        if (!writeGeneratedFile(path, expected)) {
            std::fprintf(stderr, "could not generate records (is yaz-marcdump installed?)\n");
            return 1;
        }
    }
    const double megabytes = double(QFileInfo(path).size()) / 1e6;

    bestCatSeconds(path); // brings the file into the page cache
    const double cat = bestCatSeconds(path);
    int count = 0;
    try {
        bestIndexSeconds(path, count);
    } catch (const EFOpenError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const double index = bestIndexSeconds(path, count);

    std::printf("file                 %.1f MB, %d records indexed", megabytes, count);
    if (expected >= 0)
        std::printf(" (%lld written)", expected);
    std::printf("\ncat file > /dev/null %8.1f ms  %8.0f MB/s\n", cat * 1e3, megabytes / cat);
    std::printf("TMarc_List index     %8.1f ms  %8.0f MB/s  %10.0f records/s\n", index * 1e3,
                megabytes / index, count / index);
    std::printf("ratio index / cat    %8.2f  (target <= 2.0; best of %d runs each)\n", index / cat,
                Runs);
    return expected >= 0 && count != expected ? 1 : 0;
}
