#pragma once

// The script driver: runs the transformation scripts that a site profile
// names ("#SCRIPTFILE=" lines of its "FieldsToAdd", T_*.xml files of the
// configuration folder) over one record, row after row, through the rule
// engine (uZ3950compo_transform.h).

#include <QString>
#include <QStringList>

#include <functional>

class TClientDataSet;
class TRecord;
class TTransform;
class TVikNotice;

class TScriptDriver
{
public:
    // notice is the record object whose punctuation table "RP" reads and
    // whose last characters "DC" deletes; folder is the configuration folder
    // (where "AC" finds its index files).
    TScriptDriver(TVikNotice &notice, const QString &folder);

    // A script stopped by its text bound or by lack of memory.
    std::function<void(const QString &message)> OnLog;

    // The script a profile's "FieldsToAdd" text names: the rest of the first
    // line after "#SCRIPTFILE=", reduced to its file name, which must be of
    // the form "T_*.xml", in folder. Empty when there is none or the name is
    // refused.
    static QString ScriptFileOfProfile(const QString &fieldsToAdd, const QString &folder);
    // The script files of every "#SCRIPTFILE" line of a "FieldsToAdd" text,
    // in order (an empty name where ScriptFileOfProfile refuses one).
    static QStringList ScriptFilesOfProfile(const QString &fieldsToAdd, const QString &folder);
    // Those of a profile table's current row; none without an open table.
    static QStringList ProfileScriptFiles(const TClientDataSet *profiles, const QString &folder);

    // Runs the rows of an open script over one record's lines (no leader
    // line), the lines sorted between two rows. With leaderEntry, "LD" rows
    // change its leader and it takes the engine's leader after each row;
    // without, "LD" rows are skipped. False when a row refused the record
    // (the lines are then those before that row). Errors of a row reach the
    // caller, the lines as the rows before it left them; a row's text past
    // the engine's text bound, taken from lines (TTransform::StartRecord),
    // is such an error. row counts the rows begun.
    bool RunRows(TTransform &engine, TClientDataSet &script, QStringList &lines,
                 TRecord *leaderEntry, int *row = nullptr);
    // Runs the scripts in turn on one record's MARC text, in place; Ldr is
    // the leader the rows read. A missing or unreadable script ends the run.
    // A script stopped by an error leaves the text as it was before it (a
    // stop by the text bound or by lack of memory is logged) and the next
    // script runs. False when a script refused the record: the text then
    // stays as the scripts before it left it.
    bool Run(const QStringList &scripts, QString &raw_data, const QString &Ldr);

private:
    TVikNotice &fNotice;
    QString fFolder;
};
