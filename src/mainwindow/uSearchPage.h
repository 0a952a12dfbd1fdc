#pragma once

// The page "Z39.50 / SRU" of the main window: the Z39.50, SRU and OAI-PMH search
// pages with their terms, sites and options.
// The main window reaches the controls through ui.

#include <QWidget>

#include "ui_uSearchPage.h"

class TSearchPage : public QWidget
{
    Q_OBJECT

public:
    explicit TSearchPage(QWidget *parent = nullptr);

    Ui::TSearchPage ui;
};
