/*
 * Shows a splash window whose picture is painted in code: a vertical gradient, the product name
 * and the motto in the active language. The constructor sizes the window and its image label to
 * that picture, makes both text labels white and centres the window on the primary screen. SetInfo
 * and SetVersion then fill the labels as start-up goes on.
 */
#include "dialogs/uSplash.h"

#include "gui/LanguageDispatcher.h"
#include "gui/ProductName.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

const QString kWindow = u"TfSplash"_s;

QPixmap splashPicture()
{
    // Fixed at 420 by 220 pixels; the window takes the same size.
    QPixmap picture(420, 220);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0, QColor(0x1f, 0x3b, 0x63));
    sky.setColorAt(1, QColor(0x4a, 0x78, 0xb0));
    p.fillRect(picture.rect(), sky);
    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(24, 40, 372, 60), Qt::AlignLeft | Qt::AlignVCenter, ProductName);
    QFont line = p.font();
    line.setPointSize(10);
    line.setBold(false);
    p.setFont(line);
    // The motto is word-wrapped in its rectangle below the name.
    p.drawText(QRect(26, 100, 372, 40), Qt::AlignLeft | Qt::TextWordWrap,
               TfSplash::StepText(TfSplash::Motto));
    return picture;
}

} // namespace

TfSplash::TfSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, kWindow);
    setWindowOpacity(0.95);
    const QPixmap picture = splashPicture();
    ui.img->setPixmap(picture);
    ui.img->setGeometry(0, 0, picture.width(), picture.height());
    setFixedSize(picture.size());
    for (QLabel *label : {ui.BInfo, ui.Label1}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(p);
    }
    // Centred by moving its centre onto that of the screen's available area; with no primary
    // screen it stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TfSplash::StepText(Step step)
{
    // Step values map straight to ids: Motto, seventh in the enum, asks for "IDS_7".
    return TLanguageDispatcher::Instance().Text(kWindow, u"IDS_%1"_s.arg(int(step)));
}

void TfSplash::SetInfo(const QString &text)
{
    ui.BInfo->setText(text);
    // The repaint is skipped while hidden; the signal is emitted either way.
    if (isVisible())
        repaint();
    Q_EMIT infoShown(text);
}

void TfSplash::SetVersion(const QString &version)
{
    ui.Label1->setText(version);
}
