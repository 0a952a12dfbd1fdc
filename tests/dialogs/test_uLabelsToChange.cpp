// The label-change editor: the lines it builds and reads, and its window
// driven as the administrator does.

#include "DialogTest.h"

#include "dialogs/uLabelsToChange.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using testsupport::RecordingMessageSink;

namespace {

// The line that the first test traces, read part by part: old tag 245, first indicator 1, an empty
// second indicator written as a space, then "=", new tag 246 with indicators "#" and "#", then "*"
// before the pairs, "%" before the delete codes and "@" before the dollar codes.
const QString kLine245 = u"245 1 =246 ##*a=b%x@gx"_s;

// Answers the confirmation box when it comes.
void answerConfirmation(QMessageBox::StandardButton answer, QString *asked = nullptr)
{
    // A zero-delay single shot runs only when an event loop turns, and the modal box's own loop
    // does that. So this must be called before the click that opens the box, and the lambda then
    // finds the box as the active modal widget.
    QTimer::singleShot(0, [answer, asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The caller's string, when one is given, gets a copy of the box's text for the test to
        // check.
        if (asked)
            *asked = box->text();
        box->button(answer)->click();
    });
}

class LabelEditor : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Connected after the editor is built, so only changes made by the tests are recorded;
        // each emission is stored as the whole list joined with "|", which gives one entry per
        // change.
        QObject::connect(&editor, &TfLabelsToChange::LinesChanged,
                         [this](const QStringList &lines) { written.append(lines.join(u'|')); });
    }

    // Sets every input field in one call; pairs and deletes go into multi-line memos, one entry
    // per line, and the new indicators are left as they are.
    void fill(const QString &oldTag, const QString &oldI1, const QString &oldI2,
              const QString &newTag, const QString &pairs, const QString &deletes,
              const QString &dollars)
    {
        TestAccess::Ui(editor).eOldTag->setText(oldTag);
        TestAccess::Ui(editor).eOldI1->setText(oldI1);
        TestAccess::Ui(editor).eOldI2->setText(oldI2);
        TestAccess::Ui(editor).eNewTag->setText(newTag);
        TestAccess::Ui(editor).mPairs->setPlainText(pairs);
        TestAccess::Ui(editor).mDelete->setPlainText(deletes);
        TestAccess::Ui(editor).eDollars->setText(dollars);
    }

    void selectLine(int row)
    {
        QListWidgetItem *item = TestAccess::Ui(editor).LBLines->item(row);
        TestAccess::Ui(editor).LBLines->setCurrentItem(item);
        // setCurrentItem alone emits no itemClicked, and the editor loads its fields on that
        // signal, so the click is emitted by hand.
        Q_EMIT TestAccess::Ui(editor).LBLines->itemClicked(item);
    }

    // Two rules, the second after an "&" as hand-made columns have them.
    TfLabelsToChange editor{u"100 ##=700 ##*%@\r\n600 #0=650 #7*%9@&700 1 =710 # *%@"_s};
    QStringList written;
};

} // namespace

TEST(LabelLine, IsBuiltAndReadPartByPart)
{
    const struct
    {
        TLabelChange change;
        QString line;
    } cases[] = {
        {{u"245"_s, u"1"_s, u""_s, u"246"_s, u"#"_s, u"#"_s, {u"a=b"_s}, u"x"_s, u"gx"_s},
         kLine245},
        // No pairs: "*" directly followed by "%".
        {{u"650"_s, u"#"_s, u"#"_s, u"600"_s, u""_s, u""_s, {}, u""_s, u""_s},
         u"650 ##=600   *%@"_s},
        {{u"100"_s, u""_s, u""_s, u"700"_s, u"1"_s, u"#"_s, {u"a=b"_s, u"x=9"_s}, u"xy"_s, u""_s},
         u"100   =700 1#*a=b,x=9%xy@"_s},
    };
    // Each case is checked both ways, so building a line and reading it back returns the same
    // change.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(TfLabelsToChange::LabelLine(c.change), c.line);
        EXPECT_EQ(TfLabelsToChange::ReadLabelLine(c.line), c.change);
    }
    // Parts read up to the next mark; a line missing marks gives empty parts.
    const TLabelChange bare = TfLabelsToChange::ReadLabelLine(u"245 ##=246 ##*a=b"_s);
    // This line stops after the pairs, so "%" and "@" are never found and both code lists come
    // back empty.
    EXPECT_EQ(bare.pairs, QStringList{u"a=b"_s});
    EXPECT_TRUE(bare.deleteCodes.isEmpty());
    EXPECT_TRUE(bare.dollarCodes.isEmpty());
}

TEST_F(LabelEditor, ShowsTheColumnAsTheRulesAreRead)
{
    // The constructor's text is split on CRLF and on "&" into three lines. With no field filled,
    // Add and Modify start disabled, and the new indicators start as "#".
    EXPECT_EQ(editor.Lines(),
              (QStringList{u"100 ##=700 ##*%@"_s, u"600 #0=650 #7*%9@"_s, u"700 1 =710 # *%@"_s}));
    EXPECT_FALSE(TestAccess::Ui(editor).bAdd->isEnabled());
    EXPECT_FALSE(TestAccess::Ui(editor).bModify->isEnabled());
    EXPECT_EQ(TestAccess::Ui(editor).eNewI1->text(), u"#"_s);
    EXPECT_EQ(TestAccess::Ui(editor).eNewI2->text(), u"#"_s);
}

TEST_F(LabelEditor, AddsTheLineTheFieldsDescribe)
{
    editor.show();
    fill(u"245"_s, u"1"_s, u""_s, u"246"_s, u"a=b\n"_s, u"x"_s, u"gx"_s);
    // Add becomes enabled once the fields are filled. The trailing newline in the pairs memo adds
    // no empty pair, as the written line equals kLine245.
    EXPECT_TRUE(TestAccess::Ui(editor).bAdd->isEnabled());
    saveScreenshot(&editor, u"labels-to-change"_s);
    TestAccess::Ui(editor).bAdd->click();
    ASSERT_EQ(written.size(), 1);
    // The new line is appended after the three loaded ones, so the recorded list ends with it.
    EXPECT_TRUE(written.last().endsWith(u'|' + kLine245));
    // The fields start again.
    EXPECT_TRUE(TestAccess::Ui(editor).eOldTag->text().isEmpty());
    // After an add, the new indicators go back to "#" and Add is disabled again until new tags are
    // typed.
    EXPECT_EQ(TestAccess::Ui(editor).eNewI1->text(), u"#"_s);
    EXPECT_FALSE(TestAccess::Ui(editor).bAdd->isEnabled());
}

TEST_F(LabelEditor, RefusesTagsThatAreNotThreeCharacters)
{
    const struct
    {
        QString oldTag, newTag, message;
    } cases[] = {
        {u"245"_s, u""_s, u"Les 2 étiquettes doivent avoir une valeur"_s},
        {u"24"_s, u"246"_s, u"Une étiquette a trois caractères"_s},
        {u"245"_s, u" 46"_s, u"Une étiquette a trois caractères"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.oldTag + u'/' + c.newTag).toStdString());
        // A fresh sink for each case, so each case sees only its own message. An empty new tag
        // gives the two-tag message, and " 46" gives the three-character one, so a blank does not
        // count as a character of a tag.
        RecordingMessageSink sink;
        fill(c.oldTag, QString(), QString(), c.newTag, QString(), QString(), QString());
        TestAccess::Ui(editor).bAdd->click();
        EXPECT_EQ(sink.messages(), QStringList{c.message});
        EXPECT_TRUE(written.isEmpty());
        // A refused add changes nothing: no signal and still three lines.
        EXPECT_EQ(editor.Lines().size(), 3);
    }
    // The fields take no more than a tag and an indicator.
    TestAccess::Ui(editor).eOldTag->setText(u"2456"_s);
    TestAccess::Ui(editor).eOldI1->setText(u"12"_s);
    // QLineEdit::setText truncates to the edit's maximum length, so these fields hold at most
    // three and one characters.
    EXPECT_EQ(TestAccess::Ui(editor).eOldTag->text(), u"245"_s);
    EXPECT_EQ(TestAccess::Ui(editor).eOldI1->text(), u"1"_s);
}

TEST_F(LabelEditor, ALineSavedUnchangedThroughModifyStaysTheSame)
{
    fill(u"245"_s, u"1"_s, u""_s, u"246"_s, u"a=b"_s, u"x"_s, u"gx"_s);
    TestAccess::Ui(editor).bAdd->click();
    // Row 3 is the line just added. Selecting it loads its parts back into the fields, the empty
    // second indicator as empty text, and switches the editor from adding to modifying.
    selectLine(3);
    EXPECT_EQ(TestAccess::Ui(editor).eOldTag->text(), u"245"_s);
    EXPECT_EQ(TestAccess::Ui(editor).eOldI1->text(), u"1"_s);
    EXPECT_EQ(TestAccess::Ui(editor).eOldI2->text(), QString());
    EXPECT_EQ(TestAccess::Ui(editor).eNewI1->text(), u"#"_s);
    EXPECT_EQ(TestAccess::Ui(editor).mPairs->toPlainText(), u"a=b"_s);
    EXPECT_EQ(TestAccess::Ui(editor).mDelete->toPlainText(), u"x"_s);
    EXPECT_EQ(TestAccess::Ui(editor).eDollars->text(), u"gx"_s);
    EXPECT_TRUE(TestAccess::Ui(editor).bModify->isEnabled());
    EXPECT_FALSE(TestAccess::Ui(editor).bAdd->isEnabled());

    QString asked;
    answerConfirmation(QMessageBox::Yes, &asked);
    TestAccess::Ui(editor).bModify->click();
    // Modifying a line whose old tag is already listed asks first; the text has a no-break space
    // before the period.
    EXPECT_EQ(asked, u"Cette zone existe déjà\u00A0. Modifier?"_s);
    EXPECT_EQ(editor.Lines().value(3), kLine245);
    EXPECT_EQ(written.size(), 2);
    // Saving the unchanged line still emits, with a list equal to the one after the add.
    EXPECT_EQ(written.last(), written.first());

    // Changed, then refused: the list stays.
    selectLine(0);
    TestAccess::Ui(editor).eNewTag->setText(u"710"_s);
    // After "No" the fields still hold 710, so the next click asks again and, on "Yes", saves
    // without reselecting the line.
    answerConfirmation(QMessageBox::No);
    TestAccess::Ui(editor).bModify->click();
    EXPECT_EQ(editor.Lines().value(0), u"100 ##=700 ##*%@"_s);
    EXPECT_EQ(written.size(), 2);

    // Accepted: one line changes, and the others keep their order.
    answerConfirmation(QMessageBox::Yes);
    TestAccess::Ui(editor).bModify->click();
    EXPECT_EQ(editor.Lines(), (QStringList{u"100 ##=710 ##*%@"_s, u"600 #0=650 #7*%9@"_s,
                                           u"700 1 =710 # *%@"_s, kLine245}));
}

TEST_F(LabelEditor, DeletesAndClosingKeepsALineBeingChanged)
{
    selectLine(1);
    // Deleting row 1 emits at once with no confirmation, and the other lines keep their order.
    TestAccess::Ui(editor).bDelete->click();
    EXPECT_EQ(written, QStringList{u"100 ##=700 ##*%@|700 1 =710 # *%@"_s});

    editor.show();
    selectLine(0);
    TestAccess::Ui(editor).mDelete->setPlainText(u"z\nw"_s);
    // Closing with edited fields for a selected line asks whether to save them; the two memo lines
    // of delete codes are joined with no separator, giving "zw".
    answerConfirmation(QMessageBox::Yes);
    editor.close();
    EXPECT_EQ(editor.Lines().value(0), u"100 ##=700 ##*%zw@"_s);
    EXPECT_EQ(written.size(), 2);
}
