#pragma once

// The list of source tags of the headings window, one a line.

#include <QDialog>

#include "ui_uTagsToRetrieve.h"

class TfTagsToRetrieve : public QDialog
{
    Q_OBJECT

public:
    explicit TfTagsToRetrieve(QWidget *parent = nullptr);

    Ui::TfTagsToRetrieve ui;
};
