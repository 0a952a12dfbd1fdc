// The main window's shell: the first showing on a fresh or broken
// installation, the settings Initialize loads and hands on, the user name,
// the command line, the closing and the shell commands.

#include "GuiTestSupport.h"

#include "dialogs/uBrowse.h"
#include "dialogs/uConfig.h"
#include "dialogs/uFilter.h"
#include "dialogs/uFilterRecord.h"
#include "dialogs/uImportDlg.h"
#include "dialogs/uTransform.h"
#include "dialogs/uVericat.h"
#include "gui/ShellOpen.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uAbout.h"
#include "mainwindow/uCheckAuthorities.h"
#include "mainwindow/uGoogle.h"
#include "mainwindow/uLogin.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "platform/IniFile.h"
#include "platform/LocalHost.h"
#include "platform/Registry.h"
#include "search/uZ3950compo.h"
#include "support/ResultEntries.h"
#include "support/ScriptFiles.h"

#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

// Checks, with GoogleTest cases on the StartUp fixture, how the main window starts, which settings
// and tables it hands to its pages and engine, and how it reacts to the command line, the login,
// closing and its menu commands. The helpers above the cases prepare what start-up reads:
// writeSettings and readSetting work on the per-user registry key kUserKey, writeProfile derives
// per-site cfg files from the shipped cfgDEMO.xml, and removeShippedProfiles clears the others. So
// they must run before a StartedProgram is constructed. Each case then inspects fMain and the
// dialogs recorded by modal(); afterFirstUse strips the two dialogs a fresh start always opens.
const QString kUserKey = u"\\Software\\Brelum\\halvik4"_s;

// Joins a name onto the program folder without checking that it exists, so it serves for files to
// be created as well as read.
QString programFile(const QString &name)
{
    return QDir(program::Folder()).filePath(name);
}

// Settings of a user who has run the program before: the key exists, with
// these values.
void writeSettings(const QList<std::pair<QString, QVariant>> &values)
{
    // Opens the key with creation allowed, so the first write makes the key and the next start-up
    // treats the user as one who has run the program before; ASSERT_TRUE returns from this void
    // helper on failure.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kUserKey, true));
    for (const auto &[name, value] : values) {
        // Only values whose type is exactly Int are stored as integers, e.g. {"CheckAuthority",
        // 1}; anything else is written as text, so QString() stores an empty Sites string rather
        // than nothing.
        if (value.typeId() == QMetaType::Int)
            reg.WriteInteger(name, value.toInt());
        else
            reg.WriteString(name, value.toString());
    }
}

QString readSetting(const QString &name)
{
    TRegistry reg;
    // Opening read-only never creates the key; with no key the result is an empty QString, which
    // the cases compare against.
    return reg.OpenKeyReadOnly(kUserKey) ? reg.ReadString(name) : QString();
}

// A per-site file like the shipped ones, with another row.
void writeProfile(const QString &name, const QString &format, const QString &authority)
{
    // The shipped DEMO profile serves as the template, so every generated file has its layout and
    // differs only in the row.
    QString text = QString::fromUtf8(testsupport::readFile(programFile(u"cfgDEMO.xml"_s)));
    // QString::replace with a regular expression replaces every self-closing ROW element, leaving
    // one row with the given host name, FORMAT and XMLI1 values; e.g. writeProfile("B", "1", "1")
    // yields HostName="B" FORMAT="1" XMLI1="1".
    text.replace(QRegularExpression(u"<ROW [^>]*/>"_s),
                 u"<ROW HostName=\"%1\" FORMAT=\"%2\" XMLI1=\"%3\" Z3950HOST=\"127.0.0.1\" "
                 "Z3950PORT=\"210\" Z3950DB=\"Default\"/>"_s.arg(name, format, authority));
    // The file is named cfg<name>.xml, e.g. cfgB.xml, next to the shipped profiles.
    testsupport::writeFile(programFile(u"cfg"_s + name + u".xml"_s), text.toUtf8());
}

void removeShippedProfiles()
{
    // Keeps cfgDEMO.xml because writeProfile copies from it; this is why DEMO still appears among
    // the configuration's local sites.
    for (const QString &name : QDir(program::Folder()).entryList({u"cfg*.xml"_s}))
        if (name != u"cfgDEMO.xml"_s)
            QFile::remove(programFile(name));
}

QStringList siteItems()
{
    QStringList out;
    // Item texts go through TSearchPage::SiteItemText, so they keep markup such as the <IMG
    // src="idx:1"> prefix the expectations compare.
    QListWidget *list = PageWidget<QListWidget>(fMain->SearchPage, u"lbSiteMain"_s);
    for (int i = 0; i < list->count(); ++i)
        out << TSearchPage::SiteItemText(list->item(i));
    return out;
}

// A fresh start opens the first-use window, which says first that the
// program folder holds no list of sites; what the start showed after it.
QList<ModalWatcher::Seen> afterFirstUse(const QList<ModalWatcher::Seen> &seen)
{
    // On fewer than two dialogs the expectation fails and an empty list is returned, so the at()
    // calls below never run out of range.
    EXPECT_GE(seen.size(), 2);
    if (seen.size() < 2)
        return {};
    EXPECT_EQ(seen.at(0).text, u"File library_symbols.txt missing. Please contact OVRA+"_s);
    EXPECT_EQ(seen.at(1).name, u"fCheckVirtuaWndName"_s);
    // mid(2) drops the first-use message and window, leaving only what start-up or a later command
    // showed.
    return seen.mid(2);
}

// Adds nothing to WindowTest; it only groups the start-up cases under one name.
class StartUp : public WindowTest
{
};

} // namespace

TEST_F(StartUp, AFreshInstallationMakesTheSettingsAndShowsTheMainWindow)
{
    // No settings or profiles are written first, so start-up runs on the installation as laid out.
    StartedProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(fMain->isVisible());
    EXPECT_TRUE(afterFirstUse(modal().seen()).isEmpty())
        << modal().texts().join(u" | "_s).toStdString();

    // The user's settings: every default, the style choice and the language;
    // of the default sites, those the installation has a profile for.
    EXPECT_EQ(readSetting(u"Sites"_s), u"BN;DNB;LOC;SLSP;SUDOC"_s);
    // The record page's site combo holds the same five names as the Sites value written back.
    EXPECT_EQ(comboItems(PageWidget<QComboBox>(fMain->RecordPage, u"cSite"_s)),
              (QStringList{u"BN"_s, u"DNB"_s, u"LOC"_s, u"SLSP"_s, u"SUDOC"_s}));
    EXPECT_EQ(readSetting(u"AppStyle"_s), u"1"_s);
    EXPECT_EQ(readSetting(u"Language"_s), u"1"_s);
    // The first-use window ran and wrote the client's names.
    EXPECT_TRUE(fMain->IsVirtuaPresent);
    EXPECT_EQ(readSetting(u"SiteName"_s), u"OVRA"_s);
    EXPECT_EQ(readSetting(u"VirtuaEditionWndName"_s), u"Editer une notice locale"_s);
    // The installation: the configuration folder written back, the profile
    // table made from the per-site files.
    EXPECT_EQ(TIniFile(TZ3950::GetIniFile(u".ini"_s)).ReadString(u"URL"_s, u"CfgFilePath"_s),
              program::Folder() + u'/');
    // The profile table file is built from the per-site files during this start.
    EXPECT_TRUE(QFileInfo::exists(programFile(u"halvik.cds"_s)));

    // The splash showed each step and is gone.
    EXPECT_EQ(program.steps(), (QStringList{u"Lecture des informations..."_s,
                                            u"Contrôle des fichiers de configuration..."_s,
                                            u"Création des clés de registre"_s, u"Langue..."_s,
                                            QString(), u"Configuration prête..."_s}));
    EXPECT_EQ(fMain->Splash(), nullptr);
    EXPECT_EQ(fMain->windowTitle(), u"Halvik (4.6)"_s);
    // Panel 0 joins the local IP address and the filtered computer name with a slash.
    EXPECT_EQ(fMain->StatusPanel(0), u"IP: "_s + GetLocalIPAddress() + u'/' +
                                         TfMain::UserFileName(GetLocalComputerName()));
    // The record file uses the same filtered name, plus the .rec extension.
    EXPECT_EQ(fMain->Z3950->Notice->FileName,
              TfMain::UserFileName(GetLocalComputerName()) + u".rec"_s);

    // The sites of the default list that have a profile: the web-search ones
    // marked, and also offered on the SRU page.
    EXPECT_EQ(siteItems(), (QStringList{u"BN"_s, u"<IMG src=\"idx:1\">DNB"_s, u"LOC"_s,
                                        u"<IMG src=\"idx:1\">SLSP"_s, u"SUDOC"_s}));
    EXPECT_EQ(comboItems(PageWidget<QComboBox>(fMain->SearchPage, u"CSRUSites"_s)),
              (QStringList{u"DNB"_s, u"SLSP"_s}));
    // A second initialisation (after the configuration window) lists each
    // site once, and keeps the SRU site shown.
    PageWidget<QComboBox>(fMain->SearchPage, u"CSRUSites"_s)->setCurrentText(u"SLSP"_s);
    // ReloadSettings is reached through the IMainWindow interface the dialogs use, and must report
    // success.
    ASSERT_TRUE(fMain->ForDialogs().ReloadSettings());
    EXPECT_EQ(comboItems(PageWidget<QComboBox>(fMain->SearchPage, u"CSRUSites"_s)),
              (QStringList{u"DNB"_s, u"SLSP"_s}));
    EXPECT_EQ(PageWidget<QComboBox>(fMain->SearchPage, u"CSRUSites"_s)->currentText(), u"SLSP"_s);
    // Counts of five after a second load show the lists are cleared first, not appended to.
    EXPECT_EQ(siteItems().size(), 5);
    EXPECT_EQ(comboItems(PageWidget<QComboBox>(fMain->RecordPage, u"cSite"_s)).size(), 5);
    // The mapping tables reach the engine and the record object.
    const TMappingTables &tables = fMain->Z3950->MappingTables;
    // Pointer equality proves the engine and the record object share the tables held in
    // MappingTables rather than holding copies.
    EXPECT_EQ(fMain->Z3950->UniMarcFile, &tables.Unimarc);
    EXPECT_EQ(fMain->Z3950->InterMarcFile, &tables.InterMarc);
    EXPECT_EQ(fMain->Z3950->SubfieldsFile, &tables.Subfields);
    EXPECT_EQ(fMain->Z3950->Notice->Marc21Table, &tables.Marc21);
    EXPECT_EQ(fMain->Z3950->Notice->CountryCodesTable, &tables.CountryCodes);
    // A non-zero row count shows the table was actually opened, not just handed on.
    EXPECT_GT(tables.Unimarc.RecordCount(), 0);
    // The record memo is the record object's, the start page is shown.
    fMain->Z3950->Notice->Memo->setLines({u"245 10 $a x"_s});
    EXPECT_EQ(PageWidget<QPlainTextEdit>(fMain->RecordPage, u"MemoX"_s)->toPlainText(),
              u"245 10 $a x"_s);
    EXPECT_TRUE(PageWidget<QTextBrowser>(fMain->RecordPage, u"browser"_s)
                    ->source()
                    .toLocalFile()
                    .endsWith(u"start_fr.htm"_s));
    // Defaults after start: the advanced panel hidden, the book-data switch on and the start date
    // one day back.
    EXPECT_FALSE(PageWidget<QGroupBox>(fMain->RecordPage, u"AdvTP"_s)->isVisible());
    EXPECT_TRUE(fMain->ui.heActivate->isChecked());
    EXPECT_EQ(PageWidget<QDateEdit>(fMain->SearchPage, u"eDateFrom"_s)->date(),
              QDate::currentDate().addDays(-1));
    saveScreenshot(fMain, u"main-window-start"_s);
    // Each page is made current before its screenshot so that it is the one drawn.
    fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
    saveScreenshot(fMain, u"main-window-search-page"_s);
    fMain->ui.PControl->setCurrentWidget(fMain->ResultPage);
    saveScreenshot(fMain, u"main-window-list-page"_s);
}

TEST_F(StartUp, EveryWindowOfTheStartHasItsCaption)
{
    // Builds the dialog globals listed below; DestroyTestForms at the end must pair with it.
    CreateTestForms();
    // Each row pairs a dialog with its exact caption, blanks included as in " Configuration ", and
    // a screenshot name.
    const struct
    {
        QWidget *window;
        QString caption;
        QString picture;
    } windows[] = {
        {fConfig, u" Configuration "_s, u"configuration-window"_s},
        {fFilter, u"Appliquer un filtre / Tri"_s, u"filter-window"_s},
        {fFilterRecord, u"Filtrage des résultats"_s, u"record-filter-window"_s},
        {FVericat, u"Validation"_s, u"vericat-window"_s},
        {fImportDLG, u"Importation"_s, u"import-window"_s},
        {fBrowse, u"HTTP"_s, u"browse-window"_s},
        {FGoogle, u"Google Books"_s, u"google-window"_s},
        {FCheckAuthorities, u"Autorités"_s, u"authorities-window"_s},
    };
    for (const auto &w : windows) {
        EXPECT_EQ(w.window->windowTitle(), w.caption);
        // Each dialog is shown only long enough for its screenshot and hidden again before the
        // next.
        w.window->show();
        saveScreenshot(w.window, w.picture);
        w.window->hide();
    }
    // The login and about windows are built locally here because they are not among the globals
    // CreateTestForms makes.
    TFLogin login;
    EXPECT_EQ(login.windowTitle(), u"Login TS"_s);
    login.show();
    saveScreenshot(&login, u"login-window"_s);
    // TfAbout takes the address its link shows.
    TfAbout about(u"www.example.org"_s);
    EXPECT_EQ(about.windowTitle(), u"A propos"_s);
    about.show();
    saveScreenshot(&about, u"about-window"_s);
    DestroyTestForms();
}

TEST_F(StartUp, WithoutTheIniFileTheWindowSaysSoAndStaysUsable)
{
    // Start-up then finds no ini file and must report it, not stop.
    QFile::remove(TZ3950::GetIniFile(u".ini"_s));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // The missing ini is the only dialog, so the first-use dialogs do not appear on this path.
    ASSERT_EQ(modal().seen().size(), 1);
    EXPECT_EQ(modal().seen().first().name, u"MyMessageDialog"_s);
    EXPECT_TRUE(modal().seen().first().text.contains(
        TZ3950::GetIniFile(u".ini"_s) + u" manquant. Veuillez vérifier votre installation"_s));
    // Start-up leaves the ini missing rather than writing a new one.
    EXPECT_FALSE(QFileInfo::exists(TZ3950::GetIniFile(u".ini"_s)));
    // The remaining steps of the first start still ran; the window works.
    EXPECT_EQ(program.steps().last(), u"Configuration prête..."_s);
    EXPECT_TRUE(fMain->StatusPanel(0).startsWith(u"IP: "_s));
    EXPECT_EQ(fMain->Splash(), nullptr);
    EXPECT_TRUE(fMain->isVisible());
    // Switching the language must still relabel the menu, which shows the window is fully built.
    fMain->LanguageClick(TLanguageDispatcher::English);
    EXPECT_EQ(fMain->ui.Quitter1->text(), u"Quit"_s);
}

// The log that start-up showed (or whose failures it told) is not shown
// again at the end; what came after it is, under a heading that says what
// it is.
TEST_F(StartUp, ClosingShowsOnlyTheLogThatWasNotToldYet)
{
    // The tail of the missing-ini message, used to check it is not repeated at closing.
    const QString missing = u" manquant. Veuillez vérifier votre installation"_s;
    QFile::remove(TZ3950::GetIniFile(u".ini"_s));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_EQ(modal().seen().size(), 1);
    EXPECT_TRUE(modal().seen().first().text.contains(missing));
    // A log entry written after start-up is the only thing closing has left to tell.
    fMain->Z3950->WriteLog(u"Une erreur après le démarrage"_s);
    fMain->close();
    // Closing adds exactly one box after the start-up message.
    ASSERT_EQ(modal().seen().size(), 2) << modal().texts().join(u" | "_s).toStdString();
    const QString said = modal().seen().at(1).text;
    EXPECT_TRUE(said.contains(u"Messages de cette session qui n'ont pas encore été affichés :"_s))
        << said.toStdString();
    EXPECT_TRUE(said.contains(u"Une erreur après le démarrage"_s));
    // The message already shown at start-up must be left out of the closing box.
    EXPECT_FALSE(said.contains(missing)) << said.toStdString();
}

TEST_F(StartUp, ClosingAfterAStartThatToldItsLogShowsNoBox)
{
    QFile::remove(TZ3950::GetIniFile(u".ini"_s));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_EQ(modal().seen().size(), 1);
    // Nothing was logged after start, so closing adds no box.
    fMain->close();
    EXPECT_EQ(modal().seen().size(), 1) << modal().texts().join(u" | "_s).toStdString();
}

TEST_F(StartUp, TheSiteListsFollowTheProfilesAndTheUsersSites)
{
    // Only the DEMO profile and the seven written here remain, so every list reflects these rows
    // alone.
    removeShippedProfiles();
    writeProfile(u"A"_s, u"1"_s, u"0"_s);
    writeProfile(u"B"_s, u"1"_s, u"1"_s); // an authority site
    writeProfile(u"C"_s, u"5"_s, u"0"_s); // a web-search site
    writeProfile(u"D"_s, u"JSON"_s, u"0"_s);
    writeProfile(u"E"_s, u"4"_s, u"0"_s); // OAI-PMH
    writeProfile(u"F"_s, u"0"_s, u"0"_s); // labelled text: no search
    writeProfile(u"G"_s, u"1"_s, u"0"_s); // not among the user's sites
    // The user's list has a lower-case "b", a site without a profile ("Nowhere") and leaves G out.
    writeSettings({{u"Sites"_s, u"A;b;C;D;F;E;Nowhere"_s}});

    StartedProgram program;
    ASSERT_TRUE(program.started());
    // The search list follows the Sites order: A plain, B matched to "b" case-insensitively but
    // shown with the profile's case and an idx:0 authority mark, C with the idx:1 web-search mark,
    // and D; F (format 0) and Nowhere are dropped, E goes to the OAI list, G is not chosen.
    EXPECT_EQ(siteItems(),
              (QStringList{u"A"_s, u"<IMG src=\"idx:0\">B"_s, u"<IMG src=\"idx:1\">C"_s, u"D"_s}));
    // Format 5 and JSON sites are both offered for SRU.
    EXPECT_EQ(comboItems(PageWidget<QComboBox>(fMain->SearchPage, u"CSRUSites"_s)),
              (QStringList{u"C"_s, u"D"_s}));
    EXPECT_EQ(comboItems(PageWidget<QComboBox>(fMain->SearchPage, u"cOaiSites"_s)),
              QStringList{u"E"_s});
    // With a single OAI site it is also the current one.
    EXPECT_EQ(PageWidget<QComboBox>(fMain->SearchPage, u"cOaiSites"_s)->currentText(), u"E"_s);
    // The record page's combo lists the Sites value as typed, unknown and lower-case names
    // included.
    EXPECT_EQ(comboItems(PageWidget<QComboBox>(fMain->RecordPage, u"cSite"_s)),
              (QStringList{u"A"_s, u"b"_s, u"C"_s, u"D"_s, u"F"_s, u"E"_s, u"Nowhere"_s}));
    // The configuration's local-site combo lists every profile present in name order, DEMO and the
    // unchosen G included.
    EXPECT_EQ(comboItems(TestAccess::Ui(*fConfig).cLocalSite),
              (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"DEMO"_s, u"E"_s, u"F"_s, u"G"_s}));
    // Four sites fit in one column.
    EXPECT_EQ(fMain->SearchPage->SiteListColumns(), 1);
}

TEST_F(StartUp, MoreThanFifteenSitesShowInTwoColumns)
{
    // Fifteen and sixteen bracket the limit at which the list splits.
    for (const int count : {15, 16}) {
        SCOPED_TRACE(count);
        // Each round lays out the folder again before its profiles are written.
        layOutProgramFolder();
        removeShippedProfiles();
        QStringList names;
        for (int i = 0; i < count; ++i) {
            // Names are zero-padded to two digits, e.g. i = 3 gives "S03".
            names << u"S%1"_s.arg(i, 2, 10, QLatin1Char('0'));
            writeProfile(names.last(), u"1"_s, u"0"_s);
        }
        writeSettings({{u"Sites"_s, names.join(u';')}});
        StartedProgram program;
        ASSERT_TRUE(program.started());
        EXPECT_EQ(PageWidget<QListWidget>(fMain->SearchPage, u"lbSiteMain"_s)->count(), count);
        // Sixteen sites give two columns; fifteen stay in one.
        EXPECT_EQ(fMain->SearchPage->SiteListColumns(), count > 15 ? 2 : 1);
    }
}

TEST_F(StartUp, AnEmptySiteListAsksTheCataloguerToTickSites)
{
    // An empty string value, so the key exists but names no site.
    writeSettings({{u"Sites"_s, QString()}});
    StartedProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_EQ(modal().seen().size(), 1);
    EXPECT_EQ(modal().seen().first().text,
              u"<br>Veuillez cocher les sites à utiliser sous<br>\"Paramètres utilisateur\" - "
              u"\"Sites à\u00a0 utiliser\""_s);
    EXPECT_FALSE(fMain->firstLog);
    // The configuration's combos still hold six entries each although the search list is empty.
    EXPECT_EQ(TestAccess::Ui(*fConfig).cbSites->count(), 6);
    EXPECT_EQ(TestAccess::Ui(*fConfig).cAuthoritySite->count(), 6);
    EXPECT_EQ(PageWidget<QListWidget>(fMain->SearchPage, u"lbSiteMain"_s)->count(), 0);
}

TEST_F(StartUp, TheProxyOfTheIniFileIsReadWithItsPasswordDeciphered)
{
    const QString ini = TZ3950::GetIniFile(u".ini"_s);
    TIniFile(ini).WriteString(u"PROXY"_s, u"URL"_s, u"proxy.example.org"_s);
    TIniFile(ini).WriteString(u"PROXY"_s, u"Port"_s, u"3128"_s);
    TIniFile(ini).WriteString(u"PROXY"_s, u"Username"_s, u"cat"_s);
    // The ini keeps the password enciphered; start-up must hand both the engine and the
    // configuration's HTTP client the plain text.
    TIniFile(ini).WriteString(u"PROXY"_s, u"Password"_s,
                              ansi::decode(testsupport::vigenereByPython("s3cret", "813")));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // The proxy label reports that a proxy is in use.
    EXPECT_EQ(fMain->ui.LProxy->text(), u"Proxy on"_s);
    EXPECT_EQ(fMain->Z3950->Proxy.Password, u"s3cret"_s);
    EXPECT_EQ(fConfig->HTTPCli.proxy.host, u"proxy.example.org"_s);
    EXPECT_EQ(fConfig->HTTPCli.proxy.port, 3128);
    EXPECT_EQ(fConfig->HTTPCli.proxy.user, u"cat"_s);
    EXPECT_EQ(fConfig->HTTPCli.proxy.password, u"s3cret"_s);
    // The label's right edge sits six pixels inside the top panel's width.
    EXPECT_EQ(fMain->ui.LProxy->geometry().right(), fMain->ui.PTop->width() - 6);
}

TEST_F(StartUp, AGoogleKeyTypedInTheConfigurationReachesTheRequestsInTheClear)
{
    StartedProgram program;
    ASSERT_TRUE(program.started());
    fConfig->show();
    // The field is cleared first so keyClicks leaves exactly the typed key.
    TestAccess::Ui(*fConfig).eGoogleKey->clear();
    QTest::keyClicks(TestAccess::Ui(*fConfig).eGoogleKey, u"AIzaS3cret"_s);
    // OK saves the configuration and reloads the main window's settings.
    TestAccess::Ui(*fConfig).BOK->button(QDialogButtonBox::Ok)->click();

    // The reload read the address from the ini.
    EXPECT_EQ(TFGoogle::RequestUrl(fMain->GoogleURL, u"9782070409228"_s),
              u"https://www.googleapis.com/books/v1/volumes?q=isbn:9782070409228&key=AIzaS3cret"_s);
    QFile ini(TZ3950::GetIniFile(u".ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The raw bytes of the ini must not hold the key as typed.
    EXPECT_FALSE(ini.readAll().contains("AIzaS3cret"));
}

TEST_F(StartUp, AuthorityCheckingIsOffAfterInitializeWhateverTheSettingsSay)
{
    writeSettings({{u"Sites"_s, u"LOC"_s}, {u"CheckAuthority"_s, 1}});
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // The stored value stays 1; only the engine's flag is cleared.
    EXPECT_EQ(readSetting(u"CheckAuthority"_s), u"1"_s);
    EXPECT_FALSE(fMain->Z3950->CheckAuthority);
}

TEST_F(StartUp, TheBookDataOptionFollowsTheSettings)
{
    writeSettings({{u"Sites"_s, u"LOC"_s}, {u"CheckAuthority"_s, 0}, {u"CheckGoogle"_s, 0}});
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // With CheckGoogle 0, both the menu item and the result page's box start unchecked.
    EXPECT_FALSE(fMain->ui.heActivate->isChecked());
    EXPECT_FALSE(PageWidget<QCheckBox>(fMain->ResultPage, u"cGoogleCheck"_s)->isChecked());
    // The box and the menu item are one switch, which the lookups follow.
    PageWidget<QCheckBox>(fMain->ResultPage, u"cGoogleCheck"_s)->click();
    EXPECT_TRUE(fMain->ui.heActivate->isChecked());
    EXPECT_TRUE(fMain->Z3950->CheckGoogle);
    // Triggering the menu item turns both off again, the reverse path.
    fMain->ui.heActivate->trigger();
    EXPECT_FALSE(PageWidget<QCheckBox>(fMain->ResultPage, u"cGoogleCheck"_s)->isChecked());
    EXPECT_FALSE(fMain->Z3950->CheckGoogle);

    // Ticked in the configuration and saved: the main window's switch
    // follows, and so does the full-format box the current profile gives.
    fConfig->show();
    TestAccess::Ui(*fConfig).cCheckGoogle->setChecked(true);
    // The full-format box is unchecked before the profile row below is changed and saved.
    PageWidget<QCheckBox>(fMain->SearchPage, u"cFullFormat"_s)->setChecked(false);
    // The profile row is edited and posted while the configuration is open, so the save sees
    // XMLCODE set.
    TClientDataSet &table = *fMain->Z3950->Notice->CfgTable();
    table.Edit();
    table.FieldByName(u"XMLCODE"_s).SetAsString(u"Vrai"_s);
    table.Post();
    TestAccess::Ui(*fConfig).BOK->button(QDialogButtonBox::Ok)->click();
    // OK must close the configuration before its choices are checked in the main window.
    ASSERT_FALSE(fConfig->isVisible());
    EXPECT_TRUE(fMain->Z3950->CheckGoogle);
    EXPECT_TRUE(fMain->ui.heActivate->isChecked());
    EXPECT_TRUE(PageWidget<QCheckBox>(fMain->ResultPage, u"cGoogleCheck"_s)->isChecked());
}

// What the configuration window changes at once in the main window: the
// chosen font, and a deleted site's place in the search page's list.
TEST_F(StartUp, TheConfigurationsFontAndDeletedSitesShowAtOnce)
{
    writeSettings({{u"Sites"_s, u"LOC;DNB"_s}});
    StartedProgram program;
    ASSERT_TRUE(program.started());
    IMainWindow &forDialogs = fMain->ForDialogs();
    // Font family and size go through the same interface the configuration window uses.
    forDialogs.ShowChosenFont(u"DejaVu Sans"_s, 17);
    for (QWidget *w : std::initializer_list<QWidget *>{
             PageWidget<QPlainTextEdit>(fMain->ResultPage, u"MResultRec"_s),
             PageWidget<QPlainTextEdit>(fMain->RecordPage, u"MemoX"_s),
             PageWidget<QPlainTextEdit>(fMain->ResultPage, u"MISBD"_s),
             PageWidget<QLineEdit>(fMain->SearchPage, u"eSearchString1"_s),
             PageWidget<QLineEdit>(fMain->SearchPage, u"eSearchString2"_s)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(w->font().pointSize(), 17);
    }
    // Panel 2 reports the chosen family and size.
    EXPECT_EQ(fMain->StatusPanel(2), u"DejaVu Sans size: 17"_s);

    QListWidget *sites = PageWidget<QListWidget>(fMain->SearchPage, u"lbSiteMain"_s);
    const int before = sites->count();
    // MatchEndsWith is needed because a site's item may carry an <IMG> prefix before its name, as
    // DNB's does.
    ASSERT_EQ(sites->findItems(u"DNB"_s, Qt::MatchEndsWith).size(), 1);
    forDialogs.RemoveSearchSite(u"DNB"_s);
    // Exactly the one item goes; the others stay.
    EXPECT_EQ(sites->count(), before - 1);
    EXPECT_TRUE(sites->findItems(u"DNB"_s, Qt::MatchEndsWith).isEmpty());
}

TEST_F(StartUp, AMappingTableThatCannotBeOpenedIsReportedAndNoneIsHandedOn)
{
    // Only the MARC 21 table is removed.
    QFile::remove(programFile(u"marc21.cds"_s));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // The failure is told in a dialog naming the file.
    EXPECT_TRUE(modal().sawTextContaining(u"marc21.cds"_s))
        << modal().texts().join(u'|').toStdString();
    // Although only marc21.cds failed, none of the tables is handed on: the UNIMARC pointer is
    // null too.
    EXPECT_EQ(fMain->Z3950->UniMarcFile, nullptr);
    EXPECT_EQ(fMain->Z3950->Notice->Marc21Table, nullptr);
}

TEST_F(StartUp, AMissingUnimarcTableIsMadeFromItsXmlForm)
{
    // Only the XML form of the UNIMARC table is left for start-up to rebuild from.
    QFile::rename(programFile(u"unimarc.cds"_s), programFile(u"unimarc.xml"_s));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // Rebuilding adds no dialog beyond the two of the first use.
    EXPECT_TRUE(afterFirstUse(modal().seen()).isEmpty())
        << modal().texts().join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(programFile(u"unimarc.cds"_s)));
    // The rebuilt table is both written to disk and handed to the engine.
    EXPECT_EQ(fMain->Z3950->UniMarcFile, &fMain->Z3950->MappingTables.Unimarc);
    EXPECT_GT(fMain->Z3950->MappingTables.Unimarc.RecordCount(), 0);
}

TEST_F(StartUp, AProfileTableThatCannotBeOpenedGetsItsSiteIndexBack)
{
    // No table and no template to make one from.
    QFile::remove(programFile(u"halvik.cds"_s));
    // With no template either, the profile table cannot be made at all.
    QFile::remove(programFile(u"emptytable_unicode.xml"_s));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    TClientDataSet &table = *fMain->Z3950->Notice->CfgTable();
    // The table stays closed and the search list empty, yet the index is still defined.
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(PageWidget<QListWidget>(fMain->SearchPage, u"lbSiteMain"_s)->count(), 0);
    ASSERT_EQ(table.IndexDefs().size(), 1);
    EXPECT_EQ(table.IndexDefs().first().name, u"HOSTNAMEINDEX"_s);
    // The index is primary, unique and case-insensitive on the host name, and is the current one.
    EXPECT_EQ(table.IndexDefs().first().options, TClientDataSet::ixPrimary |
                                                     TClientDataSet::ixUnique |
                                                     TClientDataSet::ixCaseInsensitive);
    EXPECT_EQ(table.IndexName(), u"HOSTNAMEINDEX"_s);
    // Rows read or added later are one per site name, whatever its case.
    table.LoadFromFile(programFile(u"cfgDEMO.xml"_s));
    table.Append();
    table.FieldByName(u"HOSTNAME"_s).SetAsString(u"DNB"_s);
    table.Post();
    table.Append();
    table.FieldByName(u"HOSTNAME"_s).SetAsString(u"dnb"_s);
    // "dnb" collides with "DNB" because the unique index ignores case, so Post throws.
    EXPECT_THROW(table.Post(), EDatabaseError);
    // Cancel drops the rejected pending row and leaves the table usable.
    table.Cancel();
}

TEST_F(StartUp, ATerminalServerUserIsAskedOnceAndKept)
{
    // A CLIENTNAME other than a console name makes start-up ask for the user's name.
    qputenv("CLIENTNAME", "WS17");
    int asked = 0;
    // The handler answers each login by typing a name with a blank and pressing OK, counting how
    // often it is asked.
    modal().setHandler([&](QDialog *dialog) {
        auto *login = qobject_cast<TFLogin *>(dialog);
        ASSERT_NE(login, nullptr);
        ++asked;
        TestAccess::Ui(*login).eUser->setText(u"J DOE"_s);
        TestAccess::Ui(*login).BOK->click();
    });
    {
        StartedProgram program;
        ASSERT_TRUE(program.started());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(readSetting(u"TSUserName"_s), u"J DOE"_s);
        // The blank is dropped by UserFileName, so "J DOE" gives CptName "JDOE".
        EXPECT_EQ(fMain->CptName, u"JDOE"_s);
        EXPECT_EQ(fMain->Z3950->Notice->FileName, u"JDOE.rec"_s);
        EXPECT_TRUE(fMain->StatusPanel(0).endsWith(u"/JDOE"_s));
        // The key was made when the name was asked, so it is not new to
        // Initialize.
        EXPECT_EQ(program.steps().mid(0, 3),
                  (QStringList{u"Lecture des informations..."_s, u"Initialisation du registre..."_s,
                               u"Contrôle des fichiers de configuration..."_s}));
    }
    // The second start reads TSUserName from the settings and asks nothing.
    StartedProgram again;
    ASSERT_TRUE(again.started());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fMain->CptName, u"JDOE"_s);
    qunsetenv("CLIENTNAME");
}

TEST_F(StartUp, AConsoleSessionInAnyCaseTakesTheComputerName)
{
    // Upper, mixed case and empty client names are all treated as a console session.
    for (const char *client : {"CONSOLE", "Console", ""}) {
        SCOPED_TRACE(client);
        qputenv("CLIENTNAME", client);
        StartedProgram program;
        ASSERT_TRUE(program.started());
        EXPECT_TRUE(afterFirstUse(modal().seen()).isEmpty());
        // The computer name, filtered like any user name, is taken without a login box.
        EXPECT_EQ(fMain->CptName, TfMain::UserFileName(GetLocalComputerName()));
    }
    qunsetenv("CLIENTNAME");
}

TEST(Login, CannotBeClosedWithoutANameAndUpperCasesWhatIsTyped)
{
    TFLogin login;
    login.show();
    // OK with an empty name keeps the dialog open and shows the error.
    TestAccess::Ui(login).BOK->click();
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(TestAccess::Ui(login).LError->text(), u"Nom d'utilisateur ?"_s);
    TestAccess::Ui(login).eUser->setFocus();
    // Lower-case keys are turned to upper case as they are typed, and typing clears the error.
    QTest::keyClicks(TestAccess::Ui(login).eUser, u"zoe m"_s);
    EXPECT_EQ(TestAccess::Ui(login).eUser->text(), u"ZOE M"_s);
    EXPECT_TRUE(TestAccess::Ui(login).LError->text().isEmpty());
    TestAccess::Ui(login).BOK->click();
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(login.result(), QDialog::Accepted);
}

TEST(UserFileName, KeepsOnlyLettersDigitsDotsUnderscoresAndHyphens)
{
    // Each case pairs a typed name with what survives the filter.
    const struct
    {
        QString typed;
        QString kept;
    } cases[] = {
        {u"J DOE"_s, u"JDOE"_s},
        {u"../../etc/passwd"_s, u"....etcpasswd"_s},
        {u"a\\b:c*d?e\"f<g>h|i"_s, u"abcdefghi"_s},
        {u"Zoë_1-2.x"_s, u"Zoë_1-2.x"_s},
        {u"\t \r\n"_s, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfMain::UserFileName(c.typed), c.kept) << c.typed.toStdString();
}

TEST_F(StartUp, TheCommandLineSetsTheUnattendedExportOnlyForSwitches)
{
    {
        StartedProgram program({u"-idx"_s, u"toc.txt"_s, u"\u2013xsl"_s, u" list.xsl "_s,
                                u"\u2013def"_s, u"def.xml"_s, u"-t"_s, u"PDF"_s, u"-node"_s,
                                u"nodes.xml"_s});
        ASSERT_TRUE(program.started());
        EXPECT_TRUE(fMain->forAutoExport);
        EXPECT_EQ(fMain->StyleSheetForAutoExport, u"list.xsl"_s);
        EXPECT_EQ(fMain->IndexfileForAutoExport, u"toc.txt"_s);
        EXPECT_EQ(fMain->DefFileForAutoExport, u"def.xml"_s);
        EXPECT_EQ(fMain->ExportFormat, u"PDF"_s);
        EXPECT_EQ(fMain->CustomNodesForAutoExport, u"nodes.xml"_s);
        // A fresh start, but nobody is there to answer the first-use window.
        for (const ModalWatcher::Seen &seen : modal().seen())
            EXPECT_NE(seen.name, u"fCheckVirtuaWndName"_s);
    }
    // An ASCII hyphen is not the switch of the style sheet.
    {
        // An ASCII-hyphen -xsl still counts as a switch but sets no style sheet.
        StartedProgram program({u"-xsl"_s, u"list.xsl"_s});
        ASSERT_TRUE(program.started());
        EXPECT_TRUE(fMain->forAutoExport);
        EXPECT_TRUE(fMain->StyleSheetForAutoExport.isEmpty());
    }
    // A bare file argument is no switch, so unattended export stays off.
    StartedProgram program({u"records.mrc"_s});
    ASSERT_TRUE(program.started());
    EXPECT_FALSE(fMain->forAutoExport);
}

TEST_F(StartUp, ACaptionThatHoldsTheVersionIsKept)
{
    // The caption already holds 4.6, so start-up leaves it as given instead of writing "Halvik
    // (4.6)".
    StartedProgram program({}, [] { fMain->setWindowTitle(u"Halvik 4.6 demo"_s); });
    ASSERT_TRUE(program.started());
    EXPECT_EQ(fMain->windowTitle(), u"Halvik 4.6 demo"_s);
}

TEST_F(StartUp, ClosingTheConfigurationPutsTheVersionBackInTheCaption)
{
    // Every dialog is accepted, the first-use ones and the configuration included.
    modal().setHandler([](QDialog *dialog) { dialog->accept(); });
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // A caption that lost the version gets it back without a blank; one
    // that holds it is kept.
    for (const auto &[before, after] :
         {std::pair{u"Halvik"_s, u"Halvik(4.6)"_s}, {u"Halvik (4.6)"_s, u"Halvik (4.6)"_s}}) {
        fMain->setWindowTitle(before);
        fMain->ui.aConfiguration->trigger();
        // The configuration must be the last dialog shown after each trigger.
        EXPECT_EQ(afterFirstUse(modal().seen()).last().name, u"fConfig"_s);
        EXPECT_EQ(fMain->windowTitle(), after);
    }
}

TEST_F(StartUp, ClosingShowsTheLogWithItsTextEscaped)
{
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // Markup and an ampersand in the log must reach the closing box as literal text.
    fMain->Z3950->WriteLog(u"<b>cfgX.xml</b> & more"_s);
    QSignalSpy closed(fMain, &TfMain::closed);
    fMain->ui.Quitter1->trigger();
    // Quitting emits closed once and hides the window.
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(fMain->isVisible());
    const QList<ModalWatcher::Seen> closing = afterFirstUse(modal().seen());
    ASSERT_EQ(closing.size(), 1);
    // "<" becomes "&lt;", ">" becomes "&gt;" and "&" becomes "&amp;" in the box.
    EXPECT_TRUE(closing.first().text.contains(u"&lt;b&gt;cfgX.xml&lt;/b&gt; &amp; more"_s));
    // The tables lent to the engine are taken back.
    EXPECT_EQ(fMain->Z3950->UniMarcFile, nullptr);
    // After closing, the engine's UNIMARC pointer is cleared and the table itself is closed.
    EXPECT_FALSE(fMain->Z3950->MappingTables.Unimarc.Active());
}

TEST_F(StartUp, ResizingReloadsTheFieldGridFromTheReceivedLines)
{
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // Four received lines, the third being a continuation of the 245 line.
    fMain->RecordCopy.Take(
        {u"001 DEMO0001"_s, u"245 10 $a Le jardin :"_s, u"   $b du lac"_s, u"650  7 $a Jardins"_s});
    // Widening by 20 pixels triggers the grid reload, which happens later, hence the wait.
    fMain->resize(fMain->width() + 20, fMain->height());
    // Five rows: the header row plus one per received line.
    ASSERT_TRUE(waitUntil(
        [] { return PageWidget<QTableWidget>(fMain->ResultPage, u"SG"_s)->rowCount() == 5; }));
    QTableWidget *grid = PageWidget<QTableWidget>(fMain->ResultPage, u"SG"_s);
    const auto text = [grid](int r, int c) {
        return grid->item(r, c) ? grid->item(r, c)->text() : QString();
    };
    EXPECT_EQ(text(0, 1), u"Zone"_s);
    EXPECT_EQ(text(1, 1), u"001"_s);
    EXPECT_EQ(text(1, 4), u"DEMO0001"_s);
    EXPECT_EQ(text(2, 2), u"1"_s);
    EXPECT_EQ(text(2, 3), u"0"_s);
    // The continuation is joined onto the 245 data with a blank, and its own row keeps an empty
    // tag.
    EXPECT_EQ(text(2, 4), u"$a Le jardin : $b du lac"_s);
    EXPECT_EQ(text(3, 1), QString());
    EXPECT_EQ(text(4, 1), u"650"_s);
    // A blank first indicator of 650 stays as a single space.
    EXPECT_EQ(text(4, 2), u" "_s);
    EXPECT_EQ(text(4, 3), u"7"_s);
    // The toolbar is resized to the top panel's width less 40.
    EXPECT_EQ(fMain->ui.ToolBar1->width(), fMain->ui.PTop->width() - 40);
}

TEST_F(StartUp, ShellCommands)
{
    QList<QUrl> opened;
    // Opened URLs are collected instead of handed to the desktop.
    SetShellOpenHandler([&](const QUrl &url) { opened << url; });
    modal().setHandler([](QDialog *dialog) {
        if (auto *about = qobject_cast<TfAbout *>(dialog)) {
            // The about dialog shows the same version as the caption.
            EXPECT_EQ(TestAccess::Ui(*about).LVersion->text(), u"Version 4.6"_s);
        }
        dialog->accept();
    });
    StartedProgram program;
    ASSERT_TRUE(program.started());

    fMain->ui.About->trigger();
    fMain->ui.aConfiguration->trigger();
    const QList<ModalWatcher::Seen> commands = afterFirstUse(modal().seen());
    // About and configuration each add one dialog, in trigger order.
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands.at(0).name, u"fAbout"_s);
    EXPECT_EQ(commands.at(1).name, u"fConfig"_s);

    // "Transformer..." of the file menu: the script editor, over the main
    // window's own results.
    ASSERT_TRUE(fMain->ui.Fichier1->actions().contains(fMain->ui.aModify));
    // One record in the main window's results, shown in the grid, gives the script something to
    // change.
    testsupport::addRecord(*fMain->Z3950, {u"001 A"_s, u"245 10 $a Le jardin"_s},
                           u"00000nam a2200000 a 4500"_s, u"Le jardin"_s);
    fMain->ResultTree->ShowGrid();
    const QString script = programFile(u"T_launch.xml"_s);
    // The script adds a 590 field with "$a Revu".
    testsupport::WriteScript(
        script, {{.Action = u"A "_s, .ActionZone = u"590"_s, .ActionValue = u"$a Revu"_s}});
    bool applied = false;
    bool started = false;
    modal().setHandler([&](QDialog *dialog) {
        auto *editor = qobject_cast<TfTransform *>(dialog);
        // Any dialog other than the editor, such as Apply's report box, is just accepted.
        if (!editor) {
            // The box that says what Apply changed.
            dialog->accept();
            return;
        }
        // The flag keeps a second opening of the editor from applying the script again.
        if (started)
            return;
        started = true;
        if (editor->parentWidget() == fMain && editor->OpenScript(script)) {
            // Applied from the event loop, where the watcher answers the box
            // that Apply shows.
            QTimer::singleShot(0, editor, [&applied, editor] {
                editor->aApplyExecute();
                applied = true;
                editor->accept();
            });
            return;
        }
        dialog->accept();
    });
    fMain->ui.aModify->trigger();
    const QList<ModalWatcher::Seen> shown = afterFirstUse(modal().seen());
    ASSERT_GE(shown.size(), 3);
    // The editor comes third, after the about and configuration dialogs.
    EXPECT_EQ(shown.at(2).name, u"fTransform"_s);
    EXPECT_TRUE(applied);
    // The record in the results now holds the added field.
    EXPECT_TRUE(fMain->Z3950->GetRecord(0)->MARC().contains(u"$a Revu"_s))
        << fMain->Z3950->GetRecord(0)->MARC().toStdString();

    // Help: the start page of the language, on the record page's first tab.
    fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
    // Another page and tab are made current first so that Help has to switch back.
    PageWidget<QTabWidget>(fMain->RecordPage, u"PRecord"_s)->setCurrentIndex(1);
    // German makes Help load the German start page.
    fMain->LanguageClick(TLanguageDispatcher::German);
    fMain->ui.aHTMLHelp->trigger();
    EXPECT_EQ(fMain->ui.PControl->currentWidget(), fMain->RecordPage);
    EXPECT_EQ(PageWidget<QTabWidget>(fMain->RecordPage, u"PRecord"_s)->currentIndex(), 0);
    EXPECT_TRUE(PageWidget<QTextBrowser>(fMain->RecordPage, u"browser"_s)
                    ->source()
                    .toLocalFile()
                    .endsWith(u"start_de.htm"_s));

    // The browser screenshot: a JPEG in the program folder, opened.
    fMain->findChild<QToolButton *>(u"W7ToolButton1"_s)->click();
    const QString capture = programFile(u"capture.jpg"_s);
    // The first three bytes are the JPEG start-of-image marker, so the capture was written as a
    // JPEG.
    EXPECT_TRUE(testsupport::readFile(capture).startsWith("\xFF\xD8\xFF"));
    ASSERT_EQ(opened.size(), 1);
    // The capture is handed to the shell open handler once, as a local file URL.
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(capture));
    // The handler is reset so later cases open URLs normally.
    SetShellOpenHandler({});
}

TEST(AboutLink, HttpIsPutInFrontOfABareAddressOnly)
{
    EXPECT_EQ(TfAbout::LinkAddress(u"www.example.org"_s), u"http://www.example.org"_s);
    EXPECT_EQ(TfAbout::LinkAddress(u"http://www.example.org"_s), u"http://www.example.org"_s);
    EXPECT_EQ(TfAbout::LinkAddress(u"https://www.example.org"_s), u"https://www.example.org"_s);
}
