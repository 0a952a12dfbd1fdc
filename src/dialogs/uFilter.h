#pragma once

// The sort and filter window of the result list; created at start and reused.
// Its controls come with the commands that use it.

#include <QDialog>

#include "ui_uFilter.h"

class TfFilter : public QDialog
{
    Q_OBJECT

public:
    explicit TfFilter(QWidget *parent = nullptr);

    Ui::TfFilter ui;
};

extern TfFilter *fFilter;
