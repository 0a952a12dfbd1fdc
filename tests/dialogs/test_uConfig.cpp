// The configuration window: the administrator's lock, the user's pages saved
// to the settings and the ini file, the system save refused for a folder that
// does not exist.

#include "ConfigurationTest.h"

#include "dialogs/ProxyDetection.h"
#include "dialogs/uConfig.h"
#include "dialogs/uFileDownload.h"
#include "gui/LanguageDispatcher.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <functional>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using namespace configtest;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::HttpTestServer;
using testsupport::RecordingMessageSink;

namespace {

// PBKDF2 computed by python3's hashlib, in the setting's form.
QString hashByPython(const QByteArray &password, const QByteArray &saltHex, int iterations)
{
    // Runs python3 with the password, the salt in hex and the iteration count as arguments, and
    // prints "pbkdf2-sha256:iterations:salt:digest" with the salt and digest in hex. This gives an
    // independent value to compare TfConfig's hashing with.
    const auto result = testsupport::runProgram(
        u"python3"_s,
        {u"-c"_s,
         u"import hashlib,sys; s=bytes.fromhex(sys.argv[2]); "
         "print('pbkdf2-sha256:%s:%s:%s' % (sys.argv[3], sys.argv[2], "
         "hashlib.pbkdf2_hmac('sha256', sys.argv[1].encode(), s, "
         "int(sys.argv[3])).hex()))"_s,
         QString::fromUtf8(password), QString::fromLatin1(saltHex), QString::number(iterations)});
    // trimmed() drops the newline that print adds. If python3 fails, the result is empty and the
    // caller's startsWith assertion fails.
    return QString::fromUtf8(result.out).trimmed();
}

} // namespace

// Each case gets its own main window and dialog, so an unlock in one case cannot leave the
// administrator flag set for the next.
TEST_F(Configuration, TheLockOpensForThePasswordInAnyCaseOnly)
{
    // Together the cases show that the check ignores letter case but not a missing letter, an
    // empty text or a trailing space.
    const struct
    {
        QString typed;
        bool opens;
    } cases[] = {{u"quibdorn"_s, true},
                 {u"QuibDorn"_s, true},
                 {u"quibdor"_s, false},
                 {u""_s, false},
                 {u"quibdorn "_s, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        StandInMainWindow fresh;
        TfConfig window(fresh);
        window.show();
        RecordingMessageSink sink;
        // The zero-delay timer fires once the password dialog's event loop runs inside click(). By
        // the time click() returns, the dialog has been answered.
        QTimer::singleShot(0, [&c] {
            auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(ask, nullptr);
            ask->setTextValue(c.typed);
            ask->accept();
        });
        TestAccess::Ui(window).bActivate->click();
        EXPECT_EQ(fresh.administrator, c.opens);
        EXPECT_EQ(TestAccess::Ui(window).TSystem->isEnabled(), c.opens);
        EXPECT_EQ(TestAccess::Ui(window).bActivate->isEnabled(), !c.opens);
        // A wrong password gives exactly one French message. A right one gives none.
        EXPECT_EQ(sink.messages(), c.opens ? QStringList() : QStringList{u"Mot de passe faux"_s});
        // Tab 1 is the system page. Its caption switches between activated and deactivated with
        // the lock.
        EXPECT_EQ(TestAccess::Ui(window).PConfig->tabText(1),
                  c.opens ? u"Paramètres système (activé)"_s : u"Paramètres système (désactivé)"_s);
    }
}

TEST_F(Configuration, AChangedPasswordSettingIsTheOneThatOpens)
{
    // The hash is made from the upper-case text, yet "s3cret" typed in lower case opens below, so
    // the typed text is upper-cased before it is hashed.
    const QString hash = hashByPython("S3CRET", "00112233445566778899aabbccddeeff", 1000);
    ASSERT_TRUE(hash.startsWith(u"pbkdf2-sha256:1000:"_s)) << hash.toStdString();
    // This overwrites the shipped hash in the ini that the fixture copied, so the default password
    // no longer opens.
    TIniFile(iniName()).WriteString(u"SECURITY"_s, u"AdminPassword"_s, hash);
    RecordingMessageSink sink;
    EXPECT_FALSE(config.Unlock(u"quibdorn"_s));
    EXPECT_TRUE(config.Unlock(u"s3cret"_s));
    EXPECT_TRUE(main.administrator);
    // The shipped default is the hash of the historical password.
    EXPECT_EQ(TfConfig::DefaultAdminPasswordHash,
              hashByPython("QUIBDORN", "4a7c19e2b05d83f16e2a9c40d7b38f55", 20000));
    // A spoilt setting opens nothing.
    EXPECT_FALSE(TfConfig::AdminPasswordMatches(u"quibdorn"_s, u"QUIBDORN"_s));
    // A stored value that is not of the form prefix:iterations:salt:digest, or whose iteration
    // count is not a number, matches no password.
    EXPECT_FALSE(TfConfig::AdminPasswordMatches(u"quibdorn"_s, u"pbkdf2-sha256:x:00:00"_s));
}

TEST_F(Configuration, TheUsersPagesAreSavedAndTheWindowReloadsTheSettings)
{
    // A local HTTP server that answers every request with "via proxy". It serves as the proxy
    // whose settings are saved below.
    HttpTestServer proxy([](const HttpRequest &) { return HttpReply::text("via proxy"); });
    ASSERT_TRUE(proxy.start());
    config.show();
    // The sites the user searches are ticked when the window opens.
    EXPECT_EQ(TestAccess::Ui(config).cbSites->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(TestAccess::Ui(config).cbSites->item(0)->checkState(), Qt::Unchecked);
    TestAccess::Ui(config).cbSites->item(1)->setCheckState(Qt::Unchecked);
    // The combo texts carry a label in brackets. Only the code before it is saved, so "DAB
    // (allemand)" becomes "DAB".
    TestAccess::Ui(config).eVirtuaKeyCodes->setCurrentText(u"DAB (allemand)"_s);
    TestAccess::Ui(config).eVirtuaKeyCodesImport->setCurrentText(u"DS (allemand)"_s);
    TestAccess::Ui(config).eVirtuaEditionWndName->setCurrentIndex(1);
    // "abc" is not a number, so the delay saved, and given to the search, is the window's default
    // of 300.
    TestAccess::Ui(config).eCopyDelay->setText(u"abc"_s);
    // The surrounding spaces are trimmed before the address is saved.
    TestAccess::Ui(config).eWebGatewayURL->setText(u" https://opac.example.org/ "_s);
    TestAccess::Ui(config).eExeName->setCurrentText(u"ALMA"_s);
    TestAccess::Ui(config).eProxyURL->setText(u"127.0.0.1"_s);
    TestAccess::Ui(config).eProxyPort->setText(QString::number(proxy.port()));
    TestAccess::Ui(config).eProxyUser->setText(u"anna"_s);
    TestAccess::Ui(config).eProxyPassword->setText(u"s3cret"_s);
    saveScreenshot(&config, u"configuration-user-pages"_s);
    TestAccess::Ui(config).PUser->setCurrentWidget(TestAccess::Ui(config).TVirtua);
    saveScreenshot(&config, u"configuration-virtua-page"_s);
    // OK saves and closes. The test's main window then counts one reload, one version caption
    // update and the proxy indicator turned on.
    TestAccess::Ui(config).BOK->button(QDialogButtonBox::Ok)->click();

    EXPECT_FALSE(config.isVisible());
    EXPECT_EQ(main.reloads, 1);
    EXPECT_EQ(main.proxyOn, std::optional(true));
    EXPECT_EQ(main.versionCaptions, 1);
    EXPECT_EQ(setting(u"Sites"_s), QString());
    EXPECT_EQ(main.recordSites, QStringList());
    EXPECT_EQ(setting(u"VirtuaKeyCodes"_s), u"DAB"_s);
    EXPECT_EQ(setting(u"VirtuaKeyCodesImport"_s), u"DS"_s);
    EXPECT_EQ(setting(u"VirtuaEditionWndName"_s), u"Edit Local Record"_s);
    EXPECT_EQ(setting(u"CopyDelay"_s), u"300"_s);
    EXPECT_EQ(setting(u"WebGatewayURL"_s), u"https://opac.example.org/"_s);
    EXPECT_EQ(setting(u"ExeName"_s), u"ALMA"_s);
    EXPECT_EQ(main.search.CopyDelay, 300);
    EXPECT_EQ(main.search.Notice->VirtuaKeyCodes, u"DAB"_s);

    // The ini's password is the cipher of the typed text and the file is the
    // owner's only.
    const QByteArray iniBytes = testsupport::readFile(iniName());
    // The ini may be written with CRLF or LF line ends, so both are accepted. The expected text is
    // the cipher computed by the test helper.
    EXPECT_TRUE(
        iniBytes.contains("\nPassword=" + testsupport::vigenereByPython("s3cret", "813") +
                          "\r\n") ||
        iniBytes.contains("\nPassword=" + testsupport::vigenereByPython("s3cret", "813") + "\n"))
        << iniBytes.toStdString();
    namespace fs = std::filesystem;
    // The fixture gave the ini group and other read rights. The save leaves read and write for the
    // owner only.
    EXPECT_EQ(fs::status(iniName().toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // The next request goes through the saved proxy.
    const http::Response r = http::Get(u"http://catalogue.invalid/x"_s, config.HTTPCli);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, "via proxy");
    EXPECT_EQ(proxy.requests().value(0).target, "http://catalogue.invalid/x");
}

// The system settings are saved only into a folder that exists. Otherwise the save is refused, the
// close-unsaved question comes, and "Yes" closes the window with nothing written.
TEST_F(Configuration, ASystemSaveIntoAFolderThatDoesNotExistSavesNothingAndDoesNotReload)
{
    RecordingMessageSink sink;
    ASSERT_TRUE(config.Unlock(u"quibdorn"_s));
    config.show();
    const QString missing = QDir(program::Folder()).filePath(u"nowhere"_s);
    TestAccess::Ui(config).eCfgFilePath->setText(missing);
    TestAccess::Ui(config).eCfgURL->setText(u"https://cfg.example.org/halvik"_s);
    int asked = 0;
    answerCloseUnsaved(QMessageBox::Yes, &asked);
    config.done(QDialog::Accepted);
    EXPECT_EQ(asked, 1);
    // The message shows the folder with the "/" the window appends.
    EXPECT_EQ(sink.messages(), QStringList{u"Wrong folder: "_s + missing + u'/'});
    EXPECT_EQ(main.reloads, 0);
    EXPECT_EQ(TIniFile(iniName()).ReadString(u"URL"_s, u"cfgURL"_s), QString());

    // A folder that exists: the server addresses get their "/".
    config.show();
    TestAccess::Ui(config).eCfgFilePath->setText(program::Folder());
    TestAccess::Ui(config).eCfgURL->setText(u"https://cfg.example.org/halvik"_s);
    saveScreenshot(&config, u"configuration-system-pages"_s);
    config.done(QDialog::Accepted);
    EXPECT_EQ(main.reloads, 1);
    EXPECT_EQ(TIniFile(iniName()).ReadString(u"URL"_s, u"cfgURL"_s),
              u"https://cfg.example.org/halvik/"_s);
}

// Settings that cannot be written are said with their file and the
// system's reason; the window stays with the cataloguer's values unless
// they choose to close it without the save.
TEST_F(Configuration, ASaveThatFailsSaysWhereAndWhyAndKeepsTheWindow)
{
    const QString brelum = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum"_s;
    struct Case
    {
        const char *what;
        std::function<void()> breakIt;
        QString named;
    } cases[] = {
        {"the settings file is a folder",
         [&] { ASSERT_TRUE(QDir().mkpath(brelum + u"/halvik4.conf"_s)); },
         brelum + u"/halvik4.conf"_s},
        {"the settings folder is a file", [&] { testsupport::writeFile(brelum, "not a folder"); },
         brelum},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both forms of the previous case's breakage, a folder or a file, are removed before this
        // case breaks the settings again.
        QDir(brelum).removeRecursively();
        QFile::remove(brelum);
        c.breakIt();
        config.show();
        TestAccess::Ui(config).eF3->setText(u"typed"_s);
        RecordingMessageSink sink;
        int asked = 0;
        // "No" keeps the window open after the failed save. The counter shows the question came
        // exactly once.
        answerCloseUnsaved(QMessageBox::No, &asked);
        TestAccess::Ui(config).BOK->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join(u'|').toStdString();
        // The message starts with the path that could not be written, the file in one case and the
        // folder in the other, followed by the system's reason.
        EXPECT_TRUE(sink.messages()[0].startsWith(u"Les paramètres n'ont pas été enregistrés : "_s +
                                                  c.named))
            << sink.messages()[0].toStdString();
        EXPECT_TRUE(config.isVisible());
        EXPECT_EQ(TestAccess::Ui(config).eF3->text(), u"typed"_s);
        EXPECT_EQ(main.reloads, 0);

        // Closed without the save.
        answerCloseUnsaved(QMessageBox::Yes, &asked);
        TestAccess::Ui(config).BOK->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(config.isVisible());
        EXPECT_EQ(main.reloads, 0);
    }
}

// The window edits a copy of the main search's settings: they become the
// main search's once stored, and a save that failed leaves them as they were
// when the window closes without it.
TEST_F(Configuration, TheSettingsGoBackOnlyOnceStored)
{
    const QString brelum = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum"_s;
    // A folder in place of the settings file makes the first save fail.
    ASSERT_TRUE(QDir().mkpath(brelum + u"/halvik4.conf"_s));
    main.search.SiteName = u"Bibliothèque cantonale"_s;
    main.search.CopyDelay = 150;
    main.search.FopDirectory = u"/opt/fop"_s;
    const auto typeOthers = [this] {
        TestAccess::Ui(config).eSiteName->setText(u"Autre"_s);
        TestAccess::Ui(config).eCopyDelay->setText(u"900"_s);
        TestAccess::Ui(config).eFopDirectory->setText(u"/elsewhere"_s);
        TestAccess::Ui(config).cbSites->item(0)->setCheckState(Qt::Checked);
    };
    config.show();
    typeOthers();
    RecordingMessageSink sink;
    // Closing without the save leaves every search value, the site list included, as it was before
    // the window opened.
    answerCloseUnsaved(QMessageBox::Yes);
    config.done(QDialog::Accepted);
    ASSERT_FALSE(config.isVisible());
    EXPECT_EQ(main.search.SiteName, u"Bibliothèque cantonale"_s);
    EXPECT_EQ(main.search.CopyDelay, 150);
    EXPECT_EQ(main.search.FopDirectory, u"/opt/fop"_s);
    EXPECT_EQ(main.search.SiteList, QStringList{u"dnb"_s});

    // With the folder gone, the same edits are stored and reach the search.
    QDir(brelum).removeRecursively();
    config.show();
    typeOthers();
    config.done(QDialog::Accepted);
    EXPECT_EQ(main.reloads, 1);
    EXPECT_EQ(main.search.SiteName, u"Autre"_s);
    EXPECT_EQ(main.search.CopyDelay, 900);
    EXPECT_EQ(main.search.FopDirectory, u"/elsewhere"_s);
    // Ticking BN while DNB stays ticked from "dnb" stores both, under the profiles' own spelling.
    EXPECT_EQ(main.search.SiteList, (QStringList{u"BN"_s, u"DNB"_s}));
}

// The record object's settings, the short display's zones and the proxy go
// back as the other settings do: the program keeps its own while the window
// is open, after a save that failed and once closed without it; they are
// the program's once their store holds them (the user's settings, the ini
// file for the proxy).
TEST_F(Configuration, TheRecordObjectZonesAndProxyGoBackOnlyOnceStored)
{
    const QString brelum = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum"_s;
    // The user's settings file a folder: they cannot be written.
    const auto breakSettings = [&] {
        QDir(brelum).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(brelum + u"/halvik4.conf"_s));
    };
    const auto mendSettings = [&] { QDir(brelum).removeRecursively(); };
    // The ini file a folder: it reads as empty and cannot be written.
    const auto breakIni = [] {
        ASSERT_TRUE(QFile::remove(iniName()));
        ASSERT_TRUE(QDir().mkpath(iniName()));
    };
    const auto mendIni = [] {
        ASSERT_TRUE(QDir(iniName()).removeRecursively());
        ASSERT_TRUE(QFile::copy(kResources + u"halvik.ini"_s, iniName()));
    };
    TVikNotice &notice = *main.search.Notice;
    auto &ui = TestAccess::Ui(config);
    // Turns a flag into text, so that every case compares strings.
    const auto onOff = [](bool on) { return on ? u"on"_s : u"off"_s; };
    struct Case
    {
        const char *what;
        std::function<void()> breakStore;
        std::function<void()> mendStore;
        std::function<void()> type;
        std::function<QString()> live;
        // The value live() should give once the store holds it, after any trimming or code
        // extraction, as for " 949 " and "DAB (allemand)".
        QString typed; // what live gives once stored
    } cases[] = {
        {"a function key's text", breakSettings, mendSettings,
         [&] { ui.eF3->setText(u"typed F3"_s); }, [&] { return notice.F3; }, u"typed F3"_s},
        {"the holdings field", breakSettings, mendSettings,
         [&] { ui.eItemZone->setText(u" 949 "_s); }, [&] { return notice.ItemZone; }, u"949"_s},
        {"the client's program", breakSettings, mendSettings,
         [&] { ui.eExeName->setCurrentText(u"ALMA"_s); }, [&] { return notice.ExeName; },
         u"ALMA"_s},
        {"the client's window", breakSettings, mendSettings,
         [&] { ui.eVirtuaWndName->setText(u"Virtua - typed"_s); },
         [&] { return notice.VirtuaWndName; }, u"Virtua - typed"_s},
        {"the client's key sequences", breakSettings, mendSettings,
         [&] { ui.eVirtuaKeyCodes->setCurrentText(u"DAB (allemand)"_s); },
         [&] { return notice.VirtuaKeyCodes; }, u"DAB"_s},
        // The first-use window is handed the language found; it stays the
        // configuration's until stored.
        {"the client's language found", breakSettings, mendSettings,
         [&] {
             // The search button then finds "German" from ClientSaysGerman instead of asking the
             // cataloguing client.
             main.search.InitializeSteps = std::make_shared<ClientSaysGerman>();
             ui.bSearchVirtuaSettings->click();
         },
         [&] { return notice.VirtuaLanguage; }, u"German"_s},
        {"the client's language chosen", breakSettings, mendSettings,
         [&] { ui.cVirtuaLanguage->setCurrentText(u"English"_s); },
         [&] { return notice.VirtuaLanguage; }, u"English"_s},
        {"the ISBN check", breakSettings, mendSettings, [&] { ui.cCheckISBN->setChecked(true); },
         [&] { return onOff(notice.CheckISBN); }, u"on"_s},
        {"a zone of the short display", breakSettings, mendSettings,
         [&] { ui.cNotes->setChecked(true); },
         [&] { return onOff(main.search.ListSettings().DisplayOptions.contains(TZones::oNotes)); },
         u"on"_s},
        {"the proxy", breakIni, mendIni,
         [&] {
             ui.eProxyURL->setText(u"proxy.example.org"_s);
             ui.eProxyPort->setText(u"3128"_s);
             ui.eProxyUser->setText(u"anna"_s);
         },
         [&] {
             const TProxy &proxy = main.search.Proxy;
             // Joins the search's proxy fields, the HTTP client's proxy and the main window's
             // indicator, so one string shows whether any of the three moved early.
             return proxy.URL + u':' + proxy.Port + u'@' + proxy.UserName + u'|' +
                    config.HTTPCli.proxy.host + u':' + QString::number(config.HTTPCli.proxy.port) +
                    u" label "_s + onOff(main.proxyOn.value_or(false));
         },
         u"proxy.example.org:3128@anna|proxy.example.org:3128 label on"_s},
    };
    notice.CheckISBN = false;
    main.search.ListSettings().DisplayOptions.remove(TZones::oNotes);
    main.search.Proxy.Port = u"0"_s;
    RecordingMessageSink sink;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = c.live();
        ASSERT_NE(before, c.typed);
        c.breakStore();
        config.show();
        c.type();
        // Typing alone changes nothing in the program.
        EXPECT_EQ(c.live(), before);
        // The save fails: the window stays, then closes without it.
        int asked = 0;
        answerCloseUnsaved(QMessageBox::No, &asked);
        // First "No", so the failed save keeps the window open. Then "Yes" closes it without the
        // save. The value is unchanged after each step.
        config.done(QDialog::Accepted);
        ASSERT_EQ(asked, 1);
        EXPECT_TRUE(config.isVisible());
        EXPECT_EQ(c.live(), before);
        answerCloseUnsaved(QMessageBox::Yes, &asked);
        config.done(QDialog::Accepted);
        ASSERT_EQ(asked, 2);
        ASSERT_FALSE(config.isVisible());
        EXPECT_EQ(c.live(), before);

        c.mendStore();
        const int reloads = main.reloads;
        config.show();
        // Reopened after the unsaved close, the window still starts from the program's old value.
        // The case types again before the successful save.
        EXPECT_EQ(c.live(), before);
        c.type();
        config.done(QDialog::Accepted);
        ASSERT_FALSE(config.isVisible());
        // Each successful save gives exactly one reload.
        EXPECT_EQ(main.reloads, reloads + 1);
        EXPECT_EQ(c.live(), c.typed);
    }
}

// The system page's caption follows the lock, also after the window's texts
// were translated again (as every reload of the settings does).
TEST_F(Configuration, TheSystemCaptionFollowsTheLockWhenTheWindowOpensAgain)
{
    // Finds the tab by its page, not by a fixed index.
    const auto caption = [this] {
        return TestAccess::Ui(config).PConfig->tabText(
            TestAccess::Ui(config).PConfig->indexOf(TestAccess::Ui(config).TSystem));
    };
    config.show();
    EXPECT_EQ(caption(), u"Paramètres système (désactivé)"_s);
    ASSERT_TRUE(config.Unlock(u"quibdorn"_s));
    EXPECT_EQ(caption(), u"Paramètres système (activé)"_s);
    // An existing folder lets the system save succeed and the window close.
    TestAccess::Ui(config).eCfgFilePath->setText(program::Folder());
    config.done(QDialog::Accepted);
    ASSERT_FALSE(config.isVisible());
    // Re-applying the translations resets the tab texts, as a settings reload does. The caption
    // must still show activated once the window opens again.
    TLanguageDispatcher::Instance().Apply(&config, u"TfConfig"_s);
    config.show();
    EXPECT_TRUE(TestAccess::Ui(config).TSystem->isEnabled());
    EXPECT_EQ(caption(), u"Paramètres système (activé)"_s);
}

// The configuration update fetches from the server address as typed, into
// the folder as typed, before either is saved.
TEST_F(Configuration, TheUpdateUsesTheServerAddressAsTyped)
{
    ASSERT_TRUE(config.Unlock(u"quibdorn"_s));
    config.show();
    // The saved address differs from the typed one, which lacks a trailing "/".
    main.search.CfgURL = u"https://old.example.org/"_s;
    TestAccess::Ui(config).eCfgURL->setText(u"https://new.example.org/halvik"_s);
    TestAccess::Ui(config).eCfgFilePath->setText(program::Folder());
    QString source;
    QString destination;
    // Reads the download window's source and destination, then rejects it so nothing is fetched.
    QTimer::singleShot(0, [&] {
        auto *window = qobject_cast<TfFileDownload *>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        source = TestAccess::Ui(*window).lSource->text();
        destination = TestAccess::Ui(*window).lDestination->text();
        window->reject();
    });
    TestAccess::Ui(config).bCheckFiles->click();
    // The typed address, not the saved one, with "/" appended. The destination is the typed
    // folder, also with "/".
    EXPECT_EQ(source, u"https://new.example.org/halvik/"_s);
    EXPECT_EQ(destination, program::Folder() + u'/');
}

// SplitProxyText returns true only when it finds both a host and a port. It trims spaces and drops
// a scheme and user part. On false it leaves both outputs as they were, so here they stay "old".
TEST(ProxyText, IsReadAsAnAddress)
{
    const struct
    {
        QString text;
        bool read;
        QString host;
        QString port;
    } cases[] = {
        {u"http://proxy:3128/"_s, true, u"proxy"_s, u"3128"_s},
        {u" proxy.example.org:8080 "_s, true, u"proxy.example.org"_s, u"8080"_s},
        {u"http://anna@proxy:3128"_s, true, u"proxy"_s, u"3128"_s},
        {u"proxy"_s, false, {}, {}},
        {u"http://proxy/"_s, false, {}, {}},
        {u""_s, false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString host = u"old"_s;
        QString port = u"old"_s;
        EXPECT_EQ(SplitProxyText(c.text, host, port), c.read);
        EXPECT_EQ(host, c.read ? c.host : u"old"_s);
        EXPECT_EQ(port, c.read ? c.port : u"old"_s);
    }
}

TEST_F(Configuration, AutoDetectFillsTheProxyFromTheEnvironment)
{
    // The variable is saved so it can be restored at the end.
    const QByteArray saved = qgetenv("http_proxy");
    config.show();
    // Set after show(), so detection reads the environment when the button is clicked.
    qputenv("http_proxy", "http://proxy.test:3128");
    TestAccess::Ui(config).bAutoDetect->click();
    EXPECT_EQ(TestAccess::Ui(config).eProxyURL->text(), u"proxy.test"_s);
    EXPECT_EQ(TestAccess::Ui(config).eProxyPort->text(), u"3128"_s);

    // Nothing set: the fields stay empty and the cataloguer is told.
    qunsetenv("http_proxy");
    TestAccess::Ui(config).eProxyURL->clear();
    TestAccess::Ui(config).eProxyPort->clear();
    RecordingMessageSink sink;
    TestAccess::Ui(config).bAutoDetect->click();
    EXPECT_EQ(sink.messages(), QStringList{u"No proxy detected"_s});
    EXPECT_TRUE(TestAccess::Ui(config).eProxyURL->text().isEmpty());
    // Restored only if it had a value. Otherwise it stays unset, as the test left it.
    if (!saved.isEmpty())
        qputenv("http_proxy", saved);
}

// Builds the expected list with bash and compares it with the file the window writes for the same
// folder.
TEST_F(Configuration, TheFileListHoldsWhatLsListsLessTheProfileTableAndItself)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString translations = QFileInfo(TZ3950::GetIniFile(u".sib"_s)).fileName();
    for (const QString &name :
         {u"cfgBN.xml"_s, u"CFGLOC.XML"_s, u"T_loc.xml"_s, u"T_idx_def.xml"_s, u"idx_def_sru.xml"_s,
          u"marc.xsl"_s, u"latin.trl"_s, u"unimarc.cds"_s, u"halvik.cds"_s, u"FieldsToAccept.txt"_s,
          u"FileList.txt"_s, translations, u"vericat.xml"_s, u"other.xml"_s, u"notes.doc"_s,
          u"cfg.json"_s, u"halvik.ini"_s})
        testsupport::writeFile(folder + name, "x");
    // A folder whose name matches cfg*.xml must not be listed.
    QDir(folder).mkdir(u"cfgFolder.xml"_s);
    // This makes halvik.cds the profile table, which the list leaves out.
    main.search.HLVFileName = folder + u"halvik.cds"_s;

    // Case-insensitive globs for the listed kinds plus the translations file. "ls -p" marks
    // folders with "/" so grep drops them, the profile table and filelist.txt are removed, and a
    // C-locale sort -u lists once a name matched twice, such as T_idx_def.xml. other.xml,
    // notes.doc, cfg.json and halvik.ini match no pattern.
    const auto ls = testsupport::runProgram(
        u"bash"_s, {u"-c"_s,
                    u"cd \"$1\" && shopt -s nocaseglob nullglob && ls -1dp -- cfg*.xml *idx_def* "
                    "T_*.xml *.xsl *.trl *.cds *.txt \"$2\" vericat.xml | grep -v '/$' | "
                    "grep -vix -e halvik.cds -e filelist.txt | LC_ALL=C sort -u"_s,
                    u"ls"_s, folder, translations});
    ASSERT_EQ(ls.exitCode, 0) << ls.err.toStdString();
    const QStringList expected = QString::fromUtf8(ls.out).split(u'\n', Qt::SkipEmptyParts);
    // At least ten names, so a shell run that went wrong cannot pass with a short or empty list.
    ASSERT_GE(expected.size(), 10);

    RecordingMessageSink sink;
    ASSERT_TRUE(config.Unlock(u"quibdorn"_s));
    config.show();
    TestAccess::Ui(config).eCfgFilePath->setText(folder);
    TestAccess::Ui(config).eCfgURL->setText(u"https://cfg.example.org/"_s);
    TestAccess::Ui(config).bFileList->click();
    // The window writes lower-case filelist.txt with CRLF line ends, in the same order as the
    // C-locale sort.
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(folder + u"filelist.txt"_s))
                  .split(u"\r\n"_s, Qt::SkipEmptyParts),
              expected);
    EXPECT_EQ(sink.messages(), QStringList{u"Fichier "_s + folder + u"filelist.txt généré"_s});

    // No server address, no list.
    TestAccess::Ui(config).eCfgURL->clear();
    // With the server address cleared, the list button is disabled.
    EXPECT_FALSE(TestAccess::Ui(config).bFileList->isEnabled());
}
