// The version check of the first showing, against a local HTTP server: the
// update window for another version, nothing for this one, a message for an
// unreachable site, and a start-up that never waits for the answer.

#include "GuiTestSupport.h"

#include "gui/ShellOpen.h"
#include "mainwindow/uDownLoadVersion.h"
#include "platform/IniFile.h"
#include "support/CatalogueServers.h"
#include "support/HttpTestServer.h"

#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace guitest;
using testsupport::Gate;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::HttpTestServer;

namespace {

void setWebSite(const QString &address)
{
    // The check fetches version/version.txt under this address: with baseUrl + "halvik" the
    // request path is /halvik/version/version.txt.
    TIniFile(TZ3950::GetIniFile(u".ini"_s)).WriteString(u"URL"_s, u"WebSite"_s, address);
}

// Counts the answers of the check from the window's creation on.
void countChecks(int &count)
{
    // The lambda holds count by reference; each test declares its counter before the
    // StartedProgram, so it outlives the window and the connection.
    QObject::connect(fMain, &TfMain::versionChecked, [&count] { ++count; });
}

TFUpdateVersion *updateWindow()
{
    // Null both with no window and with no update window; findChild searches all descendants.
    return fMain ? fMain->findChild<TFUpdateVersion *>() : nullptr;
}

// A returning user: what the start shows is the check's alone.
class VersionCheck : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        settingsOfAReturningUser();
    }
};

} // namespace

TEST_F(VersionCheck, TheSameVersionShowsNothingAnotherOneTheUpdateWindow)
{
    // The body is trimmed before comparison, so " 4.6\r\n" matches the running version, and
    // "\r\n4.10 \n" becomes "4.10", another version.
    const struct
    {
        QByteArray body;
        bool update;
    } cases[] = {{" 4.6\r\n", false}, {"4.6", false}, {"4.7", true}, {"\r\n4.10 \n", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // A new server per case, so requests() holds this case's single request only.
        HttpTestServer server(
            [&](const HttpRequest &) { return HttpReply::text(c.body, "text/plain"); });
        ASSERT_TRUE(server.start());
        // SetUp runs once per test, so each case lays out the folder and settings again itself.
        layOutProgramFolder();
        settingsOfAReturningUser();
        setWebSite(server.baseUrl() + u"halvik"_s);
        int checked = 0;
        StartedProgram program({}, [&] { countChecks(checked); });
        ASSERT_TRUE(program.started());
        // Waits for the answer signal rather than a fixed delay, then checks the server's log.
        ASSERT_TRUE(waitUntil([&] { return checked == 1; }));

        const QList<HttpRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().path(), "/halvik/version/version.txt");
        EXPECT_TRUE(requests.first().header("User-Agent").startsWith("Mozilla/5.0"));
        EXPECT_TRUE(modal().seen().isEmpty());
        TFUpdateVersion *update = updateWindow();
        // An update window may exist but be hidden; only a visible one counts.
        EXPECT_EQ(update != nullptr && update->isVisible(), c.update);
        if (update) {
            EXPECT_EQ(update->windowTitle(), u"Mise à jour d'HLV"_s);
            EXPECT_EQ(TestAccess::Ui(*update).LVersion->text(),
                      u"Nouvelle version disponible : "_s + QString::fromLatin1(c.body).trimmed());
            EXPECT_TRUE(TestAccess::Ui(*update).LDownload->text().endsWith(server.baseUrl() +
                                                                           u"halvik/version/"_s));
            QList<QUrl> opened;
            // Records the URLs instead of opening them, and is cleared before `opened` leaves
            // scope.
            SetShellOpenHandler([&](const QUrl &url) { opened << url; });
            QTest::mouseDClick(TestAccess::Ui(*update).LHistory, Qt::LeftButton);
            // History is clicked first, so the expected list has version_history.htm before the
            // download folder.
            QTest::mouseDClick(TestAccess::Ui(*update).LDownload, Qt::LeftButton);
            SetShellOpenHandler({});
            EXPECT_EQ(opened,
                      (QList<QUrl>{QUrl(server.baseUrl() + u"halvik/version/version_history.htm"_s),
                                   QUrl(server.baseUrl() + u"halvik/version/"_s)}));
            saveScreenshot(update, u"update-window"_s);
        }
    }
}

TEST_F(VersionCheck, AnUnreachableSiteIsToldAndStartUpGoesOn)
{
    // A loopback port with nothing listening, so the connection fails at once rather than timing
    // out.
    setWebSite(u"http://127.0.0.1:%1/"_s.arg(testsupport::freeLoopbackPort()));
    int checked = 0;
    StartedProgram program({}, [&] { countChecks(checked); });
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitUntil([&] { return checked == 1; }));
    ASSERT_EQ(modal().seen().size(), 1);
    EXPECT_EQ(modal().seen().first().text, u"Site 127.0.0.1 inaccessible"_s);
    EXPECT_EQ(updateWindow(), nullptr);
}

TEST_F(VersionCheck, UnattendedAnUnreachableSiteIsOnlyALogLine)
{
    setWebSite(u"http://127.0.0.1:%1/"_s.arg(testsupport::freeLoopbackPort()));
    // Unattended mode turns the message into a log line; it is set back at the end for the
    // following tests.
    TGuiMessageSink::SetUnattended(true);
    int checked = 0;
    StartedProgram program({}, [&] { countChecks(checked); });
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitUntil([&] { return checked == 1; }));
    EXPECT_TRUE(modal().seen().isEmpty());
    ASSERT_FALSE(fMain->Z3950->LogMsg.isEmpty());
    EXPECT_TRUE(fMain->Z3950->LogMsg.last().endsWith(u"\t127.0.0.1 site unreachable"_s));
    TGuiMessageSink::SetUnattended(false);
}

TEST_F(VersionCheck, ASlowSiteNeverHoldsUpTheFirstShowing)
{
    // Holds the server's handler until it is opened, keeping the reply back.
    Gate release;
    std::atomic<bool> answered = false;
    HttpTestServer server([&](const HttpRequest &) {
        release.wait();
        answered = true;
        return HttpReply::text("4.7", "text/plain");
    });
    // Opened before the server stops, whatever the test's end.
    const auto opened = qScopeGuard([&] { release.open(); });
    ASSERT_TRUE(server.start());
    setWebSite(server.baseUrl());
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // The window is up while the server still holds the answer back. Had the
    // start waited for the check, the check would have ended (by its
    // time-out) before the spy below, which would then see nothing.
    EXPECT_FALSE(answered);
    EXPECT_EQ(updateWindow(), nullptr);

    // Made only after the start, so it sees just the answer that the gate releases next.
    QSignalSpy checked(fMain, &TfMain::versionChecked);
    release.open();
    ASSERT_TRUE(waitUntil([&] { return checked.size() == 1; }));
    ASSERT_NE(updateWindow(), nullptr);
    EXPECT_TRUE(updateWindow()->isVisible());
}

TEST_F(VersionCheck, TheWindowCanGoWhileTheCheckRuns)
{
    std::atomic<bool> release = false;
    std::atomic<bool> asked = false;
    HttpTestServer server([&](const HttpRequest &) {
        asked = true;
        // Polls at most 300 times 10 ms, about 3 s, so the handler returns even if release is
        // never set.
        for (int i = 0; i < 300 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return HttpReply::text("4.7", "text/plain");
    });
    ASSERT_TRUE(server.start());
    setWebSite(server.baseUrl());
    std::thread later;
    {
        StartedProgram program;
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitUntil([&] { return bool(asked); }));
        // Releases the server 200 ms later, after the window is already gone.
        later = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            release = true;
        });
    }
    // Joined so that the server has been released before the pending events are processed.
    later.join();
    // The answer that comes after the window is gone is dropped.
    QApplication::processEvents();
    EXPECT_EQ(fMain, nullptr);
    EXPECT_TRUE(modal().seen().isEmpty());
}
