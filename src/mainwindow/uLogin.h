#pragma once

// The login window of a terminal-server session: asks once for the user
// name, which names the user's record file. It cannot be closed while the
// name is empty.

#include <QDialog>

#include "ui_uLogin.h"

class TFLogin : public QDialog
{
    Q_OBJECT

public:
    explicit TFLogin(QWidget *parent = nullptr);

    Ui::TFLogin ui;

    void done(int result) override;
};
