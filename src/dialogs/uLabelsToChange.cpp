/*
 * Edits a profile column's label-change lines through a form instead of as text. The list starts
 * from ProfileColumnLines(column); a click on a line parses it with ReadLabelLine into the fields,
 * and Add, Modify and Delete change the list. After each change WriteBack emits every line and
 * empties the form. LabelLine and ReadLabelLine mirror each other at fixed positions: the old tag
 * at 0–2, its indicators at 4 and 5, "=" at 6, the new tag at 7–9, its indicators at 11 and 12,
 * then the "*", "%" and "@" sections.
 */
#include "dialogs/uLabelsToChange.h"

#include "gui/LanguageDispatcher.h"
#include "platform/MessageSink.h"
#include "record/uVikNotice.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {

const QString kLabelsWindow = u"TfLabelsToChange"_s;
// ReadLabelLine's fixed offsets only hold when both tags have exactly this length.
constexpr qsizetype kTagLength = 3;

QString indicatorText(const QString &entry)
{
    // Keeps each indicator one character wide so the line's positions hold: empty becomes a blank,
    // and "ab" writes only "a".
    return entry.isEmpty() ? u" "_s : entry.left(1);
}

QString indicatorEntry(const QString &line, qsizetype at)
{
    // The inverse of indicatorText: a blank, or a position past the line's end, reads back as
    // empty.
    const QString c = line.mid(at, 1);
    return c == u" "_s ? QString() : c;
}

// The part of a line from a mark to the next of the marks after it.
QString section(const QString &line, qsizetype from, std::initializer_list<qsizetype> ends)
{
    // A missing mark (indexOf gave -1) yields nothing. The section ends at the nearest later mark;
    // marks that are absent or lie before from are ignored. In "245 1 =246 ##*a=b%x@gx", "*" is at
    // 13 and "%" at 17, so mid(14, 3) gives "a=b".
    if (from < 0)
        return {};
    qsizetype end = line.size();
    for (qsizetype e : ends)
        if (e > from && e < end)
            end = e;
    return line.mid(from + 1, end - from - 1);
}

QStringList nonBlankLines(const QString &text)
{
    // Each line is trimmed and blank lines are dropped, so stray newlines in a memo add no empty
    // renames or codes.
    QStringList lines;
    for (const QString &line : text.split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

} // namespace

TfLabelsToChange::TfLabelsToChange(const QString &column, QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, kLabelsWindow);
    ui.LBLines->addItems(ProfileColumnLines(column));
    connect(ui.bAdd, &QPushButton::clicked, this, &TfLabelsToChange::AddClick);
    connect(ui.bModify, &QPushButton::clicked, this, &TfLabelsToChange::ModifyClick);
    connect(ui.bDelete, &QPushButton::clicked, this, &TfLabelsToChange::DeleteClick);
    connect(ui.bCancel, &QPushButton::clicked, this, &TfLabelsToChange::ResetFields);
    connect(ui.bClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui.LBLines, &QListWidget::itemClicked, this, &TfLabelsToChange::LineClick);
    // Add depends on the old tag, so the buttons are re-checked on each keystroke there.
    connect(ui.eOldTag, &QLineEdit::textChanged, this, &TfLabelsToChange::UpdateButtons);
    ResetFields();
}

QString TfLabelsToChange::Text(const QString &id, const QString &fallback) const
{
    // Falls back to the built-in French text when the dispatcher has none for this id.
    const QString text = TLanguageDispatcher::Instance().Text(kLabelsWindow, id);
    return text.isEmpty() ? fallback : text;
}

QString TfLabelsToChange::LabelLine(const TLabelChange &change)
{
    // Example: old tag "245", indicators "1" and empty, new tag "246" with "#" and "#", pairs
    // {"a=b"}, delete "x", dollars "gx" give "245 1 =246 ##*a=b%x@gx".
    return change.oldTag + u' ' + indicatorText(change.oldI1) + indicatorText(change.oldI2) + u'=' +
           change.newTag + u' ' + indicatorText(change.newI1) + indicatorText(change.newI2) + u'*' +
           change.pairs.join(u',') + u'%' + change.deleteCodes + u'@' + change.dollarCodes;
}

TLabelChange TfLabelsToChange::ReadLabelLine(const QString &line)
{
    TLabelChange change;
    // Fixed positions; only lines whose tags passed TagsAreValid keep them aligned.
    change.oldTag = line.mid(0, 3);
    change.oldI1 = indicatorEntry(line, 4);
    change.oldI2 = indicatorEntry(line, 5);
    change.newTag = line.mid(7, 3);
    change.newI1 = indicatorEntry(line, 11);
    change.newI2 = indicatorEntry(line, 12);
    // Only the first occurrence of each mark counts; renames are comma-separated and empty ones
    // are skipped.
    const qsizetype star = line.indexOf(u'*');
    const qsizetype percent = line.indexOf(u'%');
    const qsizetype at = line.indexOf(u'@');
    change.pairs = section(line, star, {percent, at}).split(u',', Qt::SkipEmptyParts);
    change.deleteCodes = section(line, percent, {at});
    change.dollarCodes = section(line, at, {});
    return change;
}

TLabelChange TfLabelsToChange::FieldsChange() const
{
    TLabelChange change;
    change.oldTag = ui.eOldTag->text().trimmed();
    change.oldI1 = ui.eOldI1->text();
    change.oldI2 = ui.eOldI2->text();
    change.newTag = ui.eNewTag->text().trimmed();
    change.newI1 = ui.eNewI1->text();
    change.newI2 = ui.eNewI2->text();
    change.pairs = nonBlankLines(ui.mPairs->toPlainText());
    // The delete memo holds one code per line; the lines are concatenated, so "x" and "y" become
    // "xy".
    change.deleteCodes = nonBlankLines(ui.mDelete->toPlainText()).join(QString());
    change.dollarCodes = ui.eDollars->text().trimmed();
    return change;
}

bool TfLabelsToChange::TagsAreValid()
{
    const TLabelChange change = FieldsChange();
    if (change.oldTag.isEmpty() || change.newTag.isEmpty()) {
        ShowMessage(Text(u"IDS_1"_s, u"Les 2 étiquettes doivent avoir une valeur"_s));
        return false;
    }
    // A shorter tag would shift every later part of the line.
    if (change.oldTag.size() != kTagLength || change.newTag.size() != kTagLength) {
        ShowMessage(Text(u"IDS_2"_s, u"Une étiquette a trois caractères"_s));
        return false;
    }
    return true;
}

void TfLabelsToChange::AddClick()
{
    if (!TagsAreValid())
        return;
    // There is no check against the existing lines, so an identical change is added as another
    // line.
    ui.LBLines->addItem(LabelLine(FieldsChange()));
    WriteBack();
}

void TfLabelsToChange::ModifyClick()
{
    QListWidgetItem *selected = ui.LBLines->currentItem();
    // Needs a selected line and valid tags; answering No leaves both the list and the fields
    // unchanged.
    if (!selected || !TagsAreValid())
        return;
    QMessageBox ask(QMessageBox::Question, windowTitle(),
                    Text(u"IDS_0"_s, u"Cette zone existe déjà\u00A0. Modifier?"_s),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName(u"ModifyLabelLine"_s);
    if (ask.exec() != QMessageBox::Yes)
        return;
    selected->setText(LabelLine(FieldsChange()));
    WriteBack();
}

void TfLabelsToChange::DeleteClick()
{
    if (QListWidgetItem *selected = ui.LBLines->currentItem()) {
        delete selected;
        WriteBack();
    }
}

void TfLabelsToChange::LineClick()
{
    const QListWidgetItem *selected = ui.LBLines->currentItem();
    if (!selected)
        return;
    const TLabelChange change = ReadLabelLine(selected->text());
    ui.eOldTag->setText(change.oldTag);
    ui.eOldI1->setText(change.oldI1);
    ui.eOldI2->setText(change.oldI2);
    ui.eNewTag->setText(change.newTag);
    ui.eNewI1->setText(change.newI1);
    ui.eNewI2->setText(change.newI2);
    ui.mPairs->setPlainText(change.pairs.join(u'\n'));
    // Splitting on an empty string gives single characters, so "xy" is shown as one code per line,
    // the form FieldsChange joins back.
    ui.mDelete->setPlainText(change.deleteCodes.split(QString(), Qt::SkipEmptyParts).join(u'\n'));
    ui.eDollars->setText(change.dollarCodes);
    UpdateButtons();
}

void TfLabelsToChange::ResetFields()
{
    // With no current line, Add can be enabled again and Modify and Delete are disabled.
    ui.LBLines->setCurrentItem(nullptr);
    ui.LBLines->clearSelection();
    for (QLineEdit *field : {ui.eOldTag, ui.eOldI1, ui.eOldI2, ui.eNewTag, ui.eDollars})
        field->clear();
    // New indicators start as "#" rather than empty.
    ui.eNewI1->setText(u"#"_s);
    ui.eNewI2->setText(u"#"_s);
    ui.mPairs->clear();
    ui.mDelete->clear();
    UpdateButtons();
}

void TfLabelsToChange::UpdateButtons()
{
    const bool lineSelected = ui.LBLines->currentItem() != nullptr;
    // Add is offered only while no line is selected, so a selected line is changed through Modify
    // and is not duplicated.
    ui.bAdd->setEnabled(!lineSelected && !ui.eOldTag->text().trimmed().isEmpty());
    ui.bModify->setEnabled(lineSelected);
    ui.bDelete->setEnabled(lineSelected);
}

QStringList TfLabelsToChange::Lines() const
{
    QStringList lines;
    for (int i = 0; i < ui.LBLines->count(); ++i)
        lines << ui.LBLines->item(i)->text();
    return lines;
}

void TfLabelsToChange::WriteBack()
{
    // The whole list is sent, then the form is cleared, which also drops the selection.
    Q_EMIT LinesChanged(Lines());
    ResetFields();
}

void TfLabelsToChange::done(int result)
{
    // A line being changed is not lost by closing the window.
    if (ui.bModify->isEnabled())
        ModifyClick();
    QDialog::done(result);
}
