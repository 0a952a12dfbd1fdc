// The editing and conversion of the record of the record page, made with
// what they ask of the window.

#include "mainwindow/uMain.h"

#include "mainwindow/RecordEditing.h"

// Builds the record-editing part from the window's pages, search components, record copy, dialogs
// and actions. It also gets hooks through which it reads and changes the window's own state. The
// pages and components are dereferenced here, so they must already exist when this runs.
void TfMain::MakeRecordEditing()
{
    TRecordEditing::THooks hooks;
    hooks.MainText = [this](const QString &id) { return MainText(id); };
    // The hook reads FromOAI when called, not now, so it sees whatever a later harvest or paste
    // has set.
    hooks.FromOAI = [this] { return FromOAI; };
    hooks.Refused = [this] { ExportCanceled = true; };
    // A paste starts with the export refusal and both source flags reset, so records pasted after
    // a harvest are not treated as OAI or SRU ones.
    hooks.BeginPaste = [this] {
        ExportCanceled = false;
        FromOAI = false;
        FromSRU = false;
    };
    hooks.LoadBrowser = [this] { LoadBrowser(false); };
    hooks.EmptyBrowser = [this] { EmptyBrowser(); };
    hooks.LoadMemoResult = [this] { LoadMemoResult(); };
    hooks.ShowCopy = [this] { ShowCopy(); };
    hooks.SaveRecord = [this] { aSaveRecordExecute(); };
    const TRecordEditing::TActions actions{.aTransform = ui.aTransform,
                                           .ISBNValidate = ui.ISBNValidate,
                                           .aPasteFromClipboard = ui.aPasteFromClipboard,
                                           .aHelpMacro = ui.aHelpMacro,
                                           .aSort = ui.aSort,
                                           .aDoubling = ui.aDoubling,
                                           .aFusion = ui.aFusion,
                                           .aTranslitterate = ui.aTranslitterate,
                                           .aCopyRecord = ui.aCopyRecord};
    // The hooks are moved in, so the local THooks is left empty after this line.
    RecordEditing = std::make_unique<TRecordEditing>(
        *RecordPage, *ResultPage, *SearchPage, *Z3950, *Z3950Thrd, *SRU, RecordCopy, ForDialogs(),
        *this, *ui.PControl, actions, PageHooks(), std::move(hooks));
}
