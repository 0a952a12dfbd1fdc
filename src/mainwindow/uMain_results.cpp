// The result tree and the commands on the result list, made with what they
// ask of the window, and the list page's record panels emptied.

#include "mainwindow/FileImport.h"
#include "mainwindow/uMain.h"

#include "dialogs/uExportDLG.h"
#include "dialogs/uFilterRecord.h"
#include "dialogs/uWaitForResults.h"
#include "mainwindow/ResultActions.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"

// Builds the result tree panel and the result actions. Each takes the component, the result page
// and the window hooks, plus lambdas that read and write window state such as SaveSortResult,
// FromOAI, TTWExpanded and the auto-export settings. Toolbar and menu actions are handed to the
// tree panel in groups. ClearRecordPanels empties the received text and the ISBD view, and the
// tree panel reaches it through its hook.
void TfMain::SetUpResultTree()
{
    TResultTreePanel::THooks hooks;
    hooks.SavedSortOrder = [this] { return SaveSortResult; };
    hooks.FromOAI = [this] { return FromOAI; };
    hooks.IndexListChecked = [this] { return SearchPage->IndexListChecked(); };
    hooks.EnableMerge = [this](bool on) { SearchPage->EnableMerge(on); };
    hooks.TypeCaption = [this](const QString &code) { return RecordPage->TypeCaption(code); };
    hooks.ClearMarcText = [this] { RecordPage->ClearMarcText(); };
    hooks.EnableRecordNavigation = [this](bool on) {
        // Prior and next always get the same flag.
        RecordPage->EnablePrior(on);
        RecordPage->EnableNext(on);
    };
    hooks.EmptyBrowser = [this] { EmptyBrowser(); };
    hooks.ClearRecordPanels = [this] { ClearRecordPanels(); };
    // The flag is flipped and the new value returned: false becomes true, and true is what the
    // panel gets.
    hooks.ToggleTreeExpanded = [this] { return TTWExpanded = !TTWExpanded; };
    // Both dialogs are dereferenced at call time, so they must exist before the panel uses these
    // hooks.
    hooks.FilterRecord = [this]() -> TfFilterRecord & { return *fFilterRecord; };
    hooks.WaitForResults = [this]() -> QWidget & { return *fWaitForResults; };

    TResultTreePanel::TActions actions;
    actions.withResults = {ui.ASave2709,    ui.aDeleteRecord, ui.aDeleteZone,
                           ui.aCreateIndex, ui.aShowResults,  ui.aPrint};
    actions.withEntries = {ui.aSelectNotice, ui.aGetHeadings, ui.aGoTo,
                           ui.a001,          ui.aAddToCaddy,  ui.aTranslitterate,
                           ui.aPrev,         ui.aNext,        ui.aCopyMarcGrid};
    actions.withRecord = {ui.aCopyRecord,  ui.aSaveRecord, ui.aSort,       ui.aSaveJSON,
                          ui.aSetValidate, ui.aDoubling,   ui.aGoogleDatas};
    actions.filterResult = ui.aFilterResult;
    actions.usefilterResult = ui.aUsefilterResult;
    ResultTree = std::make_unique<TResultTreePanel>(*Z3950, *ResultPage, actions, PageHooks(),
                                                    std::move(hooks));
}

void TfMain::SetUpResultActions()
{
    ResultPage->SetActions({ui.aSelectNotice, ui.aGoTo, ui.aCopyRecord, ui.aCreateIndex, ui.aPrint,
                            ui.ASave2709, ui.aGoogleDatas});

    TResultActions::THooks hooks;
    hooks.MainText = [this](const QString &id) { return MainText(id); };
    hooks.DeleteDoubles = [this] { FileImport->deletedoubles(); };
    hooks.SetTreeExpanded = [this](bool expanded) { TTWExpanded = expanded; };
    hooks.AutoExport = [this](TAutoExport &autoExport) {
        // When the window is not in auto-export mode, nothing is filled and false tells the
        // actions to go on normally.
        if (!forAutoExport)
            return false;
        autoExport.styleSheet = StyleSheetForAutoExport;
        autoExport.tocFile = IndexfileForAutoExport;
        autoExport.customNodesFile = CustomNodesForAutoExport;
        autoExport.indexDefinitionFile = DefFileForAutoExport;
        autoExport.format = ExportFormat;
        return true;
    };
    // The auto-export run ends here: whether a file was written is kept and the window closes.
    hooks.AutoExportDone = [this](bool written) {
        AutoExportWritten = written;
        close();
    };
    // The window keeps the pointer to the export dialog the actions open.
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
    // An empty list clears the received record text.
    ShowReceived({});
    ResultPage->ClearISBD();
}
