// The search progress window and the splash window: their rows, note,
// handlers and texts.

#include "DialogTest.h"

#include "dialogs/uSplash.h"
#include "dialogs/uWaitForResults.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

using namespace Qt::StringLiterals;
using namespace dialogtest;

namespace {

// Counts the rows whose site label is visible, going through rows 1 to RowCount, and checks on the
// way that each row's progress bar is shown or hidden together with its label.
int visibleRows(const TfWaitForResults &w)
{
    int rows = 0;
    for (int n = 1; n <= TfWaitForResults::RowCount; ++n) {
        const bool label = w.SiteLabel(n)->isVisible();
        EXPECT_EQ(label, w.ProgressBar(n)->isVisible()) << n;
        rows += label ? 1 : 0;
    }
    return rows;
}

// Counts the events of one type that an object receives.
class EventCounter : public QObject
{
public:
    // The filter is installed at once and stays until the counter is destroyed, so the int that
    // count points to must live at least as long as the counter.
    EventCounter(QObject *watched, QEvent::Type type, int *count)
        : m_type(type)
        , m_count(count)
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++*m_count;
        // Returning false passes every event on to the watched object, so counting never stops a
        // paint from reaching the bar.
        return false;
    }

private:
    QEvent::Type m_type;
    int *m_count;
};

class ProgressWindow : public DialogTest
{
protected:
    TfWaitForResults w{main};
};

} // namespace

TEST_F(ProgressWindow, TwelveSitesShowTenRowsAndTheNote)
{
    w.show();
    w.ResetRows();
    // The height with no rows: the top of L1, plus the error box's height, plus 39 pixels; each
    // shown row then adds RowHeight.
    const int baseHeight = TestAccess::Ui(w).L1->y() + TestAccess::Ui(w).GErrors->height() + 39;
    EXPECT_EQ(w.height(), baseHeight);
    EXPECT_EQ(visibleRows(w), 0);
    EXPECT_FALSE(TestAccess::Ui(w).LInfos->isVisible());

    TestAccess::Ui(w).eSort->setText(u"Sort: Auteur\n@attr 1=4 \"jardin\""_s);
    for (int site = 1; site <= 12; ++site) {
        // With site 3 the height is baseHeight + 3 * RowHeight; from site 11 on, min keeps it at
        // ten rows and only the LInfos note appears.
        w.ShowSite(site, u"SITE%1 = %2"_s.arg(site).arg(site * 7));
        // Sites past RowCount have no bar of their own, so only the first ten get a value.
        if (site <= TfWaitForResults::RowCount)
            w.ProgressBar(site)->setValue(40 + site * 5);
        EXPECT_EQ(w.height(), baseHeight + std::min(site, 10) * TfWaitForResults::RowHeight);
        EXPECT_EQ(TestAccess::Ui(w).LInfos->isVisible(), site > 10);
    }
    EXPECT_EQ(visibleRows(w), 10);
    EXPECT_EQ(w.SiteLabel(10)->text(), u"SITE10 = 70"_s);
    // Every row stays above the error box, which keeps to the bottom.
    EXPECT_LT(w.SiteLabel(10)->geometry().bottom(), TestAccess::Ui(w).GErrors->y());
    // The error box ends 9 pixels above the bottom of the window, however many rows are shown.
    EXPECT_EQ(TestAccess::Ui(w).GErrors->geometry().bottom(), w.height() - 9);
    TestAccess::Ui(w).MErrors->appendPlainText(u"SITE11: Connect failed"_s);
    w.AnimStop();
    saveScreenshot(&w, u"progress-window"_s);

    // The next search starts from nothing again.
    w.ResetRows();
    EXPECT_EQ(w.height(), baseHeight);
    EXPECT_EQ(visibleRows(w), 0);
    EXPECT_FALSE(TestAccess::Ui(w).LInfos->isVisible());
    EXPECT_TRUE(TestAccess::Ui(w).MErrors->toPlainText().isEmpty());
    for (int n = 1; n <= TfWaitForResults::RowCount; ++n)
        EXPECT_EQ(w.ProgressBar(n)->value(), 0);
}

TEST_F(ProgressWindow, ABarMovedForEveryRecordIsPaintedWithTheWindowNotAtOnce)
{
    w.show();
    w.ResetRows();
    w.ShowSite(2, u"SITE2 = 500"_s);
    QProgressBar *bar = w.ProgressBar(2);
    bar->setRange(0, 500);
    // Waiting for the bar to show, then running pending events, lets the paints caused by showing
    // it happen before the counter starts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->isVisible(); }));
    QCoreApplication::processEvents();
    int paints = 0;
    EventCounter counter(bar, QEvent::Paint, &paints);
    // Five hundred updates cause no paint while this loop runs; the repaint waits for the event
    // loop, and waitUntil below sees it arrive.
    for (int record = 1; record <= 500; ++record)
        w.SetProgress(2, record);
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(bar->value(), 500);
    EXPECT_TRUE(testsupport::waitUntil([&] { return paints > 0; }));

    // Beyond the bar's range it stops at its ends, and no row has no bar.
    for (const auto &[value, shown] : {std::pair{900, 500}, {-4, 0}, {250, 250}}) {
        w.SetProgress(2, value);
        EXPECT_EQ(bar->value(), shown) << value;
    }
    // Rows 0 and RowCount + 1 have no bar, so these calls must return without effect.
    w.SetProgress(0, 5);
    w.SetProgress(TfWaitForResults::RowCount + 1, 5);
}

TEST_F(ProgressWindow, BarsAreFoundByNameWithoutRegardToCase)
{
    EXPECT_EQ(w.ProgressBar(2)->objectName(), u"p2"_s);
    EXPECT_EQ(w.ProgressBar(3)->objectName(), u"p3"_s);
    // Row 10's bar is named "P10" while rows 2 and 3 are named in lower case, so the lookup by
    // name ignores case; rows outside 1 to 10 give nullptr.
    EXPECT_EQ(w.ProgressBar(10)->objectName(), u"P10"_s);
    EXPECT_EQ(w.ProgressBar(0), nullptr);
    EXPECT_EQ(w.ProgressBar(11), nullptr);
    EXPECT_EQ(w.SiteLabel(11), nullptr);
}

TEST_F(ProgressWindow, StopTellsTheSearchAndDoneEnablesClose)
{
    main.window.setGeometry(40, 30, 1150, 780);
    w.show();
    // The window opens centred on the main window, within 2 pixels counted as a Manhattan
    // distance.
    EXPECT_LE((w.geometry().center() - main.window.geometry().center()).manhattanLength(), 2);
    EXPECT_EQ(TestAccess::Ui(w).Label1->text(), u"Recherche en cours"_s);
    // Close is disabled first, so that the check below proves AnimStop is what enables it.
    TestAccess::Ui(w).Bclose->setEnabled(false);
    main.search.Terminated = false;
    TestAccess::Ui(w).BStop->click();
    EXPECT_TRUE(main.search.Terminated);

    w.AnimStop();
    EXPECT_EQ(TestAccess::Ui(w).Label1->text(), u"Recherche terminée"_s);
    EXPECT_TRUE(TestAccess::Ui(w).Bclose->isEnabled());
    EXPECT_TRUE(TestAccess::Ui(w).Bclose->hasFocus());
    // The new language shows only at the next AnimStop, which sets the text again.
    TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::German);
    w.AnimStop();
    EXPECT_EQ(TestAccess::Ui(w).Label1->text(), u"Suche beendet"_s);
    TestAccess::Ui(w).Bclose->click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ProgressWindow, TheSplashIsTheSizeOfItsPictureAndShowsEachStepAtOnce)
{
    TfSplash splash;
    EXPECT_EQ(splash.size(), TestAccess::Ui(splash).img->pixmap().size());
    EXPECT_EQ(splash.windowTitle(), u"Bienvenue..."_s);
    EXPECT_EQ(TestAccess::Ui(splash).BInfo->text(), u"Chargement..."_s);
    splash.show();
    QStringList shown;
    // The slot checks that BInfo already holds the text when infoShown is sent, so SetInfo updates
    // the label before it signals.
    QObject::connect(&splash, &TfSplash::infoShown, [&](const QString &text) {
        shown << text;
        EXPECT_EQ(TestAccess::Ui(splash).BInfo->text(), text);
    });
    splash.SetInfo(u"Check config files..."_s);
    TestAccess::Ui(splash).Label1->setText(u"4.6"_s);
    saveScreenshot(&splash, u"splash-window"_s);
    // Only SetInfo sends the signal; setting Label1 directly adds nothing to shown.
    EXPECT_EQ(shown, QStringList{u"Check config files..."_s});
}
