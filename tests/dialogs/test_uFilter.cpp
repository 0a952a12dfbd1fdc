// The sort and filter windows on their own, through what they ask of the main
// window: the order of the main search and the search page's sort boxes, the
// filter state in the status bar, the list sorted again, and the facets that
// hide and show entries.

#include "DialogTest.h"

#include "dialogs/uFilter.h"
#include "dialogs/uFilterRecord.h"

#include "support/ResultEntries.h"

#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <tuple>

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
    // Each case picks an order index, fills the sort field and subfield and the call-number box,
    // and gives the zone the main search should end with. The cases run in sequence on the same
    // window, so the third one sees "650$a", which the second one set.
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
    // For each case the chosen order is expected in the main search, in the saved order and as the
    // current index of both sort boxes. The zone group is enabled only when the index is that of
    // TSortType::ByZone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        TestAccess::Ui(filter).eSortField->setText(c.field);
        TestAccess::Ui(filter).eSortSubfield->setText(c.subfield);
        TestAccess::Ui(filter).cCallNumberSort->setChecked(c.callNumber);
        filter.SetSortIndex(c.index);
        filter.rSortByClick();
        EXPECT_EQ(main.search.SortResult, TSortType(c.index));
        EXPECT_EQ(main.saveSortResult, TSortType(c.index));
        EXPECT_EQ(main.search.SortCallNumber, c.callNumber);
        EXPECT_EQ(main.search.SortZone, c.sortZone);
        EXPECT_EQ(main.sortBox.currentIndex(), c.index);
        EXPECT_EQ(main.sruSortBox.currentIndex(), c.index);
        EXPECT_EQ(TestAccess::Ui(filter).gSortZone->isEnabled(), c.index == int(TSortType::ByZone));
    }
}

// Table of status-bar outcomes. A filter word or a search option writes "Filter/option on" into
// panel 2 only if that panel is empty, so "Proxy" stays. With nothing set, the panel is emptied
// and the suppress and mark flags go off.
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
        // Each case starts from order 2, so the first ManageFilter call sees an order other than
        // the default one.
        filter.SetSortIndex(2);
        filter.rSortByClick();
        TestAccess::Ui(filter).eFilterWord->setText(c.word);
        main.searchOptions = c.options;
        main.panels[2] = c.panelBefore;
        // Both flags start opposite to the expected outcome, so the checks below show that
        // ManageFilter set them.
        main.suppressFilterEnabled = !c.filtered;
        main.filterMark = !c.filtered;

        filter.ManageFilter();
        // The order alone is a filter too: it is reset only when nothing
        // else is set.
        EXPECT_TRUE(filter.isFiltered);
        filter.SetSortIndex(0);
        filter.ManageFilter();
        EXPECT_EQ(filter.isFiltered, c.filtered);
        EXPECT_EQ(main.panels[2], c.panelAfter);
        EXPECT_EQ(main.suppressFilterEnabled, c.filtered);
        EXPECT_EQ(main.filterMark, c.filtered);
        // The word survives only in the filtered cases. In the "nothing" case it was already
        // empty.
        EXPECT_EQ(TestAccess::Ui(filter).eFilterWord->text(), c.filtered ? c.word : QString());
        // Going back to index 0 brings the main search back to byAuthor, which shows that index 0
        // is that order.
        EXPECT_EQ(main.sortBox.currentIndex(), 0);
        EXPECT_EQ(main.search.SortResult, TSortType::byAuthor);
    }
}

// The main sort box starts with eight French captions. After switching to English, both boxes hold
// exactly SortCaptions() and keep index 5, which was chosen before the switch.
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

// Uses the plain DialogTest fixture. Each facet gets two items, the author box some edit text, and
// the text field a word. The reset is then run twice: once with an empty SRU sort box, which keeps
// index -1, and once with two SRU orders, which resets the choice from 1 to 0.
TEST_F(DialogTest, TheFacetResetEmptiesEveryFacetAndPutsTheSruOrderBack)
{
    TfFilterRecord facets(main);
    for (QComboBox *facet : {TestAccess::Ui(facets).CFAuthor, TestAccess::Ui(facets).CFEdPlace,
                             TestAccess::Ui(facets).CFSerie, TestAccess::Ui(facets).CFYear})
        facet->addItems({u"Vernet, Anne"_s, u"1991"_s});
    TestAccess::Ui(facets).CFAuthor->setEditText(u"Vern"_s);
    TestAccess::Ui(facets).eRecContain->setText(u"jardin"_s);

    // An SRU sort box without orders stays as it is.
    facets.ResetRecordFilter();
    EXPECT_EQ(main.sruSortBox.currentIndex(), -1);

    main.sruSortBox.addItems({u"Titre"_s, u"Auteur"_s});
    main.sruSortBox.setCurrentIndex(1);
    facets.ResetRecordFilter();
    for (const QComboBox *facet :
         {TestAccess::Ui(facets).CFAuthor, TestAccess::Ui(facets).CFEdPlace,
          TestAccess::Ui(facets).CFSerie, TestAccess::Ui(facets).CFYear}) {
        // After the reset, each facet holds one empty item at index 0 rather than being fully
        // emptied.
        EXPECT_EQ(items(*facet), QStringList{QString()}) << facet->objectName().toStdString();
        EXPECT_EQ(facet->currentIndex(), 0);
    }
    EXPECT_TRUE(TestAccess::Ui(facets).eRecContain->text().isEmpty());
    EXPECT_EQ(main.sruSortBox.currentIndex(), 0);
}

// With ByZone and only a field set, ManageFilter keeps the old zone "650$a". Once the subfield "x"
// is added, the zone becomes field and subfield joined by "$", giving "700$x".
TEST_F(SortWindow, AnEmptySortSubfieldKeepsTheZoneOfTheMainSearch)
{
    main.search.SortZone = u"650$a"_s;
    TestAccess::Ui(filter).eSortField->setText(u"700"_s);
    filter.SetSortIndex(int(TSortType::ByZone));
    filter.ManageFilter();
    EXPECT_TRUE(filter.isFiltered);
    EXPECT_EQ(main.search.SortZone, u"650$a"_s);
    EXPECT_EQ(main.search.SortResult, TSortType::ByZone);

    TestAccess::Ui(filter).eSortSubfield->setText(u"x"_s);
    filter.ManageFilter();
    EXPECT_EQ(main.search.SortZone, u"700$x"_s);
}

// Six ways of closing the window are checked, each once with a filter word and once without. After
// each close, the filtered state, panel 2 and the suppress flag should reflect the word.
TEST_F(SortWindow, EveryWayOfClosingAppliesWhatTheWindowHolds)
{
    const struct
    {
        const char *way;
        std::function<void(TfFilter &)> close;
    } ways[] = {
        {"the close box", [](TfFilter &f) { f.close(); }},
        {"Escape", [](TfFilter &f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"OK", [](TfFilter &f) { TestAccess::Ui(f).BOk->click(); }},
        {"the OK of the filter page", [](TfFilter &f) { TestAccess::Ui(f).BOK2->click(); }},
        {"Enter in the first condition",
         [](TfFilter &f) { QTest::keyClick(TestAccess::Ui(f).eConditionValue, Qt::Key_Return); }},
        {"Enter in the second condition",
         [](TfFilter &f) { QTest::keyClick(TestAccess::Ui(f).eConditionValue2, Qt::Key_Return); }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        for (const bool word : {true, false}) {
            // Panel and suppress flag are set to the opposite of the expected result, so a close
            // that applied nothing would fail the checks.
            main.panels[2] = word ? QString() : u"Filter/option on"_s;
            main.suppressFilterEnabled = !word;
            TestAccess::Ui(filter).eFilterWord->setText(word ? u"roman"_s : QString());
            filter.show();
            // Showing the window clears isFiltered, so only the close can set it again.
            EXPECT_FALSE(filter.isFiltered);
            w.close(filter);
            EXPECT_FALSE(filter.isVisible());
            EXPECT_EQ(filter.isFiltered, word);
            // Nothing set: the panel is emptied and the suppress buttons
            // go off.
            EXPECT_EQ(main.panels[2], word ? u"Filter/option on"_s : QString());
            EXPECT_EQ(main.suppressFilterEnabled, word);
        }
    }
}

// Three records are added. The list keeps them in author order, Balzac, Maupassant, Zola, which
// gives ids 2, 3, 1. The title order, Abbe Mouret, Bel-Ami, Vautrin, gives 1, 3, 2.
TEST_F(SortWindow, NewSortIsOnWithResultsOnlyAndSortsTheListShownAgain)
{
    main.search.Clear();
    for (const auto &[id, author, title] : {std::tuple{u"1"_s, u"Zola, Emile"_s, u"Abbe Mouret"_s},
                                            {u"2"_s, u"Balzac, Honoré de"_s, u"Vautrin"_s},
                                            {u"3"_s, u"Maupassant, Guy de"_s, u"Bel-Ami"_s}})
        testsupport::addRecord(main.search,
                               {u"001 "_s + id, u"100 1  $a "_s + author, u"245 10 $a "_s + title},
                               u"00000nam a2200000 i 4500"_s, title);
    // BibIDs in the list's current order, so the sort itself is what gets compared.
    const auto ids = [this] {
        QStringList out;
        for (int i = 0; i < main.search.RecordList.Count(); ++i)
            out << main.search.RecordList.Objects(i)->BibID();
        return out;
    };
    ASSERT_EQ(ids(), (QStringList{u"2"_s, u"3"_s, u"1"_s}));

    // Shows that show() resets a filtered state left set, and that "New sort" stays disabled until
    // the main window reports results shown.
    filter.isFiltered = true;
    filter.show();
    EXPECT_FALSE(filter.isFiltered);
    EXPECT_FALSE(TestAccess::Ui(filter).BNewSort->isEnabled());
    filter.close();

    main.resultsShown = true;
    filter.show();
    ASSERT_TRUE(TestAccess::Ui(filter).BNewSort->isEnabled());
    // The radio buttons are found by object name. rSortBy_2 yields the title order here, as the
    // expected ids show.
    filter.findChild<QRadioButton *>(u"rSortBy_2"_s)->click();
    TestAccess::Ui(filter).BNewSort->click();
    EXPECT_FALSE(filter.isVisible());
    EXPECT_EQ(main.filterApplied, 1);
    EXPECT_EQ(main.gridShown, 1);
    EXPECT_EQ(ids(), (QStringList{u"1"_s, u"3"_s, u"2"_s}));

    // Back to the authors: the headings the title order took away are there
    // again.
    filter.show();
    filter.findChild<QRadioButton *>(u"rSortBy_0"_s)->click();
    TestAccess::Ui(filter).BNewSort->click();
    EXPECT_EQ(ids(), (QStringList{u"2"_s, u"3"_s, u"1"_s}));
    EXPECT_EQ(main.search.RecordList.Objects(0)->Author(), u"Balzac, Honoré de"_s);
    saveScreenshot(&filter, u"sort-window"_s);
}

// ---------------------------------------------------------------------------
// Facets

namespace {

// Fixture with four records, each carrying an author, a place and year in 260, a subject, and a
// year also set on the entry. The window is reset before the records are added.
class FacetWindow : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        facets.ResetRecordFilter();
        for (const auto &[id, author, place, year, subject] :
             {std::tuple{u"1"_s, u"Vernet, Anne"_s, u"Paris"_s, u"1991"_s, u"Églises"_s},
              {u"2"_s, u"Keller, Paul"_s, u"Zürich"_s, u"2019"_s, u"Eglise"_s},
              {u"3"_s, u"Vernet, Anne"_s, u"Genève"_s, u"2005"_s, u"Chapelles"_s},
              {u"4"_s, u"Morel, Luc"_s, u"Paris"_s, u"1875"_s, u"egLISE 650"_s}}) {
            QStringList fields{u"001 "_s + id, u"100 1  $a "_s + author, u"245 10 $a Livre "_s + id,
                               u"260    $a "_s + place + u" $c "_s + year};
            // Record 2 holds a field of tag 650; record 4 has "650" within a
            // field only.
            fields << (id == u"2"_s ? u"650  7 $a "_s : u"500    $a "_s) + subject;
            testsupport::addRecord(main.search, fields, u"00000nam a2200000 i 4500"_s, id);
            // The new record is the last one in the list. Its year is set on the entry as well as
            // written in 260 $c.
            main.search.RecordList.Objects(main.search.RecordList.Count() - 1)->setYear(year);
        }
    }
    // The entries shown, by 001.
    QStringList shown() const
    {
        // Sorted so that only membership is compared, not the list's order.
        QStringList out;
        const TRecordList &list = main.search.RecordList;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Objects(i)->visible)
                out << list.Objects(i)->BibID();
        out.sort();
        return out;
    }

    TfFilterRecord facets{main};
};

} // namespace

TEST_F(FacetWindow, AnEntryIsShownWhenItPassesEveryChoice)
{
    // Worked outcomes. "Vernet" matches records 1 and 3, but "vernet" matches none, so the author
    // facet keeps case. "19" keeps 1991 and 2019 but not 1875 or 2005. "église" in any case
    // matches "Églises", "Eglise" and "egLISE" but not "Chapelles", and cNotContain inverts this
    // to leave only 3.
    const struct
    {
        const char *name;
        QString author, place, year, text;
        bool notContain, lineStart;
        QStringList shown;
    } cases[] = {
        {"nothing chosen", {}, {}, {}, {}, false, false, {u"1"_s, u"2"_s, u"3"_s, u"4"_s}},
        {"a part of an author", u"Vernet"_s, {}, {}, {}, false, false, {u"1"_s, u"3"_s}},
        {"an author in another case", u"vernet"_s, {}, {}, {}, false, false, {}},
        {"two facets at once", u"Vernet"_s, u"Paris"_s, {}, {}, false, false, {u"1"_s}},
        {"a year's first two digits", {}, {}, u"19"_s, {}, false, false, {u"1"_s, u"2"_s}},
        {"a text, accents and case folded",
         {},
         {},
         {},
         u"église"_s,
         false,
         false,
         {u"1"_s, u"2"_s, u"4"_s}},
        {"the same text in capitals",
         {},
         {},
         {},
         u"EGLISE"_s,
         false,
         false,
         {u"1"_s, u"2"_s, u"4"_s}},
        {"Sauf with é", {}, {}, {}, u"église"_s, true, false, {u"3"_s}},
        {"Sauf with E", {}, {}, {}, u"EGLISE"_s, true, false, {u"3"_s}},
        {"Sauf with e", {}, {}, {}, u"eglise"_s, true, false, {u"3"_s}},
        {"a tag within a field", {}, {}, {}, u"650"_s, false, false, {u"2"_s, u"4"_s}},
        {"a tag beginning a field line", {}, {}, {}, u"650"_s, false, true, {u"2"_s}},
        {"the first line never begins a field", {}, {}, {}, u"001"_s, false, true, {}},
    };
    // "650" without cReturn also matches record 4, whose 500 field contains the number. With
    // cReturn it matches only record 2, where 650 is a tag. "001" with cReturn matches nothing,
    // because the first line is not counted as a field start.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestAccess::Ui(facets).CFAuthor->setEditText(c.author);
        TestAccess::Ui(facets).CFEdPlace->setEditText(c.place);
        TestAccess::Ui(facets).CFYear->setEditText(c.year);
        TestAccess::Ui(facets).eRecContain->setText(c.text);
        TestAccess::Ui(facets).cNotContain->setChecked(c.notContain);
        TestAccess::Ui(facets).cReturn->setChecked(c.lineStart);
        facets.SetRecordVisibility(false);
        EXPECT_EQ(shown(), c.shown);
        const TRecord &first = *main.search.RecordList.Objects(0);
        // The visible flag set by SetRecordVisibility must agree with isItemTWToShow, checked on
        // the first entry.
        EXPECT_EQ(facets.isItemTWToShow(first), first.visible);
    }
}

// Three ways of applying the facets. Only "Appliquer" closes the window; Enter in the text and
// choosing a year apply while leaving it open. The year 2019 is the one record 2 already has, so
// the result stays the same.
TEST_F(FacetWindow, ApplyRedrawsAndOnlyItsButtonCloses)
{
    const struct
    {
        const char *how;
        std::function<void(TfFilterRecord &)> apply;
        bool closes;
    } ways[] = {
        {"Appliquer", [](TfFilterRecord &f) { TestAccess::Ui(f).bApply->click(); }, true},
        {"Enter in the text",
         [](TfFilterRecord &f) { QTest::keyClick(TestAccess::Ui(f).eRecContain, Qt::Key_Return); },
         false},
        {"a year chosen",
         [](TfFilterRecord &f) {
             TestAccess::Ui(f).CFYear->addItem(u"2019"_s);
             TestAccess::Ui(f).CFYear->setCurrentIndex(TestAccess::Ui(f).CFYear->count() - 1);
             Q_EMIT TestAccess::Ui(f).CFYear->textActivated(
                 TestAccess::Ui(f).CFYear->currentText());
         },
         false},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.how);
        facets.ResetRecordFilter();
        // "Zürich" appears only in record 2's 260 field, so exactly that entry should remain
        // shown.
        TestAccess::Ui(facets).eRecContain->setText(u"Zürich"_s);
        main.gridShown = main.panelsCleared = 0;
        facets.show();
        w.apply(facets);
        EXPECT_EQ(shown(), QStringList{u"2"_s});
        EXPECT_EQ(main.panelsCleared, 1);
        EXPECT_EQ(main.gridShown, 1);
        EXPECT_EQ(facets.isVisible(), !w.closes);
        // No override cursor is left set once the apply ends.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    saveScreenshot(&facets, u"facet-window"_s);

    // A facet emptied applies nothing.
    Q_EMIT TestAccess::Ui(facets).CFSerie->textActivated(QString());
    // An empty facet activation applies nothing, so the redraw count stays at 1.
    EXPECT_EQ(main.gridShown, 1);

    // "Tout réafficher": everything shown, choices emptied, window closed.
    facets.show();
    // "Tout réafficher" shows all four entries, empties the text field, redraws once more (the
    // count reaches 2) and closes the window.
    TestAccess::Ui(facets).bEmpty->click();
    EXPECT_EQ(shown(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    EXPECT_TRUE(TestAccess::Ui(facets).eRecContain->text().isEmpty());
    EXPECT_EQ(main.gridShown, 2);
    EXPECT_FALSE(facets.isVisible());
}
