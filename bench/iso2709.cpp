// Speed of the record codecs beside yaz-marcdump on the same file.
//
//   bench_iso2709 [file.mrc] [megabytes]
//
// When the file is not given, or does not exist, about 100 MB (or the given
// number of megabytes) of generated records are written to it first (to a
// temporary folder when no file is named). Prints records per second for
// decoding ISO 2709 to MARC text, encoding MARC text to ISO 2709 and to
// MARCXML, each beside yaz-marcdump -o line / -o marc / -o marcxml on the
// file, and the ratio (our time / yaz time; at most 1.0 means at least as
// fast). Then the time and peak memory of converting the whole file to a
// MARCXML file, record by record as an export does, beside yaz-marcdump -o
// marcxml, each measured by /usr/bin/time -v.
//
//   bench_iso2709 --to-marcxml file.mrc out.xml
//
// is that conversion alone.

#include "record/MarcXmlWriter.h"
#include "record/UCustomNotice.h"

#include "platform/RtlText.h"

#include "../tests/support/MarcRecords.h"
#include "TimeAndMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One record as the encoders take it: its lines for ISO 2709, its text for
// MARCXML.
struct MarcText
{
    QString leader;
    QStringList lines;
    QString text;
};

// The file's bytes, mapped into memory rather than copied (as a streaming
// reader would touch each byte once).
class MappedFile
{
public:
    explicit MappedFile(const QString &path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly) || !(m_data = m_file.map(0, m_file.size()))) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            std::exit(1);
        }
    }
    QByteArray bytes() const
    {
        return QByteArray::fromRawData(reinterpret_cast<const char *>(m_data), m_file.size());
    }

private:
    QFile m_file;
    uchar *m_data = nullptr;
};

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Generated records, encoded and concatenated up to about `megabytes`.
QByteArray makeInput(qsizetype megabytes)
{
    const qsizetype target = megabytes * 1024 * 1024;
    QByteArray file;
    file.reserve(target + 100000);
    TCustomNotice notice;
    for (int i = 0; file.size() < target; ++i) {
        generated::Record r = generated::makeRecord(i);
        notice.SetLeader(r.leader);
        file += notice.ISO2709(nullptr, r.lines, true);
    }
    return file;
}

// Calls f with each record of an ISO 2709 file (its bytes up to its record
// end), without copying them.
template <class F>
void forEachRecord(const QByteArray &file, F f)
{
    qsizetype start = 0;
    for (qsizetype end; (end = file.indexOf('\x1D', start)) >= 0; start = end + 1)
        f(QByteArray::fromRawData(file.constData() + start, end + 1 - start));
}

// Each figure is the best of a few runs: the machine may be busy with other
// work, which only ever makes a run slower.
constexpr int Runs = 3;

template <class F>
double bestOf(F f)
{
    double best = -1;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        f();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (best < 0 || seconds < best)
            best = seconds;
    }
    return best;
}

// Seconds that yaz-marcdump takes to convert the file, output thrown away
// (best of a few runs); a negative value when it cannot run.
double yazSeconds(const QString &format, const QString &path)
{
    if (QStandardPaths::findExecutable(u"yaz-marcdump"_s).isEmpty())
        return -1;
    bool failed = false;
    const double seconds = bestOf([&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(u"yaz-marcdump"_s, {u"-o"_s, format, path});
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            failed = true;
    });
    return failed ? -1 : seconds;
}

void report(const char *what, qsizetype records, double ours, const char *yazWhat, double yaz)
{
    std::printf("%-34s %9.0f rec/s  %7.3f s", what, double(records) / ours, ours);
    if (yaz > 0)
        std::printf(" | %-24s %9.0f rec/s  %7.3f s | ratio %.2f\n", yazWhat, double(records) / yaz,
                    yaz, ours / yaz);
    else
        std::printf(" | %-24s not available\n", yazWhat);
}

} // namespace

// Converts an ISO 2709 file to a MARCXML file, reading and writing a piece at
// a time: each record is decoded to MARC text and written as it is read.
int toMarcXml(const QString &inPath, const QString &outPath)
{
    QFile in(inPath);
    QFile out(outPath);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot open %s or %s\n", qPrintable(inPath), qPrintable(outPath));
        return 1;
    }
    TCustomNotice notice;
    MarcXmlWriter writer({});
    writer.setDevice(&out);
    writer.beginCollection();
    QByteArray pending;
    for (;;) {
        const QByteArray chunk = in.read(1 << 20);
        pending += chunk;
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\x1D', start)) >= 0; start = end + 1) {
            QString leader;
            const QString text = notice.ISO2709Decode(
                nullptr, leader,
                QByteArray::fromRawData(pending.constData() + start, end + 1 - start));
            const QString marc = QString::fromUtf8(text.toLatin1());
            writer.beginRecord();
            writer.leader(leader);
            for (QStringView line : QStringView(marc).split(u"\r\n"))
                writer.field(line);
            writer.endRecord();
        }
        pending.remove(0, start);
        if (chunk.isEmpty())
            break;
    }
    writer.endCollection();
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == u"--to-marcxml"_s)
        return toMarcXml(args.at(2), args.at(3));
    QTemporaryDir tmp;
    const QString path = args.size() > 1 ? args.at(1) : tmp.filePath(u"generated.mrc"_s);
    if (!QFile::exists(path)) {
        const qsizetype megabytes = args.size() > 2 ? args.at(2).toLongLong() : 100;
        writeAll(path, makeInput(megabytes));
    }
    const qsizetype fileSize = QFile(path).size();
    const MappedFile file(path);
    TCustomNotice notice;

    // ISO 2709 to MARC text: cut the file into records, decode each and read
    // its UTF-8 data, as the import does.
    qsizetype records = 0;
    qsizetype textChars = 0;
    const double decodeSeconds = bestOf([&] {
        records = 0;
        textChars = 0;
        forEachRecord(file.bytes(), [&](const QByteArray &record) {
            QString leader;
            const QString text = notice.ISO2709Decode(nullptr, leader, record);
            textChars += QString::fromUtf8(text.toLatin1()).size();
            ++records;
        });
    });

    // The MARC text that the encoders start from.
    std::vector<MarcText> texts;
    texts.reserve(size_t(records));
    forEachRecord(file.bytes(), [&](const QByteArray &record) {
        MarcText t;
        const QString text = notice.ISO2709Decode(nullptr, t.leader, record);
        t.lines = rtl::SplitListText(QString::fromUtf8(text.toLatin1()));
        t.text = rtl::ListText(t.lines);
        texts.push_back(std::move(t));
    });

    qsizetype isoBytes = 0;
    const double encodeSeconds = bestOf([&] {
        isoBytes = 0;
        for (const MarcText &t : texts) {
            notice.SetLeader(t.leader);
            QStringList lines = t.lines;
            isoBytes += notice.ISO2709(nullptr, lines, true).size();
        }
    });

    // MARC text to MARCXML: one collection of every record, written to a
    // file as it goes, as an export does. The file is on a memory file system
    // when there is one (yaz-marcdump writes to /dev/null): the figure is the
    // work of encoding, not the speed of the disk.
    const QTemporaryDir memoryTmp(u"/dev/shm/bench_iso2709-XXXXXX"_s);
    const QString xmlPath = (memoryTmp.isValid() ? memoryTmp : tmp).filePath(u"out.xml"_s);
    qsizetype xmlBytes = 0;
    const double xmlSeconds = bestOf([&] {
        QFile out(xmlPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(xmlPath));
            std::exit(1);
        }
        MarcXmlWriter writer({});
        writer.setDevice(&out);
        writer.beginCollection();
        for (const MarcText &t : texts) {
            writer.beginRecord();
            writer.leader(t.leader);
            for (const QString &line : t.lines)
                writer.field(line);
            writer.endRecord();
        }
        writer.endCollection();
        xmlBytes = out.size();
    });

    std::printf("input: %s, %lld bytes, %lld records; best of %d runs each\n", qPrintable(path),
                static_cast<long long>(fileSize), static_cast<long long>(records), Runs);
    std::printf("MARC text decoded: %lld characters, ISO 2709 written: %lld bytes, MARCXML "
                "written: %lld bytes\n",
                static_cast<long long>(textChars), static_cast<long long>(isoBytes),
                static_cast<long long>(xmlBytes));
    report("ISO 2709 -> MARC text (decode)", records, decodeSeconds, "yaz-marcdump -o line",
           yazSeconds(u"line"_s, path));
    report("MARC text -> ISO 2709 (encode)", records, encodeSeconds, "yaz-marcdump -o marc",
           yazSeconds(u"marc"_s, path));
    report("MARC text -> MARCXML (encode)", records, xmlSeconds, "yaz-marcdump -o marcxml",
           yazSeconds(u"marcxml"_s, path));

    // The whole file to a MARCXML file, in a process of its own for its peak
    // memory.
    const bool haveYaz = !QStandardPaths::findExecutable(u"yaz-marcdump"_s).isEmpty();
    const auto [ours, yaz] = bench::bestOfInTurns(
        Runs,
        [&] {
            return bench::measure(app.applicationFilePath(), {u"--to-marcxml"_s, path, xmlPath});
        },
        [&] {
            return haveYaz
                       ? bench::measure(u"yaz-marcdump"_s, {u"-o"_s, u"marcxml"_s, path}, xmlPath)
                       : bench::RunFigures();
        });
    std::printf("\nISO 2709 file -> MARCXML file (decode and encode, /usr/bin/time -v):\n");
    bench::printSideBySide("ours", ours, "yaz-marcdump -o marcxml", yaz);
    return 0;
}
