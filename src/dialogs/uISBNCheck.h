#pragma once

// The ISBN checker: ISBNs typed or pasted one a line, or taken from the 020
// fields of the result list, checked; the ones that fail are listed with
// their line number. Shown modally by the main window and freed after.

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uISBNCheck.h"

class IMainWindow;

class TFISBN : public QDialog
{
    Q_OBJECT

public:
    explicit TFISBN(IMainWindow &mainWindow, QWidget *parent = nullptr);

    // M1 filled with the ISBNs of the result list's entries, in list order.
    void BGetFromResultClick();
    // Checks the lines of M1; M2 lists the invalid ones.
    void bApplyClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TFISBN ui;
    IMainWindow &fMainWindow;
};
