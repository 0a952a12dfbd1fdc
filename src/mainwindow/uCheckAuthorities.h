#pragma once

// The web authority check window; created at start and reused.
// Its controls come with the commands that use it.

#include <QDialog>

#include "ui_uCheckAuthorities.h"

class TFCheckAuthorities : public QDialog
{
    Q_OBJECT

public:
    explicit TFCheckAuthorities(QWidget *parent = nullptr);

    Ui::TFCheckAuthorities ui;
};

extern TFCheckAuthorities *FCheckAuthorities;
