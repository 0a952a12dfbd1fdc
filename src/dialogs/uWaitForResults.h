#pragma once

// The search progress window: shown without modality while a multi-site
// search runs, one row (site label and bar) for each of the first ten sites
// that report, the note that only ten are shown, the search's order, filter
// and queries, and one line per site error. Created at start and reused.

#include <QDialog>

#include <array>

#include "dialogs/IMainWindow.h"

#include "gui/TestAccess.h"
#include "ui_uWaitForResults.h"

class QLabel;
class QProgressBar;

class TfWaitForResults : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RowCount = 10;
    static constexpr int RowHeight = 23;

    explicit TfWaitForResults(IMainWindow &mainWindow, QWidget *parent = nullptr);

    // Row n (1 to 10): the label L<n> and the bar P<n>; the bar is found by
    // its name without regard to case, as the second and third are spelled
    // "p2" and "p3". Null outside 1 to 10.
    QLabel *SiteLabel(int n) const;
    QProgressBar *ProgressBar(int n) const;
    // P<n> shows value (clamped to its range), painted with the window's
    // next paint: a bar whose percentage changes would otherwise paint
    // itself at once, for each of the thousands of records a search of many
    // sites brings.
    void SetProgress(int n, int value);

    // The state at the launch of a search: the window as high as the top of
    // L1 plus the error box plus 39, the errors emptied, the note, the labels
    // and the bars hidden and the bars at 0.
    void ResetRows();
    // The site of row n reports its first count: L<n> shows the text and
    // P<n> appears, the window growing to show the rows down to the lowest
    // one shown. A site beyond the tenth shows the note instead.
    void ShowSite(int n, const QString &text);
    // The site of row n failed: its row shows the line, elided to the row
    // with the whole of it as tip, and no bar.
    void ShowFailedSite(int n, const QString &line);

    // A search begins: the rows reset, IDS_0 in Label1, "Fermer" disabled
    // until the search ends or fails.
    void StartSearch();
    void EnableClose();
    // The search's order, filter and queries, one a line, under the rows.
    QString SearchSummary() const;
    void SetSearchSummary(const QString &text);
    void AppendToSummary(const QString &line);
    // The title of the filter's box: the filter applied, or empty.
    void SetFilterTitle(const QString &title);
    // A site's error line at the end of the error list.
    void AddError(const QString &line);
    // The note that only the first ten sites have a row.
    void ShowMoreSitesNote();
    // The panel behind the rows in the application style's colours.
    void SetPanelPalette(const QPalette &palette);

    // "Stop": the main search is told to stop, and pending events run.
    void BStopClick();
    void BCloseClick();
    // The search is done: IDS_1 in Label1, "Fermer" enabled and focused.
    void AnimStop();

    // Centred on the main window, as each showing does.
    void CenterOnMainWindow();

Q_SIGNALS:
    // "Stop" was pressed, after the main search was told to stop.
    void stopPressed();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FitRows();

    friend struct TestAccess;
    Ui::TfWaitForResults ui;

    IMainWindow &fMainWindow;
    // The rows' widgets, found once: the bars are moved for every record.
    std::array<QLabel *, RowCount> fLabels{};
    std::array<QProgressBar *, RowCount> fBars{};
};
