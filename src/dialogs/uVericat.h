#pragma once

// The validation window of the outside validator; created at start and reused.
// Its controls come with the commands that use it.

#include <QDialog>

#include "ui_uVericat.h"

class TFVericat : public QDialog
{
    Q_OBJECT

public:
    explicit TFVericat(QWidget *parent = nullptr);

    Ui::TFVericat ui;
};

extern TFVericat *FVericat;
