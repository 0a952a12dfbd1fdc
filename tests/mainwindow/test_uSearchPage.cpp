// The search page and the launch, driven through the real widgets against
// yaz-ztest on 127.0.0.1: what the terms, criteria and options typed on the
// page become in the query the server receives (its log), the checks that
// refuse a launch, merging with earlier results, a launch while a search
// runs, and web-search sites without an index for the criterion.

#include "SearchWindow.h"

#include "dialogs/uWaitForResults.h"
#include "mainwindow/CurrentRecord.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "search/uZ3950compo_sru.h"
#include "support/CatalogueServerTest.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace searchtest;
using namespace testsupport;

namespace {

// One yaz-ztest server and one SearchProgram serve every test of the suite.
class SearchPageTest : public YazZtestSuite
{
protected:
    // The search-delay is given in seconds, so kHangMs is divided by 1000. ZTEST-SRU has port 0
    // and reaches the server through the URL template, whose @QUERY@, @MAXREC@ and @STARTPOS@ are
    // filled per search. Its index map "4=dc.title" maps only use attribute 4.
    static void SetUpTestSuite()
    {
        YazZtestSuite::SetUpTestSuite();
        if (!serverStarted())
            return;
        const int port = server().port();
        const QString sru = u"http://127.0.0.1:%1/Default?version=1.1&operation=searchRetrieve"
                            u"&query=@QUERY@&maximumRecords=@MAXREC@&startRecord=@STARTPOS@"
                            u"&recordSchema=marcxml"_s.arg(port);
        LayOutProgramFolder({
            {u"ZTEST"_s, port},
            {u"ZTEST-DB1"_s, port, u"db1"_s},
            // Answers only at the hang deadline.
            {u"ZTEST-STUCK"_s, port, u"Default?search-delay=%1"_s.arg(testsupport::kHangMs / 1000)},
            {u"ZTEST-SRU"_s, 0, {}, u"5"_s, sru, u"4=dc.title"_s},
        });
        s_program = new SearchProgram;
        // A program that failed to start is deleted and left null, so that SetUp fails every test
        // instead of driving a dead program.
        if (!s_program->started())
            delete std::exchange(s_program, nullptr);
    }
    static void TearDownTestSuite()
    {
        delete std::exchange(s_program, nullptr);
        YazZtestSuite::TearDownTestSuite();
    }
    void SetUp() override
    {
        YazZtestSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!s_program)
            GTEST_FAIL() << "the program did not start";
        ClearPage();
        Tick({u"ZTEST"_s});
        clearMessages();
        // Taking the log's size here lets searches(logStart) see only what this test sent.
        logStart = server().log().size();
    }

    // What yaz-ztest logged since the test began: one line per search.
    static QStringList searches(qsizetype from)
    {
        QStringList lines;
        // Only the "[request] Search " lines are kept, each cut from "RPN " on, giving one query
        // per search sent.
        for (const QByteArray &line : server().log().mid(from).split('\n'))
            if (line.contains("[request] Search "))
                lines.append(QString::fromUtf8(line.mid(line.indexOf("RPN "))));
        return lines;
    }

    // The message boxes the program showed since the last clearMessages().
    QStringList messages()
    {
        // TakeMessages drains the program's store, so the messages are gathered here; calling this
        // again loses nothing seen before.
        m_messages += s_program->TakeMessages();
        return m_messages;
    }
    bool sawMessage(const QString &part) { return messages().join(u'\n').contains(part); }
    void clearMessages()
    {
        // Drains what the program still holds before clearing, so those messages do not turn up in
        // the next check.
        messages();
        m_messages.clear();
    }

    static inline SearchProgram *s_program = nullptr;
    QStringList m_messages;
    qsizetype logStart = 0;
};

TEST_F(SearchPageTest, TermsCriteriaAndOptionsReachTheServerAsTheQuery)
{
    struct Case
    {
        const char *what;
        QString term1, term2, term3;
        // Index 1 of this combo is "Titre (4)", as the cases rely on.
        int crit1 = 0; // "ISBN (7)"
        int structure = 0, applyTo = 0, operator1 = 0, operator2 = 0;
        QString expected; // the query as yaz-ztest logs it (attributes last first)
    };
    // Operator index 0 is @and, 1 @or and 2 @not. In the last case "@not @and a b c" is (a and b)
    // not c. Structure index 2 with apply-to 3 puts 4=2 on each term present, and a leading number
    // with a colon, as in 1003:, replaces the criterion's use attribute.
    const Case cases[] = {
        {"a title with a colon and a blank keeps its words",
         u"Star Wars: A new hope"_s,
         {},
         {},
         1,
         0,
         0,
         0,
         0,
         uR"(RPN @attrset Bib-1 @attr 1=4 "Star Wars A new hope")"_s},
        {"a number and a colon give the use attribute",
         u"1003:Hällström"_s,
         {},
         {},
         0,
         0,
         0,
         0,
         0,
         u"RPN @attrset Bib-1 @attr 1=1003 Hällström"_s},
        {"any other colon belongs to the term",
         u"urn:isbn"_s,
         {},
         {},
         1,
         0,
         0,
         0,
         0,
         u"RPN @attrset Bib-1 @attr 1=4 urn:isbn"_s},
        {"a PQF query typed whole goes as it is",
         uR"(@attr 1=21 @attr 5=1 "jardin")"_s,
         {},
         {},
         0,
         0,
         0,
         0,
         0,
         u"RPN @attrset Bib-1 @attr 5=1 @attr 1=21 jardin"_s},
        {"\"2 Mot\" on all three with two terms goes to those two",
         u"jardin"_s,
         u"lune"_s,
         {},
         1,
         2,
         3,
         1,
         0,
         u"RPN @attrset Bib-1 @or @attr 4=2 @attr 1=4 jardin @attr 4=2 @attr 1=4 lune"_s},
        {"terms typed with their own quotes stay one term",
         uR"(""war and peace"")"_s,
         {},
         {},
         1,
         0,
         0,
         0,
         0,
         uR"(RPN @attrset Bib-1 @attr 1=4 "war and peace")"_s},
        {"three terms and the second operator", u"a"_s, u"b"_s, u"c"_s, 1, 0, 0, 0, 2,
         u"RPN @attrset Bib-1 @not @and @attr 1=4 a @attr 1=4 b @attr 1=4 c"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty page and its own log offset, so one case's search cannot
        // show up in the next.
        ClearPage();
        Ui::TSearchPage &p = Page();
        p.eSearchString1->setText(c.term1);
        p.eSearchString2->setText(c.term2);
        p.eSearchString3->setText(c.term3);
        p.cCrit1->setCurrentIndex(c.crit1);
        p.cbStructure->setCurrentIndex(c.structure);
        fMain->SearchPage->SetApplyOptionsTo(c.applyTo);
        fMain->SearchPage->SetOperatorIndex(1, c.operator1);
        fMain->SearchPage->SetOperatorIndex(2, c.operator2);
        const qsizetype from = server().log().size();
        ASSERT_TRUE(Launch());
        // Exactly one search per launch; the program's messages are printed when it fails.
        EXPECT_EQ(searches(from), QStringList{c.expected}) << messages().join(u'|').toStdString();
    }
}

TEST_F(SearchPageTest, IsbnAndIssnTermsGoWithoutHyphensAndBlanks)
{
    struct Case
    {
        const char *what;
        QString term;
        int crit1; // 0 "ISBN (7)", 1 "Titre (4)"
        QString expected;
    };
    // Hyphens and blanks go only for the ISBN (1=7) and ISSN (1=8) use attributes, also when 8
    // comes from the term's own prefix under the title criterion. For example, " 2 07 036822 X "
    // becomes 207036822X, while a title keeps "Saint-Exupéry" whole.
    const Case cases[] = {
        {"an ISBN with hyphens", u"978-2-07-036822-8"_s, 0,
         u"RPN @attrset Bib-1 @attr 1=7 9782070368228"_s},
        {"an ISBN with blanks", u" 2 07 036822 X "_s, 0,
         u"RPN @attrset Bib-1 @attr 1=7 207036822X"_s},
        {"an ISSN given by its use attribute", u"8:0395-2037"_s, 1,
         u"RPN @attrset Bib-1 @attr 1=8 03952037"_s},
        {"a title keeps its hyphen", u"Saint-Exupéry"_s, 1,
         u"RPN @attrset Bib-1 @attr 1=4 Saint-Exupéry"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClearPage();
        Page().eSearchString1->setText(c.term);
        Page().cCrit1->setCurrentIndex(c.crit1);
        const qsizetype from = server().log().size();
        ASSERT_TRUE(Launch());
        EXPECT_EQ(searches(from), QStringList{c.expected}) << messages().join(u'|').toStdString();
    }
}

TEST_F(SearchPageTest, StructureOnAllThreeGoesOnlyToTermsThatAreThere)
{
    Ui::TSearchPage &p = Page();
    p.eSearchString1->setText(u"jardin"_s);
    p.eSearchString2->setText(u"lune"_s);
    p.cbStructure->setCurrentIndex(2); // "2 Mot"
    fMain->SearchPage->SetApplyOptionsTo(3);
    ASSERT_TRUE(Launch());
    // The structure attribute is held per term in Option1 to Option3; the empty third edit gets
    // none.
    EXPECT_EQ(fMain->Z3950->Option1, u"4=2"_s);
    EXPECT_EQ(fMain->Z3950->Option2, u"4=2"_s);
    EXPECT_EQ(fMain->Z3950->Option3, QString());
}

TEST_F(SearchPageTest, RefusedLaunchesSayWhyAndKeepTheResults)
{
    // yaz-ztest answers a numeric term with that many records, as the counts checked in these
    // tests show: 7 here.
    Page().eSearchString1->setText(u"7"_s);
    ASSERT_TRUE(Launch());
    ASSERT_EQ(fMain->Z3950->RecordList.Count(), 7);
    // With a record chosen, the record panels hold text, so the comparison below would see them
    // emptied.
    fMain->CurrentRecord->GoToRecord(u"2"_s);
    // What the cataloguer sees of the results: the list, its tree, the
    // record page and the status bar.
    const auto shown = [] {
        // The record count, the tree's top rows, the text of both record panels and two status
        // panels. Comparing them after each refused launch shows the results were left untouched.
        return QStringList{
            QString::number(fMain->Z3950->RecordList.Count()),
            QString::number(
                PageWidget<TResultTreeView>(fMain->ResultPage, u"TTW"_s)->model()->rowCount()),
            PageWidget<QPlainTextEdit>(fMain->RecordPage, u"MemoX"_s)->toPlainText() +
                PageWidget<QPlainTextEdit>(fMain->ResultPage, u"MResultRec"_s)->toPlainText(),
            fMain->StatusPanel(1), fMain->StatusPanel(3)};
    };
    const QStringList before = shown();
    ASSERT_NE(before[1], u"0"_s);
    ASSERT_FALSE(before[2].isEmpty());

    struct Case
    {
        const char *what;
        QString term1, term2;
        QStringList sites;
        QString message;
    };
    // The two web-site cases are refused because the site's map covers only use attribute 4, while
    // ISBN gives 7 and the prefix gives 1003. The messages keep their doubled blanks.
    const Case cases[] = {
        {"terms only in the second edit",
         {},
         u"lune"_s,
         {u"ZTEST"_s},
         u"Le premier dialogue \"mot\" ne peut être vide"_s},
        {"no term", {}, {}, {u"ZTEST"_s}, u"Vous n'avez entré aucun mot"_s},
        {"no site", u"7"_s, {}, {}, u"Veuillez sélectionner un site"_s},
        // The first criterion, ISBN (7), has no index at that web site.
        {"only a web site without an index for the criterion",
         u"7"_s,
         {},
         {u"ZTEST-SRU"_s},
         u"ZTEST-SRU: Index Z39.50 7  for a SRU  not mapped"_s},
        {"a number and a colon giving a use attribute the web site lacks",
         u"1003:lune"_s,
         {},
         {u"ZTEST-SRU"_s},
         u"ZTEST-SRU: Index Z39.50 1003  for a SRU  not mapped"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearMessages();
        Page().eSearchString1->setText(c.term1);
        Page().eSearchString2->setText(c.term2);
        // An empty list leaves every site unticked, which is the "no site" case.
        Tick(c.sites);
        const qsizetype from = server().log().size();
        ASSERT_TRUE(Launch());
        // A refused launch shows one message, sends no request and gives back the launch button.
        EXPECT_EQ(messages().size(), 1);
        EXPECT_TRUE(sawMessage(c.message)) << messages().join(u'|').toStdString();
        EXPECT_TRUE(searches(from).isEmpty());
        EXPECT_EQ(shown(), before);
        EXPECT_TRUE(Page().BLaunch->isEnabled());
    }
}

TEST_F(SearchPageTest, MergingKeepsTheEarlierResults)
{
    Page().eSearchString1->setText(u"3"_s);
    ASSERT_TRUE(Launch());
    ASSERT_EQ(fMain->Z3950->RecordList.Count(), 3);
    Page().cFusion->setChecked(true);
    // Ticking only ZTEST-DB1 unticks ZTEST, so the second search goes to db1 alone while merging
    // keeps ZTEST's three.
    Tick({u"ZTEST-DB1"_s});
    Page().eSearchString1->setText(u"4"_s);
    ASSERT_TRUE(Launch());
    EXPECT_EQ(EntriesOf(u"ZTEST"_s), 3);
    EXPECT_EQ(EntriesOf(u"ZTEST-DB1"_s), 4);
    // Without merging, only the new search's.
    Page().cFusion->setChecked(false);
    Page().eSearchString1->setText(u"2"_s);
    ASSERT_TRUE(Launch());
    // Without merging the new search replaces everything: ZTEST's entries are gone and db1 holds
    // its 2.
    EXPECT_EQ(EntriesOf(u"ZTEST"_s), 0);
    EXPECT_EQ(EntriesOf(u"ZTEST-DB1"_s), 2);
}

TEST_F(SearchPageTest, MergingKeepsTheResultsAsTheyWereLeft)
{
    Page().eSearchString1->setText(u"3"_s);
    ASSERT_TRUE(Launch());
    ASSERT_EQ(EntriesOf(u"ZTEST"_s), 3);
    // The list is the results' one store: what was taken out of it stays out.
    ASSERT_TRUE(fMain->Z3950->DelRecord(0));
    fMain->ResultTree->ShowGrid();
    Page().cFusion->setChecked(true);
    Tick({u"ZTEST-DB1"_s});
    Page().eSearchString1->setText(u"4"_s);
    ASSERT_TRUE(Launch());
    EXPECT_EQ(EntriesOf(u"ZTEST"_s), 2);
    EXPECT_EQ(EntriesOf(u"ZTEST-DB1"_s), 4);
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 6);
}

TEST_F(SearchPageTest, AMenuCriterionGoesIntoItsCombo)
{
    struct Case
    {
        int menu;
        QString item;
        QString caption;
    };
    const Case cases[] = {
        {2, u"Mcriteria2_LCCN"_s, u"LCCN (9)"_s},
        {1, u"MCriteria1_Zone906"_s, u"Zone 906 (6010)"_s},
        {3, u"MCriteria3_AuthCorporate"_s, u"Collectivité  (2)"_s},
    };
    fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
    // Focus goes to the active window only.
    QApplication::setActiveWindow(fMain);
    ASSERT_TRUE(waitUntil([] { return fMain->isActiveWindow(); }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        auto *action = fMain->SearchPage->CriteriaMenu(c.menu)->findChild<QAction *>(c.item);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), c.caption);
        action->trigger();
        // A menu item sets the combo whose number matches its menu and moves focus to that term's
        // edit.
        EXPECT_EQ(fMain->SearchPage->Criterion(c.menu)->currentText(), c.caption);
        EXPECT_EQ(QApplication::focusWidget(), fMain->SearchPage->SearchEdit(c.menu));
    }
    // The second menu's criterion is the second term's attribute.
    ClearPage();
    // After ClearPage the first combo is back on ISBN (7). The LCCN chosen in menu 2 therefore
    // gives 1=9 to the second term only, and operator 0 joins the two with @and.
    fMain->SearchPage->CriteriaMenu(2)->findChild<QAction *>(u"Mcriteria2_LCCN"_s)->trigger();
    Page().eSearchString1->setText(u"jardin"_s);
    Page().eSearchString2->setText(u"2001012345"_s);
    const qsizetype from = server().log().size();
    ASSERT_TRUE(Launch());
    EXPECT_EQ(searches(from),
              QStringList{u"RPN @attrset Bib-1 @and @attr 1=7 jardin @attr 1=9 2001012345"_s});
}

TEST_F(SearchPageTest, ALaunchWhileASearchRunsIsRefusedAndStartsNothing)
{
    Tick({u"ZTEST-STUCK"_s});
    Page().eSearchString1->setText(u"5"_s);
    // ZTEST-STUCK answers only at the hang deadline, so this search is still running. The launch
    // button stays enabled for a second launch, while emptying is off.
    Page().BLaunch->click();
    ASSERT_TRUE(fMain->SearchRunning());
    ASSERT_EQ(fMain->Z3950Thrd->Count(), 1);
    EXPECT_TRUE(Page().BLaunch->isEnabled());
    EXPECT_FALSE(fMain->ui.aEmpty->isEnabled());
    EXPECT_TRUE(fWaitForResults->isVisible());
    // A pause of 300 ms with no condition, so the search is under way before the second click.
    waitUntil([] { return false; }, 300);

    // "Lancer" again: the search is busy, and given up.
    Page().BLaunch->click();
    // The second click gives up the running search and starts none, showing the busy message and
    // closing the wait dialog.
    EXPECT_EQ(messages(), QStringList{u"<br>Occupé! Veuillez relancer la recherche"_s});
    EXPECT_FALSE(fMain->SearchRunning());
    EXPECT_FALSE(fWaitForResults->isVisible());

    // Enter in a term edit reaches the launch the same way.
    Page().BLaunch->click();
    ASSERT_TRUE(fMain->SearchRunning());
    Tick({u"ZTEST"_s});
    QElapsedTimer t;
    t.start();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Page().eSearchString1, &enter);
    // The Enter key reaches the launch as the button does: the running search is given up and busy
    // is shown, although ZTEST is now ticked.
    EXPECT_TRUE(sawMessage(u"Occupé! Veuillez relancer la recherche"_s))
        << messages().join(u'|').toStdString();
    // The running search was given up before its site's answer, and
    // nothing new started.
    EXPECT_LT(t.elapsed(), testsupport::kHangMs);
    EXPECT_FALSE(fMain->SearchRunning());
    EXPECT_EQ(fMain->Z3950Thrd->Count(), 0);
    EXPECT_FALSE(fWaitForResults->isVisible());
    waitUntil([] { return false; }, 500);
    // After a further 500 ms the log holds no Search line at all since the test began.
    EXPECT_TRUE(searches(logStart).isEmpty());
    // Two busy messages in all, one for each launch made while a search ran.
    EXPECT_EQ(messages().size(), 2) << messages().join(u'|').toStdString();
    EXPECT_TRUE(Page().BLaunch->isEnabled());
}

TEST_F(SearchPageTest, AWebSiteWithoutIndexForTheCriterionIsLeftOutAndTheOthersRun)
{
    Tick({u"ZTEST-SRU"_s, u"ZTEST"_s});
    Page().eSearchString1->setText(u"5"_s); // "ISBN (7)": the site maps only 4
    ASSERT_TRUE(Launch());
    // The search goes ahead on ZTEST alone. The web site's refusal goes to the wait dialog's error
    // list instead of a message box.
    EXPECT_EQ(EntriesOf(u"ZTEST"_s), 5);
    EXPECT_EQ(EntriesOf(u"ZTEST-SRU"_s), 0);
    EXPECT_TRUE(TestAccess::Ui(*fWaitForResults)
                    .MErrors->toPlainText()
                    .contains(u"ZTEST-SRU: Index Z39.50 7  for a SRU  not mapped"_s))
        << TestAccess::Ui(*fWaitForResults).MErrors->toPlainText().toStdString();

    // With the criterion it maps, the site is searched.
    Page().cCrit1->setCurrentIndex(1); // "Titre (4)"
    ASSERT_TRUE(Launch());
    EXPECT_GT(EntriesOf(u"ZTEST-SRU"_s), 0);
    // Under "Titre (4)" the term 5 still brings 5 records from ZTEST, while the web site, now
    // mapped, adds its own.
    EXPECT_EQ(EntriesOf(u"ZTEST"_s), 5);
}

TEST_F(SearchPageTest, ExactMatchQuotesAndUnquotesTheTerms)
{
    Ui::TSearchPage &p = Page();
    p.eSearchString1->setText(u"jardin"_s);
    p.eSearchString2->setText(u"\"lune\" noire"_s);
    // A first click quotes each non-empty term that has no quotes yet; a term already holding
    // quotes is left alone.
    p.cExactMatchZ->click();
    EXPECT_EQ(p.eSearchString1->text(), u"\"jardin\""_s);
    EXPECT_EQ(p.eSearchString2->text(), u"\"lune\" noire"_s);
    EXPECT_EQ(p.eSearchString3->text(), QString());
    p.cExactMatchZ->click();
    EXPECT_EQ(p.eSearchString1->text(), u"jardin"_s);
    // A second click takes every quote out, also the ones typed: "\"lune\" noire" becomes "lune
    // noire".
    EXPECT_EQ(p.eSearchString2->text(), u"lune noire"_s);
}

TEST_F(SearchPageTest, OptionsResetAndNewSearchPutThePageBack)
{
    Ui::TSearchPage &p = Page();
    p.eSearchString1->setText(u"4"_s);
    ASSERT_TRUE(Launch());
    ASSERT_EQ(fMain->Z3950->RecordList.Count(), 4);
    // The button, and a click on the status bar, reset the options only.
    const std::function<void()> resets[] = {
        [&] { p.BSuppressFilter->click(); },
        [] {
            const QPointF at(5, 5);
            // A left-button release at (5, 5) inside the status bar, its global point mapped from
            // the bar.
            QMouseEvent release(QEvent::MouseButtonRelease, at, fMain->ui.sBar->mapToGlobal(at),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(fMain->ui.sBar, &release);
        },
    };
    for (const auto &reset : resets) {
        p.cbRelation->setCurrentIndex(3);
        fMain->SearchPage->SetApplyOptionsTo(2);
        p.cIndex->setChecked(true);
        reset();
        EXPECT_EQ(p.cbRelation->currentText(), QString());
        EXPECT_EQ(fMain->SearchPage->ApplyOptionsTo(), 0);
        EXPECT_FALSE(p.cIndex->isChecked());
        // Both resets put the relation, apply-to and index options back but leave the 4 records in
        // place.
        EXPECT_EQ(fMain->Z3950->RecordList.Count(), 4);
    }

    p.cFusion->setChecked(true);
    // Emptying clears both record lists and puts the page back to its starting state: merging off,
    // terms and criteria empty, a limit of 20 and the search page shown, with the status at 0/0.
    fMain->ui.aEmpty->trigger();
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 0);
    EXPECT_EQ(fMain->Z3950Thrd->RecordList.Count(), 0);
    EXPECT_FALSE(p.cFusion->isChecked());
    EXPECT_EQ(p.eSearchString1->text(), QString());
    EXPECT_EQ(p.cCrit2->currentText(), QString());
    EXPECT_EQ(p.eMaxRec->value(), 20);
    EXPECT_EQ(fMain->ui.PControl->currentWidget(), fMain->SearchPage);
    EXPECT_EQ(fMain->StatusPanel(1), u"0/0"_s);
    EXPECT_TRUE(fMain->StatusPanel(0).startsWith(u"IP: "_s));
}

TEST_F(SearchPageTest, CheckAllTicksTheBibliographicSites)
{
    QListWidget *list = Page().lbSiteMain;
    // A web-search site carries an image tag before its name.
    Page().BCheckAll->click();
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        SCOPED_TRACE(item->text().toStdString());
        // A site whose item text holds '<', the image tag of a web-search site, stays unticked by
        // "check all".
        EXPECT_EQ(item->checkState(),
                  TSearchPage::SiteItemText(item).contains(u'<') ? Qt::Unchecked : Qt::Checked);
    }
    EXPECT_EQ(list->findItems(u"ZTEST-SRU"_s, Qt::MatchExactly).value(0)->checkState(),
              Qt::Unchecked);
    Page().BUncheckAll->click();
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
}

// The use attribute of every criterion of the three menus, by item name.
QMap<QString, QString> criterionAttributes()
{
    // Captures the digits in parentheses at the end of a caption, for example "LCCN (9)" gives 9;
    // a caption without them gives an empty string.
    static const QRegularExpression number(u"\\((\\d+)\\)$"_s);
    QMap<QString, QString> attributes;
    for (int menu = 1; menu <= 3; ++menu)
        for (const QAction *action :
             fMain->SearchPage->CriteriaMenu(menu)->findChildren<QAction *>())
            if (!action->objectName().isEmpty() && !action->menu())
                attributes.insert(action->objectName(),
                                  number.match(action->text().trimmed()).captured(1));
    return attributes;
}

TEST_F(SearchPageTest, CriteriaInTheUsersLanguageSearchWithTheNumberTheyShow)
{
    // The language changes what a criterion is called, never what it
    // searches.
    fMain->LanguageClick(1);
    const QMap<QString, QString> french = criterionAttributes();
    // More than 80 named criteria shows that the menus were filled before the comparison.
    ASSERT_GT(french.size(), 80);
    for (const int language : {2, 3}) {
        SCOPED_TRACE(language);
        fMain->LanguageClick(language);
        EXPECT_EQ(criterionAttributes(), french);
    }

    fMain->LanguageClick(2);
    Ui::TSearchPage &p = Page();
    // Language 2 shows the page's captions in English.
    EXPECT_EQ(p.cCrit2->currentText(), u"Title (4)"_s);
    EXPECT_EQ(p.cbStructure->itemText(2), u"2 Word"_s);
    EXPECT_EQ(p.cbSort->itemText(1), u"Author/Title separated"_s);
    EXPECT_EQ(p.BLaunch->text(), u"Search"_s);
    QAction *place =
        fMain->SearchPage->CriteriaMenu(1)->findChild<QAction *>(u"MCriteria1_Place"_s);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->text(), u"Publication place (6001)"_s);
    // Choosing the item from menu 1 puts its caption into the first criterion combo, so the first
    // term searches with 1=6001.
    place->trigger();
    p.eSearchString1->setText(u"Lyon"_s);
    p.eSearchString2->setText(u"jardin"_s);
    const qsizetype from = server().log().size();
    ASSERT_TRUE(Launch());
    fMain->LanguageClick(1);
    EXPECT_EQ(searches(from),
              QStringList{u"RPN @attrset Bib-1 @and @attr 1=6001 Lyon @attr 1=4 jardin"_s});
    // A combo left on an item of its list is translated when the language changes back.
    EXPECT_EQ(p.cCrit2->currentText(), u"Titre (4)"_s);
    // A criterion typed or chosen from a menu stays as it is.
    EXPECT_EQ(p.cCrit1->currentText(), u"Publication place (6001)"_s);
}

} // namespace
