#pragma once

// The chooser of the script export: the sentences of the rules ("Code") or
// the script's table ("Table").

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uExportBy.h"

class TfExportBy : public QDialog
{
    Q_OBJECT

public:
    explicit TfExportBy(QWidget *parent = nullptr);

    // 0 code, 1 table.
    int ExportType() const;

private:
    friend struct TestAccess;
    Ui::TfExportBy ui;
};
