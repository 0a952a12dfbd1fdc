#pragma once

// The book-data lookup window; created at start and reused.
// Its controls come with the commands that use it.

#include <QDialog>

#include "ui_uGoogle.h"

class TFGoogle : public QDialog
{
    Q_OBJECT

public:
    explicit TFGoogle(QWidget *parent = nullptr);

    Ui::TFGoogle ui;
};

extern TFGoogle *FGoogle;
