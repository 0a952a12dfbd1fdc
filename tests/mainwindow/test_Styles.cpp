// Application styles and fonts: the style box's choice read from the user's
// settings, the style given to the window's parts and panels, and the font
// of the settings on the term fields and record views.

#include "GuiTestSupport.h"

#include "dialogs/uConfig.h"
#include "dialogs/uWaitForResults.h"
#include "gui/AppStyles.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/Registry.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

// The key that writeSettings opens with creation allowed, and that the start-up test reopens
// read-only to see what the program wrote back.
const QString kUserKey = u"\\Software\\Brelum\\halvik4"_s;

// Writes user settings before a start and sets Sites to LOC each time. Int values become registry
// integers and anything else a string, so {"FontSize", 11} is stored as a number while
// {"AppStyle", "Luna"} stays a string.
void writeSettings(const QList<std::pair<QString, QVariant>> &values)
{
    TRegistry reg;
    // An ASSERT here returns only from this helper; the calling test itself goes on.
    ASSERT_TRUE(reg.OpenKey(kUserKey, true));
    reg.WriteString(u"Sites"_s, u"LOC"_s);
    for (const auto &[name, value] : values) {
        // Only a QVariant that holds an int takes the integer path; a numeric string is still
        // written as a string.
        if (value.typeId() == QMetaType::Int)
            reg.WriteInteger(name, value.toInt());
        else
            reg.WriteString(name, value.toString());
    }
}

// The colour that a style's palette sets and the widgets show, so it can be compared with the
// colour of a style.
QColor windowColour(const QWidget *w)
{
    return w->palette().color(QPalette::Window);
}

QColor styleColour(int style)
{
    // Checks pass when a widget's window colour equals the window colour of this style's own
    // palette.
    return StylePalette(style)->color(QPalette::Window);
}

class Styles : public WindowTest
{
};

} // namespace

// Positions 0 to 12 of the style box each map to a style with a palette. Styles 7, 8, 12, -1 and
// 16 have none, and positions outside 0 to 12 map to -1.
TEST(StylePalette, EveryChoiceOfTheStyleBoxHasItsOwnPaletteAndSevenEightTwelveNone)
{
    // A set of RGB values, so equal colours collapse; with 13 choices, a size of at least 10
    // allows at most three to repeat another's colour.
    QSet<QRgb> colours;
    for (int position = 0; position < 13; ++position) {
        const int style = TfConfig::StyleOfChoice(position);
        ASSERT_TRUE(StylePalette(style).has_value()) << style;
        colours.insert(styleColour(style).rgb());
    }
    EXPECT_GE(colours.size(), 10);
    for (const int style : {7, 8, 12, -1, 16})
        EXPECT_FALSE(StylePalette(style).has_value()) << style;
    EXPECT_EQ(TfConfig::StyleOfChoice(13), -1);
    EXPECT_EQ(TfConfig::StyleOfChoice(-1), -1);
}

TEST_F(Styles, TheChoiceOfTheSettingsIsAppliedAndAMissingOneBecomesOne)
{
    // The stored setting is a box position, not a style: position 6 gives style 9 and 12 gives 11.
    // A missing or non-integer value falls back to position 1, style 1, and that 1 is written
    // back.
    const struct
    {
        QVariant choice; // invalid: none in the settings
        int style;
        int stored;
    } cases[] = {{QVariant(), 1, 1}, {6, 9, 6}, {12, 11, 12}, {u"Luna"_s, 1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice.toString().toStdString());
        layOutProgramFolder();
        if (c.choice.isValid())
            writeSettings({{u"AppStyle"_s, c.choice}});
        // Declared inside the loop, so each case's program ends before the next case lays out its
        // folder.
        StartedProgram program;
        ASSERT_TRUE(program.started());
        EXPECT_EQ(fMain->AppStyle(), c.style);
        // The box shows the position (6), not the style it maps to (9).
        EXPECT_EQ(TestAccess::Ui(*fConfig).cStyle->currentIndex(), c.stored);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(kUserKey));
        EXPECT_EQ(reg.ReadInteger(u"AppStyle"_s), c.stored);
        // The status bar and pager already have the style's colour at start, before any
        // SetAppStyle.
        EXPECT_EQ(windowColour(fMain->ui.PControl), styleColour(c.style));
        EXPECT_EQ(windowColour(fMain->ui.sBar), styleColour(c.style));
    }
}

TEST_F(Styles, PanelsTakeTheStyleButOliveGivesThemBlueAndBlueLeavesTheAuthorityPanel)
{
    StartedProgram program;
    ASSERT_TRUE(program.started());
    QWidget *search = fMain->SearchPage;
    QWidget *authority = PageWidget<QGroupBox>(fMain->RecordPage, u"AdvTP"_s);
    QWidget *progress = TestAccess::Ui(*fWaitForResults).PWait;
    // Order matters through the -1 entries. After 15, style 0 leaves the authority panel at 15's
    // colour, and 7, 8 and 12 keep it there until 11 sets it. Styles 7, 8 and 12 have no palette
    // and give 0's colour elsewhere, while 2 gives the panels 0's colour.
    const struct
    {
        int style;
        int main;      // the pager, tool bars, menus, panels, status bar
        int panels;    // search tool panel and progress window
        int authority; // -1: as before
    } steps[] = {{5, 5, 5, 5},  {2, 2, 0, 0},  {15, 15, 15, 15}, {0, 0, 0, -1},
                 {7, 0, 0, -1}, {8, 0, 0, -1}, {12, 0, 0, -1},   {11, 11, 11, 11}};
    // The colour before the first step; it is only read if the first step is -1.
    QColor authorityBefore = windowColour(authority);
    for (const auto &s : steps) {
        SCOPED_TRACE(s.style);
        fMain->SetAppStyle(s.style);
        for (QWidget *w :
             std::initializer_list<QWidget *>{fMain->ui.PControl, fMain->ui.ToolBar1,
                                              fMain->ui.MainMenu, fMain->ui.PTop, fMain->ui.sBar})
            EXPECT_EQ(windowColour(w), styleColour(s.main)) << w->objectName().toStdString();
        EXPECT_EQ(windowColour(search), styleColour(s.panels));
        EXPECT_EQ(windowColour(progress), styleColour(s.panels));
        EXPECT_EQ(windowColour(authority),
                  s.authority < 0 ? authorityBefore : styleColour(s.authority));
        // Taken after every step, so the next -1 compares with this step's result and not the
        // start's.
        authorityBefore = windowColour(authority);
        if (s.style == 15)
            saveScreenshot(fMain, u"main-window-style-office-2010-black"_s);
    }
    // Nothing changes while the window is hidden.
    fMain->hide();
    fMain->SetAppStyle(5);
    // The last step set 11, and the hidden window keeps it despite the 5.
    EXPECT_EQ(windowColour(fMain->ui.PControl), styleColour(11));
}

TEST_F(Styles, TheFontOfTheSettingsGoesToTheTermFieldsAndRecordViews)
{
    // FontSize goes in as an integer, so the program reads the size as a number.
    writeSettings({{u"Font"_s, u"DejaVu Sans Mono"_s}, {u"FontSize"_s, 11}});
    StartedProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_EQ(fMain->Z3950->Font().Name, u"DejaVu Sans Mono"_s);
    EXPECT_EQ(fMain->Z3950->Font().Size, 11);
    for (QWidget *w : std::initializer_list<QWidget *>{
             PageWidget<QLineEdit>(fMain->SearchPage, u"eSearchString1"_s),
             PageWidget<QLineEdit>(fMain->SearchPage, u"eSearchString2"_s),
             PageWidget<QLineEdit>(fMain->SearchPage, u"eSearchString3"_s),
             PageWidget<QPlainTextEdit>(fMain->RecordPage, u"MemoX"_s),
             PageWidget<QTableWidget>(fMain->ResultPage, u"SG"_s),
             PageWidget<QPlainTextEdit>(fMain->ResultPage, u"MResultRec"_s),
             PageWidget<QPlainTextEdit>(fMain->RecordPage, u"MXML"_s)}) {
        EXPECT_EQ(w->font().family(), u"DejaVu Sans Mono"_s) << w->objectName().toStdString();
        EXPECT_EQ(w->font().pointSize(), 11) << w->objectName().toStdString();
    }
    // The site list keeps its own family: the font goes only to the listed term fields and record
    // views.
    EXPECT_NE(PageWidget<QListWidget>(fMain->SearchPage, u"lbSiteMain"_s)->font().family(),
              u"DejaVu Sans Mono"_s);
}

// The settings' own family (a Windows one) is not installed here: the record
// views and term fields still get a fixed-width family, so that 008
// positions and indicators line up.
TEST_F(Styles, AFamilyThatIsNotInstalledGivesWayToAFixedWidthOne)
{
    writeSettings({{u"Font"_s, u"Arial Unicode MS"_s}});
    StartedProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_FALSE(QFontDatabase::hasFamily(u"Arial Unicode MS"_s));
    for (QWidget *w : std::initializer_list<QWidget *>{
             PageWidget<QLineEdit>(fMain->SearchPage, u"eSearchString1"_s),
             PageWidget<QPlainTextEdit>(fMain->RecordPage, u"MemoX"_s),
             PageWidget<QTableWidget>(fMain->ResultPage, u"SG"_s),
             PageWidget<QPlainTextEdit>(fMain->ResultPage, u"MResultRec"_s)}) {
        // QFontInfo reports the family that is actually used, not the requested one, so this sees
        // what replaced the missing family.
        const QFontInfo shown(w->font());
        EXPECT_TRUE(shown.fixedPitch())
            << w->objectName().toStdString() << " " << shown.family().toStdString();
        const QFontMetrics metrics(w->font());
        // Equal widths of four narrow and four wide letters confirm fixed pitch from the metrics
        // as well as from the font's flag.
        EXPECT_EQ(metrics.horizontalAdvance(u"iiii"_s), metrics.horizontalAdvance(u"MMMM"_s))
            << w->objectName().toStdString();
    }
}
