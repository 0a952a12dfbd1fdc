#pragma once

// The address prompt of the "Surf" command: an address, and whether a
// MARCXML answer is to be fetched into the record views. Created at start
// and reused, so that both keep their values from one use to the next.
// Closing it by any means hands them to the caller.

#include <QDialog>

#include "ui_uBrowse.h"

class TfBrowse : public QDialog
{
    Q_OBJECT

public:
    explicit TfBrowse(QWidget *parent = nullptr);

    Ui::TfBrowse ui;

    // "Go", and Enter in the address: the prompt closes.
    void BSurfClick();
};

extern TfBrowse *fBrowse;
