#pragma once

// The record filter (facets) window of the result list; created at start and reused.
// Its controls come with the commands that use it.

#include <QDialog>

#include "ui_uFilterRecord.h"

class TfFilterRecord : public QDialog
{
    Q_OBJECT

public:
    explicit TfFilterRecord(QWidget *parent = nullptr);

    Ui::TfFilterRecord ui;
};

extern TfFilterRecord *fFilterRecord;
