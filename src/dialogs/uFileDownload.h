#pragma once

// The configuration update on demand ("Mise à jour des fichiers de
// configuration"): the configuration download of the main search component,
// with each file's local and server date.

#include <QDialog>

#include "dialogs/IMainWindow.h"

#include "ui_uFileDownload.h"

class TfFileDownload : public QDialog
{
    Q_OBJECT

public:
    TfFileDownload(IMainWindow &mainWindow, const QString &source, const QString &destination,
                   QWidget *parent = nullptr);

    Ui::TfFileDownload ui;

    // "Go": runs the download; "ok" when it went through without an error.
    void GoClick();
    // The memo's lines into the grid: one row per line of dates after the
    // header (lines without a TAB are passed over), and the current file.
    void ShowMemo(const QStringList &memo);

private:
    IMainWindow &fMainWindow;
};
