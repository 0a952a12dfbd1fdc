#pragma once

// The small window shown, without modality, while the duplicate check runs.

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uWait.h"

class TfWait : public QDialog
{
    Q_OBJECT

public:
    explicit TfWait(QWidget *parent = nullptr);

private:
    friend struct TestAccess;
    Ui::TfWait ui;
};
