#pragma once

// The site-profile table: one row per site, rebuilt at start-up from the
// per-site files "cfg" + HostName + ".xml" of the configuration folder and
// kept as "halvik.cds". The columns, the access of its files and the row
// copy are shared with the configuration window and the download.

#include "platform/PlainFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TClientDataSet;
struct TFieldDef;

// The 46 columns of a site profile, in their order.
QList<TFieldDef> ProfileTableFields();
// An empty table of the profile columns, for TProfileTable's scratch.
TClientDataSet ProfileScratchTable();
// The profile table's index by site name.
QString ProfileIndexName();
// Who may read a profile table's file (the whole table or one site's file,
// saved here or downloaded): its owner only when a row holds a secret (a
// Z39.50 password, an API key).
plainfile::Access ProfileAccess(const TClientDataSet &table);
// Saves a profile table with that access, whole or not at all. Throws
// EDatabaseError when it cannot be written.
void SaveProfileTable(TClientDataSet &table, const QString &fileName);
// Sets every column of the target's row being edited from the source's
// current row's column of the same name; columns the source lacks stay empty.
void CopyProfileRow(const TClientDataSet &source, TClientDataSet &target);

// The table's rebuild and opening, on a table and a scratch dataset the
// caller owns (a search component hands in its record object's CfgTable and
// CDSTemp).
class TProfileTable
{
public:
    // scratch reads one per-site file at a time; without one, each file is
    // skipped with a message.
    TProfileTable(TClientDataSet &table, TClientDataSet *scratch);

    // The table's file, and the folder of the per-site files (empty for the
    // working folder).
    QString HLVFileName;
    QString CfgFilePath;
    // Errors that are logged, not shown.
    std::function<void(const QString &message)> OnLog;
    // The names of the profiles, sorted: filled by Open.
    QStringList Profiles;
    // The "*.trl" files of CfgFilePath are added by Load; duplicates ignored.
    QStringList TransliterationFiles;

    // Opens the table from HLVFileName (made from the template
    // "emptytable_unicode.xml" of the program folder when missing), orders
    // it by HOSTNAME without regard to case, rebuilds it with Load and fills
    // Profiles. Errors go to the log.
    void Open();
    // Rebuilds the table from the files "cfg*.xml" of CfgFilePath (in name
    // order; nothing changes when there is none), saves it to HLVFileName and
    // adds the "*.trl" files to TransliterationFiles. One file's error is
    // logged and the next file follows.
    void Load();
    // Appends the first row of one per-site file (read through the scratch
    // dataset) unless the table has a row of exactly that name; a file that
    // cannot be read with the profile columns is reported and upgraded, and
    // left out until the next rebuild.
    void LoadRecordFromFile(const QString &FileName);
    // Rewrites a per-site file with the template's columns, each taken from
    // the column of the same name.
    void UpgradeFile(const QString &FileName);

private:
    void log(const QString &message) const;

    TClientDataSet &fTable;
    TClientDataSet *fScratch;
};
