#include "dialogs/uWaitForResults.h"

#include "gui/LanguageDispatcher.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

using namespace Qt::StringLiterals;

TfWaitForResults::TfWaitForResults(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    setModal(false);
    setFixedWidth(width());
    const QList<QProgressBar *> bars = findChildren<QProgressBar *>();
    for (int n = 1; n <= RowCount; ++n) {
        fLabels[n - 1] = findChild<QLabel *>(u"L%1"_s.arg(n));
        const QString name = u"P%1"_s.arg(n);
        for (QProgressBar *bar : bars)
            if (bar->objectName().compare(name, Qt::CaseInsensitive) == 0)
                fBars[n - 1] = bar;
    }
    ResetRows();
    QPalette note = ui.LInfos->palette();
    note.setColor(QPalette::WindowText, Qt::darkRed);
    ui.LInfos->setPalette(note);
    connect(ui.BStop, &QToolButton::clicked, this, &TfWaitForResults::BStopClick);
    connect(ui.BStop, &QToolButton::clicked, this, &TfWaitForResults::stopPressed);
    connect(ui.Bclose, &QToolButton::clicked, this, &TfWaitForResults::BCloseClick);
    TLanguageDispatcher::Instance().Register(this, u"TfWaitForResults"_s);
}

QLabel *TfWaitForResults::SiteLabel(int n) const
{
    if (n < 1 || n > RowCount)
        return nullptr;
    return fLabels[n - 1];
}

QProgressBar *TfWaitForResults::ProgressBar(int n) const
{
    if (n < 1 || n > RowCount)
        return nullptr;
    return fBars[n - 1];
}

void TfWaitForResults::SetProgress(int n, int value)
{
    QProgressBar *bar = ProgressBar(n);
    if (!bar)
        return;
    value = std::clamp(value, bar->minimum(), bar->maximum());
    if (bar->value() == value)
        return;
    // With its updates off, the bar only records the value; turned on
    // again, it asks for a paint at the next turn of the event loop.
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

void TfWaitForResults::ResetRows()
{
    ui.MErrors->clear();
    ui.LInfos->hide();
    for (int n = 1; n <= RowCount; ++n) {
        SiteLabel(n)->hide();
        SiteLabel(n)->setToolTip(QString());
        QProgressBar *bar = ProgressBar(n);
        bar->hide();
        bar->setValue(0);
    }
    FitRows();
}

void TfWaitForResults::ShowSite(int n, const QString &text)
{
    if (n > RowCount) {
        ui.LInfos->show();
        return;
    }
    QLabel *label = SiteLabel(n);
    if (!label)
        return;
    label->setText(text);
    label->setToolTip(QString());
    label->show();
    ProgressBar(n)->show();
    FitRows();
}

void TfWaitForResults::ShowFailedSite(int n, const QString &line)
{
    QLabel *label = SiteLabel(n);
    if (!label)
        return;
    label->setText(label->fontMetrics().elidedText(line, Qt::ElideRight, label->width()));
    label->setToolTip(line);
    label->show();
    ProgressBar(n)->hide();
    FitRows();
}

void TfWaitForResults::FitRows()
{
    // Rows keep their places whichever reports first: the window reaches
    // below the lowest row shown.
    int lowest = 0;
    for (int row = 1; row <= RowCount; ++row)
        if (!SiteLabel(row)->isHidden())
            lowest = row;
    // Nor can it be made smaller: its rows and buttons stay in view.
    const int height = ui.L1->y() + ui.GErrors->height() + 39 + lowest * RowHeight;
    setMinimumHeight(height);
    resize(width(), height);
}

void TfWaitForResults::StartSearch()
{
    ResetRows();
    ui.Label1->setText(TLanguageDispatcher::Instance().Text(u"TfWaitForResults"_s, u"IDS_0"_s));
    ui.Bclose->setEnabled(false);
}

void TfWaitForResults::EnableClose()
{
    ui.Bclose->setEnabled(true);
}

QString TfWaitForResults::SearchSummary() const
{
    return ui.eSort->text();
}

void TfWaitForResults::SetSearchSummary(const QString &text)
{
    ui.eSort->setText(text);
}

void TfWaitForResults::AppendToSummary(const QString &line)
{
    ui.eSort->setText(ui.eSort->text() + u'\n' + line);
}

void TfWaitForResults::SetFilterTitle(const QString &title)
{
    ui.eFilter->setTitle(title);
}

void TfWaitForResults::AddError(const QString &line)
{
    ui.MErrors->appendPlainText(line);
}

void TfWaitForResults::ShowMoreSitesNote()
{
    ui.LInfos->show();
}

void TfWaitForResults::SetPanelPalette(const QPalette &palette)
{
    ui.PWait->setPalette(palette);
}

void TfWaitForResults::BStopClick()
{
    fMainWindow.StopSearch();
    QApplication::processEvents();
}

void TfWaitForResults::BCloseClick()
{
    close();
}

void TfWaitForResults::AnimStop()
{
    ui.Label1->setText(TLanguageDispatcher::Instance().Text(u"TfWaitForResults"_s, u"IDS_1"_s));
    ui.Bclose->setEnabled(true);
    ui.Bclose->setFocus();
}

void TfWaitForResults::CenterOnMainWindow()
{
    QRect r = geometry();
    r.moveCenter(fMainWindow.Geometry().center());
    setGeometry(r);
}

void TfWaitForResults::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CenterOnMainWindow();
}

void TfWaitForResults::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The error box keeps to the bottom while rows are added above it.
    ui.PWait->setGeometry(rect());
    ui.GErrors->move(ui.GErrors->x(), height() - ui.GErrors->height() - 8);
}
