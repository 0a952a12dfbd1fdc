/*
 * Searches a QPlainTextEdit handed in by the caller. FindNext builds QTextDocument flags from the
 * direction, whole-word and case options, then calls the memo's find, which starts at the memo's
 * cursor and selects the match. A miss is reported in the window's label with a translated
 * message.
 */
#include "dialogs/uFindDLG.h"

#include "gui/LanguageDispatcher.h"

#include <QPlainTextEdit>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

const QString kFindWindow = u"TfFindDLG"_s;

} // namespace

TfFindDLG::TfFindDLG(QPlainTextEdit *memo, QWidget *parent)
    : QDialog(parent)
    , m_memo(memo)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, kFindWindow);
    connect(ui.BFindNext, &QPushButton::clicked, this, &TfFindDLG::FindNext);
    connect(ui.BClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui.eFind, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The button is enabled only while there is text, and any edit clears the previous miss
        // message.
        ui.BFindNext->setEnabled(!text.isEmpty());
        ui.LMessage->clear();
    });
}

QString TfFindDLG::Text(const QString &id, const QString &fallback) const
{
    const QString text = TLanguageDispatcher::Instance().Text(kFindWindow, id);
    // Falls back to the built-in text when the language file has no entry for the id.
    return text.isEmpty() ? fallback : text;
}

void TfFindDLG::SetFindText(const QString &text)
{
    ui.eFind->setText(text);
}

bool TfFindDLG::FindNext()
{
    const QString text = ui.eFind->text();
    if (text.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    // Up searches backward from the cursor. The memo's find does not wrap, so reaching either end
    // counts as a miss.
    if (ui.rUp->isChecked())
        flags |= QTextDocument::FindBackward;
    if (ui.cWholeWord->isChecked())
        flags |= QTextDocument::FindWholeWords;
    if (ui.cMatchCase->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    // The memo keeps the match selected when the window has the focus.
    if (m_memo->find(text, flags)) {
        ui.LMessage->clear();
        return true;
    }
    // %1 takes the searched text: "abc" gives "Texte introuvable : abc".
    ui.LMessage->setText(Text(u"IDS_1"_s, u"Texte introuvable : %1"_s).arg(text));
    return false;
}

void TfFindDLG::FocusFindText()
{
    ui.eFind->setFocus();
    ui.eFind->selectAll();
}
