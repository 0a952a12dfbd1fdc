// Speed and memory of the export dialog.
//
//   bench_export            the figures below
//   bench_export run FORMAT ENTRIES SHEET
//                           one export in this process (FORMAT "xml" or
//                           "html"), its figures on stdout
//
// - 100,000 generated entries saved as plain MARCXML through the dialog,
//   beside yaz-marcdump -o marcxml writing the same records from an ISO 2709
//   file; the export's extra peak memory at 10,000 and at 100,000 entries
//   (the entries themselves excluded: the result list holds them anyway);
// - 10,000 entries to "Source (HTML)" through the dialog, beside
//   yaz-marcdump -o marcxml followed by xsltproc with the same sheet.
// Our side is the export alone (the entries are in the list already, as after
// a search); yaz-marcdump's and xsltproc's are whole runs. Runs on the
// offscreen platform, in a folder of its own.

#include "dialogs/uExportDLG.h"
#include "search/uZ3950compo.h"

#include "GeneratedRecords.h"
#include "TimeAndMemory.h"
#include "WindowBench.h"
#include "support/StandInMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kLeader = "00000nam a2200000 a 4500";

// A list style sheet of the kind cataloguers use: a table row per record.
constexpr char kSheet[] = R"xsl(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:template match="/">
    <html><body><table>
      <xsl:for-each select="//*[local-name()='record']">
        <tr><td><xsl:value-of select="*[local-name()='controlfield'][@tag='001']"/></td>
        <td><xsl:value-of select="*[local-name()='datafield'][@tag='100']/*[local-name()='subfield'][@code='a']"/></td>
        <td><xsl:value-of select="*[local-name()='datafield'][@tag='245']/*[local-name()='subfield'][@code='a']"/><br/></td></tr>
      </xsl:for-each>
    </table></body></html>
  </xsl:template>
</xsl:stylesheet>
)xsl";

QByteArray lineForm(int entries)
{
    std::mt19937 random(7);
    QByteArray lines;
    for (int i = 0; i < entries; ++i)
        lines += bench::GeneratedRecord(i, random, bench::LatinWords, kLeader);
    return lines;
}

double maxResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// One export in this process; prints "seconds cpu-seconds extra-MB total-MB".
int runOne(const QString &format, int entries, const QString &sheet)
{
    testsupport::StandInMainWindow main;
    // The entries as a search leaves them: MARC text and leader.
    const QList<QByteArray> records = lineForm(entries).split('\n');
    QStringList fields;
    const auto flush = [&] {
        if (fields.isEmpty())
            return;
        auto entry = std::make_unique<TRecord>();
        entry->setLeader(fields.takeFirst());
        entry->setMARC(fields.join(u"\r\n"_s));
        main.search.RecordList.AddObject(u"x"_s, std::move(entry));
        fields.clear();
    };
    for (const QByteArray &line : records) {
        if (line.isEmpty())
            flush();
        else
            fields << QString::fromUtf8(line);
    }
    flush();

    TfExportDLG dialog(main);
    dialog.show();
    const bool html = format == u"html"_s;
    dialog.SetSaveFormatIndex(html ? TfExportDLG::SourceHtml : TfExportDLG::Xml);
    TestAccess::Ui(dialog).eStyleSheet->setText(html ? sheet : QString());
    const QString out = QDir::current().absoluteFilePath(html ? u"ours.html"_s : u"ours.xml"_s);
    dialog.AskSaveFileName = [out](const QString &, const QString &) { return out; };
    QApplication::processEvents();

    const double before = maxResidentMegabytes();
    const double cpuBefore = bench::processorSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    const bool ok = dialog.bExportClick();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = bench::processorSeconds(RUSAGE_SELF) - cpuBefore;
    const double total = maxResidentMegabytes();
    if (!ok)
        return 1;
    std::printf("%.3f %.3f %.1f %.1f\n", seconds, cpu, total - before, total);
    return 0;
}

struct Ours
{
    bench::RunFigures figures;
    double extraMegabytes = 0;
};

Ours runChild(const QString &format, int entries, const QString &sheet)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {u"run"_s, format, QString::number(entries), sheet});
    Ours ours;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "export failed: %s\n", child.readAllStandardError().constData());
        return ours;
    }
    const QList<QByteArray> v = child.readAllStandardOutput().trimmed().split(' ');
    if (v.size() != 4)
        return ours;
    ours.figures.ok = true;
    ours.figures.seconds = v[0].toDouble();
    ours.figures.cpuSeconds = v[1].toDouble();
    ours.extraMegabytes = v[2].toDouble();
    ours.figures.megabytes = v[3].toDouble();
    return ours;
}

Ours bestChild(int runs, const QString &format, int entries, const QString &sheet)
{
    Ours best;
    for (int i = 0; i < runs; ++i) {
        const Ours run = runChild(format, entries, sheet);
        if (!run.figures.ok)
            continue;
        if (!best.figures.ok || run.extraMegabytes < best.extraMegabytes)
            best.extraMegabytes = run.extraMegabytes;
        bench::keepBest(best.figures, run.figures);
    }
    return best;
}

// Whole runs of yaz-marcdump to MARCXML and, for HTML, of xsltproc after it.
bench::RunFigures theirs(const QString &iso, const QString &sheet)
{
    const QString xml = QDir::current().absoluteFilePath(u"theirs.xml"_s);
    bench::RunFigures yaz =
        bench::measure(u"yaz-marcdump"_s, {u"-i"_s, u"marc"_s, u"-o"_s, u"marcxml"_s, iso}, xml);
    if (sheet.isEmpty() || !yaz.ok)
        return yaz;
    const bench::RunFigures xslt = bench::measure(
        u"xsltproc"_s, {sheet, xml}, QDir::current().absoluteFilePath(u"theirs.html"_s));
    if (!xslt.ok)
        return xslt;
    yaz.seconds += xslt.seconds;
    yaz.cpuSeconds += xslt.cpuSeconds;
    yaz.megabytes = std::max(yaz.megabytes, xslt.megabytes);
    return yaz;
}

bench::RunFigures bestTheirs(int runs, const QString &iso, const QString &sheet)
{
    bench::RunFigures best;
    for (int i = 0; i < runs; ++i)
        bench::keepBest(best, theirs(iso, sheet));
    return best;
}

QString writeIso(int entries)
{
    const QString iso = QDir::current().absoluteFilePath(u"records%1.mrc"_s.arg(entries));
    QFile file(iso);
    const QByteArray bytes = bench::YazIso2709(lineForm(entries));
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return iso;
}

} // namespace

int main(int argc, char **argv)
{
    const bool child = argc == 5 && qstrcmp(argv[1], "run") == 0;
    QTemporaryDir home;
    if (!child)
        bench::UseOwnHome(home);
    QApplication app(argc, argv);
    if (child)
        return runOne(QString::fromUtf8(argv[2]), atoi(argv[3]), QString::fromUtf8(argv[4]));
    QDir::setCurrent(home.path());

    const QString sheet = QDir::current().absoluteFilePath(u"list.xsl"_s);
    QFile sheetFile(sheet);
    if (!sheetFile.open(QIODevice::WriteOnly) || sheetFile.write(kSheet) < 0)
        return 1;
    sheetFile.close();

    std::printf("Plain MARCXML (our time: the export; theirs: yaz-marcdump -o marcxml)\n");
    for (const int entries : {10000, 100000}) {
        const QString iso = writeIso(entries);
        const Ours ours = bestChild(3, u"xml"_s, entries, QString());
        const bench::RunFigures yaz = bestTheirs(3, iso, QString());
        std::printf("%7d entries: export %.2f s (cpu %.2f s), extra peak %.1f MB | "
                    "yaz-marcdump %.2f s (cpu %.2f s), %.1f MB | time %.2f\n",
                    entries, ours.figures.seconds, ours.figures.cpuSeconds, ours.extraMegabytes,
                    yaz.seconds, yaz.cpuSeconds, yaz.megabytes, ours.figures.seconds / yaz.seconds);
    }

    std::printf("Source (HTML) (theirs: yaz-marcdump -o marcxml, then xsltproc)\n");
    const int entries = 10000;
    const QString iso = writeIso(entries);
    const Ours ours = bestChild(3, u"html"_s, entries, sheet);
    const bench::RunFigures xslt = bestTheirs(3, iso, sheet);
    std::printf("%7d entries: export %.2f s (cpu %.2f s), extra peak %.1f MB | "
                "yaz-marcdump + xsltproc %.2f s (cpu %.2f s), peak %.1f MB | time %.2f, "
                "memory %.2f\n",
                entries, ours.figures.seconds, ours.figures.cpuSeconds, ours.extraMegabytes,
                xslt.seconds, xslt.cpuSeconds, xslt.megabytes, ours.figures.seconds / xslt.seconds,
                ours.extraMegabytes / xslt.megabytes);
    return 0;
}
