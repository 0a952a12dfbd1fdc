// A search that is still running when the cataloguer starts a new search or
// closes the program: the sites are stopped at once, nothing of them reaches
// the windows afterwards, and nothing is left running or freed twice. These
// tests also run under AddressSanitizer.

#include "SearchWindow.h"

#include "dialogs/uWaitForResults.h"
#include "support/CatalogueServerTest.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;
using namespace searchtest;
using namespace testsupport;

namespace {

// How long the waiting site's server takes to answer: the hang deadline,
// which a stop that waited for the answer reaches.
constexpr int kStuckMs = kHangMs;

class SearchStopTest : public YazZtestSuite
{
protected:
    static void SetUpTestSuite()
    {
        YazZtestSuite::SetUpTestSuite();
        if (serverStarted())
            LayOutProgramFolder({{u"ZTEST"_s, server().port()},
                                 {u"ZSTUCK"_s, server().port(),
                                  u"Default?search-delay=%1"_s.arg(kStuckMs / 1000)}});
    }

    void SetUp() override
    {
        YazZtestSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        program = std::make_unique<guitest::StartedProgram>();
        ASSERT_TRUE(program->started());
    }

    // A search whose first site has handed its records in while the other
    // waits for its server.
    void startSearch()
    {
        Tick({u"ZTEST"_s, u"ZSTUCK"_s});
        Page().eSearchString1->setText(u"4"_s);
        Page().BLaunch->click();
        ASSERT_TRUE(waitUntil([] {
            if (fMain->Z3950Thrd->Count() != 1)
                return false;
            return fMain->Z3950Thrd->RecordList.Count() == 4;
        }));
        ASSERT_TRUE(fMain->SearchRunning());
    }

    // Destroyed in the reverse order: the boxes are answered while the
    // program closes.
    TGuiMessageSink sink;
    guitest::ModalWatcher modal;
    std::unique_ptr<guitest::StartedProgram> program;
};

TEST_F(SearchStopTest, ANewSearchDuringASearchStopsItAndStartsClean)
{
    startSearch();
    QElapsedTimer t;
    t.start();
    // The action is disabled while a search runs; its handler is reached
    // directly as well (a request file, the SRU page).
    EXPECT_FALSE(fMain->ui.aEmpty->isEnabled());
    fMain->aEmptyExecute();
    // Before the waiting site's answer.
    EXPECT_LT(t.elapsed(), kStuckMs);
    EXPECT_FALSE(fMain->SearchRunning());
    EXPECT_EQ(fMain->Z3950Thrd->Count(), 0);
    EXPECT_EQ(fMain->Z3950Thrd->RecordList.Count(), 0);
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 0);
    EXPECT_FALSE(fWaitForResults->isVisible());
    // Nothing of the stopped search arrives later.
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(modal.texts().isEmpty()) << modal.texts().join(u'|').toStdString();
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 0);
    EXPECT_TRUE(fMain->ui.aEmpty->isEnabled());

    // The next search runs as any other.
    Tick({u"ZTEST"_s});
    Page().eSearchString1->setText(u"2"_s);
    ASSERT_TRUE(Launch());
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 2);
}

TEST_F(SearchStopTest, ClosingTheProgramDuringASearchStopsIt)
{
    startSearch();
    QElapsedTimer t;
    t.start();
    fMain->close();
    EXPECT_LT(t.elapsed(), kStuckMs);
    EXPECT_EQ(fMain->Z3950Thrd->Count(), 0);
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(modal.sawTextContaining(u"0 rec."_s)) << modal.texts().join(u'|').toStdString();
    program.reset();
    EXPECT_LT(t.elapsed(), kStuckMs);
}

TEST_F(SearchStopTest, TheWindowsDestroyedDuringASearchStopIt)
{
    startSearch();
    QElapsedTimer t;
    t.start();
    program.reset();
    EXPECT_LT(t.elapsed(), kStuckMs);
    EXPECT_EQ(fMain, nullptr);
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(modal.texts().isEmpty()) << modal.texts().join(u'|').toStdString();
}

} // namespace
