#pragma once

// The about window: the version, and the program's web site as a link that
// opens in the default browser.

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uAbout.h"

class TfAbout : public QDialog
{
    Q_OBJECT

public:
    // webSite: the web site of the installation's settings; no link when empty.
    explicit TfAbout(const QString &webSite, QWidget *parent = nullptr);

    // The address a link label's text opens: "http://" in front when the
    // text holds neither "http://" nor "https://".
    static QString LinkAddress(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TfAbout ui;
};
