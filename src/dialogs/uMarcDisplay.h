#pragma once

// A file's records shown as MARC text, in a fixed-width font, instead of
// being imported; the text can be saved. The export's "Source (XML)" shows
// its text here too.

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uMarcDisplay.h"

class TFMarcDisplay : public QDialog
{
    Q_OBJECT

public:
    explicit TFMarcDisplay(QWidget *parent = nullptr);

    // The text shown.
    void SetText(const QString &text);

    // "Sauver": the text into a file chosen by the cataloguer, as UTF-8.
    void BSaveClick();
    // Writes the text to the file; false, with the reason, when it cannot.
    bool SaveTo(const QString &fileName, QString *why = nullptr) const;

private:
    friend struct TestAccess;
    Ui::TFMarcDisplay ui;
};
