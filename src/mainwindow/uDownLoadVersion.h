#pragma once

// The update window: a newer version is on the program's web site. A
// double-click on the address opens the download page, on "Historique de
// versions" the version history, both in the default browser.

#include <QDialog>
#include <QUrl>

#include "gui/TestAccess.h"
#include "ui_uDownLoadVersion.h"

class TFUpdateVersion : public QDialog
{
    Q_OBJECT

public:
    // versionFolder: the address of the web site's version folder, which is
    // also the download page.
    TFUpdateVersion(const QString &version, const QUrl &versionFolder, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TFUpdateVersion ui;
    QUrl m_folder;
};
