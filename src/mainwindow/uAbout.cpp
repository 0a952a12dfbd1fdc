/*
 * Fills the about dialog with the program's version and the installation's web site, hiding the
 * site label when the site is empty, and opens that site in the default browser on a click of the
 * label. The dialog registers with the language dispatcher under its class name.
 */
#include "mainwindow/uAbout.h"

#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "mainwindow/uMain.h"

#include <QEvent>

using namespace Qt::StringLiterals;

TfAbout::TfAbout(const QString &webSite, QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TfAbout"_s);
    ui.LVersion->setText(u"Version "_s + TfMain::Version());
    ui.LWebSite->setText(webSite);
    ui.LWebSite->setVisible(!webSite.isEmpty());
    ui.LWebSite->installEventFilter(this);
}

QString TfAbout::LinkAddress(const QString &text)
{
    // An https address is kept as it is too, rather than made "http://https://".
    return text.contains(u"http://"_s) || text.contains(u"https://"_s) ? text : u"http://"_s + text;
}

bool TfAbout::eventFilter(QObject *watched, QEvent *event)
{
    // The release is still passed on, so the label handles it as usual.
    if (watched == ui.LWebSite && event->type() == QEvent::MouseButtonRelease)
        ShellOpen(QUrl(LinkAddress(ui.LWebSite->text())));
    return QDialog::eventFilter(watched, event);
}
