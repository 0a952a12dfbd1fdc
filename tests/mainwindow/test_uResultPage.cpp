// The result tree: the nodes ShowGrid makes of the main component's result
// list (groups, document kinds, hidden entries, facets), their texts, fonts
// and pictures, and the commands that need results.

#include "MainWindowTest.h"
#include "dialogs/uFilter.h"
#include "mainwindow/uSearchPage.h"
#include "record/UCustomNotice.h"
#include "record/uVikNotice_json.h"
#include "support/HostileInputs.h"
#include "support/Screenshots.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QStatusBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

// Every command that needs a result.
QList<QAction *> resultActions(const TfMain &m)
{
    // Each of these commands is expected to be disabled once ShowGrid runs on an empty list, and
    // the empty-list test prints the object name of any that stay enabled.
    const Ui::TfMain &ui = m.ui;
    return {ui.ASave2709,       ui.aDeleteRecord, ui.aDeleteZone, ui.aCreateIndex,
            ui.aShowResults,    ui.aPrint,        ui.aCopyRecord, ui.aSelectNotice,
            ui.aGetHeadings,    ui.aGoTo,         ui.a001,        ui.aAddToCaddy,
            ui.aTranslitterate, ui.aPrev,         ui.aNext,       ui.aCopyMarcGrid,
            ui.aFilterResult,   ui.aSaveRecord,   ui.aSort,       ui.aSaveJSON,
            ui.aSetValidate};
}

} // namespace

class ResultTree : public MainWindowTest
{
protected:
    // Reaches the search page's generated UI through TestAccess, so tests can click its filter
    // buttons and read whether they are enabled.
    Ui::TSearchPage &search() const { return TestAccess::Ui(*main->SearchPage); }
};

// A one-entry list is built and shown first so that the commands and panels start out on; each
// check after the clear then shows that ShowGrid turned something off, rather than finding it
// already off.
TEST_F(ResultTree, AnEmptyListLeavesNothingToActOn)
{
    addEntry(*z, u"a"_s, u"Corvaz, Nils"_s, u"Le jardin des étoiles"_s,
             u"00000nam a2200000 i 4500"_s);
    main->ResultTree->ShowGrid();
    ASSERT_TRUE(main->ui.aSelectNotice->isEnabled());
    // More than one row here is what makes the single row left after the clear a visible change.
    ASSERT_GT(PageWidget<QTableWidget>(&list(), u"SG"_s)->rowCount(), 1);
    // Text is put into the record editor beforehand, so its emptiness after the clear can only
    // come from the second ShowGrid.
    record().MemoX->setPlainText(u"245 10 $a earlier"_s);

    z->Clear();
    main->ResultTree->ShowGrid();

    EXPECT_EQ(model()->rowCount(), 0);
    // On an empty list ActiveRecord is expected to read 1, not 0.
    EXPECT_EQ(z->ActiveRecord, 1);
    EXPECT_TRUE(record().MemoX->toPlainText().isEmpty());
    for (QAction *action : resultActions(*main))
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    for (QWidget *w :
         std::initializer_list<QWidget *>{PageWidget<QPushButton>(&list(), u"BDeploy"_s),
                                          PageWidget<QPushButton>(&list(), u"BShowFacets"_s),
                                          PageWidget<QToolButton>(&list(), u"BNavPrior"_s),
                                          PageWidget<QToolButton>(&list(), u"BNavNext"_s),
                                          record().BNav1Prior, record().BNav1Next})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The panels no longer show the record that went.
    EXPECT_EQ(PageWidget<QTableWidget>(&list(), u"SG"_s)->rowCount(), 1);
    EXPECT_TRUE(PageWidget<QPlainTextEdit>(&list(), u"MISBD"_s)->toPlainText().isEmpty());

    // With Scan set and a host named, an empty list instead writes a message into MISBD naming the
    // host, a zero count and a hint about the index.
    z->Scan = true;
    z->Host = u"z3950.example.org"_s;
    main->ResultTree->ShowGrid();
    EXPECT_EQ(PageWidget<QPlainTextEdit>(&list(), u"MISBD"_s)->toPlainText(),
              u"z3950.example.org : 0 records : Maybe no index ?"_s);
}

// Grouping is by author heading, not by neighbouring entries: d, the fifth entry, joins a1 and a2
// even though b and c come between them.
TEST_F(ResultTree, EntriesOfOneHeadingGoUnderOneBoldGroupNode)
{
    // In list order: two by Corvaz, one without author, one by Salvadé, the
    // third by Corvaz after them.
    addEntry(*z, u"a1"_s, u"Corvaz, Nils"_s, u"Le jardin des étoiles"_s);
    addEntry(*z, u"a2"_s, u"Corvaz, Nils"_s, u"La ville"_s);
    addEntry(*z, u"b"_s, QString(), u"Anonyme"_s);
    addEntry(*z, u"c"_s, u"Salvadé, Thaïs"_s, u"Le jardin d'une île"_s);
    addEntry(*z, u"d"_s, u"Corvaz, Nils"_s, u"Voyages"_s);
    main->ResultTree->ShowGrid();

    // Three top-level rows: the Corvaz group, the author-less entry standing alone, and the
    // Salvadé group of one.
    ASSERT_EQ(model()->rowCount(), 3);
    const QModelIndex corvaz = model()->index(0, 0);
    // The number in parentheses is the group's child count, 3 here.
    EXPECT_EQ(textOf(corvaz), u"Corvaz, Nils (3)"_s);
    EXPECT_TRUE(corvaz.data(Qt::FontRole).value<QFont>().bold());
    ASSERT_EQ(model()->rowCount(corvaz), 3);
    // A group head carries the same Index as its first child.
    EXPECT_EQ(dataOf(corvaz).Index, dataOf(model()->index(0, 0, corvaz)).Index);
    QList<int> children;
    for (int r = 0; r < 3; ++r)
        children << dataOf(model()->index(r, 0, corvaz)).Index;
    // Indices are 1-based list positions: a1, a2 and d are the first, second and fifth entries.
    EXPECT_EQ(children, (QList<int>{1, 2, 5}));
    // A group head shows picture 0 in this order, as a group does under byTitle in
    // ResultTreeImages.
    EXPECT_EQ(corvaz.data(TResultTreeModel::StateImageRole).toInt(), 0);

    const QModelIndex anonymous = model()->index(1, 0);
    EXPECT_EQ(textOf(anonymous), u"Anonyme"_s);
    EXPECT_EQ(model()->rowCount(anonymous), 0);
    // Only group heads are bold; an entry standing alone keeps a plain font.
    EXPECT_FALSE(anonymous.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(textOf(model()->index(2, 0)), u"Salvadé, Thaïs (1)"_s);
    // RecordCount counts entries, 5, not the 3 top-level nodes.
    EXPECT_EQ(z->RecordCount, 5u);

    // The expand toggle opens and closes every group.
    main->ResultTree->BDeployClick();
    // BDeployClick expands every group on its first call and collapses them all on the second;
    // both groups are checked each time.
    EXPECT_TRUE(tree()->isExpanded(corvaz) && tree()->isExpanded(model()->index(2, 0)));
    main->ResultTree->BDeployClick();
    EXPECT_FALSE(tree()->isExpanded(corvaz) || tree()->isExpanded(model()->index(2, 0)));
}

// With oAuthor removed from DisplayOptions, no order groups the two same-author entries, not even
// byAuthor: both stay top-level leaves.
TEST_F(ResultTree, WithoutTheAuthorDisplayNoGroupIsMade)
{
    z->DisplayOptions.remove(TZones::oAuthor);
    for (const TSortType order :
         {TSortType::byAuthor, TSortType::BySite, TSortType::ByYear, TSortType::ByDocument}) {
        SCOPED_TRACE(int(order));
        // Clearing at each pass makes every order start from the same two entries.
        z->Clear();
        z->SortResult = order;
        // The order is set both on the result list and on the main window, and the two are kept
        // equal.
        main->SaveSortResult = order;
        addEntry(*z, u"a1"_s, u"Corvaz, Nils"_s, u"Un"_s, u"00000nam a2200000 i 4500"_s);
        addEntry(*z, u"a2"_s, u"Corvaz, Nils"_s, u"Deux"_s, u"00000nam a2200000 i 4500"_s);
        main->ResultTree->ShowGrid();
        ASSERT_EQ(model()->rowCount(), 2);
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(model()->rowCount(model()->index(r, 0)), 0);
    }
}

TEST_F(ResultTree, TheDocumentOrderHeadsGroupsByTheKindOfRecord)
{
    // ByDocument heads groups by the record type letter at position 6 of the leader: a for the two
    // nam books and c for the ncm score.
    z->SortResult = TSortType::ByDocument;
    main->SaveSortResult = TSortType::ByDocument;
    const auto book = [](const QString &id, const QString &title) {
        return QStringList{u"001 "_s + id, u"100 1  $a Corvaz, Nils"_s, u"245 10 $a "_s + title};
    };
    // addRecord takes the MARC lines, then the leader, then the short display.
    addRecord(*z, book(u"B1"_s, u"Le jardin"_s), u"00000nam a2200000 i 4500"_s, u"Le jardin"_s);
    addRecord(*z, {u"001 S1"_s, u"245 10 $a Sonate"_s}, u"00000ncm a2200000 i 4500"_s, u"Sonate"_s);
    addRecord(*z, book(u"B2"_s, u"La ville"_s), u"00000nam a2200000 i 4500"_s, u"La ville"_s);
    main->ResultTree->ShowGrid();

    ASSERT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(textOf(model()->index(0, 0)), u"a matériel textuel (2)"_s);
    EXPECT_EQ(textOf(model()->index(1, 0)), u"c musique imprimée (1)"_s);
    // The heading is written into the entries themselves.
    EXPECT_EQ(z->GetRecord(0)->Author(), u"a matériel textuel"_s);

    // A rebuild finds the headings already there.
    main->ResultTree->ShowGrid();
    EXPECT_EQ(textOf(model()->index(0, 0)), u"a matériel textuel (2)"_s);
}

// Facets are switched on before any entry exists, so ShowGrid itself has to fill the facet
// window's lists.
TEST_F(ResultTree, AHiddenEntryIsNeitherShownNorCountedInTheFacets)
{
    PageWidget<QCheckBox>(&list(), u"cFilterResult"_s)->setChecked(true);
    EXPECT_TRUE(main->ui.aUsefilterResult->isChecked());
    TRecord &first = addEntry(*z, u"a"_s, u"Zola, Émile"_s, u"Un"_s);
    // Authors are separated by CRLF; the last line holds only a space and gives no facet value.
    first.setAuthors(u"Zola, Émile\r\nÉbert, Anne\r\n "_s);
    first.setYear(u"2009"_s);
    first.setEditionPlace(u"London"_s);
    TRecord &second = addEntry(*z, u"b"_s, u"Ébert, Anne"_s, u"Deux"_s);
    second.setAuthors(u"Ébert, Anne"_s);
    second.setYear(u"1991"_s);
    second.setSerie(u"Collection du Quai Gris"_s);
    // An edition place of only spaces is left out, so London is the only place listed.
    second.setEditionPlace(u"  "_s);
    TRecord &hidden = addEntry(*z, u"c"_s, u"Caché, Paul"_s, u"Trois"_s);
    hidden.setAuthors(u"Caché, Paul"_s);
    hidden.setYear(u"1850"_s);
    // visible false keeps the 1850 entry out of the tree and out of every facet list, yet
    // RecordCount below still counts it.
    hidden.visible = false;
    main->ResultTree->ShowGrid();

    // Walks every node with FirstNode and NextNode and counts the leaves; two leaves means the
    // hidden entry got no node.
    int nodes = 0;
    for (QModelIndex n = model()->FirstNode(); n.isValid(); n = model()->NextNode(n))
        nodes += model()->rowCount(n) == 0;
    EXPECT_EQ(nodes, 2);
    EXPECT_EQ(z->RecordCount, 3u);
    // Ébert comes before Zola, so the lists are not sorted by plain character code, where É comes
    // after Z.
    EXPECT_EQ(comboItems(TestAccess::Ui(*fFilterRecord).CFAuthor),
              (QStringList{u"Ébert, Anne"_s, u"Zola, Émile"_s}));
    EXPECT_EQ(comboItems(TestAccess::Ui(*fFilterRecord).CFYear),
              (QStringList{u"1991"_s, u"2009"_s}));
    EXPECT_EQ(comboItems(TestAccess::Ui(*fFilterRecord).CFSerie),
              QStringList{u"Collection du Quai Gris"_s});
    EXPECT_EQ(comboItems(TestAccess::Ui(*fFilterRecord).CFEdPlace), QStringList{u"London"_s});
    EXPECT_TRUE(main->ui.aFilterResult->isEnabled());

    // Facets off: the action that shows them goes off, the lists stay.
    main->ResultTree->aUsefilterResultExecute();
    EXPECT_FALSE(PageWidget<QCheckBox>(&list(), u"cFilterResult"_s)->isChecked());
    EXPECT_FALSE(main->ui.aFilterResult->isEnabled());
}

TEST_F(ResultTree, FacetsSwitchedOnOverShownResultsFillTheWindowThatFacetsOpens)
{
    TRecord &first = addEntry(*z, u"a"_s, u"Zola, Émile"_s, u"Un"_s);
    first.setAuthors(u"Zola, Émile"_s);
    first.setYear(u"2009"_s);
    TRecord &second = addEntry(*z, u"b"_s, u"Ébert, Anne"_s, u"Deux"_s);
    second.setAuthors(u"Ébert, Anne"_s);
    second.setEditionPlace(u"London"_s);
    main->ResultTree->ShowGrid();
    // BShowFacets stays off while facets are off; the join allows blank items and rules out only
    // text.
    EXPECT_FALSE(PageWidget<QPushButton>(&list(), u"BShowFacets"_s)->isEnabled());
    EXPECT_TRUE(comboItems(TestAccess::Ui(*fFilterRecord).CFAuthor).join(QString()).isEmpty());

    // Ticked after the list was built: the lists take the shown results at once,
    // and the option counts as one that the sort window shows as active.
    PageWidget<QCheckBox>(&list(), u"cFilterResult"_s)->click();
    EXPECT_EQ(comboItems(TestAccess::Ui(*fFilterRecord).CFAuthor),
              (QStringList{u"Ébert, Anne"_s, u"Zola, Émile"_s}));
    // Only the first entry has a year and only the second a place, so each of these lists holds
    // one value.
    EXPECT_EQ(comboItems(TestAccess::Ui(*fFilterRecord).CFYear), QStringList{u"2009"_s});
    EXPECT_EQ(comboItems(TestAccess::Ui(*fFilterRecord).CFEdPlace), QStringList{u"London"_s});
    EXPECT_TRUE(main->ui.aFilterResult->isEnabled());
    ASSERT_TRUE(PageWidget<QPushButton>(&list(), u"BShowFacets"_s)->isEnabled());
    // Facets on counts as a filter option: isFiltered turns true, status panel 2 shows the option
    // text, and both search-page buttons that remove the filter are enabled.
    EXPECT_TRUE(fFilter->isFiltered);
    EXPECT_EQ(main->StatusPanel(2), u"Filter/option on"_s);
    EXPECT_TRUE(search().BSuppressFilter->isEnabled());
    EXPECT_TRUE(search().BSRUSuppressFilter->isEnabled());

    bool opened = false;
    // The watcher is called for each modal dialog; dialogs other than the facets window are
    // ignored, and rejecting it ends its modal loop so that the click below returns.
    ModalWatcher modal([&](QDialog *dialog) {
        if (dialog != fFilterRecord)
            return;
        opened = true;
        saveScreenshot(dialog, u"facets-window"_s);
        dialog->reject();
    });
    PageWidget<QPushButton>(&list(), u"BShowFacets"_s)->click();
    EXPECT_TRUE(opened);

    // Off again, and nothing else set: the options are no longer active.
    PageWidget<QCheckBox>(&list(), u"cFilterResult"_s)->click();
    // With no other option set, unticking clears isFiltered and the status text and disables both
    // remove buttons.
    EXPECT_FALSE(fFilter->isFiltered);
    EXPECT_TRUE(main->StatusPanel(2).isEmpty());
    EXPECT_FALSE(search().BSuppressFilter->isEnabled());
    EXPECT_FALSE(search().BSRUSuppressFilter->isEnabled());
}

TEST_F(ResultTree, TheSortAndFilterActionOpensTheSortWindowBeforeASearch)
{
    // BFilter's default action is aFilter, so its click runs that action.
    EXPECT_EQ(search().BFilter->defaultAction(), main->ui.aFilter);
    EXPECT_EQ(main->ui.aFilter->toolTip(), u"Filtrer/trier avant la recherche"_s);
    bool opened = false;
    ModalWatcher modal([&](QDialog *dialog) {
        if (dialog != fFilter)
            return;
        opened = true;
        saveScreenshot(dialog, u"sort-and-filter-window"_s);
        // Typing 650 into eFilterfield before accepting gives the window a setting to apply and,
        // later, one for the remove button to clear.
        TestAccess::Ui(*fFilter).eFilterfield->setText(u"650"_s);
        dialog->accept();
    });
    search().BFilter->click();
    EXPECT_TRUE(opened);
    // Closing it applied what it holds.
    EXPECT_TRUE(fFilter->isFiltered);
    EXPECT_TRUE(search().BSuppressFilter->isEnabled());
    // BSuppressFilter clears the window's fields, 650 included.
    search().BSuppressFilter->click();
    EXPECT_TRUE(TestAccess::Ui(*fFilter).eFilterfield->text().isEmpty());
}

// A right click on the panel itself hides it; a left click on its list does not.
TEST_F(ResultTree, AClickOnTheAuthorityPanelPutsItAway)
{
    record().AdvTP->show();
    QTest::mouseClick(record().AdvTP, Qt::RightButton);
    EXPECT_TRUE(record().AdvTP->isHidden());
    // Its list takes its own clicks.
    record().AdvTP->show();
    // The click is sent to the viewport because that is the widget where an item view receives
    // mouse events.
    QTest::mouseClick(record().LBA->viewport(), Qt::LeftButton);
    EXPECT_FALSE(record().AdvTP->isHidden());
}

TEST_F(ResultTree, TheStatusBarCopiesTheSruAddressAndOnlyItsLeftClickResetsTheOptions)
{
    const QString url = u"http://127.0.0.1:7/sru?version=1.1&operation=searchRetrieve"_s;
    // Panel 3 holds a prefix before the address; both checks after aCopySRUURL compare with the
    // address alone, so only the part from http on is copied.
    main->SetStatusPanel(3, u"Packet 2 : "_s + url);
    search().cIndex->setChecked(true);
    QStatusBar *bar = main->ui.sBar;
    // With CustomContextMenu the bar raises a signal instead of a default menu on a right click,
    // and that click must leave cIndex ticked.
    ASSERT_EQ(bar->contextMenuPolicy(), Qt::CustomContextMenu);
    QTest::mouseClick(bar, Qt::RightButton);
    EXPECT_TRUE(search().cIndex->isChecked());
    main->ui.aCopySRUURL->trigger();
    EXPECT_EQ(record().MXML->toPlainText(), url);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_FALSE(search().cIndex->isChecked());
}

// The ISBN is read from the first 024 $a as a search of the record's sorted
// fields reads it (it stops at a greater tag), for a group head and its
// first child alike.
TEST_F(ResultTree, TheIsbnKeepsOnlyItsNumber)
{
    // isbn is set on the entry before ShowGrid, marc is its record text, and expected is the ISBN
    // read back afterwards.
    struct Case
    {
        const char *what;
        QString isbn;
        QString marc;
        QString expected;
    };
    // Example: the first 024 $a "9781234567897 (broché)." loses its parenthesised qualifier and
    // final stop, leaving the 13 digits. An ISBN already set takes precedence over a 024, a first
    // 024 without $a passes on to the next 024, and a 024 after 245 is not reached.
    const Case cases[] = {
        {"a 024 with a qualifier", QString(),
         u"001 X\r\n024 3  $a 9781234567897 (broché).\r\n245 10 $a T\r\n"_s, u"9781234567897"_s},
        {"a final full stop", u"2-07-036822-X."_s, u"001 X\r\n"_s, u"2-07-036822-X"_s},
        {"a qualifier", u"9782070368228 (pbk.)"_s, u"001 X\r\n"_s, u"9782070368228"_s},
        {"neither", QString(), u"001 X\r\n245 10 $a T\r\n"_s, QString()},
        {"an ISBN beside a 024", u"2-07-036822-X"_s, u"001 X\r\n024 3  $a 9781234567897\r\n"_s,
         u"2-07-036822-X"_s},
        {"a first 024 without $a", QString(),
         u"001 X\r\n024 7  $2 uri\r\n024 3  $a 9781234567897\r\n"_s, u"9781234567897"_s},
        {"lines ended by LF", QString(), u"001 X\n024 3  $a 9781234567897\n245 10 $a T"_s,
         u"9781234567897"_s},
        {"a 024 after a greater tag", QString(), u"245 10 $a T\r\n024 3  $a 9781234567897\r\n"_s,
         QString()},
    };
    // Each case runs twice: without an author the entry is a top-level leaf, with one it is the
    // only child of a group, so both kinds of node are checked.
    for (const QString &author : {QString(), u"Corvaz, Nils"_s}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (author.isEmpty() ? "" : ", a group head"));
            z->Clear();
            TRecord &entry = addEntry(*z, u"a"_s, author, u"T"_s, {}, c.marc);
            entry.setISBN(c.isbn);
            main->ResultTree->ShowGrid();
            const QModelIndex first = model()->index(0, 0);
            ASSERT_EQ(model()->rowCount(first), author.isEmpty() ? 0 : 1);
            // entryOf reads the entry behind the top node, which in the second pass is the group
            // head.
            EXPECT_EQ(entryOf(first).ISBN(), c.expected);
            EXPECT_EQ(z->GetRecord(0)->ISBN(), c.expected);
            // The MARC text is kept exactly as given; only the ISBN is rewritten.
            EXPECT_EQ(z->GetRecord(0)->MARC(), c.marc);
        }
    }
}

// A record of megabytes is listed without being decoded at each paint of
// its node: the node shows the head of its short display, its picture and
// ISBN come from its fields, the record page says that it is cut, and the
// list keeps its text as it was.
TEST_F(ResultTree, ARecordOfMegabytesIsListedByItsHeadAndKeptWhole)
{
    // 8 << 20 is 8,388,608, passed to longStringJson to make the large JSON.
    const QString json = QString::fromUtf8(hostile::longStringJson(8 << 20));
    TCustomNotice converted;
    QStringList lines =
        rtl::SplitListText(jsonrecord::JSONToMarc(converted, {json}, TDocumentService()));
    ASSERT_GT(lines.size(), 2);
    // The 024 goes second and the 773 last, so both have to be found across the whole large
    // record.
    lines.insert(1, u"024 3  $a 9781234567897 (broché)."_s);
    lines.append(u"773 1  $t Revue"_s);
    const QString marc = lines.join(u"\r\n"_s);
    TRecord &entry = addEntry(*z, u"a"_s, QString(), converted.title, converted.Leader(), marc);
    entry.setJSON(json);
    addEntry(*z, u"b"_s, QString(), u"La ville"_s, u"00000nam a2200000 i 4500"_s);

    main->ResultTree->ShowGrid();
    // grab() paints the window, which asks the nodes for their display data as a real paint would.
    main->grab();
    const QModelIndex node = model()->index(0, 0);
    // The node shows a head of 100 characters plus three dots, the same cut as in
    // ALongShortDisplayIsCutForTheTree.
    EXPECT_EQ(textOf(node), QString(100, u'x') + u"..."_s);
    // An article, current (so marked visited).
    EXPECT_EQ(node.data(TResultTreeModel::StateImageRole).toInt(), 24);
    EXPECT_EQ(z->GetRecord(0)->ISBN(), u"9781234567897"_s);

    main->aSelectNoticeExecute();
    EXPECT_TRUE(record().MemoX->toPlainText().contains(u"The record is cut: it has "_s));
    saveScreenshot(main, u"list-record-of-megabytes"_s);
    // Neither the MARC nor the JSON text is shortened in the list by the cut shown on the record
    // page.
    EXPECT_EQ(z->GetRecord(0)->MARC(), marc);
    EXPECT_EQ(z->GetRecord(0)->JSON(), json);
}

// The tree's first node shows its entry, a group's first child included,
// also when the list's first entry is hidden.
TEST_F(ResultTree, TheFirstNodeShowsItsEntry)
{
    // Entry a is hidden, so the first shown node is b1 inside the Corvaz group, and ActiveRecord
    // is b1's 1-based list position, 2.
    addEntry(*z, u"a"_s, QString(), u"Caché"_s).visible = false;
    addEntry(*z, u"b1"_s, u"Corvaz, Nils"_s, u"Le jardin des étoiles"_s);
    addEntry(*z, u"b2"_s, u"Corvaz, Nils"_s, u"La ville"_s);
    main->ResultTree->ShowGrid();
    EXPECT_EQ(z->ActiveRecord, 2);
    EXPECT_EQ(tree()->currentIndex(), model()->index(0, 0, model()->index(0, 0)));
    // lCount shows the current position over the total with the hidden entry counted: 2/3.
    EXPECT_EQ(PageWidget<QLabel>(&list(), u"lCount"_s)->text(), u"2/3"_s);
    EXPECT_EQ(PageWidget<QPlainTextEdit>(&list(), u"MISBD"_s)->toPlainText(),
              u"Corvaz, Nils\nLe jardin des étoiles"_s);
    EXPECT_TRUE(PageWidget<QPlainTextEdit>(&list(), u"MResultRec"_s)
                    ->toPlainText()
                    .contains(u"245 10 $a Le jardin des étoiles"_s));
}

// NodeText drops a trailing comma, and a trailing semicolon together with the space before it, but
// keeps an initial's full stop and shows a lone comma unchanged.
TEST(ResultTreeHeadings, AGroupShowsItsHeadingWithoutTheFieldsPunctuation)
{
    struct Case
    {
        QString author;
        QString text;
    };
    const Case cases[] = {
        {u"Corvaz, Maëlle,"_s, u"Corvaz, Maëlle (2)"_s},
        {u"Salvadé, Thaïs ;"_s, u"Salvadé, Thaïs (2)"_s},
        {u"Corvaz, N."_s, u"Corvaz, N. (2)"_s},
        {u"Corvaz, Nils"_s, u"Corvaz, Nils (2)"_s},
        {u","_s, u", (2)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.author.toStdString());
        TRecord entry;
        entry.setAuthor(c.author);
        // The second argument is the child count printed in parentheses.
        EXPECT_EQ(TResultTreeModel::NodeText(entry, 2), c.text);
    }
}

// An empty leader and an r type both give 7, the same as a book. A 773 1 with $t gives 14 on an
// a-type record, serial or not, while a c-type record keeps 9. A 773 0 with $t beside a 773 1 with
// only $g gives 7.
TEST(ResultTreeImages, FollowTheKindOfRecordAndTheVisits)
{
    struct Case
    {
        QString leader;
        QString marc;
        int image;
    };
    const Case cases[] = {
        {u"00000nam a2200000 i 4500"_s, {}, 7},
        {u"00000ncm a2200000 i 4500"_s, {}, 9},
        {u"00000ndm a2200000 i 4500"_s, {}, 9},
        {u"00000nem a2200000 i 4500"_s, {}, 12},
        {u"00000ngm a2200000 i 4500"_s, {}, 11},
        {u"00000nim a2200000 i 4500"_s, {}, 10},
        {u"00000njm a2200000 i 4500"_s, {}, 10},
        {u"00000nkm a2200000 i 4500"_s, {}, 13},
        {u"00000nmm a2200000 i 4500"_s, {}, 8},
        {u"00000nom a2200000 i 4500"_s, {}, 15},
        {u"00000ntm a2200000 i 4500"_s, {}, 14},
        {u"00000nrm a2200000 i 4500"_s, {}, 7},
        {u"00000nas a2200000 i 4500"_s, {}, 16},
        {QString(), {}, 7},
        {u"00000naa a2200000 i 4500"_s, u"773 1  $t Revue"_s, 14},
        {u"00000nca a2200000 i 4500"_s, u"773 1  $t Recueil"_s, 9},
        {u"00000nas a2200000 i 4500"_s, u"773 1  $t Revue"_s, 14},
        {u"00000naa a2200000 i 4500"_s, u"001 A\r\n245 10 $a T\r\n773 1  $t Revue\r\n"_s, 14},
        {u"00000naa a2200000 i 4500"_s, u"500    $a Voir 773 1  $t Revue"_s, 14},
        {u"00000naa a2200000 i 4500"_s, u"773 0  $t Revue\r\n773 1  $g 12"_s, 7},
        // Kept as UTF-16 in the list: a lone surrogate.
        {u"00000naa a2200000 i 4500"_s, u"245 10 $a "_s + QChar(0xD800) + u"\r\n773 1  $t R"_s, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.leader.toStdString());
        TRecord entry;
        entry.setLeader(c.leader);
        entry.setMARC(c.marc);
        // A child count of 0 makes the entry a leaf; the last two flags are the index-list flag
        // and the current flag, both off here.
        EXPECT_EQ(TResultTreeModel::StateImage(entry, 0, TSortType::byAuthor, false, false),
                  c.image);
        // Focused or clicked.
        EXPECT_EQ(TResultTreeModel::StateImage(entry, 0, TSortType::byAuthor, false, true),
                  c.image + 10);
        // An index list shows plain entries.
        EXPECT_EQ(TResultTreeModel::StateImage(entry, 0, TSortType::byAuthor, true, true), 7);
    }
    // For a group head with two children, BySite gives 31 when current and ByYear gives 32 when
    // not, while byTitle gives 0.
    TRecord group;
    EXPECT_EQ(TResultTreeModel::StateImage(group, 2, TSortType::BySite, false, true), 31);
    EXPECT_EQ(TResultTreeModel::StateImage(group, 2, TSortType::ByYear, false, false), 32);
    EXPECT_EQ(TResultTreeModel::StateImage(group, 2, TSortType::byTitle, false, false), 0);
}

// A serial starts at 16 and rises to 26 when clicked (16 plus the 10 added for the current node in
// ResultTreeImages), then keeps 26 after the focus moves away.
TEST_F(ResultTree, ASerialIsMarkedVisitedOnceClicked)
{
    addEntry(*z, u"a"_s, QString(), u"Un livre"_s, u"00000nam a2200000 i 4500"_s);
    addEntry(*z, u"b"_s, QString(), u"Une revue"_s, u"00000nas a2200000 i 4500"_s);
    main->ResultTree->ShowGrid();
    const QModelIndex serial = model()->index(1, 0);
    EXPECT_EQ(serial.data(TResultTreeModel::StateImageRole).toInt(), 16);

    // TTWClick is called by hand after the current index is set, in place of a user's click on the
    // tree.
    tree()->setCurrentIndex(serial);
    main->ResultTree->TTWClick();
    EXPECT_EQ(serial.data(TResultTreeModel::StateImageRole).toInt(), 26);
    tree()->setCurrentIndex(model()->index(0, 0));
    EXPECT_EQ(serial.data(TResultTreeModel::StateImageRole).toInt(), 26);
    // The picture number for the visited serial gives a real icon, not a null one.
    EXPECT_FALSE(serial.data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(ResultTree, ALongShortDisplayIsCutForTheTree)
{
    // Two short displays, 121 characters and exactly 120: only the longer is cut, to 100
    // characters plus three dots.
    const QString long121 = QString(120, u'x') + u'y';
    const QString long120 = QString(120, u'z');
    addEntry(*z, u"a"_s, QString(), long121);
    addEntry(*z, u"b"_s, QString(), long120);
    main->ResultTree->ShowGrid();
    EXPECT_EQ(textOf(model()->index(0, 0)), QString(100, u'x') + u"..."_s);
    EXPECT_EQ(textOf(model()->index(1, 0)), long120);
    // Only the display is cut.
    EXPECT_EQ(entryOf(model()->index(0, 0)).ISBD(), long121);
}
