/*
 * The static helpers pull script paths out of a profile's "FieldsToAdd" text. Run loads each of
 * those scripts into a TClientDataSet and passes it to RunRows. RunRows sends every row through
 * one TTransform engine, then sorts and cleans the engine's lines after each row. Run keeps a copy
 * of the lines from before each script: a stop by the text bound or by lack of memory puts that
 * copy back and is reported through OnLog. The joined text is written back only if at least one
 * script was loaded.
 */
#include "search/ScriptDriver.h"

#include "platform/ClientDataSet.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "search/ResultEntry.h"
#include "search/uZ3950compo_transform.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <new>

using namespace Qt::StringLiterals;

namespace {

// Only the file name appears in the message, with the action trimmed: path "/cfg/T_a.xml" at row 3
// gives "Script T_a.xml, row 3 (...)".
QString scriptStopped(const QString &path, int row, const QString &action, const QString &why)
{
    return u"Script %1, row %2 (%3): %4; the script was stopped and the record keeps its text "
           u"from before it."_s.arg(QFileInfo(path).fileName())
               .arg(row)
               .arg(rtl::Trim(action), why);
}

} // namespace

TScriptDriver::TScriptDriver(TVikNotice &notice, const QString &folder)
    : fNotice(notice)
    , fFolder(folder)
{}

QString TScriptDriver::ScriptFileOfProfile(const QString &fieldsToAdd, const QString &folder)
{
    static const QString marker = u"#SCRIPTFILE="_s;
    const qsizetype at = fieldsToAdd.indexOf(marker);
    if (at < 0)
        return {};
    QString name = fieldsToAdd.mid(at + marker.size());
    // The name stops at the first CR or LF, so only the rest of the marker's own line is kept.
    const qsizetype end = name.indexOf(QRegularExpression(u"[\r\n]"_s));
    if (end >= 0)
        name.truncate(end);
    name = rtl::Trim(name);
    // Profiles written on Windows may hold a path: only its file name counts.
    const qsizetype cut =
        std::max({name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'), name.lastIndexOf(u':')});
    // cut is -1 when there is no separator, so the whole name stays. A ':' counts too, so
    // "C:T_x.xml" gives "T_x.xml".
    name = name.mid(cut + 1);
    // "T_" and ".xml" take 6 characters between them, so "T_.xml" is refused: the name needs at
    // least one character between the prefix and the extension.
    if (name.size() <= 6 || !name.startsWith(u"T_"_s, Qt::CaseInsensitive) ||
        !name.endsWith(u".xml"_s, Qt::CaseInsensitive))
        return {};
    return QDir(folder).filePath(name);
}

QStringList TScriptDriver::ScriptFilesOfProfile(const QString &fieldsToAdd, const QString &folder)
{
    QStringList scripts;
    // Each matching line is passed whole. A line holding "#SCRIPTFILE" without "=" yields an empty
    // entry, and Run stops at that entry.
    for (const QString &line : rtl::SplitListText(fieldsToAdd))
        if (rtl::Contains(line, u"#SCRIPTFILE"_s))
            scripts.append(ScriptFileOfProfile(line, folder));
    return scripts;
}

QStringList TScriptDriver::ProfileScriptFiles(const TClientDataSet *profiles, const QString &folder)
{
    if (!profiles || !profiles->Active())
        return {};
    const TField fieldsToAdd = profiles->FindField(u"FieldsToAdd"_s);
    if (!fieldsToAdd)
        return {};
    return ScriptFilesOfProfile(fieldsToAdd.AsString(), folder);
}

bool TScriptDriver::RunRows(TTransform &engine, TClientDataSet &script, QStringList &lines,
                            TRecord *leaderEntry, int *row)
{
    engine.StartRecord(lines);
    for (script.First(); !script.Eof(); script.Next()) {
        if (row)
            ++*row;
        // A row that fails leaves the lines as the rows before it made them.
        if (rtl::Trim(script.FieldText(u"Action"_s)) == u"LD"_s) {
            // A skipped "LD" row still counts in row, but it neither sorts nor cleans the lines.
            if (!leaderEntry)
                continue;
            engine.LoadRow(script, lines);
            engine.ModifyLeader(*leaderEntry, script);
        } else {
            engine.RunRow(script, lines, fNotice, fFolder);
        }
        // Returning here leaves lines as the row before made them, because engine.Source has not
        // been copied back yet.
        if (engine.Canceled)
            return false;
        // The next row starts from these sorted lines, with every ": :" collapsed: "a: :b" becomes
        // "a:b".
        SortLines(engine.Source, false);
        for (QString &l : engine.Source)
            l = rtl::StringReplace(l, u": :"_s, u":"_s);
        lines = engine.Source;
        if (leaderEntry)
            leaderEntry->setLeader(engine.Leader);
    }
    return true;
}

bool TScriptDriver::Run(const QStringList &scripts, QString &raw_data, const QString &Ldr)
{
    if (scripts.isEmpty())
        return true;
    // One engine serves every script; its Leader is reset to Ldr before each one.
    TTransform engine;
    QStringList lines = rtl::SplitListText(raw_data);
    bool ran = false;
    bool refused = false;
    // A name that is not of the form T_*.xml ends the run like a missing
    // file.
    for (const QString &path : scripts) {
        // break, not continue: an empty or missing path also stops every script after it.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            break;
        TClientDataSet script;
        try {
            script.LoadFromFile(path);
        } catch (const EDatabaseError &) {
            break;
        }
        ran = true;
        engine.Leader = Ldr;
        // This copy is what the two logged stops put back.
        const QStringList before = lines;
        int row = 0;
        try {
            refused = !RunRows(engine, script, lines, nullptr, &row);
        } catch (const ETransformLimit &e) {
            lines = before;
            if (OnLog)
                OnLog(scriptStopped(path, row, engine.Action, e.message()));
        } catch (const std::bad_alloc &) {
            lines = before;
            if (OnLog)
                OnLog(scriptStopped(path, row, engine.Action, u"out of memory"_s));
        } catch (const std::exception &) {
            // An error ends this script silently; the next one runs.
        }
        if (refused)
            break;
    }
    // If no script was loaded, raw_data is left as it came in, its line endings included.
    if (ran)
        raw_data = rtl::ListText(lines);
    return !refused;
}
