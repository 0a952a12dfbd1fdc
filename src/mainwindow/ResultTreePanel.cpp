#include "mainwindow/ResultTreePanel.h"

#include "dialogs/uFilterRecord.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/uResultPage.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo.h"

#include <QAction>
#include <QApplication>
#include <QScopeGuard>

#include <optional>

using namespace Qt::StringLiterals;

TResultTreePanel::TResultTreePanel(TZ3950 &z3950, TResultPage &results, const TActions &actions,
                                   TWindowHooks window, THooks hooks)
    : QObject()
    , m_z3950(z3950)
    , m_results(results)
    , m_actions(actions)
    , m_window(std::move(window))
    , m_hooks(std::move(hooks))
{}

TResultTreeModel *TResultTreePanel::TTWModel() const
{
    return m_results.Model();
}

void TResultTreePanel::ShowGrid()
{
    TResultTreeView *tree = &m_results.Tree();
    TResultTreeModel *model = tree->Model();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model->BeginUpdate();
    // Whatever happens below, the window is left usable with the first node
    // current.
    const auto done = qScopeGuard([&] {
        QApplication::restoreOverrideCursor();
        m_z3950.SortResult = m_hooks.SavedSortOrder();
        model->EndUpdate();
        if (model->TopLevelCount() > 0) {
            tree->setCurrentIndex(model->FirstNode());
            TTWClick();
        }
    });

    model->Clear();
    model->SetSortResult(m_z3950.SortResult);
    model->SetIndexList(m_hooks.IndexListChecked());
    const int count = m_z3950.RecordList.Count();
    if (count == 0) {
        // Nothing to act on: every command on results goes off, and the
        // panels no longer show a record that is not in the list.
        EnableResultActions(false);
        m_hooks.ClearRecordPanels();
        m_results.HideCover();
        m_results.ShowCount(u"0/0"_s);
    } else {
        EnableResultActions(true);
        for (QAction *action : m_actions.withEntries)
            action->setEnabled(true);
        m_z3950.RecordCount = quint32(count);
        m_z3950.SetRecordCount = quint32(count);

        const bool facets = m_results.FacetsChecked();
        std::optional<TfFilterRecord::FacetFeed> facetLists;
        if (facets)
            facetLists.emplace(m_hooks.FilterRecord());
        const bool grouped = m_z3950.DisplayOptions.contains(TZones::oAuthor);

        for (int i = 0; i < count; ++i) {
            m_z3950.ActiveRecord = i + 1;
            TRecord *entry = m_z3950.GetRecord(i);
            if (!entry || !entry->visible)
                continue;
            entry->Index = i + 1;

            if (facets) {
                m_actions.filterResult->setEnabled(true);
                facetLists->add(*entry);
            }

            if (grouped && !rtl::Trim(entry->Author()).isEmpty()) {
                if (m_z3950.SortResult == TSortType::ByDocument) {
                    // The group is headed by the kind of record, not its code.
                    const QString type = m_hooks.TypeCaption(entry->Author());
                    if (!type.isEmpty())
                        entry->setAuthor(type);
                }
                const QModelIndex group = model->FindGroupNode(entry->Author());
                if (group.isValid()) {
                    m_z3950.ReplaceLocationNumber(*entry);
                    FillNodeData(*entry, model->AddNode(group));
                } else {
                    const QModelIndex top = model->AddNode();
                    FillNodeData(*entry, top);
                    model->RegisterGroupNode(top, entry->Author());
                    m_z3950.ReplaceLocationNumber(*entry);
                    FillNodeData(*entry, model->AddNode(top));
                }
            } else {
                m_z3950.ReplaceLocationNumber(*entry);
                FillNodeData(*entry, model->AddNode());
            }
        }
        if (facets)
            facetLists->finish();
    }

    m_z3950.ActiveRecord = 1;
    m_hooks.EmptyBrowser();
    m_hooks.ClearMarcText();
    if (m_z3950.Scan && count == 0)
        m_results.AppendISBD(m_z3950.Host + u" : 0 records : Maybe no index ?"_s);
    // The first node made current on the way out shows its entry: showing
    // entry 1 here as well would read a record twice.
    if (!m_hooks.FromOAI())
        m_window.ShowPage(&m_results);
}

void TResultTreePanel::FillNodeData(TRecord &entry, const QModelIndex &node)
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

void TResultTreePanel::EnableResultActions(bool on)
{
    for (QAction *action : m_actions.withResults)
        action->setEnabled(on);
    m_results.EnableResultButtons(on);
    // Merging into the results needs results. (The SRU and OAI-PMH pages'
    // merge boxes come with those pages.)
    m_hooks.EnableMerge(on);
    if (!on) {
        // With no result, nothing that acts on one stays on either.
        for (const QList<QAction *> &actions : {m_actions.withRecord, m_actions.withEntries})
            for (QAction *action : actions)
                action->setEnabled(false);
        m_actions.filterResult->setEnabled(false);
        m_results.EnableFacetsButton(false);
        m_results.EnablePrior(false);
        m_results.EnableNext(false);
        m_hooks.EnableRecordNavigation(false);
        m_results.EnableGridMenu(false);
    }
}

void TResultTreePanel::TTWClick()
{
    TResultTreeModel *model = TTWModel();
    const QModelIndex focused = m_results.CurrentNode();
    if (TMyRec *data = model->Data(focused)) {
        data->selected = true;
        model->NodeChanged(focused);
    }
}

void TResultTreePanel::BDeployClick()
{
    m_results.ExpandTree(m_hooks.ToggleTreeExpanded());
}

void TResultTreePanel::FillFacetsFromResults()
{
    TfFilterRecord::FacetFeed lists(m_hooks.FilterRecord());
    const int count = m_z3950.RecordList.Count();
    for (int i = 0; i < count; ++i)
        if (const TRecord *entry = m_z3950.GetRecord(i); entry && entry->visible)
            lists.add(*entry);
    lists.finish();
}

void TResultTreePanel::aUsefilterResultExecute()
{
    // The action and the check box are one switch; the facet lists fill at
    // the next rebuild.
    m_actions.usefilterResult->toggle();
}

void TResultTreePanel::aFilterResultExecute()
{
    TfFilterRecord &facets = m_hooks.FilterRecord();
    facets.show();
    facets.raise();
}

void TResultTreePanel::BShowFacetsClick()
{
    m_hooks.FilterRecord().exec();
}

void TResultTreePanel::aShowResultsExecute()
{
    QWidget &progress = m_hooks.WaitForResults();
    progress.show();
    progress.raise();
}
