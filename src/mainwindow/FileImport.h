#pragma once

// Importing record files through the import dialog: the "Importer..."
// command, the clipboard's text imported as XML, the command line's file,
// the import's hand-over, and the removal of duplicate entries.

#include "mainwindow/WindowHooks.h"

#include <QObject>

#include <optional>

class QAction;
class TfImportDLG;
class TRecord;
class TRecordPage;
class TResultPage;
class TZ3950;
class TZ3950Thrd;

class TFileImport : public QObject
{
public:
    // What an import asks of the window beyond the pages.
    struct THooks
    {
        // The window's import dialog (made after the import).
        std::function<TfImportDLG *()> ImportDialog;
        // The sort order before an import kept (the result tree puts it
        // back).
        std::function<void()> KeepSortOrder;
        // The results come from an OAI harvest: its packets join the
        // entries handed over before.
        std::function<bool()> FromOAI;
        // The runner's entries handed over as at the end of a search.
        std::function<void()> HandOverResults;
        // A paste needs the site of its record (TRecordEditing::PasteSiteChosen).
        std::function<bool()> PasteSiteChosen;
        // A record's lines converted to the local format
        // (TRecordEditing::TransformLines).
        std::function<std::optional<QStringList>(const QStringList &)> TransformLines;
    };

    // The imports go into z3950's list, and through the runner's when they
    // are handed over; window parents the questions and holds the actions
    // that an import turns on; import and paste are the window's actions
    // "aImport" and "bPaste".
    TFileImport(QWidget &window, QAction &import, QAction &paste, TRecordPage &record,
                TResultPage &results, TZ3950 &z3950, TZ3950Thrd &runner, TWindowHooks hooks,
                THooks fileImport);

    // "Importer...": the import dialog, modal; then the first result, when
    // there is one, is shown on the list page.
    void aImportExecute();
    // The clipboard's text imported through the import dialog, as XML
    // (merged with the results when the cataloguer says so).
    void PasteFromClipboard();
    // The import's entries (in Z3950's list) handed over through the
    // runner, as at the end of a search.
    void HandOverImport();
    // Every entry whose site and 001 an earlier entry has leaves the list;
    // an entry without 001 always stays. The tree is built again.
    void deletedoubles();
    // A harvested entry through the record page's conversion: its MARC
    // text, empty when a script refused it.
    QString ConvertHarvested(const TRecord &entry);
    // The command line's file: imported through the import dialog.
    void ImportCommandLineFile(const QString &fileName);

private:
    // Connects the import commands.
    void SetUpImport();

    QWidget &m_parent;
    QAction &m_import;
    QAction &m_paste;
    TRecordPage &m_record;
    TResultPage &m_results;
    TZ3950 &m_z3950;
    TZ3950Thrd &m_runner;
    TWindowHooks m_window;
    THooks m_hooks;
};
