// The page "Liste" and the result tree: the tree rebuilt from the main
// component's result list, with its groups and facets, and the commands that
// need results.

#include "mainwindow/uResultPage.h"

#include "dialogs/uFilterRecord.h"
#include "dialogs/uWaitForResults.h"
#include "gui/EventAction.h"
#include "gui/FlowLayout.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QComboBox>
#include <QScopeGuard>
#include <QSet>
#include <QSignalBlocker>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

TResultPage::TResultPage(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    // The row of buttons wraps rather than widens the window past the screen.
    TFlowLayout::Replace(ui.PResultTop);
    ui.PResultTop = nullptr;

    connect(ui.BNavPrior, &QToolButton::clicked, this, [this] { Q_EMIT navigateRequested(false); });
    connect(ui.BNavNext, &QToolButton::clicked, this, [this] { Q_EMIT navigateRequested(true); });
    connect(ui.BDeploy, &QPushButton::clicked, this, &TResultPage::deployRequested);
    connect(ui.BShowFacets, &QPushButton::clicked, this, &TResultPage::facetsRequested);
    connect(ui.cFilterResult, &QCheckBox::toggled, this, &TResultPage::facetsToggled);
    connect(ui.BWord, &QToolButton::clicked, this, &TResultPage::wordRequested);
    connect(ui.BDouble, &QPushButton::clicked, this, &TResultPage::doublesRequested);
    connect(ui.MResultRec, &QPlainTextEdit::textChanged, this, &TResultPage::receivedTextChanged);
    connect(ui.cGoogleCheck, &QCheckBox::clicked, this, &TResultPage::googleCheckClicked);
    new TEventAction(
        ui.IMG, QEvent::MouseButtonDblClick, [this] { Q_EMIT coverDoubleClicked(); },
        TEventAction::Then::Consume);
}

TResultTreeModel *TfMain::TTWModel() const
{
    return ResultPage->Model();
}

void TfMain::ShowGrid()
{
    TResultTreeView *tree = &ResultPage->Tree();
    TResultTreeModel *model = tree->Model();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model->BeginUpdate();
    // Whatever happens below, the window is left usable with the first node
    // current.
    const auto done = qScopeGuard([&] {
        QApplication::restoreOverrideCursor();
        Z3950->SortResult = SaveSortResult;
        model->EndUpdate();
        if (model->TopLevelCount() > 0) {
            tree->setCurrentIndex(model->FirstNode());
            TTWClick();
        }
    });

    model->Clear();
    model->SetSortResult(Z3950->SortResult);
    model->SetIndexList(SearchPage->IndexListChecked());
    const int count = Z3950->RecordList.Count();
    if (count == 0) {
        // Nothing to act on: every command on results goes off, and the
        // panels no longer show a record that is not in the list.
        EnableResultActions(false);
        ClearRecordPanels();
        ResultPage->HideCover();
        ResultPage->ShowCount(u"0/0"_s);
    } else {
        EnableResultActions(true);
        for (QAction *action :
             {ui.aSelectNotice, ui.aGetHeadings, ui.aGoTo, ui.a001, ui.aAddToCaddy,
              ui.aTranslitterate, ui.aPrev, ui.aNext, ui.aCopyMarcGrid})
            action->setEnabled(true);
        Z3950->RecordCount = quint32(count);
        Z3950->SetRecordCount = quint32(count);

        const bool facets = ResultPage->FacetsChecked();
        std::optional<TfFilterRecord::FacetFeed> facetLists;
        if (facets)
            facetLists.emplace(*fFilterRecord);
        const bool grouped = Z3950->DisplayOptions.contains(TZones::oAuthor);

        for (int i = 0; i < count; ++i) {
            Z3950->ActiveRecord = i + 1;
            TRecord *entry = Z3950->GetRecord(i);
            if (!entry || !entry->visible)
                continue;
            entry->Index = i + 1;

            if (facets) {
                ui.aFilterResult->setEnabled(true);
                facetLists->add(*entry);
            }

            if (grouped && !rtl::Trim(entry->Author()).isEmpty()) {
                if (Z3950->SortResult == TSortType::ByDocument) {
                    // The group is headed by the kind of record, not its code.
                    const QString type = RecordPage->TypeCaption(entry->Author());
                    if (!type.isEmpty())
                        entry->setAuthor(type);
                }
                const QModelIndex group = model->FindGroupNode(entry->Author());
                if (group.isValid()) {
                    Z3950->ReplaceLocationNumber(*entry);
                    FillNodeData(*entry, model->AddNode(group));
                } else {
                    const QModelIndex top = model->AddNode();
                    FillNodeData(*entry, top);
                    model->RegisterGroupNode(top, entry->Author());
                    Z3950->ReplaceLocationNumber(*entry);
                    FillNodeData(*entry, model->AddNode(top));
                }
            } else {
                Z3950->ReplaceLocationNumber(*entry);
                FillNodeData(*entry, model->AddNode());
            }
        }
        if (facets)
            facetLists->finish();
    }

    Z3950->ActiveRecord = 1;
    EmptyBrowser();
    RecordPage->ClearMarcText();
    if (Z3950->Scan && count == 0)
        ResultPage->AppendISBD(Z3950->Host + u" : 0 records : Maybe no index ?"_s);
    // The first node made current on the way out shows its entry: showing
    // entry 1 here as well would read a record twice.
    if (!FromOAI)
        ui.PControl->setCurrentWidget(ResultPage);
}

void TfMain::FillNodeData(TRecord &entry, const QModelIndex &node)
{
    TMyRec *data = TTWModel()->Data(node);
    if (!data)
        return;
    data->Index = entry.Index;
    data->Serial = entry.Serial();
    if (entry.ISBN().isEmpty()) {
        // The lines that the search of a sorted record's fields reads, not
        // the whole record: a record may be megabytes long. Most records
        // have no such field, which their stored bytes tell without a line.
        const packedtexts::StoredText marc = entry.stored(TRecord::Text::MARC);
        const QString isbn = marc.contains("024"_L1)
                                 ? GetZoneValue(marc.linesUpTo("024"_L1), u"024"_s, u"a"_s).value
                                 : QString();
        if (!isbn.isEmpty())
            entry.setISBN(isbn);
    }
    QString isbn = entry.ISBN();
    if (!isbn.isEmpty()) {
        if (isbn.endsWith(u'.'))
            isbn.chop(1);
        const qsizetype blank = isbn.indexOf(u' ');
        if (blank >= 0)
            isbn = rtl::Trim(isbn.left(blank));
        if (isbn != entry.ISBN())
            entry.setISBN(isbn);
    }
    data->visible = true;
    TTWModel()->NodeChanged(node);
}

void TfMain::EnableResultActions(bool on)
{
    for (QAction *action : {ui.ASave2709, ui.aDeleteRecord, ui.aDeleteZone, ui.aCreateIndex,
                            ui.aShowResults, ui.aPrint})
        action->setEnabled(on);
    ResultPage->EnableResultButtons(on);
    // Merging into the results needs results. (The SRU and OAI-PMH pages'
    // merge boxes come with those pages.)
    SearchPage->EnableMerge(on);
    if (!on) {
        ui.aCopyRecord->setEnabled(false);
        // With no result, nothing that acts on one stays on either.
        for (QAction *action : {ui.aSelectNotice, ui.aGetHeadings, ui.aGoTo, ui.a001,
                                ui.aAddToCaddy, ui.aTranslitterate, ui.aPrev, ui.aNext,
                                ui.aCopyMarcGrid, ui.aFilterResult, ui.aSaveRecord, ui.aSort,
                                ui.aSaveJSON, ui.aSetValidate, ui.aDoubling, ui.aGoogleDatas})
            action->setEnabled(false);
        ResultPage->EnableFacetsButton(false);
        ResultPage->EnablePrior(false);
        ResultPage->EnableNext(false);
        RecordPage->EnablePrior(false);
        RecordPage->EnableNext(false);
        ResultPage->EnableGridMenu(false);
    }
}

void TfMain::TTWClick()
{
    TResultTreeModel *model = TTWModel();
    const QModelIndex focused = ResultPage->CurrentNode();
    if (TMyRec *data = model->Data(focused)) {
        data->selected = true;
        model->NodeChanged(focused);
    }
}

void TfMain::BDeployClick()
{
    TTWExpanded = !TTWExpanded;
    ResultPage->ExpandTree(TTWExpanded);
}

void TfMain::FillFacetsFromResults()
{
    TfFilterRecord::FacetFeed lists(*fFilterRecord);
    const int count = Z3950->RecordList.Count();
    for (int i = 0; i < count; ++i)
        if (const TRecord *entry = Z3950->GetRecord(i); entry && entry->visible)
            lists.add(*entry);
    lists.finish();
}

void TfMain::aUsefilterResultExecute()
{
    // The action and the check box are one switch; the facet lists fill at
    // the next rebuild.
    ui.aUsefilterResult->toggle();
}

void TfMain::aFilterResultExecute()
{
    fFilterRecord->show();
    fFilterRecord->raise();
}

void TfMain::BShowFacetsClick()
{
    fFilterRecord->exec();
}

void TfMain::aShowResultsExecute()
{
    fWaitForResults->show();
    fWaitForResults->raise();
}
