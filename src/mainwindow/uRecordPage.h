#pragma once

// The page "Notice - HTML" of the main window: the current record converted to the
// local format, as HTML, MARC text, JSON and MARCXML, with its site, language and
// country boxes and the authority panel.
// The main window reaches the controls through ui.

#include <QWidget>

#include "ui_uRecordPage.h"

class TRecordPage : public QWidget
{
    Q_OBJECT

public:
    explicit TRecordPage(QWidget *parent = nullptr);

    Ui::TRecordPage ui;
};
