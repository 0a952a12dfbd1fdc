/*
 * Shows the newer version and the download folder's address in the update dialog, and opens pages
 * in the default browser on a double-click: the folder itself from the address label, and
 * "version_history.htm" resolved against the folder from the history label. The dialog registers
 * with the language dispatcher under its class name.
 */
#include "mainwindow/uDownLoadVersion.h"

#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"

#include <QEvent>

using namespace Qt::StringLiterals;

TFUpdateVersion::TFUpdateVersion(const QString &version, const QUrl &versionFolder, QWidget *parent)
    : QDialog(parent)
    , m_folder(versionFolder)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TFUpdateVersion"_s);
    ui.LVersion->setText(TLanguageDispatcher::Instance().Text(u"TFUpdateVersion"_s, u"IDS_1"_s) +
                         version);
    ui.LDownload->setText(ui.LDownload->text() + versionFolder.toDisplayString());
    ui.LDownload->installEventFilter(this);
    ui.LHistory->installEventFilter(this);
}

bool TFUpdateVersion::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == ui.LDownload)
            ShellOpen(m_folder);
        else if (watched == ui.LHistory)
            ShellOpen(m_folder.resolved(QUrl(u"version_history.htm"_s)));
    }
    return QDialog::eventFilter(watched, event);
}
