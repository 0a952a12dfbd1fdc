#pragma once

// The page "Liste" of the main window: the result tree and, beside it, the
// current entry as a field grid, its ISBD text and its cover.
// The main window reaches the controls through ui.

#include <QWidget>

#include "ui_uResultPage.h"

class TResultPage : public QWidget
{
    Q_OBJECT

public:
    explicit TResultPage(QWidget *parent = nullptr);

    Ui::TResultPage ui;
};
