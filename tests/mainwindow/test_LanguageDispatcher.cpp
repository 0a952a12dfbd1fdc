// The translation file and the language dispatcher: reading the file,
// renaming the windows' controls, and the language the program ends up in at
// start and after a choice in the menu.

#include "GuiTestSupport.h"

#include "dialogs/uBrowse.h"
#include "dialogs/uCheckVirtuaWndName.h"
#include "dialogs/uConfig.h"
#include "dialogs/uCopyProfile.h"
#include "dialogs/uDoubling.h"
#include "dialogs/uExportBy.h"
#include "dialogs/uExportDLG.h"
#include "dialogs/uFileDownload.h"
#include "dialogs/uFilter.h"
#include "dialogs/uFilterRecord.h"
#include "dialogs/uFindDLG.h"
#include "dialogs/uFopMsg.h"
#include "dialogs/uFusion.h"
#include "dialogs/uHLISO.h"
#include "dialogs/uHeadings.h"
#include "dialogs/uISBNCheck.h"
#include "dialogs/uImportDlg.h"
#include "dialogs/uLabelsToChange.h"
#include "dialogs/uMarcDisplay.h"
#include "dialogs/uPrint.h"
#include "dialogs/uPrintWord.h"
#include "dialogs/uTagsToRetrieve.h"
#include "dialogs/uTestPorts.h"
#include "dialogs/uTransform.h"
#include "dialogs/uVericat.h"
#include "dialogs/uVirtuaFeed.h"
#include "dialogs/uWait.h"
#include "dialogs/uWaitForResults.h"
#include "mainwindow/uAbout.h"
#include "mainwindow/uCheckAuthorities.h"
#include "mainwindow/uGoogle.h"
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
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

const QString kUserKey = u"\\Software\\Brelum\\halvik4"_s;

TLanguageDispatcher::Table parsed(const QByteArray &bytes, bool *ok = nullptr,
                                  QString *why = nullptr)
{
    TLanguageDispatcher::Table table;
    const bool result = TLanguageDispatcher::Parse(bytes, table, why);
    if (ok)
        *ok = result;
    return table;
}

int storedLanguage()
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(kUserKey))
        return 0;
    try {
        return reg.ReadInteger(u"Language"_s);
    } catch (const ERegistryException &) {
        return 0;
    }
}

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
    const auto table = parsed("B\tx\t1\t1\t1\nA\tx\ta\ta\ta\nB\tx\t2\t2\t2\nA\ty\tb\tb\tb\n");
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(TLanguageDispatcher::Find(table, u"B"_s, u"x"_s)->texts.at(0), u"2"_s);
    EXPECT_EQ(TLanguageDispatcher::Find(table, u"A"_s, u"y"_s)->texts.at(2), u"b"_s);
    EXPECT_EQ(TLanguageDispatcher::Find(table, u"A"_s, u"z"_s), nullptr);
    EXPECT_EQ(TLanguageDispatcher::Find(table, u"C"_s, u"x"_s), nullptr);
}

// A file that names a million windows is refused at once, by its size, and
// the translation in use stays; one just within the size is read.
TEST(TranslationFile, AFileLargerThanTheLimitIsRefusedAndTheTableStays)
{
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
    EXPECT_EQ(d.Text(u"TfWaitForResults"_s, u"IDS_1"_s), u"Search done"_s);

    QByteArray within =
        hostile::manyWindowsTranslation(1000000).left(TLanguageDispatcher::MaxFileBytes);
    within.truncate(within.lastIndexOf('\n') + 1);
    testsupport::writeFile(u"within.sib"_s, within);
    ASSERT_TRUE(d.LoadFromFile(u"within.sib"_s, &why)) << why.toStdString();
    EXPECT_EQ(d.Text(u"W7"_s, u"IDS_1"_s), u"en 7"_s);
    d.UnloadFile();
    d.SetActiveLanguage(TLanguageDispatcher::French);
}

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
    const auto table = parsed(testsupport::readFile(sourcePath(u"resources/halvik.sib"_s)), &ok);
    ASSERT_TRUE(ok);
    halvik::CreateForms();
    // Windows made on demand, as their commands make them.
    TfTransform transform(fMain->ForDialogs());
    TfExportBy exportBy;
    TFISBN isbnChecker(fMain->ForDialogs());
    TFDoubling doubling(fMain->ForDialogs());
    TFHLISO lookup(fMain->ForDialogs());
    TfWait wait;
    TFMarcDisplay marcDisplay;
    TfPrint report(fMain->ForDialogs());
    TfPrintWord word(fMain->ForDialogs());
    TfExportDLG exporter(fMain->ForDialogs());
    TFFopMsg fop;
    TfCheckVirtuaWndName firstUse(fMain->ForDialogs());
    TfFusion merge(fMain->ForDialogs());
    TFVirtuaFeed feed(fMain->ForDialogs());
    TfTestPorts connectionTest(fMain->ForDialogs());
    TfFileDownload update(fMain->ForDialogs(), QString(), QString());
    TfCopyProfile copyProfile({});
    TfLabelsToChange labels{QString()};
    TfHeadings headingsList(fMain->ForDialogs());
    TfTagsToRetrieve sourceTags;
    const QHash<QString, QWidget *> windows{{u"TfMain"_s, fMain},
                                            {u"TfWaitForResults"_s, fWaitForResults},
                                            {u"TfFilter"_s, fFilter},
                                            {u"TfFilterRecord"_s, fFilterRecord},
                                            {u"TFGoogle"_s, FGoogle},
                                            {u"TfTransform"_s, &transform},
                                            {u"TfExportBy"_s, &exportBy},
                                            {u"TFVericat"_s, FVericat},
                                            {u"TFISBN"_s, &isbnChecker},
                                            {u"TFDoubling"_s, &doubling},
                                            {u"TFHLISO"_s, &lookup},
                                            {u"TfWait"_s, &wait},
                                            {u"TfImportDLG"_s, fImportDLG},
                                            {u"TfBrowse"_s, fBrowse},
                                            {u"TFMarcDisplay"_s, &marcDisplay},
                                            {u"TfPrint"_s, &report.PreviewDialog()},
                                            {u"TfPrintWord"_s, &word},
                                            {u"TfExportDLG"_s, &exporter},
                                            {u"TFFopMsg"_s, &fop},
                                            {u"TfCheckVirtuaWndName"_s, &firstUse},
                                            {u"TfFusion"_s, &merge},
                                            {u"TFVirtuaFeed"_s, &feed},
                                            {u"TFCheckAuthorities"_s, FCheckAuthorities},
                                            {u"TfTestPorts"_s, &connectionTest},
                                            {u"TfFileDownload"_s, &update},
                                            {u"TfHeadings"_s, &headingsList},
                                            {u"TfTagsToRetrieve"_s, &sourceTags},
                                            {u"TfFindDLG"_s, fMain->FindDLG},
                                            {u"TfCopyProfile"_s, &copyProfile},
                                            {u"TfLabelsToChange"_s, &labels},
                                            {u"TfConfig"_s, fConfig}};
    for (const auto &row : table) {
        ASSERT_TRUE(windows.contains(row.window)) << row.window.toStdString();
        const QString &id = row.id;
        for (const QString &text : row.texts)
            EXPECT_FALSE(text.isEmpty()) << id.toStdString();
        if (id == u"Caption"_s || id.startsWith(u"IDS_"_s))
            continue;
        const QString name = id.endsWith(u".Hint"_s)    ? id.chopped(5)
                             : id.endsWith(u".Items"_s) ? id.chopped(6)
                                                        : id;
        EXPECT_NE(windows.value(row.window)->findChild<QObject *>(name), nullptr)
            << row.window.toStdString() << " " << id.toStdString();
    }
    halvik::DestroyForms();
}

TEST(Dispatcher, RenamesEveryKindOfControlOfTheWindowsItKnows)
{
    TLanguageDispatcher &d = TLanguageDispatcher::Instance();
    const QByteArray rows = "T\tCaption\tFen\tWin\tFen\n"
                            "T\tlabel\tl-fr\tl-en\tl-de\n"
                            "T\tbutton\tb-fr\tb-en\tb-de\n"
                            "T\tbutton.Hint\th-fr\th-en\th-de\n"
                            "T\tcheck\tc-fr\tc-en\tc-de\n"
                            "T\tgroup\tg-fr\tg-en\tg-de\n"
                            "T\taction\ta-fr\ta-en\ta-de\n"
                            "T\tmenu\tm-fr\tm-en\tm-de\n"
                            "T\tpage\tp-fr\tp-en\tp-de\n"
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
    tabs->addTab(new QWidget, u"first"_s);
    tabs->addTab(page, u"page"_s);
    for (QWidget *w : std::initializer_list<QWidget *>{label, button, check, group, tabs})
        layout->addWidget(w);
    auto *action = new QAction(window.get());
    action->setObjectName(u"action"_s);
    auto *menu = new QMenu(window.get());
    menu->setObjectName(u"menu"_s);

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

class Languages : public WindowTest
{
};

TEST_F(Languages, AGermanLocaleWithATranslationFileEndsInTheUsersLanguage)
{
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
        fWaitForResults->show();
        fWaitForResults->ResetRows();
        fWaitForResults->ShowSite(1, u"DEMO = 6"_s);
        saveScreenshot(fMain, u"main-window-fr"_s);

        fMain->ui.Franais2->trigger();
        EXPECT_EQ(storedLanguage(), 2);
        EXPECT_TRUE(fMain->ui.Franais2->isChecked());
        EXPECT_FALSE(fMain->ui.Franais1->isChecked());
        EXPECT_EQ(fMain->ui.Quitter1->text(), u"Quit"_s);
        EXPECT_EQ(fMain->ui.Fichier1->title(), u"&File"_s);
        EXPECT_EQ(tabText(fMain->RecordPage), u"Record - HTML"_s);
        EXPECT_EQ(fMain->RecordPage->ui.AdvTP->title(), u"Authorities"_s);
        EXPECT_EQ(fWaitForResults->windowTitle(), u"Z3950 search"_s);
        EXPECT_EQ(fWaitForResults->ui.Label1->text(), u"Search in progress"_s);
        EXPECT_EQ(fWaitForResults->ui.Bclose->text(), u"Close"_s);
        EXPECT_EQ(fWaitForResults->ui.GErrors->title(), u"Errors"_s);
        saveScreenshot(fMain, u"main-window-en"_s);
        saveScreenshot(fWaitForResults, u"progress-window-en"_s);

        fMain->ui.Franais3->trigger();
        EXPECT_EQ(storedLanguage(), 3);
        EXPECT_EQ(fMain->ui.Quitter1->text(), u"Beenden"_s);
        EXPECT_EQ(fWaitForResults->ui.Bclose->text(), u"Schliessen"_s);
        saveScreenshot(fMain, u"main-window-de"_s);

        fMain->ui.aFrench->trigger();
        EXPECT_EQ(storedLanguage(), 1);
        EXPECT_EQ(fWaitForResults->ui.Label1->text(), u"Recherche en cours"_s);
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
// tabs, the record page and the configuration window follow it; the leader
// lists and the About window, whose texts are given in one form, stay as
// they are.
TEST_F(Languages, EachLanguageShowsTheSearchAndRecordPagesInItAfterARestart)
{
    const struct
    {
        int language;
        const char *name;
        QString criterion;
        QString tab;
        QString userPage;
        QString sitesLabel;
    } cases[] = {
        {1, "fr", u"Titre (4)"_s, u"Notice - HTML"_s, u"Paramètres utilisateurs"_s, u"Sites"_s},
        {2, "en", u"Title (4)"_s, u"Record - HTML"_s, u"User's parameters"_s, u"Sites"_s},
        {3, "de", u"Titel (4)"_s, u"Aufnahme - HTML"_s, u"Benutzereinstellungen"_s,
         u"Datenbanken"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kUserKey, true));
            reg.WriteString(u"Sites"_s, u"LOC"_s);
            reg.WriteInteger(u"Language"_s, c.language);
        }
        StartedProgram program;
        ASSERT_TRUE(program.started());
        ASSERT_EQ(TLanguageDispatcher::Instance().ActiveLanguage(), c.language);
        EXPECT_EQ(fMain->SearchPage->Criterion(1)->itemText(1), c.criterion);
        EXPECT_EQ(tabText(fMain->RecordPage), c.tab);
        const QString language = QString::fromLatin1(c.name);
        fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
        saveScreenshot(fMain, u"search-page-"_s + language);
        fMain->ui.PControl->setCurrentWidget(fMain->RecordPage);
        saveScreenshot(fMain, u"record-page-"_s + language);
        fMain->RecordPage->ui.CType->showPopup();
        saveScreenshot(fMain->RecordPage->ui.CType->view()->window(), u"leader-list-"_s + language);
        fMain->RecordPage->ui.CType->hidePopup();

        EXPECT_EQ(tabText(fConfig->ui.TUser), c.userPage);
        EXPECT_EQ(fConfig->ui.LSites->text(), c.sitesLabel);
        EXPECT_EQ(fConfig->windowTitle(), u" Configuration "_s);
        fConfig->ui.PUser->setCurrentWidget(fConfig->ui.TSites);
        saveScreenshot(fConfig, u"configuration-"_s + language);
        TfAbout about(u"www.example.org"_s, fMain);
        EXPECT_EQ(about.windowTitle(), u"A propos"_s);
        EXPECT_EQ(about.ui.LVersion->text(), u"Version 4.6"_s);
        saveScreenshot(&about, u"about-"_s + language);
    }
}
