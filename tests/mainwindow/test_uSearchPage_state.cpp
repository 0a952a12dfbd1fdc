// The search page on its own: what its operations do to the sort boxes, the
// site lists of its three tabs and the settings its tabs share, and the
// requests its buttons and boxes send to the main window.

#include "mainwindow/uSearchPage.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Collects a combo box's item texts in index order, so a whole list can be checked with one
// EXPECT_EQ.
QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

// With three captions, index 2 is the last item and index 1 the middle one; the tests pick these
// indexes to tell a box that kept its selection from one that changed it.
const QStringList kCaptions = {u"Auteur"_s, u"Titre"_s, u"Date"_s};

} // namespace

// The OAI box gets its own two items with index 1 chosen first, so the test can see that
// ShowSortCaptions leaves its items alone while ShowSortOrder still reaches it.
TEST(SearchPageSort, TheSortWindowsCaptionsAndOrderGoToTheZ3950AndSruBoxesOnly)
{
    TSearchPage page;
    auto &ui = TestAccess::Ui(page);
    ui.cbOAISort->addItems({u"a"_s, u"b"_s});
    ui.cbOAISort->setCurrentIndex(1);
    // Counting sortChosen from here shows whether any of the page's own calls come back as a
    // choice.
    QSignalSpy chosen(&page, &TSearchPage::sortChosen);

    page.ShowSortCaptions(kCaptions, 2);
    for (const QComboBox *box : {ui.cbSort, ui.cbSRUSort}) {
        EXPECT_EQ(items(box), kCaptions) << box->objectName().toStdString();
        EXPECT_EQ(box->currentIndex(), 2);
    }
    // The OAI box still holds "a" and "b", not the three captions.
    EXPECT_EQ(items(ui.cbOAISort), (QStringList{u"a"_s, u"b"_s}));

    page.ShowSortOrder(1);
    EXPECT_EQ(ui.cbSort->currentIndex(), 1);
    EXPECT_EQ(ui.cbSRUSort->currentIndex(), 1);
    // Order 1 reaches the OAI box as well: its index 1 is "b", which was already chosen.
    EXPECT_EQ(ui.cbOAISort->currentIndex(), 1);
    // A box without the order's item keeps its own.
    ui.cbSRUSort->removeItem(2);
    page.ShowSortOrder(2);
    EXPECT_EQ(ui.cbSort->currentIndex(), 2);
    EXPECT_EQ(ui.cbSRUSort->currentIndex(), 1);
    // The main window hears only the cataloguer's choice.
    EXPECT_EQ(chosen.count(), 0);
}

// SetSortCaptions fills all three boxes, unlike ShowSortCaptions; SetOAISortCaptions then replaces
// only the OAI items.
TEST(SearchPageSort, StartUpFillsTheThreeBoxesAndALanguageChangeKeepsTheOaiChoice)
{
    TSearchPage page;
    auto &ui = TestAccess::Ui(page);
    page.SetSortCaptions(kCaptions, 1);
    for (const QComboBox *box : {ui.cbSort, ui.cbSRUSort, ui.cbOAISort}) {
        EXPECT_EQ(items(box), kCaptions) << box->objectName().toStdString();
        EXPECT_EQ(box->currentIndex(), 1);
    }
    // Index 2 is chosen by hand so that a kept choice cannot be mistaken for the start-up index 1.
    ui.cbOAISort->setCurrentIndex(2);
    const QStringList english = {u"Author"_s, u"Title"_s, u"Date"_s};
    page.SetOAISortCaptions(english);
    EXPECT_EQ(items(ui.cbOAISort), english);
    EXPECT_EQ(ui.cbOAISort->currentIndex(), 2);
    // The Z3950 box keeps the French captions: the language change touched only the OAI box.
    EXPECT_EQ(items(ui.cbSort), kCaptions);
}

TEST(SearchPageSites, TheThreeListsAreFilledAndTheSiteShownStaysWhenListed)
{
    TSearchPage page;
    auto &ui = TestAccess::Ui(page);
    page.AddSite({}, u"BNF"_s, u"<IMG src=\"idx:0\">BNF"_s);
    page.AddSite({}, u"LOC"_s, u"LOC"_s);
    page.AddSRUSite(u"SUDOC"_s);
    page.AddSRUSite(u"KB"_s);
    page.AddOaiSite(u"HAL"_s);
    page.AddOaiSite(u"ARXIV"_s);
    page.AddOaiSite(u"HAL"_s); // once only

    // SiteNames gives the shown text, image tag included, while TickedSites gives the plain name
    // passed first, here "BNF".
    EXPECT_EQ(page.SiteNames(), (QStringList{u"<IMG src=\"idx:0\">BNF"_s, u"LOC"_s}));
    // A newly added row starts unticked.
    EXPECT_TRUE(page.TickedSites().isEmpty());
    ui.lbSiteMain->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(page.TickedSites(), QStringList{u"BNF"_s});
    // The second "HAL" was not added, so the list keeps two sites in the order they were first
    // added.
    EXPECT_EQ(items(ui.cOaiSites), (QStringList{u"HAL"_s, u"ARXIV"_s}));

    const struct
    {
        const char *name;
        QString sru, oai;
        QString sruShown, oaiShown;
    } cases[] = {
        {"listed sites", u"KB"_s, u"ARXIV"_s, u"KB"_s, u"ARXIV"_s},
        // The SRU tab keeps its site; the OAI-PMH tab shows its first one.
        {"sites no longer listed", u"GONE"_s, u"GONE"_s, u"KB"_s, u"HAL"_s},
    };
    // The cases run in order on one page, so the second starts from KB and ARXIV shown by the
    // first; that is what tells a kept site from a fallback to the first one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        page.ShowSRUSite(c.sru);
        page.ShowOaiSite(c.oai);
        EXPECT_EQ(page.SRUSite(), c.sruShown);
        EXPECT_EQ(page.OaiSite(), c.oaiShown);
    }

    // ClearSites empties the Z39.50, SRU and OAI-PMH lists together.
    page.ClearSites();
    EXPECT_TRUE(page.SiteNames().isEmpty());
    EXPECT_EQ(ui.CSRUSites->count(), 0);
    EXPECT_EQ(ui.cOaiSites->count(), 0);
    // An empty OAI-PMH list shows nothing.
    page.ShowOaiSite(u"HAL"_s);
    EXPECT_TRUE(page.OaiSite().isEmpty());
}

TEST(SearchPageSettings, TheTabsShareTheMaximumAndTheMerge)
{
    TSearchPage page;
    auto &ui = TestAccess::Ui(page);
    page.SetMaxRecords(35);
    EXPECT_EQ(ui.eMaxRec->value(), 35);
    EXPECT_EQ(ui.eSRUMaxRec->value(), 35);
    ui.eMaxRec->setValue(40);
    EXPECT_EQ(ui.eSRUMaxRec->value(), 40);
    // MaxRecords reads 50 after only the SRU box was set, so the value set last in either box is
    // the one reported.
    ui.eSRUMaxRec->setValue(50);
    EXPECT_EQ(page.MaxRecords(), 50);

    ui.cOAIFusion->setChecked(true);
    EXPECT_TRUE(page.MergeChecked());
    page.SetMerge(false);
    EXPECT_FALSE(page.MergeChecked());

    // ClearSearchOptions unticks the index, save-in-file and no-display options together.
    for (QCheckBox *box : {ui.cIndex, ui.cSaveInFile, ui.cNoDisplay})
        box->setChecked(true);
    page.ClearSearchOptions();
    EXPECT_FALSE(page.IndexListChecked());
    EXPECT_FALSE(page.SaveInFileChecked());
    EXPECT_FALSE(page.NoDisplay());
}

TEST(SearchPageRequests, TheZ3950TabsButtonsAndOptionsAskTheMainWindow)
{
    TSearchPage page;
    auto &ui = TestAccess::Ui(page);
    QSignalSpy launch(&page, &TSearchPage::launchRequested);
    QSignalSpy suppress(&page, &TSearchPage::suppressFilterRequested);
    QSignalSpy option(&page, &TSearchPage::searchOptionClicked);
    ui.BLaunch->click();
    ui.BSuppressFilter->click();
    for (QCheckBox *box : {ui.cIndex, ui.cSaveInFile, ui.cNoDisplay})
        box->click();
    EXPECT_EQ(launch.count(), 1);
    EXPECT_EQ(suppress.count(), 1);
    // The three option boxes share searchOptionClicked, so one click on each counts three.
    EXPECT_EQ(option.count(), 3);
}
