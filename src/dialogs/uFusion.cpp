/*
 * Fetches one record from a Z39.50 site and lets the cataloguer choose which of the main record's
 * lines to add to it. bSearchClick builds a throwaway search component from the main window's
 * settings and the chosen site's profile, fetches at most one record, and keeps its lines, its
 * leader and its 001 line. FillList then lists the fetched lines, which cannot be ticked, followed
 * by the source text's lines that they lack, ticked. bFusionClick reads the ticks and either
 * merges the added lines into the fetched record for the basket or passes them to TFVirtuaFeed.
 * m_fetched, LDR and m_siteField come from the last search, so a merge uses whatever that search
 * left.
 */
#include "dialogs/uFusion.h"

#include "dialogs/uVirtuaFeed.h"
#include "gui/LanguageDispatcher.h"
#include "platform/ClientDataSet.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/uVikNotice.h"
#include "search/PqfQuery.h"
#include "search/ProfileTable.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The key under which the window registers with the language dispatcher and looks up its IDS_
// texts.
const QString kFusionWindow = u"TfFusion"_s;

// The list draws its items through the window.
class FusionItemDelegate : public QStyledItemDelegate
{
public:
    // The delegate is parented to the list, so the list deletes it. It only keeps a reference to
    // the window, which owns the list through ui.
    FusionItemDelegate(const TfFusion &window, QObject *list)
        : QStyledItemDelegate(list)
        , m_window(window)
    {}
    // All painting goes through the window, so the ink rules live in CheckListBoxDrawItem.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        m_window.CheckListBoxDrawItem(painter, option, index);
    }
    // This gives the window a way back to the base painting. If CheckListBoxDrawItem called paint
    // instead, the two would call each other forever.
    void paintDefault(QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const
    {
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    const TfFusion &m_window;
};

// The tag is the line's first three characters, so "245 10$a..." gives "245". A line shorter than
// three characters is its own tag.
QString tagOfLine(const QString &line)
{
    return line.left(3);
}

// Lines of the source record never offered: the leader and the control
// numbers (tags up to 005, and anything from 999 on), the fixed data (008)
// and the cataloguing source (040), which the catalogue record keeps.
bool neverOffered(const QString &tag)
{
    // These are text comparisons, not numbers. "001" to "005" and anything shorter such as "00"
    // sort at or below "005". Letters sort above digits, so "LDR" counts as at or above "999".
    return tag <= u"005"_s || tag >= u"999"_s || tag == u"008"_s || tag == u"040"_s;
}

} // namespace

TfFusion::TfFusion(IMainWindow &main, QWidget *parent)
    : QDialog(parent)
    , m_main(main)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, kFusionWindow);
    // The names alone: the list's pictures of the site kinds are no text.
    for (const QString &name : m_main.SiteNames())
        ui.cSite->addItem(PlainSiteName(name));
    ui.mSource->setPlainText(m_main.RecordText());
    // The delegate must stay the one set here, because CheckListBoxDrawItem casts the list's
    // delegate to FusionItemDelegate without checking.
    ui.CLB->setItemDelegate(new FusionItemDelegate(*this, ui.CLB));
    ui.CLB->setUniformItemSizes(false);
    // textActivated fires only when the user picks a site. So the program setting "OVRA" in
    // showEvent loads no profile.
    connect(ui.cSite, &QComboBox::textActivated, this, &TfFusion::cSiteChange);
    connect(ui.bSearch, &QPushButton::clicked, this, &TfFusion::bSearchClick);
    connect(ui.bFusion, &QPushButton::clicked, this, &TfFusion::bFusionClick);
    connect(ui.bClose, &QPushButton::clicked, this, &QDialog::reject);
    // A tick changes the item's colour.
    connect(ui.CLB, &QListWidget::itemChanged, ui.CLB->viewport(), qOverload<>(&QWidget::update));
}

void TfFusion::showEvent(QShowEvent *event)
{
    // A non-spontaneous show comes from the program, not from the window system restoring the
    // window. Each such show goes back to OVRA, if the list holds it, and disables the merge until
    // a search succeeds.
    if (!event->spontaneous()) {
        ui.cSite->setCurrentText(u"OVRA"_s);
        ui.bFusion->setEnabled(false);
    }
    QDialog::showEvent(event);
}

QString TfFusion::Text(const QString &id) const
{
    return TLanguageDispatcher::Instance().Text(kFusionWindow, id);
}

TfFusion::ZoneID TfFusion::Zone() const
{
    // The 001 Bib button is checked first, then 035 Auth. Anything else, including no button
    // checked, counts as 035 Bib.
    if (ui.rZone001Bib->isChecked())
        return Zone001Bib;
    return ui.rZone035Auth->isChecked() ? Zone035Auth : Zone035Bib;
}

void TfFusion::SetZone(ZoneID zone)
{
    (zone == Zone001Bib    ? ui.rZone001Bib
     : zone == Zone035Auth ? ui.rZone035Auth
                           : ui.rZone035Bib)
        ->setChecked(true);
}

void TfFusion::cSiteChange()
{
    // Only the profile changes: the main window's results stay.
    const QString site = ui.cSite->currentText();
    if (!m_main.LoadSearchProfile(site))
        m_main.ShowMyMessage((Text(u"IDS_0"_s) + u" : "_s + site).toHtmlEscaped());
}

QString TfFusion::FusionQuery(ZoneID zone, const QString &identifier,
                              const TProgramSettings &settings)
{
    // Example: zone Zone001Bib with identifier "vtls000123" uses BibIDIndex and the id "000123".
    // The result is "@attr 1=" + BibIDIndex + " " + the quoted "000123".
    QString id = identifier;
    QString index = settings.SystemNumberIndex;
    if (zone != Zone035Bib) {
        index = zone == Zone001Bib ? settings.BibIDIndex : settings.BibIDAuthIndex;
        id = rtl::StringReplace(id, u"vtls"_s, QString(), rtl::ReplaceFirst);
    }
    return u"@attr 1="_s + index + u' ' + PqfQuote(id);
}

void TfFusion::bSearchClick()
{
    ui.CLB->clear();
    m_fetched.clear();
    _001_ForFusion.clear();
    LDR.clear();
    m_siteField = false;
    // Each search tells anew whether its record's 040 is up to date.
    m_main.SetCode040Exists(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on each of the returns below.
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });

    const TProgramSettings &settings = m_main.Settings();
    const QString site = ui.cSite->currentText();
    const QString identifier = rtl::Trim(ui.eBibID->text());
    if (site.isEmpty() || identifier.isEmpty()) {
        m_main.ShowMyMessage(Text(u"IDS_2"_s).toHtmlEscaped());
        return;
    }
    // The window's own component, on the program's settings and the main
    // search's site profiles.
    TClientDataSet scratch;
    scratch.DeclareFields(ProfileTableFields());
    scratch.CreateDataSet();
    TZ3950 z;
    z.Notice->CDSTemp = &scratch;
    const auto release = qScopeGuard([&z] {
        z.Clear();
        z.Notice->CDSTemp = nullptr;
    });
    z.InitializeSteps.reset();
    z.Initialize(QString(), false);
    *z.Notice->CfgTable() = *m_main.RecordObject().CfgTable();
    if (!z.LoadFromProfile(site)) {
        m_main.ShowMyMessage((Text(u"IDS_0"_s) + u" : "_s + site).toHtmlEscaped());
        return;
    }
    // A plain Z39.50 search, not SRU, that asks for at most one record.
    z.isSRU = false;
    z.MaxRec = 1;
    z.QueryString = FusionQuery(Zone(), identifier, settings);
    z.Search();
    // The component's own error text is shown when it has one; otherwise IDS_2 is shown.
    if (z.RecordList.Count() == 0) {
        m_main.ShowMyMessage(
            (z.ErrorMsg.isEmpty() ? Text(u"IDS_2"_s) : z.ErrorMsg).toHtmlEscaped());
        return;
    }
    const TRecord &entry = *z.RecordList.Objects(0);
    QStringList fetched = entry.Lines();
    // Blank lines are dropped, so they neither appear in the list nor count as a tag in FillList.
    fetched.removeIf([](const QString &line) { return rtl::Trim(line).isEmpty(); });
    LDR = entry.Leader();
    const QString searchedSite = m_main.SearchedSite();
    // If the record has several 001 lines, the last one wins. A 040 line containing the main
    // window's searched site marks the 040 as up to date.
    for (const QString &line : fetched) {
        const QString tag = tagOfLine(line);
        if (tag == u"001"_s)
            _001_ForFusion = line;
        else if (tag == u"040"_s && !searchedSite.isEmpty() && line.contains(searchedSite))
            m_main.SetCode040Exists(true);
    }
    const QString siteCode = rtl::Trim(settings.SiteCode);
    // This is set only when the site code is not empty and the record's MARC text holds that code
    // followed by two spaces.
    m_siteField = !siteCode.isEmpty() && entry.MARC().contains(siteCode + u"  "_s);
    FillList(fetched);
    ui.bFusion->setEnabled(true);
    ui.CLB->viewport()->update();
}

void TfFusion::FillList(const QStringList &fetched)
{
    // The fetched lines get FetchedRole and only the checkable flag. Without ItemIsEnabled they
    // are drawn disabled and the user cannot tick them.
    m_fetched = fetched;
    for (const QString &line : fetched) {
        auto *item = new QListWidgetItem(line);
        item->setData(FetchedRole, true);
        item->setFlags(Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        ui.CLB->addItem(item);
    }

    // Source lines with a tag that the main record excludes are never offered.
    const QStringList &excluded = m_main.RecordObject().ZonesToExclude;
    QStringList source = rtl::SplitListText(ui.mSource->toPlainText());
    source.removeIf(
        [&excluded](const QString &line) { return excluded.contains(tagOfLine(line)); });
    const auto findLine = [this](const QString &line) -> QListWidgetItem * {
        const QList<QListWidgetItem *> same = ui.CLB->findItems(line, Qt::MatchExactly);
        return same.isEmpty() ? nullptr : same.first();
    };
    // The leader line is left out by its tag, so the first line is taken
    // too: a text without leader line loses no field.
    for (qsizetype i = source.size() - 1; i >= 0; --i) {
        const QString &line = source.at(i);
        if (rtl::Trim(line).isEmpty())
            continue;
        const QString tag = tagOfLine(line);
        const bool tagFetched =
            std::any_of(fetched.begin(), fetched.end(),
                        [&tag](const QString &f) { return tagOfLine(f) == tag; });
        // A source line is only matched to a listed line when the fetched record has its tag and
        // the text is exactly the same. That listed line is then just ticked. Example: with "650
        // ..$aX" fetched, the source line "650 ..$aY" is added as a new item.
        QListWidgetItem *present = tagFetched ? findLine(line) : nullptr;
        if (!present) {
            if (neverOffered(tag))
                continue;
            present = new QListWidgetItem(line);
            present->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            ui.CLB->addItem(present);
        }
        // Ticking a fetched item only changes its ink. AddedLines skips it by FetchedRole.
        present->setCheckState(Qt::Checked);
    }
}

QStringList TfFusion::AddedLines() const
{
    QStringList added;
    for (int i = 0; i < ui.CLB->count(); ++i) {
        const QListWidgetItem *item = ui.CLB->item(i);
        // Items that FillList ticked or the user ticked, but never fetched lines. They come out in
        // the list's order.
        if (item->checkState() == Qt::Checked && !item->data(FetchedRole).toBool())
            added.append(item->text());
    }
    return added;
}

QStringList TfFusion::MergedLines(const QStringList &fetched, const QStringList &added)
{
    QStringList merged = fetched;
    for (const QString &line : added) {
        const QString tag = tagOfLine(line);
        // Each added line walks back from the end past lines with a greater tag. Example: fetched
        // tags 001, 245, 700 plus 650 gives 001, 245, 650, 700. A line with an equal tag goes
        // after the existing lines of that tag.
        qsizetype at = merged.size();
        while (at > 0 && tagOfLine(merged.at(at - 1)) > tag)
            --at;
        merged.insert(at, line);
    }
    return merged;
}

void TfFusion::bFusionClick()
{
    if (ui.CLB->count() == 0) {
        ShowMessage(u"???"_s);
        return;
    }
    // "ISO file" mode: the first item is ticked, then the fetched lines and the added ones are
    // merged in tag order and sent to the basket under the fetched leader.
    if (ui.cIso->isChecked()) {
        ui.CLB->item(0)->setCheckState(Qt::Checked);
        AddRecord(MergedLines(m_fetched, AddedLines()));
        return;
    }
    // The record in the client holds the fetched lines already: only the
    // others are typed, so that no field arrives twice.
    const QStringList added = AddedLines();
    if (added.isEmpty()) {
        ShowMessage(Text(u"IDS_3"_s));
        return;
    }
    // The feed lives only for this click. With cInfos it is shown modally; otherwise it starts
    // typing at once without being shown.
    TFVirtuaFeed feed(m_main, this);
    feed.SiteField = m_siteField;
    feed.SetData(added);
    if (ui.cInfos->isChecked())
        feed.exec();
    else
        feed.StartButtonClick();
}

void TfFusion::AddRecord(const QStringList &Lines)
{
    // LDR is the leader from the last search, so this needs a search before it.
    m_main.AddToBasket(Lines, LDR);
}

void TfFusion::CheckListBoxDrawItem(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    QStyleOptionViewItem look(option);
    const QColor ink =
        index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QColor(Qt::red) : QColor(Qt::black);
    // The same ink is set for all three colour groups. Disabled fetched items and selected items
    // then show red or black too, and the white highlight keeps a selection from hiding the
    // colour.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        look.palette.setColor(group, QPalette::Text, ink);
        look.palette.setColor(group, QPalette::HighlightedText, ink);
        look.palette.setColor(group, QPalette::Highlight, Qt::white);
    }
    static_cast<const FusionItemDelegate *>(ui.CLB->itemDelegate())
        ->paintDefault(painter, look, index);
}
