#pragma once

// The record filter (facets) window of the result list; created at start and
// reused. Its facet lists are filled by the result tree; choosing in them, or
// a text the records must (or must not) contain, hides the other entries of
// the main search's list and redraws the tree.

#include <QDialog>
#include <QSet>

#include "dialogs/IMainWindow.h"

#include "gui/TestAccess.h"
#include "ui_uFilterRecord.h"

class QComboBox;
class TRecord;

class TfFilterRecord : public QDialog
{
    Q_OBJECT

public:
    explicit TfFilterRecord(IMainWindow &mainWindow, QWidget *parent = nullptr);

    // Each facet list back to one empty item, chosen; the text to look for
    // emptied; the SRU page's sort back to its first order. The entries'
    // visibility is not changed.
    void ResetRecordFilter();
    // Whether an entry passes the window's choices: each facet's text
    // within the entry's authors, place, series and year (as typed, case
    // counts), and the text to look for within its record, accents and case
    // folded, or not within it with "Sauf".
    bool isItemTWToShow(const TRecord &rec) const;
    // Every entry of the main search shown (showAll), or shown exactly when
    // it passes the window's choices.
    void SetRecordVisibility(bool showAll);
    // Hides the entries that do not pass and redraws the tree; the window
    // closes when its own button asked for it.
    void bApplyClick(bool closeAfter);
    // "Tout réafficher": the choices emptied, every entry shown, the window
    // closed.
    void bEmptyClick();

    // The facet lists fed entry by entry while the result tree is built:
    // each entry adds its authors (one a line), year, series and place;
    // finish() sorts each list the entries added to, in the result list's
    // order, and keeps its choice.
    class FacetFeed
    {
    public:
        explicit FacetFeed(TfFilterRecord &window);
        void add(const TRecord &entry);
        void finish();

    private:
        class List
        {
        public:
            explicit List(QComboBox *box);
            void add(const QString &value);
            void finish();

        private:
            QComboBox *m_box;
            QSet<QString> m_items;
            bool m_added = false;
        };
        List m_authors, m_years, m_series, m_places;
    };

private:
    friend struct TestAccess;
    Ui::TfFilterRecord ui;
    // A facet was chosen (or Enter typed in it): applied at once when it
    // holds text.
    void CFAuthorChange(const QString &text);

    IMainWindow &fMainWindow;
};
