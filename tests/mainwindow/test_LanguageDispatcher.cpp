// The translation file and the language dispatcher: reading the file,
// renaming the windows' controls, and the language the program ends up in at
// start and after a choice in the menu.

#include "EveryWindow.h"
#include "GuiTestSupport.h"

#include "mainwindow/uRecordPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/Registry.h"
#include "support/HostileInputs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

// The settings key of the user: storedLanguage reads its "Language" value, and some tests below
// write "Sites" and "Language" there before the program starts.
const QString kUserKey = u"\\Software\\Brelum\\halvik4"_s;

// Runs Parse into a fresh table and returns that table whatever Parse returned. The boolean result
// goes to ok, and the reason to why, only when the caller passes them, so a test that expects
// success may ignore both.
TLanguageDispatcher::Table parsed(const QByteArray &bytes, bool *ok = nullptr,
                                  QString *why = nullptr)
{
    TLanguageDispatcher::Table table;
    const bool result = TLanguageDispatcher::Parse(bytes, table, why);
    if (ok)
        *ok = result;
    return table;
}

// Returns the language number stored for the user. It returns 0 both when the key cannot be opened
// and when ReadInteger refuses the value, so a test that expects 1, 2 or 3 fails in either case.
int storedLanguage()
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(kUserKey))
        return 0;
    // ReadInteger reports a value it cannot read as an integer by throwing ERegistryException, not
    // through its return value, hence the catch.
    try {
        return reg.ReadInteger(u"Language"_s);
    } catch (const ERegistryException &) {
        return 0;
    }
}

// A page added to a QTabWidget sits in the tab widget's internal stack, so its grandparent is the
// tab widget itself. The caption is then found by the page's index there. The page must be a tab
// page of a QTabWidget.
QString tabText(QWidget *page)
{
    auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget()->parentWidget());
    return tabs->tabText(tabs->indexOf(page));
}

} // namespace

TEST(TranslationFile, RowsAreReadAndWhatIsNotARowIsSkipped)
{
    bool ok = false;
    const auto table = parsed("# a comment\r\n"
                              "\r\n"
                              "W\tCaption\tFen\xc3\xaatre\tWindow\tFenster\r\n"
                              "W\tL1\ta\\tb\tc\\nd\te\\\\f\\x\n"
                              "W\tIDS_5\tsous\tunder \t unter\n"
                              "W\tshort\tonly\tfour\n"
                              "W\tlong\tone\ttwo\tthree\tfour\n"
                              "\tnoWindow\ta\tb\tc\n",
                              &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(table.size(), 3);
    // Returns the three texts of window W's row with this id, or an empty list when Find returns
    // null, so a missing row shows as a failed comparison rather than a crash.
    const auto texts = [&table](const QString &id) {
        const auto *row = TLanguageDispatcher::Find(table, u"W"_s, id);
        return row ? row->texts : TLanguageDispatcher::Texts{};
    };
    EXPECT_EQ(texts(u"Caption"_s),
              (TLanguageDispatcher::Texts{u"Fenêtre"_s, u"Window"_s, u"Fenster"_s}));
    EXPECT_EQ(texts(u"L1"_s), (TLanguageDispatcher::Texts{u"a\tb"_s, u"c\nd"_s, u"e\\f\\x"_s}));
    // Blanks at either end are part of the text.
    EXPECT_EQ(texts(u"IDS_5"_s), (TLanguageDispatcher::Texts{u"sous"_s, u"under "_s, u" unter"_s}));
}

// Rows of one window and id given twice: the later one counts, wherever
// the window's rows stand in the file.
TEST(TranslationFile, TheLaterRowOfAWindowAndIdCounts)
{
    // Four rows but only three window and id pairs. B/x comes twice, and its second row, with "2",
    // replaces the first although an A row stands between them.
    const auto table = parsed("B\tx\t1\t1\t1\nA\tx\ta\ta\ta\nB\tx\t2\t2\t2\nA\ty\tb\tb\tb\n");
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(TLanguageDispatcher::Find(table, u"B"_s, u"x"_s)->texts.at(0), u"2"_s);
    EXPECT_EQ(TLanguageDispatcher::Find(table, u"A"_s, u"y"_s)->texts.at(2), u"b"_s);
    // Find returns null both for an unknown id in a known window and for a window with no rows.
    EXPECT_EQ(TLanguageDispatcher::Find(table, u"A"_s, u"z"_s), nullptr);
    EXPECT_EQ(TLanguageDispatcher::Find(table, u"C"_s, u"x"_s), nullptr);
}

// A file that names a million windows is refused at once, by its size, and
// the translation in use stays; one just within the size is read.
TEST(TranslationFile, AFileLargerThanTheLimitIsRefusedAndTheTableStays)
{
    // The dispatcher is one instance for the whole process. So the test starts with no file and
    // English, and ends by unloading again and returning to French, the state the other tests
    // expect.
    TLanguageDispatcher &d = TLanguageDispatcher::Instance();
    d.UnloadFile();
    d.SetActiveLanguage(TLanguageDispatcher::English);
    const QByteArray huge = hostile::manyWindowsTranslation(1000000);
    ASSERT_GT(huge.size(), TLanguageDispatcher::MaxFileBytes);
    testsupport::writeFile(u"huge.sib"_s, huge);
    QString why;
    EXPECT_FALSE(d.LoadFromFile(u"huge.sib"_s, &why));
    EXPECT_EQ(why, u"the translation file is larger than 4 MB"_s);
    EXPECT_FALSE(d.FileLoaded());
    // With no file loaded, Text answers with the window's built-in English text.
    EXPECT_EQ(d.Text(u"TfWaitForResults"_s, u"IDS_1"_s), u"Search done"_s);

    // Cut to exactly MaxFileBytes, then back to the end of the last complete line. The file is
    // then within the limit and holds no half row, so it must load and its rows must be found.
    QByteArray within =
        hostile::manyWindowsTranslation(1000000).left(TLanguageDispatcher::MaxFileBytes);
    within.truncate(within.lastIndexOf('\n') + 1);
    testsupport::writeFile(u"within.sib"_s, within);
    ASSERT_TRUE(d.LoadFromFile(u"within.sib"_s, &why)) << why.toStdString();
    EXPECT_EQ(d.Text(u"W7"_s, u"IDS_1"_s), u"en 7"_s);
    d.UnloadFile();
    d.SetActiveLanguage(TLanguageDispatcher::French);
}

// Each case makes Parse fail with a reason containing the given words. The first holds bytes that
// are not valid UTF-8. The second holds only a comment and a blank line, and the third holds no
// bytes at all, so neither has a row.
TEST(TranslationFile, BytesThatAreNotUtf8OrHoldNoRowAreRefused)
{
    const struct
    {
        QByteArray bytes;
        QString why;
    } cases[] = {
        {QByteArray("W\tL\t\xe9t\xe9\tsummer\tSommer\n"), u"not UTF-8"_s},
        {QByteArray("# nothing but a comment\n\n"), u"no row"_s},
        {QByteArray(), u"no row"_s},
    };
    for (const auto &c : cases) {
        bool ok = true;
        QString why;
        parsed(c.bytes, &ok, &why);
        EXPECT_FALSE(ok) << c.bytes.toStdString();
        EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    }
    // A file that cannot be used leaves the table as it was.
    TLanguageDispatcher &d = TLanguageDispatcher::Instance();
    // A file in the wrong encoding and a missing file both make LoadFromFile fail. Afterwards no
    // file counts as loaded, and the built-in English text still answers.
    d.UnloadFile();
    testsupport::writeFile(u"latin1.sib"_s, "TfMain\tQuitter1\tQuitter\tQuit\t\xe9\n");
    QString why;
    EXPECT_FALSE(d.LoadFromFile(u"latin1.sib"_s, &why));
    EXPECT_FALSE(d.LoadFromFile(u"missing.sib"_s, &why));
    EXPECT_FALSE(d.FileLoaded());
    d.SetActiveLanguage(TLanguageDispatcher::English);
    EXPECT_EQ(d.Text(u"TfWaitForResults"_s, u"IDS_1"_s), u"Search done"_s);
    d.SetActiveLanguage(TLanguageDispatcher::French);
}

TEST(TranslationFile, EveryRowOfTheShippedFileNamesAControlOfItsWindow)
{
    bool ok = false;
    // The translation file shipped with the program, parsed in full, must be accepted before its
    // rows are checked against real windows.
    const auto table = parsed(testsupport::readFile(sourcePath(u"resources/halvik.sib"_s)), &ok);
    ASSERT_TRUE(ok);
    // The forms are created before EveryWindow is built. They are destroyed only after the inner
    // block has ended its lifetime.
    CreateTestForms();
    {
        const EveryWindow windows;
        for (const auto &row : table) {
            // Texts of no one window: the engine's messages, the columns
            // of tables.
            if (row.window == u"Messages"_s || row.window == u"Columns"_s)
                continue;
            QWidget *window = windows.window(row.window);
            ASSERT_NE(window, nullptr) << row.window.toStdString();
            const QString &id = row.id;
            for (const QString &text : row.texts)
                EXPECT_FALSE(text.isEmpty()) << id.toStdString();
            // Caption rows give the window's title, and IDS_ rows give texts read through Text, so
            // neither has a control to look up.
            if (id == u"Caption"_s || id.startsWith(u"IDS_"_s))
                continue;
            // A suffix names a property of a control, so it is cut off to get the control's object
            // name. For example, "button.Hint" becomes "button" and "grid.Columns" becomes "grid";
            // the counts 5, 6 and 8 include the dot.
            const QString name = id.endsWith(u".Hint"_s)      ? id.chopped(5)
                                 : id.endsWith(u".Items"_s)   ? id.chopped(6)
                                 : id.endsWith(u".Columns"_s) ? id.chopped(8)
                                                              : id;
            // findChild searches every descendant, so controls nested in pages, tabs or group
            // boxes are found as well.
            EXPECT_NE(window->findChild<QObject *>(name), nullptr)
                << row.window.toStdString() << " " << id.toStdString();
        }
    }
    DestroyTestForms();
}

TEST(Dispatcher, RenamesEveryKindOfControlOfTheWindowsItKnows)
{
    TLanguageDispatcher &d = TLanguageDispatcher::Instance();
    // One row for each kind of control that gets renamed, plus a Caption, an IDS_ text and a row
    // for a control that does not exist, which must be ignored. The three text columns are French,
    // English and German, in that order.
    const QByteArray rows = "T\tCaption\tFen\tWin\tFen\n"
                            "T\tlabel\tl-fr\tl-en\tl-de\n"
                            "T\tbutton\tb-fr\tb-en\tb-de\n"
                            "T\tbutton.Hint\th-fr\th-en\th-de\n"
                            "T\tcheck\tc-fr\tc-en\tc-de\n"
                            "T\tgroup\tg-fr\tg-en\tg-de\n"
                            "T\taction\ta-fr\ta-en\ta-de\n"
                            "T\tmenu\tm-fr\tm-en\tm-de\n"
                            "T\tpage\tp-fr\tp-en\tp-de\n"
                            "T\tgrid.Columns\tA-fr\\nB-fr\tA-en\\nB-en\tA-de\\nB-de\n"
                            "T\tIDS_1\ts-fr\ts-en\ts-de\n"
                            "T\tnoSuchControl\tx\ty\tz\n";
    testsupport::writeFile(u"t.sib"_s, rows);
    ASSERT_TRUE(d.LoadFromFile(u"t.sib"_s));

    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    auto *label = new QLabel(u"label"_s);
    label->setObjectName(u"label"_s);
    auto *button = new QPushButton;
    button->setObjectName(u"button"_s);
    auto *check = new QCheckBox;
    check->setObjectName(u"check"_s);
    auto *group = new QGroupBox;
    group->setObjectName(u"group"_s);
    auto *tabs = new QTabWidget;
    auto *page = new QWidget;
    page->setObjectName(u"page"_s);
    // The first tab has no row and keeps its caption "first". Only the page named "page", at index
    // 1, is renamed.
    tabs->addTab(new QWidget, u"first"_s);
    tabs->addTab(page, u"page"_s);
    // A grid of two columns: its captions, one a line.
    auto *grid = new QTableWidget(0, 2);
    grid->setObjectName(u"grid"_s);
    for (QWidget *w : std::initializer_list<QWidget *>{label, button, check, group, tabs, grid})
        layout->addWidget(w);
    auto *action = new QAction(window.get());
    action->setObjectName(u"action"_s);
    auto *menu = new QMenu(window.get());
    menu->setObjectName(u"menu"_s);

    // Registering the window under "T" ties it to the T rows. Each later SetActiveLanguage then
    // renames its controls at once.
    d.Register(window.get(), u"T"_s);
    const struct
    {
        int language;
        const char *suffix;
    } languages[] = {{1, "fr"}, {2, "en"}, {3, "de"}, {7, "de"}};
    for (const auto &l : languages) {
        SCOPED_TRACE(l.language);
        d.SetActiveLanguage(l.language);
        const QString s = QString::fromLatin1(l.suffix);
        EXPECT_EQ(label->text(), u"l-"_s + s);
        EXPECT_EQ(button->text(), u"b-"_s + s);
        EXPECT_EQ(button->toolTip(), u"h-"_s + s);
        EXPECT_EQ(check->text(), u"c-"_s + s);
        EXPECT_EQ(group->title(), u"g-"_s + s);
        EXPECT_EQ(action->text(), u"a-"_s + s);
        EXPECT_EQ(menu->title(), u"m-"_s + s);
        EXPECT_EQ(tabs->tabText(1), u"p-"_s + s);
        EXPECT_EQ(tabs->tabText(0), u"first"_s);
        EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), u"A-"_s + s);
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), u"B-"_s + s);
        EXPECT_EQ(d.Text(u"T"_s, u"IDS_1"_s), u"s-"_s + s);
    }
    EXPECT_EQ(d.ActiveLanguage(), 3);
    // A window that is gone is left alone.
    window.reset();
    d.SetActiveLanguage(TLanguageDispatcher::French);
    EXPECT_TRUE(d.Text(u"T"_s, u"IDS_2"_s).isEmpty());
    EXPECT_TRUE(d.Text(u"Other"_s, u"IDS_1"_s).isEmpty());
    d.UnloadFile();
}

// The engine's English messages in the user's language: the longest English
// form that matches wins, "%1" takes any text, and what none matches stays.
TEST(Dispatcher, TranslatesTheEnginesMessagesByTheirEnglishForm)
{
    TLanguageDispatcher &d = TLanguageDispatcher::Instance();
    // The English column of a Messages row is the form an engine message is matched against, and
    // the other columns are its replacements. %1 carries the matched part across.
    testsupport::writeFile(u"m.sib"_s,
                           "Messages\tIDS_1\t%1 inaccessible\t%1 unreachable\t%1 weg\n"
                           "Messages\tIDS_2\tSite %1 hors ligne\t%1 site unreachable\t"
                           "Website %1 weg\n"
                           "Messages\tIDS_3\tAucun doublon\tNo double\tKeine Dublette\n");
    ASSERT_TRUE(d.LoadFromFile(u"m.sib"_s));
    const struct
    {
        int language;
        QString message;
        QString shown;
    } cases[] = {
        {1, u"No double"_s, u"Aucun doublon"_s},
        {3, u"No double"_s, u"Keine Dublette"_s},
        {1, u"http://x/filelist.txt unreachable"_s, u"http://x/filelist.txt inaccessible"_s},
        {1, u"127.0.0.1 site unreachable"_s, u"Site 127.0.0.1 hors ligne"_s},
        {1, u"50% site unreachable"_s, u"Site 50% hors ligne"_s},
        {1, u"No doubles"_s, u"No doubles"_s},
        {1, u"unreachable"_s, u"unreachable"_s},
        {2, u"No double"_s, u"No double"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        d.SetActiveLanguage(c.language);
        EXPECT_EQ(d.TranslateMessage(c.message), c.shown);
    }
    d.SetActiveLanguage(TLanguageDispatcher::French);
    d.UnloadFile();
}

// The tests below share WindowTest's set-up and tear-down around each start of the program.
class Languages : public WindowTest
{
};

TEST_F(Languages, AGermanLocaleWithATranslationFileEndsInTheUsersLanguage)
{
    // A German locale with the translation file in place ends in French, not German. The French
    // menu item is checked and 1 is stored.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(TLanguageDispatcher::Instance().FileLoaded());
    EXPECT_EQ(TLanguageDispatcher::Instance().ActiveLanguage(), TLanguageDispatcher::French);
    EXPECT_EQ(fMain->ui.Quitter1->text(), u"Quitter"_s);
    EXPECT_TRUE(fMain->ui.Franais1->isChecked());
    EXPECT_FALSE(fMain->ui.Franais3->isChecked());
    EXPECT_EQ(storedLanguage(), 1);
}

TEST_F(Languages, WithoutATranslationFileTheLocalesLanguageStays)
{
    // Without the translation file, the locale's German stays, and the windows keep their built-in
    // German texts.
    layOutProgramFolder(false);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_FALSE(TLanguageDispatcher::Instance().FileLoaded());
    EXPECT_EQ(TLanguageDispatcher::Instance().ActiveLanguage(), TLanguageDispatcher::German);
    // The windows' built-in texts.
    EXPECT_EQ(fMain->ui.Quitter1->text(), u"Beenden"_s);
    EXPECT_TRUE(fMain->ui.Franais3->isChecked());
}

TEST_F(Languages, ALanguageThatCannotBeReadBecomesFrench)
{
    // Language is stored as a string, which ReadInteger cannot read. Under a British English
    // locale the program still starts in French and stores 1 in its place.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kUserKey, true));
    reg.WriteString(u"Sites"_s, u"LOC"_s);
    reg.WriteString(u"Language"_s, u"English"_s);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_EQ(TLanguageDispatcher::Instance().ActiveLanguage(), TLanguageDispatcher::French);
    EXPECT_EQ(storedLanguage(), 1);
}

TEST_F(Languages, AChoiceInTheMenuRenamesEveryOpenWindowAndIsKept)
{
    {
        StartedProgram program;
        ASSERT_TRUE(program.started());
        // The progress window is shown with one site row, so the renaming below is checked on a
        // window that is already open.
        fWaitForResults->show();
        fWaitForResults->ResetRows();
        fWaitForResults->ShowSite(1, u"DEMO = 6"_s);
        saveScreenshot(fMain, u"main-window-fr"_s);

        // Choosing English stores 2 at once and moves the check mark. It also renames the menus,
        // the tabs, the record page's group box and the open progress window.
        fMain->ui.Franais2->trigger();
        EXPECT_EQ(storedLanguage(), 2);
        EXPECT_TRUE(fMain->ui.Franais2->isChecked());
        EXPECT_FALSE(fMain->ui.Franais1->isChecked());
        EXPECT_EQ(fMain->ui.Quitter1->text(), u"Quit"_s);
        EXPECT_EQ(fMain->ui.Fichier1->title(), u"&File"_s);
        EXPECT_EQ(tabText(fMain->RecordPage), u"Record - HTML"_s);
        EXPECT_EQ(PageWidget<QGroupBox>(fMain->RecordPage, u"AdvTP"_s)->title(), u"Authorities"_s);
        EXPECT_EQ(fWaitForResults->windowTitle(), u"Z3950 search"_s);
        EXPECT_EQ(TestAccess::Ui(*fWaitForResults).Label1->text(), u"Search in progress"_s);
        EXPECT_EQ(TestAccess::Ui(*fWaitForResults).Bclose->text(), u"Close"_s);
        EXPECT_EQ(TestAccess::Ui(*fWaitForResults).GErrors->title(), u"Errors"_s);
        saveScreenshot(fMain, u"main-window-en"_s);
        saveScreenshot(fWaitForResults, u"progress-window-en"_s);

        fMain->ui.Franais3->trigger();
        EXPECT_EQ(storedLanguage(), 3);
        EXPECT_EQ(fMain->ui.Quitter1->text(), u"Beenden"_s);
        EXPECT_EQ(TestAccess::Ui(*fWaitForResults).Bclose->text(), u"Schliessen"_s);
        saveScreenshot(fMain, u"main-window-de"_s);

        // Going back to French stores 1 and brings back the French texts of the open progress
        // window.
        fMain->ui.aFrench->trigger();
        EXPECT_EQ(storedLanguage(), 1);
        EXPECT_EQ(TestAccess::Ui(*fWaitForResults).Label1->text(), u"Recherche en cours"_s);
        // English is chosen last, so the next start, below, must come up in English from the
        // stored value alone.
        fMain->ui.Franais2->trigger();
        fWaitForResults->hide();
    }
    // The next start takes the language kept.
    StartedProgram again;
    ASSERT_TRUE(again.started());
    EXPECT_EQ(TLanguageDispatcher::Instance().ActiveLanguage(), TLanguageDispatcher::English);
    EXPECT_EQ(fMain->ui.Quitter1->text(), u"Quit"_s);
}

// After a restart in each language, the search page's criteria, the pages'
// tabs, the record page with its leader lists, the configuration window and
// the About window follow it.
TEST_F(Languages, EachLanguageShowsTheSearchAndRecordPagesInItAfterARestart)
{
    // For each language, the texts expected in the search page, the record page, the configuration
    // window and the About window.
    const struct
    {
        int language;
        const char *name;
        QString criterion;
        QString tab;
        QString userPage;
        QString sitesLabel;
        QString cartographic; // the leader type "e"
        QString about;
    } cases[] = {
        {1, "fr", u"Titre (4)"_s, u"Notice - HTML"_s, u"Paramètres utilisateurs"_s, u"Sites"_s,
         u"e document cartographique"_s, u"A propos"_s},
        {2, "en", u"Title (4)"_s, u"Record - HTML"_s, u"User's parameters"_s, u"Sites"_s,
         u"e cartographic material"_s, u"About"_s},
        {3, "de", u"Titel (4)"_s, u"Aufnahme - HTML"_s, u"Benutzereinstellungen"_s,
         u"Datenbanken"_s, u"e Kartografisches Material"_s, u"Über"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The registry handle lives only in this block, so it is closed before the program
            // starts and reads the values.
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kUserKey, true));
            reg.WriteString(u"Sites"_s, u"LOC"_s);
            reg.WriteInteger(u"Language"_s, c.language);
        }
        StartedProgram program;
        ASSERT_TRUE(program.started());
        ASSERT_EQ(TLanguageDispatcher::Instance().ActiveLanguage(), c.language);
        // Item 1 of each of the three criterion boxes is the title criterion, and the second box
        // also has it as its current choice.
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(fMain->SearchPage->Criterion(n)->itemText(1), c.criterion);
        EXPECT_EQ(fMain->SearchPage->Criterion(2)->currentText(), c.criterion);
        QComboBox *types = PageWidget<QComboBox>(fMain->RecordPage, u"CType"_s);
        EXPECT_EQ(types->itemText(3), c.cartographic);
        EXPECT_EQ(tabText(fMain->RecordPage), c.tab);
        const QString language = QString::fromLatin1(c.name);
        fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
        saveScreenshot(fMain, u"search-page-"_s + language);
        fMain->ui.PControl->setCurrentWidget(fMain->RecordPage);
        saveScreenshot(fMain, u"record-page-"_s + language);
        // The popup is opened only so that its list window can be captured, then closed again.
        types->showPopup();
        saveScreenshot(types->view()->window(), u"leader-list-"_s + language);
        types->hidePopup();

        EXPECT_EQ(tabText(TestAccess::Ui(*fConfig).TUser), c.userPage);
        EXPECT_EQ(TestAccess::Ui(*fConfig).LSites->text(), c.sitesLabel);
        // The configuration title keeps a blank at each end in both spellings.
        EXPECT_EQ(fConfig->windowTitle(),
                  language == u"de"_s ? u" Konfiguration "_s : u" Configuration "_s);
        TestAccess::Ui(*fConfig).PUser->setCurrentWidget(TestAccess::Ui(*fConfig).TSites);
        saveScreenshot(fConfig, u"configuration-"_s + language);
        TfAbout about(u"www.example.org"_s, fMain);
        EXPECT_EQ(about.windowTitle(), c.about);
        // The version text is the same in every language.
        EXPECT_EQ(TestAccess::Ui(about).LVersion->text(), u"Version 4.6"_s);
        saveScreenshot(&about, u"about-"_s + language);
    }
}
