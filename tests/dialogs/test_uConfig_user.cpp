// The configuration window's user pages: macros, display zones and font,
// the client's settings, country codes and validation, saved to the user's
// settings, the ini file and the tables' files.

#include "ConfigurationTest.h"

#include "gui/ShellOpen.h"
#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "platform/IniFile.h"
#include "platform/UrlKey.h"
#include "platform/Vigenere.h"
#include "record/uVikNotice.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace configtest;
using testsupport::RecordingMessageSink;

namespace {

// Each test gets a fresh temporary configuration folder and a three-row country code table bound
// to a file in it, so every save lands in that folder.
class UserPages : public Configuration
{
protected:
    void SetUp() override
    {
        Configuration::SetUp();
        // If the temporary folder could not be made, every path set below would be unusable, so
        // the test stops here.
        ASSERT_TRUE(cfgFolder.isValid());
        // The trailing slash lets bare file names be appended; the validators test expects
        // vericat.xml directly inside this folder.
        main.search.CfgFilePath = cfgFolder.path() + u'/';
        main.search.CountryCodesFileName = cfgFolder.filePath(u"countrycodes.cds"_s);
        TClientDataSet &places = main.search.MappingTables.CountryCodes;
        // The table is created before the first Append. The rows go in as Genève 0, Berlin 1 and
        // Lausanne 2, and the city search cases depend on these row numbers.
        places.CreateDataSet();
        for (const auto &[city, country] :
             {std::pair{u"Genève"_s, u"sz "_s}, std::pair{u"Berlin"_s, u"gw "_s},
              std::pair{u"Lausanne"_s, u"sz "_s}}) {
            places.Append();
            places.FieldByName(u"City"_s).SetAsString(city);
            places.FieldByName(u"Country"_s).SetAsString(country);
            places.Post();
        }
        // The file name is set only after the rows are filled, so the file holds them only once
        // the window writes the table; the country codes test reads it back.
        places.SetFileName(main.search.CountryCodesFileName);
    }

    // Saving goes through the dialog's OK button, the same path a cataloguer takes.
    void save() { TestAccess::Ui(config).BOK->button(QDialogButtonBox::Ok)->click(); }

    QTemporaryDir cfgFolder;
};

// The file passes xmllint and reads back.
void expectDatapacket(const QString &file)
{
    // With --noout, xmllint prints nothing for a good file, so a nonzero exit prints only its
    // error text.
    const auto lint = testsupport::runProgram(u"xmllint"_s, {u"--noout"_s, file});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    TClientDataSet table;
    // A fresh table reading the file back checks more than well-formedness: the same class that
    // wrote it must be able to load it.
    EXPECT_NO_THROW(table.LoadFromFile(file));
}

} // namespace

TEST_F(UserPages, MacrosZonesAndTheClientsSettingsAreSavedAndCopied)
{
    // These values are set before show(), so the checks below prove the window reads the current
    // settings each time it is shown.
    main.search.Notice->F2 = u"590 ##$a old"_s;
    main.search.DisplayOptions.insert(TZones::oAuthor);
    main.search.Notice->VirtuaLanguage = u"French"_s;
    config.show();
    EXPECT_EQ(TestAccess::Ui(config).eF2->text(), u"590 ##$a old"_s);
    EXPECT_TRUE(TestAccess::Ui(config).cAuthor->isChecked());
    // ISBN is not among the display options, so its box starts unchecked. The test then flips both
    // Author and ISBN to see each direction saved.
    EXPECT_FALSE(TestAccess::Ui(config).cISBN->isChecked());
    // A known language sets the key sequences.
    EXPECT_FALSE(TestAccess::Ui(config).eVirtuaKeyCodes->isEnabled());

    // The trailing blank of this macro is kept in the setting, as the check after save shows.
    TestAccess::Ui(config).eF2->setText(u"590 ##$a Don de la famille "_s);
    TestAccess::Ui(config).eF10->setText(u"949 ##$D GE"_s);
    TestAccess::Ui(config).cAuthor->setChecked(false);
    TestAccess::Ui(config).cISBN->setChecked(true);
    TestAccess::Ui(config).cCheckNewCfgFiles->setChecked(false);
    TestAccess::Ui(config).cAuthoritySite->setCurrentText(u"GND"_s);
    TestAccess::Ui(config).cAlignActive->setChecked(true);
    TestAccess::Ui(config).cAlignSite->setCurrentText(u"DNB"_s);
    TestAccess::Ui(config).eAlignIndex->setText(u"1003"_s);
    TestAccess::Ui(config).eAlignTags->setText(u"100,700"_s);
    // The surrounding blanks are trimmed on save: " 852 " is stored as "852".
    TestAccess::Ui(config).eItemZone->setText(u" 852 "_s);
    TestAccess::Ui(config).eBibIDIndex->setText(u"12"_s);
    TestAccess::Ui(config).eIndexCharToDelete->setText(u"- :"_s);
    TestAccess::Ui(config).eSummaryZone->setText(u"520"_s);
    TestAccess::Ui(config).cValidateOnCopy->setChecked(true);
    TestAccess::Ui(config).cCheckISBN->setChecked(true);
    TestAccess::Ui(config).eVericatDirectory->setText(u"/opt/vericat/"_s);
    // Each page is made current once for a screenshot before saving; the values checked afterwards
    // must survive the page changes.
    for (QWidget *page : {TestAccess::Ui(config).TFormat, TestAccess::Ui(config).TSites,
                          TestAccess::Ui(config).TMacros, TestAccess::Ui(config).TCountryCodes,
                          TestAccess::Ui(config).TVirtua, TestAccess::Ui(config).TValidate}) {
        TestAccess::Ui(config).PUser->setCurrentWidget(page);
        saveScreenshot(&config, u"configuration-user-"_s + page->objectName());
    }
    save();

    // A single save reloads the main window exactly once.
    EXPECT_EQ(main.reloads, 1);
    EXPECT_EQ(setting(u"F2"_s), u"590 ##$a Don de la famille "_s);
    EXPECT_EQ(setting(u"F10"_s), u"949 ##$D GE"_s);
    EXPECT_EQ(main.search.Notice->F10, u"949 ##$D GE"_s);
    // Checkboxes are stored as the strings "0" and "1".
    EXPECT_EQ(setting(u"Author"_s), u"0"_s);
    EXPECT_EQ(setting(u"ISBN"_s), u"1"_s);
    EXPECT_FALSE(main.search.DisplayOptions.contains(TZones::oAuthor));
    EXPECT_TRUE(main.search.DisplayOptions.contains(TZones::oISBN));
    EXPECT_EQ(setting(u"CheckNewCfgFiles"_s), u"0"_s);
    EXPECT_EQ(setting(u"AuthorityScanSite"_s), u"GND"_s);
    // The four alignment fields are joined with "@" as flag, site, index and tags: checked, "DNB",
    // "1003" and "100,700" give "1@DNB@1003@100,700".
    EXPECT_EQ(setting(u"AlignHeadingString"_s), u"1@DNB@1003@100,700"_s);
    EXPECT_EQ(setting(u"ItemZone"_s), u"852"_s);
    EXPECT_EQ(main.search.Notice->ItemZone, u"852"_s);
    EXPECT_EQ(setting(u"BibIDIndex"_s), u"12"_s);
    EXPECT_EQ(setting(u"IndexCharToDelete"_s), u"- :"_s);
    EXPECT_EQ(setting(u"ValidateOnCopy"_s), u"1"_s);
    EXPECT_EQ(setting(u"CheckISBN"_s), u"1"_s);
    EXPECT_TRUE(main.search.Notice->CheckISBN);
    EXPECT_EQ(setting(u"VericatDirectory"_s), u"/opt/vericat/"_s);
    // The language was never touched in the window, yet it is written back as shown.
    EXPECT_EQ(setting(u"VirtuaLanguage"_s), u"French"_s);
    // Unlike the values above, the summary zone is read from the ini's EXTERNAL DATAS section.
    EXPECT_EQ(TIniFile(iniName()).ReadString(u"EXTERNAL DATAS"_s, u"SummaryZone"_s), u"520"_s);
}

TEST_F(UserPages, AnUnknownClientLanguageIsAFourthChoiceWithSequencesSetByHand)
{
    main.search.Notice->VirtuaLanguage = u"Italian"_s;
    config.show();
    // The three known languages plus the unknown one, added as a fourth entry so the combo can
    // show it.
    EXPECT_EQ(TestAccess::Ui(config).cVirtuaLanguage->count(), 4);
    EXPECT_EQ(TestAccess::Ui(config).cVirtuaLanguage->currentText(), u"Italian"_s);
    EXPECT_TRUE(TestAccess::Ui(config).eVirtuaKeyCodes->isEnabled());
    // done() closes the window without the OK button, so nothing is saved here; it only ends the
    // first showing.
    config.done(QDialog::Accepted);
    // Shown again with a known language: the fourth choice goes.
    main.search.Notice->VirtuaLanguage = u"German"_s;
    config.show();
    // The count drops back to 3, so the extra entry is removed on the next show and not just
    // added.
    EXPECT_EQ(TestAccess::Ui(config).cVirtuaLanguage->count(), 3);
    EXPECT_FALSE(TestAccess::Ui(config).eVirtuaKeyCodes->isEnabled());
}

TEST_F(UserPages, TheCitySearchGoesToTheFirstCityBeginningWithTheText)
{
    config.show();
    // Focus changes reach only the active window.
    config.activateWindow();
    // Waiting for activation makes the setFocus calls below take effect, which the
    // emptying-on-entry check relies on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&config));
    TestAccess::Ui(config).PUser->setCurrentWidget(TestAccess::Ui(config).TCountryCodes);
    // Each case sets the current row, types into the emptied search field and expects a row, with
    // Genève 0, Berlin 1 and Lausanne 2. "BER" from row 2 lands on row 1, so the search starts
    // from the top, not from the current row, and ignores case. "x" matches nothing and leaves row
    // 1 as it was set.
    const struct
    {
        QString typed;
        int from, row;
    } cases[] = {{u"l"_s, 0, 2}, {u"BER"_s, 2, 1}, {u"gen"_s, 1, 0}, {u"x"_s, 1, 1}};
    QAbstractItemModel *grid = TestAccess::Ui(config).GCountryCodes->model();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TestAccess::Ui(config).GCountryCodes->setCurrentIndex(grid->index(c.from, 0));
        TestAccess::Ui(config).eCitySearch->setFocus();
        QTest::keyClicks(TestAccess::Ui(config).eCitySearch, c.typed);
        EXPECT_EQ(TestAccess::Ui(config).GCountryCodes->currentIndex().row(), c.row);
        // Moving focus to the grid makes the next setFocus on the field an entry, which empties
        // it, so each case types into an empty field.
        TestAccess::Ui(config).GCountryCodes->setFocus();
    }
    // Enter does not close the window, and entering the field empties it.
    QTest::keyClicks(TestAccess::Ui(config).eCitySearch, u"la"_s);
    // Return in a line edit can reach the dialog's default button; the window must still be open
    // afterwards.
    QTest::keyClick(TestAccess::Ui(config).eCitySearch, Qt::Key_Return);
    EXPECT_TRUE(config.isVisible());
    TestAccess::Ui(config).GCountryCodes->setFocus();
    TestAccess::Ui(config).eCitySearch->setFocus();
    // The field still held "la" when focus left it; entering it again clears it.
    EXPECT_TRUE(TestAccess::Ui(config).eCitySearch->text().isEmpty());
}

TEST_F(UserPages, ChangedCountryCodesAreSavedFirstAndAFailureStopsTheSave)
{
    config.show();
    QAbstractItemModel *grid = TestAccess::Ui(config).GCountryCodes->model();
    // Column 1 is the country code and row 1 is Berlin; the code ends with a blank.
    ASSERT_TRUE(grid->setData(grid->index(1, 1), u"ge "_s));
    save();
    const QString file = main.search.CountryCodesFileName;
    expectDatapacket(file);
    TClientDataSet saved;
    saved.LoadFromFile(file);
    // The check finds the row by city rather than by position, so it holds whatever row order the
    // file keeps.
    ASSERT_TRUE(saved.Locate(u"City"_s, u"Berlin"_s));
    // The table keeps trailing blanks: a blank code stays a blank.
    EXPECT_EQ(saved.FieldByName(u"Country"_s).AsString(), u"ge "_s);
    // One reload from this first save; the second part checks that the count stays there.
    EXPECT_EQ(main.reloads, 1);

    // The file cannot be written: nothing else is saved, nothing reloads.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    config.show();
    TestAccess::Ui(config).eF3->setText(u"not saved"_s);
    // A second change to a country code gives this save a table to write, which fails.
    ASSERT_TRUE(grid->setData(grid->index(0, 1), u"fr "_s));
    RecordingMessageSink sink;
    answerCloseUnsaved(QMessageBox::Yes);
    save();
    // The failed write is reported by a single message.
    EXPECT_EQ(sink.messages().size(), 1);
    // F3 was edited before the save yet is not written: the table's failure stops the rest of the
    // save.
    EXPECT_NE(setting(u"F3"_s), u"not saved"_s);
    // The count is still 1 from the first save, so the failed save did not reload.
    EXPECT_EQ(main.reloads, 1);
}

// "Changer...": the chosen font applies at once, before any save.
TEST_F(UserPages, AChosenFontAppliesAtOnce)
{
    config.show();
    // The font dialog is modal, and click() blocks until it closes. The zero-delay timer runs
    // inside the dialog's event loop, sets a font and accepts it.
    QTimer::singleShot(0, [] {
        auto *fonts = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(fonts, nullptr);
        QFont font(u"DejaVu Sans"_s);
        font.setPointSize(15);
        fonts->setCurrentFont(font);
        fonts->accept();
    });
    TestAccess::Ui(config).bFont->click();
    EXPECT_EQ(TestAccess::Ui(config).eFontName->text(), u"DejaVu Sans"_s);
    // The main window gets the name and the size joined by a colon: "DejaVu Sans" at 15 gives
    // "DejaVu Sans:15".
    EXPECT_EQ(main.chosenFont, u"DejaVu Sans:15"_s);
    EXPECT_EQ(main.search.Font().Name, u"DejaVu Sans"_s);
    EXPECT_EQ(main.search.Font().Size, 15);
    // Nothing was saved, so nothing reloaded.
    EXPECT_EQ(main.reloads, 0);
}

TEST_F(UserPages, TheValidatorsTableIsSavedAfterEachChange)
{
    // The table is emptied so that the row added below is the only one, at index 0.
    main.search.MappingTables.Vericat.EmptyDataSet();
    config.show();
    TestAccess::Ui(config).PUser->setCurrentWidget(TestAccess::Ui(config).TValidate);
    TestAccess::Ui(config).bVericatAdd->click();
    QAbstractItemModel *grid = TestAccess::Ui(config).GVericat->model();
    ASSERT_EQ(grid->rowCount(), 1);
    ASSERT_TRUE(grid->setData(grid->index(0, 0), u"m"_s));
    ASSERT_TRUE(grid->setData(grid->index(0, 1), u"a"_s));
    // Column 2 is the file name, as the read-back below shows.
    ASSERT_TRUE(grid->setData(grid->index(0, 2), u"books.vcf"_s));
    // There is no save() in this test: the file already exists after the cell edits alone.
    const QString file = cfgFolder.filePath(u"vericat.xml"_s);
    expectDatapacket(file);
    TClientDataSet saved;
    saved.LoadFromFile(file);
    ASSERT_EQ(saved.RecordCount(), 1);
    EXPECT_EQ(saved.FieldByName(u"FileName"_s).AsString(), u"books.vcf"_s);
}

TEST_F(UserPages, SearchingTheClientsSettingsShowsWhatTheFirstUseWindowFound)
{
    // The client's settings search reports German while the stored language is French, so the
    // combo's change shows the search's result.
    main.search.InitializeSteps = std::make_shared<ClientSaysGerman>();
    main.search.Notice->VirtuaLanguage = u"French"_s;
    main.search.SiteCode = u"OLD"_s;
    // The callback acts as the first-use window, setting the site and the client's window name
    // that the configuration window must then show.
    main.onFirstUseWindow = [this] {
        main.search.SiteName = u"Bibliothèque de Genève"_s;
        main.search.SiteCode = u"BGE"_s;
        main.search.Notice->VirtuaWndName = u"MARC Editor - Virtua"_s;
    };
    config.show();
    TestAccess::Ui(config).PUser->setCurrentWidget(TestAccess::Ui(config).TVirtua);
    // Both key code combos are moved off index 0 before the search, so their return to 0
    // afterwards is visible.
    TestAccess::Ui(config).eVirtuaKeyCodes->setCurrentIndex(2);
    TestAccess::Ui(config).eVirtuaKeyCodesImport->setCurrentIndex(1);
    TestAccess::Ui(config).bSearchVirtuaSettings->click();

    EXPECT_EQ(main.firstUseWindows, 1);
    EXPECT_EQ(TestAccess::Ui(config).cVirtuaLanguage->currentText(), u"German"_s);
    EXPECT_EQ(TestAccess::Ui(config).eSiteName->text(), u"Bibliothèque de Genève"_s);
    EXPECT_EQ(TestAccess::Ui(config).eSiteCode->text(), u"BGE"_s);
    EXPECT_EQ(TestAccess::Ui(config).eVirtuaWndName->text(), u"MARC Editor - Virtua"_s);
    EXPECT_EQ(TestAccess::Ui(config).eVirtuaKeyCodes->currentIndex(), 0);
    EXPECT_EQ(TestAccess::Ui(config).eVirtuaKeyCodesImport->currentIndex(), 0);
    TestAccess::Ui(config).SVirtua->ensureWidgetVisible(
        TestAccess::Ui(config).bSearchVirtuaSettings);
    saveScreenshot(&config, u"configuration-user-TVirtua-end"_s);
    save();
    EXPECT_EQ(setting(u"SiteCode"_s), u"BGE"_s);
    EXPECT_EQ(setting(u"VirtuaLanguage"_s), u"German"_s);
    // The stored key codes follow the language the search found, not the indexes chosen before it.
    EXPECT_EQ(setting(u"VirtuaKeyCodes"_s), u"FOE"_s);
}

// The Google Books address as the ini holds it, the key enciphered (by an
// independent computation) with the ini's cipher key.
QString storedGoogleAddress(const QString &before, const QByteArray &key, const QString &after)
{
    // The enciphered bytes are turned into text with ansi::decode so that they compare with what
    // TIniFile reads back.
    return before + u"key="_s + ansi::decode(testsupport::vigenereByPython(key, "813")) + after;
}

QString storedGoogleAddressInIni()
{
    return TIniFile(iniName()).ReadString(u"EXTERNAL DATAS"_s, u"GooglebooksURL"_s);
}

// Every text the window shows a cataloguer, but the Google key field's own.
QStringList shownTexts(const TfConfig &config)
{
    // The list starts with the title and the status bar message, then adds each child widget's
    // tooltip, status tip and shown text.
    QStringList texts{config.windowTitle(), TestAccess::Ui(config).SBConfig->currentMessage()};
    for (const QWidget *w : config.findChildren<QWidget *>()) {
        texts << w->toolTip() << w->statusTip();
        // For the key field, displayText gives what the screen shows, which in Password mode is
        // the mask and not the key.
        if (const auto *edit = qobject_cast<const QLineEdit *>(w))
            texts << (edit == TestAccess::Ui(config).eGoogleKey ? edit->displayText()
                                                                : edit->text());
        else if (const auto *label = qobject_cast<const QLabel *>(w))
            texts << label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            texts << button->text();
        else if (const auto *box = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
        else if (const auto *memo = qobject_cast<const QPlainTextEdit *>(w))
            texts << memo->toPlainText();
        else if (const auto *rich = qobject_cast<const QTextEdit *>(w))
            texts << rich->toPlainText();
    }
    return texts;
}

TEST_F(UserPages, AGoogleKeyTypedInTheClearIsStoredEncipheredAndNeverShown)
{
    // This is the address shown when the ini holds none of its own.
    const QString address = u"https://www.googleapis.com/books/v1/volumes?q=isbn:#DATAS"_s;
    config.show();
    TestAccess::Ui(config).PUser->setCurrentWidget(TestAccess::Ui(config).TVirtua);
    EXPECT_EQ(TestAccess::Ui(config).eGoogleURL->text(), address);
    EXPECT_EQ(TestAccess::Ui(config).eGoogleKey->text(), QString());
    EXPECT_EQ(TestAccess::Ui(config).eGoogleKey->echoMode(), QLineEdit::Password);
    // A blank is typed before the key, but the key is stored without it, so typed keys are
    // trimmed.
    QTest::keyClicks(TestAccess::Ui(config).eGoogleKey, u" AIzaS3cret"_s);
    TestAccess::Ui(config).SVirtua->ensureWidgetVisible(TestAccess::Ui(config).eGoogleKey);
    saveScreenshot(&config, u"configuration-user-TVirtua-google-key"_s);
    // The texts are checked before saving, so the typed key is never echoed anywhere in the
    // window.
    for (const QString &text : shownTexts(config))
        EXPECT_FALSE(text.contains(u"S3cret"_s)) << text.toStdString();
    save();

    // The address had no key of its own, so "&" and the key parameter are appended at its end.
    EXPECT_EQ(storedGoogleAddressInIni(), storedGoogleAddress(address + u'&', "AIzaS3cret", {}));
    // Requests read it back deciphered.
    const TIniFile ini(iniName());
    // Deciphering with the ini's cipher key gives back the clear address with the key parameter at
    // the end.
    EXPECT_EQ(urlkey::Deciphered(storedGoogleAddressInIni(), vigenere::IniKey(ini)),
              address + u"&key=AIzaS3cret"_s);
    QFile file(iniName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes of the ini hold no clear copy of the key.
    EXPECT_FALSE(file.readAll().contains("S3cret"));
    // After the save, the ini cannot be read by the group or by others.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Shown again, the key is the field's, masked.
    config.show();
    EXPECT_EQ(TestAccess::Ui(config).eGoogleURL->text(), address);
    // text() gives back the clear key while the echo mode keeps it masked; the second pass over
    // the shown texts checks the mask.
    EXPECT_EQ(TestAccess::Ui(config).eGoogleKey->text(), u"AIzaS3cret"_s);
    for (const QString &text : shownTexts(config))
        EXPECT_FALSE(text.contains(u"S3cret"_s)) << text.toStdString();
}

TEST_F(UserPages, AnUntouchedGoogleKeyKeepsItsStoredBytesAndItsPlace)
{
    const QString base = u"https://books.example/v1?"_s;
    // An old value whose key stands first and whose clear text has a blank
    // at its end: enciphered again, it would not be the same.
    const QString google = storedGoogleAddress(base, "AIzaS3cret ", u"&q=isbn:#DATAS"_s);
    const struct
    {
        const char *name;
        QString address; // typed into the address field; empty: untouched
        QString stored;
    } cases[] = {
        {"nothing changed", {}, google},
        {"the address changed", u"https://books.example/v2?q=isbn:#DATAS"_s,
         u"https://books.example/v2?q=isbn:#DATAS&key="_s + urlkey::Split(google).Key},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The ini is reset before each case, so the second case does not start from the first
        // case's save.
        TIniFile(iniName()).WriteString(u"EXTERNAL DATAS"_s, u"GooglebooksURL"_s, google);
        config.show();
        EXPECT_EQ(TestAccess::Ui(config).eGoogleURL->text(),
                  u"https://books.example/v1?q=isbn:#DATAS"_s);
        // The deciphered key keeps its trailing blank here, unlike a typed key, which is trimmed.
        EXPECT_EQ(TestAccess::Ui(config).eGoogleKey->text(), u"AIzaS3cret "_s);
        if (!c.address.isEmpty())
            TestAccess::Ui(config).eGoogleURL->setText(c.address);
        // Both cases also change another address of the same section; the Google value must still
        // come out as listed.
        TestAccess::Ui(config).eAmazonURL->setText(u"https://www.amazon.de/dp/#DATAS"_s);
        save();
        EXPECT_EQ(storedGoogleAddressInIni(), c.stored);
    }
}

TEST_F(UserPages, TheGoogleKeyIsReplacedOrRemovedAsTheFieldsSay)
{
    // The old key "AIzaOld" sits in the middle, with "&x=1" after it.
    const QString google =
        storedGoogleAddress(u"https://books.example/v1?q=isbn:#DATAS&"_s, "AIzaOld", u"&x=1"_s);
    // A new key takes the old key's place before "&x=1". An emptied key drops the parameter and
    // one "&". A key typed inside the address wins over the key field and goes at the end. A blank
    // address stores nothing at all.
    const struct
    {
        const char *name;
        QString key;     // the key field's new text
        QString address; // the address field's new text; empty: untouched
        QString stored;
    } cases[] = {
        {"a new key at the old one's place",
         u"AIzaNew"_s,
         {},
         storedGoogleAddress(u"https://books.example/v1?q=isbn:#DATAS&"_s, "AIzaNew", u"&x=1"_s)},
        {"the key emptied", QString(), {}, u"https://books.example/v1?q=isbn:#DATAS&x=1"_s},
        {"a key pasted with the address", u"AIzaOld"_s,
         u"https://books.example/v1?q=isbn:#DATAS&key=AIzaPasted"_s,
         storedGoogleAddress(u"https://books.example/v1?q=isbn:#DATAS&"_s, "AIzaPasted", {})},
        // No address, no requests: a key alone would make one.
        {"the address emptied", u"AIzaOld"_s, u" "_s, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TIniFile(iniName()).WriteString(u"EXTERNAL DATAS"_s, u"GooglebooksURL"_s, google);
        config.show();
        // The field opens holding the deciphered old key, so it is cleared before the case's key
        // is typed.
        TestAccess::Ui(config).eGoogleKey->clear();
        QTest::keyClicks(TestAccess::Ui(config).eGoogleKey, c.key);
        if (!c.address.isEmpty())
            TestAccess::Ui(config).eGoogleURL->setText(c.address);
        save();
        EXPECT_EQ(storedGoogleAddressInIni(), c.stored);
        // No case leaves a clear key in the ini, the pasted one included.
        EXPECT_FALSE(storedGoogleAddressInIni().contains(u"AIza"_s));
    }
}

TEST_F(UserPages, AGoogleKeyWhoseCipherWouldNotReadBackIsNotSaved)
{
    // With this cipher key, "A" enciphers to "&", which would end the
    // parameter.
    TIniFile(iniName()).WriteString(u"SECURITY"_s, u"CipherKey"_s, u"\u00E5"_s);
    // The address is read after the cipher key was written, and it must be unchanged at the end.
    const QString before = storedGoogleAddressInIni();
    RecordingMessageSink messages;
    config.show();
    QTest::keyClicks(TestAccess::Ui(config).eGoogleKey, u"A"_s);
    // The window stays with the key typed.
    answerCloseUnsaved(QMessageBox::No);
    save();
    EXPECT_EQ(messages.messages(),
              QStringList{u"Cette clé ne peut pas être chiffrée dans l'adresse"_s});
    EXPECT_EQ(storedGoogleAddressInIni(), before);
    EXPECT_EQ(main.reloads, 0);
    EXPECT_TRUE(config.isVisible());
    EXPECT_EQ(TestAccess::Ui(config).eGoogleKey->text(), u"A"_s);
}

TEST_F(UserPages, TheBookServicesAddressesAreKept)
{
    config.show();
    TestAccess::Ui(config).PUser->setCurrentWidget(TestAccess::Ui(config).TVirtua);
    EXPECT_EQ(TestAccess::Ui(config).eAmazonURL->text(), u"https://www.amazon.com/dp/#DATAS"_s);
    // The surrounding blanks are trimmed, as the ini value below shows.
    TestAccess::Ui(config).eAmazonURL->setText(u" https://www.amazon.de/dp/#DATAS "_s);
    TestAccess::Ui(config).eGoogleURL->setText(u"https://books.example/v1?q=isbn:#DATAS"_s);
    TestAccess::Ui(config).eCDTitlesZone->setText(u"505"_s);
    // A port of "0", checked through the proxy state after the reload.
    TestAccess::Ui(config).eProxyPort->setText(u"0"_s);
    save();

    // The reload reads them back from the ini.
    const TIniFile ini(iniName());
    EXPECT_EQ(ini.ReadString(u"EXTERNAL DATAS"_s, u"AmazonURL"_s),
              u"https://www.amazon.de/dp/#DATAS"_s);
    EXPECT_EQ(ini.ReadString(u"EXTERNAL DATAS"_s, u"GooglebooksURL"_s),
              u"https://books.example/v1?q=isbn:#DATAS"_s);
    EXPECT_EQ(ini.ReadString(u"EXTERNAL DATAS"_s, u"CDTitlesZone"_s), u"505"_s);
    EXPECT_EQ(main.reloads, 1);
    // Port "0" is no proxy.
    EXPECT_EQ(main.proxyOn, std::optional(false));
}

TEST_F(UserPages, TheServerListOpensInTheBrowserAndShowsWhileHovered)
{
    QList<QUrl> opened;
    // Shell opens go to a recording handler, so no browser starts. The scope guard restores the
    // default handler even when an assertion returns early.
    SetShellOpenHandler([&opened](const QUrl &url) { opened << url; });
    const auto restore = qScopeGuard([] { SetShellOpenHandler({}); });
    config.show();
    TestAccess::Ui(config).PUser->setCurrentWidget(TestAccess::Ui(config).TSites);
    // The status bar names the files the window works on.
    const auto *iniLabel = TestAccess::Ui(config).SBConfig->findChild<QLabel *>(u"LIniFileName"_s);
    ASSERT_NE(iniLabel, nullptr);
    // The ini label reads "Fichier ini : " followed by the ini's path.
    EXPECT_EQ(iniLabel->text(), u"Fichier ini : "_s + iniName());

    // Enter and Leave are sent straight to the button, as hovering would send them, without a real
    // pointer.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(TestAccess::Ui(config).bServerList, &enter);
    const QString address = TestAccess::Ui(config).SBConfig->currentMessage();
    // The hover message is the server list's address; only its scheme is checked here.
    EXPECT_TRUE(address.startsWith(u"https://"_s)) << address.toStdString();
    saveScreenshot(&config, u"configuration-user-TSites-server-list"_s);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(TestAccess::Ui(config).bServerList, &leave);
    // Leaving the button clears the message.
    EXPECT_TRUE(TestAccess::Ui(config).SBConfig->currentMessage().isEmpty());

    TestAccess::Ui(config).bServerList->click();
    // The click opens the address the hover showed, exactly once.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(address)});
}
