#pragma once

// The record filter (facets) window of the result list; created at start and reused.
// Its facet lists are filled by the result tree; what is here is their reset.

#include <QDialog>

#include "dialogs/IMainWindow.h"

#include "ui_uFilterRecord.h"

class TfFilterRecord : public QDialog
{
    Q_OBJECT

public:
    explicit TfFilterRecord(IMainWindow &mainWindow, QWidget *parent = nullptr);

    Ui::TfFilterRecord ui;

    // Each facet list back to one empty item, chosen; the text to look for
    // emptied; the SRU page's sort back to its first order. The entries'
    // visibility is not changed.
    void ResetRecordFilter();

private:
    IMainWindow &fMainWindow;
};

extern TfFilterRecord *fFilterRecord;
