// A search over several catalogues through the real windows: the progress
// window's rows, bars, note and error lines while the sites run, and the
// hand-over of every site's records to the main list. The catalogues are the
// demonstration records in a Zebra server and yaz-ztest databases, all on
// 127.0.0.1, and a port where nothing listens; the servers' logs say what
// each was asked and what it found.

#include "SearchWindow.h"

#include "dialogs/uFilter.h"
#include "dialogs/uWaitForResults.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uResultPage.h"
#include "support/CatalogueServers.h"
#include "support/MarcRecords.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace searchtest;
using namespace testsupport;

namespace {

QString siteName(int n)
{
    return u"Z%1"_s.arg(n, 2, 10, QLatin1Char('0'));
}

class ProgressTest : public ProgramSuite<ProgressTest>
{
protected:
    static void SetUpTestSuite()
    {
        s_ztest = new YazZtestServer;
        s_zebra = new ZebraServer;
        if (!s_ztest->start(&s_why) ||
            !s_zebra->start(
                readFile(QStringLiteral(HALVIK_SOURCE_DIR "/resources/demo/records.mrc")),
                u"utf-8"_s, &s_why)) {
            TearDownTestSuite();
            return;
        }
        const int port = s_ztest->port();
        const int closed = freeLoopbackPort();
        QList<Site> sites{
            {u"DEMO"_s, s_zebra->port()},
            {u"ZTEST"_s, port},
            {u"ZSLOW"_s, port, u"Default?search-delay=1"_s},
            // Answers only at the hang deadline.
            {u"ZSTUCK"_s, port, u"Default?search-delay=%1"_s.arg(testsupport::kHangMs / 1000)},
            {u"CLOSED"_s, closed},
            {u"CLOSED-SRU"_s,
             0,
             {},
             u"5"_s,
             u"http://127.0.0.1:%1/Default?version=1.1&operation=searchRetrieve&query=@QUERY@"
             u"&maximumRecords=@MAXREC@&startRecord=@STARTPOS@&recordSchema=marcxml"_s.arg(closed),
             u"4=dc.title"_s},
        };
        for (int n = 1; n <= 11; ++n)
            sites.append({siteName(n), port, u"db%1"_s.arg(n)});
        LayOutProgramFolder(sites);
        StartProgram();
    }
    static void TearDownTestSuite()
    {
        StopProgram();
        delete std::exchange(s_zebra, nullptr);
        delete std::exchange(s_ztest, nullptr);
    }
    void SetUp() override
    {
        ProgramSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ClearPage();
        s_program->TakeMessages();
    }

    // The hits a server logged for each database it searched since from.
    static QHash<QString, int> hitsOf(const CatalogueServer &server, qsizetype from = 0)
    {
        static const QRegularExpression search(uR"(\[request\] Search (\S+) OK (\d+) )"_s);
        QHash<QString, int> hits;
        for (const QByteArray &line : server.log().mid(from).split('\n')) {
            const QRegularExpressionMatch m = search.match(QString::fromUtf8(line));
            if (m.hasMatch())
                hits.insert(m.captured(1), m.captured(2).toInt());
        }
        return hits;
    }

    static QString errors() { return TestAccess::Ui(*fWaitForResults).MErrors->toPlainText(); }

    static inline YazZtestServer *s_ztest = nullptr;
    static inline ZebraServer *s_zebra = nullptr;
};

TEST_F(ProgressTest, OneLaunchOverSeveralCataloguesHandsEachReachableSiteOverOnce)
{
    const qsizetype ztestFrom = s_ztest->log().size();
    const qsizetype zebraFrom = s_zebra->log().size();
    fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
    Page().eSearchString1->setText(u"jardin"_s);
    Page().cCrit1->setCurrentIndex(1); // "Titre (4)"
    Tick({u"DEMO"_s, u"ZTEST"_s, u"ZSLOW"_s, u"CLOSED"_s});
    guitest::saveScreenshot(fMain, u"search-page-before-search"_s);

    QElapsedTimer t;
    t.start();
    Page().BLaunch->click();
    ASSERT_TRUE(fMain->SearchRunning());
    // While the slow site still waits for its answer.
    ASSERT_TRUE(waitUntil([] {
        return fWaitForResults->SiteLabel(2)->text().startsWith(u"DEMO"_s) &&
               fWaitForResults->SiteLabel(4)->text().startsWith(u"ZTEST"_s);
    }));
    guitest::saveScreenshot(fWaitForResults, u"progress-window-during-search"_s);
    ASSERT_TRUE(waitUntil([] { return !fMain->SearchRunning(); }));
    const qint64 elapsed = t.elapsed();
    std::printf("Four sites, the slowest answering after 1 s: %lld ms\n", elapsed);
    fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
    guitest::saveScreenshot(fMain, u"search-page-after-search"_s);

    // What each server found, as its log says; each site's records once.
    const QHash<QString, int> ztest = hitsOf(*s_ztest, ztestFrom);
    const QHash<QString, int> zebra = hitsOf(*s_zebra, zebraFrom);
    ASSERT_TRUE(zebra.contains(u"Default"_s)) << s_zebra->log().toStdString();
    ASSERT_TRUE(ztest.contains(u"Default"_s) && ztest.contains(u"Default?search-delay=1"_s))
        << s_ztest->log().toStdString();
    EXPECT_GT(zebra.value(u"Default"_s), 0);
    const int demo = std::min(20, zebra.value(u"Default"_s));
    const int fast = std::min(20, ztest.value(u"Default"_s));
    const int slow = std::min(20, ztest.value(u"Default?search-delay=1"_s));
    EXPECT_EQ(EntriesOf(u"DEMO"_s), demo);
    EXPECT_EQ(EntriesOf(u"ZTEST"_s), fast);
    EXPECT_EQ(EntriesOf(u"ZSLOW"_s), slow);
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), demo + fast + slow);
    // Moved, not copied: the main list is their one store.
    EXPECT_EQ(fMain->Z3950Thrd->RecordList.Count(), 0);

    // Each site has its row in the order of the list; the closed port's
    // shows its error, which the error list has too.
    EXPECT_EQ(errors(), u"CLOSED = Connect failed"_s);
    QStringList rows;
    for (int n = 1; n <= TfWaitForResults::RowCount; ++n)
        if (!fWaitForResults->SiteLabel(n)->isHidden())
            rows << fWaitForResults->SiteLabel(n)->text();
    EXPECT_EQ(rows, (QStringList{u"CLOSED = Connect failed"_s,
                                 u"DEMO = %1"_s.arg(zebra.value(u"Default"_s)),
                                 u"ZSLOW = %1"_s.arg(ztest.value(u"Default?search-delay=1"_s)),
                                 u"ZTEST = %1"_s.arg(ztest.value(u"Default"_s))}));
    EXPECT_TRUE(TestAccess::Ui(*fWaitForResults).Bclose->isEnabled());
    EXPECT_FALSE(fWaitForResults->isVisible());
    EXPECT_TRUE(Page().BLaunch->isEnabled());
    EXPECT_TRUE(fMain->ui.aEmpty->isEnabled());
    // The records are shown, and the status line names the site that failed.
    const QStringList messages = s_program->TakeMessages();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(fMain->StatusPanel(3), u"CLOSED = Connect failed"_s);
    // The sites ran side by side: far less than one site after another
    // would take (the closed port fails at once).
    EXPECT_LT(elapsed, 10000);
}

TEST_F(ProgressTest, ElevenSitesShowTenRowsAndTheNoteAndAllAreHandedOver)
{
    QStringList sites;
    for (int n = 1; n <= 11; ++n)
        sites << siteName(n);
    Tick(sites);
    Page().eSearchString1->setText(u"3"_s);
    ASSERT_TRUE(Launch());
    for (int n = 1; n <= TfWaitForResults::RowCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(fWaitForResults->SiteLabel(n)->isHidden());
        // Each site in the row it was given when it was handed out.
        EXPECT_EQ(fWaitForResults->SiteLabel(n)->text(), siteName(n) + u" = 3"_s);
        EXPECT_EQ(fWaitForResults->ProgressBar(n)->value(), 3);
    }
    EXPECT_FALSE(TestAccess::Ui(*fWaitForResults).LInfos->isHidden());
    for (const QString &site : sites)
        EXPECT_EQ(EntriesOf(site), 3) << site.toStdString();
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 33);

    // A search of fewer sites hides the note and the rows again.
    Tick({siteName(1)});
    ASSERT_TRUE(Launch());
    EXPECT_TRUE(TestAccess::Ui(*fWaitForResults).LInfos->isHidden());
    EXPECT_TRUE(fWaitForResults->SiteLabel(2)->isHidden());
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 3);
}

// The entries a cataloguer gets from several sites are the records each
// server sent, each once, as zoomsh fetches them from the same databases:
// in the list's one order, where of a site's records that order alike the
// later one sent comes first (as in a list filled a record at a time), and
// shown by the tree in that order. The
// sites' records order alike among themselves and with the other sites',
// and there are more of them than one block of the list holds.
TEST_F(ProgressTest, TheEntriesAreTheRecordsTheSitesSentInTheListsOrder)
{
    constexpr int kRecords = 60;
    const QStringList sites{siteName(1), siteName(2), siteName(3)};
    QHash<QString, std::vector<MarcRecord>> sent;
    for (int n = 1; n <= int(sites.size()); ++n) {
        const ProgramResult r =
            runProgram(u"zoomsh"_s,
                       {u"open tcp:127.0.0.1:%1/db%2"_s.arg(s_ztest->port()).arg(n),
                        u"set preferredRecordSyntax usmarc"_s, u"find @attr 1=4 %1"_s.arg(kRecords),
                        u"show 0 %1"_s.arg(kRecords), u"quit"_s});
        if (!r.started)
            GTEST_FAIL() << "zoomsh is missing (package yaz)";
        std::vector<MarcRecord> records = zoomshShownRecords(r.out);
        for (MarcRecord &record : records)
            record = canonicalRecord(record);
        sent.insert(siteName(n), records);
        ASSERT_EQ(int(sent.value(siteName(n)).size()), kRecords) << r.out.toStdString();
    }
    Tick(sites);
    Page().eSearchString1->setText(QString::number(kRecords));
    Page().eMaxRec->setValue(kRecords);
    ASSERT_TRUE(Launch());

    const TRecordList &list = fMain->Z3950->RecordList;
    ASSERT_EQ(list.Count(), kRecords * int(sites.size()));
    // Each entry is matched to the last record of its site not matched yet
    // with the same text: its place in what the server sent.
    QHash<QString, QList<bool>> matched;
    for (const QString &site : sites)
        matched.insert(site, QList<bool>(kRecords, false));
    QList<int> places;
    for (int i = 0; i < list.Count(); ++i) {
        const TRecord &entry = *list.Objects(i);
        const QString site = entry.HostName();
        SCOPED_TRACE(u"entry %1 of %2"_s.arg(i).arg(site).toStdString());
        ASSERT_TRUE(sent.contains(site));
        const std::vector<MarcRecord> &records = sent[site];
        const QStringList lines = entry.Lines();
        int place = -1;
        for (int k = kRecords - 1; k >= 0 && place < 0; --k)
            if (!matched[site][k] && records[size_t(k)].lines == lines)
                place = k;
        ASSERT_GE(place, 0) << "not sent, or twice: " << lines.join(u'|').toStdString();
        matched[site][place] = true;
        places << place;
        if (i == 0)
            continue;
        const int order = CompareResultKeys(list.Strings(i - 1), list.Strings(i));
        EXPECT_LE(order, 0) << list.Strings(i - 1).toStdString() << " before "
                            << list.Strings(i).toStdString();
        // Among the lines equal to this one, the site's later records.
        for (int j = i - 1; j >= 0 && CompareResultKeys(list.Strings(j), list.Strings(i)) == 0;
             --j) {
            if (list.Objects(j)->HostName() == site) {
                EXPECT_GT(places[j], place) << "after entry " << j;
            }
        }
    }

    // The tree shows the entries, one leaf each, in the list's order.
    TResultTreeModel *model = fMain->ResultTree->TTWModel();
    QList<const TRecord *> shown;
    for (QModelIndex n = model->FirstNode(); n.isValid(); n = model->NextNode(n))
        if (model->rowCount(n) == 0)
            shown << model->Entry(n);
    QList<const TRecord *> listed;
    for (int i = 0; i < list.Count(); ++i)
        listed << list.Objects(i);
    EXPECT_EQ(shown, listed);
}

TEST_F(ProgressTest, ASiteWithMoreHitsThanWantedHasABarOfTheRecordsWanted)
{
    Tick({u"ZTEST"_s});
    Page().eSearchString1->setText(u"500"_s);
    Page().eMaxRec->setValue(20);
    ASSERT_TRUE(Launch());
    EXPECT_EQ(fWaitForResults->SiteLabel(1)->text(), u"ZTEST = 500"_s);
    EXPECT_EQ(fWaitForResults->ProgressBar(1)->maximum(), 20);
    EXPECT_EQ(fWaitForResults->ProgressBar(1)->value(), 20);
    EXPECT_EQ(EntriesOf(u"ZTEST"_s), 20);
}

TEST_F(ProgressTest, NothingFoundSaysSoAndClosesTheWindow)
{
    Tick({u"ZTEST"_s, u"DEMO"_s});
    Page().eSearchString1->setText(u"4"_s);
    ASSERT_TRUE(Launch());
    ASSERT_NE(fMain->StatusPanel(1), u"0/0"_s);
    Page().eSearchString1->setText(u"0"_s);
    fMain->ui.PControl->setCurrentIndex(0);
    ASSERT_TRUE(Launch());
    EXPECT_EQ(s_program->TakeMessages(), QStringList{u"<br>0 rec."_s});
    EXPECT_FALSE(fWaitForResults->isVisible());
    EXPECT_EQ(fMain->ui.PControl->currentWidget(), fMain->SearchPage);
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 0);
    EXPECT_EQ(fMain->StatusPanel(1), u"0/0"_s);
    EXPECT_EQ(fMain->StatusPanel(3), QString());
}

TEST_F(ProgressTest, NoRecordBecauseSitesFailedNamesThemWithTheirReasons)
{
    struct Case
    {
        const char *what;
        QStringList sites;
        QString message;
    };
    const Case cases[] = {
        {"the only site failed: its reason, no count",
         {u"CLOSED"_s},
         u"<br>CLOSED = Connect failed"_s},
        {"one answered without hits, one failed",
         {u"ZTEST"_s, u"CLOSED"_s},
         u"<br>0 rec.<br>CLOSED = Connect failed"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tick(c.sites);
        Page().eSearchString1->setText(u"0"_s);
        ASSERT_TRUE(Launch());
        EXPECT_EQ(s_program->TakeMessages(), QStringList{c.message});
        EXPECT_FALSE(fWaitForResults->isVisible());
        EXPECT_EQ(fMain->ui.PControl->currentWidget(), fMain->SearchPage);
        EXPECT_EQ(fMain->StatusPanel(3), u"CLOSED = Connect failed"_s);
    }
}

// The failed sites' reasons, one after the other in the last status panel,
// may be longer than the window is wide: they are cut there, the window
// neither grows nor is painted whole again.
TEST_F(ProgressTest, ManyFailedSitesInTheStatusBarLeaveTheWindowsWidth)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int minimum = fMain->minimumWidth();
    const QString failures = QStringList(40, u"CLOSED = Connect failed"_s).join(u"; "_s);
    fMain->SetStatusPanel(3, failures);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(fMain->minimumWidth(), minimum);
    EXPECT_LT(fMain->ui.sBar->minimumSizeHint().width(), fMain->width());
    EXPECT_EQ(fMain->StatusPanel(3), failures);
    fMain->SetStatusPanel(3, QString());
}

TEST_F(ProgressTest, NoDisplayKeepsTheRecordsAndSaysHowMany)
{
    Tick({u"ZTEST"_s});
    Page().eSearchString1->setText(u"4"_s);
    Page().cNoDisplay->setChecked(true);
    ASSERT_TRUE(Launch());
    EXPECT_EQ(PageWidget<QPlainTextEdit>(fMain->ResultPage, u"MResultRec"_s)->toPlainText(),
              u"No display\n4 records in memory"_s);
    EXPECT_EQ(fMain->StatusPanel(1), u"4"_s);
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 4);
}

TEST_F(ProgressTest, StopEndsTheRunningSitesAndKeepsWhatCame)
{
    Tick({u"ZTEST"_s, u"ZSTUCK"_s});
    Page().eSearchString1->setText(u"6"_s);
    Page().BLaunch->click();
    // The fast site's records are collected; the other still waits.
    ASSERT_TRUE(waitUntil([] { return fMain->Z3950Thrd->RecordList.Count() == 6; }));
    ASSERT_TRUE(fMain->SearchRunning());
    // The waiting site's row names it.
    QStringList rows;
    for (int n = 1; n <= 2; ++n)
        rows << fWaitForResults->SiteLabel(n)->text();
    EXPECT_EQ(rows, (QStringList{u"ZSTUCK"_s, u"ZTEST = 6"_s}));
    EXPECT_TRUE(fWaitForResults->ProgressBar(1)->isVisible());
    guitest::saveScreenshot(fWaitForResults, u"progress-window-site-waiting"_s);
    QElapsedTimer t;
    t.start();
    TestAccess::Ui(*fWaitForResults).BStop->click();
    ASSERT_TRUE(waitUntil([] { return !fMain->SearchRunning(); }));
    // Before the waiting site's answer.
    EXPECT_LT(t.elapsed(), testsupport::kHangMs);
    EXPECT_EQ(EntriesOf(u"ZTEST"_s), 6);
    EXPECT_EQ(EntriesOf(u"ZSTUCK"_s), 0);
    const QStringList messages = s_program->TakeMessages();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(ProgressTest, ASiteThatFailsNamesItselfAndLetsTheWindowBeClosed)
{
    Tick({u"ZSLOW"_s, u"CLOSED-SRU"_s});
    Page().eSearchString1->setText(u"2"_s);
    Page().cCrit1->setCurrentIndex(1); // "Titre (4)", which the web site maps
    Page().BLaunch->click();
    ASSERT_TRUE(waitUntil([] { return errors().startsWith(u"CLOSED-SRU: Erreur "_s); }))
        << errors().toStdString();
    // Before the slow site has ended.
    EXPECT_TRUE(fMain->SearchRunning());
    EXPECT_TRUE(TestAccess::Ui(*fWaitForResults).Bclose->isEnabled());
    // The program's own names of faults stay out of the window.
    EXPECT_FALSE(errors().contains(u"ESRUError"_s)) << errors().toStdString();
    // Its row: the reason, cut to the row with all of it at hand, no bar.
    const int row = fWaitForResults->SiteLabel(1)->text().startsWith(u"CLOSED-SRU"_s) ? 1 : 2;
    const QLabel *label = fWaitForResults->SiteLabel(row);
    EXPECT_EQ(label->toolTip(), errors());
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_TRUE(fWaitForResults->ProgressBar(row)->isHidden());
    guitest::saveScreenshot(fWaitForResults, u"progress-window-site-failed"_s);
    ASSERT_TRUE(waitUntil([] { return !fMain->SearchRunning(); }));
    EXPECT_EQ(EntriesOf(u"ZSLOW"_s), 2);
    EXPECT_TRUE(fMain->StatusPanel(3).startsWith(u"CLOSED-SRU: Erreur "_s));
    EXPECT_TRUE(fWaitForResults->ProgressBar(row)->isHidden());
}

TEST_F(ProgressTest, TheChosenOrderAndFilterGoWithTheSearch)
{
    struct Case
    {
        const char *what;
        QString word;
        bool except;
        int entries; // of the six titles with "jardin"
        QString label;
    };
    const Case cases[] = {
        {"with the word", u"étoiles"_s, false, 1, u"WITH -  245$a%étoiles\u00A71"_s},
        {"without it", u"etoiles"_s, true, 5, u"NOT -  245$a%etoiles\u00A70"_s},
        {"no filter", {}, false, 6, {}},
    };
    Tick({u"DEMO"_s});
    Page().eSearchString1->setText(u"jardin"_s);
    Page().cCrit1->setCurrentIndex(1); // "Titre (4)"
    Page().cbSort->setCurrentIndex(2);
    Q_EMIT Page().cbSort->activated(2); // "Titre", as chosen with the mouse
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestAccess::Ui(*fFilter).eFilterfield->setText(c.word.isEmpty() ? QString() : u"245"_s);
        TestAccess::Ui(*fFilter).eFilterSubfield->setText(c.word.isEmpty() ? QString() : u"a"_s);
        TestAccess::Ui(*fFilter).eFilterWord->setText(c.word);
        TestAccess::Ui(*fFilter).cNot->setChecked(c.except);
        ASSERT_TRUE(Launch());
        EXPECT_EQ(fMain->Z3950->SortResult, TSortType::byTitle);
        EXPECT_TRUE(TestAccess::Ui(*fWaitForResults).eSort->text().startsWith(u"Sort: Titre\n"_s))
            << TestAccess::Ui(*fWaitForResults).eSort->text().toStdString();
        EXPECT_EQ(TestAccess::Ui(*fWaitForResults).eFilter->title(), c.label);
        EXPECT_EQ(EntriesOf(u"DEMO"_s), c.entries);
    }
    fFilter->SuppressFilter();
    EXPECT_EQ(Page().cbSort->currentIndex(), 0);
}

TEST_F(ProgressTest, AnIndexScanShowsTheTermsWithoutWorkers)
{
    Tick({u"DEMO"_s});
    Page().cIndex->setChecked(true);
    Page().cCrit1->setCurrentIndex(1); // "Titre (4)"
    Page().eSearchString1->setText(u"jardin"_s);
    Page().eMaxRec->setValue(3);
    ASSERT_TRUE(Launch());
    EXPECT_FALSE(fWaitForResults->isVisible());
    EXPECT_EQ(fMain->Z3950Thrd->Count(), 0);
    QStringList terms = fMain->Z3950->RecordList.Lines();
    EXPECT_EQ(terms.size(), 3) << terms.join(u'|').toStdString();
    EXPECT_TRUE(terms.contains(u"jardin (6)"_s)) << terms.join(u'|').toStdString();
    EXPECT_TRUE(Page().BLaunch->isEnabled());

    // Past the index's last term: the catalogue's Greek and Cyrillic words
    // come after the Latin ones, Han characters after them all.
    Page().eSearchString1->setText(u"\u9F98"_s);
    ASSERT_TRUE(Launch());
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 0);
    EXPECT_EQ(PageWidget<QPlainTextEdit>(fMain->ResultPage, u"MResultRec"_s)->toPlainText(),
              u"127.0.0.1 : No index ?"_s);
}

} // namespace
