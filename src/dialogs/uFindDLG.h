#pragma once

// The find window of a memo: a text looked for from the memo's cursor, down
// or up, as a whole word or not, with its case or not. It stays open beside
// the memo; a match is selected in the memo, a miss is said in the window.

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uFindDLG.h"

class QPlainTextEdit;

class TfFindDLG : public QDialog
{
    Q_OBJECT

public:
    explicit TfFindDLG(QPlainTextEdit *memo, QWidget *parent = nullptr);

    // The text looked for, e.g. the value of a node the cataloguer selected.
    void SetFindText(const QString &text);
    // The text to find takes the focus, selected whole.
    void FocusFindText();
    // "Suivant": the next match from the memo's cursor in the chosen
    // direction; true when one was found and selected.
    bool FindNext();

private:
    friend struct TestAccess;
    Ui::TfFindDLG ui;
    QString Text(const QString &id, const QString &fallback) const;

    QPlainTextEdit *m_memo;
};
