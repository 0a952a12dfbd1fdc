/*
 * Filters the main search's result entries by facets. FacetTest reads the four facet combos and
 * the text to look for once, then tests entries against them. SetRecordVisibility writes each
 * outcome into the entry's visible flag, and the apply and empty handlers redraw the grid.
 * FacetFeed is used while the result tree is built. Its List objects start from each combo's
 * current items and collect new distinct values as entries are added. finish then replaces a
 * changed combo's items with the sorted set, keeping the text that was chosen.
 */
#include "dialogs/uFilterRecord.h"

#include "gui/LanguageDispatcher.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo_recordlist.h"

#include <QApplication>
#include <QComboBox>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The window's choices, read once for a whole list: the text to look for is
// folded once, not once an entry.
class FacetTest
{
public:
    explicit FacetTest(const Ui::TfFilterRecord &ui)
        : m_author(ui.CFAuthor->currentText())
        , m_place(ui.CFEdPlace->currentText())
        , m_serie(ui.CFSerie->currentText())
        , m_year(ui.CFYear->currentText())
        , m_notContain(ui.cNotContain->isChecked())
    {
        const QString text = ui.eRecContain->text();
        // With "return" checked a newline is put in front, so the text must start a line of the
        // record.
        if (!text.isEmpty())
            m_contain = FoldAccents(ui.cReturn->isChecked() ? u'\n' + text : text);
    }

    bool passes(const TRecord &rec) const
    {
        // Facets match as substrings with case: "Lyon" passes an entry whose place is "Lyon
        // (France)".
        if (!rec.Authors().contains(m_author) || !rec.EditionPlace().contains(m_place) ||
            !rec.Serie().contains(m_serie) || !rec.Year().contains(m_year))
            return false;
        if (m_contain.isEmpty())
            return true;
        // Compared against m_notContain: with "Sauf" checked, a found text fails the entry and a
        // missing text passes it.
        return FoldAccents(rec.MARC()).contains(m_contain) != m_notContain;
    }

private:
    // An empty text is within every text: an empty facet does not restrict.
    QString m_author, m_place, m_serie, m_year;
    QString m_contain;
    bool m_notContain;
};

} // namespace

TfFilterRecord::TfFilterRecord(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    for (QComboBox *facet : {ui.CFAuthor, ui.CFEdPlace, ui.CFSerie, ui.CFYear})
        connect(facet, &QComboBox::textActivated, this, &TfFilterRecord::CFAuthorChange);
    // Enter in the text applies it and leaves the window open.
    connect(ui.eRecContain, &QLineEdit::returnPressed, this, [this] { bApplyClick(false); });
    connect(ui.bApply, &QPushButton::clicked, this, [this] { bApplyClick(true); });
    connect(ui.bEmpty, &QPushButton::clicked, this, &TfFilterRecord::bEmptyClick);
    connect(ui.BClose, &QPushButton::clicked, this, &QDialog::close);
    TLanguageDispatcher::Instance().Register(this, u"TfFilterRecord"_s);
}

void TfFilterRecord::ResetRecordFilter()
{
    for (QComboBox *facet : {ui.CFAuthor, ui.CFEdPlace, ui.CFSerie, ui.CFYear}) {
        facet->clear();
        // Each list keeps one empty item as its choice, and an empty facet matches every entry.
        facet->addItem(QString());
        facet->setCurrentIndex(0);
    }
    ui.CFAuthor->setEditText(QString());
    ui.CFEdPlace->setEditText(QString());
    ui.eRecContain->clear();
    fMainWindow.ResetSRUSortOrder();
}

bool TfFilterRecord::isItemTWToShow(const TRecord &rec) const
{
    return FacetTest(ui).passes(rec);
}

void TfFilterRecord::SetRecordVisibility(bool showAll)
{
    const TRecordList &list = fMainWindow.Results();
    // Built once, outside the loop, so the text to look for is folded once for the whole list.
    const FacetTest test(ui);
    for (int i = 0; i < list.Count(); ++i) {
        TRecord &rec = *list.Objects(i);
        // visible is written for every entry, so entries hidden by an earlier filter come back
        // when they pass now.
        rec.visible = showAll || test.passes(rec);
    }
}

void TfFilterRecord::bApplyClick(bool closeAfter)
{
    {
        // The inner scope ends the guard before close, so the cursor is restored before the window
        // closes.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        fMainWindow.ClearRecordPanels();
        SetRecordVisibility(false);
        fMainWindow.ShowGrid();
    }
    if (closeAfter)
        close();
}

void TfFilterRecord::CFAuthorChange(const QString &text)
{
    // Choosing the empty item does not apply; the earlier filter stays until Apply or "Tout
    // réafficher".
    if (!text.isEmpty())
        bApplyClick(false);
}

void TfFilterRecord::bEmptyClick()
{
    ResetRecordFilter();
    SetRecordVisibility(true);
    fMainWindow.ShowGrid();
    close();
}

TfFilterRecord::FacetFeed::FacetFeed(TfFilterRecord &window)
    : m_authors(window.ui.CFAuthor)
    , m_years(window.ui.CFYear)
    , m_series(window.ui.CFSerie)
    , m_places(window.ui.CFEdPlace)
{}

void TfFilterRecord::FacetFeed::add(const TRecord &entry)
{
    // Authors are split into lines, each line becoming one item; blank lines are skipped.
    for (const QString &line : rtl::SplitListText(entry.Authors()))
        if (!rtl::Trim(line).isEmpty())
            m_authors.add(line);
    if (!rtl::Trim(entry.Year()).isEmpty())
        m_years.add(entry.Year());
    if (!rtl::Trim(entry.Serie()).isEmpty())
        m_series.add(entry.Serie());
    if (!rtl::Trim(entry.EditionPlace()).isEmpty())
        m_places.add(entry.EditionPlace());
}

void TfFilterRecord::FacetFeed::finish()
{
    for (List *list : {&m_authors, &m_years, &m_series, &m_places})
        list->finish();
}

TfFilterRecord::FacetFeed::List::List(QComboBox *box)
    : m_box(box)
{
    // Seeding with the existing items keeps values from earlier feeds, and they do not count as
    // added.
    for (int i = 0; i < box->count(); ++i)
        m_items.insert(box->itemText(i));
}

void TfFilterRecord::FacetFeed::List::add(const QString &value)
{
    // Only a new value marks the list, so finish leaves an unchanged combo alone.
    if (!m_items.contains(value)) {
        m_items.insert(value);
        m_added = true;
    }
}

void TfFilterRecord::FacetFeed::List::finish()
{
    if (!m_added)
        return;
    QStringList items(m_items.cbegin(), m_items.cend());
    // The order of the result list's own lines; texts it finds equal keep
    // one fixed order.
    std::sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
        const int order = CompareResultKeys(a, b);
        // Ties are broken by plain QString comparison, so the order is strict and the same from
        // run to run.
        return order != 0 ? order < 0 : a < b;
    });
    const QString text = m_box->currentText();
    // Blocking signals keeps clear and addItems from emitting change signals while the list is
    // rebuilt.
    const QSignalBlocker blocker(m_box);
    m_box->setUpdatesEnabled(false);
    m_box->clear();
    m_box->addItems(items);
    const int chosen = m_box->findText(text, Qt::MatchExactly);
    // When the old text is not among the new items, index -1 leaves nothing chosen, and an
    // editable combo gets the text back in its edit field.
    m_box->setCurrentIndex(chosen);
    if (chosen < 0 && m_box->isEditable())
        m_box->setEditText(text);
    m_box->setUpdatesEnabled(true);
}
