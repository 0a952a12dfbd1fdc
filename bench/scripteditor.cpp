// Speed of the script editor's Apply: a 20-row script over the main result
// list, beside the rule engine on the same texts without the window.
//
//   bench_scripteditor [entries]
//
// For `entries` generated records (default 10,000) it prints the time of
//  - the import's script driver (TZ3950::TransformScript) on each text, which
//    reads the script file for every record, as the import does;
//  - the engine's own loop over the same rows (script read once, each row
//    loaded, run and the lines sorted), what every driver does per row;
//  - the window's Apply over the entries of the result list (rows run by the
//    same engine, the entries' texts read and written, the window repainting
//    as it goes);
// and the share the window adds to the engine's loop. Runs on the offscreen
// platform, in a folder of its own.

#include "dialogs/uTransform.h"
#include "platform/ClientDataSet.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_transform.h"

#include "GeneratedRecords.h"
#include "support/ScriptFiles.h"
#include "support/StandInMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;
using testsupport::ScriptRow;
using testsupport::StandInMainWindow;
using testsupport::WriteScript;

namespace {

// Twenty rows of the kinds cataloguers write: replacements, subfields added
// and removed, fields added, copied, deleted and sorted.
const QList<ScriptRow> kRows = {
    {.Action = u"AL"_s, .ActionValue = u"histoire"_s, .NewValue = u"History"_s},
    {.Action = u"DS"_s,
     .ActionZone = u"650"_s,
     .ActionCode = u"x"_s,
     .ConditionZone = u"650"_s,
     .ConditionOperator = u"%"_s,
     .ConditionValue = u"music"_s},
    {.Action = u"A "_s, .ActionZone = u"590"_s, .ActionValue = u"$a Bench note"_s},
    {.Action = u"AB"_s, .ActionZone = u"245"_s, .ActionValue = u"["_s, .ActionCode = u"a"_s},
    {.Action = u"AE"_s, .ActionZone = u"245"_s, .ActionValue = u"]"_s, .ActionCode = u"a"_s},
    {.Action = u"S "_s, .ActionZone = u"245"_s, .ActionValue = u"abc"_s},
    {.Action = u"D "_s, .ActionZone = u"520"_s},
    {.Action = u"AS"_s, .ActionZone = u"260"_s, .ActionValue = u"printer"_s, .ActionCode = u"e"_s},
    {.Action = u"DD"_s},
    {.Action = u"CF"_s, .ActionZone = u"100"_s, .NewZone = u"700"_s},
    {.Action = u"AL"_s, .ActionValue = u"Zürich"_s, .NewValue = u"Zurich"_s},
    {.Action = u"A "_s, .ActionZone = u"591"_s, .ActionValue = u"$a second"_s},
    {.Action = u"DS"_s, .ActionZone = u"020"_s, .ActionCode = u"q"_s},
    {.Action = u"AL"_s, .ActionValue = u"naïve"_s, .NewValue = u"naive"_s},
    {.Action = u"D "_s,
     .ActionZone = u"591"_s,
     .ConditionZone = u"001"_s,
     .ConditionOperator = u"%"_s,
     .ConditionValue = u"rec5"_s},
    {.Action = u"A "_s, .ActionZone = u"599"_s, .ActionValue = u"$a gone"_s},
    {.Action = u"DS"_s, .ActionZone = u"599"_s, .ActionCode = u"a"_s},
    {.Action = u"AL"_s, .ActionValue = u"señal"_s, .NewValue = u"senal"_s},
    {.Action = u"S "_s, .ActionZone = u"260"_s, .ActionValue = u"abc"_s},
    {.Action = u"AE"_s, .ActionZone = u"100"_s, .ActionValue = u","_s, .ActionCode = u"a"_s},
};

// The generated records as MARC text, each with its leader.
QList<std::pair<QString, QString>> records(int count)
{
    std::mt19937 random(39);
    QList<std::pair<QString, QString>> out;
    for (int i = 0; i < count; ++i) {
        QStringList lines = QString::fromUtf8(bench::GeneratedRecord(i, random, bench::LatinWords,
                                                                     "00000nam a2200000 a 4500"))
                                .split(u'\n', Qt::SkipEmptyParts);
        const QString leader = lines.takeFirst();
        out.append({rtl::ListText(lines), leader});
    }
    return out;
}

// This thread's processor time: steadier than the wall clock on a busy
// machine.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    qputenv("HALVIK_HOME", QFile::encodeName(dir.path()));
    QDir::setCurrent(dir.path());
    const QString scriptFile = dir.filePath(u"T_bench.xml"_s);
    WriteScript(scriptFile, kRows);
    const auto texts = records(count);

    // The import's driver, through a profile that names the script.
    StandInMainWindow main;
    main.noDisplay = true;
    TZ3950 &z = main.search;
    z.CfgFilePath = dir.path();
    z.HostName = u"BENCH"_s;
    TClientDataSet &profiles = *z.Notice->CfgTable();
    profiles.DeclareFields(
        {{u"HostName"_s, TFieldType::String, 30, 0}, {u"FieldsToAdd"_s, TFieldType::Memo, 0, 0}});
    profiles.CreateDataSet();
    profiles.Append();
    profiles.FieldByName(u"HostName"_s).SetAsString(u"BENCH"_s);
    profiles.FieldByName(u"FieldsToAdd"_s).SetAsString(u"#SCRIPTFILE=T_bench.xml"_s);
    profiles.Post();

    QElapsedTimer timer;
    timer.start();
    double cpu = cpuSeconds();
    QStringList driven;
    for (const auto &[text, leader] : texts) {
        QString raw = text;
        QString ldr = leader;
        z.TransformScript(raw, ldr, z);
        driven.append(raw);
    }
    const double driverSeconds = timer.nsecsElapsed() / 1e9;
    const double driverCpu = cpuSeconds() - cpu;

    // The engine's loop, the script read once.
    TClientDataSet script;
    script.LoadFromFile(scriptFile);
    timer.restart();
    cpu = cpuSeconds();
    {
        TTransform engine;
        for (const auto &[text, leader] : texts) {
            QStringList lines = rtl::SplitListText(text);
            engine.Leader = leader;
            for (script.First(); !script.Eof(); script.Next()) {
                engine.RunRow(script, lines, z);
                SortLines(engine.Source, false);
                lines = engine.Source;
            }
        }
    }
    const double engineSeconds = timer.nsecsElapsed() / 1e9;
    const double engineCpu = cpuSeconds() - cpu;

    // The window's Apply over the result list.
    for (int i = 0; i < texts.size(); ++i) {
        auto entry = std::make_unique<TRecord>();
        entry->setMARC(texts.at(i).first);
        entry->setLeader(texts.at(i).second);
        z.RecordList.AddObject(u"%1"_s.arg(i, 6, 10, QChar(u'0')), std::move(entry));
    }
    TfTransform editor(main);
    editor.show();
    if (!editor.OpenScript(scriptFile))
        return 1;
    timer.restart();
    cpu = cpuSeconds();
    editor.aApplyExecute();
    const double applySeconds = timer.nsecsElapsed() / 1e9;
    const double applyCpu = cpuSeconds() - cpu;

    int same = 0;
    for (int i = 0; i < texts.size(); ++i)
        same += z.GetRecord(i)->MARC() == driven.at(i) ? 1 : 0;

    std::printf("%d entries, a script of %d rows (wall clock, processor time)\n", count,
                int(kRows.size()));
    std::printf("  import's driver (TransformScript, script read per record): %8.3f s %8.3f s\n",
                driverSeconds, driverCpu);
    std::printf("  engine loop (script read once):                            %8.3f s %8.3f s\n",
                engineSeconds, engineCpu);
    std::printf("  window's Apply:                                            %8.3f s %8.3f s\n",
                applySeconds, applyCpu);
    std::printf("  the window adds %.1f%% of processor time to the engine loop; %d of %d entries "
                "equal to TransformScript's text\n",
                100.0 * (applyCpu - engineCpu) / engineCpu, same, count);
    for (const QString &message : main.messages)
        std::fprintf(stderr, "message: %s\n", qPrintable(message));
    return 0;
}
