// The import of record files, made with what it asks of the window.

#include "mainwindow/uMain.h"

#include "mainwindow/FileImport.h"
#include "mainwindow/RecordEditing.h"
#include "search/uZ3950compo.h"

// Builds the file-import part, giving it the import action, the paste button, the pages and the
// search components, plus hooks into the window.
void TfMain::MakeFileImport()
{
    TFileImport::THooks hooks;
    hooks.ImportDialog = [this] { return fImportDLG.get(); };
    // Copies Z3950's current sort result into SaveSortResult.
    hooks.KeepSortOrder = [this] { SaveSortResult = Z3950->SortResult; };
    hooks.FromOAI = [this] { return FromOAI; };
    hooks.HandOverResults = [this] { HandOverResults(false); };
    // These two hooks go through RecordEditing, so MakeRecordEditing must have run before an
    // import calls them. It need not run before this method, since the lambdas only capture the
    // window.
    hooks.PasteSiteChosen = [this] { return RecordEditing->PasteSiteChosen(); };
    hooks.TransformLines = [this](const QStringList &lines) {
        return RecordEditing->TransformLines(lines, this);
    };
    FileImport =
        std::make_unique<TFileImport>(*this, *ui.aImport, *ui.bPaste, *RecordPage, *ResultPage,
                                      *Z3950, *Z3950Thrd, PageHooks(), std::move(hooks));
}
