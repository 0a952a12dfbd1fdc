// The records of a real search over the demonstration catalogue (a Zebra
// server started here with resources/demo/records.mrc), launched from the
// search page of the started program, shown in the result tree and the
// record panels; each record's text is checked against what the server
// holds as zoomsh shows it. Screenshots of the list page and of the record
// page go to the build tree's screenshots/.

#include "MainWindowTest.h"
#include "SearchWindow.h"

#include "support/CatalogueServers.h"

#include <QFile>
#include <QHash>
#include <QTextBrowser>

using namespace Qt::StringLiterals;
using namespace guitest;
using namespace searchtest;
using namespace testsupport;

namespace {

// One record as zoomsh prints it: the 24-character leader, then every later non-empty line in
// print order. The tests compare these lines one for one with the record panels.
struct ServerRecord
{
    QString leader;
    QStringList fields;
};

// Every record a query finds, as zoomsh shows it (yaz's line form), by its
// 001.
QHash<QString, ServerRecord> serverRecords(int port, const QString &query)
{
    // Shows at most 1000 records, starting at position 0, in USMARC syntax. Whatever else zoomsh
    // prints (prompts, the hit count) is dropped by the parsing below because it comes before any
    // leader.
    const ProgramResult r =
        runProgram(u"zoomsh"_s, {u"connect tcp:127.0.0.1:%1/Default"_s.arg(port),
                                 u"set preferredRecordSyntax usmarc"_s, u"search "_s + query,
                                 u"show 0 1000"_s, u"quit"_s});
    QHash<QString, ServerRecord> records;
    ServerRecord current;
    bool inRecord = false;
    // The key is the text after the "001 " tag and blank, taken from the record's 001 line. A
    // record without a 001 line is dropped, and a second record with the same 001 replaces the
    // first. The reset lets the next leader start a fresh record.
    const auto finish = [&] {
        for (const QString &field : std::as_const(current.fields))
            if (field.startsWith(u"001 "_s))
                records.insert(field.mid(4), current);
        current = {};
        inRecord = false;
    };
    for (const QString &line : QString::fromUtf8(r.out).split(u'\n')) {
        // zoomsh prints a header line before each record, and it closes the record being read even
        // when no blank line came first.
        if (line.contains(u" database=Default syntax="_s)) {
            finish();
            continue;
        }
        // A blank line closes a record only once a leader has been read; blank lines outside a
        // record are skipped.
        if (line.isEmpty()) {
            if (inRecord)
                finish();
            continue;
        }
        // Only the first 24-character line starting with a digit counts as the leader. A later
        // line of the same shape in that record is kept as a field.
        if (current.leader.isEmpty() && line.size() == 24 && line.at(0).isDigit()) {
            current.leader = line;
            inRecord = true;
        } else if (inRecord) {
            current.fields << line;
        }
    }
    // Closes a last record that the output ends without a blank line after.
    finish();
    return records;
}

} // namespace

// One Zebra server and one started program serve every test of the suite. s_why carries the reason
// a test is skipped when either could not be set up.
class DemoCatalogueSearch : public ProgramSuite<DemoCatalogueSearch>
{
protected:
    // Each early return leaves a reason in s_why, and a failed start sets server back to null so
    // the teardown's delete does nothing. The program folder must list DEMO with the server's port
    // before the program starts, because the program reads its sites at start.
    static void SetUpTestSuite()
    {
        if (!haveProgram(u"zoomsh"_s)) {
            s_why = u"zoomsh is not installed"_s;
            return;
        }
        QFile records(QStringLiteral(HALVIK_SOURCE_DIR) + u"/resources/demo/records.mrc"_s);
        if (!records.open(QIODevice::ReadOnly)) {
            s_why = records.errorString();
            return;
        }
        server = new ZebraServer;
        if (!server->start(records.readAll(), u"utf-8"_s, &s_why)) {
            delete std::exchange(server, nullptr);
            return;
        }
        LayOutProgramFolder({{u"DEMO"_s, server->port()}});
        StartProgram();
    }
    static void TearDownTestSuite()
    {
        // The program is stopped before the server it talks to is deleted.
        StopProgram();
        delete std::exchange(server, nullptr);
    }

    void SetUp() override
    {
        ProgramSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every test starts from an empty page with only DEMO ticked, whatever the earlier test
        // left.
        ClearPage();
        Tick({u"DEMO"_s});
    }

    // Title words in the page's term edits, joined by "ou", in an order of
    // the page's sort list; the search is launched and handed over.
    void search(const QStringList &titles, TSortType order)
    {
        Ui::TSearchPage &page = Page();
        QLineEdit *edits[] = {page.eSearchString1, page.eSearchString2, page.eSearchString3};
        QComboBox *criteria[] = {page.cCrit1, page.cCrit2, page.cCrit3};
        // At most three titles, one per edit, each with the criterion found by its caption "Titre
        // (4)".
        for (int i = 0; i < titles.size(); ++i) {
            edits[i]->setText(titles.at(i));
            criteria[i]->setCurrentIndex(criteria[i]->findText(u"Titre (4)"_s));
        }
        // Both operators are set even when fewer than three terms are given.
        fMain->SearchPage->SetOperatorIndex(1, 1);
        fMain->SearchPage->SetOperatorIndex(2, 1);
        page.cbSort->setCurrentIndex(int(order));
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is emitted here for the page to take up the sort.
        Q_EMIT page.cbSort->activated(int(order));
        ASSERT_TRUE(Launch());
        // A launch that found records must have switched the page control to the result page.
        ASSERT_EQ(fMain->ui.PControl->currentWidget(), fMain->ResultPage);
    }

    static TResultTreeModel *model() { return fMain->ResultTree->TTWModel(); }
    static TResultTreeView *tree()
    {
        return PageWidget<TResultTreeView>(fMain->ResultPage, u"TTW"_s);
    }
    static TResultPage &list() { return *fMain->ResultPage; }
    static Ui::TRecordPage &record() { return TestAccess::Ui(*fMain->RecordPage); }
    static TMyRec &dataOf(const QModelIndex &node) { return *model()->Data(node); }
    static TRecord &entryOf(const QModelIndex &node) { return *model()->Entry(node); }

    // Walks the model in FirstNode/NextNode order and keeps the nodes with no children, which are
    // the records rather than their group headings.
    QList<QModelIndex> leaves() const
    {
        QList<QModelIndex> nodes;
        for (QModelIndex n = model()->FirstNode(); n.isValid(); n = model()->NextNode(n))
            if (model()->rowCount(n) == 0)
                nodes << n;
        return nodes;
    }

    static inline ZebraServer *server = nullptr;
};

TEST_F(DemoCatalogueSearch, EveryRecordFoundIsShownAsTheServerHoldsIt)
{
    // The same title search in PQF that the page builds from "Titre (4)" and the word typed.
    const QHash<QString, ServerRecord> held = serverRecords(server->port(), u"@attr 1=4 jardin"_s);
    ASSERT_FALSE(held.isEmpty());
    search({u"jardin"_s}, TSortType::byAuthor);
    TZ3950 &z = *fMain->Z3950;

    const QList<QModelIndex> nodes = leaves();
    // Grouping must neither lose nor repeat a record: one leaf for each record the server holds.
    ASSERT_EQ(nodes.size(), held.size());
    EXPECT_EQ(z.RecordCount, quint32(held.size()));
    EXPECT_TRUE(model()->rowCount(model()->index(0, 0)) > 0) << "grouped under authors";
    QSet<QString> seen;
    for (const QModelIndex &node : nodes) {
        tree()->setCurrentIndex(node);
        ASSERT_EQ(tree()->currentIndex(), node);
        // Selecting a leaf fills the record text panel. Its first line is the 001 field, and
        // mid(4) drops the tag and blank to give the key.
        const QStringList shown =
            PageWidget<QPlainTextEdit>(&list(), u"MResultRec"_s)->toPlainText().split(u'\n');
        const QString id = shown.first().mid(4);
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(held.contains(id));
        seen.insert(id);
        EXPECT_EQ(shown, held.value(id).fields);
        EXPECT_EQ(record().LLeader->text(), held.value(id).leader);
        // The counter reads the record's Index over the number of hits, for example 2/5 for the
        // second of five.
        EXPECT_EQ(PageWidget<QLabel>(&list(), u"lCount"_s)->text(),
                  QString::number(dataOf(node).Index) + u'/' + QString::number(held.size()));
        // The grid holds the same fields, one a row.
        EXPECT_EQ(PageWidget<QTableWidget>(&list(), u"SG"_s)->rowCount(), shown.size() + 1);
        EXPECT_TRUE(PageWidget<QPlainTextEdit>(&list(), u"MISBD"_s)
                        ->toPlainText()
                        .contains(rtl::SplitListText(entryOf(node).ISBD()).join(u'\n')));
    }
    // Keys were gathered in a set, so equal sizes prove each held record was shown once.
    EXPECT_EQ(seen.size(), held.size());

    // The list page, every group open.
    tree()->setCurrentIndex(nodes.first());
    fMain->ResultTree->BDeployClick();
    saveScreenshot(fMain, u"result_tree_by_author"_s);

    // The record page: the record as HTML and as MARC text.
    fMain->aSelectNoticeExecute();
    const QStringList text = record().MemoX->toPlainText().split(u'\n');
    EXPECT_EQ(text, held.value(text.first().mid(4)).fields);
    EXPECT_TRUE(record().browser->toPlainText().contains(u"HLVDEMO"_s));
    saveScreenshot(fMain, u"record_html"_s);
    record().PRecord->setCurrentWidget(record().TText);
    saveScreenshot(fMain, u"record_text"_s);
    // Puts the HTML tab back, so the next test finds the record page as it started.
    record().PRecord->setCurrentWidget(record().TabHTML);
}

TEST_F(DemoCatalogueSearch, TheDocumentOrderGroupsTheRecordsByKind)
{
    // The three title words joined by @or, as the page joins its three terms when both operators
    // are set to "ou" by search().
    const QHash<QString, ServerRecord> held = serverRecords(
        server->port(), u"@or @or @attr 1=4 jardin @attr 1=4 sonates @attr 1=4 lieder"_s);
    QHash<QChar, int> kinds;
    // Character 6 of a MARC leader is the type of record; the counts per type are what the groups
    // must show.
    for (const ServerRecord &r : held)
        ++kinds[r.leader.at(6)];
    // With a single kind, grouping by kind would prove nothing.
    ASSERT_GE(kinds.size(), 2);
    // Raises the record limit so that no hit of the three words is cut off before grouping.
    Page().eMaxRec->setValue(100);
    search({u"jardin"_s, u"sonates"_s, u"lieder"_s}, TSortType::ByDocument);

    QHash<QChar, int> shown;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex group = model()->index(row, 0);
        // A group's heading is its entry's Author(). The first character of the heading is the
        // type code looked up in the record page's type combo.
        const QString heading = entryOf(group).Author();
        const int item = TRecordPage::IndexOfCode(record().CType, heading.at(0));
        ASSERT_GE(item, 0) << heading.toStdString();
        EXPECT_EQ(heading, record().CType->itemText(item));
        // The label is the heading with its leaf count in parentheses, for example a heading over
        // 3 records followed by " (3)".
        EXPECT_EQ(group.data().toString(),
                  heading + u" ("_s + QString::number(model()->rowCount(group)) + u')');
        shown[heading.at(0)] = model()->rowCount(group);
    }
    EXPECT_EQ(shown, kinds);

    fMain->ResultTree->BDeployClick();
    saveScreenshot(fMain, u"result_tree_by_kind"_s);
}
