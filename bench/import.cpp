// Importing a MARC-8 ISO 2709 file, beside yaz-marcdump reading the same file
// into UTF-8 lines (yaz-marcdump -f MARC-8 -t UTF-8 -o line file > /dev/null).
// Goal: the import to MARC text within 1.0 times yaz-marcdump's time.
//
//   bench_import [records] [file]
//
// Without a file, or when the file named does not exist yet, `records`
// (default 50,000) generated records are converted to MARC-8 by yaz-marcdump
// (-i line -o marc -f UTF-8 -t MARC-8) and written to it (or to a temporary
// folder). Three figures, each the processor time (user and system, the
// indexing thread included, so that other programs on a shared machine do
// not count), best of 3 runs:
//   - yaz-marcdump's reading;
//   - the import to MARC text: the file indexed, then each record read from
//     the index, decoded (ISO 2709, MARC-8 by YAZ, normalisation form C);
//   - the whole import, LoadFromISO2709, which also makes the result list's
//     entries (record object, short display, sort keys).
// "text" or "list" as the first argument runs that import once and nothing
// else, for /usr/bin/time -v to measure its peak memory:
//
//   /usr/bin/time -v bench_import list 500000

#include "GeneratedRecords.h"
#include "record/MarcUnit.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_import_p.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Runs = 3;

// Processor time (user and system) of this process or of its finished
// children: on a shared machine, what the work itself costs.
double processorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timer
{
    double start = processorSeconds(RUSAGE_SELF);
    double elapsed() const { return processorSeconds(RUSAGE_SELF) - start; }
};

bool writeGeneratedFile(const QString &path, int records)
{
    std::mt19937 random(2709);
    QByteArray lines;
    for (int i = 1; i <= records; ++i)
        lines +=
            bench::GeneratedRecord(i, random, bench::ManyScriptWords, "00000nam  2200000 a 4500");
    const QByteArray iso = bench::YazIso2709(lines, {u"-f"_s, u"UTF-8"_s, u"-t"_s, u"MARC-8"_s});
    QFile file(path);
    return !iso.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(iso) == iso.size();
}

double yazSeconds(const QString &path)
{
    QProcess yaz;
    yaz.setStandardOutputFile(QProcess::nullDevice());
    const double before = processorSeconds(RUSAGE_CHILDREN);
    yaz.start(u"yaz-marcdump"_s,
              {u"-f"_s, u"MARC-8"_s, u"-t"_s, u"UTF-8"_s, u"-o"_s, u"line"_s, path});
    yaz.waitForFinished(-1);
    return processorSeconds(RUSAGE_CHILDREN) - before;
}

void indexFile(TMarc_List &list, const QString &path)
{
    list.LoadFromFile(path);
    while (list.percent.load() < MarcIndexDone)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// The import to MARC text: every record read from the index and decoded;
// returns the number of records and the characters of text they gave.
double textSeconds(const QString &path, qint64 &records, qint64 &characters)
{
    const Timer timer;
    TMarc_List list;
    indexFile(list, path);
    TVikNotice notice;
    import::Iso2709Reader reader(TCharset::MARC8, import::Iso2709Import::Indexed);
    records = 0;
    characters = 0;
    for (qint64 number = 1; number <= list.GetCount(); ++number) {
        QString leader;
        QString read;
        const QString text = reader.decode(notice, list.GetRawBytes(number), leader, read);
        characters += text.size();
        ++records;
    }
    return timer.elapsed();
}

double listSeconds(const QString &path, int &entries)
{
    const Timer timer;
    TMarc_List list;
    indexFile(list, path);
    TZ3950 z;
    z.Clear();
    z.Charset = TCharset::MARC8;
    z.SortResult = TSortType::byTitle;
    z.DisplayOptions.insert(TZones::oTitle);
    z.LoadFromISO2709({}, 0, list, false);
    entries = z.RecordList.Count();
    return timer.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int arg = 1;
    QByteArray only;
    if (arg < argc && (std::strcmp(argv[arg], "text") == 0 || std::strcmp(argv[arg], "list") == 0))
        only = argv[arg++];
    const int wanted = arg < argc ? std::atoi(argv[arg++]) : 50000;
    QTemporaryDir dir;
    QString path;
    path = arg < argc ? QFile::decodeName(argv[arg]) : dir.filePath(u"bench.mrc"_s);
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "generating %d MARC-8 records...\n", wanted);
        if (!writeGeneratedFile(path, wanted)) {
            std::fprintf(stderr, "could not generate records (is yaz-marcdump installed?)\n");
            return 1;
        }
    }
    const double megabytes = double(QFileInfo(path).size()) / 1e6;

    qint64 records = 0;
    qint64 characters = 0;
    int entries = 0;
    if (only == "text") {
        const double t = textSeconds(path, records, characters);
        std::printf("import to MARC text  %lld records, %.1f MB: %.2f s\n", records, megabytes, t);
        return 0;
    }
    if (only == "list") {
        const double t = listSeconds(path, entries);
        std::printf("import into the list %d entries, %.1f MB: %.2f s\n", entries, megabytes, t);
        return 0;
    }

    double yaz = 1e9, text = 1e9, list = 1e9;
    yazSeconds(path); // brings the file into the page cache
    for (int i = 0; i < Runs; ++i) {
        yaz = std::min(yaz, yazSeconds(path));
        text = std::min(text, textSeconds(path, records, characters));
        list = std::min(list, listSeconds(path, entries));
    }
    std::printf("file                    %.1f MB, %lld MARC-8 records\n", megabytes, records);
    std::printf("yaz-marcdump -o line    %8.0f ms\n", yaz * 1e3);
    std::printf("import to MARC text     %8.0f ms  %.2f times yaz-marcdump (goal <= 1.0)\n",
                text * 1e3, text / yaz);
    std::printf("import into the list    %8.0f ms  %.2f times yaz-marcdump, %d entries\n",
                list * 1e3, list / yaz, entries);
    std::printf("best of %d runs each\n", Runs);
    return entries == records ? 0 : 1;
}
