/*
 * Drives the sort and filter dialog. A QButtonGroup numbers the eight sort radio buttons so that a
 * button's id is its TSortType value, and rSortByClick pushes that order, the call-number flag and
 * the zone into the main window's list settings. Every way of closing goes through done, which
 * runs ManageFilter. ManageFilter recomputes isFiltered, updates the main window's status panel
 * and filter mark, and reapplies the order; when nothing is filtered it also resets every field
 * through SuppressFilter. Saved requests are written by FillRequest and FillSortAndFilter and read
 * back by ShowRequest, which follows the reading's progress through the file.
 */
#include "dialogs/uFilter.h"

#include "gui/LanguageDispatcher.h"
#include "search/SearchEnums.h"
#include "search/SearchRequest.h"
#include "search/SearchSettings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// The number of sort radio buttons, found by the names rSortBy_0 to rSortBy_7.
constexpr int kSortCount = 8;
// The id of the zone order; only this order enables the field and subfield group.
constexpr int kByZone = int(TSortType::ByZone);

} // namespace

TfFilter::TfFilter(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    fSortGroup = new QButtonGroup(this);
    for (int i = 0; i < kSortCount; ++i)
        fSortGroup->addButton(findChild<QRadioButton *>(u"rSortBy_%1"_s.arg(i)), i);
    // idClicked comes from user clicks only, so SetSortIndex's setChecked does not run
    // rSortByClick.
    connect(fSortGroup, &QButtonGroup::idClicked, this, [this] { rSortByClick(); });
    // Both OK buttons, and Enter in a condition's value, close the window,
    // which applies what it holds.
    for (QPushButton *ok : {ui.BOk, ui.BOK2})
        connect(ok, &QPushButton::clicked, this, &QDialog::close);
    for (QLineEdit *value : {ui.eConditionValue, ui.eConditionValue2})
        connect(value, &QLineEdit::returnPressed, this, &QDialog::close);
    connect(ui.BNewSort, &QPushButton::clicked, this, &TfFilter::BNewSortClick);
    ui.PFilter->setCurrentWidget(ui.TSort);
    TLanguageDispatcher::Instance().Register(this, u"TfFilter"_s);
    // After a language change the captions are sent again, so the main window's combos show the
    // new texts.
    connect(&TLanguageDispatcher::Instance(), &TLanguageDispatcher::languageChanged, this,
            &TfFilter::CopySortCaptions);
    CopySortCaptions();
}

int TfFilter::SortIndex() const
{
    // checkedId is -1 when no button is checked; the clamp turns that into 0, the first order.
    return std::max(0, fSortGroup->checkedId());
}

void TfFilter::SetSortIndex(int index)
{
    // An index with no button, such as one outside 0..7 from a saved request, leaves the current
    // choice as it is.
    if (QAbstractButton *button = fSortGroup->button(index))
        button->setChecked(true);
}

QStringList TfFilter::SortCaptions() const
{
    QStringList captions;
    // Each index from 0 to 7 must have a button, because button(i) is dereferenced here.
    for (int i = 0; i < kSortCount; ++i)
        captions.append(fSortGroup->button(i)->text());
    return captions;
}

void TfFilter::CopySortCaptions()
{
    fMainWindow.ShowSortCaptions(SortCaptions(), SortIndex());
}

void TfFilter::rSortByClick()
{
    TListSettings &z = fMainWindow.ListSettings();
    const int index = SortIndex();
    z.SortResult = TSortType(index);
    z.SortCallNumber = ui.cCallNumberSort->isChecked();
    ui.gSortZone->setEnabled(index == kByZone);
    // The zone is rewritten only when a subfield is given: field "245" with subfield "a" becomes
    // "245$a". An empty subfield keeps the previous SortZone.
    if (!ui.eSortSubfield->text().isEmpty())
        z.SortZone = ui.eSortField->text() + u'$' + ui.eSortSubfield->text();
    fMainWindow.ShowSortOrder(index);
    // The focus moves only when the window is shown, since this also runs from ManageFilter.
    if (index == kByZone && isVisible())
        ui.eSortField->setFocus();
    fMainWindow.SetSaveSortResult(z.SortResult);
}

void TfFilter::ManageFilter()
{
    bool filtered = false;
    for (const QLineEdit *edit :
         {ui.eFilterfield, ui.eFilterSubfield, ui.eFilterWord, ui.eSortField, ui.eSortSubfield,
          ui.eConditionSubfield, ui.eConditionValue})
        filtered = filtered || !edit->text().isEmpty();
    // Any order other than the first counts as a filter, as do the main window's search options.
    filtered = filtered || !ui.MFilterLocation->toPlainText().isEmpty() || SortIndex() > 0 ||
               fMainWindow.SearchOptionsSet();
    isFiltered = filtered;
    if (filtered) {
        // A text already in panel 2 is kept; the default text is set only when the panel is empty.
        if (fMainWindow.StatusPanel(2).isEmpty())
            fMainWindow.SetStatusPanel(2, u"Filter/option on"_s);
        fMainWindow.ShowFilterMark(true);
        fMainWindow.EnableSuppressFilter(true);
    } else {
        fMainWindow.SetStatusPanel(2, QString());
        fMainWindow.ShowFilterMark(false);
        // With nothing filtered, the reset also puts the order back to the first and disables the
        // suppress command.
        SuppressFilter();
    }
    // Runs last, so the list settings take the order left after a possible SuppressFilter.
    rSortByClick();
}

void TfFilter::SuppressFilter()
{
    SetSortIndex(0);
    ui.MFilterLocation->clear();
    for (QLineEdit *edit :
         {ui.eFilterfield, ui.eFilterSubfield, ui.eFilterWord, ui.eSortField, ui.eSortSubfield,
          ui.eConditionSubfield, ui.eConditionValue, ui.eConditionSubfield2, ui.eConditionValue2})
        edit->clear();
    ui.cNot->setChecked(false);
    fMainWindow.EnableSuppressFilter(false);
    fMainWindow.ShowSortOrder(0);
}

void TfFilter::BNewSortClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every way out of this method.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    fMainWindow.ApplyFilter();
    fMainWindow.SortListAgain();
    fMainWindow.ShowGrid();
    close();
}

void TfFilter::showEvent(QShowEvent *event)
{
    // Reset at each show, then recomputed when the window closes through done.
    isFiltered = false;
    // A new sort is offered only when results are shown.
    ui.BNewSort->setEnabled(fMainWindow.ResultsShown());
    QDialog::showEvent(event);
}

// Every way out (the close box, OK, Enter, Escape) ends here, so each applies
// what the window holds.
void TfFilter::done(int result)
{
    ManageFilter();
    QDialog::done(result);
}

QString TfFilter::FilterLocations() const
{
    return ui.MFilterLocation->toPlainText();
}

void TfFilter::SetSortZone(const QString &field, const QString &subfield)
{
    ui.eSortField->setText(field);
    ui.eSortSubfield->setText(subfield);
}

void TfFilter::ShowSortPage()
{
    ui.PFilter->setCurrentWidget(ui.TSort);
}

// ---------------------------------------------------------------------------
// A saved request

void TfFilter::FillRequest(TSearchRecord &Request)
{
    FillSortAndFilter(Request);
    // This replaces the value ManageFilter set: a sort order alone is saved as not filtered.
    isFiltered = !ui.eFilterfield->text().isEmpty();
    Request.isFiltered = isFiltered;
}

void TfFilter::FillSortAndFilter(TSearchRecord &Request) const
{
    Request.SortBy = SortIndex();
    Request.SortField = ui.eSortField->text();
    Request.SortSubfield = ui.eSortSubfield->text();
    Request.ConditionSubfield = ui.eConditionSubfield->text();
    Request.ConditionValue = ui.eConditionValue->text();
    Request.ConditionSubField2 = ui.eConditionSubfield2->text();
    Request.ConditionValue2 = ui.eConditionValue2->text();
    Request.CallNumberSort = ui.cCallNumberSort->isChecked();
    Request.FilterField = ui.eFilterfield->text();
    Request.FilterSubfield = ui.eFilterSubfield->text();
    Request.FilterWord = ui.eFilterWord->text();
    Request.aNot = ui.cNot->isChecked();
    // One location a line in the memo, ";" between them in the file.
    QString locations = ui.MFilterLocation->toPlainText();
    // CRLF is replaced first so that a Windows line end becomes one ';', not two. "A\r\nB\n"
    // becomes "A;B;", and the chop leaves "A;B".
    locations.replace(u"\r\n"_s, u";"_s);
    locations.replace(u'\r', u';');
    locations.replace(u'\n', u';');
    // Only one trailing separator is removed.
    if (locations.endsWith(u';'))
        locations.chop(1);
    Request.FilterLocation = locations;
}

void TfFilter::ShowRequest(const TRequestReading &Reading)
{
    const TSearchRecord &r = Reading.Request;
    // The StopAt calls sit between groups of fields in the file's order, so the fields after each
    // call are filled only when the reading got that far.
    Reading.StopAt(2);
    SetSortIndex(r.SortBy);
    ui.eSortField->setText(r.SortField);
    ui.eSortSubfield->setText(r.SortSubfield);
    ui.eConditionSubfield->setText(r.ConditionSubfield);
    ui.eConditionValue->setText(r.ConditionValue);
    Reading.StopAt(7);
    ui.cCallNumberSort->setChecked(r.CallNumberSort);
    ui.eFilterfield->setText(r.FilterField);
    ui.eFilterSubfield->setText(r.FilterSubfield);
    ui.eFilterWord->setText(r.FilterWord);
    Reading.StopAt(11);
    ui.cNot->setChecked(r.aNot);
    // The reverse of FillSortAndFilter: each ';' becomes a line again.
    ui.MFilterLocation->setPlainText(QString(r.FilterLocation).replace(u';', u'\n'));
    Reading.StopAt(13);
    isFiltered = r.isFiltered;
}

void TfFilter::ShowSecondCondition(const TSearchRecord &Request)
{
    ui.eConditionSubfield2->setText(Request.ConditionSubField2);
    ui.eConditionValue2->setText(Request.ConditionValue2);
}
