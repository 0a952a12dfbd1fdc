/*
 * Fills in IMainWindow so that window code can run without a real main window. The benchmark sets
 * the public search, criteria and terms fields itself, and the window code reads them back through
 * MainSearch, SearchCriterion and SearchTerm. NoDisplay reports true. Most other calls do nothing
 * or answer empty or false.
 */
#pragma once

// A main window for the windows' benchmarks: the main search and the search
// lines they are given, messages to stderr, nothing else.

#include "dialogs/IMainWindow.h"
#include "search/uZ3950compo.h"

#include <QRect>

#include <cstdio>
#include <cstdlib>

namespace bench {

class BenchMainWindow : public IMainWindow
{
public:
    TZ3950 &MainSearch() override { return search; }
    void SetSaveSortResult(TSortType) override {}
    QRect Geometry() const override { return {}; }
    QString StatusPanel(int) const override { return {}; }
    void SetStatusPanel(int, const QString &) override {}
    void SetAppStyle(int) override {}
    // There is no combo box to hand out, so either sort box call ends the process; code that
    // reaches the sort boxes cannot run on this window.
    QComboBox &SortBox() override { std::abort(); }
    QComboBox &SRUSortBox() override { std::abort(); }
    void EnableSuppressFilter(bool) override {}
    bool SearchOptionsSet() const override { return false; }
    void ApplyFilter() override {}
    bool ResultsShown() const override { return false; }
    void ClearRecordPanels() override {}
    void ShowMyMessage(const QString &html) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(html));
    }
    void ShowGrid() override {}
    bool NoDisplay() const override { return true; }
    void SelectResult(int) override {}
    void StopCopyToVirtua() override {}
    QStringList SiteNames() const override { return {}; }
    QString SearchCriterion(int line) const override { return criteria.value(line - 1); }
    QString SearchTerm(int line) const override { return terms.value(line - 1); }
    bool WordAsMarcTable() const override { return false; }
    void HandOverImport() override {}
    void SetNoDisplay(bool) override {}
    void SetSiteBox(const QString &) override {}
    bool FromOAI() const override { return false; }
    void SetFromOAI(bool) override {}
    QString OaiSite() const override { return {}; }
    QString ConvertHarvested(const TRecord &) override { return {}; }
    QString XslOutput() const override { return {}; }
    void RemoveDuplicates() override {}
    void ShowFirstResult() override {}
    bool LoadJsonFromFile(const QString &) override { return false; }

    TZ3950 search;
    QStringList criteria;
    QStringList terms;
};

} // namespace bench
