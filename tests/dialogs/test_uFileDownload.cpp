// The configuration-update window against python3's http.server: the files
// of the server's list fetched into the configuration folder, one grid row
// per file with its dates, "ok" only when nothing failed; and against a
// server of ours that holds an answer: each line shows as it comes.

#include "DialogTest.h"

#include "dialogs/uFileDownload.h"
#include "platform/Registry.h"
#include "search/uZ3950compo.h"
#include "support/CatalogueServers.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using testsupport::FileHttpServer;
using testsupport::RecordingMessageSink;
using testsupport::waitUntil;

namespace {

// Presses "Go" and waits for the download's end.
bool runUpdate(TfFileDownload &window)
{
    TestAccess::Ui(window).bGo->click();
    return waitUntil([&window] { return !window.Running(); }, testsupport::kHangMs);
}

} // namespace

namespace {

class UpdateWindow : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        if (!testsupport::haveProgram(u"python3"_s))
            GTEST_SKIP() << "python3 not installed";
        ASSERT_TRUE(QDir(root.path()).mkpath(u"server"_s));
        ASSERT_TRUE(QDir(root.path()).mkpath(u"cfg"_s));
        TRegistry().DeleteKey(QString::fromUtf16(TZ3950::UserSettingsKey));
        main.search.WebInitialize();
        main.search.CfgFilePath = cfg() + u'/';
        main.search.DownloadHttp.connectTimeoutMs = 2000;
        main.search.DownloadHttp.timeoutMs = 5000;
    }
    QString server(const QString &name = {}) const
    {
        return QDir(root.path()).filePath(u"server/"_s + name);
    }
    QString cfg(const QString &name = {}) const
    {
        return QDir(root.path()).filePath(u"cfg/"_s + name);
    }

    QTemporaryDir root;
};

} // namespace

TEST_F(UpdateWindow, FetchesTheListedFilesAndShowsTheirDates)
{
    testsupport::writeFile(server(u"filelist.txt"_s), "T_one.xml\r\nlatin.trl\r\n");
    testsupport::writeFile(server(u"T_one.xml"_s), "<script/>");
    testsupport::writeFile(server(u"latin.trl"_s), "a=b");
    FileHttpServer http(server());
    QString why;
    ASSERT_TRUE(http.start(&why)) << why.toStdString();
    // The window's server and folder are the ones used, not the saved ones,
    // which stay.
    const QString saved = u"http://127.0.0.1:%1/old/"_s.arg(testsupport::freeLoopbackPort());
    main.search.CfgURL = saved;
    main.search.CfgFilePath = root.path() + u"/elsewhere/"_s;

    TfFileDownload window(main, http.baseUrl(), cfg() + u'/');
    EXPECT_EQ(TestAccess::Ui(window).lSource->text(), http.baseUrl());
    window.show();
    RecordingMessageSink sink;
    ASSERT_TRUE(runUpdate(window));
    saveScreenshot(&window, u"configuration-update-window"_s);

    EXPECT_EQ(testsupport::readFile(cfg(u"T_one.xml"_s)), "<script/>");
    EXPECT_EQ(testsupport::readFile(cfg(u"latin.trl"_s)), "a=b");
    ASSERT_EQ(TestAccess::Ui(window).SG->rowCount(), 2);
    EXPECT_EQ(TestAccess::Ui(window).SG->item(0, 0)->text(), u"T_one.xml"_s);
    EXPECT_EQ(TestAccess::Ui(window).SG->item(1, 0)->text(), u"latin.trl"_s);
    // No local copy before: the local date is none, the server's is one.
    EXPECT_TRUE(TestAccess::Ui(window).SG->item(0, 1)->text().isEmpty());
    EXPECT_FALSE(TestAccess::Ui(window).SG->item(0, 2)->text().isEmpty());
    EXPECT_EQ(TestAccess::Ui(window).lFile->text(), u"latin.trl"_s);
    EXPECT_EQ(sink.messages(), QStringList{u"ok"_s});
    EXPECT_EQ(main.search.CfgURL, saved);
    EXPECT_EQ(main.search.CfgFilePath, root.path() + u"/elsewhere/"_s);
}

TEST_F(UpdateWindow, AServerThatCannotBeReachedGivesNoOk)
{
    main.search.CfgURL = u"http://127.0.0.1:%1/"_s.arg(testsupport::freeLoopbackPort());
    TfFileDownload window(main, main.search.CfgURL, main.search.CfgFilePath);
    RecordingMessageSink sink;
    ASSERT_TRUE(runUpdate(window));
    EXPECT_FALSE(sink.messages().contains(u"ok"_s)) << sink.messages().join(u'|').toStdString();
    EXPECT_EQ(TestAccess::Ui(window).SG->rowCount(), 0);
    EXPECT_TRUE(TestAccess::Ui(window).Memo->toPlainText().contains(u"Files: "_s))
        << TestAccess::Ui(window).Memo->toPlainText().toStdString();
}

TEST(UpdateMemo, LinesWithoutTabsArePassedOver)
{
    StandInMainWindow main;
    TfFileDownload window(main, {}, {});
    for (const QString &line :
         {u"Local date (GMT)\t\tRemote date (GMT)\tFileName"_s, u" "_s,
          u"2024-01-01 00:00:00\t2024-05-01 10:00:00\tcfgA.xml"_s, u"no tab here"_s})
        window.AddMemoLine(line);
    ASSERT_EQ(TestAccess::Ui(window).SG->rowCount(), 1);
    EXPECT_EQ(TestAccess::Ui(window).SG->item(0, 0)->text(), u"cfgA.xml"_s);
    EXPECT_EQ(TestAccess::Ui(window).SG->item(0, 1)->text(), u"2024-01-01 00:00:00"_s);
    EXPECT_EQ(TestAccess::Ui(window).SG->item(0, 2)->text(), u"2024-05-01 10:00:00"_s);
    EXPECT_EQ(TestAccess::Ui(window).Memo->toPlainText().count(u'\n'), 3);
}

// The server answers the second file only when the test lets it: by then
// the first file's line is in the memo and its row in the grid, and the
// window waits for the end (neither "OK" nor Escape closes it).
TEST_F(UpdateWindow, EachLineShowsAsItComes)
{
    testsupport::Gate second;
    testsupport::HttpTestServer http([&second](const testsupport::HttpRequest &request) {
        const QByteArray path = request.path();
        if (path == "/filelist.txt")
            return testsupport::HttpReply::text("T_one.xml\r\nT_two.xml\r\n", "text/plain");
        if (path == "/T_two.xml" && !second.wait())
            return testsupport::HttpReply::closed();
        if (path == "/T_one.xml" || path == "/T_two.xml") {
            testsupport::HttpReply reply = testsupport::HttpReply::text("<script/>");
            reply.headers.append("Last-Modified: Mon, 01 Jan 2024 10:00:00 GMT");
            return reply;
        }
        return testsupport::HttpReply::error(404, "Not Found");
    });
    QString why;
    ASSERT_TRUE(http.start(&why)) << why.toStdString();
    // Let go whatever happens below, so that the download can end.
    const auto release = qScopeGuard([&second] { second.open(); });

    TfFileDownload window(main, http.baseUrl(), cfg() + u'/');
    window.show();
    RecordingMessageSink sink;
    TestAccess::Ui(window).bGo->click();
    ASSERT_TRUE(waitUntil([&window] { return TestAccess::Ui(window).SG->rowCount() == 1; },
                          testsupport::kHangMs))
        << TestAccess::Ui(window).Memo->toPlainText().toStdString();
    EXPECT_TRUE(window.Running());
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(TestAccess::Ui(window).SG->item(0, 0)->text(), u"T_one.xml"_s);
    EXPECT_EQ(TestAccess::Ui(window).lFile->text(), u"T_one.xml"_s);
    EXPECT_TRUE(TestAccess::Ui(window).Memo->toPlainText().startsWith(u"Local date (GMT)"_s));
    EXPECT_FALSE(TestAccess::Ui(window).Memo->toPlainText().contains(u"T_two.xml"_s));
    EXPECT_FALSE(TestAccess::Ui(window).BOK->isEnabled());
    window.reject();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(sink.messages().isEmpty());

    second.open();
    ASSERT_TRUE(waitUntil([&window] { return !window.Running(); }, testsupport::kHangMs));
    ASSERT_EQ(TestAccess::Ui(window).SG->rowCount(), 2);
    EXPECT_EQ(TestAccess::Ui(window).SG->item(1, 0)->text(), u"T_two.xml"_s);
    EXPECT_EQ(testsupport::readFile(cfg(u"T_two.xml"_s)), "<script/>");
    EXPECT_EQ(sink.messages(), QStringList{u"ok"_s});
    EXPECT_TRUE(TestAccess::Ui(window).BOK->isEnabled());
}
