#include "dialogs/uFilterRecord.h"

#include "gui/LanguageDispatcher.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QComboBox>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

TfFilterRecord *fFilterRecord = nullptr;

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
        if (!text.isEmpty())
            m_contain = FoldAccents(ui.cReturn->isChecked() ? u'\n' + text : text);
    }

    bool passes(const TRecord &rec) const
    {
        if (!rec.Authors().contains(m_author) || !rec.EditionPlace().contains(m_place) ||
            !rec.Serie().contains(m_serie) || !rec.Year().contains(m_year))
            return false;
        if (m_contain.isEmpty())
            return true;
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
        facet->addItem(QString());
        facet->setCurrentIndex(0);
    }
    ui.CFAuthor->setEditText(QString());
    ui.CFEdPlace->setEditText(QString());
    ui.eRecContain->clear();
    if (fMainWindow.SRUSortBox().count() > 0)
        fMainWindow.SRUSortBox().setCurrentIndex(0);
}

bool TfFilterRecord::isItemTWToShow(const TRecord &rec) const
{
    return FacetTest(ui).passes(rec);
}

void TfFilterRecord::SetRecordVisibility(bool showAll)
{
    const TRecordList &list = fMainWindow.MainSearch().RecordList;
    const FacetTest test(ui);
    for (int i = 0; i < list.Count(); ++i) {
        TRecord &rec = *list.Objects(i);
        rec.visible = showAll || test.passes(rec);
    }
}

void TfFilterRecord::bApplyClick(bool closeAfter)
{
    {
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
