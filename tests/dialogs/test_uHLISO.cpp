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

class BatchLookupWindow : public DialogTest
{
protected:
    static void SetUpTestSuite()
    {
        http::GlobalInit();
        s_zebra = startLookupCatalogue(&s_why).release();
    }
    static void TearDownTestSuite() { delete std::exchange(s_zebra, nullptr); }

    void SetUp() override
    {
        DialogTest::SetUp();
        if (!s_zebra)
            GTEST_FAIL() << s_why.toStdString();
        *main.search.Notice->CfgTable() = lookupSiteTable(
            {LookupSite::z3950(u"ZEBRA"_s, s_zebra->port()),
             LookupSite::z3950(u"CLOSED"_s, freeLoopbackPort()),
             LookupSite::sru(u"ZEBRASRU"_s, lookupSruUrl(*s_zebra), u"1003=dc.creator"_s)});
        main.siteNames = {u"<IMG src=\"idx:1\">ZEBRASRU"_s, u"ZEBRA"_s, u"CLOSED"_s};
        w = std::make_unique<TFHLISO>(main);
        w->show();
    }

    // Chooses the site and the index, types the values and runs the lookup
    // to its end.
    void run(const QString &site, const QString &index, const QString &values)
    {
        w->ui.CBSite->setCurrentText(site);
        w->CBSiteClick();
        w->ui.CIndex->setCurrentIndex(w->ui.CIndex->findText(index, Qt::MatchEndsWith));
        w->ui.M->setPlainText(values);
        ASSERT_TRUE(w->ui.BFind->isEnabled());
        bool ended = false;
        const QMetaObject::Connection c =
            QObject::connect(w.get(), &TFHLISO::lookupEnded, w.get(), [&] { ended = true; });
        w->ui.BFind->click();
        QElapsedTimer t;
        t.start();
        while (!ended && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QObject::disconnect(c);
        ASSERT_TRUE(ended);
    }

    QStringList resultLines() const
    {
        return w->ui.MResult->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }

    QStringList mainIds() const
    {
        QStringList ids;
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
        w = std::make_unique<TFHLISO>(main);
        w->show();
        EXPECT_EQ(w->ui.CBSite->currentText(), c.shown);
        // Shown again, it keeps the cataloguer's choice.
        w->ui.CBSite->setCurrentText(u"ZEBRA"_s);
        w->hide();
        w->show();
        EXPECT_EQ(w->ui.CBSite->currentText(), u"ZEBRA"_s);
    }
}

TEST_F(BatchLookupWindow, LooksUpEachValueIntoTheLinesAndTheMainList)
{
    EXPECT_EQ(w->ui.CBSite->itemText(0), u"ZEBRASRU"_s);
    EXPECT_EQ(w->ui.CIndex->currentText(), u"N° contrôle 001 (12101)"_s);
    const qsizetype mark = zebraSearches(s_zebra->log()).size();
    run(u"ZEBRA"_s, u"(7)"_s, u"2070360024\n0000000000\n"_s);
    EXPECT_EQ(w->IndexValue, u"7"_s);
    EXPECT_EQ(zebraSearches(s_zebra->log()).mid(mark),
              QStringList({u"@attr 1=7 2070360024"_s, u"@attr 1=7 0000000000"_s}));
    EXPECT_EQ(resultLines(), QStringList({u"2070360024\tLe petit prince / Antoine de "
                                          u"Saint-Exupéry. - Paris : Gallimard, 1999"_s}));
    EXPECT_EQ(mainIds(), QStringList({u"prince-1999"_s}));
    EXPECT_EQ(messages.messages(), QStringList({u"ok"_s}));
    EXPECT_EQ(w->ui.SBAR1_0->text(), u"1 records"_s);
    EXPECT_TRUE(w->ui.BCopy->isEnabled());
    EXPECT_TRUE(w->ui.BGrid->isEnabled());

    // An author of 200 records with "Max enreg." 20: 20 fetched, the count
    // kept.
    w->ui.eSRUMaxRec->setValue(20);
    run(u"ZEBRA"_s, u"(1003)"_s, u"Dupont, Jean"_s);
    EXPECT_EQ(resultLines().size(), 20);
    EXPECT_EQ(main.search.RecordList.Count(), 20);
    EXPECT_EQ(main.search.RecordCount, 200u);
    saveScreenshot(w.get(), u"batch-lookup"_s);
}

TEST_F(BatchLookupWindow, ExactMatchQuotesEachValueOnce)
{
    w->ui.M->setPlainText(u"Le petit prince\n\"Nana\"\n"_s);
    w->ui.cExactMatch->setChecked(true);
    w->cExactMatchClick();
    EXPECT_EQ(w->ui.M->toPlainText(), u"\"Le petit prince\"\n\"Nana\""_s);
    const qsizetype mark = zebraSearches(s_zebra->log()).size();
    w->ui.CIndex->addItem(u"Titre (4)"_s);
    run(u"ZEBRA"_s, u"(4)"_s, w->ui.M->toPlainText());
    EXPECT_EQ(zebraSearches(s_zebra->log()).mid(mark),
              QStringList({u"@attr 1=4 \"Le petit prince\""_s, u"@attr 1=4 Nana"_s}));
    EXPECT_EQ(mainIds(), QStringList({u"nana"_s, u"prince-1999"_s, u"prince-2001"_s}));
    // Unticking takes every quote away, the cataloguer's too.
    w->ui.M->setPlainText(u"\"a\" b \"c\""_s);
    w->ui.cExactMatch->setChecked(false);
    w->cExactMatchClick();
    EXPECT_EQ(w->ui.M->toPlainText(), u"a b c"_s);
}

TEST_F(BatchLookupWindow, DoesNotContainDropsTheRecordsHoldingTheWord)
{
    w->ui.eSRUMaxRec->setValue(200);
    w->ui.eContent->setText(u"Paris"_s);
    w->ui.rFilter_1->setChecked(true);
    run(u"ZEBRA"_s, u"(1003)"_s, u"Dupont, Jean"_s);
    EXPECT_EQ(main.search.RecordList.Count(), 100);
    for (int i = 0; i < main.search.RecordList.Count(); ++i)
        EXPECT_FALSE(FoldAccents(main.search.RecordList.Objects(i)->MARC()).contains(u"PARIS"_s));
    EXPECT_EQ(resultLines().size(), 100);
}

TEST_F(BatchLookupWindow, AClosedPortEndsWithErrors)
{
    run(u"CLOSED"_s, u"(7)"_s, u"2070360024"_s);
    EXPECT_TRUE(w->ui.SBAR1_1->text().startsWith(u"Error: 127.0.0.1 -> "_s))
        << w->ui.SBAR1_1->text().toStdString();
    EXPECT_TRUE(w->ui.SBAR1_1->font().bold());
    EXPECT_EQ(main.messages, QStringList({u"Ended with errors"_s}));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(BatchLookupWindow, TheSruVariantStopsAtABlankLineAndGridShowsWhatItKept)
{
    w->ui.eContent->setText(u"London"_s);
    w->ui.rFilter_1->setChecked(true);
    run(u"ZEBRASRU"_s, u"(1003)"_s, u"Antoine\n\nZola"_s);
    EXPECT_EQ(mainIds(), QStringList({u"prince-1999"_s}));
    ASSERT_EQ(resultLines().size(), 1);
    EXPECT_TRUE(resultLines().first().startsWith(u"prince-1999\tLe petit prince"_s));
    w->ui.BGrid->click();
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
        {"&Quitter", [](TFHLISO &w) { w.ui.BQuit->click(); }},
        {"the close box", [](TFHLISO &w) { w.close(); }},
        {"Escape", [](TFHLISO &w) { w.reject(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        main.gridCounts.clear();
        w->show();
        run(u"ZEBRA"_s, u"(7)"_s, u"2070360024"_s);
        ASSERT_EQ(main.search.RecordList.Count(), 1);
        EXPECT_EQ(main.gridCounts, QList<int>{0});
        way.leave(*w);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(main.gridCounts, QList<int>({0, main.search.RecordList.Count()}));
    }
    // A window left without a lookup leaves the tree alone.
    main.gridCounts.clear();
    w->show();
    w->ui.BQuit->click();
    EXPECT_TRUE(main.gridCounts.isEmpty());
}

TEST_F(BatchLookupWindow, AnnulerStopsBetweenValuesWhileTheWindowRuns)
{
    QStringList values;
    for (int i = 0; i < 300; ++i)
        values.append(u"Dupont, Jean"_s);
    w->ui.eSRUMaxRec->setValue(1);
    // The cataloguer cancels as the third value's line comes in, while the
    // run is on; however far the worker has gone by then, the run ends there.
    bool pressed = false;
    QObject::connect(w->ui.MResult, &QPlainTextEdit::textChanged, w.get(), [&] {
        if (!pressed && resultLines().size() == 3 && w->ui.BAbort->isEnabled()) {
            pressed = true;
            w->ui.BAbort->click();
        }
    });
    run(u"ZEBRA"_s, u"(1003)"_s, values.join(u'\n'));
    ASSERT_TRUE(pressed);
    EXPECT_EQ(main.search.RecordList.Count(), 3);
    EXPECT_EQ(resultLines().size(), 3);
    EXPECT_EQ(w->ui.SBAR1_0->text(), u"3 records"_s);
    EXPECT_FALSE(w->ui.BAbort->isEnabled());
}
