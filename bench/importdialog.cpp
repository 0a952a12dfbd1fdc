// The import dialog's road for an ISO 2709 file in UTF-8: the file indexed,
// its records imported, handed over and shown as the result tree by the main
// window, beside yaz-marcdump reading the same file into lines
// (yaz-marcdump -o line file > /dev/null) and beside the engine's own import
// into a result list (the file indexed, LoadFromISO2709). Goal: the dialog
// adds at most 10% to the engine's import.
//
//   bench_importdialog [records] [file]
//
// Without a file, `records` (default 100,000) generated records are written
// by yaz-marcdump (-i line -o marc). Processor time (user and system, the
// indexing thread included), best of 3 runs each.

#include "GeneratedRecords.h"
#include "TimeAndMemory.h"
#include "WindowBench.h"
#include "dialogs/uImportDlg.h"
#include "iso2709/MarcUnit.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uMain.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The main window the benchmark made.
TfMain *fMain = nullptr;

constexpr int Runs = 3;

using bench::processorSeconds;

bool writeFile(const QString &path, int records)
{
    std::mt19937 random(2709);
    QByteArray lines;
    for (int i = 1; i <= records; ++i)
        lines += bench::GeneratedRecord(i, random, bench::LatinWords, "00000nam  2200000 a 4500");
    const QByteArray iso = bench::YazIso2709(lines);
    QFile file(path);
    return !iso.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(iso) == iso.size();
}

double yazSeconds(const QString &path)
{
    QProcess yaz;
    yaz.setStandardOutputFile(QProcess::nullDevice());
    const double before = processorSeconds(RUSAGE_CHILDREN);
    yaz.start(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, path});
    yaz.waitForFinished(-1);
    return processorSeconds(RUSAGE_CHILDREN) - before;
}

void prepare(TZ3950 &z)
{
    z.Clear();
    z.Charset = TCharset::UTF8;
    z.SortResult = TSortType::byTitle;
    z.DisplayOptions.insert(TZones::oTitle);
}

double engineSeconds(const QString &path, int &entries)
{
    const double start = processorSeconds(RUSAGE_SELF);
    TMarc_List list;
    list.LoadFromFile(path);
    while (list.percent.load() < MarcIndexDone)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    TZ3950 z;
    prepare(z);
    z.LoadFromISO2709({}, 0, list, false);
    entries = z.RecordList.Count();
    return processorSeconds(RUSAGE_SELF) - start;
}

double dialogSeconds(const QString &path, int &entries, int &nodes)
{
    std::unique_ptr<TfMain> program = halvik::CreateForms();
    fMain = program.get();
    prepare(*fMain->Z3950);
    fMain->Z3950->Notice->CfgTable()->SetXMLData(
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"HOSTNAME\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
        "<FIELD attrname=\"FORMAT\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/>"
        "</METADATA><ROWDATA><ROW HOSTNAME=\"OVRA\" FORMAT=\"1\"/></ROWDATA></DATAPACKET>"_s);
    fMain->fImportDLG->show();
    TestAccess::Ui(*fMain->fImportDLG).eFileName->setText(path);
    fMain->fImportDLG->SetFormat(TfImportDLG::IsoUtf8);
    const double start = processorSeconds(RUSAGE_SELF);
    fMain->fImportDLG->bImportClick(TestAccess::Ui(*fMain->fImportDLG).bImport);
    const double seconds = processorSeconds(RUSAGE_SELF) - start;
    entries = fMain->Z3950->RecordList.Count();
    nodes = fMain->ResultTree->TTWModel()->TopLevelCount();
    program.reset();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::UseOwnHome(home);
    QApplication app(argc, argv);
    const int wanted = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString path = argc > 2 ? QFile::decodeName(argv[2]) : home.filePath(u"bench.mrc"_s);
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "generating %d records...\n", wanted);
        if (!writeFile(path, wanted)) {
            std::fprintf(stderr, "could not generate records (is yaz-marcdump installed?)\n");
            return 1;
        }
    }
    double yaz = 1e9, engine = 1e9, dialog = 1e9;
    int engineEntries = 0, dialogEntries = 0, nodes = 0;
    yazSeconds(path); // brings the file into the page cache
    for (int i = 0; i < Runs; ++i) {
        yaz = std::min(yaz, yazSeconds(path));
        engine = std::min(engine, engineSeconds(path, engineEntries));
        dialog = std::min(dialog, dialogSeconds(path, dialogEntries, nodes));
    }
    std::printf("file                       %.1f MB\n", double(QFileInfo(path).size()) / 1e6);
    std::printf("yaz-marcdump -o line       %8.0f ms\n", yaz * 1e3);
    std::printf("engine's import (list)     %8.0f ms  %.2f times yaz-marcdump, %d entries\n",
                engine * 1e3, engine / yaz, engineEntries);
    std::printf("dialog: import, hand-over, tree %8.0f ms  %.2f times the engine's import "
                "(goal <= 1.10), %d entries, %d tree nodes\n",
                dialog * 1e3, dialog / engine, dialogEntries, nodes);
    std::printf("best of %d runs each\n", Runs);
    return dialogEntries == engineEntries ? 0 : 1;
}
