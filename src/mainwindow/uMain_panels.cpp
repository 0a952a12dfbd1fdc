// The parts that drive the SRU and OAI pages, the JSON and XML panels, the
// authority panel and the validation, made with what they ask of the window.

#include "mainwindow/uMain.h"

#include "dialogs/uFilter.h"
#include "dialogs/uWaitForResults.h"
#include "mainwindow/AuthorityPanel.h"
#include "mainwindow/FileImport.h"
#include "mainwindow/JsonPanel.h"
#include "mainwindow/OaiPage.h"
#include "mainwindow/RecordEditing.h"
#include "mainwindow/RequestFiles.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/SruPage.h"
#include "mainwindow/Validation.h"
#include "mainwindow/XmlPanels.h"
#include "mainwindow/uResultPage.h"
#include "search/WebPageWorker.h"
#include "search/uZ3950compo.h"

// Builds the window's page and panel objects. Each one gets references to the shared pages, the
// search component and its actions, plus two sets of hooks. One set is the common window hooks,
// and PageHooks makes a fresh copy of these for every panel. The other is a per-panel THooks whose
// lambdas capture this and read or set the window's flags (FromSRU, FromOAI, ExportCanceled,
// TTWExpanded) and dialogs. The hooks dereference members such as ResultTree, XmlPanels and
// FileImport only when they run, so those may be made later but must exist by then.
TWindowHooks TfMain::PageHooks()
{
    TWindowHooks hooks;
    hooks.StatusPanel = [this](int index) { return StatusPanel(index); };
    hooks.SetStatusPanel = [this](int index, const QString &text) { SetStatusPanel(index, text); };
    hooks.ShowMyMessage = [this](const QString &html) { ShowMyMessage(html); };
    hooks.ShowPage = [this](QWidget *page) { ui.PControl->setCurrentWidget(page); };
    hooks.SetBusyCursor = [this](bool busy) { SetBusyCursor(busy); };
    hooks.ShowGrid = [this] { ResultTree->ShowGrid(); };
    hooks.LoadGrid = [this](const QStringList &lines) { LoadGrid(lines); };
    hooks.SortChanged = [this](int index) { cbSortChange(index); };
    return hooks;
}

void TfMain::SetUpWebPages()
{
    // One worker, parented to the window, is shared by the SRU and OAI pages, so it is made before
    // either.
    fWebPages = new TWebPageWorker(this);

    TSruPage::THooks sru;
    // With merge the grid keeps its lines so new results join them; otherwise it is emptied.
    sru.ClearRecord = [this](bool merge) {
        ExportCanceled = false;
        ResultPage->ClearReceivedText();
        RecordCopy.Clear();
        if (!merge)
            LoadGrid({});
    };
    sru.BeginSearch = [this] {
        TTWExpanded = false;
        // The component's sort order at search start is kept; the result tree reads it back
        // through SavedSortOrder.
        SaveSortResult = Z3950->SortResult;
        // FromSRU and FromOAI are set as a pair, so only one source is marked at a time.
        FromSRU = true;
        FromOAI = false;
    };
    sru.ApplyFilter = [this] {
        // Locations reach the component only when the filter dialog exists; ApplyFilter runs
        // either way with what Z3950 already holds.
        if (fFilter)
            Z3950->FilterLocation = fFilter->FilterLocations();
        ApplyFilter(*Z3950);
    };
    sru.ClearSearchSummary = [this] {
        // Summary changes are dropped while the wait dialog has not been made.
        if (fWaitForResults)
            fWaitForResults->SetSearchSummary(QString());
    };
    sru.AppendToSummary = [this](const QString &line) {
        if (fWaitForResults)
            fWaitForResults->AppendToSummary(line);
    };
    sru.SuppressFilter = [this] { BSuppressFilterClick(); };
    SRUPage = std::make_unique<TSruPage>(*SearchPage, *RecordPage, *ResultPage, *Z3950, *SRU,
                                         *SRU_ALIGN, *Z3950Thrd, *fWebPages, *ui.sBar,
                                         *ui.aCopySRUURL, PageHooks(), std::move(sru));

    TOaiPage::THooks oai;
    oai.BeginHarvest = [this] {
        ExportCanceled = false;
        FromOAI = true;
        FromSRU = false;
    };
    oai.ProcessXmlSource = [this](const QString &text) {
        // The OAI page gets the XML panels' result for the harvested text.
        return XmlPanels->ProcessXmlSource(text);
    };
    oai.CopyToGrid = [this] { XmlPanels->BCopyToGridClick(); };
    oai.HandOverImport = [this] { FileImport->HandOverImport(); };
    oai.MainText = [this](const QString &id) { return MainText(id); };
    OAIPage =
        std::make_unique<TOaiPage>(*SearchPage, *RecordPage, *ResultPage, *Z3950, *SRU, *Z3950Thrd,
                                   *fWebPages, *RequestFiles->ODLG, PageHooks(), std::move(oai));
}

void TfMain::SetUpAuthority()
{
    TAuthorityPanel::THooks hooks;
    hooks.SelectRecord = [this] { aSelectNoticeExecute(); };
    hooks.LoadBrowser = [this] { LoadBrowser(false); };
    // The window keeps ownership of the candidates window; the panel only borrows the pointer.
    hooks.CandidatesWindow = [this] { return FCheckAuthorities.get(); };
    hooks.MainText = [this](const QString &id) { return MainText(id); };
    Authority =
        std::make_unique<TAuthorityPanel>(*RecordPage, *Z3950, *ZA, *ui.PControl, *ui.aAuthority,
                                          *ui.BAuthority, PageHooks(), std::move(hooks));
}

void TfMain::SetUpValidation()
{
    TValidation::THooks hooks;
    hooks.Vericat = [this] { return FVericat.get(); };
    hooks.ShowFirstResult = [this] {
        // Nothing is shown when there is no model or it has no rows.
        if (TResultTreeModel *model = ResultTree->TTWModel(); model && model->rowCount() > 0)
            TTWChange(model->index(0, 0));
    };
    hooks.SetReceivedText = [this](const QStringList &lines) { SetReceivedText(lines); };
    hooks.ShowRecordNumber = [this] { ShowRecordNumber(); };
    hooks.Convert = [this](const QStringList &lines) {
        // The flag is reset first so that an earlier cancel does not count; false means a cancel
        // was set while the lines were transformed.
        ExportCanceled = false;
        RecordEditing->TransformLines(lines);
        return !ExportCanceled;
    };
    hooks.MainText = [this](const QString &id) { return MainText(id); };
    // RecordCopy is passed by reference, so validation works on the same copy the window and XML
    // panels use.
    Validation = std::make_unique<TValidation>(*RecordPage, *Z3950, RecordCopy, *ui.PControl, *this,
                                               *ui.aValidate, *ui.aSetValidate, PageHooks(),
                                               std::move(hooks));
}

void TfMain::SetUpRecordViews()
{
    JsonPanel = std::make_unique<TJsonPanel>(*RecordPage, *Z3950, *SRU, *this, *ui.aFind,
                                             *ui.Zonesindex1, PageHooks());

    TXmlPanels::THooks xml;
    // The record text is read at call time, so the XML panels always get the current copy.
    xml.RecordText = [this] { return RecordCopy.Text(); };
    // Unlike BeginHarvest, this sets only FromOAI and leaves FromSRU as it is.
    xml.SetFromOAI = [this] { FromOAI = true; };
    xml.ImportDialog = [this] { return fImportDLG.get(); };
    xml.Browser = [this] { return fBrowse.get(); };
    xml.PasteFromClipboard = [this] { FileImport->PasteFromClipboard(); };
    XmlPanels = std::make_unique<TXmlPanels>(*RecordPage, *SearchPage, *Z3950, *SRU, *this,
                                             *ui.BSurf, PageHooks(), std::move(xml));
}
