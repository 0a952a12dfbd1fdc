#pragma once

// The find window of a memo: a text looked for from the memo's cursor, down
// or up, as a whole word or not, with its case or not. It stays open beside
// the memo; a match is selected in the memo, a miss is said in the window.

#include <QDialog>

#include "ui_uFindDLG.h"

class QPlainTextEdit;

class TfFindDLG : public QDialog
{
    Q_OBJECT

public:
    explicit TfFindDLG(QPlainTextEdit *memo, QWidget *parent = nullptr);

    Ui::TfFindDLG ui;

    // The text looked for, e.g. the value of a node the cataloguer selected.
    void SetFindText(const QString &text);
    // "Suivant": the next match from the memo's cursor in the chosen
    // direction; true when one was found and selected.
    bool FindNext();

private:
    QString Text(const QString &id, const QString &fallback) const;

    QPlainTextEdit *m_memo;
};
