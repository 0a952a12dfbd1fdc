#pragma once

// The address prompt of the "Surf" command: an address, and whether a
// MARCXML answer is to be fetched into the record views. Created at start
// and reused, so that both keep their values from one use to the next.
// Closing it by any means hands them to the caller.

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uBrowse.h"

class TfBrowse : public QDialog
{
    Q_OBJECT

public:
    explicit TfBrowse(QWidget *parent = nullptr);

    // The address typed, and whether its MARCXML answer is to be fetched
    // into the record views (else the desktop's browser opens it).
    QString Address() const;
    bool FetchIntoRecord() const;

    // "Go", and Enter in the address: the prompt closes.
    void BSurfClick();

private:
    friend struct TestAccess;
    Ui::TfBrowse ui;
};
