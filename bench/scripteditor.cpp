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

#include "BenchMainWindow.h"
#include "GeneratedRecords.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRect>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

using bench::BenchMainWindow;

namespace {

struct ScriptRow
{
    QString action, zone, code = {}, value = {};
    QString conditionZone = {}, op = {}, conditionValue = {};
    QString newZone = {}, newValue = {};
};

// Twenty rows of the kinds cataloguers write: replacements, subfields added
// and removed, fields added, copied, deleted and sorted.
const QList<ScriptRow> kRows = {
    {u"AL"_s, {}, {}, u"histoire"_s, {}, {}, {}, {}, u"History"_s},
    {u"DS"_s, u"650"_s, u"x"_s, {}, u"650"_s, u"%"_s, u"music"_s},
    {u"A "_s, u"590"_s, {}, u"$a Bench note"_s},
    {u"AB"_s, u"245"_s, u"a"_s, u"["_s},
    {u"AE"_s, u"245"_s, u"a"_s, u"]"_s},
    {u"S "_s, u"245"_s, {}, u"abc"_s},
    {u"D "_s, u"520"_s},
    {u"AS"_s, u"260"_s, u"e"_s, u"printer"_s},
    {u"DD"_s, {}, {}, {}},
    {u"CF"_s, u"100"_s, {}, {}, {}, {}, {}, u"700"_s},
    {u"AL"_s, {}, {}, u"Zürich"_s, {}, {}, {}, {}, u"Zurich"_s},
    {u"A "_s, u"591"_s, {}, u"$a second"_s},
    {u"DS"_s, u"020"_s, u"q"_s},
    {u"AL"_s, {}, {}, u"naïve"_s, {}, {}, {}, {}, u"naive"_s},
    {u"D "_s, u"591"_s, {}, {}, u"001"_s, u"%"_s, u"rec5"_s},
    {u"A "_s, u"599"_s, {}, u"$a gone"_s},
    {u"DS"_s, u"599"_s, u"a"_s},
    {u"AL"_s, {}, {}, u"señal"_s, {}, {}, {}, {}, u"senal"_s},
    {u"S "_s, u"260"_s, {}, u"abc"_s},
    {u"AE"_s, u"100"_s, u"a"_s, u","_s},
};

void writeScript(const QString &fileName)
{
    TClientDataSet script;
    script.DeclareFields(ScriptFieldDefs());
    script.CreateDataSet();
    int n = 0;
    for (const ScriptRow &r : kRows) {
        script.Append();
        const auto set = [&script](const QString &field, const QString &value) {
            script.FieldByName(field).SetAsString(value);
        };
        set(u"Action"_s, r.action);
        set(u"ActionZone"_s, r.zone);
        set(u"ActionCode"_s, r.code);
        set(u"ActionValue"_s, r.value);
        set(u"ConditionZone"_s, r.conditionZone);
        set(u"ConditionOperator"_s, r.op);
        set(u"ConditionValue"_s, r.conditionValue);
        set(u"NewZone"_s, r.newZone);
        set(u"NewValue"_s, r.newValue);
        for (const QString &indicator : {u"ActionI1"_s, u"ActionI2"_s, u"NewI1"_s, u"NewI2"_s,
                                         u"ConditionI1"_s, u"ConditionI2"_s})
            set(indicator, u"#"_s);
        ++n;
        script.FieldByName(u"id"_s).SetAsInteger(n);
        script.FieldByName(u"Sequence"_s).SetAsInteger(n);
        script.Post();
    }
    script.SaveToFile(fileName);
}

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
    writeScript(scriptFile);
    const auto texts = records(count);

    // The import's driver, through a profile that names the script.
    BenchMainWindow main;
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
    return 0;
}
