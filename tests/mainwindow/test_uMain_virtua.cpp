// Delivery to a library service: the endpoints of the local site's profile,
// MARCXML posted to Invenio and Alma on a local HTTP server, their answers,
// and what a refusal or a closed port leaves behind. The MARCXML sent is read
// back by xmllint and yaz-marcdump.

#include "MainWindowTest.h"

#include "mainwindow/RecordDisplay.h"

#include "dialogs/uConfig.h"
#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "mainwindow/Delivery.h"
#include "mainwindow/JsonPanel.h"
#include "platform/ClientDataSet.h"
#include "platform/ProgramFolder.h"
#include "platform/Vigenere.h"
#include "search/uZ3950compo_sru.h"
#include "support/HostileInputs.h"
#include "support/HttpTestServer.h"
#include "support/Screenshots.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace guitest;
using testsupport::haveProgram;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::HttpTestServer;
using testsupport::RecordingMessageSink;
using testsupport::runProgram;

namespace {

// SetUp puts this leader and these fields on the record page. The accented title lets yaz-marcdump
// check the UTF-8 of the MARCXML that is sent.
const QString kLeader = u"00000nam a2200000 a 4500"_s;
const QStringList kFields{u"001 x1"_s, u"100 1  $a Dupont, Jean"_s,
                          u"245 10 $a L'\u00E9t\u00E9 \u00E0 Gen\u00E8ve $c J. Dupont"_s,
                          u"650  0 $a Paris"_s};

// The profile table of the program folder with one row, "OVRA", whose
// VARIA_3 column holds the text given.
void writeProfile(const QString &varia3)
{
    // Builds a one-row table from XML, sets its VARIA_3 and saves it as halvik.cds in the program
    // folder. LoadUrls reads the local site's row from there.
    TClientDataSet table;
    table.SetXMLData(
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"HOSTNAME\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
        "<FIELD attrname=\"VARIA_3\" fieldtype=\"string.uni\" WIDTH=\"4000\"/></FIELDS><PARAMS/>"
        "</METADATA><ROWDATA><ROW HOSTNAME=\"OVRA\"/></ROWDATA></DATAPACKET>"_s);
    table.First();
    table.Edit();
    table.FieldByName(u"VARIA_3"_s).SetAsString(varia3);
    table.Post();
    table.SaveToFile(QDir(program::Folder()).filePath(u"halvik.cds"_s));
}

QString scrambled(const QString &key)
{
    // The key is stored scrambled, with the site name OVRA as the key. LoadUrls must give back
    // k-1, as the "key above the address" case expects.
    return vigenere::Encrypt(key, u"OVRA"_s);
}

// yaz-marcdump's line form of a MARCXML document: the leader, then the
// fields.
QStringList yazLines(const QByteArray &xml)
{
    // Reads MARCXML from standard input and writes one line for the leader and one for each field.
    // These lines are compared with kLeader and kFields.
    const auto yaz = runProgram(u"yaz-marcdump"_s,
                                {u"-i"_s, u"marcxml"_s, u"-o"_s, u"line"_s, u"/dev/stdin"_s}, xml);
    // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
    EXPECT_EQ(yaz.exitCode, 0) << yaz.err.toStdString();
    return QString::fromUtf8(yaz.out).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Each test starts from a shown main window, the language file loaded, and a local HTTP server.
// The local site is OVRA, whose profile posts to the server's bibs?key=@KEY@ with key k-1 and
// edits at edit/@BIBID@. Addresses the program would open are recorded instead of opened.
class Delivery : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The first showing's steps empty the record and turn the pages:
        // they end first.
        ASSERT_TRUE(showAndFinishStartUp(*main));
        TLanguageDispatcher::Instance().LoadFromFile(sourcePath(u"resources/halvik.sib"_s));
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        // Shell opens are caught into opened, so no browser starts and tests can check the edit
        // page's address.
        SetShellOpenHandler([this](const QUrl &url) { opened.append(url.toString()); });
        TestAccess::Ui(*fConfig).cAuthoritySite->clear();
        // The authority site list holds only OVRA, which is also the local site, so delivery has a
        // target.
        TestAccess::Ui(*fConfig).cAuthoritySite->addItem(u"OVRA"_s);
        z->LocalSite = u"OVRA"_s;
        writeProfile(u"ApiKey="_s + scrambled(u"k-1"_s) + u"\r\nPostURL="_s + server.baseUrl() +
                     u"bibs?key=@KEY@\r\nEditURL="_s + server.baseUrl() + u"edit/@BIBID@"_s);
        main->ui.PControl->setCurrentWidget(main->RecordPage);
        record().LLeader->setText(kLeader);
        record().MemoX->setPlainText(kFields.join(u'\n'));
    }
    void TearDown() override
    {
        // The handler captures this, so it is removed before the fixture goes away.
        SetShellOpenHandler({});
        MainWindowTest::TearDown();
    }

    void deliver(const QString &exeName)
    {
        z->Notice->ExeName = exeName;
        // Enabled first, because trigger does nothing on a disabled QAction.
        main->ui.aVirtua->setEnabled(true);
        main->ui.aVirtua->trigger();
    }

    HttpTestServer server;
    // Collects the messages the program reports, so tests can count and read them.
    RecordingMessageSink messages;
    ModalWatcher modal;
    QStringList opened;
};

TEST_F(Delivery, LoadUrlsReadsTheLocalSitesEndpoints)
{
    struct Case
    {
        const char *name;
        QString varia3;
        QString post, edit, key;
    };
    const QString k = scrambled(u"k-1"_s);
    // Cases are traced through LoadUrls. Key names match in any letter case, but "pOsT url" with a
    // space is ignored. PostURL is found even after other text in a line. ApiKey is read only at
    // the start of a line, and its unscrambled value replaces @KEY@; "x ApiKey=" leaves @KEY@ as
    // written. When a key appears twice, the later line wins.
    const Case cases[] = {
        {"mixed-case keys", u"pOsT url=no\r\npostUrl=https://h/b\r\nEditurl=https://h/e/@BIBID@"_s,
         u"https://h/b"_s, u"https://h/e/@BIBID@"_s, QString()},
        {"a key inside the line", u"# the service: PostURL=https://h/b?x=1"_s, u"https://h/b?x=1"_s,
         QString(), QString()},
        {"key above the address", u"ApiKey="_s + k + u"\r\nPostURL=https://h/b?key=@KEY@"_s,
         u"https://h/b?key=k-1"_s, QString(), u"k-1"_s},
        {"key not at the start", u"x ApiKey="_s + k + u"\r\nPostURL=https://h/b?key=@KEY@"_s,
         u"https://h/b?key=@KEY@"_s, QString(), QString()},
        {"the later line wins", u"PostURL=https://h/1\r\nPostURL=https://h/2"_s, u"https://h/2"_s,
         QString(), QString()},
    };
    z->Notice->ExeName = u"INVENIO"_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeProfile(c.varia3);
        // Each load replaces all three values. The second case's empty edit address shows that the
        // first case's value is not kept.
        main->Delivery->LoadUrls();
        EXPECT_EQ(main->SRU->ApiPOST, c.post);
        EXPECT_EQ(main->SRU->ApiEDIT, c.edit);
        EXPECT_EQ(main->SRU->ApiKey, c.key);
    }
    EXPECT_TRUE(messages.messages().isEmpty());

    // A local site the table lacks: said, and the endpoints stay.
    z->LocalSite = u"ELSEWHERE"_s;
    main->Delivery->LoadUrls();
    EXPECT_EQ(messages.messages(), QStringList{u"ELSEWHERE not found"_s});
    EXPECT_EQ(main->SRU->ApiPOST, u"https://h/2"_s);
}

TEST_F(Delivery, InvenioGetsTheRecordAndItsAnswerOpensTheEditPage)
{
    server.setHandler([](const HttpRequest &) {
        HttpReply reply = HttpReply::text(R"({"id": "rec/4711", "metadata": {"title": "x"}})",
                                          "application/json");
        reply.status = 201;
        reply.reason = "Created";
        return reply;
    });
    deliver(u"Invenio"_s);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequest sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path(), "/bibs");
    // For Invenio the unscrambled key is sent as the Authorization header.
    EXPECT_EQ(sent.header("Authorization"), "k-1");
    EXPECT_EQ(sent.header("Content-Type"), "application/marcxml+xml");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    // The xmllint and yaz-marcdump checks run only where those programs are installed.
    if (haveProgram(u"xmllint"_s)) {
        const auto lint = runProgram(u"xmllint"_s, {u"--noout"_s, u"-"_s}, sent.body);
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    }
    if (haveProgram(u"yaz-marcdump"_s)) {
        EXPECT_EQ(yazLines(sent.body), QStringList{kLeader} + kFields);
    }

    // The identifier goes into the edit page's address as one segment.
    EXPECT_EQ(z->Notice->BibID, u"rec/4711"_s);
    // The returned id rec/4711 fills @BIBID@ as rec%2F4711.
    EXPECT_EQ(opened, QStringList{server.baseUrl() + u"edit/rec%2F4711"_s});
    EXPECT_EQ(record().PRecord->currentWidget(), record().TabJSON);
    EXPECT_TRUE(record().MemoJSON->toPlainText().contains(u"\"rec/4711\""_s));
    // The short wait lets the page paint before the screenshot.
    QTest::qWait(50);
    testsupport::saveScreenshot(main, u"invenio-answer-json-page"_s);
}

// An answer of hundreds of thousands of values is shown cut, as the record
// views are, its tree made only as far as it is opened; the page keeps the
// whole answer for what it saves and converts.
TEST_F(Delivery, ALargeInvenioAnswerIsShownCutAndItsTreeMadeAsOpened)
{
    const QByteArray answer = hostile::manyObjectsAnswer(200000);
    server.setHandler([&answer](const HttpRequest &) {
        HttpReply reply = HttpReply::text(answer, "application/json");
        reply.status = 201;
        reply.reason = "Created";
        return reply;
    });
    deliver(u"Invenio"_s);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
    // The id is still taken from the large answer.
    EXPECT_EQ(z->Notice->BibID, u"rec/4711"_s);
    QPlainTextEdit *memo = record().MemoJSON;
    EXPECT_TRUE(recorddisplay::IsCut(memo));
    EXPECT_LT(memo->toPlainText().size(), answer.size());
    EXPECT_EQ(main->JsonPanel->JsonText(), QString::fromUtf8(answer));
    const QAbstractItemModel *tree = record().TTWJSON->model();
    const QModelIndex root = tree->index(0, 0);
    ASSERT_EQ(tree->rowCount(root), 2);
    const QModelIndex hits = tree->index(1, 0, root);
    EXPECT_EQ(hits.data().toString(), u"hits"_s);
    EXPECT_EQ(tree->rowCount(hits), 0);
    // Showing the page again keeps the tree of the whole answer.
    record().PRecord->setCurrentWidget(record().TabXML);
    record().PRecord->setCurrentWidget(record().TabJSON);
    EXPECT_EQ(record().TTWJSON->model()->rowCount(record().TTWJSON->model()->index(0, 0)), 2);
}

TEST_F(Delivery, ARefusedPostShowsTheAnswerButTakesNothingFromIt)
{
    server.setHandler([](const HttpRequest &) {
        return HttpReply::error(401, "Unauthorized", R"({"id": "9", "message": "bad key"})");
    });
    z->Notice->BibID = u"old"_s;
    deliver(u"INVENIO"_s);
    ASSERT_EQ(messages.messages().size(), 1);
    const QString message = messages.messages().first();
    EXPECT_TRUE(message.contains(u"401"_s)) << message.toStdString();
    // The message names the address with @KEY@ filled by ****, and never contains the key itself.
    EXPECT_TRUE(message.contains(u"\r\nTarget URL : "_s + server.baseUrl() + u"bibs?key=****"_s))
        << message.toStdString();
    EXPECT_FALSE(message.contains(u"k-1"_s));
    // The answer's text is shown in the JSON pane, but its id "9" is not taken: BibID stays "old"
    // and no edit page opens.
    EXPECT_TRUE(record().MemoJSON->toPlainText().contains(u"bad key"_s));
    EXPECT_EQ(z->Notice->BibID, u"old"_s);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Delivery, AClosedPortIsSaidAndTheRecordStays)
{
    HttpTestServer closed;
    ASSERT_TRUE(closed.start());
    const QString address = closed.baseUrl();
    // A server that was started and then stopped leaves an address where nothing listens.
    closed.stop();
    // This profile has no ApiKey and no @KEY@, so the message shows the address exactly as
    // written.
    writeProfile(u"PostURL="_s + address + u"bibs"_s);
    deliver(u"INVENIO"_s);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages().first().endsWith(u"Target URL : "_s + address + u"bibs"_s));
    EXPECT_EQ(record().MemoX->toPlainText(), kFields.join(u'\n'));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Delivery, AlmaGetsTheRecordInABibAndItsAnswerIsKept)
{
    // The answer echoes the key: masked wherever it is kept or shown.
    const QByteArray answer =
        "<?xml version=\"1.0\"?>\n<bib><mms_id>991</mms_id><link>https://h/b?key=k-1</link>"
        "<record><controlfield tag=\"&lt;?x\">a</controlfield></record></bib>\n";
    // The form expected wherever the answer is stored or shown: every k-1 replaced by ****.
    const QByteArray masked = QByteArray(answer).replace("k-1", "****");
    server.setHandler([answer](const HttpRequest &) { return HttpReply::text(answer); });
    // With FileName catalogueur.rec, the masked answer is saved as catalogueur.xml in the program
    // folder.
    z->Notice->FileName = u"catalogueur.rec"_s;
    deliver(u"ALMA"_s);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequest sent = server.requests().first();
    EXPECT_EQ(sent.header("Content-Type"), "application/xml; charset=utf-8");
    // Alma gets the key in the query string, not as an Authorization header.
    EXPECT_EQ(sent.header("Authorization"), QByteArray());
    EXPECT_EQ(sent.query().queryItemValue(u"key"_s), u"k-1"_s);
    if (haveProgram(u"xmllint"_s)) {
        const auto root =
            runProgram(u"xmllint"_s, {u"--xpath"_s, u"name(/*)"_s, u"-"_s}, sent.body);
        EXPECT_EQ(root.out.trimmed(), "bib") << root.err.toStdString();
        const auto records =
            runProgram(u"xmllint"_s, {u"--xpath"_s, u"count(/bib/record)"_s, u"-"_s}, sent.body);
        EXPECT_EQ(records.out.trimmed(), "1") << sent.body.toStdString();
        const auto field = runProgram(
            u"xmllint"_s,
            {u"--xpath"_s, u"string(/bib/record/datafield[@tag='650']/subfield)"_s, u"-"_s},
            sent.body);
        EXPECT_EQ(field.out.trimmed(), "Paris");
    }
    // The record is wrapped in a bib element, not in a collection.
    EXPECT_FALSE(sent.body.contains("collection"));
    const QString saved = QDir(program::Folder()).filePath(u"catalogueur.xml"_s);
    EXPECT_EQ(testsupport::readFile(saved), masked);
    // The record stays the cataloguer's; the answer is in the XML pane.
    EXPECT_EQ(record().MemoX->toPlainText(), kFields.join(u'\n'));
    EXPECT_EQ(record().PRecord->currentWidget(), record().TabXML);
    EXPECT_EQ(record().MXML->toPlainText(), QString::fromUtf8(masked));

    // Delivered again: the same record goes out, nothing of the answer.
    deliver(u"ALMA"_s);
    ASSERT_EQ(server.requests().size(), 2);
    // The second request's body equals the first's, so nothing from the answer went into the
    // record.
    EXPECT_EQ(server.requests().at(1).body, sent.body);
}

// A page that is not the service's JSON, answered with 200: said with its
// status and type, the key it echoes masked, and no earlier tree kept.
TEST_F(Delivery, AnInvenioAnswerThatIsNoJsonIsSaidWithItsStatusAndType)
{
    server.setHandler([](const HttpRequest &) {
        return HttpReply::text("<html><body>Login, key k-1</body></html>", "text/html");
    });
    record().MemoJSON->setPlainText(u"{\"old\": 1}"_s);
    main->JsonPanel->LoadJSON();
    // A tree built from earlier JSON, so the test can show that a non-JSON answer clears it.
    ASSERT_GT(record().TTWJSON->model()->rowCount(), 0);
    z->Notice->BibID = u"old"_s;
    deliver(u"INVENIO"_s);
    ASSERT_EQ(messages.messages().size(), 1) << messages.messages().join(u'|').toStdString();
    const QString message = messages.messages().first();
    EXPECT_TRUE(message.contains(u"200"_s) && message.contains(u"text/html"_s))
        << message.toStdString();
    EXPECT_FALSE(message.contains(u"k-1"_s));
    // The non-JSON page is shown as text, with the key it echoes masked.
    EXPECT_EQ(record().MemoJSON->toPlainText(), u"<html><body>Login, key ****</body></html>"_s);
    EXPECT_EQ(record().TTWJSON->model()->rowCount(), 0);
    EXPECT_EQ(z->Notice->BibID, u"old"_s);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Delivery, NothingIsSentWithoutAnAuthoritySite)
{
    TestAccess::Ui(*fConfig).cAuthoritySite->clear();
    // With the authority site list empty, a box asks for the target site and no request reaches
    // the server.
    deliver(u"INVENIO"_s);
    EXPECT_TRUE(modal.sawTextContaining(u"Veuillez renseigner le site cible"_s))
        << modal.texts().join(u'\n').toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}
