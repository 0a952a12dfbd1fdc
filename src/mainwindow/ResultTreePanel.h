#pragma once

// The result tree of the page "Liste": the tree rebuilt from the main search
// component's result list, with its groups and facets, and the commands that
// need results.

#include "mainwindow/WindowHooks.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QModelIndex;
class QWidget;
class TfFilterRecord;
class TRecord;
class TResultPage;
class TResultTreeModel;
class TZ3950;
enum class TSortType : quint8;

class TResultTreePanel : public QObject
{
public:
    // The window's actions that follow the results.
    struct TActions
    {
        // On while there are results, off without.
        QList<QAction *> withResults;
        // On once the tree shows entries, off without results.
        QList<QAction *> withEntries;
        // Off without results.
        QList<QAction *> withRecord;
        // The facets window, and the facet switch.
        QAction *filterResult = nullptr;
        QAction *usefilterResult = nullptr;
    };
    // What the tree asks of the window around it.
    struct THooks
    {
        // The sort order before the search, which a rebuild puts back.
        std::function<TSortType()> SavedSortOrder;
        // The results came from an OAI-PMH harvest (the list page is not
        // brought to the front then).
        std::function<bool()> FromOAI;
        // The search page's "index list" box is ticked.
        std::function<bool()> IndexListChecked;
        // The search pages' merge boxes, on or off.
        std::function<void(bool)> EnableMerge;
        // The caption of a kind of record, for the groups ordered by kind.
        std::function<QString(const QString &code)> TypeCaption;
        // The record page's MARC text emptied.
        std::function<void()> ClearMarcText;
        // The record page's navigation buttons, on or off.
        std::function<void(bool)> EnableRecordNavigation;
        // The browser of the current record emptied.
        std::function<void()> EmptyBrowser;
        // The list page's panels of the current record emptied.
        std::function<void()> ClearRecordPanels;
        // The "Déployer" state flipped; gives the new one.
        std::function<bool()> ToggleTreeExpanded;
        // The facets window and the window of the search's progress.
        std::function<TfFilterRecord &()> FilterRecord;
        std::function<QWidget &()> WaitForResults;
    };

    // Z3950 holds the results the tree shows on the result page.
    TResultTreePanel(TZ3950 &z3950, TResultPage &results, const TActions &actions,
                     TWindowHooks window, THooks hooks);

    TResultTreeModel *TTWModel() const;
    // Rebuilds the tree from the result list of Z3950, collecting the facet
    // values while facets are on; the first node becomes current.
    void ShowGrid();
    // The commands that need results, on or off at once.
    void EnableResultActions(bool on);
    // A node made to show a result entry (entry.Index); the entry's ISBN is
    // tidied there too.
    void FillNodeData(TRecord &entry, const QModelIndex &node);
    void TTWClick();
    void BDeployClick();
    void aUsefilterResultExecute();
    void aFilterResultExecute();
    void BShowFacetsClick();
    void FillFacetsFromResults();
    void aShowResultsExecute();

private:
    TZ3950 &m_z3950;
    TResultPage &m_results;
    TActions m_actions;
    TWindowHooks m_window;
    THooks m_hooks;
};
