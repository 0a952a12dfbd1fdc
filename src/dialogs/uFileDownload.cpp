#include "dialogs/uFileDownload.h"

#include "gui/LanguageDispatcher.h"
#include "platform/MessageSink.h"
#include "search/uZ3950compo.h"

#include <QApplication>

#include <tuple>
#include <utility>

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
    const auto text = [](const QString &id, const QString &fallback) {
        const QString t = TLanguageDispatcher::Instance().Text(u"TfFileDownload"_s, id);
        return t.isEmpty() ? fallback : t;
    };
    ui.SG->setHorizontalHeaderLabels({text(u"IDS_1"_s, u"Fichier"_s),
                                      text(u"IDS_2"_s, u"Date locale"_s),
                                      text(u"IDS_3"_s, u"Date serveur"_s)});
    connect(ui.bGo, &QPushButton::clicked, this, &TfFileDownload::GoClick);
    TLanguageDispatcher::Instance().Register(this, u"TfFileDownload"_s);
}

void TfFileDownload::ShowMemo(const QStringList &memo)
{
    ui.Memo->setPlainText(memo.join(u'\n'));
    ui.SG->setRowCount(0);
    // The first line is the header.
    for (qsizetype i = 1; i < memo.size(); ++i) {
        const QStringList parts = memo.at(i).split(u'\t');
        if (parts.size() < 3)
            continue;
        const int row = ui.SG->rowCount();
        ui.SG->insertRow(row);
        const QString &name = parts.last();
        ui.SG->setItem(row, 0, new QTableWidgetItem(name));
        ui.SG->setItem(row, 1, new QTableWidgetItem(parts.first()));
        ui.SG->setItem(row, 2, new QTableWidgetItem(parts.at(parts.size() - 2)));
        ui.lFile->setText(name);
    }
}

void TfFileDownload::GoClick()
{
    TZ3950 &z = fMainWindow.MainSearch();
    const qsizetype logged = z.LogMsg.size();
    QStringList memo;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The server and folder the window shows, which may be typed and not
    // saved yet; the component's own come back afterwards.
    const std::pair saved{z.CfgURL, z.CfgFilePath};
    z.CfgURL = ui.lSource->text();
    z.CfgFilePath = ui.lDestination->text();
    try {
        z.DownloadFilesFromServer(&memo);
    } catch (const std::exception &e) {
        z.WriteLog(QString::fromLocal8Bit(e.what()));
    }
    std::tie(z.CfgURL, z.CfgFilePath) = saved;
    QApplication::restoreOverrideCursor();
    // What went wrong is logged: shown below the dates, and no "ok".
    const QStringList errors = z.LogMsg.mid(logged);
    ShowMemo(memo);
    for (const QString &line : errors)
        ui.Memo->appendPlainText(line);
    if (errors.isEmpty())
        ShowMessage(u"ok"_s);
}
