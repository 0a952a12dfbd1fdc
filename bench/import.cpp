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
// the reading adds to the list's own entries shows. The default run (no
// mode) prints the MARCXML times after the ISO 2709 ones.

#include "GeneratedRecords.h"
#include "TimeAndMemory.h"
#include "platform/RtlText.h"
#include "record/MarcUnit.h"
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

double yazSeconds(const QString &path)
{
    return yazSeconds({u"-f"_s, u"MARC-8"_s, u"-t"_s, u"UTF-8"_s, u"-o"_s, u"line"_s, path});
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const int status = marcxml::run(argc, argv); status >= 0)
        return status;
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
    const bool xmlFine = marcxml::printTimes(marcxml::DefaultRecords, {});
    return entries == records && xmlFine ? 0 : 1;
}
