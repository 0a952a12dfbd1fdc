// The result tree's nodes and the entries they show, as the windows change
// the result list: an entry deleted, duplicates removed, a new sort, the
// basket kept across a new search and shown, an import with "Fusionner", a
// batch lookup on a real catalogue (Zebra on 127.0.0.1), and a list changed
// under a tree that was not rebuilt. After each, every entry node, made
// current, shows its own record in the panels, and its text is that
// record's.

#include "MainWindowTest.h"

#include "dialogs/uFilter.h"
#include "dialogs/uHLISO.h"
#include "dialogs/uImportDlg.h"
#include "mainwindow/ResultActions.h"
#include "support/LookupCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>

#include <functional>

using namespace Qt::StringLiterals;
using namespace guitest;
using namespace testsupport;

namespace {

// One word of its title for each record, found in no other title.
const QHash<QString, QString> kTitleWord = {
    {u"A"_s, u"Jardin"_s},    {u"B"_s, u"Ville"_s},      {u"C"_s, u"Voyages"_s},
    {u"D"_s, u"Rivages"_s},   {u"X"_s, u"Autrefois"_s},  {u"r1"_s, u"Fleuve"_s},
    {u"r2"_s, u"Montagne"_s}, {u"quoted"_s, u"grand"_s}, {u"nana"_s, u"Nana"_s},
};

struct Book
{
    QString id;
    QString author;
};

QByteArray importFile(const QList<Book> &books)
{
    QString xml = u"<collection xmlns=\"http://www.loc.gov/MARC21/slim\">"_s;
    for (const Book &b : books)
        xml += u"<record><leader>00000nam  2200000 a 4500</leader>"
               "<controlfield tag=\"001\">%1</controlfield>"
               "<datafield tag=\"100\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">%2</subfield>"
               "</datafield><datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">"
               "%3</subfield></datafield></record>"_s.arg(b.id, b.author, kTitleWord.value(b.id));
    return (xml + u"</collection>"_s).toUtf8();
}

class TreeEntries : public MainWindowTest
{
protected:
    static void SetUpTestSuite() { s_zebra = startLookupCatalogue(&s_why).release(); }
    static void TearDownTestSuite() { delete std::exchange(s_zebra, nullptr); }

    void SetUp() override
    {
        MainWindowTest::SetUp();
        main->ResultActions->aEmptyCaddyExecute();
        search({{u"A"_s, u"Corvaz, Nils"_s},
                {u"B"_s, u"Salvadé, Thaïs"_s},
                {u"C"_s, u"Aubert, Jean"_s}});
    }

    // The results of a search: the list replaced and shown.
    void search(const QList<Book> &books)
    {
        z->Clear();
        for (const Book &b : books)
            add(b);
        main->ResultTree->ShowGrid();
    }
    void add(const Book &b)
    {
        const QString title = kTitleWord.value(b.id);
        addRecord(*z, {u"001 "_s + b.id, u"100 1  $a "_s + b.author, u"245 10 $a "_s + title},
                  kBook, title + u" / "_s + b.author);
    }
    QModelIndex nodeOf(const QString &id) const
    {
        for (QModelIndex node = model()->FirstNode(); node.isValid();
             node = model()->NextNode(node))
            if (model()->rowCount(node) == 0 && model()->Entry(node) &&
                model()->Entry(node)->BibID() == id)
                return node;
        return {};
    }
    void focus(const QString &id)
    {
        const QModelIndex node = nodeOf(id);
        ASSERT_TRUE(node.isValid()) << id.toStdString();
        tree()->setCurrentIndex(node);
    }
    // The 001 of the record that the field grid shows.
    QString shownId() const
    {
        for (int row = 1; row < PageWidget<QTableWidget>(&list(), u"SG"_s)->rowCount(); ++row)
            if (cell(row, 1) == u"001"_s)
                return rtl::Trim(cell(row, 2) + cell(row, 3) + cell(row, 4));
        return {};
    }
    // Each entry node in tree order made current: the panels show its own
    // record, the current entry is that record's, and the node's text is
    // the record's; the records so shown, in tree order.
    QStringList shownRecords()
    {
        QStringList ids;
        for (QModelIndex node = model()->FirstNode(); node.isValid();
             node = model()->NextNode(node)) {
            if (model()->rowCount(node) > 0)
                continue;
            tree()->setCurrentIndex(node);
            const QString id = shownId();
            ids << id;
            SCOPED_TRACE(id.toStdString());
            EXPECT_FALSE(kTitleWord.value(id).isEmpty());
            EXPECT_TRUE(textOf(node).contains(kTitleWord.value(id))) << textOf(node).toStdString();
            const TRecord *current = z->GetRecord(z->ActiveRecord - 1);
            EXPECT_TRUE(current && current->BibID() == id);
            EXPECT_EQ(model()->Entry(node), current);
        }
        return ids;
    }

    static inline ZebraServer *s_zebra = nullptr;
    static inline QString s_why;
};

TEST_F(TreeEntries, EveryWindowThatChangesTheListLeavesEachNodeOnItsOwnRecord)
{
    QTemporaryDir folder;
    const struct
    {
        const char *name;
        std::function<void()> change;
        QStringList shown; // in tree order: groups of authors, in list order
    } cases[] = {
        {"an entry deleted",
         [&] {
             focus(u"A"_s);
             main->ui.aDeleteRecord->trigger();
         },
         {u"C"_s, u"B"_s}},
        {"duplicates removed",
         [&] {
             add({u"A"_s, u"Corvaz, Nils"_s});
             add({u"D"_s, u"Berset, Léa"_s});
             add({u"A"_s, u"Corvaz, Nils"_s});
             main->ResultTree->ShowGrid();
             ASSERT_EQ(z->RecordList.Count(), 6);
             PageWidget<QPushButton>(&list(), u"BDouble"_s)->click();
         },
         {u"C"_s, u"D"_s, u"A"_s, u"B"_s}},
        {"sorted again by title",
         [&] {
             fFilter->show();
             fFilter->SetSortIndex(int(TSortType::byTitle));
             TestAccess::Ui(*fFilter).BNewSort->click();
         },
         {u"A"_s, u"B"_s, u"C"_s}},
        {"the basket kept across a new search and shown",
         [&] {
             focus(u"B"_s);
             main->ui.aAddToCaddy->trigger();
             focus(u"C"_s);
             main->ui.aAddToCaddy->trigger();
             search({{u"X"_s, u"Morel, Luc"_s}, {u"D"_s, u"Berset, Léa"_s}});
             main->ui.aDisplayCaddy->trigger();
         },
         {u"C"_s, u"B"_s}},
        {"a basket entry deleted from the results, then the basket shown",
         [&] {
             focus(u"A"_s);
             main->ui.aAddToCaddy->trigger();
             main->ui.aDeleteRecord->trigger();
             ASSERT_FALSE(nodeOf(u"A"_s).isValid());
             main->ui.aDisplayCaddy->trigger();
         },
         {u"A"_s}},
        {"an import with Fusionner",
         [&] {
             giveOvraProfile(*z);
             const QString path = folder.filePath(u"more.xml"_s);
             writeFile(path,
                       importFile({{u"r1"_s, u"Bovet, Anne"_s}, {u"r2"_s, u"Zurcher, Paul"_s}}));
             TfImportDLG *dlg = fImportDLG;
             dlg->show();
             TestAccess::Ui(*dlg).cFusion->setChecked(true);
             TestAccess::Ui(*dlg).eLimit->setValue(0);
             TestAccess::Ui(*dlg).MManyFiles->clear();
             TestAccess::Ui(*dlg).eFileName->setText(path);
             dlg->SetFormat(TfImportDLG::XmlUtf8);
             TestAccess::Ui(*dlg).bImport->click();
             dlg->close();
         },
         {u"C"_s, u"r1"_s, u"A"_s, u"B"_s, u"r2"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessageSink messages;
        ModalWatcher modal;
        ASSERT_EQ(shownRecords(), (QStringList{u"C"_s, u"A"_s, u"B"_s}));
        c.change();
        QCoreApplication::processEvents();
        EXPECT_EQ(shownRecords(), c.shown);
        TearDown();
        SetUp();
    }
}

TEST_F(TreeEntries, ABatchLookupLeavesEachNodeOnItsOwnRecord)
{
    if (!s_zebra)
        GTEST_FAIL() << s_why.toStdString();
    *z->Notice->CfgTable() = lookupSiteTable({LookupSite::z3950(u"ZEBRA"_s, s_zebra->port())});
    new QListWidgetItem(u"ZEBRA"_s, PageWidget<QListWidget>(main->SearchPage, u"lbSiteMain"_s));
    RecordingMessageSink messages;
    TFHLISO lookup(main->ForDialogs());
    lookup.show();
    TestAccess::Ui(lookup).CBSite->setCurrentText(u"ZEBRA"_s);
    lookup.CBSiteClick();
    TestAccess::Ui(lookup).CIndex->setCurrentIndex(
        TestAccess::Ui(lookup).CIndex->findText(u"(1003)"_s, Qt::MatchEndsWith));
    TestAccess::Ui(lookup).M->setPlainText(u"Martin, Paul\n"_s);
    bool ended = false;
    QObject::connect(&lookup, &TFHLISO::lookupEnded, &lookup, [&] { ended = true; });
    TestAccess::Ui(lookup).BFind->click();
    QElapsedTimer t;
    t.start();
    while (!ended && t.elapsed() < kHangMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(ended);
    ASSERT_GE(z->RecordList.Count(), 1);
    TestAccess::Ui(lookup).BGrid->click();
    EXPECT_EQ(shownRecords(), QStringList{u"quoted"_s});
}

// Nodes of a tree not rebuilt since the list changed: each shows its own
// entry wherever it went in the list, or nothing once it left the list; a
// node made current shows its own record.
TEST_F(TreeEntries, ANodeFollowsItsEntryInAListChangedUnderTheTree)
{
    const QModelIndex a = nodeOf(u"A"_s);
    const QModelIndex b = nodeOf(u"B"_s);
    const QModelIndex c = nodeOf(u"C"_s);
    const QString bText = textOf(b);
    const QString cText = textOf(c);
    // A removed, then two entries that sort before the others: every place
    // in the list changes.
    z->DelRecord(z->RecordList.IndexOf(model()->Entry(a)->Serial()));
    add({u"X"_s, u"Abel, Marc"_s});
    add({u"D"_s, u"Abel, Marc"_s});
    EXPECT_EQ(model()->Entry(a), nullptr);
    EXPECT_EQ(model()->EntryNumber(a), 0);
    EXPECT_EQ(textOf(a), QString());
    EXPECT_EQ(textOf(b), bText);
    EXPECT_EQ(textOf(c), cText);
    EXPECT_EQ(model()->Entry(b)->BibID(), u"B"_s);
    EXPECT_EQ(z->GetRecord(model()->EntryNumber(b) - 1)->BibID(), u"B"_s);

    tree()->setCurrentIndex(b);
    EXPECT_EQ(shownId(), u"B"_s);
    tree()->setCurrentIndex(c);
    EXPECT_EQ(shownId(), u"C"_s);
    // A node whose entry went shows nothing new.
    tree()->setCurrentIndex(a);
    EXPECT_EQ(shownId(), u"C"_s);

    // Sorted again without a rebuild: the nodes stay on their entries.
    z->SortResult = TSortType::byTitle;
    z->SortListAgain();
    EXPECT_EQ(model()->Entry(b)->BibID(), u"B"_s);
    EXPECT_EQ(model()->Entry(c)->BibID(), u"C"_s);
    // Emptied and filled again: no node reaches an entry of the new list.
    search({{u"A"_s, u"Corvaz, Nils"_s}});
    z->Clear();
    add({u"B"_s, u"Salvadé, Thaïs"_s});
    for (QModelIndex node = model()->FirstNode(); node.isValid(); node = model()->NextNode(node))
        EXPECT_EQ(model()->Entry(node), nullptr);
}

// The basket is a selection of the list's entries: it holds them, not
// copies, keeps them when the results go, and gives up none of the list's
// when it is emptied.
TEST_F(TreeEntries, TheBasketHoldsTheEntriesThemselves)
{
    focus(u"B"_s);
    TRecord *chosen = model()->Entry(current());
    main->ui.aAddToCaddy->trigger();
    ASSERT_EQ(main->Z_CADDY->RecordList.Count(), 1);
    EXPECT_EQ(main->Z_CADDY->RecordList.Objects(0), chosen);

    // The basket sees what is done to the entry in the list.
    chosen->setISBD(u"Ville / changed"_s);
    EXPECT_EQ(main->Z_CADDY->RecordList.Objects(0)->ISBD(), u"Ville / changed"_s);

    // A new search: the entry lives on in the basket, and shown it is the
    // same entry again.
    const quint64 serial = chosen->Serial();
    search({{u"X"_s, u"Morel, Luc"_s}});
    EXPECT_EQ(main->Z_CADDY->RecordList.Objects(0)->Serial(), serial);
    main->ui.aDisplayCaddy->trigger();
    ASSERT_EQ(z->RecordList.Count(), 1);
    EXPECT_EQ(z->RecordList.Objects(0)->Serial(), serial);
    EXPECT_EQ(textOf(nodeOf(u"B"_s)), u"Ville / changed"_s);

    // Chosen twice, an entry shows twice, each line with an entry of its own.
    focus(u"B"_s);
    main->ui.aAddToCaddy->trigger();
    main->ui.aDisplayCaddy->trigger();
    ASSERT_EQ(z->RecordList.Count(), 2);
    EXPECT_NE(z->RecordList.Objects(0), z->RecordList.Objects(1));
    EXPECT_EQ(shownRecords(), (QStringList{u"B"_s, u"B"_s}));

    // Emptied, the basket leaves the results their entries.
    main->ui.aEmptyCaddy->trigger();
    EXPECT_EQ(main->Z_CADDY->RecordList.Count(), 0);
    EXPECT_EQ(shownRecords(), (QStringList{u"B"_s, u"B"_s}));
}

} // namespace
