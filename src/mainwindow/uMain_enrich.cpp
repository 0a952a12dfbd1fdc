// The lookups of book data and CD titles, made with what they ask of the
// window.

#include "mainwindow/uMain.h"

#include "mainwindow/CoverLoader.h"
#include "mainwindow/Enrichment.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uGoogle.h"

// Builds the enrichment part, which looks up book data and CD titles. It reads its sources, the
// Google helper and the failure list through hooks at call time, so later changes to those window
// settings reach it.
void TfMain::MakeEnrichment()
{
    TEnrichment::THooks hooks;
    hooks.MainText = [this](const QString &id) { return MainText(id); };
    hooks.Sources = [this] {
        return TEnrichment::TSources{GoogleURL, AmazonURL, SummaryZone, CDTitlesZone};
    };
    hooks.Google = [this] { return FGoogle.get(); };
    hooks.FromOAI = [this] { return FromOAI; };
    hooks.SiteFailures = [this] { return fSiteFailures; };
    // This hook and the next dereference CurrentRecord without a check, so MakeCurrentRecord must
    // have run before they are called. StopCovers checks for null, so it may be called earlier.
    hooks.SetImageURL = [this](const QString &address) { CurrentRecord->ImageURL = address; };
    hooks.LoadCoverImage = [this](const QString &address) {
        CurrentRecord->LoadCoverImage(address);
    };
    hooks.StopCovers = [this] {
        if (CurrentRecord)
            CurrentRecord->StopCovers();
    };
    hooks.SaveRecord = [this] { aSaveRecordExecute(); };
    hooks.AskOkNo = [this](const QString &text, const QString &objectName) {
        return AskOkNo(text, objectName);
    };
    hooks.ShowReceived = [this](const QStringList &lines) { ShowReceived(lines); };
    // Writes an entry's data into the result tree node given by the model index.
    hooks.FillNodeData = [this](TRecord &entry, const QModelIndex &node) {
        ResultTree->FillNodeData(entry, node);
    };
    const TEnrichment::TActions actions{.aGoogleDatas = ui.aGoogleDatas,
                                        .GoogleDatas1 = ui.GoogleDatas1,
                                        .GoogleDatas2 = ui.GoogleDatas2,
                                        .heActivate = ui.heActivate,
                                        .AGetCDTitles = ui.AGetCDTitles};
    // The hooks are moved in; the actions struct is taken as built above.
    Enrichment = std::make_unique<TEnrichment>(*this, actions, *ResultPage, *RecordPage, *Z3950,
                                               PageHooks(), std::move(hooks));
}
