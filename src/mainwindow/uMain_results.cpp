// The commands on the result list, made with what they ask of the window,
// and the list page's record panels emptied.

#include "mainwindow/FileImport.h"
#include "mainwindow/uMain.h"

#include "dialogs/uExportDLG.h"
#include "mainwindow/ResultActions.h"
#include "mainwindow/uResultPage.h"

void TfMain::SetUpResultActions()
{
    ResultPage->SetActions({ui.aSelectNotice, ui.aGoTo, ui.aCopyRecord, ui.aCreateIndex, ui.aPrint,
                            ui.ASave2709, ui.aGoogleDatas});

    TResultActions::THooks hooks;
    hooks.MainText = [this](const QString &id) { return MainText(id); };
    hooks.DeleteDoubles = [this] { FileImport->deletedoubles(); };
    hooks.SetTreeExpanded = [this](bool expanded) { TTWExpanded = expanded; };
    hooks.AutoExport = [this](TAutoExport &autoExport) {
        if (!forAutoExport)
            return false;
        autoExport.styleSheet = StyleSheetForAutoExport;
        autoExport.tocFile = IndexfileForAutoExport;
        autoExport.customNodesFile = CustomNodesForAutoExport;
        autoExport.indexDefinitionFile = DefFileForAutoExport;
        autoExport.format = ExportFormat;
        return true;
    };
    hooks.AutoExportDone = [this](bool written) {
        AutoExportWritten = written;
        close();
    };
    hooks.ExportDialogOpen = [this](TfExportDLG *dialog) { fExportDLG = dialog; };
    ResultActions = std::make_unique<TResultActions>(
        *Z3950, *Z_CADDY, *ResultPage, *RecordPage, RecordCopy, ForDialogs(), *this, *ui.ToolBar1,
        TResultActions::TActions{ui.aAddToCaddy, ui.aDisplayCaddy, ui.aEmptyCaddy, ui.aDeleteRecord,
                                 ui.aCopyRecord, ui.a001, ui.aCreateIndex, ui.aPrintRecord,
                                 ui.aPrint, ui.ASave2709},
        PageHooks(), std::move(hooks));
}

void TfMain::ClearRecordPanels()
{
    ShowReceived({});
    ResultPage->ClearISBD();
}
