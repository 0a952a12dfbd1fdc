// The current record: the node that becomes current and the panels that show
// it, navigation and go-to, the field grid and its editing, the leader combos,
// the HTML view and its links, and the cover.

#include "MainWindowTest.h"

#include "gui/GuiMessageSink.h"
#include "gui/ShellOpen.h"
#include "mainwindow/CoverLoader.h"
#include "mainwindow/CurrentRecord.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/RecordEditing.h"
#include "mainwindow/uSearchPage.h"
#include "platform/ClientDataSet.h"
#include "platform/JsonPathReader.h"
#include "record/UCustomNotice.h"
#include "record/uVikNotice_json.h"
#include "support/HostileInputs.h"
#include "support/HttpTestServer.h"
#include "support/Screenshots.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace guitest;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::HttpTestServer;

namespace {

// Returns the lines held by the window's RecordCopy, which the control-field test compares with
// the expected lines after the grid and the result memo have been loaded.
QStringList gridLines(const TfMain &m)
{
    return m.RecordCopy.Lines();
}

} // namespace

// Fixture for the record panels: it adds a four-entry setup and a helper that reads the number of
// the current entry.
class RecordPanels : public MainWindowTest
{
protected:
    // Two entries by one author, one without, one by another: the tree holds
    // the group [1, 2], entry 3, and the group [4].
    void fourEntries()
    {
        addEntry(*z, u"a1"_s, u"Corvaz, Nils"_s, u"Le jardin des étoiles"_s, kBook);
        addEntry(*z, u"a2"_s, u"Corvaz, Nils"_s, u"La ville"_s, kBook);
        addEntry(*z, u"b"_s, QString(), u"Anonyme"_s, kBook);
        addEntry(*z, u"c"_s, u"Salvadé, Thaïs"_s, u"Le jardin d'une île"_s, kBook);
        // Building the grid from z's entries leaves the first entry current, which the tests that
        // call this check with currentIndex() == 1.
        main->ResultTree->ShowGrid();
    }
    // Gives the Index stored on the current node, or 0 when no node is current. The entries are
    // numbered from 1, so 0 never stands for a real entry.
    int currentIndex() const { return current().isValid() ? dataOf(current()).Index : 0; }
};

TEST_F(RecordPanels, AGroupNodeMakesItsFirstChildCurrent)
{
    // The anonymous entry comes first and has its own row, so row 0 is entry 1 and row 1 is the
    // group that holds entries 2 and 3.
    addEntry(*z, u"a"_s, QString(), u"Anonyme"_s, kBook);
    addEntry(*z, u"b1"_s, u"Corvaz, Nils"_s, u"Le jardin des étoiles"_s, kBook);
    addEntry(*z, u"b2"_s, u"Corvaz, Nils"_s, u"La ville"_s, kBook);
    main->ResultTree->ShowGrid();
    EXPECT_EQ(currentIndex(), 1);

    // Row 1 is the author's group node. Making it current moves the current index to its first
    // child, entry 2.
    const QModelIndex group = model()->index(1, 0);
    tree()->setCurrentIndex(group);
    EXPECT_EQ(current(), model()->index(0, 0, group));
    EXPECT_EQ(z->ActiveRecord, 2);
    // The counter reads position/total, here 2 of 3 entries. The second status panel repeats it.
    EXPECT_EQ(PageWidget<QLabel>(&list(), u"lCount"_s)->text(), u"2/3"_s);
    EXPECT_EQ(main->StatusPanel(1), u"2/3"_s);
    // MISBD shows the author and the title on two lines. MResultRec shows the MARC lines, with the
    // title in a 245 field.
    EXPECT_EQ(PageWidget<QPlainTextEdit>(&list(), u"MISBD"_s)->toPlainText(),
              u"Corvaz, Nils\nLe jardin des étoiles"_s);
    EXPECT_TRUE(PageWidget<QPlainTextEdit>(&list(), u"MResultRec"_s)
                    ->toPlainText()
                    .contains(u"245 10 $a Le jardin des étoiles"_s));
}

TEST_F(RecordPanels, NavigationButtonsFollowThePosition)
{
    // Each case gives a number of entries, the position to go to, and whether Back and Forward are
    // enabled there. In these cases Forward is off only at the last of three entries; with a
    // single entry it stays on.
    struct Case
    {
        int entries;
        int goTo;
        bool back;
        bool forward;
    };
    const Case cases[] = {
        {1, 1, false, true}, {3, 1, false, true}, {3, 2, true, true}, {3, 3, true, false}};
    for (const Case &c : cases) {
        // Both numbers are folded into one trace value: three entries at position 2 print as 32.
        SCOPED_TRACE(c.entries * 10 + c.goTo);
        // Clearing z before each case keeps the entries of earlier cases out of the count.
        z->Clear();
        for (int i = 0; i < c.entries; ++i)
            addEntry(*z, QString(QChar(u'a' + i)), QString(), u"T"_s + QString::number(i), kBook);
        main->ResultTree->ShowGrid();
        // GoToRecord takes the position as text, in the same form the go-to prompt returns it.
        main->CurrentRecord->GoToRecord(QString::number(c.goTo));
        // The list page (BNavPrior/BNavNext) and the record page (BNav1Prior/BNav1Next) each have
        // their own pair of buttons. Both pairs must agree.
        EXPECT_EQ(PageWidget<QToolButton>(&list(), u"BNavPrior"_s)->isEnabled(), c.back);
        EXPECT_EQ(record().BNav1Prior->isEnabled(), c.back);
        EXPECT_EQ(PageWidget<QToolButton>(&list(), u"BNavNext"_s)->isEnabled(), c.forward);
        EXPECT_EQ(record().BNav1Next->isEnabled(), c.forward);
    }
}

TEST_F(RecordPanels, NextAndPreviousWalkTheTreeOverItsGroups)
{
    fourEntries();
    // Walking starts from entry 1, the first child of the group [1, 2].
    ASSERT_EQ(currentIndex(), 1);
    QList<int> visited;
    for (int i = 0; i < 4; ++i) {
        // Next goes through group children as single steps: 1 to 2 inside the group, then to 3,
        // then into the group [4]. At the end it stays on 4, so the fourth click adds 4 again.
        main->CurrentRecord->BNavClick(true);
        visited << currentIndex();
    }
    EXPECT_EQ(visited, (QList<int>{2, 3, 4, 4}));
    visited.clear();
    for (int i = 0; i < 4; ++i) {
        // Previous walks back the same way and stays on 1 once it reaches the first entry.
        main->CurrentRecord->BNavClick(false);
        visited << currentIndex();
    }
    EXPECT_EQ(visited, (QList<int>{3, 2, 1, 1}));

    // The Up key from a group's first child goes on above the group.
    tree()->setCurrentIndex(model()->index(2, 0));
    // Row 2 is the group [4], so making it current selects its only child, entry 4.
    ASSERT_EQ(currentIndex(), 4);
    QKeyEvent upKey(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(tree(), &upKey);
    EXPECT_EQ(currentIndex(), 3);
    QApplication::sendEvent(tree(), &upKey);
    // Two more presses of Up from entry 3 end on entry 1, the first child of the top group.
    QApplication::sendEvent(tree(), &upKey);
    EXPECT_EQ(currentIndex(), 1);
    // A click on a group after that still opens its first child.
    tree()->setCurrentIndex(model()->index(2, 0));
    // Selecting a group node after keyboard moves still lands on its first child.
    EXPECT_EQ(currentIndex(), 4);
}

TEST_F(RecordPanels, GoToSelectsTheEntryOfItsNumberOrNothing)
{
    fourEntries();
    main->CurrentRecord->GoToRecord(u"3"_s);
    EXPECT_EQ(currentIndex(), 3);
    EXPECT_EQ(z->ActiveRecord, 3);
    // Positions outside 1..4 (0, 5 past the last entry, and -1) leave the current entry and
    // ActiveRecord as they were, with no message.
    for (const QString &number : {u"0"_s, u"5"_s, u"-1"_s}) {
        SCOPED_TRACE(number.toStdString());
        main->CurrentRecord->GoToRecord(number);
        EXPECT_EQ(currentIndex(), 3);
        EXPECT_EQ(z->ActiveRecord, 3);
    }
    {
        // ModalWatcher answers each dialog that opens with the given button and records the text
        // of each one.
        ModalWatcher modal(answer(u"OK"_s));
        // Text that is not an integer brings up an error dialog instead, and the current entry
        // stays 3.
        main->CurrentRecord->GoToRecord(u"douze"_s);
        EXPECT_EQ(modal.texts(), QStringList{u"<br>'douze' is not a valid integer value"_s});
        EXPECT_EQ(currentIndex(), 3);
    }
    // The command asks for the number.
    {
        // The second answer fills the dialog's input. The command prompts with "--> Notice", then
        // goes to the number it was given, here 2.
        ModalWatcher modal(answer(u"OK"_s, u"2"_s));
        main->CurrentRecord->aGoToExecute();
        EXPECT_EQ(modal.texts(), QStringList{u"--> Notice"_s});
        EXPECT_EQ(currentIndex(), 2);
    }
}

TEST_F(RecordPanels, ALeaderCodeWithoutItemIsShownBare)
{
    // Before any record: no leader values.
    EXPECT_TRUE(record().CType->currentText().isEmpty());
    EXPECT_TRUE(record().CBibLevel->currentText().isEmpty());
    EXPECT_TRUE(record().LLeader->text().isEmpty());

    struct Case
    {
        QString leader;
        QString type;
        QString level;
    };
    // Leader position 6 feeds CType and position 7 feeds CBibLevel, counting from 0. Known codes
    // show the combo item: the code, then its label, and the level labels end with a blank. Codes
    // without an item, here q and y, are shown as the bare character.
    const Case cases[] = {
        {kBook, u"a matériel textuel"_s, u"m document monographique "_s},
        {u"00000ncs a2200000 i 4500"_s, u"c musique imprimée"_s, u"s publication en série "_s},
        {u"00000nqy a2200000 i 4500"_s, u"q"_s, u"y"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.leader.toStdString());
        z->Clear();
        addEntry(*z, u"a"_s, QString(), u"T"_s, c.leader);
        main->ResultTree->ShowGrid();
        EXPECT_EQ(record().CType->currentText(), c.type);
        EXPECT_EQ(record().CBibLevel->currentText(), c.level);
        EXPECT_EQ(record().LLeader->text(), c.leader);
    }
    z->Clear();
    // An entry with an empty leader clears both the combos and the leader label. The grid menu
    // button is off for it.
    addEntry(*z, u"a"_s, QString(), u"T"_s, QString());
    main->ResultTree->ShowGrid();
    EXPECT_TRUE(record().CType->currentText().isEmpty());
    EXPECT_TRUE(record().LLeader->text().isEmpty());
    EXPECT_FALSE(PageWidget<QToolButton>(&list(), u"bGridMenu"_s)->isEnabled());
}

TEST_F(RecordPanels, TheCombosWriteTheLeader)
{
    addEntry(*z, u"a"_s, QString(), u"T"_s, kBook);
    main->ResultTree->ShowGrid();
    // The notice's leader is reset to kBook, so the change starts from a known leader.
    z->Notice->SetLeader(kBook);
    // IndexOfCode finds the combo item whose code is the given character. Here that is 'j' for the
    // type and 's' for the level.
    record().CType->setCurrentIndex(TRecordPage::IndexOfCode(record().CType, u'j'));
    record().CBibLevel->setCurrentIndex(TRecordPage::IndexOfCode(record().CBibLevel, u's'));
    // The handler is called directly. The expected leader carries j at position 6 and s at
    // position 7 ("00000njs"), and both the notice and the label must show it.
    main->RecordEditing->CTypeChange();
    EXPECT_EQ(z->Notice->Leader(), u"00000njs a2200000 i 4500"_s);
    EXPECT_EQ(record().LLeader->text(), u"00000njs a2200000 i 4500"_s);
}

TEST_F(RecordPanels, TheGridGivesBackControlFieldsAsTheyStand)
{
    // An 008 control field has 40 positions. The short value has only 30, so it exercises the
    // completion path.
    const QString full008 = u"260101s2009    enk                 fre  "_s;
    ASSERT_EQ(full008.size(), 40);
    const QString short008 = u"260101s2009    enk            "_s;
    ASSERT_EQ(short008.size(), 30);
    struct Case
    {
        QStringList lines;
        QStringList expected;
    };
    const Case cases[] = {
        // A full 008 keeps its blank cataloguing source, and its other
        // blanks.
        {{u"001 DEMO0002"_s, u"008 "_s + full008, u"245 10 $a Le jardin"_s},
         {u"001 DEMO0002"_s, u"008 "_s + full008, u"245 10 $a Le jardin"_s}},
        // A short one is completed to 40 characters ending in "d".
        {{u"008 "_s + short008}, {u"008 "_s + short008 + u"          "_s.left(9) + u"d"_s}},
        // Blank indicators stay blank; a line that is no field continues the
        // field above.
        {{u"650  7 $a Villes $2 hlvdemo"_s, u"500    $a Première partie"_s, u"et la suite"_s},
         {u"650  7 $a Villes $2 hlvdemo"_s, u"500    $a Première partie et la suite"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.join(u" | "_s).toStdString());
        // The lines go into RecordCopy and the grid, and then into the result memo. RecordCopy and
        // the memo must both give back the normalised lines.
        main->RecordCopy.Take(c.lines);
        main->LoadGrid(c.lines);
        main->LoadMemoResult();
        EXPECT_EQ(gridLines(*main), c.expected);
        EXPECT_EQ(PageWidget<QPlainTextEdit>(&list(), u"MResultRec"_s)->toPlainText(),
                  c.expected.join(u'\n'));
        // Without a grid, the same lines.
        EXPECT_EQ(TResultPage::GridFieldLines(c.lines), c.expected);
        // The record page takes them so, and the entry and the grid keep the
        // record as received.
        z->Clear();
        // ListText joins the raw lines into the entry's MARC. The record page's MemoX shows the
        // normalised form, while the entry keeps the raw text.
        addEntry(*z, u"a"_s, QString(), u"T"_s, kBook, rtl::ListText(c.lines));
        main->ResultTree->ShowGrid();
        main->aSelectNoticeExecute();
        EXPECT_EQ(record().MemoX->toPlainText(), c.expected.join(u'\n'));
        EXPECT_EQ(z->GetRecord(0)->MARC(), rtl::ListText(c.lines));
        // Row 0 of the grid is a header, so cell (1, 1) holds the tag of the first line. For the
        // short case that is "008".
        EXPECT_EQ(cell(1, 1), c.lines.first().left(3));
    }

    // Row by row: number, tag, indicators, data.
    main->LoadGrid({u"001 X"_s, u"245 10 $a Titre / $c Moi"_s});
    // The header row reads "Zone" in the tag column. Data starts at row 1, so the second line sits
    // in row 2, with each indicator in its own column.
    EXPECT_EQ(cell(0, 1), u"Zone"_s);
    EXPECT_EQ((QStringList{cell(2, 0), cell(2, 1), cell(2, 2), cell(2, 3), cell(2, 4)}),
              (QStringList{u"2"_s, u"245"_s, u"1"_s, u"0"_s, u"$a Titre / $c Moi"_s}));
    // Every line is a row of the text grid.
    main->ResultPage->LoadTextGrid({u"001 X"_s, u"suite"_s});
    EXPECT_EQ(PageWidget<QTableWidget>(&list(), u"SG"_s)->rowCount(), 3);
    EXPECT_EQ(cell(2, 1), u"sui"_s);
}

TEST(FieldGridColours, MarkHeadingsHostTitleAndSeries)
{
    const QColor heading(205, 92, 92);
    struct Case
    {
        QString tag;
        QString data;
        std::optional<QColor> colour;
    };
    // One colour covers heading fields (100, 130, 700, 711, 780), series 490, and an 880 whose $6
    // points to a heading tag. 720 gets none. So does an 880 linked to 245, although 245 itself is
    // navy. 773, 245 and 830 each have their own colour, and 650 has none.
    const Case cases[] = {
        {u"100"_s, {}, heading},
        {u"130"_s, {}, heading},
        {u"700"_s, {}, heading},
        {u"711"_s, {}, heading},
        {u"720"_s, {}, std::nullopt},
        {u"780"_s, {}, heading},
        {u"490"_s, {}, heading},
        {u"880"_s, u"$6 100-01 $a Name"_s, heading},
        {u"880"_s, u"$6 245-02 $a Title"_s, std::nullopt},
        {u"773"_s, {}, QColor(0, 128, 0)},
        {u"245"_s, {}, QColor(0, 0, 128)},
        {u"830"_s, {}, QColor(255, 0, 0)},
        {u"650"_s, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.tag + u' ' + c.data).toStdString());
        EXPECT_EQ(TResultPage::SGGetCellColor(c.tag, c.data), c.colour);
    }
}

// The conversion reads a record's lines as the memo that shows them would
// give them back, without the memo: checked against a real memo.
TEST(RecordDisplayLines, AsShownAreWhatTheMemoGivesBack)
{
    // These characters can come out of a memo as different characters. The expected value is
    // therefore read from a real QPlainTextEdit, not written by hand.
    const QString nbsp(QChar(QChar::Nbsp));
    const QString lineSep(QChar(QChar::LineSeparator));
    const QString paraSep(QChar(QChar::ParagraphSeparator));
    // The cases cover an empty list, empty lines (trailing and in the middle), line and paragraph
    // separators, carriage returns in several combinations, and tabs, accents and a character
    // outside the BMP.
    const QList<QStringList> cases = {
        {},
        {u""_s},
        {u""_s, u""_s},
        {u"001 A"_s, u"245 10 $a T"_s},
        {u"001 A"_s, u"245 10 $a T"_s, u""_s},
        {u"001 A"_s, u""_s, u"500    $a N"_s, u""_s, u""_s},
        {u"245 10 $a Le"_s + nbsp + u"titre"_s, nbsp},
        {u"245 10 $a a"_s + lineSep + u"b"_s, u"500    $a c"_s + paraSep + u"d"_s},
        {u"245 10 $a a\rb"_s, u"500    $a c\r\nd\n"_s, u"520    $a e\n\rf"_s},
        {u"001 A"_s, u"245 10 $a \t tab, \u00e9t\u00e9, \U0001F4DA"_s},
    };
    // One memo is reused. setPlainText replaces its whole text in each case.
    QPlainTextEdit memo;
    for (const QStringList &lines : cases) {
        SCOPED_TRACE(lines.join(u'|').toStdString());
        memo.setPlainText(lines.join(u'\n'));
        // SplitListText cuts the memo's text into lines, so the two sides are compared line by
        // line.
        EXPECT_EQ(recorddisplay::LinesAsShown(lines), rtl::SplitListText(memo.toPlainText()));
    }
}

TEST_F(RecordPanels, AnEditOfTheGridIsSavedOrDroppedAsAsked)
{
    // The MARC uses CRLF line ends with a final CRLF, the form a save writes back.
    addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook, u"001 A\r\n245 10 $a Le jardin\r\n"_s);
    addEntry(*z, u"b"_s, QString(), u"La ville"_s, kBook, u"001 B\r\n245 10 $a La ville\r\n"_s);
    main->ResultTree->ShowGrid();
    // Row 2, column 4 is the data of the 245 field, below the header and the 001 row.
    ASSERT_EQ(cell(2, 4), u"$a Le jardin"_s);

    // Typed into the grid's own editor, then Enter.
    QTableWidget *grid = PageWidget<QTableWidget>(&list(), u"SG"_s);
    grid->setCurrentCell(2, 4);
    // editItem opens the table's line editor. The keys are then sent one by one, as typing would
    // send them.
    grid->editItem(grid->item(2, 4));
    auto *editor = grid->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    // Selecting the whole text first makes the typed characters replace the old data.
    editor->selectAll();
    for (const QChar c : u"$a Le jardin secret"_s) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &key);
    }
    // Typing alone switches the save action on, before Enter commits the edit.
    EXPECT_TRUE(main->ui.aSaveRecord->isEnabled());
    {
        ModalWatcher modal(answer(u"Ok"_s));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        // The save question is waited for, not expected at once, because it may open after
        // sendEvent returns.
        ASSERT_TRUE(waitUntil([&] { return !modal.texts().isEmpty(); }));
        EXPECT_EQ(modal.texts(), QStringList{u"Sauver les changements?"_s});
    }
    // Answering Ok writes the grid back into the entry with CRLF ends. The same entry stays
    // current, and the save action is off again.
    EXPECT_EQ(z->GetRecord(0)->MARC(), u"001 A\r\n245 10 $a Le jardin secret\r\n"_s);
    EXPECT_EQ(&entryOf(current()), z->GetRecord(0));
    EXPECT_FALSE(main->ui.aSaveRecord->isEnabled());

    // Answered "No": the entry stays and the grid shows it again.
    grid->item(2, 4)->setText(u"$a Autre titre"_s);
    main->ui.aSaveRecord->setEnabled(true);
    {
        ModalWatcher modal(answer(u"No"_s));
        // SGEditingDone is the step that Enter led to above. Answering No leaves the entry
        // unchanged and refills the cell from it.
        main->SGEditingDone();
    }
    EXPECT_EQ(z->GetRecord(0)->MARC(), u"001 A\r\n245 10 $a Le jardin secret\r\n"_s);
    EXPECT_EQ(cell(2, 4), u"$a Le jardin secret"_s);
    EXPECT_FALSE(main->ui.aSaveRecord->isEnabled());
}

// The entry takes the grid's lines back only when the cataloguer changed
// them: a save of a record only looked at leaves its text as received.
TEST_F(RecordPanels, ASaveWithoutAChangeLeavesTheEntryAsReceived)
{
    // The received text has no final CRLF. A save without a change must keep it byte for byte.
    const QString received = u"001 A\r\n245 10 $a Le jardin"_s;
    addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook, received);
    main->ResultTree->ShowGrid();
    ASSERT_EQ(cell(2, 4), u"$a Le jardin"_s);
    main->ui.aSaveRecord->setEnabled(true);
    main->aSaveRecordExecute();
    EXPECT_EQ(z->GetRecord(0)->MARC(), received);
    EXPECT_FALSE(main->ui.aSaveRecord->isEnabled());

    PageWidget<QTableWidget>(&list(), u"SG"_s)->item(2, 4)->setText(u"$a Le jardin secret"_s);
    main->ui.aSaveRecord->setEnabled(true);
    main->aSaveRecordExecute();
    // After a real change the text is rebuilt from the grid, so each line, the last one included,
    // ends with CRLF.
    EXPECT_EQ(z->GetRecord(0)->MARC(), u"001 A\r\n245 10 $a Le jardin secret\r\n"_s);
    // The result memo shows the same lines joined by single newlines, with no final newline.
    EXPECT_EQ(PageWidget<QPlainTextEdit>(&list(), u"MResultRec"_s)->toPlainText(),
              u"001 A\n245 10 $a Le jardin secret"_s);
}

TEST_F(RecordPanels, AResizeKeepsAGridEditNotSavedYet)
{
    addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook, u"001 A\r\n245 10 $a Le jardin\r\n"_s);
    main->ResultTree->ShowGrid();
    PageWidget<QTableWidget>(&list(), u"SG"_s)->item(2, 4)->setText(u"$a Le jardin secret"_s);
    main->ui.aSaveRecord->setEnabled(true);
    // The resize event reports a size 10 pixels wider than the current one.
    const auto resize = [this] {
        QResizeEvent event(main->size() + QSize(10, 0), main->size());
        QApplication::sendEvent(main, &event);
    };
    // While the save action is on, a resize keeps the unsaved cell text.
    resize();
    EXPECT_EQ(cell(2, 4), u"$a Le jardin secret"_s);

    // Once the edit is saved or dropped, a resize shows the record again.
    main->ui.aSaveRecord->setEnabled(false);
    // Once the save action is off, a resize reloads the grid from the entry.
    resize();
    EXPECT_EQ(cell(2, 4), u"$a Le jardin"_s);
}

TEST_F(RecordPanels, Field008CannotBeDeleted)
{
    addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook,
             u"001 A\r\n008 260101s2009    enk                 fre d\r\n245 10 $a Le jardin\r\n"_s);
    main->ResultTree->ShowGrid();
    QTableWidget *grid = PageWidget<QTableWidget>(&list(), u"SG"_s);
    {
        // The sink collects the messages sent while it exists.
        testsupport::RecordingMessageSink messages;
        // Row 2 is the 008 field, because row 1 holds 001.
        grid->setCurrentCell(2, 1);
        // Deleting 008 is refused with a message, and the row stays.
        main->aDeleteZoneExecute();
        EXPECT_EQ(messages.messages(), QStringList{u"!!! Field 008"_s});
        EXPECT_EQ(cell(2, 1), u"008"_s);
    }
    grid->setCurrentCell(1, 1);
    ModalWatcher modal(answer(u"Ok"_s));
    // Deleting another field (001 here) asks whether to save. With Ok, the entry loses that line.
    main->aDeleteZoneExecute();
    EXPECT_EQ(modal.texts(), QStringList{u"Sauver les changements?"_s});
    EXPECT_EQ(z->GetRecord(0)->MARC(),
              u"008 260101s2009    enk                 fre d\r\n245 10 $a Le jardin\r\n"_s);
}

TEST_F(RecordPanels, TheHtmlPageListsTheFieldsSortedAndEachOnce)
{
    addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook);
    main->ResultTree->ShowGrid();
    record().MemoX->setPlainText(u"650  7 $a Villes\n"
                                 u"245 10 $a Le jardin\n"
                                 u"100 1  $a Corvaz, Nils\n"
                                 u"\n"
                                 u"245 10 $a Le jardin\n"
                                 u"LDR 00000nam a2200000 i 4500\n"
                                 u"650  7 $a villes\n"_s);
    // The LDR line comes first, then the fields in tag order. Blank lines and the exact repeat of
    // 245 are dropped, while "Villes" and "villes" differ in case and both stay.
    EXPECT_EQ(
        TfMain::SortedRecordLines(record().MemoX->toPlainText().split(u'\n')),
        (QStringList{u"LDR 00000nam a2200000 i 4500"_s, u"100 1  $a Corvaz, Nils"_s,
                     u"245 10 $a Le jardin"_s, u"650  7 $a Villes"_s, u"650  7 $a villes"_s}));
    // After the HTML is built, the window shows the record page on its HTML tab, as the last two
    // checks assert.
    main->LoadBrowser(false);
    const QString page = record().browser->toPlainText();
    // Each sorted line appears once on the page, so the title shows only once.
    EXPECT_EQ(page.count(u"Le jardin"_s), 1) << page.toStdString();
    const qsizetype leader = page.indexOf(u"00000nam"_s);
    const qsizetype author = page.indexOf(u"Corvaz"_s);
    const qsizetype title = page.indexOf(u"Le jardin"_s);
    const qsizetype subject = page.indexOf(u"Villes"_s);
    EXPECT_TRUE(leader >= 0 && leader < author && author < title && title < subject)
        << page.toStdString();
    EXPECT_EQ(main->ui.PControl->currentWidget(), main->RecordPage);
    EXPECT_EQ(record().PRecord->currentWidget(), record().TabHTML);

    // The command writes the sorted lines back.
    main->RecordEditing->aSortExecute();
    // Worked: split gives 8 items, with a blank line in the middle and an empty item after the
    // final newline. The sort drops both empty items and the repeated 245, which leaves 5 lines.
    EXPECT_EQ(record().MemoX->toPlainText().split(u'\n').size(), 5);
}

TEST_F(RecordPanels, LinksOfARecordOpenOutsideOnlyOnTheWeb)
{
    QList<QUrl> opened;
    // Every address handed to the shell is recorded instead of opened. The guard puts back the
    // default handler when the test ends.
    SetShellOpenHandler([&](const QUrl &url) { opened << url; });
    const auto reset = qScopeGuard([] { SetShellOpenHandler({}); });
    addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook);
    main->ResultTree->ShowGrid();
    record().MemoX->setPlainText(u"245 10 $a <script>alert(1)</script>\n"
                                 u"856 4  $u https://example.org/notice\n"_s);
    main->LoadBrowser(false);
    QTextBrowser *browser = record().browser;
    // The markup in the 245 data is shown as literal text. The HTML holds no script tag of its
    // own.
    EXPECT_TRUE(browser->toPlainText().contains(u"<script>alert(1)</script>"_s));
    EXPECT_FALSE(browser->toHtml().contains(u"<script>"_s));

    Q_EMIT browser->anchorClicked(QUrl(u"https://example.org/notice"_s));
    Q_EMIT browser->anchorClicked(QUrl(u"file:///etc/passwd"_s));
    Q_EMIT browser->anchorClicked(QUrl(u"javascript:alert(1)"_s));
    // Of the three clicked links, only the https address reaches the shell handler.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://example.org/notice"_s)});
    // An empty source shows the browser did not navigate on any of the clicks.
    EXPECT_TRUE(browser->source().isEmpty());
}

TEST_F(RecordPanels, SelectingTheRecordFillsTheRecordPage)
{
    TRecord &entry = addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook,
                              u"001 A\r\n245 10 $a Le jardin des étoiles\r\n"_s);
    // The JSON is given compact, with an empty object member, to check the indented layout.
    entry.setJSON(u"{\"id\":\"A\",\"title\":[\"Le jardin\"],\"empty\":{}}"_s);
    main->ResultTree->ShowGrid();
    main->aSelectNoticeExecute();

    EXPECT_EQ(record().MemoX->toPlainText(), u"001 A\n245 10 $a Le jardin des étoiles"_s);
    EXPECT_TRUE(record().browser->toPlainText().contains(u"Le jardin des étoiles"_s));
    // The JSON memo indents by two spaces, and the empty object is kept as {}.
    EXPECT_EQ(
        record().MemoJSON->toPlainText(),
        u"{\n  \"id\": \"A\",\n  \"title\": [\n    \"Le jardin\"\n  ],\n  \"empty\": {}\n}"_s);
    EXPECT_EQ(main->ui.PControl->currentWidget(), main->RecordPage);
    // On the record page the select action is off, since its entry is already shown.
    EXPECT_FALSE(main->ui.aSelectNotice->isEnabled());
    EXPECT_EQ(cell(2, 4), u"$a Le jardin des étoiles"_s);
    EXPECT_EQ(z->GetRecord(0)->MARC(), u"001 A\r\n245 10 $a Le jardin des étoiles\r\n"_s);

    // On the record page, moving on selects the next record at once.
    addEntry(*z, u"b"_s, QString(), u"La ville"_s, kBook, u"001 B\r\n245 10 $a La ville\r\n"_s);
    main->ResultTree->ShowGrid();
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    // On the record page, Next shows the following entry at once. That entry has no JSON, so the
    // JSON memo becomes empty.
    main->CurrentRecord->BNavClick(true);
    EXPECT_EQ(record().MemoX->toPlainText(), u"001 B\n245 10 $a La ville"_s);
    EXPECT_TRUE(record().MemoJSON->toPlainText().isEmpty());
}

// A record longer than any record may be (a JSON record with a title of a
// megabyte, a field of a megabyte of "$") is shown up to the limit in every
// view, which says it is cut; laid out whole, one such memo took minutes. The
// views are read-only then, and neither saving nor deleting a field takes the
// cut text back into the entry. The next record is shown whole and editable.
TEST_F(RecordPanels, ARecordLongerThanAnyRecordIsShownCutAndKeptWhole)
{
    // The maximum length of text a view shows. Both cases are built to be longer than it.
    const qsizetype limit = TCustomNotice::MaxDisplayedText;
    // The JSON carries one string of 1 << 20 (1,048,576) characters, which then passes through the
    // MARC conversion.
    const QString json = QString::fromUtf8(hostile::longStringJson(1 << 20));
    TCustomNotice converted;
    const QString fromJson = jsonrecord::JSONToMarc(converted, {json}, TDocumentService());
    struct Case
    {
        const char *what;
        QString marc;
        QString json;
        QString isbd;
    } cases[] = {
        {"a JSON record with a title of a megabyte", fromJson, json, converted.title},
        {"a field of a megabyte of \"$\"",
         u"001 D\r\n"_s + hostile::dollarLine(1 << 20),
         {},
         u"Dollars"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // This guarantees each case really exceeds the display limit, so the cutting path is the
        // one under test.
        ASSERT_GT(c.marc.size(), limit);
        z->Clear();
        TRecord &entry = addEntry(*z, u"a"_s, QString(), c.isbd, kBook, c.marc);
        entry.setJSON(c.json);
        addEntry(*z, u"b"_s, QString(), u"La ville"_s, kBook, u"001 B\r\n245 10 $a La ville\r\n"_s);
        main->ResultTree->ShowGrid();
        main->aSelectNoticeExecute();

        // The dollar case has no JSON and a short ISBD, so the JSON memo and MISBD are checked
        // only for the JSON case.
        QList<QPlainTextEdit *> memos{record().MemoX,
                                      PageWidget<QPlainTextEdit>(&list(), u"MResultRec"_s)};
        if (!c.json.isEmpty())
            memos << record().MemoJSON << PageWidget<QPlainTextEdit>(&list(), u"MISBD"_s);
        for (QPlainTextEdit *memo : memos) {
            SCOPED_TRACE(memo->objectName().toStdString());
            const QString shown = memo->toPlainText();
            // A view may exceed the limit only by the cut notice, so 500 characters of slack are
            // allowed.
            EXPECT_LT(shown.size(), limit + 500);
            EXPECT_TRUE(shown.contains(u"The record is cut: it has "_s));
            EXPECT_TRUE(memo->isReadOnly());
        }
        if (!c.json.isEmpty()) {
            // The first part of the JSON as the whole parsed text would show it.
            JsonPathReader reader;
            ASSERT_TRUE(reader.parse(c.json));
            const QString shown = record().MemoJSON->toPlainText();
            // The notice follows a blank line. The text before it is the shown part of the JSON.
            const QString part = shown.left(shown.indexOf(u"\n\nThe record is cut"_s));
            EXPECT_EQ(part.size(), limit);
            // That part is exactly limit characters long and matches the start of the fully
            // parsed, indented text.
            EXPECT_TRUE(reader.indentedText().startsWith(part));
        }
        EXPECT_TRUE(record().browser->toPlainText().contains(u"The record is cut"_s));
        QTableWidget *grid = PageWidget<QTableWidget>(&list(), u"SG"_s);
        // The grid shows fewer than 10 rows. Its last data cell holds the notice, and editing is
        // switched off.
        EXPECT_LT(grid->rowCount(), 10);
        EXPECT_TRUE(cell(grid->rowCount() - 1, 4).startsWith(u"The record is cut"_s));
        EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        saveScreenshot(main, u"record-cut"_s);

        // Neither a save nor a deleted field stores the cut text.
        main->ui.aSaveRecord->setEnabled(true);
        main->aSaveRecordExecute();
        // Row 1 is the first field, so the delete is attempted on real data. It must still leave
        // the entry unchanged.
        grid->setCurrentCell(1, 4);
        main->aDeleteZoneExecute();
        EXPECT_EQ(z->GetRecord(0)->MARC(), c.marc);
        EXPECT_EQ(z->GetRecord(0)->JSON(), c.json);

        // Moving to the ordinary entry shows it whole and restores editing in each view.
        main->CurrentRecord->BNavClick(true);
        EXPECT_EQ(record().MemoX->toPlainText(), u"001 B\n245 10 $a La ville"_s);
        EXPECT_FALSE(record().MemoX->isReadOnly());
        EXPECT_FALSE(PageWidget<QPlainTextEdit>(&list(), u"MResultRec"_s)->isReadOnly());
        EXPECT_NE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
}

TEST_F(RecordPanels, EachPageOffersItsOwnRecordActionsOnlyWithAReceivedRecord)
{
    addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook);
    main->ResultTree->ShowGrid();
    // The list actions belong to the result page, and the record actions to the record page.
    const QList<QAction *> listActions{main->ui.aSelectNotice, main->ui.aGetHeadings,
                                       main->ui.aGoTo};
    const QList<QAction *> recordActions{main->ui.aDoubling, main->ui.aValidate};
    struct Case
    {
        QWidget *page;
        QString received;
        bool listOn;
        bool recordOn;
    };
    const QString record = u"001 a\n245 10 $a Le jardin"_s;
    // Actions are on only on their own page and only when MResultRec holds a non-blank record. A
    // text of blanks and newlines counts as no record. The last case repeats the first to show the
    // actions come back.
    const Case cases[] = {
        {main->ResultPage, record, true, false},      {main->RecordPage, record, false, true},
        {main->SearchPage, record, false, false},     {main->ResultPage, u" \n  "_s, false, false},
        {main->RecordPage, u" \n  "_s, false, false}, {main->ResultPage, record, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(main->ui.PControl->indexOf(c.page));
        SCOPED_TRACE(c.received.toStdString());
        // Each case starts on a different page, so turning to c.page is a real page change. When
        // the case's page is the search page, the result page is used instead.
        QWidget *before = main->SearchPage;
        if (c.page == before)
            before = main->ResultPage;
        main->ui.PControl->setCurrentWidget(before);
        // The received text is set while on the other page, then the page is turned.
        PageWidget<QPlainTextEdit>(&list(), u"MResultRec"_s)->setPlainText(c.received);
        main->ui.PControl->setCurrentWidget(c.page);
        for (QAction *action : listActions)
            EXPECT_EQ(action->isEnabled(), c.listOn) << action->objectName().toStdString();
        for (QAction *action : recordActions)
            EXPECT_EQ(action->isEnabled(), c.recordOn) << action->objectName().toStdString();
    }
}

TEST_F(RecordPanels, TurningToTheRecordPageSelectsAnEntryOnlyOnce)
{
    addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook, u"001 A\r\n245 10 $a Le jardin\r\n"_s);
    addEntry(*z, u"b"_s, QString(), u"La ville"_s, kBook, u"001 B\r\n245 10 $a La ville\r\n"_s);
    main->ResultTree->ShowGrid();
    main->ui.PControl->setCurrentWidget(main->ResultPage);
    QTabBar *pager = main->ui.PControl->tabBar();
    const auto turnTo = [&](QWidget *page) {
        const int index = main->ui.PControl->indexOf(page);
        // The click goes to the centre of the tab's rectangle. Events are then processed, so the
        // page change takes effect as it would for a user.
        QTest::mouseClick(pager, Qt::LeftButton, {}, pager->tabRect(index).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(main->ui.PControl->currentWidget(), page);
    };

    // The page's own selection action is off there: the entry is selected
    // all the same.
    turnTo(main->RecordPage);
    // The select action is off on the record page, yet turning to the page selects the current
    // entry into MemoX.
    EXPECT_FALSE(main->ui.aSelectNotice->isEnabled());
    EXPECT_EQ(record().MemoX->toPlainText(), u"001 A\n245 10 $a Le jardin"_s);

    // The cataloguer's edit stays when the same entry is turned to again.
    record().MemoX->setPlainText(u"001 A\n245 10 $a Le jardin secret"_s);
    turnTo(main->ResultPage);
    EXPECT_TRUE(main->ui.aSelectNotice->isEnabled());
    turnTo(main->RecordPage);
    // Returning to the same entry keeps the edit in MemoX. The entry is not selected a second
    // time.
    EXPECT_EQ(record().MemoX->toPlainText(), u"001 A\n245 10 $a Le jardin secret"_s);

    // Another entry made current on the list is selected on the way.
    turnTo(main->ResultPage);
    tree()->setCurrentIndex(model()->index(1, 0));
    // Entry 2 is made current on the list. It is selected only once the record page is reached,
    // even by way of the search page.
    ASSERT_EQ(z->ActiveRecord, 2);
    turnTo(main->SearchPage);
    turnTo(main->RecordPage);
    EXPECT_EQ(record().MemoX->toPlainText(), u"001 B\n245 10 $a La ville"_s);
}

TEST_F(RecordPanels, AGridEditNotSavedYetGoesToTheRecordPageOnly)
{
    addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook, u"001 A\r\n245 10 $a Le jardin\r\n"_s);
    main->ResultTree->ShowGrid();
    // The grid edit is written directly, and the save action is switched on as if the edit were
    // still pending.
    PageWidget<QTableWidget>(&list(), u"SG"_s)->item(2, 4)->setText(u"$a Le jardin secret"_s);
    main->ui.aSaveRecord->setEnabled(true);
    main->aSelectNoticeExecute();
    // Selecting the entry carries the unsaved grid text to the record page. The entry keeps its
    // MARC, and the grid is refilled from the entry.
    EXPECT_EQ(record().MemoX->toPlainText(), u"001 A\n245 10 $a Le jardin secret"_s);
    EXPECT_EQ(z->GetRecord(0)->MARC(), u"001 A\r\n245 10 $a Le jardin\r\n"_s);
    EXPECT_EQ(cell(2, 4), u"$a Le jardin"_s);
}

TEST_F(RecordPanels, EachEntryHasItsSitesProfileReadOnceForARunOfTheSite)
{
    TClientDataSet &table = *z->Notice->CfgTable();
    // The demo profiles are loaded, and a second site, AUTRE, is appended with its own host and
    // port.
    table.LoadFromFile(QStringLiteral(HALVIK_SOURCE_DIR) + u"/resources/config/cfgDEMO.xml"_s);
    table.Append();
    table.FieldByName(u"HostName"_s).SetAsString(u"AUTRE"_s);
    table.FieldByName(u"Z3950HOST"_s).SetAsString(u"autre.example.org"_s);
    table.FieldByName(u"Z3950PORT"_s).SetAsString(u"210"_s);
    table.Post();
    const auto onSite = [this](const QString &sort, const QString &site) {
        addEntry(*z, sort, QString(), sort, kBook).setHostName(site);
    };
    onSite(u"a"_s, u"DEMO"_s);
    onSite(u"b"_s, u"DEMO"_s);
    onSite(u"c"_s, u"AUTRE"_s);
    onSite(u"d"_s, u"AUTRE"_s);
    main->ResultTree->ShowGrid();
    ASSERT_EQ(currentIndex(), 1);
    QStringList loads;
    // Each profile load is recorded from here on, so the load for entry 1 during ShowGrid is not
    // counted.
    z->OnProfileLoaded = [&](TZ3950 *c) { loads << c->HostName; };

    const QString hosts[] = {u"127.0.0.1"_s, u"127.0.0.1"_s, u"autre.example.org"_s,
                             u"autre.example.org"_s};
    // Trace: 2 is on DEMO like entry 1, so nothing loads. 3 loads AUTRE, 4 stays on AUTRE, 1 loads
    // DEMO, and 3 loads AUTRE again. That gives AUTRE, DEMO, AUTRE.
    for (const int number : {2, 3, 4, 1, 3}) {
        SCOPED_TRACE(number);
        main->CurrentRecord->GoToRecord(QString::number(number));
        ASSERT_EQ(currentIndex(), number);
        EXPECT_EQ(z->Host, hosts[number - 1]);
        EXPECT_EQ(z->HostName, z->GetRecord(number - 1)->HostName());
    }
    EXPECT_EQ(loads, (QStringList{u"AUTRE"_s, u"DEMO"_s, u"AUTRE"_s}));
}

TEST_F(RecordPanels, ATreeLeftBehindByTheListShowsAndSelectsNothing)
{
    fourEntries();
    // The index is kept from before the clear, so it points at a row the list no longer backs.
    const QModelIndex last = model()->index(2, 0);
    const QString isbd = PageWidget<QPlainTextEdit>(&list(), u"MISBD"_s)->toPlainText();
    z->Clear();
    // After the clear the row has no entry and no display data.
    EXPECT_EQ(model()->Entry(last), nullptr);
    EXPECT_FALSE(last.data().isValid());
    // The tree is painted with rows that now lack their entries.
    tree()->grab();
    // Selecting the row leaves the ISBD panel as it was.
    tree()->setCurrentIndex(last);
    EXPECT_EQ(PageWidget<QPlainTextEdit>(&list(), u"MISBD"_s)->toPlainText(), isbd);
}

TEST_F(RecordPanels, AListRebuiltWhileASelectionWaitsOnAMessageIsLeftAlone)
{
    // Entries of a site that has no profile: selecting one on the record
    // page says so in a message box, while which the list is rebuilt.
    z->Notice->CfgTable()->LoadFromFile(QStringLiteral(HALVIK_SOURCE_DIR) +
                                        u"/resources/config/cfgDEMO.xml"_s);
    // Sort keys are padded to two digits, a00 to a29, so they follow the loop's order.
    for (int i = 0; i < 30; ++i)
        addEntry(*z, u"a%1"_s.arg(i, 2, 10, QLatin1Char('0')), QString(), u"T"_s, kBook)
            .setHostName(u"NOWHERE"_s);
    main->ResultTree->ShowGrid();
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    // The sink is set up for the test's scope, so that the missing-profile message opens a dialog
    // that ModalWatcher can catch.
    TGuiMessageSink sink;
    bool rebuilt = false;
    ModalWatcher modal([&](QDialog *dialog) {
        // exchange lets only the first dialog rebuild the list into a single new entry. Every
        // dialog is rejected.
        if (!std::exchange(rebuilt, true)) {
            z->Clear();
            addEntry(*z, u"z"_s, QString(), u"Nouvelle"_s, kBook);
            main->ResultTree->ShowGrid();
        }
        dialog->reject();
    });
    // Selecting the last of the 30 rows on the record page raises the message. The list is rebuilt
    // while the message is open.
    tree()->setCurrentIndex(model()->index(29, 0));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(model()->rowCount(), 1);
    // Afterwards the list has one row, and the ISBD panel shows the new entry, not the row that
    // was clicked.
    EXPECT_EQ(PageWidget<QPlainTextEdit>(&list(), u"MISBD"_s)->toPlainText(), u"Nouvelle"_s);
}

TEST_F(RecordPanels, ASiteWithoutProfileIsToldAndLeftThere)
{
    z->Notice->CfgTable()->LoadFromFile(QStringLiteral(HALVIK_SOURCE_DIR) +
                                        u"/resources/config/cfgDEMO.xml"_s);
    record().cSite->setCurrentText(u"NOWHERE"_s);
    testsupport::RecordingMessageSink messages;
    // An unknown site produces a message and nothing more.
    main->cSite2Click();
    EXPECT_EQ(messages.messages(), QStringList{u"Site absent des profils : NOWHERE"_s});

    record().cSite->setCurrentText(u"DEMO"_s);
    main->cSite2Click();
    // A known site fills the first status panel with its host, database and port. It also sets the
    // MARC format, switches off the transform action and hides the language combo.
    EXPECT_EQ(main->StatusPanel(0), u"127.0.0.1/Default:9999"_s);
    EXPECT_EQ(z->Notice->FormatMarc, 1);
    EXPECT_FALSE(main->ui.aTransform->isEnabled());
    EXPECT_TRUE(record().cLang->isHidden());
}

TEST(CoverLoader, TakesOnlyWebAddressesAndImages)
{
    // Only http and https addresses pass, in any letter case. The file and ftp schemes, a
    // javascript address ending in ".jpg", and a bare file name are refused.
    for (const auto &[address, fetchable] : {std::pair{u"http://example.org/c.jpg"_s, true},
                                             {u"HTTPS://example.org/c.jpg"_s, true},
                                             {u"file:///home/me/c.jpg"_s, false},
                                             {u"ftp://example.org/c.jpg"_s, false},
                                             {u"javascript:alert('.jpg')"_s, false},
                                             {u"c.jpg"_s, false}}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(TCoverLoader::IsFetchable(address), fetchable);
    }
    const QByteArray png = pngBytes();
    // The test picture is 40 by 60 pixels. Decoding needs both an image content type and bytes
    // that really hold a picture.
    EXPECT_EQ(TCoverLoader::DecodeImage(png, "image/png").size(), QSize(40, 60));
    EXPECT_TRUE(TCoverLoader::DecodeImage(png, "text/html").isNull());
    EXPECT_TRUE(TCoverLoader::DecodeImage("<html>not a picture</html>", "image/jpeg").isNull());
}

TEST_F(RecordPanels, TheCoverOfTheCurrentEntryIsFetchedAndShown)
{
    const QByteArray png = pngBytes();
    // The server returns the picture only for /cover.jpg. Every other path gets an HTML page.
    HttpTestServer server([&](const HttpRequest &request) {
        if (request.path() == "/cover.jpg")
            return HttpReply::text(png, "image/png");
        return HttpReply::text("<html>no</html>", "text/html");
    });
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    const auto withCover = [](const QString &id, const QString &address) {
        return u"001 "_s + id + u"\r\n245 10 $a T\r\n856 4  $u "_s + address + u"\r\n"_s;
    };
    // Entry a points to the picture, b to the HTML answer, c to a file address, and d to an
    // address without ".jpg".
    addEntry(*z, u"a"_s, QString(), u"Image"_s, kBook,
             withCover(u"A"_s, server.baseUrl() + u"cover.jpg"_s));
    addEntry(*z, u"b"_s, QString(), u"Page"_s, kBook,
             withCover(u"B"_s, server.baseUrl() + u"page.jpg"_s));
    addEntry(*z, u"c"_s, QString(), u"Fichier"_s, kBook, withCover(u"C"_s, u"file:///tmp/c.jpg"_s));
    addEntry(*z, u"d"_s, QString(), u"Sans"_s, kBook,
             withCover(u"D"_s, server.baseUrl() + u"x.png"_s));
    main->ResultTree->ShowGrid();

    QLabel *image = PageWidget<QLabel>(&list(), u"IMG"_s);
    // The cover loads in the background, so the label is waited for until it shows.
    ASSERT_TRUE(waitUntil([&] { return !image->isHidden(); }));
    // The 60-pixel-high picture is shown 220 pixels high. The tooltip and the node's ImageURL both
    // hold the address.
    EXPECT_EQ(image->pixmap().height(), 220);
    EXPECT_EQ(image->toolTip(), server.baseUrl() + u"cover.jpg"_s);
    EXPECT_EQ(dataOf(current()).ImageURL, server.baseUrl() + u"cover.jpg"_s);

    // An answer that is no picture shows nothing.
    main->CurrentRecord->BNavClick(true);
    EXPECT_TRUE(image->isHidden());
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    // Events are processed before and after a short sleep, so a late reply would already have been
    // handled by the last check.
    QApplication::processEvents();
    QThread::msleep(100);
    QApplication::processEvents();
    EXPECT_TRUE(image->isHidden());

    // Neither a file nor an address without ".jpg" is asked.
    main->CurrentRecord->BNavClick(true);
    main->CurrentRecord->BNavClick(true);
    QThread::msleep(100);
    QApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(image->isHidden());
}

// The first part of a JSON text too long to be parsed for its display is laid
// out as the parser's indented writing lays out the whole, whatever its
// blanks, empty members and brackets or quotes inside strings.
TEST(RecordDisplay, TheStartOfALongJsonIsIndentedAsTheParsedTextIs)
{
    // The cases cover nested arrays and objects, spaces around tokens, empty members, a string
    // holding escaped quotes and brackets, and CRLF, tab and newline blanks.
    const QString cases[] = {
        u"{\"a\":[1,2],\"b\":{\"c\":null,\"d\":true}}"_s,
        u" [ { } , [ ] , { \"e\" : [ ] } , \"x\" ] "_s,
        u"{\"t\":\"a \\\"quoted\\\" {text} [with] brackets, colons: and commas\"}"_s,
        u"\r\n{\n\t\"n\": -15,\n\t\"deep\": [[[{\"k\": \"v\"}]]]\n}\n"_s,
    };
    for (const QString &json : cases) {
        SCOPED_TRACE(json.toStdString());
        JsonPathReader reader;
        ASSERT_TRUE(reader.parse(json));
        const QString whole = reader.indentedText();
        // With a limit above the full length, the result equals the parser's whole indented text.
        EXPECT_EQ(recorddisplay::IndentedJsonStart(json, whole.size() + 10), whole);
        // Asked for less, it gives at least that much of the same text.
        const QString part = recorddisplay::IndentedJsonStart(json, 12);
        EXPECT_GE(part.size(), 12);
        EXPECT_TRUE(whole.startsWith(part));
    }
}

TEST_F(RecordPanels, LeavingTheTextForAnotherTabLandsOnItWithTheHtmlUpToDate)
{
    addEntry(*z, u"a"_s, QString(), u"Le jardin"_s, kBook);
    main->ResultTree->ShowGrid();
    main->aSelectNoticeExecute();
    QTabBar *tabs = record().PRecord->tabBar();
    // For each of the JSON, XML and HTML tabs, the text tab is made current first and its memo is
    // changed.
    for (QWidget *chosen : {record().TabJSON, record().TabXML, record().TabHTML}) {
        SCOPED_TRACE(record().PRecord->tabText(record().PRecord->indexOf(chosen)).toStdString());
        tabs->setCurrentIndex(record().PRecord->indexOf(record().TText));
        const QString title = u"Titre vu depuis "_s + chosen->objectName();
        record().MemoX->setPlainText(u"245 10 $a "_s + title);
        // As a click on the tab does.
        tabs->setCurrentIndex(record().PRecord->indexOf(chosen));
        EXPECT_EQ(record().PRecord->currentWidget(), chosen);
        EXPECT_TRUE(record().browser->toPlainText().contains(title));
    }
}
