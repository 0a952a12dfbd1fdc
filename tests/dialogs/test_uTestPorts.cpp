// The connection-test window against yaz-ztest and a closed port: the user's
// Z39.50 sites listed, one "Connected" line, one "Errors" pair, "ok" at the
// end, and the copy of the ini that proves the folder can be written.

#include "DialogTest.h"

#include "dialogs/uTestPorts.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo.h"
#include "support/CatalogueServers.h"
#include "support/LookupCatalogue.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <filesystem>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using testsupport::RecordingMessageSink;

namespace {

// Fixture shared by both tests. Each test gets a running yaz-ztest server, a fresh copy of the ini
// in the program folder, a five-site lookup table and a Sites value in the user's settings key.
// The window reads all of these when bTest is clicked.
class ConnectionTestWindow : public DialogTest
{
protected:
    // The base SetUp runs first so that `main` exists. The server is started next, because the
    // site table below is built from its port.
    void SetUp() override
    {
        DialogTest::SetUp();
        if (!ztest.start(&why))
            GTEST_FAIL() << why.toStdString();
        // Removing the Brelum folder under XDG_CONFIG_HOME keeps anything an earlier run left
        // there from reaching this one.
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum"_s).removeRecursively();
        QDir(program::Folder()).mkpath(u"."_s);
        // The old ini is removed first because QFile::copy returns false when the target already
        // exists.
        QFile::remove(TZ3950::GetIniFile(u".ini"_s));
        ASSERT_TRUE(QFile::copy(QStringLiteral(HALVIK_SOURCE_DIR "/resources/config/halvik.ini"),
                                TZ3950::GetIniFile(u".ini"_s)));
        // The test copy is removed so that the permission check reads the copy made by this run.
        QFile::remove(TfTestPorts::TestIniName());
        // A web-search site has no Z39.50 host; "OTHER" is not the user's.
        *main.search.Notice->CfgTable() = testsupport::lookupSiteTable(
            {testsupport::LookupSite::z3950(u"ZTEST"_s, ztest.port()),
             testsupport::LookupSite::z3950(u"CLOSED"_s, closedPort),
             testsupport::LookupSite::sru(u"WEB"_s, u"http://127.0.0.1:1/sru"_s, QString()),
             testsupport::LookupSite::z3950(u"OTHER"_s, ztest.port()),
             testsupport::LookupSite::z3950(u"NOWHERE"_s, ztest.port())});
        // NOWHERE keeps ztest's port but gets a host under .invalid, a reserved name that never
        // resolves. Its error is therefore "Unknown host" rather than a refused connection.
        TClientDataSet &table = *main.search.Notice->CfgTable();
        ASSERT_TRUE(table.Locate(u"HOSTNAME"_s, u"NOWHERE"_s));
        table.Edit();
        table.FieldByName(u"Z3950HOST"_s).SetAsString(u"nowhere.invalid"_s);
        table.Post();
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromUtf16(TZ3950::UserSettingsKey), true));
        // "closed" and "nowhere" are lower case here, yet the window lists them as CLOSED and
        // NOWHERE, so site names match without regard to case. OTHER is left out of this list on
        // purpose.
        reg.WriteString(u"Sites"_s, u"ZTEST;closed;WEB;nowhere"_s);
    }

    testsupport::YazZtestServer ztest;
    QString why;
    // A free loopback port that nothing listens on, so a connection to it is refused.
    const int closedPort = testsupport::freeLoopbackPort();
};

// Empty lines are skipped, so a trailing newline adds no entry.
QStringList lines(const QPlainTextEdit *memo)
{
    return memo->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(ConnectionTestWindow, SortsTheUsersSitesIntoConnectedAndErrors)
{
    TfTestPorts window(main);
    window.show();
    RecordingMessageSink sink;
    // The timer counts its timeouts while the test runs. A nonzero count shows the event loop kept
    // turning during the test, so the window did not block.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(5);
    TestAccess::Ui(window).bTest->click();
    EXPECT_FALSE(TestAccess::Ui(window).bTest->isEnabled());
    QElapsedTimer t;
    t.start();
    // The test runs asynchronously, so events are pumped until it ends or 60 s pass.
    while (window.Running() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(window.Running());
    saveScreenshot(&window, u"connection-test-window"_s);

    // Three sites are listed, in the order of the Sites value. WEB is dropped because it has no
    // Z39.50 host, and OTHER is not in the user's list.
    ASSERT_EQ(TestAccess::Ui(window).lbSites->count(), 3);
    EXPECT_EQ(TestAccess::Ui(window).lbSites->item(0)->text(), u"ZTEST"_s);
    EXPECT_EQ(TestAccess::Ui(window).lbSites->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(TestAccess::Ui(window).lbSites->item(1)->text(), u"CLOSED"_s);
    EXPECT_EQ(TestAccess::Ui(window).lbSites->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(TestAccess::Ui(window).lbSites->item(2)->text(), u"NOWHERE"_s);
    EXPECT_EQ(lines(TestAccess::Ui(window).mConnected),
              QStringList{u"ZTEST = 127.0.0.1:%1/Default"_s.arg(ztest.port())});
    // A closed port and a host no name server knows read differently.
    const QStringList errors = lines(TestAccess::Ui(window).mErrors);
    // Each failing site gives two lines: a "site = host:port/db" line, then its error line.
    ASSERT_EQ(errors.size(), 4);
    EXPECT_EQ(errors.at(0), u"CLOSED = 127.0.0.1:%1/Default"_s.arg(closedPort));
    EXPECT_TRUE(errors.at(1).startsWith(u"->Erreur : "_s)) << errors.at(1).toStdString();
    EXPECT_TRUE(errors.at(1).endsWith(u"Nothing answers on port %1 of 127.0.0.1"_s.arg(closedPort)))
        << errors.at(1).toStdString();
    EXPECT_EQ(errors.at(2), u"NOWHERE = nowhere.invalid:%1/Default"_s.arg(ztest.port()));
    EXPECT_TRUE(errors.at(3).contains(u"Unknown host nowhere.invalid"_s))
        << errors.at(3).toStdString();
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(TestAccess::Ui(window).bTest->isEnabled());
    // The end says how many failed; "Terminé" only when none did.
    EXPECT_EQ(sink.messages(), QStringList{u"2 site(s) sur 3 en échec"_s});
    // The copy stays, its owner's only like the ini it copies.
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(TfTestPorts::TestIniName().toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // Tested again: the same sites, the memos emptied first.
    TestAccess::Ui(window).bTest->click();
    while (window.Running() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The counts are the same as after the first run. If the memos had been appended to, these
    // would read 2 and 8.
    EXPECT_EQ(TestAccess::Ui(window).lbSites->count(), 3);
    EXPECT_EQ(lines(TestAccess::Ui(window).mConnected).size(), 1);
    EXPECT_EQ(lines(TestAccess::Ui(window).mErrors).size(), 4);

    // Every site answers: "ok".
    TestAccess::Ui(window).lbSites->clear();
    // Sites is cut down to ZTEST alone, so no site fails and the end message becomes "Terminé".
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QString::fromUtf16(TZ3950::UserSettingsKey), true));
    reg.WriteString(u"Sites"_s, u"ZTEST"_s);
    reg.CloseKey();
    RecordingMessageSink allAnswered;
    TestAccess::Ui(window).bTest->click();
    while (window.Running() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(allAnswered.messages(), QStringList{u"Terminé"_s});
}

TEST_F(ConnectionTestWindow, AProgramFolderThatCannotBeWrittenStopsTheTest)
{
    // A folder where the copy goes: the copy cannot be made.
    ASSERT_TRUE(QDir().mkpath(TfTestPorts::TestIniName()));
    // The copy's path is now a directory, so the copy fails when the test starts.
    TfTestPorts window(main);
    window.show();
    RecordingMessageSink sink;
    TestAccess::Ui(window).bTest->click();
    // The refusal happens inside the click, before any connection is tried, so nothing is running
    // afterwards.
    EXPECT_FALSE(window.Running());
    EXPECT_EQ(sink.messages(), QStringList{u"Vous n'avez pas les droits d'écriture dans le "
                                           u"répertoire "_s +
                                           program::Folder()});
    EXPECT_EQ(TestAccess::Ui(window).lbSites->count(), 0);
    // The directory is removed so that later tests can make the copy.
    QDir(TfTestPorts::TestIniName()).removeRecursively();
}
