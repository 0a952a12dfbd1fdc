#pragma once

// The sort and filter window of the result list; created at start and reused.
// It holds the sort order and the record filters that a search applies: the
// main window copies them into a search component before each search
// (TfMain::ApplyFilter). What is here is what the search page uses: the
// order and its captions, the filter fields, the filter state and the reset.

#include <QDialog>

#include "dialogs/IMainWindow.h"

#include "gui/TestAccess.h"
#include "ui_uFilter.h"

class QButtonGroup;
class TSearchRecord;
struct TRequestReading;

class TfFilter : public QDialog
{
    Q_OBJECT

public:
    explicit TfFilter(IMainWindow &mainWindow, QWidget *parent = nullptr);

    // The locations to keep, one a line.
    QString FilterLocations() const;
    // The zone order's field and subfield ("245", "a").
    void SetSortZone(const QString &field, const QString &subfield);
    // The page of the zone order shown.
    void ShowSortPage();

    // A filter or a search option is active (set by ManageFilter).
    bool isFiltered = false;

    // The order chosen in rSortBy: its index is the TSortType value.
    int SortIndex() const;
    void SetSortIndex(int index);
    // The captions of the eight orders, in the active language.
    QStringList SortCaptions() const;

    // The chosen order becomes the main search component's; the main
    // window's sort combos follow.
    void rSortByClick();
    // Recomputes isFiltered from the window's fields and the main window's
    // search options, shows it in the main window, then applies the order.
    void ManageFilter();
    // Clears every field and puts the order back to the first.
    void SuppressFilter();
    // "Nouveau tri": the results shown are keyed again under the window's
    // order and shown in it, then the window closes. The entries stay the
    // same (the basket is not used, so what the cataloguer keeps there stays).
    void BNewSortClick();

    // A saved request's order and filters: filled from the window (which
    // sets isFiltered: a filter field is given), and shown in it, the lines
    // of the order and the filters first, in the file's order, stopping
    // where the reading stopped, and the second condition (the file's last
    // lines) once the search page has taken its part.
    void FillRequest(TSearchRecord &Request);
    // The window's order and filters into a request's values (isFiltered
    // left as it is): what a search applies.
    void FillSortAndFilter(TSearchRecord &Request) const;
    void ShowRequest(const TRequestReading &Reading);
    void ShowSecondCondition(const TSearchRecord &Request);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    // The main window's sort combos take the captions of the active
    // language, each keeping its choice.
    void CopySortCaptions();

    friend struct TestAccess;
    Ui::TfFilter ui;
    IMainWindow &fMainWindow;
    QButtonGroup *fSortGroup = nullptr;
};
