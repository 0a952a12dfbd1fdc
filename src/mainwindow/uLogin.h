#pragma once

// The login window of a terminal-server session: asks once for the user
// name, which names the user's record file. It cannot be closed while the
// name is empty.

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uLogin.h"

class TFLogin : public QDialog
{
    Q_OBJECT

public:
    explicit TFLogin(QWidget *parent = nullptr);

    // The user name typed.
    QString UserName() const;

    void done(int result) override;

private:
    friend struct TestAccess;
    Ui::TFLogin ui;
};
