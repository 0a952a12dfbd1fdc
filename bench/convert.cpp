// Speed of the conversion to the local format as the export runs it: each
// entry's text put in the record page and converted (the site's rules and a
// script), one after the other, for N and 2N entries, so that the time per
// entry shows whether the cost grows with the list. Beside it, yaz-marcdump
// reading the same records from ISO 2709 into its line form, the work of a
// plain reader over the same fields.
//
//   bench_convert [entries]   (default 10,000)
//
// Runs on the offscreen platform, in a folder of its own.

#include "mainwindow/Halvik.h"
#include "mainwindow/RecordEditing.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "platform/ClientDataSet.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo.h"

#include "GeneratedRecords.h"
#include "WindowBench.h"
#include "support/ScriptFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// The main window the benchmark made.
TfMain *fMain = nullptr;

// One script: a subfield order and an added field, as a site's would.
const QList<testsupport::ScriptRow> kRows = {
    {.Action = u"S "_s, .ActionZone = u"245"_s, .ActionValue = u"ab"_s},
    {.Action = u"A "_s, .ActionZone = u"590"_s, .ActionValue = u"$a converted"_s},
};

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::UseOwnHome(home);
    QApplication app(argc, argv);
    QDir::setCurrent(home.path());
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;

    std::unique_ptr<TfMain> program = halvik::CreateForms();
    fMain = program.get();
    TZ3950 &z = *fMain->Z3950;
    z.CfgFilePath = home.path() + u'/';
    testsupport::WriteScript(home.filePath(u"T_bench.xml"_s), kRows);
    TClientDataSet &profiles = *z.Notice->CfgTable();
    profiles.LoadFromFile(QStringLiteral(HALVIK_SOURCE_DIR) + u"/resources/config/cfgDEMO.xml"_s);
    profiles.Edit();
    profiles.FieldByName(u"FieldsToAdd"_s).SetAsString(u"#SCRIPTFILE=T_bench.xml"_s);
    profiles.Post();
    z.TransformByScript = true;
    TRecordPage &record = *fMain->RecordPage;
    record.AddSites({u"DEMO"_s});
    record.SetSite(u"DEMO"_s);

    std::mt19937 random(7);
    QList<QString> texts;
    QByteArray iso;
    for (int i = 0; i < 2 * count; ++i) {
        const QByteArray lines = bench::GeneratedRecord(i, random, bench::LatinWords, "x");
        iso += lines + '\n';
        QStringList fields = QString::fromUtf8(lines).split(u'\n', Qt::SkipEmptyParts);
        fields.removeFirst();
        texts.append(fields.join(u'\n'));
    }

    std::printf("%9s  %10s %14s\n", "entries", "total ms", "per entry us");
    for (const int n : {count, 2 * count}) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < n; ++i) {
            record.SetMarcText(texts.at(i));
            fMain->ExportCanceled = false;
            fMain->RecordEditing->aTransformExecute();
        }
        const double ms = msSince(timer);
        std::printf("%9d  %10.0f %14.1f\n", n, ms, ms * 1000 / n);
    }

    // The reference: yaz-marcdump reading the same records.
    QFile lineForm(home.filePath(u"records.txt"_s));
    if (lineForm.open(QIODevice::WriteOnly)) {
        lineForm.write(iso);
        lineForm.close();
        QProcess yaz;
        QElapsedTimer timer;
        timer.start();
        yaz.start(u"yaz-marcdump"_s,
                  {u"-i"_s, u"line"_s, u"-o"_s, u"marcxml"_s, lineForm.fileName()});
        yaz.waitForFinished(600000);
        std::printf("yaz-marcdump line to MARCXML, %d records: %.0f ms\n", 2 * count,
                    msSince(timer));
    }
    program.reset();
    return 0;
}
