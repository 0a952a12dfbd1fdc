// The component's site-profile table: its record object's CfgTable, opened
// and rebuilt by TProfileTable with the component's file names.

#include "search/uZ3950compo.h"

#include "search/ProfileTable.h"

// Each call builds a new table over the record object's CfgTable and CDSTemp, copies in the
// component's file names and sends its log lines to WriteLog; what the table changes reaches the
// component only where a caller copies it back.
TProfileTable TZ3950::profileTable()
{
    TProfileTable table(*Notice->CfgTable(), Notice->CDSTemp);
    table.HLVFileName = HLVFileName;
    table.CfgFilePath = CfgFilePath;
    table.TransliterationFiles = TransliterationFiles;
    table.OnLog = [this](const QString &message) { WriteLog(message); };
    return table;
}

void TZ3950::OpenCfgTable()
{
    TProfileTable table = profileTable();
    table.Open();
    // Open fills the local table, so both its profiles and its transliteration files are copied
    // back.
    Profiles = table.Profiles;
    TransliterationFiles = table.TransliterationFiles;
}

void TZ3950::LoadCfgTable()
{
    TProfileTable table = profileTable();
    table.Load();
    // Load only changes the transliteration files.
    TransliterationFiles = table.TransliterationFiles;
}

void TZ3950::LoadRecordFromTable(const QString &FileName)
{
    profileTable().LoadRecordFromFile(FileName);
}

void TZ3950::UpgradeCfgFile(const QString &FileName)
{
    profileTable().UpgradeFile(FileName);
}
