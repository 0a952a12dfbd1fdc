#pragma once

// The import dialog of record files; created at start and reused.
// Its controls come with the commands that use it.

#include <QDialog>

#include "ui_uImportDlg.h"

class TfImportDLG : public QDialog
{
    Q_OBJECT

public:
    explicit TfImportDLG(QWidget *parent = nullptr);

    Ui::TfImportDLG ui;
};

extern TfImportDLG *fImportDLG;
