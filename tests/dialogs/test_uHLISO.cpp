// The batch lookup window against Zebra on 127.0.0.1: a run from the memo to
// the result lines and the main result list, "Exact match", the word filter,
// a closed port, the SRU variant with "&Grille", and "Annuler" while the
// window's thread keeps running.

#include "DialogTest.h"

#include "dialogs/uHLISO.h"
#include "platform/HttpClient.h"
#include "record/nubUtils.h"
#include "support/LookupCatalogue.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using namespace testsupport;

namespace {

// Shared fixture: one Zebra catalogue serves the whole suite, while each test gets a fresh window
// over three sites: the live Z39.50 server, a loopback port nobody listens on, and the same server
// reached over SRU.
class BatchLookupWindow : public DialogTest
{
protected:
    // http::GlobalInit comes before any lookup. If the catalogue cannot start, s_zebra stays null
    // and s_why keeps the reason for SetUp to report.
    static void SetUpTestSuite()
    {
        http::GlobalInit();
        s_zebra = startLookupCatalogue(&s_why).release();
    }
    // std::exchange leaves s_zebra null once the server is deleted.
    static void TearDownTestSuite() { delete std::exchange(s_zebra, nullptr); }

    void SetUp() override
    {
        DialogTest::SetUp();
        // Failing here rather than in the suite setup makes each test report why the catalogue is
        // missing.
        if (!s_zebra)
            GTEST_FAIL() << s_why.toStdString();
        *main.search.Notice->CfgTable() = lookupSiteTable(
            {LookupSite::z3950(u"ZEBRA"_s, s_zebra->port()),
             LookupSite::z3950(u"CLOSED"_s, freeLoopbackPort()),
             LookupSite::sru(u"ZEBRASRU"_s, lookupSruUrl(*s_zebra), u"1003=dc.creator"_s)});
        // The first name carries an image tag before the site; the window shows it as plain
        // "ZEBRASRU", as the second test checks.
        main.siteNames = {u"<IMG src=\"idx:1\">ZEBRASRU"_s, u"ZEBRA"_s, u"CLOSED"_s};
        // The table and the site names are set before the window is built and shown; the first
        // test rebuilds the window to see a different starting site.
        w = std::make_unique<TFHLISO>(main);
        w->show();
    }

    // Chooses the site and the index, types the values and runs the lookup
    // to its end.
    void run(const QString &site, const QString &index, const QString &values)
    {
        // The handler is called directly after the change made from code, so the index list
        // follows the chosen site before an index is picked.
        TestAccess::Ui(*w).CBSite->setCurrentText(site);
        w->CBSiteClick();
        // MatchEndsWith lets a caller pass just the code, so "(7)" picks the entry whose text ends
        // with it; if no entry matches, findText gives -1 and nothing is selected.
        TestAccess::Ui(*w).CIndex->setCurrentIndex(
            TestAccess::Ui(*w).CIndex->findText(index, Qt::MatchEndsWith));
        TestAccess::Ui(*w).M->setPlainText(values);
        ASSERT_TRUE(TestAccess::Ui(*w).BFind->isEnabled());
        bool ended = false;
        // Connected before the click, so an end signalled during the click itself is still seen.
        const QMetaObject::Connection c =
            QObject::connect(w.get(), &TFHLISO::lookupEnded, w.get(), [&] { ended = true; });
        TestAccess::Ui(*w).BFind->click();
        QElapsedTimer t;
        t.start();
        // The lookup runs on the window's thread and reports through the event loop, so events are
        // pumped in 20 ms slices, for at most 60 seconds.
        while (!ended && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The lambda holds a reference to the local flag, so it must not outlive this call.
        QObject::disconnect(c);
        ASSERT_TRUE(ended);
    }

    QStringList resultLines() const
    {
        // SkipEmptyParts keeps a trailing newline from counting as a line.
        return TestAccess::Ui(*w).MResult->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }

    QStringList mainIds() const
    {
        QStringList ids;
        // Sorted, so comparisons do not depend on the order in which records arrived.
        for (int i = 0; i < main.search.RecordList.Count(); ++i)
            ids.append(main.search.RecordList.Objects(i)->BibID());
        ids.sort();
        return ids;
    }

    static inline ZebraServer *s_zebra = nullptr;
    static inline QString s_why;
    std::unique_ptr<TFHLISO> w;
    RecordingMessageSink messages;
};

} // namespace

// OVRA is preferred when listed, else the local site, else the first listed site: in the third
// case ELSEWHERE is absent, so ZEBRA is shown.
TEST_F(BatchLookupWindow, StartsFromOvraElseFromTheLocalSite)
{
    const struct
    {
        const char *what;
        QStringList sites;
        QString localSite;
        QString shown;
    } cases[] = {
        {"OVRA listed", {u"ZEBRA"_s, u"OVRA"_s, u"CLOSED"_s}, u"CLOSED"_s, u"OVRA"_s},
        {"no OVRA", {u"ZEBRA"_s, u"CLOSED"_s}, u"CLOSED"_s, u"CLOSED"_s},
        {"neither", {u"ZEBRA"_s, u"CLOSED"_s}, u"ELSEWHERE"_s, u"ZEBRA"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        main.siteNames = c.sites;
        main.search.LocalSite = c.localSite;
        // A new window for each case, because the site is chosen when the window is first shown; a
        // second show keeps what the cataloguer picked.
        w = std::make_unique<TFHLISO>(main);
        w->show();
        EXPECT_EQ(TestAccess::Ui(*w).CBSite->currentText(), c.shown);
        // Shown again, it keeps the cataloguer's choice.
        TestAccess::Ui(*w).CBSite->setCurrentText(u"ZEBRA"_s);
        w->hide();
        w->show();
        EXPECT_EQ(TestAccess::Ui(*w).CBSite->currentText(), u"ZEBRA"_s);
    }
}

TEST_F(BatchLookupWindow, LooksUpEachValueIntoTheLinesAndTheMainList)
{
    EXPECT_EQ(TestAccess::Ui(*w).CBSite->itemText(0), u"ZEBRASRU"_s);
    EXPECT_EQ(TestAccess::Ui(*w).CIndex->currentText(), u"N° contrôle 001 (12101)"_s);
    // The log count before the run, so mid(mark) holds only this run's searches.
    const qsizetype mark = zebraSearches(s_zebra->log()).size();
    // The second value finds nothing: two searches, but one result line and one record.
    run(u"ZEBRA"_s, u"(7)"_s, u"2070360024\n0000000000\n"_s);
    EXPECT_EQ(w->IndexValue, u"7"_s);
    EXPECT_EQ(zebraSearches(s_zebra->log()).mid(mark),
              QStringList({u"@attr 1=7 2070360024"_s, u"@attr 1=7 0000000000"_s}));
    EXPECT_EQ(resultLines(), QStringList({u"2070360024\tLe petit prince / Antoine de "
                                          u"Saint-Exupéry. - Paris : Gallimard, 1999"_s}));
    EXPECT_EQ(mainIds(), QStringList({u"prince-1999"_s}));
    EXPECT_EQ(messages.messages(), QStringList({u"ok"_s}));
    EXPECT_EQ(TestAccess::Ui(*w).SBAR1_0->text(), u"1 records"_s);
    EXPECT_TRUE(TestAccess::Ui(*w).BCopy->isEnabled());
    EXPECT_TRUE(TestAccess::Ui(*w).BGrid->isEnabled());

    // An author of 200 records with "Max enreg." 20: 20 fetched, the count
    // kept.
    TestAccess::Ui(*w).eSRUMaxRec->setValue(20);
    // 200 matches with a maximum of 20: the list and the lines hold 20, while RecordCount keeps
    // the full 200.
    run(u"ZEBRA"_s, u"(1003)"_s, u"Dupont, Jean"_s);
    EXPECT_EQ(resultLines().size(), 20);
    EXPECT_EQ(main.search.RecordList.Count(), 20);
    EXPECT_EQ(main.search.RecordCount, 200u);
    saveScreenshot(w.get(), u"batch-lookup"_s);
}

TEST_F(BatchLookupWindow, ExactMatchQuotesEachValueOnce)
{
    TestAccess::Ui(*w).M->setPlainText(u"Le petit prince\n\"Nana\"\n"_s);
    TestAccess::Ui(*w).cExactMatch->setChecked(true);
    // Each value is quoted once: "Nana" is not quoted again, and the trailing blank line is
    // dropped.
    w->cExactMatchClick();
    EXPECT_EQ(TestAccess::Ui(*w).M->toPlainText(), u"\"Le petit prince\"\n\"Nana\""_s);
    const qsizetype mark = zebraSearches(s_zebra->log()).size();
    // Adds the title index so that "(4)" has an entry to match.
    TestAccess::Ui(*w).CIndex->addItem(u"Titre (4)"_s);
    run(u"ZEBRA"_s, u"(4)"_s, TestAccess::Ui(*w).M->toPlainText());
    // The phrase reaches Zebra in quotes, but the single word goes without them.
    EXPECT_EQ(zebraSearches(s_zebra->log()).mid(mark),
              QStringList({u"@attr 1=4 \"Le petit prince\""_s, u"@attr 1=4 Nana"_s}));
    // The title phrase matches two records, so three records in all.
    EXPECT_EQ(mainIds(), QStringList({u"nana"_s, u"prince-1999"_s, u"prince-2001"_s}));
    // Unticking takes every quote away, the cataloguer's too.
    TestAccess::Ui(*w).M->setPlainText(u"\"a\" b \"c\""_s);
    TestAccess::Ui(*w).cExactMatch->setChecked(false);
    w->cExactMatchClick();
    EXPECT_EQ(TestAccess::Ui(*w).M->toPlainText(), u"a b c"_s);
}

TEST_F(BatchLookupWindow, DoesNotContainDropsTheRecordsHoldingTheWord)
{
    // With room for all 200 records, the filter drops the 100 holding the word; FoldAccents
    // compares accent-free capitals.
    TestAccess::Ui(*w).eSRUMaxRec->setValue(200);
    TestAccess::Ui(*w).eContent->setText(u"Paris"_s);
    TestAccess::Ui(*w).rFilter_1->setChecked(true);
    run(u"ZEBRA"_s, u"(1003)"_s, u"Dupont, Jean"_s);
    EXPECT_EQ(main.search.RecordList.Count(), 100);
    for (int i = 0; i < main.search.RecordList.Count(); ++i)
        EXPECT_FALSE(FoldAccents(main.search.RecordList.Objects(i)->MARC()).contains(u"PARIS"_s));
    EXPECT_EQ(resultLines().size(), 100);
}

TEST_F(BatchLookupWindow, AClosedPortEndsWithErrors)
{
    // Nothing listens on this port, so the status bar shows the error in bold, the main window
    // gets "Ended with errors", and the sink gets nothing.
    run(u"CLOSED"_s, u"(7)"_s, u"2070360024"_s);
    EXPECT_TRUE(TestAccess::Ui(*w).SBAR1_1->text().startsWith(u"Error: 127.0.0.1 -> "_s))
        << TestAccess::Ui(*w).SBAR1_1->text().toStdString();
    EXPECT_TRUE(TestAccess::Ui(*w).SBAR1_1->font().bold());
    EXPECT_EQ(main.messages, QStringList({u"Ended with errors"_s}));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(BatchLookupWindow, TheSruVariantStopsAtABlankLineAndGridShowsWhatItKept)
{
    TestAccess::Ui(*w).eContent->setText(u"London"_s);
    TestAccess::Ui(*w).rFilter_1->setChecked(true);
    // The blank line ends the SRU run, so "Zola" is never searched; the filter on "London" leaves
    // one record, whose line starts with its BibID.
    run(u"ZEBRASRU"_s, u"(1003)"_s, u"Antoine\n\nZola"_s);
    EXPECT_EQ(mainIds(), QStringList({u"prince-1999"_s}));
    ASSERT_EQ(resultLines().size(), 1);
    EXPECT_TRUE(resultLines().first().startsWith(u"prince-1999\tLe petit prince"_s));
    TestAccess::Ui(*w).BGrid->click();
    // The tree is emptied when the lookup starts and refilled with the one record kept when Grid
    // is pressed, and the window hides.
    EXPECT_EQ(main.gridCounts, QList<int>({0, 1}));
    EXPECT_FALSE(w->isVisible());
}

// The lookup empties the list and the tree with it, and every way out of the window leaves the tree
// showing what the list holds.
TEST_F(BatchLookupWindow, EveryWayOutLeavesTheTreeShowingTheList)
{
    const struct
    {
        const char *name;
        std::function<void(TFHLISO &)> leave;
    } ways[] = {
        {"&Quitter", [](TFHLISO &w) { TestAccess::Ui(w).BQuit->click(); }},
        {"the close box", [](TFHLISO &w) { w.close(); }},
        {"Escape", [](TFHLISO &w) { w.reject(); }},
    };
    // The same window is reused for each way out, and the grid counts are reset before each.
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        main.gridCounts.clear();
        w->show();
        run(u"ZEBRA"_s, u"(7)"_s, u"2070360024"_s);
        ASSERT_EQ(main.search.RecordList.Count(), 1);
        // Only the emptying at the lookup's start has happened so far.
        EXPECT_EQ(main.gridCounts, QList<int>{0});
        way.leave(*w);
        EXPECT_FALSE(w->isVisible());
        // Leaving adds one refresh with the list's count.
        EXPECT_EQ(main.gridCounts, QList<int>({0, main.search.RecordList.Count()}));
    }
    // A window left without a lookup leaves the tree alone.
    main.gridCounts.clear();
    w->show();
    TestAccess::Ui(*w).BQuit->click();
    EXPECT_TRUE(main.gridCounts.isEmpty());
}

TEST_F(BatchLookupWindow, AnnulerStopsBetweenValuesWhileTheWindowRuns)
{
    QStringList values;
    for (int i = 0; i < 300; ++i)
        values.append(u"Dupont, Jean"_s);
    // One record per value, so each value adds exactly one line.
    TestAccess::Ui(*w).eSRUMaxRec->setValue(1);
    // The cataloguer cancels as the third value's line comes in, while the
    // run is on; however far the worker has gone by then, the run ends there.
    bool pressed = false;
    QObject::connect(TestAccess::Ui(*w).MResult, &QPlainTextEdit::textChanged, w.get(), [&] {
        // Pressed once only, and only while BAbort is enabled, so the click falls inside the run.
        if (!pressed && resultLines().size() == 3 && TestAccess::Ui(*w).BAbort->isEnabled()) {
            pressed = true;
            TestAccess::Ui(*w).BAbort->click();
        }
    });
    run(u"ZEBRA"_s, u"(1003)"_s, values.join(u'\n'));
    ASSERT_TRUE(pressed);
    // Whatever values the worker reached after the click, only three records and three lines
    // remain.
    EXPECT_EQ(main.search.RecordList.Count(), 3);
    EXPECT_EQ(resultLines().size(), 3);
    EXPECT_EQ(TestAccess::Ui(*w).SBAR1_0->text(), u"3 records"_s);
    // BAbort is disabled again once the run has ended.
    EXPECT_FALSE(TestAccess::Ui(*w).BAbort->isEnabled());
}
