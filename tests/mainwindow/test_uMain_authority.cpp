// The authority panel of the record page against an authority catalogue
// served by Zebra on 127.0.0.1: the check of MemoX's headings, a candidate
// applied by a double-click, the restore, the refused forms and the edited
// line. The panel's screenshot goes to the build tree's screenshots/.

#include "MainWindowTest.h"

#include "gui/LanguageDispatcher.h"
#include "mainwindow/AuthorityPanel.h"
#include "support/AuthorityCatalogue.h"
#include "support/CatalogueServers.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include <signal.h>

using namespace Qt::StringLiterals;
using namespace guitest;
using namespace testsupport;

namespace {

// Looks up the text that TLanguageDispatcher holds for id under "TfMain". Expected messages are
// built from it rather than written out, so they follow whatever texts the dispatcher has loaded.
QString mainText(const QString &id)
{
    return TLanguageDispatcher::Instance().Text(u"TfMain"_s, id);
}

// Each test drives the panel the way a cataloguer would. It puts text in MemoX, triggers the
// window's action or emits the tree's double-click signal, and waits for the look-up to end before
// reading the sections, MemoX, LMSG or Caddy.
class AuthorityPanel : public AuthorityCatalogueSuite<MainWindowTest>
{
protected:
    void SetUp() override
    {
        AuthorityCatalogueSuite::SetUp();
        // Past this point the window exists, so the site settings are written only when the base
        // set-up went through.
        if (IsSkipped() || HasFatalFailure())
            return;
        *z->Notice->CfgTable() = authoritySites();
        z->AuthorityScanSite = u"AUTH"_s;
        z->AlignHeading.Site.clear();
    }

    QTreeWidget *sections() const { return record().LBA; }
    // The index is zero-based and counts MemoX's lines. value() gives an empty string past the
    // end, so a missing line fails the comparison instead of crashing.
    QString memoLine(int i) const { return record().MemoX->toPlainText().split(u'\n').value(i); }
    // The panel shows what a look-up found once it has ended.
    void waitForLookUp() const
    {
        // This is EXPECT, not ASSERT, so a look-up that never ends is reported and the test still
        // goes on to its own checks.
        EXPECT_TRUE(waitUntil([this] { return !main->Authority->AuthorityBusy(); }));
    }
    void check(const QString &text)
    {
        record().MemoX->setPlainText(text);
        main->ui.aAuthority->trigger();
        waitForLookUp();
    }
    void doubleClick(int section, int candidate)
    {
        // The indexes must exist, because topLevelItem gives null past the end. Callers therefore
        // assert the section and candidate counts before calling this.
        QTreeWidgetItem *item = sections()->topLevelItem(section)->child(candidate);
        // The current item is set as well as the signal emitted, as a real double-click does. The
        // restore test later calls Rtablir1Click with the current item set the same way.
        sections()->setCurrentItem(item);
        Q_EMIT sections()->itemDoubleClicked(item, 0);
        waitForLookUp();
    }
    QString message() const { return record().LMSG->text(); }
};

const QString kRecord = u"001 b1\n245 10 $a Un livre\n700 1  $a Dupont, Jean $4 aut\n"
                        u"830  0 $a Cahiers de la recherche $v 12"_s;

TEST_F(AuthorityPanel, HeadingsBecomeSectionsWithTheirCandidates)
{
    check(kRecord);
    // When the count is wrong, the panel's own message is printed next to the failure.
    ASSERT_EQ(sections()->topLevelItemCount(), 2) << message().toStdString();
    EXPECT_FALSE(record().AdvTP->isHidden());
    const QTreeWidgetItem *name = sections()->topLevelItem(0);
    EXPECT_EQ(name->text(0), u"700 Dupont, Jean"_s);
    ASSERT_EQ(name->childCount(), 1);
    // The number after "@" matches the heading's line index in MemoX: 2 for the 700 name, and 3
    // for the 830 series two lines below.
    EXPECT_EQ(name->child(0)->text(0), u"Dupont, Jean@2"_s);
    EXPECT_EQ(sections()->topLevelItem(1)->text(0), u"830 Cahiers de la recherche"_s);
    EXPECT_EQ(sections()->topLevelItem(1)->child(0)->text(0), u"Cahiers de la recherche@3"_s);
    // The sections are expanded so the screenshot shows their candidates too.
    sections()->expandAll();
    saveScreenshot(main, u"authority-panel"_s);
}

TEST_F(AuthorityPanel, ReplaceRestoreAndReplaceAgainKeepOneFormerLine)
{
    check(kRecord);
    ASSERT_EQ(sections()->topLevelItemCount(), 2) << message().toStdString();
    // The authorized form takes the place of the heading; the relator stays.
    doubleClick(0, 0);
    EXPECT_EQ(message(), mainText(u"IDS_118"_s));
    EXPECT_EQ(memoLine(2), u"700 1  $a Dupont, Jean $4 aut"_s);
    EXPECT_EQ(main->ZA->Caddy, QStringList{u"2@700 1  $a Dupont, Jean $4 aut"_s});
    // The series keeps its $v.
    doubleClick(1, 0);
    EXPECT_EQ(memoLine(3), u"830  0 $a Cahiers de la recherche $v 12"_s);

    // The restore works from the current candidate. Replacing again after it must still leave a
    // single former line in Caddy, not two copies.
    sections()->setCurrentItem(sections()->topLevelItem(0)->child(0));
    main->Authority->Rtablir1Click();
    EXPECT_EQ(memoLine(2), u"700 1  $a Dupont, Jean $4 aut"_s);
    doubleClick(0, 0);
    EXPECT_EQ(memoLine(2), u"700 1  $a Dupont, Jean $4 aut"_s);
    EXPECT_EQ(main->ZA->Caddy.count(u"2@700 1  $a Dupont, Jean $4 aut"_s), 1);
}

TEST_F(AuthorityPanel, EditedLineIsNotOverwritten)
{
    check(kRecord);
    ASSERT_GE(sections()->topLevelItemCount(), 1) << message().toStdString();
    QString text = record().MemoX->toPlainText();
    text.replace(u"$4 aut"_s, u"$4 edt"_s);
    record().MemoX->setPlainText(text);
    doubleClick(0, 0);
    EXPECT_EQ(memoLine(2), u"700 1  $a Dupont, Jean $4 edt"_s);
    EXPECT_EQ(message(), mainText(u"IDS_4308"_s));
    EXPECT_TRUE(main->ZA->Caddy.isEmpty());
}

TEST_F(AuthorityPanel, RejectedFormIsRefused)
{
    // A scan site that lists a form of the name that no record carries.
    YazZtestServer scanSite;
    scanSite.setScanTerms("Dupont, Jean, 1850-1900:0\n");
    QString why;
    ASSERT_TRUE(scanSite.start(&why)) << why.toStdString();
    *z->Notice->CfgTable() = authoritySites({LookupSite::z3950(u"ZTEST"_s, scanSite.port())});
    z->AuthorityScanSite = u"ZTEST"_s;

    check(u"001 b1\n245 10 $a Un livre\n700 1  $a Dupont, Jean $4 aut"_s);
    ASSERT_EQ(sections()->topLevelItemCount(), 1) << message().toStdString();
    ASSERT_EQ(sections()->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(sections()->topLevelItem(0)->child(0)->text(0), u"--> Dupont, Jean, 1850-1900@2"_s);
    doubleClick(0, 0);
    // A refused candidate is named in the message, followed by ": " and IDS_120. MemoX and Caddy
    // stay as they were.
    EXPECT_EQ(message(), u"--> Dupont, Jean, 1850-1900@2: "_s + mainText(u"IDS_120"_s));
    EXPECT_EQ(memoLine(2), u"700 1  $a Dupont, Jean $4 aut"_s);
    EXPECT_TRUE(main->ZA->Caddy.isEmpty());
}

// A restore lets events run while the candidate is looked up: "Autorités"
// pressed then, or a new search emptying the list, leaves every item the
// restore writes alive (an AddressSanitizer run shows any other outcome).
TEST_F(AuthorityPanel, TheListChangedDuringARestoreIsNotWrittenOnceFreed)
{
    // Each case gives what happens while the look-up is held, and whether the replacement is still
    // expected to land afterwards.
    const struct
    {
        const char *name;
        std::function<void()> meanwhile;
        bool applied; // the restore still applies to the list
    } cases[] = {
        {"Autorités again", [this] { main->ui.aAuthority->trigger(); }, true},
        {"a new search empties the list", [this] { sections()->clear(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        check(kRecord);
        ASSERT_EQ(sections()->topLevelItemCount(), 2) << message().toStdString();
        // The catalogue answers only once the cataloguer has acted.
        const pid_t server = s_zebra->pid();
        // SIGSTOP freezes the Zebra process, so the look-up started by the double-click can't end.
        // The guard sends SIGCONT when the iteration ends or an ASSERT leaves it early, so a
        // frozen server never outlives the case.
        ASSERT_EQ(::kill(server, SIGSTOP), 0);
        const auto resume = qScopeGuard([server] { ::kill(server, SIGCONT); });
        bool acted = false;
        QTimer during;
        // A zero-interval timer fires on each turn of the event loop. It acts once only, when the
        // panel shows IDS_119 during the held look-up. It then runs the case's action and resumes
        // the server.
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (acted || message() != mainText(u"IDS_119"_s))
                return;
            acted = true;
            c.meanwhile();
            ::kill(server, SIGCONT);
        });
        during.start(0);
        // doubleClick returns only after the look-up ends, and that needs the SIGCONT sent from
        // the timer.
        doubleClick(0, 0);
        EXPECT_TRUE(acted);
        // Pressing Autorités rebuilds the two sections, and the replacement and its Caddy entry
        // still land. An emptied list has no sections and keeps nothing in Caddy.
        if (c.applied) {
            ASSERT_EQ(sections()->topLevelItemCount(), 2);
            EXPECT_EQ(message(), mainText(u"IDS_118"_s));
            EXPECT_EQ(main->ZA->Caddy, QStringList{u"2@700 1  $a Dupont, Jean $4 aut"_s});
        } else {
            EXPECT_EQ(sections()->topLevelItemCount(), 0);
            EXPECT_TRUE(main->ZA->Caddy.isEmpty());
        }
        EXPECT_EQ(memoLine(2), u"700 1  $a Dupont, Jean $4 aut"_s);
    }
}

TEST_F(AuthorityPanel, NothingToCheckOrNowhereToSearch)
{
    // A record whose only heading is a 600 gives no section. The panel still opens to show the
    // message.
    check(u"001 b1\n600 10 $a Dupont, Jean"_s);
    EXPECT_EQ(sections()->topLevelItemCount(), 0);
    EXPECT_EQ(message(), u"Aucune vedette à contrôler dans cette notice"_s);
    EXPECT_FALSE(record().AdvTP->isHidden());

    // With IDREF, and then with an unknown site, as the scan site, no sections are made and the
    // message names the site.
    z->AuthorityScanSite = u"IDREF"_s;
    check(kRecord);
    EXPECT_EQ(sections()->topLevelItemCount(), 0);
    EXPECT_TRUE(message().contains(u"IDREF"_s)) << message().toStdString();

    z->AuthorityScanSite = u"NOWHERE"_s;
    check(kRecord);
    EXPECT_TRUE(message().contains(u"NOWHERE"_s)) << message().toStdString();

    // The panel is narrow: the message goes on over lines, none cut.
    QLabel *label = record().LMSG;
    const QMargins margins = record().AdvTP->layout()->contentsMargins();
    // Written on one line, the message is wider than the panel. Yet the label's minimum width fits
    // inside the panel's width less its margins, so the text wraps instead of being cut.
    EXPECT_GT(label->fontMetrics().horizontalAdvance(label->text()),
              record().AdvTP->maximumWidth());
    EXPECT_LE(label->minimumSizeHint().width(),
              record().AdvTP->maximumWidth() - margins.left() - margins.right());
    // The record page is brought forward so the screenshot shows the panel with its message.
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    saveScreenshot(main, u"authority-panel-message"_s);
}

TEST_F(AuthorityPanel, AskedFromTheListPageTheCurrentRecordIsCheckedOnItsPage)
{
    // Entry b1 stores kRecord with its lines ended by CR LF, including the last.
    addEntry(*z, u"b1"_s, u"Dupont, Jean"_s, u"Un livre"_s, u"00000nam a2200000 i 4500"_s,
             kRecord.split(u'\n').join(u"\r\n"_s) + u"\r\n"_s);
    main->ResultTree->ShowGrid();
    main->ui.PControl->setCurrentWidget(main->ResultPage);
    // As the first search leaves it, the action on while the list shows.
    main->ui.aAuthority->setEnabled(true);
    main->ui.aAuthority->trigger();
    waitForLookUp();
    // Triggered from the list, the check moves to the record page and checks the current record
    // there.
    EXPECT_EQ(main->ui.PControl->currentWidget(), main->RecordPage);
    EXPECT_FALSE(record().AdvTP->isHidden());
    EXPECT_EQ(sections()->topLevelItemCount(), 2) << message().toStdString();
}

TEST_F(AuthorityPanel, RestoreWithNothingKeptSaysSo)
{
    check(kRecord);
    // The watcher answers "OK" to the modal box. A restore with nothing kept must show IDS_121 in
    // that box.
    ModalWatcher watcher(answer(u"OK"_s));
    main->Authority->Rtablir1Click();
    ASSERT_TRUE(waitUntil([&] { return !watcher.seen().isEmpty(); }));
    EXPECT_TRUE(watcher.sawTextContaining(mainText(u"IDS_121"_s)));
}

} // namespace
