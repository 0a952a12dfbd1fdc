#pragma once

// The configuration update on demand ("Mise à jour des fichiers de
// configuration"): the configuration download of the main search component,
// with each file's local and server date. The download runs on a worker:
// each line shows as it comes, and the window cannot be closed before the
// download's end.

#include <QDialog>

#include "dialogs/IMainWindow.h"
#include "search/WindowConfigDownload.h"

#include "gui/TestAccess.h"
#include "ui_uFileDownload.h"

class TfFileDownload : public QDialog
{
    Q_OBJECT

public:
    TfFileDownload(IMainWindow &mainWindow, const QString &source, const QString &destination,
                   QWidget *parent = nullptr);

    // "Go": starts the download; at its end, "ok" when it went through
    // without an error.
    void GoClick();
    bool Running() const { return fDownload.Running(); }
    // A line of the download's memo: into the memo and, after the header,
    // a line of dates into a row of the grid (a line with fewer than two
    // TABs is passed over), its file shown as the current file.
    void AddMemoLine(const QString &line);

    void reject() override;

private:
    friend struct TestAccess;
    Ui::TfFileDownload ui;
    void Finish(const TWindowConfigDownloadResult &result);

    IMainWindow &fMainWindow;
    TWindowConfigDownload fDownload;
    // The memo lines of the download under way.
    int fMemoLines = 0;
};
