// What the main window asks of the search page: the site lists, the options
// it reads and sets, the sort boxes and the XML source pane; and the widgets
// of the tabs that a page object of their own drives.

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

// A sort box filled with the captions, the index current, without a signal.
void fillSortBox(QComboBox *box, const QStringList &captions, int index)
{
    // The blocker lasts until the function returns, so clearing the box, refilling it and setting
    // the index reach no slot connected to the box's signals.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(captions);
    box->setCurrentIndex(index);
}

} // namespace

void TSearchPage::ShowTab(TTab tab)
{
    // The array follows the enum's order (Z3950, SRU, OAI), so int(tab) picks the matching tab; a
    // new enum value needs its tab here too.
    QWidget *const tabs[] = {ui.TabZ3950, ui.TabSRU, ui.TabOai};
    ui.PSearch->setCurrentWidget(tabs[int(tab)]);
}

TSearchPage::TSruWidgets TSearchPage::SruWidgets() const
{
    // Aggregate initialisation fills the struct's fields in declaration order, so this list must
    // keep the same order as TSruWidgets.
    return {ui.TabSRU,     ui.CSRUSites,   ui.lRecNr,
            ui.eSRUUrl,    ui.cSRUIndex1,  ui.eSRUSearchString1,
            ui.eSRUMaxRec, ui.ePacketSize, ui.cbSRUSort,
            ui.cSRUFusion, ui.cFullFormat, ui.cExactMatch,
            ui.BLaunchSRU, ui.BCancel,     ui.BSRUSuppressFilter};
}

TSearchPage::TOaiWidgets TSearchPage::OaiWidgets() const
{
    return {ui.TabOai,     ui.cOaiSites,
            ui.eOAIURL,    ui.eDateFrom,
            ui.eDateTo,    ui.cbOAISort,
            ui.eVerb,      ui.eListMetadataFormats,
            ui.eSet,       ui.eresumptionToken,
            ui.TntButton1, ui.cOAIFusion,
            ui.BSearchOAI, ui.BStop};
}

TSearchPage::TXmlWidgets TSearchPage::XmlWidgets() const
{
    return {ui.PXML,     ui.TOutput,  ui.BXMLOpen, ui.BCopyToGrid, ui.BXMLSave,
            ui.bXSLOpen, ui.BXSLSave, ui.MSource,  ui.MOutPut};
}

QString TSearchPage::SiteItemText(const QListWidgetItem *item)
{
    if (!item)
        return {};
    // Items given a text by AddSite keep it in Qt::UserRole; an item whose UserRole text is empty
    // falls back to its displayed text.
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
    // Walking from the end means takeItem does not shift the rows still to be visited. Every row
    // whose name matches, ignoring case, is removed, not only the first; takeItem hands the item
    // back, hence the delete.
    for (int i = list->count() - 1; i >= 0; --i)
        if (TextAfterTag(SiteItemText(list->item(i))).compare(name, Qt::CaseInsensitive) == 0)
            delete list->takeItem(i);
    // The count may have dropped to the one-column limit or below, so the layout is chosen again.
    FitSiteListColumns();
}

void TSearchPage::ClearSites()
{
    ui.lbSiteMain->clear();
    ui.CSRUSites->clear();
    ui.cOaiSites->clear();
}

void TSearchPage::AddSite(const QIcon &icon, const QString &name, const QString &text)
{
    // Passing the list as parent appends the item to it; the list shows the name, while the kept
    // text goes in UserRole for SiteItemText.
    auto *item = new QListWidgetItem(icon, name, ui.lbSiteMain);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, text);
}

void TSearchPage::AddSRUSite(const QString &name)
{
    ui.CSRUSites->addItem(name);
}

void TSearchPage::AddOaiSite(const QString &name)
{
    // Only a name the box does not already list is added, whereas AddSRUSite adds duplicates.
    if (ui.cOaiSites->findText(name) < 0)
        ui.cOaiSites->addItem(name);
}

void TSearchPage::ShowSRUSite(const QString &name)
{
    // An unknown name leaves the current SRU site as it was.
    if (ui.CSRUSites->findText(name) >= 0)
        ui.CSRUSites->setCurrentText(name);
}

void TSearchPage::ShowOaiSite(const QString &name)
{
    // findText gives -1 for an unknown name, and std::max turns it into 0, the first site; an
    // empty box is left alone.
    if (ui.cOaiSites->count() > 0)
        ui.cOaiSites->setCurrentIndex(std::max(0, ui.cOaiSites->findText(name)));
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
        // Each cell takes the viewport's width divided by the columns, less 2, never under 40: a
        // 300-pixel viewport with 2 columns gives 148; a 60-pixel one gives 28, raised to 40.
        list->setGridSize(QSize(std::max(40, list->viewport()->width() / columns - 2), rowHeight));
    } else {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
        // An invalid QSize clears the grid, so items take their own sizes again.
        list->setGridSize(QSize());
    }
}

void TSearchPage::FitSiteListColumns()
{
    // 16 sites give two columns; 15 or fewer give one.
    SetSiteListColumns(ui.lbSiteMain->count() > kSitesInOneColumn ? 2 : 1);
}

bool TSearchPage::eventFilter(QObject *watched, QEvent *event)
{
    // The columns' width follows the list's.
    if (event->type() == QEvent::Resize && watched == ui.lbSiteMain->viewport())
        SetSiteListColumns(fSiteColumns);
    // The event is always passed on, so resizes are never consumed here.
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

void TSearchPage::SetMerge(bool on)
{
    ui.cFusion->setChecked(on);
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

bool TSearchPage::SaveInFileChecked() const
{
    return ui.cSaveInFile->isChecked();
}

void TSearchPage::ClearSearchOptions()
{
    // Only these three boxes are unticked; merge and full format keep their state.
    for (QCheckBox *box : {ui.cIndex, ui.cSaveInFile, ui.cNoDisplay})
        box->setChecked(false);
}

int TSearchPage::MaxRecords() const
{
    return ui.eMaxRec->value();
}

void TSearchPage::SetMaxRecords(int maximum)
{
    ui.eMaxRec->setValue(maximum);
    // Both tabs' spin boxes get the value, each within its own range.
    ui.eSRUMaxRec->setValue(maximum);
}

void TSearchPage::SetFilterAction(QAction *action)
{
    ui.BFilter->setDefaultAction(action);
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
    // One state serves both filter buttons, the Z39.50 tab's and the SRU tab's.
    ui.BSRUSuppressFilter->setEnabled(on);
}

void TSearchPage::ShowSortCaptions(const QStringList &captions, int index)
{
    // The OAI-PMH page's box is left alone; SetSortCaptions fills it as well.
    for (QComboBox *box : {ui.cbSort, ui.cbSRUSort})
        fillSortBox(box, captions, index);
}

void TSearchPage::ShowSortOrder(int index)
{
    for (QComboBox *box : {ui.cbSort, ui.cbSRUSort}) {
        const QSignalBlocker quiet(box);
        // Each box is checked against its own count, so a box too short for the index keeps its
        // item; a negative index passes the test and leaves the box with no current item.
        if (index < box->count())
            box->setCurrentIndex(index);
    }
}

void TSearchPage::SetSortIndex(int index)
{
    // Unlike ShowSortOrder this is not blocked, so the box's change signals go out.
    ui.cbSort->setCurrentIndex(index);
}

void TSearchPage::SetSRUSortIndex(int index)
{
    if (index < ui.cbSRUSort->count())
        ui.cbSRUSort->setCurrentIndex(index);
}

void TSearchPage::SetSortCaptions(const QStringList &captions, int index)
{
    ShowSortCaptions(captions, index);
    fillSortBox(ui.cbOAISort, captions, index);
}

void TSearchPage::SetOAISortCaptions(const QStringList &captions)
{
    // The current index is read before fillSortBox clears the box, so the old position is what
    // gets restored.
    fillSortBox(ui.cbOAISort, captions, ui.cbOAISort->currentIndex());
}

void TSearchPage::SetHarvestDates(const QDate &from, const QDate &to)
{
    ui.eDateFrom->setDate(from);
    ui.eDateTo->setDate(to);
}

void TSearchPage::ShowSRUHits(quint32 count)
{
    // For a count of 42 the label reads "Items: 42".
    ui.lRecNr->setText(u"Items: "_s + QString::number(count));
}

void TSearchPage::SetTermsFont(const QFont &font, int count)
{
    // Terms 1 up to count take the font; terms beyond count keep theirs.
    for (int n = 1; n <= count; ++n)
        SearchEdit(n)->setFont(font);
}

QString TSearchPage::XmlSource() const
{
    return ui.MSource->toPlainText();
}

void TSearchPage::SetXmlSource(const QString &text)
{
    ui.MSource->setPlainText(text);
}

void TSearchPage::ShowXmlSourcePane()
{
    ui.PXML->setCurrentWidget(ui.TSource);
}

QString TSearchPage::StyleSheet() const
{
    return ui.eStyleSheet->text();
}

void TSearchPage::SetStyleSheet(const QString &fileName)
{
    ui.eStyleSheet->setText(fileName);
}

QString TSearchPage::XmlOutput() const
{
    return ui.MOutPut->toPlainText();
}

void TSearchPage::SetHarvestSettings(const QString &metadataFormat, const QString &verb,
                                     const QString &set, const QString &styleSheet)
{
    // On a non-editable combo box, setCurrentText only selects an item with that text; an editable
    // one takes the text as typed.
    ui.eListMetadataFormats->setCurrentText(metadataFormat);
    ui.eVerb->setText(verb);
    ui.eSet->setText(set);
    // This is the same field that SetStyleSheet sets and StyleSheet reads.
    ui.eStyleSheet->setText(styleSheet);
}
