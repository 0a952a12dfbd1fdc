// The site-profile table: one row per site, rebuilt at start-up from the
// per-site files "cfg" + HostName + ".xml" of the configuration folder and
// kept as "halvik.cds".

#include "search/ProfileTable.h"

#include "platform/ClientDataSet.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kTemplateName = u"emptytable_unicode.xml"_s;

// The files of a folder whose names match the pattern without regard to
// case, sorted by name without regard to case (then with it, so that the
// order never depends on the file system).
QStringList matchingFiles(const QString &folder, const QString &pattern)
{
    QDir dir(folder);
    dir.setNameFilters({pattern});
    dir.setFilter(QDir::Files | QDir::Readable); // name filters ignore case without CaseSensitive
    QStringList names = dir.entryList();
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = rtl::CompareText(a, b);
        return c != 0 ? c < 0 : rtl::CompareStr(a, b) < 0;
    });
    return names;
}

QString programFolderFile(const QString &name)
{
    return QDir(program::Folder()).filePath(name);
}

} // namespace

// A profile row holds a secret when it has a Z39.50 password or an API key.
plainfile::Access ProfileAccess(const TClientDataSet &table)
{
    TClientDataSet rows = table; // walks a copy: the caller's cursor stays
    const TField pwd = rows.FindField(u"Z3950PWD"_s);
    const TField varia = rows.FindField(u"VARIA_3"_s);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if ((pwd && !pwd.AsString().isEmpty()) ||
            (varia && rtl::ContainsText(varia.AsString(), u"APIKEY="_s)))
            return plainfile::Access::OwnerOnly;
    }
    return plainfile::Access::Kept;
}

void SaveProfileTable(TClientDataSet &table, const QString &fileName)
{
    table.SaveToFile(fileName, ProfileAccess(table));
}

// Rows of older files have their columns in other places, so positions mean
// nothing.
void CopyProfileRow(const TClientDataSet &source, TClientDataSet &target)
{
    for (int i = 0; i < target.FieldCount(); ++i) {
        const TField from = source.FindField(target.FieldDefs().at(i).name);
        if (from && !from.IsNull())
            target.Fields(i).SetValue(from.Value());
    }
}

QString ProfileIndexName()
{
    return u"HOSTNAMEINDEX"_s;
}

TClientDataSet ProfileScratchTable()
{
    TClientDataSet scratch;
    scratch.DeclareFields(ProfileTableFields());
    scratch.SetTrimTrailingBlanks(true);
    scratch.CreateDataSet();
    return scratch;
}

QList<TFieldDef> ProfileTableFields()
{
    const auto text = [](const char16_t *name, int size) {
        return TFieldDef{QString::fromUtf16(name), TFieldType::WideString, size};
    };
    const auto memo = [](const char16_t *name) {
        return TFieldDef{QString::fromUtf16(name), TFieldType::WideMemo, 0};
    };
    return {
        text(u"HostName", 20),      text(u"Description", 50),
        memo(u"FieldsToAdd"),       memo(u"FieldsToReplace"),
        memo(u"FieldsToIgnore"),    memo(u"FieldsToDelete"),
        memo(u"LabelstoChange"),    memo(u"SubFieldCodeToDelete"),
        memo(u"WordsToChange"),     text(u"SubfieldSeparator", 3),
        text(u"LABELFROM", 20),     text(u"LABELTO", 3),
        text(u"AUTHOR", 100),       text(u"COAUTHOR", 20),
        text(u"TITLE", 100),        text(u"EDNEW", 50),
        text(u"EDITION", 50),       text(u"YEAR", 20),
        text(u"COLLATION", 50),     text(u"SERIES", 50),
        text(u"NOTES", 20),         text(u"THESIS", 200),
        text(u"ORIGINALTITLE", 50), text(u"ISBN", 20),
        text(u"SEPARATOR", 1),      text(u"COUNTRY", 20),
        text(u"URL", 200),          text(u"LANGUAGE", 20),
        text(u"FORMAT", 30),        text(u"Z3950HOST", 50),
        text(u"Z3950PORT", 6),      text(u"Z3950DB", 50),
        text(u"Z3950User", 20),     text(u"Z3950PWD", 20),
        text(u"Z3950CHARSET", 20),  text(u"Z3950SYNTAX", 20),
        text(u"XMLROOT", 30),       text(u"XMLDATAFIELD", 30),
        text(u"XMLTAG", 30),        text(u"XMLI1", 30),
        text(u"XMLI2", 30),         text(u"XMLSUBFIELD", 30),
        text(u"XMLCODE", 30),       memo(u"VARIA_1"),
        memo(u"VARIA_2"),           memo(u"VARIA_3"),
    };
}

TProfileTable::TProfileTable(TClientDataSet &table, TClientDataSet *scratch)
    : fTable(table)
    , fScratch(scratch)
{}

void TProfileTable::log(const QString &message) const
{
    if (OnLog)
        OnLog(message);
}

void TProfileTable::Open()
{
    TClientDataSet &table = fTable;
    if (table.FileName().isEmpty())
        table.SetFileName(HLVFileName);

    // A missing table is made from the template and saved where it belongs.
    const auto create = [&] {
        table.LoadFromFile(programFolderFile(kTemplateName));
        table.SetFileName(HLVFileName);
        SaveProfileTable(table, HLVFileName);
    };
    try {
        if (!QFileInfo::exists(HLVFileName))
            create();
        table.ClearIndexDefs();
        if (!table.Active()) {
            try {
                table.Open();
            } catch (const EDatabaseError &) {
                create();
            }
        }
        table.AddIndex(ProfileIndexName(), u"HOSTNAME"_s, TClientDataSet::ixCaseInsensitive);
        table.SetIndexName(ProfileIndexName());
        Load();
    } catch (const EDatabaseError &e) {
        log(u"File : "_s + e.message());
    }
    // The names of the profiles, for the windows' site lists.
    Profiles.clear();
    if (table.Active()) {
        TClientDataSet rows = table;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString name = rows.FieldByName(u"HOSTNAME"_s).AsString();
            if (!name.isEmpty())
                Profiles.append(name);
        }
        SortLines(Profiles, false);
    }
}

void TProfileTable::Load()
{
    const QStringList files = matchingFiles(CfgFilePath, u"cfg*.xml"_s);
    if (files.isEmpty())
        return;
    TClientDataSet &table = fTable;
    if (!table.Active())
        table.Open();
    table.EmptyDataSet();
    for (const QString &file : files) {
        try {
            LoadRecordFromFile(file);
        } catch (const EDatabaseError &e) {
            log(u"File "_s + file + u" : "_s + e.message());
        }
    }
    SaveProfileTable(table, HLVFileName);

    for (const QString &name : matchingFiles(CfgFilePath, u"*.trl"_s))
        if (!TransliterationFiles.contains(name))
            TransliterationFiles.append(name);
}

void TProfileTable::LoadRecordFromFile(const QString &FileName)
{
    TClientDataSet *temp = fScratch;
    if (!temp) {
        ShowMessage(u"Tmp ClientDataset not assigned for Z3950 object Notice"_s);
        return;
    }
    TClientDataSet &table = fTable;
    temp->Close();
    temp->SetFileName(QDir(CfgFilePath).filePath(FileName));
    temp->ClearIndexDefs();
    try {
        temp->Open();
        temp->First();
        temp->AddIndex(ProfileIndexName(), u"HOSTNAME"_s, TClientDataSet::ixCaseInsensitive);
        temp->SetIndexName(ProfileIndexName());
    } catch (const EDatabaseError &e) {
        ShowMessage(u"Error LoadrecordFromTable "_s + temp->FileName() + u": "_s + e.message());
        UpgradeFile(FileName);
        return;
    }
    if (temp->IsEmpty())
        return;
    temp->First();
    const QString name = temp->FieldByName(u"HOSTNAME"_s).AsString();
    if (name.isEmpty())
        return;
    // Uniqueness is kept here, with regard to case: "DNB" and "dnb" are two
    // sites, while the index orders them without regard to case.
    TClientDataSet existing = table; // looked up in a copy: the table's cursor stays
    if (existing.Locate(u"HOSTNAME"_s, QVariant(name)))
        return;
    table.Append();
    CopyProfileRow(*temp, table);
    table.Post();
}

void TProfileTable::UpgradeFile(const QString &FileName)
{
    const QString path = QDir(CfgFilePath).filePath(FileName);
    TClientDataSet old;
    old.LoadFromFile(path); // an unreadable file is reported by the caller

    TClientDataSet *temp = fScratch;
    temp->Close();
    temp->SetFileName(programFolderFile(kTemplateName));
    try {
        temp->Open();
    } catch (const EDatabaseError &e) {
        ShowMessage(u"File missing: "_s + e.message());
        return;
    }
    temp->EmptyDataSet();
    for (old.First(); !old.Eof(); old.Next()) {
        temp->Append();
        CopyProfileRow(old, *temp);
        temp->Post();
    }
    SaveProfileTable(*temp, path);
    // The rows were for the per-site file: closing must not write them into
    // the template.
    temp->ClearChanged();
    temp->Close();
    temp->Open();
}
