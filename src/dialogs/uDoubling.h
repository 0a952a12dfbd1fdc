#pragma once

// The duplicate check: the current record is searched in a target catalogue
// by its ISBN, or by title and author, and the year; each hit (at most 10)
// is scored against it (TCustomNotice::isDouble) and the scores are listed
// per rule in the grid, one summary row ("ALL") per hit. The window has a
// search component of its own, so the main window's results stay as they
// are.

#include <QColor>
#include <QDialog>

#include "dialogs/IMainWindow.h"
#include "platform/ClientDataSet.h"
#include "search/uZ3950compo.h"

#include "gui/TestAccess.h"
#include "ui_uDoubling.h"

class TFDoubling : public QDialog
{
    Q_OBJECT

public:
    // The grid's columns.
    enum Column {
        ColId,
        ColSourceBibID,
        ColTargetBibID,
        ColAction,
        ColPercent,
        ColSourceValue,
        ColTargetValue,
        ColBibLevel,
        ColDocType,
        ColumnCount
    };
    // Hits compared at most.
    static constexpr int MaxTargets = 10;

    explicit TFDoubling(IMainWindow &mainWindow, QWidget *parent = nullptr);
    ~TFDoubling() override;

    // The record to compare (its MARC text) and its site; the sites it may
    // be compared in, added to the target list.
    void SetSource(const QString &marc, const QString &site);
    void AddTargets(const QStringList &sites);

    // The scratch profile table of ZDoubling's record object.
    TClientDataSet CDS;
    // The window's own search component, on the program's settings.
    TZ3950 ZDoubling;
    // The main window's leader of the current record, put in front of a
    // source text that holds no "LDR:" line.
    QString SourceLeader;

    // The check: search, scores, grid.
    void BGoClick();
    // The target the check starts with: the main window's authority scan
    // site when it is a site of cTarget's list, else the list's first.
    void SelectDefaultTarget();
    // Shows all rows ("Filter") or only the summary rows ("Detail").
    void BFilterClick();
    bool Filtered() const { return fFiltered; }
    // A click on a cell; fromUser false shows the first target record.
    void SGClickCell(int row, int column, bool fromUser = true);

    // The query the check sends for a record's title key, author key, first
    // ISBN and year: by ISBN when there is one, else by title and author;
    // the year unless it is "9999". Each value is quoted once.
    static QString DoublingQuery(const QString &title, const QString &author, const QString &isbn,
                                 const QString &year);

    // How a grid cell is painted.
    struct CellStyle
    {
        QColor Background;
        QColor Font; // invalid: the default font colour
        bool Bold = false;
        bool Underline = false;
    };
    // The style of a cell of a filled grid, by its "Action" text.
    static CellStyle SGGetCellColor(int column, const QString &action);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TFDoubling ui;
    void ClearGrid();
    void FillGrid(const QStringList &log);
    void ApplyFilter();
    void ShowTarget(int number);

    IMainWindow &fMainWindow;
    bool fFiltered = false;
};
