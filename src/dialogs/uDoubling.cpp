/*
 * Runs the duplicate check of TFDoubling. BGoClick reads the source record from the MSource memo,
 * builds a PQF query from its title, author, first ISBN and year, and runs it on the chosen target
 * through the window's own ZDoubling component. Each hit, up to MaxTargets, is compared with the
 * source by TCustomNotice::isDouble, which writes tab-separated lines into a shared log. FillGrid
 * turns each log line into a styled grid row. fFiltered decides, through ApplyFilter, whether only
 * summary rows show, and a click in the Target BibID column loads that hit into MDest. On close,
 * ZDoubling is reset and the grid is cleared, so the next opening starts with an empty grid.
 */
#include "dialogs/uDoubling.h"

#include "gui/LanguageDispatcher.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/UCustomNotice.h"
#include "record/nubUtils.h"
#include "search/PqfQuery.h"
#include "search/ProfileTable.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The summary row of a target record: the "Action" holds "ALL".
bool isSummary(const QString &action)
{
    // Any occurrence counts, in any position: "CHECK ALL" and "ALL" both mark a summary row.
    // FillGrid's bar test is narrower: it needs " ALL" with a leading space.
    return action.contains(u"ALL"_s);
}

// A score of a summary row, drawn as a bar (white on navy).
constexpr int ScoreRole = Qt::UserRole + 1;

// Paints cells that carry ScoreRole as a navy bar whose width is the score's share of the cell,
// with the number in white on top. Any other cell is painted the default way.
class ScoreDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QVariant score = index.data(ScoreRole);
        // Rows that are not summaries set no ScoreRole, so the variant is invalid and the default
        // painting applies.
        if (!score.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const int value = score.toInt();
        painter->save();
        // The row's own background goes down first, since the bar covers only part of the cell.
        painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
        QRect bar = option.rect.adjusted(2, 2, -2, -2);
        // A 2-pixel margin is kept on each side, and FillGrid caps the score at 100, so the bar
        // stays inside the margin. Example: a 104-pixel cell gives a 100-pixel inner rect, and a
        // score of 37 gives a 37-pixel bar (100 * 37 / 100, integer division).
        bar.setWidth(bar.width() * value / 100);
        painter->fillRect(bar, QColor(Qt::darkBlue));
        painter->setPen(Qt::white);
        // The number starts 4 pixels in from the cell's left edge, drawn over the bar.
        painter->drawText(option.rect.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          QString::number(value));
        painter->restore();
    }
};

// The record object loaded from a memo's text: a first "LDR" line gives
// the leader.
void loadFromText(TCustomNotice &notice, const QString &text)
{
    // The record object is cleared and its leader emptied first, so a text without an LDR line
    // keeps no leader from an earlier load.
    QStringList lines = rtl::SplitListText(text);
    notice.Clear();
    notice.SetLeader(QString());
    if (!lines.isEmpty() && lines.first().startsWith(u"LDR"_s)) {
        // The three letters "LDR" go, then at most one colon and one space. "LDR: 00000nam" gives
        // "00000nam", and "LDR00000nam" gives the same.
        QString leader = lines.takeFirst().mid(3);
        if (leader.startsWith(u':'))
            leader.remove(0, 1);
        if (leader.startsWith(u' '))
            leader.remove(0, 1);
        notice.SetLeader(leader);
    }
    // Empty lines are dropped only after the leader test. An empty line before "LDR" therefore
    // keeps that line from being read as the leader, and it goes to LoadNoticeFromMarc with the
    // rest.
    lines.removeAll(QString());
    notice.LoadNoticeFromMarc(lines);
}

// A target record's lines as the check compares them: no empty line, sorted.
QString comparedText(const TRecord &entry)
{
    // Sorting makes the comparison blind to field order: two records with the same lines in any
    // order give the same text. The lines are joined with CRLF.
    QStringList lines = entry.Lines();
    lines.removeAll(QString());
    lines.sort();
    return lines.join(u"\r\n"_s);
}

} // namespace

TFDoubling::TFDoubling(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    ui.SG->setColumnCount(ColumnCount);
    // The delegate is owned by the grid and serves the percent column only.
    ui.SG->setItemDelegateForColumn(ColPercent, new ScoreDelegate(ui.SG));
    connect(ui.BGo, &QToolButton::clicked, this, [this] { BGoClick(); });
    connect(ui.BFilter, &QToolButton::clicked, this, [this] { BFilterClick(); });
    connect(ui.BClose, &QToolButton::clicked, this, &QDialog::close);
    connect(ui.SG, &QTableWidget::cellClicked, this,
            [this](int row, int column) { SGClickCell(row, column); });
    // The target's BibID opens its record: a hand over that column.
    ui.SG->setMouseTracking(true);
    // cellEntered needs mouse tracking to fire while no button is pressed. The cursor is set on
    // the viewport, where the cells are drawn.
    connect(ui.SG, &QTableWidget::cellEntered, this, [this](int, int column) {
        ui.SG->viewport()->setCursor(column == ColTargetBibID ? Qt::PointingHandCursor
                                                              : Qt::ArrowCursor);
    });
    // Registration lets the language dispatcher put this window's captions in the user's language.
    TLanguageDispatcher::Instance().Register(this, u"TFDoubling"_s);

    // The table's fields must be declared before the data set is created. The record object then
    // gets a pointer to it, which the destructor takes back.
    CDS.DeclareFields(ProfileTableFields());
    CDS.CreateDataSet();
    ZDoubling.Notice->CDSTemp = &CDS;
    // The program's settings; the configuration files are the main
    // component's to fetch, and its site profiles are copied rather than
    // rebuilt from the files.
    ZDoubling.InitializeSteps.reset();
    ZDoubling.Initialize(QString(), false);
    *ZDoubling.Notice->CfgTable() = *fMainWindow.RecordObject().CfgTable();
    // Leaves the grid with its captions and no rows.
    ClearGrid();
}

TFDoubling::~TFDoubling()
{
    // After the window goes, ZDoubling's record object keeps no pointer to this window's table.
    ZDoubling.Notice->CDSTemp = nullptr;
}

void TFDoubling::showEvent(QShowEvent *event)
{
    // Runs on every show, so targets added by AddTargets after construction are taken into
    // account.
    SelectDefaultTarget();
    QDialog::showEvent(event);
}

void TFDoubling::SelectDefaultTarget()
{
    // The authority scan site when it is one of the sites (the default
    // "IDREF" is a web service, not a site to search), else the first site.
    const int site =
        ui.cTarget->findText(fMainWindow.Settings().AuthorityScanSite, Qt::MatchFixedString);
    // findText gives -1 when the authority scan site is absent. With an empty list nothing is
    // chosen; otherwise -1 becomes 0, the first site. MatchFixedString matches the whole text but
    // ignores case.
    if (site >= 0 || ui.cTarget->count() > 0)
        ui.cTarget->setCurrentIndex(std::max(site, 0));
}

void TFDoubling::closeEvent(QCloseEvent *event)
{
    // Closing drops the hits of the last check and resets the filter.
    ZDoubling.Clear();
    fFiltered = false;
    ClearGrid();
    QDialog::closeEvent(event);
}

void TFDoubling::ClearGrid()
{
    ui.SG->clearContents();
    // One row is made before the captions are set and removed afterwards, leaving zero rows. The
    // loop unhides any row hidden by an earlier filter.
    ui.SG->setRowCount(1);
    for (int row = 0; row < ui.SG->rowCount(); ++row)
        ui.SG->setRowHidden(row, false);
    // The captions in the user's language; English where the table has none.
    const QString captions = TLanguageDispatcher::Instance().Text(u"TFDoubling"_s, u"SG.Columns"_s);
    // A translated caption text holds one caption per line, in column order.
    ui.SG->setHorizontalHeaderLabels(
        captions.isEmpty()
            ? QStringList{u"ID "_s, u"Source BibID"_s, u"Target BibID"_s, u"Action"_s, u"%"_s,
                          u"Source value"_s, u"Target value"_s, u"Bib Level"_s, u"Doc type"_s}
            : captions.split(u'\n'));
    ui.SG->setRowCount(0);
}

QString TFDoubling::DoublingQuery(const QString &title, const QString &author, const QString &isbn,
                                  const QString &year)
{
    QString query;
    // When there is an ISBN it alone decides: title and author are left out.
    if (!isbn.isEmpty()) {
        query = u"@attr 1=7 "_s + PqfQuote(isbn);
    } else {
        query = u"@attr 1=4 @attr 3=1 "_s + PqfQuote(title);
        // PQF prefix notation: "@and A B" needs both A and B, so an author turns the title query
        // into "@and <title query> @attr 1=1003 <quoted author>".
        if (!author.isEmpty())
            query = u"@and "_s + query + u" @attr 1=1003 "_s + PqfQuote(author);
    }
    // The year is tested trimmed but quoted as given, and "9999" is left out. With ISBN "123" and
    // year "2001" the query is "@and @attr 1=7 Q(123) @attr 1=8112 Q(2001)", where Q is PqfQuote's
    // result.
    if (!rtl::Trim(year).isEmpty() && year != u"9999"_s)
        query = u"@and "_s + query + u" @attr 1=8112 "_s + PqfQuote(year);
    // Runs of spaces shrink to one anywhere in the query, including inside quoted values. A loop
    // is needed because one pass of replace turns three spaces into two.
    while (query.contains(u"  "_s))
        query.replace(u"  "_s, u" "_s);
    return query;
}

void TFDoubling::BGoClick()
{
    // Each run starts from an empty grid, with all rows shown and an empty target memo.
    ClearGrid();
    fFiltered = false;
    ui.MDest->clear();
    const QString target = ui.cTarget->currentText();
    // Without a target nothing is searched.
    if (target.isEmpty()) {
        fMainWindow.ShowMyMessage(u"Target?"_s);
        return;
    }

    // Cleared before the profile is loaded: clearing empties the login,
    // which a target that needs one must keep.
    ZDoubling.Clear();
    ZDoubling.LoadFromProfile(target);
    ZDoubling.isSRU = false;
    ZDoubling.MaxRec = MaxTargets;

    QString sourceText = ui.MSource->toPlainText();
    // A source pasted without a leader gets the main window's leader, and the memo shows the text
    // as it is checked.
    if (!sourceText.contains(u"LDR:"_s)) {
        sourceText = u"LDR: "_s + SourceLeader + u'\n' + sourceText;
        ui.MSource->setPlainText(sourceText);
    }
    TCustomNotice source;
    source.LargeDoubling = ui.cLargeDoubling->isChecked();
    loadFromText(source, sourceText);

    QString title = CleanTitle(source.title);
    if (title.size() < 10)
        title = source.title;
    for (const QString &removed : {u"\""_s, u"("_s, u")"_s, u"?"_s, u"="_s})
        title.remove(removed);
    title.replace(u" : "_s, u" "_s);
    QString author;
    if (source.Authors.count() > 0) {
        author = source.Authors.line(0);
        // A final full stop goes unless a space precedes it: "Smith, John." gives "Smith, John",
        // while "Smith ." stays as it is.
        if (author.endsWith(u'.') && !author.endsWith(u" ."_s))
            author.chop(1);
    }
    // Only the first ISBN of the record is searched.
    const QString isbn = source.ISBN.isEmpty() ? QString() : source.ISBN.first();

    // The list and the error text are emptied before Search, so whatever they hold afterwards
    // comes from this search alone.
    ZDoubling.RecordList.Clear();
    ZDoubling.ErrorMsg.clear();
    ZDoubling.QueryString = DoublingQuery(title, author, isbn, source.Year);
    ZDoubling.Search();
    if (!ZDoubling.ErrorMsg.isEmpty()) {
        // The target could not be asked: that is no answer, so never "No double".
        fMainWindow.ShowMyMessage(
            u"Error : "_s +
            rtl::StringReplace(ZDoubling.ErrorMsg.toHtmlEscaped(), u"\n"_s, u"<br>"_s));
        // With the list cleared, a later click in the grid finds no record to show.
        ZDoubling.RecordList.Clear();
        return;
    }
    if (ZDoubling.RecordList.Count() > 0) {
        QStringList log;
        // At most MaxTargets hits are scored, however many the target returned. Each gets its
        // 1-based number, which is the number the ID column shows and ShowTarget takes.
        const int count = std::min(ZDoubling.RecordList.Count(), MaxTargets);
        for (int n = 0; n < count; ++n) {
            const TRecord &entry = *ZDoubling.RecordList.Objects(n);
            quint8 score = 0;
            source.isDouble(n + 1, comparedText(entry), entry.Leader(), score, log);
        }
        // Loads the first hit into MDest before the grid is filled.
        SGClickCell(0, 0, false);
        FillGrid(log);
    }

    if (ZDoubling.RecordList.Count() > 0) {
        ui.SG->resizeRowsToContents();
        // The grid opens filtered: only summary rows show until BFilterClick shows the rest.
        fFiltered = true;
        ApplyFilter();
    } else {
        ShowMessage(u"No double"_s);
    }
}

void TFDoubling::FillGrid(const QStringList &log)
{
    // Each log line becomes a row, its tab-separated fields in Column order. A line with fewer
    // fields leaves the later cells empty.
    ui.SG->setRowCount(int(log.size()));
    for (int row = 0; row < log.size(); ++row) {
        const QStringList values = log.at(row).split(u'\t');
        const QString action = values.value(ColAction);
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem;
            QString value = values.value(column);
            // Only the percent cell of a row whose Action holds " ALL" gets the bar. "87%" gives
            // 87, a value over 100 is shown as 100, and a value that is not a number gives 0.
            if (column == ColPercent && action.contains(u" ALL"_s) && !value.isEmpty()) {
                const int score = std::min(100, value.remove(u'%').toInt());
                item->setData(ScoreRole, score);
                item->setText(QString::number(score));
            } else {
                item->setText(value);
            }
            // The style depends on the column and the row's Action, so every cell of a summary row
            // is grey and bold.
            const CellStyle style = SGGetCellColor(column, action);
            item->setBackground(style.Background);
            // An invalid Font colour keeps the item's default text colour.
            if (style.Font.isValid())
                item->setForeground(style.Font);
            QFont font = item->font();
            font.setBold(style.Bold);
            font.setUnderline(style.Underline);
            item->setFont(font);
            ui.SG->setItem(row, column, item);
        }
    }
}

TFDoubling::CellStyle TFDoubling::SGGetCellColor(int column, const QString &action)
{
    CellStyle style;
    const bool summary = isSummary(action);
    style.Background = summary ? QColor(Qt::lightGray) : QColor(Qt::white);
    style.Bold = summary;
    // The Target BibID column looks like a link, dark blue and underlined, because SGClickCell
    // opens the hit from it.
    if (column == ColTargetBibID) {
        style.Font = QColor(Qt::darkBlue);
        style.Bold = summary;
        style.Underline = true;
    }
    return style;
}

void TFDoubling::ApplyFilter()
{
    for (int row = 0; row < ui.SG->rowCount(); ++row) {
        const QTableWidgetItem *item = ui.SG->item(row, ColAction);
        // When filtered, a row with no Action item is hidden as well.
        ui.SG->setRowHidden(row, fFiltered && !(item && isSummary(item->text())));
    }
}

void TFDoubling::BFilterClick()
{
    fFiltered = !fFiltered;
    // The button names what a click shows next: every row, or the summaries.
    const TLanguageDispatcher &texts = TLanguageDispatcher::Instance();
    ui.BFilter->setText(fFiltered ? texts.Text(u"TFDoubling"_s, u"BFilter"_s)
                                  : texts.Text(u"TFDoubling"_s, u"IDS_5903"_s));
    ApplyFilter();
    if (!fFiltered)
        ui.SG->resizeRowsToContents();
}

void TFDoubling::SGClickCell(int row, int column, bool fromUser)
{
    // BGoClick passes fromUser false, and that call always shows hit 1, whatever row and column it
    // gives.
    if (!fromUser) {
        ShowTarget(1);
        return;
    }
    // Only the Target BibID column opens a hit. The hit number is read from the ID cell of the
    // same row.
    if (column != ColTargetBibID)
        return;
    const QTableWidgetItem *id = ui.SG->item(row, ColId);
    if (!id || id->text().isEmpty())
        return;
    bool ok = false;
    const int number = id->text().toInt(&ok);
    // An ID that is not a whole number opens nothing.
    if (ok)
        ShowTarget(number);
}

void TFDoubling::ShowTarget(int number)
{
    // A number that is no record of the list shows nothing.
    const TRecord *entry = ZDoubling.RecordList.Count() >= number && number >= 1
                               ? ZDoubling.RecordList.Objects(number - 1)
                               : nullptr;
    if (!entry)
        return;
    // The leader goes back as an LDR line, in the form loadFromText reads, and CRLF breaks become
    // plain newlines for the memo.
    ui.MDest->setPlainText(u"LDR: "_s + entry->Leader() + u'\n' +
                           entry->MARC().replace(u"\r\n"_s, u"\n"_s));
}

void TFDoubling::SetSource(const QString &marc, const QString &site)
{
    // The site is only shown in LSource; the check itself uses the memo's text.
    ui.MSource->setPlainText(marc);
    ui.LSource->setText(site);
}

void TFDoubling::AddTargets(const QStringList &sites)
{
    // Appends, so a site given twice appears twice in the list.
    ui.cTarget->addItems(sites);
}
