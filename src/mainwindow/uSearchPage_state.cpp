// What the main window asks of the search page: the site list, the options
// it reads and sets, the sort boxes and the XML source pane.

#include "mainwindow/uSearchPage.h"

#include "record/nubUtils.h"

#include <QEvent>
#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Up to this many sites the list keeps one column.
constexpr int kSitesInOneColumn = 15;

} // namespace

QString TSearchPage::SiteItemText(const QListWidgetItem *item)
{
    if (!item)
        return {};
    const QString text = item->data(Qt::UserRole).toString();
    return text.isEmpty() ? item->text() : text;
}

QStringList TSearchPage::SiteNames() const
{
    QStringList names;
    const QListWidget *list = ui.lbSiteMain;
    for (int i = 0; i < list->count(); ++i)
        names.append(SiteItemText(list->item(i)));
    return names;
}

QStringList TSearchPage::TickedSites() const
{
    const QListWidget *list = ui.lbSiteMain;
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names.append(TextAfterTag(SiteItemText(list->item(i))));
    return names;
}

void TSearchPage::RemoveSite(const QString &name)
{
    QListWidget *list = ui.lbSiteMain;
    for (int i = list->count() - 1; i >= 0; --i)
        if (TextAfterTag(SiteItemText(list->item(i))).compare(name, Qt::CaseInsensitive) == 0)
            delete list->takeItem(i);
    FitSiteListColumns();
}

void TSearchPage::SetSiteListColumns(int columns)
{
    fSiteColumns = columns;
    QListWidget *list = ui.lbSiteMain;
    if (columns > 1) {
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(true);
        list->setResizeMode(QListView::Adjust);
        const int rowHeight = list->fontMetrics().height() + 6;
        list->setGridSize(QSize(std::max(40, list->viewport()->width() / columns - 2), rowHeight));
    } else {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
        list->setGridSize(QSize());
    }
}

void TSearchPage::FitSiteListColumns()
{
    SetSiteListColumns(ui.lbSiteMain->count() > kSitesInOneColumn ? 2 : 1);
}

bool TSearchPage::eventFilter(QObject *watched, QEvent *event)
{
    // The columns' width follows the list's.
    if (event->type() == QEvent::Resize && watched == ui.lbSiteMain->viewport())
        SetSiteListColumns(fSiteColumns);
    return QWidget::eventFilter(watched, event);
}

QString TSearchPage::SRUSite() const
{
    return ui.CSRUSites->currentText();
}

QString TSearchPage::OaiSite() const
{
    return ui.cOaiSites->currentText();
}

bool TSearchPage::IndexListChecked() const
{
    return ui.cIndex->isChecked();
}

bool TSearchPage::MergeChecked() const
{
    return ui.cFusion->isChecked();
}

void TSearchPage::EnableMerge(bool on)
{
    ui.cFusion->setEnabled(on);
}

bool TSearchPage::NoDisplay() const
{
    return ui.cNoDisplay->isChecked();
}

void TSearchPage::SetNoDisplay(bool on)
{
    ui.cNoDisplay->setChecked(on);
}

void TSearchPage::SetFullFormat(bool on)
{
    ui.cFullFormat->setChecked(on);
}

void TSearchPage::EnableLaunch(bool on)
{
    ui.BLaunch->setEnabled(on);
}

void TSearchPage::EnableOAIStop(bool on)
{
    ui.BStop->setEnabled(on);
}

void TSearchPage::EnableSuppressFilter(bool on)
{
    ui.BSuppressFilter->setEnabled(on);
    ui.BSRUSuppressFilter->setEnabled(on);
}

QComboBox &TSearchPage::SortBox() const
{
    return *ui.cbSort;
}

QComboBox &TSearchPage::SRUSortBox() const
{
    return *ui.cbSRUSort;
}

void TSearchPage::SetSortIndex(int index)
{
    ui.cbSort->setCurrentIndex(index);
}

void TSearchPage::SetSRUSortIndex(int index)
{
    if (index < ui.cbSRUSort->count())
        ui.cbSRUSort->setCurrentIndex(index);
}

void TSearchPage::SetSortCaptions(const QStringList &captions, int index)
{
    for (QComboBox *box : {ui.cbSort, ui.cbSRUSort, ui.cbOAISort}) {
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(captions);
        box->setCurrentIndex(index);
    }
}

void TSearchPage::SetOAISortCaptions(const QStringList &captions)
{
    QComboBox *box = ui.cbOAISort;
    const QSignalBlocker quiet(box);
    const int index = box->currentIndex();
    box->clear();
    box->addItems(captions);
    box->setCurrentIndex(index);
}

void TSearchPage::SetHarvestDates(const QDate &from, const QDate &to)
{
    ui.eDateFrom->setDate(from);
    ui.eDateTo->setDate(to);
}

void TSearchPage::ShowSRUHits(quint32 count)
{
    ui.lRecNr->setText(u"Items: "_s + QString::number(count));
}

void TSearchPage::SetTermsFont(const QFont &font, int count)
{
    for (int n = 1; n <= count; ++n)
        SearchEdit(n)->setFont(font);
}

QString TSearchPage::XmlSource() const
{
    return ui.MSource->toPlainText();
}

QString TSearchPage::StyleSheet() const
{
    return ui.eStyleSheet->text();
}

QString TSearchPage::XmlOutput() const
{
    return ui.MOutPut->toPlainText();
}
