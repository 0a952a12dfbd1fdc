// The main window's tools on a real catalogue (Zebra on 127.0.0.1): the
// duplicate check of the current record, opened with every row and
// "Filtrer", or "No double" and no window; and the batch lookup and headings
// windows opened from their menu commands. Screenshots go to the build tree's screenshots/.

#include "MainWindowTest.h"
#include "SearchWindow.h"

#include "dialogs/uDoubling.h"
#include "dialogs/uHLISO.h"
#include "dialogs/uHeadings.h"
#include "gui/GuiMessageSink.h"
#include "support/CatalogueServers.h"
#include "support/LookupCatalogue.h"
#include "support/Screenshots.h"

using namespace Qt::StringLiterals;
using namespace guitest;
using namespace searchtest;
using namespace testsupport;

// One program with a single Zebra site runs for the whole suite. The message sink and modal
// watcher handle the boxes and dialogs it raises. If the program fails to start, program is null
// and why is set, and each test's SetUp reports that.
class MainWindowTools : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = startLookupCatalogue(&why).release();
        if (!server)
            return;
        LayOutProgramFolder({{u"ZEBRA"_s, server->port()}});
        sink = new TGuiMessageSink;
        watcher = new ModalWatcher;
        program = new StartedProgram;
        // A program that does not finish starting is deleted right away, so every test fails in
        // SetUp rather than running against it.
        if (!program->started()) {
            why = u"the main window did not finish its start-up"_s;
            delete std::exchange(program, nullptr);
        }
    }
    static void TearDownTestSuite()
    {
        // Objects are deleted in the reverse order of creation. std::exchange leaves each pointer
        // null.
        delete std::exchange(program, nullptr);
        delete std::exchange(watcher, nullptr);
        delete std::exchange(sink, nullptr);
        delete std::exchange(server, nullptr);
    }

    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body.
        if (!server || !program)
            GTEST_FAIL() << why.toStdString();
        ClearPage();
        Tick({u"ZEBRA"_s});
    }

    static inline ZebraServer *server = nullptr;
    static inline TGuiMessageSink *sink = nullptr;
    static inline ModalWatcher *watcher = nullptr;
    static inline StartedProgram *program = nullptr;
    static inline QString why;
};

TEST_F(MainWindowTools, TheDuplicateCheckOpensWithEveryRowOrSaysNoDouble)
{
    Page().eSearchString1->setText(u"2070360024"_s);
    Page().cCrit1->setCurrentIndex(0); // ISBN (7)
    ASSERT_TRUE(Launch());
    ASSERT_EQ(fMain->Z3950->RecordList.Count(), 1);
    fMain->aSelectNoticeExecute();
    ASSERT_FALSE(
        PageWidget<QPlainTextEdit>(fMain->RecordPage, u"MemoX"_s)->toPlainText().isEmpty());
    fMain->Z3950->AuthorityScanSite = u"ZEBRA"_s;

    int rows = -1;
    int shown = -1;
    QString filterText;
    // The handler runs for each dialog the watcher sees. Any other dialog is accepted. The
    // duplicate window has its rows counted, with hidden rows left out, its filter button text
    // read, and is then rejected so that trigger returns.
    watcher->setHandler([&](QDialog *dialog) {
        auto *doubling = qobject_cast<TFDoubling *>(dialog);
        if (!doubling) {
            dialog->accept();
            return;
        }
        rows = TestAccess::Ui(*doubling).SG->rowCount();
        shown = 0;
        for (int row = 0; row < rows; ++row)
            shown += TestAccess::Ui(*doubling).SG->isRowHidden(row) ? 0 : 1;
        filterText = TestAccess::Ui(*doubling).BFilter->text();
        saveScreenshot(doubling, u"duplicate-check-window"_s);
        doubling->reject();
    });
    fMain->ui.aDoubling->trigger();
    EXPECT_GT(rows, 1);
    // Every row shown and the button still reading "Filtrer" mean no filter was applied when the
    // window opened.
    EXPECT_EQ(shown, rows);
    EXPECT_EQ(filterText, u"Filtrer"_s);

    // A record the target does not hold: "No double", and no window.
    rows = -1;
    // The number of dialogs seen so far. The check below reads the box raised by this trigger, not
    // an earlier one.
    const qsizetype seen = watcher->seen().size();
    PageWidget<QPlainTextEdit>(fMain->RecordPage, u"MemoX"_s)
        ->setPlainText(u"001 none\n020    $a 9999999999\n245 10 $a Rien du tout"_s);
    fMain->ui.aDoubling->trigger();
    // rows still at -1 means no duplicate window opened.
    EXPECT_EQ(rows, -1);
    ASSERT_TRUE(waitUntil([&] { return watcher->seen().size() > seen; }));
    EXPECT_TRUE(watcher->seen().at(seen).text.contains(u"Aucun doublon"_s));
    watcher->setHandler({});
}

TEST_F(MainWindowTools, TheBatchLookupOpensFromItsCommand)
{
    bool opened = false;
    // Each dialog is rejected so the command returns. The lookup window's site list must offer
    // ZEBRA.
    watcher->setHandler([&](QDialog *dialog) {
        if (auto *lookup = qobject_cast<TFHLISO *>(dialog)) {
            opened = true;
            EXPECT_NE(TestAccess::Ui(*lookup).CBSite->findText(u"ZEBRA"_s), -1);
        }
        dialog->reject();
    });
    fMain->ui.aHLISO->trigger();
    EXPECT_TRUE(opened);
    watcher->setHandler({});
}

TEST_F(MainWindowTools, TheHeadingsListOpensFromItsCommand)
{
    bool opened = false;
    watcher->setHandler([&](QDialog *dialog) {
        if (auto *list = qobject_cast<TfHeadings *>(dialog)) {
            opened = true;
            EXPECT_NE(TestAccess::Ui(*list).cSiteAlias->findText(u"ZEBRA"_s), -1);
            // Ask is replaced so that any question the headings list asks while closing gets No
            // without a real box.
            list->Ask = [](const QString &, QMessageBox::StandardButtons) {
                return QMessageBox::No;
            };
        }
        dialog->reject();
    });
    fMain->ui.Aliases1->trigger();
    EXPECT_TRUE(opened);
    watcher->setHandler({});
}
