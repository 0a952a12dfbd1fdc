// Importing ISO 2709 files (UTF-8 and MARC-8) and MARCXML files into the
// result list, beside yaz-marcdump reading the same file into lines
// (yaz-marcdump -o line, with -f MARC-8 -t UTF-8 for MARC-8, -i marcxml for
// MARCXML). Goal: each import into the list within 2.0 times yaz-marcdump's
// time; the ISO 2709 import to MARC text within 1.0 times.
//
//   bench_import [records] [file]
//
// Without a file, or when the file named does not exist yet, `records`
// (default 50,000) generated records are converted by yaz-marcdump
// (-i line -o marc, to MARC-8 or kept in UTF-8) and written to it (or to a
// temporary folder); a file named is read as MARC-8. For each character set
// three figures, each the processor time (user and system, the indexing
// thread included, so that other programs on a shared machine do not count),
// best of 3 runs:
//   - yaz-marcdump's reading;
//   - the import to MARC text: the file indexed, then each record read from
//     the index as the import reads it (through a window of the file),
//     decoded (ISO 2709, the character set, normalisation form C);
//   - the whole import, LoadFromISO2709, which also makes the result list's
//     entries (record object, short display, sort keys).
// The MARCXML times follow (see below).
//
// "text" or "list" as the first argument runs that import once and nothing
// else (MARC-8, or UTF-8 after "utf8"), for /usr/bin/time -v to measure its
// peak memory or a profiler to look into it:
//
//   /usr/bin/time -v bench_import list 500000
//   bench_import list utf8 50000
//
//   bench_import memory [records...]
//
// prints those peak memories itself, beside yaz-marcdump's and the file's
// size, for files of the records named (default 50,000 and 500,000 MARC-8
// records; goal: at most twice the file's size at 500,000).
//
// MARCXML, beside yaz-marcdump reading the same file into lines
// (yaz-marcdump -i marcxml -o line file > /dev/null); goal: the import into
// the result list within 2.0 times yaz-marcdump's time:
//
//   bench_import xml [records] [file]   the times (default 5,200 records)
//   bench_import xmlmemory [records]    peak memory of small records
//
// A MARCXML file is generated like the ISO 2709 one (written by
// yaz-marcdump -o marcxml, in UTF-8). Its figures: yaz-marcdump's reading;
// MARCXML to MARC text (every record read into its lines, nothing more); the
// whole import, LoadFromXMLFile of the file. xmlmemory runs this program
// under /usr/bin/time -v on files of `records` / 10 and `records` (default
// 1,000,000) small records: the reading alone, the whole import, and the
// result list alone filled with the same records' MARC text, so that what
// the reading adds to the list's own entries shows (flat: the import's
// peak no more above the list alone's at `records` than at `records` / 10).

#include "GeneratedRecords.h"
#include "TimeAndMemory.h"
#include "iso2709/MarcUnit.h"
#include "platform/RtlText.h"
#include "record/MarcXmlReader.h"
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

using bench::processorSeconds;

struct Timer
{
    double start = processorSeconds(RUSAGE_SELF);
    double elapsed() const { return processorSeconds(RUSAGE_SELF) - start; }
};

// An ISO 2709 file of the records in one character set, yaz-marcdump's
// arguments that read it into UTF-8 lines, and ours.
struct IsoCase
{
    const char *name;
    TCharset charset;
    QStringList yazFromTo;
    // The leader's character coding scheme, as yaz-marcdump writes it.
    QByteArray leader;
};

const IsoCase Marc8Case{"MARC-8",
                        TCharset::MARC8,
                        {u"-f"_s, u"MARC-8"_s, u"-t"_s, u"UTF-8"_s},
                        "00000nam  2200000 a 4500"};
const IsoCase Utf8Case{"UTF-8", TCharset::UTF8, {}, "00000nam a2200000 a 4500"};

bool writeGeneratedFile(const QString &path, int records, const IsoCase &kind = Marc8Case)
{
    std::mt19937 random(2709);
    QByteArray lines;
    for (int i = 1; i <= records; ++i)
        lines += bench::GeneratedRecord(i, random, bench::ManyScriptWords, kind.leader);
    const QStringList conversion = kind.charset == TCharset::MARC8
                                       ? QStringList{u"-f"_s, u"UTF-8"_s, u"-t"_s, u"MARC-8"_s}
                                       : QStringList{};
    const QByteArray iso = bench::YazIso2709(lines, conversion);
    QFile file(path);
    return !iso.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(iso) == iso.size();
}

// Processor time of yaz-marcdump with the arguments, its output thrown away.
double yazSeconds(const QStringList &arguments)
{
    QProcess yaz;
    yaz.setStandardOutputFile(QProcess::nullDevice());
    const double before = processorSeconds(RUSAGE_CHILDREN);
    yaz.start(u"yaz-marcdump"_s, arguments);
    yaz.waitForFinished(-1);
    return processorSeconds(RUSAGE_CHILDREN) - before;
}

QStringList yazArguments(const IsoCase &kind, const QString &path)
{
    return kind.yazFromTo + QStringList{u"-o"_s, u"line"_s, path};
}

void indexFile(TMarc_List &list, const QString &path)
{
    list.LoadFromFile(path);
    while (list.percent.load() < MarcIndexDone)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// The import to MARC text: every record read from the index and decoded;
// returns the number of records and the characters of text they gave.
double textSeconds(const QString &path, TCharset charset, qint64 &records, qint64 &characters)
{
    const Timer timer;
    TMarc_List list;
    indexFile(list, path);
    TVikNotice notice;
    import::Iso2709Reader reader(charset, import::Iso2709Road::Indexed);
    records = 0;
    characters = 0;
    TMarc_List::Window window;
    import::DecodedRecord record;
    for (qint64 number = 1; number <= list.GetCount(); ++number) {
        reader.decode(notice, list.GetRawBytes(number, window), record);
        for (const QString &line : record.lines)
            characters += line.size() + 2;
        ++records;
    }
    return timer.elapsed();
}

double listSeconds(const QString &path, TCharset charset, int &entries)
{
    const Timer timer;
    TMarc_List list;
    indexFile(list, path);
    TZ3950 z;
    z.Clear();
    z.Charset = charset;
    z.SortResult = TSortType::byTitle;
    z.DisplayOptions.insert(TZones::oTitle);
    z.LoadFromISO2709({}, 0, list, false);
    entries = z.RecordList.Count();
    return timer.elapsed();
}

// ---------------------------------------------------------------------------
// MARCXML

namespace marcxml {

constexpr int DefaultRecords = 5200;
constexpr int DefaultSmallRecords = 1000000;

// The records of the ISO 2709 figures, written by yaz-marcdump as MARCXML
// in UTF-8.
bool writeGeneratedFile(const QString &path, int records)
{
    QTemporaryDir dir;
    const QString iso = dir.filePath(u"bench.mrc"_s);
    if (!::writeGeneratedFile(iso, records))
        return false;
    QProcess yaz;
    yaz.setStandardOutputFile(path);
    yaz.start(u"yaz-marcdump"_s, {u"-i"_s, u"marc"_s, u"-f"_s, u"MARC-8"_s, u"-t"_s, u"UTF-8"_s,
                                  u"-o"_s, u"marcxml"_s, iso});
    return yaz.waitForFinished(-1) && yaz.exitStatus() == QProcess::NormalExit &&
           yaz.exitCode() == 0;
}

// The MARC text of small record number n: an identifier and a title.
QString smallRecordTitle(int n)
{
    return u"Title "_s + QString::number(n);
}

bool writeSmallRecordsFile(const QString &path, int records)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk = "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n";
    for (int n = 1; n <= records; ++n) {
        chunk += "<record><controlfield tag=\"001\">" + QByteArray::number(n) +
                 "</controlfield><datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield "
                 "code=\"a\">" +
                 smallRecordTitle(n).toUtf8() + "</subfield></datafield></record>\n";
        if (chunk.size() > (1 << 20) || n == records) {
            if (n == records)
                chunk += "</collection>\n";
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return true;
}

double yazSeconds(const QString &path)
{
    return ::yazSeconds({u"-i"_s, u"marcxml"_s, u"-o"_s, u"line"_s, path});
}

TZ3950 &prepared(TZ3950 &z)
{
    z.Clear();
    z.SortResult = TSortType::byTitle;
    z.DisplayOptions.insert(TZones::oTitle);
    return z;
}

// Every record of the file read into its lines, as the import reads them.
double textSeconds(const QString &path, int &records)
{
    const Timer timer;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    MarcXmlReader reader(file, MarcXmlReader::Records::Answer, MarcXmlReader::LineForm::Import);
    records = 0;
    for (MarcXmlRecord record; reader.next(record);)
        ++records;
    if (!reader.error().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(reader.error()));
    return timer.elapsed();
}

// The whole import, read from the file as it goes.
double listSeconds(const QString &path, int &entries)
{
    const Timer timer;
    TZ3950 z;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    prepared(z).LoadFromXMLFile(file, 0, false);
    entries = z.RecordList.Count();
    return timer.elapsed();
}

// The result list alone, filled with the small records' MARC text as the
// import gives it to the list.
double marcListSeconds(int records, int &entries)
{
    const Timer timer;
    TZ3950 z;
    prepared(z);
    for (int n = 1; n <= records; ++n) {
        const QStringList lines = {u"001 "_s + QString::number(n),
                                   u"245 10 $a "_s + smallRecordTitle(n) + u' '};
        z.Notice->Clear();
        z.Notice->SetLeader(u"xxxxxnam a22yyyyy i 4500"_s);
        z.Notice->setTextMARC(lines);
        z.DisplayRecord(n - 1, rtl::ListText(lines), true, false);
    }
    entries = z.RecordList.Count();
    return timer.elapsed();
}

bool ensureFile(const QString &path, int records, bool small)
{
    if (QFileInfo::exists(path))
        return true;
    std::fprintf(stderr, "generating %d %sMARCXML records...\n", records, small ? "small " : "");
    if (small ? writeSmallRecordsFile(path, records) : writeGeneratedFile(path, records))
        return true;
    std::fprintf(stderr, "could not generate records (is yaz-marcdump installed?)\n");
    return false;
}

bool printTimes(int records, const QString &given)
{
    QTemporaryDir dir;
    const QString path = given.isEmpty() ? dir.filePath(u"bench.xml"_s) : given;
    if (!ensureFile(path, records, false))
        return false;
    const double megabytes = double(QFileInfo(path).size()) / 1e6;
    double yaz = 1e9, text = 1e9, list = 1e9;
    int read = 0;
    int entries = 0;
    yazSeconds(path); // brings the file into the page cache
    for (int i = 0; i < Runs; ++i) {
        yaz = std::min(yaz, yazSeconds(path));
        text = std::min(text, textSeconds(path, read));
        list = std::min(list, listSeconds(path, entries));
    }
    std::printf("MARCXML file            %.1f MB, %d records\n", megabytes, read);
    std::printf("yaz-marcdump -o line    %8.0f ms\n", yaz * 1e3);
    std::printf("MARCXML to MARC text    %8.0f ms  %.2f times yaz-marcdump\n", text * 1e3,
                text / yaz);
    std::printf("MARCXML into the list   %8.0f ms  %.2f times yaz-marcdump (goal <= 2.0), %d "
                "entries\n",
                list * 1e3, list / yaz, entries);
    std::printf("best of %d runs each\n", Runs);
    return entries == read && read > 0;
}

bool printMemory(int records)
{
    QTemporaryDir dir;
    const QString program = QCoreApplication::applicationFilePath();
    std::printf("MARCXML of small records, peak memory (/usr/bin/time -v)\n");
    std::printf("%9s %9s %22s %22s %22s\n", "records", "file", "MARCXML to MARC text",
                "MARCXML into the list", "the list alone");
    bool fine = true;
    for (const int n : {records / 10, records}) {
        const QString path = dir.filePath(u"small%1.xml"_s.arg(n));
        if (!ensureFile(path, n, true))
            return false;
        const QString count = QString::number(n);
        const bench::RunFigures text = bench::measure(program, {u"xmltext"_s, count, path});
        const bench::RunFigures list = bench::measure(program, {u"xmllist"_s, count, path});
        const bench::RunFigures alone = bench::measure(program, {u"marclist"_s, count});
        fine = fine && text.ok && list.ok && alone.ok;
        std::printf("%9d %6.1f MB %9.0f MB %6.1f s %9.0f MB %6.1f s %9.0f MB %6.1f s\n", n,
                    double(QFileInfo(path).size()) / 1e6, text.megabytes, text.cpuSeconds,
                    list.megabytes, list.cpuSeconds, alone.megabytes, alone.cpuSeconds);
        QFile::remove(path);
    }
    return fine;
}

// The modes of MARCXML; -1 when the arguments name none.
int run(int argc, char **argv)
{
    if (argc < 2)
        return -1;
    const QByteArray mode = argv[1];
    const int records = argc > 2 ? std::atoi(argv[2]) : 0;
    const QString path = argc > 3 ? QFile::decodeName(argv[3]) : QString();
    int entries = 0;
    if (mode == "xml")
        return printTimes(records > 0 ? records : DefaultRecords, path) ? 0 : 1;
    if (mode == "xmlmemory")
        return printMemory(records > 0 ? records : DefaultSmallRecords) ? 0 : 1;
    if (mode == "xmltext") {
        textSeconds(path, entries);
        return entries == records ? 0 : 1;
    }
    if (mode == "xmllist") {
        listSeconds(path, entries);
        return entries == records ? 0 : 1;
    }
    if (mode == "marclist") {
        marcListSeconds(records, entries);
        return entries == records ? 0 : 1;
    }
    return -1;
}

} // namespace marcxml

bool ensureIsoFile(const QString &path, int records, const IsoCase &kind)
{
    if (QFileInfo::exists(path))
        return true;
    std::fprintf(stderr, "generating %d %s records...\n", records, kind.name);
    if (writeGeneratedFile(path, records, kind))
        return true;
    std::fprintf(stderr, "could not generate records (is yaz-marcdump installed?)\n");
    return false;
}

// The times of one character set; false when the list lost records.
bool printIsoTimes(const IsoCase &kind, int records, const QString &given)
{
    QTemporaryDir dir;
    const QString path = given.isEmpty() ? dir.filePath(u"bench.mrc"_s) : given;
    if (!ensureIsoFile(path, records, kind))
        return false;
    const double megabytes = double(QFileInfo(path).size()) / 1e6;
    const QStringList yazReading = yazArguments(kind, path);
    qint64 read = 0;
    qint64 characters = 0;
    int entries = 0;
    double yaz = 1e9, text = 1e9, list = 1e9;
    yazSeconds(yazReading); // brings the file into the page cache
    for (int i = 0; i < Runs; ++i) {
        yaz = std::min(yaz, yazSeconds(yazReading));
        text = std::min(text, textSeconds(path, kind.charset, read, characters));
        list = std::min(list, listSeconds(path, kind.charset, entries));
    }
    std::printf("ISO 2709 %-6s file     %.1f MB, %lld records\n", kind.name, megabytes, read);
    std::printf("yaz-marcdump -o line    %8.0f ms\n", yaz * 1e3);
    std::printf("import to MARC text     %8.0f ms  %.2f times yaz-marcdump (goal <= 1.0)\n",
                text * 1e3, text / yaz);
    std::printf("import into the list    %8.0f ms  %.2f times yaz-marcdump (goal <= 2.0), %d "
                "entries\n",
                list * 1e3, list / yaz, entries);
    std::printf("best of %d runs each\n\n", Runs);
    return entries == read && read > 0;
}

// Peak memory of the MARC-8 import into the list, this program run again
// under /usr/bin/time -v, beside yaz-marcdump's reading of the same file.
bool printIsoMemory(const QList<int> &counts)
{
    const QString program = QCoreApplication::applicationFilePath();
    std::printf("ISO 2709 MARC-8 into the list, peak memory (/usr/bin/time -v)\n");
    std::printf("%9s %10s %22s %18s %22s\n", "records", "file", "into the list", "times the file",
                "yaz-marcdump -o line");
    bool fine = true;
    for (const int n : counts) {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"bench.mrc"_s);
        if (!ensureIsoFile(path, n, Marc8Case))
            return false;
        const double file = double(QFileInfo(path).size()) / (1024 * 1024);
        const bench::RunFigures list =
            bench::measure(program, {u"list"_s, QString::number(n), path});
        const bench::RunFigures yaz =
            bench::measure(u"yaz-marcdump"_s, yazArguments(Marc8Case, path));
        fine = fine && list.ok;
        std::printf("%9d %7.1f MB %9.0f MB %6.1f s %18.2f %9.0f MB %6.1f s\n", n, file,
                    list.megabytes, list.cpuSeconds, list.megabytes / file, yaz.megabytes,
                    yaz.cpuSeconds);
    }
    std::printf("(MB of 1,048,576 bytes; s: processor time)\n");
    return fine;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const int status = marcxml::run(argc, argv); status >= 0)
        return status;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "memory") == 0) {
        QList<int> counts;
        for (++arg; arg < argc; ++arg)
            counts.append(std::atoi(argv[arg]));
        return printIsoMemory(counts.isEmpty() ? QList<int>{50000, 500000} : counts) ? 0 : 1;
    }
    QByteArray only;
    if (arg < argc && (std::strcmp(argv[arg], "text") == 0 || std::strcmp(argv[arg], "list") == 0))
        only = argv[arg++];
    const bool utf8 = !only.isEmpty() && arg < argc && std::strcmp(argv[arg], "utf8") == 0;
    if (utf8)
        ++arg;
    const IsoCase &kind = utf8 ? Utf8Case : Marc8Case;
    const int wanted = arg < argc ? std::atoi(argv[arg++]) : 50000;
    const QString given = arg < argc ? QFile::decodeName(argv[arg]) : QString();
    if (only.isEmpty()) {
        // A file named is read as MARC-8, the one character set of its own.
        const bool utf8Fine = given.isEmpty() ? printIsoTimes(Utf8Case, wanted, {}) : true;
        const bool marc8Fine = printIsoTimes(Marc8Case, wanted, given);
        const bool xmlFine = marcxml::printTimes(marcxml::DefaultRecords, {});
        return utf8Fine && marc8Fine && xmlFine ? 0 : 1;
    }

    QTemporaryDir dir;
    const QString path = given.isEmpty() ? dir.filePath(u"bench.mrc"_s) : given;
    if (!ensureIsoFile(path, wanted, kind))
        return 1;
    const double megabytes = double(QFileInfo(path).size()) / 1e6;
    if (only == "text") {
        qint64 records = 0;
        qint64 characters = 0;
        const double t = textSeconds(path, kind.charset, records, characters);
        std::printf("import to MARC text  %lld records, %.1f MB: %.2f s\n", records, megabytes, t);
        return 0;
    }
    int entries = 0;
    const double t = listSeconds(path, kind.charset, entries);
    std::printf("import into the list %d entries, %.1f MB: %.2f s\n", entries, megabytes, t);
    return 0;
}
