// The duplicate check against Zebra on 127.0.0.1: the query sent for a
// source record (read in the server's log), a target that needs a login,
// the grid's scores, its filter and clicks, and a record without double.

#include "DialogTest.h"

#include "dialogs/uDoubling.h"
#include "record/nubUtils.h"
#include "support/LookupCatalogue.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

using namespace Qt::StringLiterals;
using namespace dialogtest;
using namespace testsupport;

namespace {

// The same leader serves the source records and the main window's leader.
const QString kLeader = u"00000nam a2200000 a 4500"_s;

// A source record: a "LDR:" line and fields.
QString source(const QString &fields)
{
    // For example, source("001 s1") gives "LDR: 00000nam a2200000 a 4500\n001 s1".
    return u"LDR: "_s + kLeader + u'\n' + fields;
}

class DuplicateCheck : public DialogTest
{
protected:
    // Both servers start once for the whole suite: one open and one needing the login cat/s3cret.
    // If the login server fails, the open one is deleted too, so that SetUp fails every test with
    // the reason in s_why.
    static void SetUpTestSuite()
    {
        // release() hands each server to a raw static, which TearDownTestSuite deletes.
        s_zebra = startLookupCatalogue(&s_why).release();
        s_login = startLookupCatalogue(&s_why, u"cat"_s, u"s3cret"_s).release();
        if (!s_login)
            delete std::exchange(s_zebra, nullptr);
    }
    static void TearDownTestSuite()
    {
        // std::exchange leaves null behind, so a later teardown deletes nothing twice.
        delete std::exchange(s_zebra, nullptr);
        delete std::exchange(s_login, nullptr);
    }

    void SetUp() override
    {
        DialogTest::SetUp();
        // GTEST_FAIL returns from SetUp, so no window is made when the servers are missing.
        if (!s_zebra)
            GTEST_FAIL() << s_why.toStdString();
        w = std::make_unique<TFDoubling>(main);
        *w->ZDoubling.Notice->CfgTable() =
            lookupSiteTable({LookupSite::z3950(u"ZEBRA"_s, s_zebra->port()),
                             LookupSite::z3950(u"LOGIN"_s, s_login->port(), u"cat"_s, u"s3cret"_s),
                             LookupSite::z3950(u"CLOSED"_s, 1)});
        main.search.AuthorityScanSite = u"ZEBRA"_s;
        TestAccess::Ui(*w).cTarget->setCurrentText(u"ZEBRA"_s);
        // SourceLeader is the leader given to a source that has no "LDR:" line, as a later test
        // shows.
        w->SourceLeader = kLeader;
    }

    // The check of a source text; the searches the server logged for it.
    QStringList check(const QString &text, ZebraServer *server = s_zebra)
    {
        // The server's log grows over the whole suite, so searches are counted first and only
        // those from this check are returned.
        const qsizetype mark = zebraSearches(server->log()).size();
        TestAccess::Ui(*w).MSource->setPlainText(text);
        w->BGoClick();
        return zebraSearches(server->log()).mid(mark);
    }

    // The rows the grid shows, each its cells joined by "|".
    QStringList shownRows() const
    {
        QStringList rows;
        // Hidden rows are skipped, so with the filter on only the summary rows count.
        for (int row = 0; row < TestAccess::Ui(*w).SG->rowCount(); ++row) {
            if (TestAccess::Ui(*w).SG->isRowHidden(row))
                continue;
            QStringList cells;
            for (int column = 0; column < TFDoubling::ColumnCount; ++column) {
                const QTableWidgetItem *item = TestAccess::Ui(*w).SG->item(row, column);
                // A missing item gives an empty cell, so the column positions stay aligned in the
                // joined text.
                cells.append(item ? item->text() : QString());
            }
            rows.append(cells.join(u'|'));
        }
        return rows;
    }

    static inline ZebraServer *s_zebra = nullptr;
    static inline ZebraServer *s_login = nullptr;
    static inline QString s_why;
    std::unique_ptr<TFDoubling> w;
};

} // namespace

TEST_F(DuplicateCheck, SendsTheQueryOfTheSourceRecord)
{
    // The expected title is cleaned by the same CleanTitle. The size check guards the 10-character
    // rule that the third case turns on.
    const QString princeTitle = CleanTitle(u"Le petit prince /"_s);
    ASSERT_GE(princeTitle.size(), 10) << princeTitle.toStdString();
    const struct
    {
        const char *name;
        QString fields;
        QString search;
    } cases[] = {
        {"an ISBN and a year: the ISBN alone, with the year",
         u"001 s1\n008 990101s1999    fr            000 1 fre d\n020    $a 2070360024\n"
         u"100 1  $a Saint-Exupéry, Antoine de\n245 13 $a Le petit prince /$c A. de S.-E."_s,
         u"@and @attr 1=7 2070360024 @attr 1=8112 1999"_s},
        {"no ISBN: title and author, with the year",
         u"001 s2\n008 010101s2001    fr            000 1 fre d\n"
         u"100 1  $a Saint-Exupéry, Antoine de.\n245 13 $a Le petit prince /$c A. de S.-E."_s,
         u"@and @and @attr 3=1 @attr 1=4 \""_s + princeTitle +
             u"\" @attr 1=1003 \"Saint-Exupéry, Antoine de\" @attr 1=8112 2001"_s},
        {"a title under 10 characters after cleaning: the raw title",
         u"001 s3\n008 800101s1880    fr            000 1 fre d\n"
         u"100 1  $a Zola, Émile\n245 10 $a (Nana) ?"_s,
         u"@and @and @attr 3=1 @attr 1=4 \"Nana \" @attr 1=1003 \"Zola, Émile\" @attr 1=8112 1880"_s},
        {"a year 9999 is never sent",
         u"001 s4\n008 990101s9999    fr            000 1 fre d\n020    $a 2070360024\n"
         u"245 10 $a Le petit prince"_s,
         u"@attr 1=7 2070360024"_s},
    };
    // Each case expects exactly one search from its source record.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(source(c.fields)), QStringList{c.search});
    }
}

TEST_F(DuplicateCheck, ATitleHoldingQuotesIsSearchedWhole)
{
    const QStringList searches =
        check(source(u"001 s5\n245 10 $a Le \"grand\" livre des essais"_s));
    ASSERT_EQ(searches.size(), 1);
    // The quotes are dropped from the title, so the quoted term is sent whole.
    EXPECT_EQ(searches.first(),
              u"@attr 3=1 @attr 1=4 \""_s + CleanTitle(u"Le grand livre des essais"_s) + u'"');
    EXPECT_EQ(w->ZDoubling.RecordList.Count(), 1);
}

TEST_F(DuplicateCheck, ATargetThatNeedsALoginIsSearched)
{
    TestAccess::Ui(*w).cTarget->setCurrentText(u"LOGIN"_s);
    const QStringList searches =
        check(source(u"001 s6\n020    $a 2070360024\n245 10 $a Le petit prince"_s), s_login);
    EXPECT_EQ(searches, QStringList{u"@attr 1=7 2070360024"_s});
    // No message was posted, so the login succeeded.
    EXPECT_TRUE(main.messages.isEmpty()) << main.messages.join(u'\n').toStdString();
    EXPECT_EQ(w->ZDoubling.RecordList.Count(), 1);
}

TEST_F(DuplicateCheck, TheGridScoresEachTargetAndShowsItsSummaryRows)
{
    const QString text = source(u"001 s7\n008 010101s2001    fr            000 1 fre d\n"
                                u"100 1  $a Saint-Exupéry, Antoine de\n"
                                u"245 13 $a Le petit prince /$c Antoine de Saint-Exupéry\n"
                                u"260    $a London : $b Heinemann, $c 2001"_s);
    check(text);
    ASSERT_GE(w->ZDoubling.RecordList.Count(), 1);
    // The grid is filtered by default after a check.
    EXPECT_TRUE(w->Filtered());

    // The year keeps only "prince-2001" (London, Heinemann, 91 p., no ISBN).
    // Its score, by the book rules: no ISBN on either side 20, the same
    // title 20, the author 10, the year 20, no 250 on either side 0, pages
    // not both known 0, the same place 10, no 710 0: 80.
    ASSERT_EQ(w->ZDoubling.RecordList.Count(), 1);
    int summaries = 0;
    for (const QString &row : shownRows()) {
        const QStringList cells = row.split(u'|');
        // Summary rows carry "ALL" in their action column.
        EXPECT_TRUE(cells.at(TFDoubling::ColAction).contains(u"ALL"_s)) << row.toStdString();
        EXPECT_EQ(cells.at(TFDoubling::ColPercent), u"80"_s) << row.toStdString();
        ++summaries;
    }
    // There is one summary row per target record.
    EXPECT_EQ(summaries, w->ZDoubling.RecordList.Count());
    // The first target is shown.
    EXPECT_TRUE(TestAccess::Ui(*w).MDest->toPlainText().startsWith(u"LDR: "_s));

    // "Filtrer" shows every row, "Détail" the summaries again.
    w->BFilterClick();
    // After the first click every row shows and the button reads "Filtrer", so its label names
    // what the next click does.
    EXPECT_EQ(TestAccess::Ui(*w).BFilter->text(), u"Filtrer"_s);
    EXPECT_EQ(shownRows().size(), TestAccess::Ui(*w).SG->rowCount());
    EXPECT_GT(TestAccess::Ui(*w).SG->rowCount(), summaries);
    w->show();
    saveScreenshot(w.get(), u"duplicate-check"_s);
    w->BFilterClick();
    EXPECT_EQ(TestAccess::Ui(*w).BFilter->text(), u"Détail"_s);
    EXPECT_EQ(shownRows().size(), summaries);
}

TEST_F(DuplicateCheck, AClickOnATargetBibIDShowsThatRecordAndOnePastTheListNothing)
{
    check(source(u"001 s8\n100 1  $a Saint-Exupéry, Antoine de\n245 13 $a Le petit prince"_s));
    ASSERT_EQ(w->ZDoubling.RecordList.Count(), 2);
    const TRecord &second = *w->ZDoubling.RecordList.Objects(1);
    int row = 0;
    // This finds the row whose id cell reads "2", the second record, since ids count from 1 while
    // Objects counts from 0.
    while (row < TestAccess::Ui(*w).SG->rowCount() &&
           TestAccess::Ui(*w).SG->item(row, TFDoubling::ColId)->text() != u"2"_s)
        ++row;
    ASSERT_LT(row, TestAccess::Ui(*w).SG->rowCount());
    w->SGClickCell(row, TFDoubling::ColTargetBibID);
    EXPECT_EQ(TestAccess::Ui(*w).MDest->toPlainText(),
              u"LDR: "_s + second.Leader() + u'\n' + second.MARC().replace(u"\r\n"_s, u"\n"_s));

    // A number that is no record of the list leaves the memo as it is.
    TestAccess::Ui(*w).SG->item(row, TFDoubling::ColId)->setText(u"42"_s);
    // The id is changed to 42, which matches no record, before the second click.
    const QString before = TestAccess::Ui(*w).MDest->toPlainText();
    w->SGClickCell(row, TFDoubling::ColTargetBibID);
    EXPECT_EQ(TestAccess::Ui(*w).MDest->toPlainText(), before);
}

TEST_F(DuplicateCheck, NoHitSaysNoDoubleAndNoTargetSaysSo)
{
    RecordingMessageSink messages;
    check(source(u"001 s9\n020    $a 9999999999\n245 10 $a Rien du tout"_s));
    // "No double" reaches the message sink, while "Target?" below reaches the main window's
    // message list.
    EXPECT_EQ(messages.messages(), QStringList{u"No double"_s});
    EXPECT_EQ(TestAccess::Ui(*w).SG->rowCount(), 0);
    EXPECT_EQ(w->ZDoubling.RecordList.Count(), 0);

    // With an empty target, the check stops before any search.
    TestAccess::Ui(*w).cTarget->setCurrentText(QString());
    w->BGoClick();
    EXPECT_EQ(main.messages, QStringList{u"Target?"_s});
}

TEST_F(DuplicateCheck, ASourceWithoutLeaderLineTakesTheMainWindowsLeader)
{
    check(u"001 s10\n020    $a 2070360024\n245 10 $a Le petit prince"_s);
    // The leader is written into the source memo itself, ahead of the fields.
    EXPECT_TRUE(TestAccess::Ui(*w).MSource->toPlainText().startsWith(u"LDR: "_s + kLeader + u'\n'));
    EXPECT_EQ(w->ZDoubling.RecordList.Count(), 1);
}

TEST_F(DuplicateCheck, ATargetThatCannotBeAskedIsNeverNoDouble)
{
    RecordingMessageSink messages;
    // CLOSED points at port 1 on the local host, where no server listens.
    TestAccess::Ui(*w).cTarget->setCurrentText(u"CLOSED"_s);
    TestAccess::Ui(*w).MSource->setPlainText(
        source(u"001 s11\n020    $a 2070360024\n245 10 $a Le petit prince"_s));
    w->BGoClick();
    // Exactly one error reaches the main window, and "No double" must not follow it.
    ASSERT_EQ(main.messages.size(), 1);
    EXPECT_TRUE(main.messages.first().startsWith(u"Error : "_s))
        << main.messages.first().toStdString();
    EXPECT_FALSE(messages.messages().contains(u"No double"_s))
        << messages.messages().join(u'\n').toStdString();
    EXPECT_EQ(TestAccess::Ui(*w).SG->rowCount(), 0);
}

TEST_F(DuplicateCheck, TheDefaultTargetIsASiteOfTheList)
{
    // The three site names are added so that the combo can offer them.
    TestAccess::Ui(*w).cTarget->addItems({u"ZEBRA"_s, u"LOGIN"_s, u"CLOSED"_s});
    const struct
    {
        QString scanSite;
        QString target;
    } cases[] = {
        // The authority scan site's default is a web service, not a site.
        {u"IDREF"_s, u"ZEBRA"_s},
        {u"login"_s, u"LOGIN"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scanSite.toStdString());
        main.search.AuthorityScanSite = c.scanSite;
        // "elsewhere" is no site of the list, so show() must choose the target again.
        TestAccess::Ui(*w).cTarget->setCurrentText(u"elsewhere"_s);
        w->show();
        // "IDREF" is no site, so the first site of the list is chosen; "login" finds LOGIN despite
        // its case.
        EXPECT_EQ(TestAccess::Ui(*w).cTarget->currentText(), c.target);
        w->hide();
    }
}
