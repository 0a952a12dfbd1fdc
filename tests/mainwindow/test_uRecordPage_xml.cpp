// The record panel's JSON and XML pages: a JSON file as text, tree and node
// list; the current record as MARCXML (read back by yaz-marcdump), the tools
// on that text, a style sheet beside xsltproc; and "Surf" against a local
// HTTP server.

#include "MainWindowTest.h"

#include "dialogs/uBrowse.h"
#include "dialogs/uFindDLG.h"
#include "dialogs/uImportDlg.h"
#include "mainwindow/JsonPanel.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/XmlPanels.h"
#include "mainwindow/uSearchPage.h"
#include "record/UCustomNotice.h"
#include "search/uZ3950compo_sru.h"
#include "support/HostileInputs.h"
#include "support/HttpTestServer.h"
#include "support/Screenshots.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace guitest;
using testsupport::haveProgram;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::HttpTestServer;
using testsupport::RecordingMessageSink;
using testsupport::runProgram;
using testsupport::writeFile;

namespace {

const QString kRecord =
    u"001 x1\n100 1  $a Dupont, Jean\n245 10 $a Tom & Jerry <1> $c J. \u00C9mile\n"
    "650  0 $a Chats"_s;
const QString kPanelLeader = u"00000nam a2200000 a 4500"_s;

QString path(const QString &name)
{
    return QDir::current().absoluteFilePath(name);
}

} // namespace

class RecordPageXml : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        giveOvraProfile(*z);
        main->resize(1150, 780);
        main->show();
    }

    RecordingMessageSink messages;
    ModalWatcher modal;
};

TEST_F(RecordPageXml, AJsonFileGivesItsTreeNodeListAndXml)
{
    const QString file = path(u"doc.json"_s);
    writeFile(file, R"({"a":[1,2],"$ref":"x","u":"http:\/\/h\/p","e":"","first name":"<&"})");
    ASSERT_TRUE(main->JsonPanel->LoadJsonFromFile(file));
    auto *model = qobject_cast<QStandardItemModel *>(record().TTWJSON->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(0, 0);
    EXPECT_EQ(root.data().toString(), u"root"_s);
    EXPECT_EQ(model->rowCount(root), 5);
    const QModelIndex a = model->index(0, 0, root);
    EXPECT_EQ(model->rowCount(a), 2);
    record().TTWJSON->setCurrentIndex(model->index(1, 0, a));
    EXPECT_EQ(record().NodeLabel->text(), u"root.a[1]"_s);
    EXPECT_EQ(main->StatusPanel(3), u"2"_s);

    // Turning to the record page selects its entry, shown as HTML first.
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    QTest::qWait(50);
    record().PRecord->setCurrentWidget(record().TabJSON);
    QTest::qWait(50);
    EXPECT_EQ(record().PRecord->currentWidget(), record().TabJSON);
    testsupport::saveScreenshot(main, u"json-page"_s);

    // The node list goes to the clipboard; the page keeps its JSON.
    const QString json = record().MemoJSON->toPlainText();
    record().BJsonCopy->click();
    EXPECT_EQ(record().MemoJSON->toPlainText(), json);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(u"root.a[1] = 2"_s));

    record().BXML->click();
    const QString xml = record().MemoJSON->toPlainText();
    EXPECT_TRUE(xml.contains(u"<ref>x</ref>"_s)) << xml.toStdString();
    EXPECT_TRUE(xml.contains(u"<u>http://h/p</u>"_s));
    EXPECT_TRUE(xml.contains(u"<first_name>&lt;&amp;</first_name>"_s));
    EXPECT_FALSE(xml.contains(u"<e>"_s));
    if (haveProgram(u"xmllint"_s)) {
        const auto lint = runProgram(u"xmllint"_s, {u"--noout"_s, u"-"_s}, xml.toUtf8());
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    }
}

namespace {

// Rows the model holds now, at every level.
int rowsMade(const QAbstractItemModel *model, const QModelIndex &parent = {})
{
    int rows = model->rowCount(parent);
    for (int row = 0; row < model->rowCount(parent); ++row)
        rows += rowsMade(model, model->index(row, 0, parent));
    return rows;
}

} // namespace

// A document of 30,000 objects: the tree makes the rows of a node when it
// is expanded, at most 10,000 of them with a row that says how many more
// there are, and a node chosen in the list has its parents' rows made.
TEST_F(RecordPageXml, ALargeJsonTreeIsMadeAsItIsExpanded)
{
    QByteArray json = R"({"hits":[)";
    for (int i = 0; i < 30000; ++i)
        json += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) + R"(,"t":"x)" +
                QByteArray::number(i) + R"("})";
    json += "]}";
    const QString file = path(u"large.json"_s);
    writeFile(file, json);
    ASSERT_TRUE(main->JsonPanel->LoadJsonFromFile(file));
    auto *model = qobject_cast<QStandardItemModel *>(record().TTWJSON->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(0, 0);
    ASSERT_EQ(model->rowCount(root), 1);
    const QModelIndex hits = model->index(0, 0, root);
    EXPECT_EQ(hits.data().toString(), u"hits"_s);
    // Not opened: its 30,000 elements are not made yet.
    EXPECT_TRUE(model->hasChildren(hits));
    EXPECT_EQ(model->rowCount(hits), 0);
    EXPECT_LT(rowsMade(model), 10);

    record().TTWJSON->expand(hits);
    ASSERT_EQ(model->rowCount(hits), 10001);
    EXPECT_EQ(model->index(10000, 0, hits).data().toString(), u"(20000 more not shown)"_s);
    EXPECT_EQ(model->rowCount(model->index(5, 0, hits)), 0);

    // The list's entry of a member of an element not expanded yet.
    QComboBox *list = record().cbJsonNodes;
    const int entry = list->findText(u"root.hits[7].t = \"x7\""_s);
    ASSERT_GE(entry, 0);
    list->setCurrentIndex(entry);
    Q_EMIT list->activated(entry);
    EXPECT_EQ(record().NodeLabel->text(), u"root.hits[7].t"_s);
    EXPECT_EQ(main->StatusPanel(3), u"\"x7\""_s);
    EXPECT_LT(rowsMade(model), 10100);
    EXPECT_LE(list->count(), 20000);

    // "Expand" opens no level by half and stays within what is laid out at once.
    record().BExpand->click(); // collapses
    record().BExpand->click();
    EXPECT_LT(rowsMade(model), 10100);
    testsupport::saveScreenshot(main, u"json-large-tree"_s);
}

// A node of more values than a node shows: the last row says how many are
// left, and a value past them chosen in the list is still named with its
// value.
TEST_F(RecordPageXml, AValuePastTheRowsANodeShowsIsChosenFromTheList)
{
    QByteArray json = R"({"a":[)";
    for (int i = 0; i < 12000; ++i)
        json += (i ? "," : "") + QByteArray::number(i * 2);
    json += "]}";
    const QString file = path(u"wide.json"_s);
    writeFile(file, json);
    ASSERT_TRUE(main->JsonPanel->LoadJsonFromFile(file));
    const QAbstractItemModel *model = record().TTWJSON->model();
    const QModelIndex a = model->index(0, 0, model->index(0, 0));
    record().TTWJSON->expand(a);
    ASSERT_EQ(model->rowCount(a), 10001);
    EXPECT_EQ(model->index(9999, 1, a).data().toString(), u"19998"_s);
    // The row that says what is left names no value.
    record().TTWJSON->setCurrentIndex(model->index(9999, 0, a));
    EXPECT_EQ(record().NodeLabel->text(), u"root.a[9999]"_s);
    record().TTWJSON->setCurrentIndex(model->index(10000, 0, a));
    EXPECT_EQ(model->index(10000, 0, a).data().toString(), u"(2000 more not shown)"_s);
    EXPECT_EQ(record().NodeLabel->text(), u"root.a[9999]"_s);

    QComboBox *list = record().cbJsonNodes;
    const int entry = list->findText(u"root.a[10500] = 21000"_s);
    ASSERT_GE(entry, 0);
    Q_EMIT list->activated(entry);
    EXPECT_EQ(record().NodeLabel->text(), u"root.a[10500]"_s);
    EXPECT_EQ(main->StatusPanel(3), u"21000"_s);
}

// A file that is not JSON, or nests deeper than the reader goes, is refused
// with its name and the reason, and the page keeps what it showed; one level
// less is shown to its bottom.
TEST_F(RecordPageXml, AFileThatCannotBeReadIsRefusedAndThePageKept)
{
    const QString good = path(u"good.json"_s);
    writeFile(good, R"({"kept":1})");
    ASSERT_TRUE(main->JsonPanel->LoadJsonFromFile(good));
    const struct
    {
        const char *what;
        QByteArray text;
        QString reason;
    } cases[] = {
        {"a comma before the end", R"({"a":[1,2,]})", u"parse error at line 1, column 11"_s},
        {"a byte that is not UTF-8", "{\"a\":\"\xE9t\xE9\"}", u"parse error"_s},
        {"257 levels", hostile::nestedJson(257, true), u"nested deeper than 256 levels"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(u"bad.json"_s);
        writeFile(file, c.text);
        const qsizetype before = messages.messages().size();
        EXPECT_FALSE(main->JsonPanel->LoadJsonFromFile(file));
        ASSERT_EQ(messages.messages().size(), before + 1);
        const QString said = messages.messages().last();
        EXPECT_TRUE(said.startsWith(file + u": "_s)) << said.toStdString();
        EXPECT_TRUE(said.contains(c.reason)) << said.toStdString();
        EXPECT_EQ(record().MemoJSON->toPlainText(), uR"({"kept":1})"_s);
        EXPECT_EQ(record().cbJsonNodes->itemText(0), u"root.kept = 1"_s);
    }

    const QString deep = path(u"deep.json"_s);
    writeFile(deep, hostile::nestedJson(256, true));
    ASSERT_TRUE(main->JsonPanel->LoadJsonFromFile(deep));
    QString bottom = u"root"_s;
    for (int i = 0; i < 256; ++i)
        bottom += u".a"_s;
    QComboBox *list = record().cbJsonNodes;
    ASSERT_EQ(list->count(), 256);
    EXPECT_EQ(list->itemText(255), bottom + u" = 1"_s);
    Q_EMIT list->activated(255);
    EXPECT_EQ(record().NodeLabel->text(), bottom);
    EXPECT_EQ(main->StatusPanel(3), u"1"_s);
    record().BXML->click();
    EXPECT_TRUE(record().MemoJSON->toPlainText().contains(QString(256, u' ') + u"<a>1</a>"_s));
}

// A file longer than a record view is shown cut; what the page saves and
// converts is the whole file.
TEST_F(RecordPageXml, ALongFileIsShownCutAndConvertedWhole)
{
    const QByteArray json = hostile::manyObjectsAnswer(60000);
    ASSERT_GT(json.size(), TCustomNotice::MaxDisplayedText);
    const QString file = path(u"long.json"_s);
    writeFile(file, json);
    ASSERT_TRUE(main->JsonPanel->LoadJsonFromFile(file));
    QPlainTextEdit *memo = record().MemoJSON;
    EXPECT_TRUE(recorddisplay::IsCut(memo));
    EXPECT_LT(memo->toPlainText().size(), json.size());
    EXPECT_EQ(main->JsonPanel->JsonText(), QString::fromUtf8(json));
    const QAbstractItemModel *tree = record().TTWJSON->model();
    const QModelIndex root = tree->index(0, 0);
    ASSERT_EQ(tree->rowCount(root), 2);
    EXPECT_EQ(tree->index(0, 1, root).data().toString(), u"\"rec/4711\""_s);
    // Leaving the memo keeps the tree of the whole file.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(memo, &out);
    EXPECT_EQ(record().TTWJSON->model()->rowCount(record().TTWJSON->model()->index(0, 0)), 2);
    record().BJsonToMarc->click();
    EXPECT_EQ(main->SRU->JSON, QString::fromUtf8(json));
}

// The name column's header sorts: members by name whatever their case,
// array elements by their place; rows made later come sorted, and a node
// chosen in the list is still found.
TEST_F(RecordPageXml, TheTreeSortsByNameAndArraysKeepTheirOrder)
{
    const QString file = path(u"sort.json"_s);
    writeFile(file, R"({"b":1,"List":[{"z":1,"A":2},"y","x"],"a":{"c":3,"B":4}})");
    ASSERT_TRUE(main->JsonPanel->LoadJsonFromFile(file));
    auto *model = qobject_cast<QStandardItemModel *>(record().TTWJSON->model());
    ASSERT_NE(model, nullptr);
    const auto names = [model](const QModelIndex &parent) {
        QStringList out;
        for (int row = 0; row < model->rowCount(parent); ++row)
            out << model->index(row, 0, parent).data().toString();
        return out;
    };
    const QModelIndex root = model->index(0, 0);
    EXPECT_EQ(names(root), (QStringList{u"b"_s, u"List"_s, u"a"_s}));
    QHeaderView *header = record().TTWJSON->header();
    Q_EMIT header->sectionClicked(0);
    EXPECT_EQ(names(root), (QStringList{u"a"_s, u"b"_s, u"List"_s}));
    const QModelIndex list = model->index(2, 0, root);
    EXPECT_EQ(names(list), (QStringList{u"0"_s, u"1"_s, u"2"_s}));
    EXPECT_EQ(names(model->index(0, 0, list)), (QStringList{u"A"_s, u"z"_s}));
    Q_EMIT header->sectionClicked(0);
    EXPECT_EQ(names(root), (QStringList{u"List"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ(names(model->index(0, 0, root)), (QStringList{u"2"_s, u"1"_s, u"0"_s}));

    QComboBox *nodes = record().cbJsonNodes;
    const int entry = nodes->findText(u"root.a.B = 4"_s);
    ASSERT_GE(entry, 0);
    Q_EMIT nodes->activated(entry);
    EXPECT_EQ(record().NodeLabel->text(), u"root.a.B"_s);
    EXPECT_EQ(main->StatusPanel(3), u"4"_s);
}

// JSON typed into the memo becomes the tree when the memo is left; text that
// does not begin an object leaves the tree as it was.
TEST_F(RecordPageXml, JsonTypedIntoTheMemoBecomesTheTreeWhenTheMemoIsLeft)
{
    auto *model = qobject_cast<QStandardItemModel *>(record().TTWJSON->model());
    ASSERT_NE(model, nullptr);
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    record().PRecord->setCurrentWidget(record().TabJSON);
    QPlainTextEdit *memo = record().MemoJSON;
    memo->setPlainText(u"  {\"title\":\"Le jardin\",\"year\":1998}"_s);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(memo, &out);
    const QModelIndex root = model->index(0, 0);
    ASSERT_EQ(model->rowCount(root), 2);
    EXPECT_EQ(model->index(0, 0, root).data().toString(), u"title"_s);
    EXPECT_GE(record().cbJsonNodes->findText(u"root.year = 1998"_s), 0);

    memo->setPlainText(u"[1,2,3]"_s);
    QApplication::sendEvent(memo, &out);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 2);
}

TEST_F(RecordPageXml, TheRecordAsMarcXmlIsReadBackByYazAsTheText)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    QTest::qWait(50);
    record().MemoX->setPlainText(kRecord);
    record().LLeader->setText(kPanelLeader);
    main->XmlPanels->ConvertMarcToXML(true);
    const QString xml = record().MXML->toPlainText();
    ASSERT_TRUE(xml.contains(u"<marc:record"_s)) << xml.toStdString();
    const auto yaz =
        runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"marcxml"_s, u"-o"_s, u"line"_s, u"/dev/stdin"_s},
                   xml.toUtf8());
    ASSERT_EQ(yaz.exitCode, 0) << yaz.err.toStdString();
    QStringList lines = QString::fromUtf8(yaz.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), kPanelLeader);
    EXPECT_EQ(lines, kRecord.split(u'\n'));

    // The page shows it without prefixes; "Marc prefix |" puts them back,
    // and once more changes nothing.
    record().PRecord->setCurrentWidget(record().TabXML);
    QTest::qWait(50);
    const QString plain = record().MXML->toPlainText();
    EXPECT_FALSE(plain.contains(u"<marc:"_s));
    // Without the prefix the names stay in the MARC namespace, and yaz reads
    // the same record.
    const auto outside = runProgram(
        u"xmllint"_s,
        {u"--xpath"_s, u"count(//*[namespace-uri()!='http://www.loc.gov/MARC21/slim'])"_s, u"-"_s},
        plain.toUtf8());
    EXPECT_EQ(outside.out.trimmed(), "0") << outside.err.toStdString();
    const auto plainYaz =
        runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"marcxml"_s, u"-o"_s, u"line"_s, u"/dev/stdin"_s},
                   plain.toUtf8());
    EXPECT_EQ(plainYaz.out, yaz.out);
    testsupport::saveScreenshot(main, u"xml-tools"_s);
    record().AdvToolBarButton3->click();
    const QString prefixed = record().MXML->toPlainText();
    EXPECT_TRUE(prefixed.contains(u"<marc:record"_s) && prefixed.contains(u"</marc:subfield>"_s));
    EXPECT_TRUE(prefixed.contains(u"xmlns:marc=\"http://www.loc.gov/MARC21/slim\""_s));
    record().AdvToolBarButton3->click();
    EXPECT_EQ(record().MXML->toPlainText(), prefixed);
    record().AdvToolBarButton5->click();
    EXPECT_EQ(record().MXML->toPlainText(), plain);

    // "XML to MARC |" reads the document, declaration and collection
    // included.
    record().MXML->setPlainText(xml);
    record().AdvToolBarButton8->click();
    EXPECT_EQ(rtl::SplitListText(record().MXML->toPlainText()), kRecord.split(u'\n'));
}

TEST_F(RecordPageXml, AStyleSheetGivesWhatXsltprocGives)
{
    if (!haveProgram(u"xsltproc"_s))
        GTEST_SKIP() << "xsltproc is needed";
    const QString sheet = path(u"titles.xsl"_s);
    writeFile(sheet,
              R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
 xmlns:marc="http://www.loc.gov/MARC21/slim"><xsl:output method="xml" indent="yes"/>
<xsl:template match="/"><titles><xsl:for-each select="//marc:datafield[@tag='245']">
<title><xsl:value-of select="marc:subfield[@code='a']"/></title></xsl:for-each></titles>
</xsl:template></xsl:stylesheet>)");
    record().MemoX->setPlainText(kRecord);
    record().LLeader->setText(kPanelLeader);
    main->XmlPanels->ConvertMarcToXML(true);
    const QString source = path(u"source.xml"_s);
    writeFile(source, record().MXML->toPlainText().toUtf8());
    const auto expected = runProgram(u"xsltproc"_s, {sheet, source});
    ASSERT_EQ(expected.exitCode, 0) << expected.err.toStdString();

    Ui::TSearchPage &page = TestAccess::Ui(*main->SearchPage);
    page.MSource->clear();
    modal.setHandler([&](QDialog *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            files->selectFile(sheet);
            static_cast<QDialog *>(files)->accept();
            return;
        }
        dialog->accept();
    });
    record().bXSLApply->click();
    EXPECT_EQ(page.eStyleSheet->text(), sheet);
    // The same document; the declarations differ only in naming UTF-8.
    const auto body = [](const QString &text) {
        QStringList lines = text.trimmed().split(u'\n');
        if (!lines.isEmpty() && lines.first().startsWith(u"<?xml"_s))
            lines.removeFirst();
        return lines;
    };
    EXPECT_EQ(body(page.MOutPut->toPlainText()), body(QString::fromUtf8(expected.out)));
}

TEST_F(RecordPageXml, SurfFetchesMarcXmlAndRefusesWhatIsNotAWebAddress)
{
    HttpTestServer server([](const HttpRequest &request) {
        if (request.path() == "/record.xml")
            return HttpReply::text(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<record xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>00000nam a2200000 a "
                "4500</leader><controlfield tag=\"001\">s1</controlfield>"
                "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">Tom &amp; "
                "Jerry</subfield></datafield></record>");
        return HttpReply::text("<html><body>Hello</body></html>", "text/html");
    });
    ASSERT_TRUE(server.start());
    record().cSite->setCurrentText(u"OVRA"_s);
    TestAccess::Ui(*fBrowse).cInHLV->setChecked(true);

    const auto surf = [&](const QString &address) {
        TestAccess::Ui(*fBrowse).eURL->setText(address);
        main->XmlPanels->BSurfClick();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !main->XmlPanels->Surfing(); }));
    };
    surf(server.baseUrl() + u"record.xml"_s);
    ASSERT_EQ(z->RecordList.Count(), 1) << messages.messages().join(u'\n').toStdString();
    EXPECT_TRUE(z->GetRecord(0)->MARC().contains(u"$a Tom & Jerry"_s))
        << z->GetRecord(0)->MARC().toStdString();

    surf(server.baseUrl() + u"page.html"_s);
    EXPECT_TRUE(messages.messages().contains(u"Le format doit être du XML exclusivement"_s));
    const int asked = int(server.requests().size());
    for (const QString &address : {u"file:///etc/passwd"_s, u"javascript:alert(1)"_s}) {
        SCOPED_TRACE(address.toStdString());
        surf(address);
        EXPECT_TRUE(messages.messages().last().startsWith(u"Only http and https"_s));
    }
    EXPECT_EQ(server.requests().size(), asked);
}

TEST(BrowsePrompt, EnterClosesThePromptWithoutABreakAndTheValuesStay)
{
    TfBrowse prompt;
    prompt.show();
    TestAccess::Ui(prompt).eURL->setText(u"http://example.org/x"_s);
    TestAccess::Ui(prompt).cInHLV->setChecked(true);
    QTest::keyClick(TestAccess::Ui(prompt).eURL, Qt::Key_Return);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(TestAccess::Ui(prompt).eURL->text(), u"http://example.org/x"_s);
    prompt.show();
    EXPECT_TRUE(TestAccess::Ui(prompt).cInHLV->isChecked());
    testsupport::saveScreenshot(&prompt, u"browse-prompt"_s);
}

// "Chercher" (Ctrl+F7) finds in the JSON text from the cursor, down or up, as
// a whole word or not, with its case or not; a selected node's value is the
// text to find, and a miss is said in the window, the text untouched.
TEST_F(RecordPageXml, FindLooksForTheSelectedValueInTheJsonText)
{
    const QString file = path(u"find.json"_s);
    writeFile(file, R"({"t":"Chat","u":"chat noir","v":["Chat","chats"]})");
    ASSERT_TRUE(main->JsonPanel->LoadJsonFromFile(file));
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    record().PRecord->setCurrentWidget(record().TabJSON);
    EXPECT_EQ(record().BFind->defaultAction(), main->ui.aFind);
    ASSERT_TRUE(main->ui.aFind->isEnabled());

    auto *model = qobject_cast<QStandardItemModel *>(record().TTWJSON->model());
    ASSERT_NE(model, nullptr);
    record().TTWJSON->setCurrentIndex(model->index(0, 0, model->index(0, 0)));
    TfFindDLG *find = main->JsonPanel->FindDLG;
    EXPECT_EQ(TestAccess::Ui(*find).eFind->text(), u"\"Chat\""_s);

    EXPECT_EQ(main->ui.aFind->shortcut(), QKeySequence(u"Ctrl+F7"_s));
    record().BFind->click();
    ASSERT_TRUE(find->isVisible());
    testsupport::saveScreenshot(find, u"json-find"_s);

    QPlainTextEdit *memo = record().MemoJSON;
    const QString json = memo->toPlainText();
    struct Case
    {
        const char *what;
        QString text;
        bool wholeWord;
        bool matchCase;
        bool up;
        QStringList found; // the selected texts, in the order found
    } cases[] = {
        {"any case, down",
         u"chat"_s,
         false,
         false,
         false,
         {u"Chat"_s, u"chat"_s, u"Chat"_s, u"chat"_s}},
        {"its case", u"Chat"_s, false, true, false, {u"Chat"_s, u"Chat"_s}},
        {"whole words", u"chat"_s, true, false, false, {u"Chat"_s, u"chat"_s, u"Chat"_s}},
        {"up, whole words with their case", u"chats"_s, true, true, true, {u"chats"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTextCursor start(memo->document());
        if (c.up)
            start.movePosition(QTextCursor::End);
        memo->setTextCursor(start);
        TestAccess::Ui(*find).eFind->setText(c.text);
        TestAccess::Ui(*find).cWholeWord->setChecked(c.wholeWord);
        TestAccess::Ui(*find).cMatchCase->setChecked(c.matchCase);
        (c.up ? TestAccess::Ui(*find).rUp : TestAccess::Ui(*find).rDown)->setChecked(true);
        QStringList found;
        qsizetype last = c.up ? json.size() : -1;
        while (found.size() <= c.found.size()) {
            TestAccess::Ui(*find).BFindNext->click();
            if (!TestAccess::Ui(*find).LMessage->text().isEmpty())
                break;
            const QTextCursor hit = memo->textCursor();
            // Each match lies beyond the one before, in the direction asked.
            EXPECT_TRUE(c.up ? hit.selectionStart() < last : hit.selectionStart() > last);
            last = hit.selectionStart();
            found << hit.selectedText();
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(TestAccess::Ui(*find).LMessage->text(), u"Texte introuvable : "_s + c.text);
        EXPECT_EQ(memo->toPlainText(), json);
    }
    TestAccess::Ui(*find).eFind->clear();
    EXPECT_FALSE(TestAccess::Ui(*find).BFindNext->isEnabled());
    TestAccess::Ui(*find).BClose->click();
    EXPECT_FALSE(find->isVisible());
}
