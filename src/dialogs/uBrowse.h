#pragma once

// The address prompt of the browse command; created at start and reused.
// Its controls come with the commands that use it.

#include <QDialog>

#include "ui_uBrowse.h"

class TfBrowse : public QDialog
{
    Q_OBJECT

public:
    explicit TfBrowse(QWidget *parent = nullptr);

    Ui::TfBrowse ui;
};

extern TfBrowse *fBrowse;
