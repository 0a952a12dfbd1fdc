/*
 * Implements IMainWindow for dialog tests in two ways: calls about searching, settings, records
 * and configuration go straight to the owned TZ3950 object `search`, while calls about what the
 * main window shows are answered from plain public fields. The test sets the input fields
 * (criteria, terms, siteNames, recordText and the like) before it runs a dialog. Afterwards it
 * reads the counters, flags and lists that each call leaves behind. The fields start out at values
 * no call produces, such as -1, zero or an empty optional, so a check can tell "never called" from
 * any value a call could leave.
 */
#pragma once

// A stand-in for the main window as the dialogs see it: it gives them what
// IMainWindow promises and records what they ask of it. Dialog tests and the
// dialogs' benchmarks run against it.

#include "dialogs/IMainWindow.h"
#include "search/ConfigUpdate.h"
#include "search/ResultImport.h"
#include "search/uZ3950compo.h"

#include <QComboBox>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace testsupport {

class StandInMainWindow : public IMainWindow
{
public:
    TProgramSettings &Settings() override { return search.Settings(); }
    QString ConfigFolder() const override { return search.ConfigFolder(); }
    // Dereferences search.Notice, so that pointer must be set before any dialog asks for the
    // record object.
    TVikNotice &RecordObject() override { return *search.Notice; }
    TListSettings &ListSettings() override { return search.ListSettings(); }
    TRecordList &Results() override { return search.RecordList; }
    TResultImport ResultImport() override { return TResultImport(search); }
    bool SearchProfileLoaded(const QString &site) const override
    {
        return search.ProfileLoaded(site);
    }
    QStringList ReplaceLocation(const QStringList &lines) override
    {
        return search.ReplaceLocation(lines);
    }
    void WriteLog(const QString &msg) override { search.WriteLog(msg); }
    const QStringList &LogMsg() const override { return search.LogMsg; }
    TConfigUpdate ConfigUpdate() override { return TConfigUpdate(search); }
    void SortListAgain() override { search.SortListAgain(); }
    QStringList &RecordsToDelete() override { return search.RecordsToDelete; }
    QString ExpandRecordMacros(const QString &text, const QStringList &lines) const override
    {
        return search.ExpandRecordMacros(text, lines);
    }
    bool LoadSearchProfile(const QString &site) override { return search.LoadFromProfile(site); }
    void OpenProfileTable() override { search.OpenCfgTable(); }
    QString ClientLanguage() override
    {
        // Without InitializeSteps the language is an empty string, so a test that never sets up
        // those steps sees no client language.
        return search.InitializeSteps ? search.InitializeSteps->CheckVirtuaLanguage(search)
                                      : QString();
    }
    TProxy &Proxy() override { return search.Proxy; }
    TFontDescription EditorFont() const override { return search.Font(); }
    void SetEditorFont(const TFontDescription &font) override { search.SetFont(font); }
    // Only raises search.Terminated; whatever runs the search has to notice the flag itself.
    void StopSearch() override { search.Terminated = true; }
    std::atomic<bool> &StopImport() override { return search.StopImport; }
    // Stored in an optional, so it stays empty until the first call and a test can tell "never
    // set" from every sort order.
    void SetSaveSortResult(TSortType order) override { saveSortResult = order; }
    QString SearchedSite() const override { return search.HostName; }
    // The geometry of a plain QWidget that is never shown here, so dialogs that place themselves
    // relative to the main window get a well-defined rectangle.
    QRect Geometry() const override { return window.geometry(); }
    // std::array::at only accepts panel indexes 0 to 3 and throws std::out_of_range for any other,
    // here and in SetStatusPanel.
    QString StatusPanel(int index) const override { return panels.at(index); }
    void SetStatusPanel(int index, const QString &text) override { panels.at(index) = text; }
    void ShowFilterMark(bool on) override { filterMark = on; }
    void SetAppStyle(int style) override { appStyle = style; }
    // The two sort boxes take what the search page's would.
    void ShowSortCaptions(const QStringList &captions, int index) override
    {
        // Both boxes are filled the same way, so a dialog that reads either one afterwards sees
        // the same captions and the same current item.
        for (QComboBox *box : {&sortBox, &sruSortBox}) {
            box->clear();
            box->addItems(captions);
            box->setCurrentIndex(index);
        }
    }
    void ShowSortOrder(int index) override
    {
        // Each box ignores an index at or past its own count. A negative index passes the check,
        // and QComboBox then shows no current item.
        for (QComboBox *box : {&sortBox, &sruSortBox})
            if (index < box->count())
                box->setCurrentIndex(index);
    }
    void ResetSRUSortOrder() override
    {
        // An empty box is left untouched, because there is no first entry to select.
        if (sruSortBox.count() > 0)
            sruSortBox.setCurrentIndex(0);
    }
    void EnableSuppressFilter(bool on) override { suppressFilterEnabled = on; }
    bool SearchOptionsSet() const override { return searchOptions; }
    void ApplyFilter() override { ++filterApplied; }
    bool ResultsShown() const override { return resultsShown; }
    void ClearRecordPanels() override { ++panelsCleared; }
    void ShowMyMessage(const QString &html) override { messages.append(html); }
    void ShowGrid() override
    {
        ++gridShown;
        // Recording the count at the moment of each ShowGrid lets a test check what the list held
        // every time, not just the final size.
        gridCounts.append(search.RecordList.Count());
    }
    bool NoDisplay() const override { return noDisplay; }
    int ActiveResult() const override { return search.ActiveRecord; }
    void SelectResult(int number) override { selected = number; }
    void StopCopyToVirtua() override { stopCopyToVirtua = true; }
    QStringList SiteNames() const override { return siteNames; }
    QString SearchCriterion(int line) const override { return criteria.at(line - 1); }
    QString SearchTerm(int line) const override { return terms.at(line - 1); }
    bool WordAsMarcTable() const override { return wordAsMarcTable; }
    void ShowInXmlPane(const QString &text) override { xmlPane = text; }
    QString RecordText() const override { return recordText; }
    bool Code040Exists() const override { return code040Exists; }
    void SetCode040Exists(bool on) override { code040Exists = on; }
    void AddToBasket(const QStringList &lines, const QString &leader) override
    {
        basket.append({lines, leader});
    }
    void HandOverImport() override { ++handOvers; }
    void SetNoDisplay(bool on) override { noDisplay = on; }
    void SetSiteBox(const QString &site) override { siteBox = site; }
    bool FromOAI() const override { return fromOAI; }
    void SetFromOAI(bool on) override { fromOAI = on; }
    QString OaiSite() const override { return oaiSite; }
    QString ConvertHarvested(const TRecord &entry) override
    {
        // With refuseHarvested set, every harvested entry converts to an empty string; otherwise
        // the entry's own MARC text is passed through unchanged.
        return refuseHarvested ? QString() : entry.MARC();
    }
    QString XslOutput() const override { return xslOutput; }
    void RemoveDuplicates() override { ++duplicatesRemoved; }
    void ShowFirstResult() override { ++firstResultShown; }
    // Only records the file name and always reports success; no file is read.
    bool LoadJsonFromFile(const QString &fileName) override
    {
        jsonFiles.append(fileName);
        return true;
    }

    bool Administrator() const override { return administrator; }
    // There is no way back to false through the interface; only a test can reset the field.
    void SetAdministrator() override { administrator = true; }
    bool ReloadSettings() override
    {
        ++reloads;
        return true;
    }
    void ShowChosenFont(const QString &family, int size) override
    {
        // Family and size joined by a colon: ("Sans", 10) gives "Sans:10".
        chosenFont = family + u':' + QString::number(size);
    }
    void SetFullFormat(bool on) override { fullFormat = on; }
    void RemoveSearchSite(const QString &name) override { removedSearchSites.append(name); }
    void SetRecordSites(const QStringList &sites) override { recordSites = sites; }
    QStringList RecordSites() const override { return recordSites; }
    void ShowProxyOn(bool on) override { proxyOn = on; }
    void ShowVersionInCaption() override { ++versionCaptions; }
    void RunFirstUseWindow() override
    {
        ++firstUseWindows;
        if (onFirstUseWindow)
            onFirstUseWindow();
    }

    TZ3950 search;
    QWidget window;
    bool administrator = false;
    int reloads = 0;
    QStringList recordSites;
    QString chosenFont;
    // Empty until SetFullFormat is called; the same holds for proxyOn.
    std::optional<bool> fullFormat;
    QStringList removedSearchSites;
    std::optional<bool> proxyOn;
    int versionCaptions = 0;
    int firstUseWindows = 0;
    // Called by RunFirstUseWindow right after the call is counted, so the test can act there as
    // the user's choice; when it is empty, nothing happens.
    std::function<void()> onFirstUseWindow; // what the window chose
    QComboBox sortBox;
    QComboBox sruSortBox;
    // The four status panels, read and written by index through StatusPanel and SetStatusPanel.
    std::array<QString, 4> panels;
    std::optional<TSortType> saveSortResult;
    // -1 until SetAppStyle is called.
    int appStyle = -1;
    bool suppressFilterEnabled = false;
    bool filterMark = false;
    bool searchOptions = false;
    bool resultsShown = false;
    int filterApplied = 0;
    int panelsCleared = 0;
    QStringList messages;
    int gridShown = 0;
    // The result list's size at each ShowGrid: what the tree then shows.
    QList<int> gridCounts;
    bool noDisplay = false;
    int selected = 0;
    bool stopCopyToVirtua = false;
    QStringList siteNames;
    QString xmlPane;
    // One entry per search line, numbered 1 to 3 from the dialogs' side; terms follows the same
    // layout.
    std::array<QString, 3> criteria;
    std::array<QString, 3> terms;
    bool wordAsMarcTable = false;
    int handOvers = 0;
    QString siteBox;
    bool fromOAI = false;
    QString oaiSite;
    bool refuseHarvested = false;
    QString xslOutput;
    int duplicatesRemoved = 0;
    int firstResultShown = 0;
    QStringList jsonFiles;
    QString recordText;
    bool code040Exists = false;
    struct BasketRecord
    {
        QStringList lines;
        QString leader;
    };
    // Each AddToBasket appends, so the basket keeps the lines and leader of every record in call
    // order.
    QList<BasketRecord> basket;
};

} // namespace testsupport
