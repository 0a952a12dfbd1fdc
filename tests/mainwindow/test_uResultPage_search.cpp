// The records of a real search over the demonstration catalogue (a Zebra
// server started here with resources/demo/records.mrc) shown in the result
// tree and the record panels, each record's text checked against what the
// server holds as zoomsh shows it. Screenshots of the list page and of the
// record page go to the build tree's screenshots/.

#include "MainWindowTest.h"

#include "support/CatalogueServers.h"

#include <QFile>
#include <QHash>
#include <QTextBrowser>

using namespace Qt::StringLiterals;
using namespace guitest;
using namespace testsupport;

namespace {

struct ServerRecord
{
    QString leader;
    QStringList fields;
};

// Every record a query finds, as zoomsh shows it (yaz's line form), by its
// 001.
QHash<QString, ServerRecord> serverRecords(int port, const QString &query)
{
    const ProgramResult r =
        runProgram(u"zoomsh"_s, {u"connect tcp:127.0.0.1:%1/Default"_s.arg(port),
                                 u"set preferredRecordSyntax usmarc"_s, u"search "_s + query,
                                 u"show 0 1000"_s, u"quit"_s});
    QHash<QString, ServerRecord> records;
    ServerRecord current;
    bool inRecord = false;
    const auto finish = [&] {
        for (const QString &field : std::as_const(current.fields))
            if (field.startsWith(u"001 "_s))
                records.insert(field.mid(4), current);
        current = {};
        inRecord = false;
    };
    for (const QString &line : QString::fromUtf8(r.out).split(u'\n')) {
        if (line.contains(u" database=Default syntax="_s)) {
            finish();
            continue;
        }
        if (line.isEmpty()) {
            if (inRecord)
                finish();
            continue;
        }
        if (current.leader.isEmpty() && line.size() == 24 && line.at(0).isDigit()) {
            current.leader = line;
            inRecord = true;
        } else if (inRecord) {
            current.fields << line;
        }
    }
    finish();
    return records;
}

} // namespace

class DemoCatalogueSearch : public MainWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        if (!haveProgram(u"zoomsh"_s)) {
            why = u"zoomsh is not installed"_s;
            return;
        }
        QFile records(QStringLiteral(HALVIK_SOURCE_DIR) + u"/resources/demo/records.mrc"_s);
        if (!records.open(QIODevice::ReadOnly)) {
            why = records.errorString();
            return;
        }
        server = new ZebraServer;
        if (!server->start(records.readAll(), u"utf-8"_s, &why))
            delete std::exchange(server, nullptr);
    }
    static void TearDownTestSuite() { delete std::exchange(server, nullptr); }

    void SetUp() override
    {
        if (!server)
            GTEST_SKIP() << why.toStdString();
        MainWindowTest::SetUp();
        for (TZones zone : {TZones::oResponsability, TZones::oAdr, TZones::oCollation,
                            TZones::oCollection, TZones::oISBN})
            z->DisplayOptions.insert(zone);
    }

    // The main component searches the catalogue, as a search of the site
    // does, and the tree is built.
    void search(const QString &query, TSortType order)
    {
        z->Host = u"127.0.0.1"_s;
        z->Port = server->port();
        z->Database = u"Default"_s;
        z->PreferredSyntax = u"usmarc"_s;
        z->Charset = TCharset::UTF8;
        z->HostName = u"DEMO"_s;
        z->QueryString = query;
        z->MaxRec = 1000;
        z->SortResult = order;
        main->SaveSortResult = order;
        ASSERT_EQ(z->Search(), 0) << z->ErrorMsg.toStdString();
        // The site's profile, for the panels, once the search is over.
        z->Notice->CfgTable()->LoadFromFile(QStringLiteral(HALVIK_SOURCE_DIR) +
                                            u"/resources/config/cfgDEMO.xml"_s);
        main->ShowGrid();
    }

    QList<QModelIndex> leaves() const
    {
        QList<QModelIndex> nodes;
        for (QModelIndex n = model()->FirstNode(); n.isValid(); n = model()->NextNode(n))
            if (model()->rowCount(n) == 0)
                nodes << n;
        return nodes;
    }

    static ZebraServer *server;
    static QString why;
};

ZebraServer *DemoCatalogueSearch::server = nullptr;
QString DemoCatalogueSearch::why;

TEST_F(DemoCatalogueSearch, EveryRecordFoundIsShownAsTheServerHoldsIt)
{
    const QString query = u"@attr 1=4 jardin"_s;
    const QHash<QString, ServerRecord> held = serverRecords(server->port(), query);
    ASSERT_FALSE(held.isEmpty());
    search(query, TSortType::byAuthor);

    const QList<QModelIndex> nodes = leaves();
    ASSERT_EQ(nodes.size(), held.size());
    EXPECT_EQ(z->RecordCount, quint32(held.size()));
    QSet<QString> seen;
    for (const QModelIndex &node : nodes) {
        tree()->setCurrentIndex(node);
        ASSERT_EQ(current(), node);
        const QStringList shown = list().MResultRec->toPlainText().split(u'\n');
        const QString id = shown.first().mid(4);
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(held.contains(id));
        seen.insert(id);
        EXPECT_EQ(shown, held.value(id).fields);
        EXPECT_EQ(record().LLeader->text(), held.value(id).leader);
        EXPECT_EQ(list().lCount->text(),
                  QString::number(dataOf(node).Index) + u'/' + QString::number(held.size()));
        // The grid holds the same fields, one a row.
        EXPECT_EQ(list().SG->rowCount(), shown.size() + 1);
        EXPECT_TRUE(list().MISBD->toPlainText().contains(dataOf(node).ISBD));
    }
    EXPECT_EQ(seen.size(), held.size());

    // The list page, every group open.
    main->ui.PControl->setCurrentWidget(main->ResultPage);
    tree()->setCurrentIndex(nodes.first());
    main->BDeployClick();
    saveScreenshot(main, u"result_tree_by_author"_s);

    // The record page: the record as HTML and as MARC text.
    main->aSelectNoticeExecute();
    const QString text = record().MemoX->toPlainText();
    EXPECT_EQ(text.split(u'\n'), held.value(text.split(u'\n').first().mid(4)).fields);
    EXPECT_TRUE(record().browser->toPlainText().contains(u"HLVDEMO"_s));
    saveScreenshot(main, u"record_html"_s);
    record().PRecord->setCurrentWidget(record().TText);
    saveScreenshot(main, u"record_text"_s);
}

TEST_F(DemoCatalogueSearch, TheDocumentOrderGroupsTheRecordsByKind)
{
    const QString query = u"@or @or @attr 1=4 jardin @attr 1=4 sonates @attr 1=4 lieder"_s;
    const QHash<QString, ServerRecord> held = serverRecords(server->port(), query);
    QHash<QChar, int> kinds;
    for (const ServerRecord &r : held)
        ++kinds[r.leader.at(6)];
    ASSERT_GE(kinds.size(), 2);
    search(query, TSortType::ByDocument);

    QHash<QChar, int> shown;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex group = model()->index(row, 0);
        const QString heading = dataOf(group).Author;
        const int item = TfMain::IndexOfCode(record().CType, heading.at(0));
        ASSERT_GE(item, 0) << heading.toStdString();
        EXPECT_EQ(heading, record().CType->itemText(item));
        EXPECT_EQ(textOf(group),
                  heading + u" ("_s + QString::number(model()->rowCount(group)) + u')');
        shown[heading.at(0)] = model()->rowCount(group);
    }
    EXPECT_EQ(shown, kinds);

    main->BDeployClick();
    saveScreenshot(main, u"result_tree_by_kind"_s);
}
