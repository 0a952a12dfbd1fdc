// The sort and filter windows on their own, through what they ask of the main
// window: the order of the main search and the search page's sort boxes, the
// filter state in the status bar, and the reset of the facets.

#include "DialogTest.h"

#include "dialogs/uFilter.h"
#include "dialogs/uFilterRecord.h"

#include <QGroupBox>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;
using namespace dialogtest;

namespace {

QStringList items(const QComboBox &box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

class SortWindow : public DialogTest
{
protected:
    TfFilter filter{main};
};

} // namespace

TEST_F(SortWindow, AnOrderGoesToTheMainSearchAndBothSortBoxes)
{
    const struct
    {
        int index;
        bool callNumber;
        QString field, subfield, sortZone;
    } cases[] = {
        {2, false, {}, {}, {}},
        {3, true, u"650"_s, u"a"_s, u"650$a"_s},
        // Without a subfield the zone of the order before stays.
        {3, false, u"700"_s, {}, u"650$a"_s},
        {7, false, {}, {}, u"650$a"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        filter.ui.eSortField->setText(c.field);
        filter.ui.eSortSubfield->setText(c.subfield);
        filter.ui.cCallNumberSort->setChecked(c.callNumber);
        filter.SetSortIndex(c.index);
        filter.rSortByClick();
        EXPECT_EQ(main.search.SortResult, TSortType(c.index));
        EXPECT_EQ(main.saveSortResult, TSortType(c.index));
        EXPECT_EQ(main.search.SortCallNumber, c.callNumber);
        EXPECT_EQ(main.search.SortZone, c.sortZone);
        EXPECT_EQ(main.sortBox.currentIndex(), c.index);
        EXPECT_EQ(main.sruSortBox.currentIndex(), c.index);
        EXPECT_EQ(filter.ui.gSortZone->isEnabled(), c.index == int(TSortType::ByZone));
    }
}

TEST_F(SortWindow, TheFilterStateShowsInTheStatusBarAndNoFilterResetsTheOrder)
{
    const struct
    {
        const char *name;
        QString word;
        bool options;
        QString panelBefore;
        bool filtered;
        QString panelAfter;
    } cases[] = {
        {"a word to filter on", u"roman"_s, false, {}, true, u"Filter/option on"_s},
        {"a search option", {}, true, {}, true, u"Filter/option on"_s},
        {"a panel that says something already", u"roman"_s, false, u"Proxy"_s, true, u"Proxy"_s},
        {"nothing", {}, false, u"Filter/option on"_s, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        filter.SetSortIndex(2);
        filter.rSortByClick();
        filter.ui.eFilterWord->setText(c.word);
        main.searchOptions = c.options;
        main.panels[2] = c.panelBefore;
        main.suppressFilterEnabled = !c.filtered;

        filter.ManageFilter();
        // The order alone is a filter too: it is reset only when nothing
        // else is set.
        EXPECT_TRUE(filter.isFiltered);
        filter.SetSortIndex(0);
        filter.ManageFilter();
        EXPECT_EQ(filter.isFiltered, c.filtered);
        EXPECT_EQ(main.panels[2], c.panelAfter);
        EXPECT_EQ(main.suppressFilterEnabled, c.filtered);
        EXPECT_EQ(filter.ui.eFilterWord->text(), c.filtered ? c.word : QString());
        EXPECT_EQ(main.sortBox.currentIndex(), 0);
        EXPECT_EQ(main.search.SortResult, TSortType::byAuthor);
    }
}

TEST_F(SortWindow, TheSortBoxesSpeakTheActiveLanguageAndKeepTheirChoice)
{
    EXPECT_EQ(items(main.sortBox).size(), 8);
    EXPECT_EQ(main.sortBox.itemText(0), u"Auteur/Titre imbriqués"_s);
    filter.SetSortIndex(5);
    filter.rSortByClick();

    TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::English);
    for (const QComboBox *box : {&main.sortBox, &main.sruSortBox}) {
        EXPECT_EQ(items(*box), filter.SortCaptions());
        EXPECT_EQ(box->itemText(1), u"Author/Title separated"_s);
        EXPECT_EQ(box->currentIndex(), 5);
    }
}

TEST_F(DialogTest, TheFacetResetEmptiesEveryFacetAndPutsTheSruOrderBack)
{
    TfFilterRecord facets(main);
    for (QComboBox *facet :
         {facets.ui.CFAuthor, facets.ui.CFEdPlace, facets.ui.CFSerie, facets.ui.CFYear})
        facet->addItems({u"Vernet, Anne"_s, u"1991"_s});
    facets.ui.CFAuthor->setEditText(u"Vern"_s);
    facets.ui.eRecContain->setText(u"jardin"_s);

    // An SRU sort box without orders stays as it is.
    facets.ResetRecordFilter();
    EXPECT_EQ(main.sruSortBox.currentIndex(), -1);

    main.sruSortBox.addItems({u"Titre"_s, u"Auteur"_s});
    main.sruSortBox.setCurrentIndex(1);
    facets.ResetRecordFilter();
    for (const QComboBox *facet :
         {facets.ui.CFAuthor, facets.ui.CFEdPlace, facets.ui.CFSerie, facets.ui.CFYear}) {
        EXPECT_EQ(items(*facet), QStringList{QString()}) << facet->objectName().toStdString();
        EXPECT_EQ(facet->currentIndex(), 0);
    }
    EXPECT_TRUE(facets.ui.eRecContain->text().isEmpty());
    EXPECT_EQ(main.sruSortBox.currentIndex(), 0);
}
