#pragma once

// The web authority check window; created at start and reused. The main
// window fills its grid with the record's name headings (sky-blue rows) and
// their candidates from GND or IdRef; a double-click on a candidate's
// " Change" asks the main window to write it into the record, one on an
// identifier opens the authority's page.

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uCheckAuthorities.h"

#include <functional>

class TFCheckAuthorities : public QDialog
{
    Q_OBJECT

public:
    // The grid's columns.
    enum Column { Heading, Identifier, Relator, Link };

    explicit TFCheckAuthorities(QWidget *parent = nullptr);

    // The site the grid shows ("GND" or "IDREF").
    QString Site;
    // Asked to search the record again in a site.
    std::function<void(const QString &site)> OnSearch;
    // Asked to write a candidate into record line lineIndex; true when it
    // was written.
    std::function<bool(int lineIndex, const QString &heading, const QString &identifier,
                       const QString &relator)>
        OnChange;

    // The grid emptied: its header and no row.
    void ClearGrid();
    // A record heading's row.
    void AddRecordRow(const QString &line);
    // A candidate's row, for record line lineIndex.
    void AddCandidateRow(const QString &line, int lineIndex);
    // Caption, site button and filter as a new check shows them.
    void ShowSite(const QString &site);
    // The window's filter box.
    bool Filtered() const;
    void SetFiltered(bool on);
    // The page of an identifier: IdRef's record page, else the national
    // library's catalogue.
    QString IdentifierAddress(const QString &identifier) const;

    // The grid's double-click.
    void GridDblClickCell(int row, int column);
    void BSearchAuthorityClick();
    // Opens the identifier page last opened from the grid again.
    void BSurfClick();
    // The page that BSurfClick opens; empty once the window has closed.
    const QString &SurfAddress() const { return fSurfAddress; }

    void done(int result) override;

private:
    friend struct TestAccess;
    Ui::TFCheckAuthorities ui;
    QString text(const QString &id) const;
    QString fSurfAddress;
    // The grid's column captions in the active language.
    void ShowColumnCaptions();
};
