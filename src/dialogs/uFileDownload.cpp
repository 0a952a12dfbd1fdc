/*
 * Runs the on-demand configuration download in a dialog. GoClick hands the TWindowConfigDownload
 * member to the main window's config-update component, with the source and destination as they
 * stand in the window. The download then reports back through the handlers wired in the
 * constructor. Each memo line goes to AddMemoLine, which fills the memo and the date grid. The end
 * goes to Finish, which stores the site list in the program settings, logs and shows what went
 * wrong, and gives the buttons back. fMemoLines is reset at each start so that the next header
 * line is recognised again.
 */
#include "dialogs/uFileDownload.h"

#include "gui/LanguageDispatcher.h"
#include "platform/MessageSink.h"
#include "search/ConfigUpdate.h"
#include "search/SearchSettings.h"

#include <QApplication>

using namespace Qt::StringLiterals;

TfFileDownload::TfFileDownload(IMainWindow &mainWindow, const QString &source,
                               const QString &destination, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    ui.lSource->setText(source);
    ui.lDestination->setText(destination);
    ui.SG->setRowCount(0);
    // A caption comes from the language file, or falls back to the built-in French text when that
    // file has no entry for the id.
    const auto text = [](const QString &id, const QString &fallback) {
        const QString t = TLanguageDispatcher::Instance().Text(u"TfFileDownload"_s, id);
        return t.isEmpty() ? fallback : t;
    };
    ui.SG->setHorizontalHeaderLabels({text(u"IDS_1"_s, u"Fichier"_s),
                                      text(u"IDS_2"_s, u"Date locale"_s),
                                      text(u"IDS_3"_s, u"Date serveur"_s)});
    connect(ui.bGo, &QPushButton::clicked, this, &TfFileDownload::GoClick);
    fDownload.OnMemoLine = [this](const QString &line) { AddMemoLine(line); };
    // The main component's own events, as when it downloads itself.
    fDownload.OnCheckFile = [this](const QString &file) {
        fMainWindow.ConfigUpdate().CheckFile(file);
    };
    fDownload.OnDownloadFile = [this](const QString &file) {
        fMainWindow.ConfigUpdate().DownloadFile(file);
    };
    fDownload.OnDone = [this](const TWindowConfigDownloadResult &result) { Finish(result); };
    TLanguageDispatcher::Instance().Register(this, u"TfFileDownload"_s);
}

void TfFileDownload::AddMemoLine(const QString &line)
{
    ui.Memo->appendPlainText(line);
    // The first line is the header.
    if (fMemoLines++ == 0)
        return;
    // Fields are TAB-separated: the first is the local date, the one before last the server date,
    // the last the file. "a\tb\tc" gives local a, server b, file c; a line with five fields keeps
    // the first, fourth and fifth.
    const QStringList parts = line.split(u'\t');
    if (parts.size() < 3)
        return;
    // Rows are appended in the order the lines arrive.
    const int row = ui.SG->rowCount();
    ui.SG->insertRow(row);
    const QString &name = parts.last();
    ui.SG->setItem(row, 0, new QTableWidgetItem(name));
    ui.SG->setItem(row, 1, new QTableWidgetItem(parts.first()));
    ui.SG->setItem(row, 2, new QTableWidgetItem(parts.at(parts.size() - 2)));
    ui.lFile->setText(name);
}

void TfFileDownload::GoClick()
{
    // A click during a download is ignored, so the running download's memo and grid are not
    // cleared.
    if (fDownload.Running())
        return;
    ui.Memo->clear();
    ui.SG->setRowCount(0);
    fMemoLines = 0;
    // The server and folder the window shows, which may be typed and not
    // saved yet.
    if (!fMainWindow.ConfigUpdate().Start(fDownload, ui.lSource->text(), ui.lDestination->text()))
        return;
    // The wait cursor and the disabled buttons come only once Start accepted. When it refuses, the
    // window stays usable with the memo already cleared.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui.bGo->setEnabled(false);
    ui.BOK->setEnabled(false);
}

void TfFileDownload::Finish(const TWindowConfigDownloadResult &result)
{
    TProgramSettings &settings = fMainWindow.Settings();
    settings.SiteList = result.SiteList;
    settings.SiteListServer = result.SiteListServer;
    // Counts the log messages before this result's log is written, so that mid(logged) below
    // copies only those appended after this point.
    const qsizetype logged = fMainWindow.LogMsg().size();
    for (const QString &line : result.Log)
        fMainWindow.WriteLog(line);
    // Restores the one override cursor that GoClick set.
    QApplication::restoreOverrideCursor();
    ui.bGo->setEnabled(true);
    ui.BOK->setEnabled(true);
    // What went wrong is logged: shown below the dates, and no "ok".
    for (const QString &line : fMainWindow.LogMsg().mid(logged))
        ui.Memo->appendPlainText(line);
    if (result.Log.isEmpty())
        ShowMessage(u"ok"_s);
}

void TfFileDownload::reject()
{
    // Escape and the close box wait for the download, as "OK" does.
    if (!fDownload.Running())
        QDialog::reject();
}
