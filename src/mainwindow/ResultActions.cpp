/*
 * Runs the result list's commands: the basket (a second TZ3950 whose list keeps its entries sorted
 * by key), deleting a record, saving the current record, copying the 001s, the author index,
 * printing, the Word export and the export dialog. The constructor builds the basket's tool button
 * and menu and the tree's menu, adds to the grid's menu, and connects the actions to their
 * methods. The results and the basket share entries through shared_ptr, so emptying one leaves the
 * other's entries. Files are chosen with one shared save dialog, SaveD, and written with
 * writeWhole, which shows its own error and returns false.
 */
#include "mainwindow/ResultActions.h"

#include "mainwindow/ResultTree.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"

#include "dialogs/uExportDLG.h"
#include "dialogs/uPrint.h"
#include "dialogs/uPrintWord.h"
#include "gui/GuiMessageSink.h"
#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/UCustomNotice_codecs.h"
#include "search/RecordCopy.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSet>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The file the save dialog was confirmed with; none when it was cancelled.
QString chosenFile(QFileDialog &dialog, const QStringList &filters, const QString &title)
{
    dialog.setNameFilters(filters);
    dialog.setWindowTitle(title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An accepted dialog with no selected file counts as cancelled, so callers only need to test
    // the path for emptiness.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Writes the file whole or not at all: a file that was there stays as it was
// when the new one cannot be written.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    // why receives plainfile's reason for the failure and is shown as it is; the caller gets false
    // and skips what follows, as the index does with opening its file.
    QString why;
    if (!plainfile::WriteWhole(path, bytes, &why)) {
        ShowMessage(why);
        return false;
    }
    return true;
}

// The grid's cells as they stand, columns and rows sized to their text, the
// whole scaled to fit the page.
void paintGrid(QPainter &painter, const QTableWidget &grid, const QRectF &page)
{
    const QFontMetricsF metrics(grid.font(), painter.device());
    const qreal padding = metrics.averageCharWidth() / 2;
    // One width per column: the widest text of its cells plus a padding on each side; cells
    // without an item add nothing, so a column with none stays 0 wide.
    QList<qreal> widths(grid.columnCount(), 0);
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int column = 0; column < grid.columnCount(); ++column)
            if (const QTableWidgetItem *item = grid.item(row, column))
                widths[column] =
                    qMax(widths[column], metrics.horizontalAdvance(item->text()) + 2 * padding);
    qreal width = 0;
    for (qreal w : widths)
        width += w;
    // Example: a line spacing of 20 and an average character width of 8 give a padding of 4, so
    // each row is 24 units high and ten rows make 240.
    const qreal rowHeight = metrics.lineSpacing() + padding;
    const qreal height = rowHeight * grid.rowCount();
    // A grid with no rows, or with no item in any cell, draws nothing, and the scale below never
    // divides by zero.
    if (width <= 0 || height <= 0)
        return;
    // save and restore keep the translation, the scale and the font from staying on the caller's
    // painter.
    painter.save();
    painter.translate(page.topLeft());
    // The smaller ratio keeps the proportions: a grid 2000 by 500 on a page 1000 by 1000 is scaled
    // by 0.5 to 1000 by 250; a smaller grid is enlarged until one side fills the page.
    const qreal scale = qMin(page.width() / width, page.height() / height);
    painter.scale(scale, scale);
    painter.setFont(grid.font());
    for (int row = 0; row < grid.rowCount(); ++row) {
        qreal x = 0;
        for (int column = 0; column < grid.columnCount(); ++column) {
            const QRectF cell(x, row * rowHeight, widths[column], rowHeight);
            painter.drawRect(cell);
            if (const QTableWidgetItem *item = grid.item(row, column))
                painter.drawText(cell.adjusted(padding, 0, -padding, 0),
                                 Qt::AlignLeft | Qt::AlignVCenter, item->text());
            x += widths[column];
        }
    }
    painter.restore();
}

} // namespace

TResultActions::TResultActions(TZ3950 &z3950, TZ3950 &caddy, TResultPage &results,
                               TRecordPage &record, const TRecordCopy &recordCopy,
                               IMainWindow &forDialogs, QWidget &dialogParent, QToolBar &toolBar,
                               const TActions &actions, TWindowHooks window, THooks hooks)
    : m_z3950(z3950)
    , m_caddy(caddy)
    , m_results(results)
    , m_record(record)
    , m_recordCopy(recordCopy)
    , m_forDialogs(forDialogs)
    , m_dialogParent(dialogParent)
    , m_actions(actions)
    , m_window(std::move(window))
    , m_hooks(std::move(hooks))
{
    SaveD = new QFileDialog(&m_dialogParent);
    SaveD->setObjectName(u"SaveD"_s);
    SaveD->setOption(QFileDialog::DontUseNativeDialog);

    // The basket keeps its entries in the order of their keys.
    m_caddy.RecordList.SetSorted(true);
    mBInfo = new QMenu(&m_dialogParent);
    mBInfo->setObjectName(u"mBInfo"_s);
    // The menu's first line is a caption rather than a command: ShowCaddyCount writes its text.
    fCaddyCount = mBInfo->addAction(QString());
    fCaddyCount->setObjectName(u"mBInfoCount"_s);
    mBInfo->addAction(actions.displayCaddy);
    mBInfo->addAction(actions.emptyCaddy);
    auto *basket = new QToolButton(&m_dialogParent);
    basket->setObjectName(u"bCaddy"_s);
    basket->setDefaultAction(actions.addToCaddy);
    basket->setMenu(mBInfo);
    basket->setPopupMode(QToolButton::MenuButtonPopup);
    toolBar.addWidget(basket);
    // Called once here so the caption and the icon are right before the basket first changes.
    ShowCaddyCount();
    // All four start disabled; in this code only displayCaddy and emptyCaddy are turned on again,
    // by BasketChanged, once the basket holds an entry.
    for (QAction *action :
         {actions.displayCaddy, actions.emptyCaddy, actions.addToCaddy, actions.copy001})
        action->setEnabled(false);

    auto *treeMenu = new QMenu(&m_results.Tree());
    treeMenu->setObjectName(u"MTreeMenu"_s);
    treeMenu->addActions(
        {actions.addToCaddy, actions.deleteRecord, actions.copyRecord, actions.copy001});
    m_results.SetTreeMenu(treeMenu);
    // The grid's menu is looked up by object name; when the results page has none, these actions
    // are not added to the grid.
    if (auto *gridMenu = m_results.findChild<QMenu *>(u"MResultMenu"_s))
        gridMenu->addActions({actions.deleteRecord, actions.printRecord});

    connect(actions.addToCaddy, &QAction::triggered, this, &TResultActions::aAddToCaddyExecute);
    connect(actions.displayCaddy, &QAction::triggered, this, &TResultActions::aDisplayCaddyExecute);
    connect(actions.emptyCaddy, &QAction::triggered, this, &TResultActions::aEmptyCaddyExecute);
    connect(actions.deleteRecord, &QAction::triggered, this, &TResultActions::aDeleteRecordExecute);
    connect(actions.copyRecord, &QAction::triggered, this, &TResultActions::aCopyRecordExecute);
    connect(actions.copy001, &QAction::triggered, this, &TResultActions::a001Execute);
    connect(actions.createIndex, &QAction::triggered, this, &TResultActions::aCreateIndexExecute);
    connect(actions.printRecord, &QAction::triggered, this, &TResultActions::bPrintRecordClick);
    connect(actions.print, &QAction::triggered, this, &TResultActions::aPrintExecute);
    connect(&m_results, &TResultPage::wordRequested, this, &TResultActions::bWordClick);
    connect(&m_results, &TResultPage::doublesRequested, this, &TResultActions::BDoubleClick);
    connect(actions.exportResults, &QAction::triggered, this, &TResultActions::ASave2709Execute);
    // The count's caption is in the user's language.
    connect(&TLanguageDispatcher::Instance(), &TLanguageDispatcher::languageChanged, this,
            &TResultActions::ShowCaddyCount);
}

void TResultActions::ShowCaddyCount()
{
    const int count = m_caddy.RecordList.Count();
    // The count fills the caption's lowest place marker; the same caption goes to the basket
    // menu's first line and to status panel 3.
    const QString caption = m_hooks.MainText(u"IDS_5603"_s).arg(count);
    fCaddyCount->setText(caption);
    m_window.SetStatusPanel(3, caption);
    // The icon shows whether the basket is empty: the empty basket at 0 entries, the full one from
    // 1 up.
    m_actions.addToCaddy->setIcon(
        QIcon(count == 0 ? u":/images/basket-empty.png"_s : u":/images/basket-full.png"_s));
}

// ---------------------------------------------------------------------------
// The basket

void TResultActions::aAddToCaddyExecute()
{
    // EntryNumber counts from 1: 0 means the current node has no entry, and number - 1 is the
    // entry's index in RecordList.
    const int number = m_results.Model()->EntryNumber(m_results.CurrentNode());
    if (number == 0) {
        ShowMessage(m_hooks.MainText(u"IDS_114"_s));
        return;
    }
    // The basket holds the entry itself, under the key it has in the list:
    // the entry stays the list's as well, and outlives the list's emptying
    // while the basket holds it.
    std::shared_ptr<TRecord> entry = m_z3950.RecordList.Shared(number - 1);
    const QString key = entry->Sort();
    m_caddy.RecordList.AddObject(key, std::move(entry));
    BasketChanged();
}

void TResultActions::AddToCaddy(const QStringList &lines, const QString &leader)
{
    // A record that is no result's is made an entry once, where it arrives,
    // by the basket's own component.
    TRecord record;
    // The lines are joined with CR LF into one MARC text before the record is made an entry and
    // listed.
    record.setMARC(lines.join(u"\r\n"_s));
    record.setLeader(leader);
    m_caddy.LoadEntryRecord(record);
    // HostName is emptied before AddRecordToList, so the site of an earlier search is not left on
    // the basket's component when this record is listed.
    m_caddy.HostName.clear();
    m_caddy.AddRecordToList(QString(), record.MARC(), leader, false);
    BasketChanged();
}

void TResultActions::BasketChanged()
{
    // Both actions follow whether the basket holds any entry, and the count is shown again after
    // every change.
    const bool filled = !m_caddy.RecordList.IsEmpty();
    m_actions.displayCaddy->setEnabled(filled);
    m_actions.emptyCaddy->setEnabled(filled);
    ShowCaddyCount();
}

void TResultActions::aDisplayCaddyExecute()
{
    // The basket's entries themselves become the results; those the list
    // alone held go with it.
    const TRecordList &kept = m_caddy.RecordList;
    // The pointers are gathered before m_z3950.Clear(): chosen keeps each basket entry alive while
    // the results are emptied and refilled.
    std::vector<std::shared_ptr<TRecord>> chosen;
    chosen.reserve(size_t(kept.Count()));
    for (int i = 0; i < kept.Count(); ++i)
        chosen.push_back(kept.Shared(i));
    m_z3950.Clear();
    m_results.ClearTree();
    // Serials of the entries listed so far in this pass; a serial seen again means the same entry
    // object.
    QSet<quint64> listed;
    for (std::shared_ptr<TRecord> &entry : chosen) {
        // An entry chosen twice shows twice; each line of the list has an
        // entry of its own, which what acts on one line changes alone.
        if (listed.contains(entry->Serial())) {
            std::unique_ptr<TRecord> copy = std::make_unique<TRecord>();
            copy->Assign(*entry);
            entry = std::move(copy);
        }
        listed.insert(entry->Serial());
        // Keyed as a new sort keys the list's entries.
        m_z3950.HostName = entry->HostName();
        m_z3950.SetEntryKey(*entry);
        const QString key = entry->Sort();
        m_z3950.RecordList.AddObject(key, std::move(entry));
    }
    // RecordCount is set again from the rebuilt list before the grid shows it.
    m_z3950.RecordCount = quint32(m_z3950.RecordList.Count());
    m_window.ShowGrid();
}

void TResultActions::aEmptyCaddyExecute()
{
    // The entries the results hold stay there.
    m_caddy.Clear();
    // An empty basket has nothing to show: showing it would only empty the
    // results.
    BasketChanged();
    m_record.ClearLeader();
}

// ---------------------------------------------------------------------------
// The list and the current record

void TResultActions::BDoubleClick()
{
    // The hook removes the doubles from the results and builds the tree again.
    m_hooks.DeleteDoubles();
    // The tree was built again, collapsed.
    m_hooks.SetTreeExpanded(false);
}

void TResultActions::aDeleteRecordExecute()
{
    const int number = m_results.Model()->EntryNumber(m_results.CurrentNode());
    // DelRecord takes the 0-based index; the grid is shown again only when it reports that an
    // entry was deleted.
    if (number > 0 && m_z3950.DelRecord(number - 1))
        m_window.ShowGrid();
}

void TResultActions::aCopyRecordExecute()
{
    m_record.ShowAuthorities(true);
    const QString path = chosenFile(
        *SaveD, {u"File REC (*.rec)"_s, u"File MARC (*.mrk)"_s, u"All Files (*)"_s}, QString());
    if (path.isEmpty())
        return;
    // The leader encoded is the record page's, and the lines are the list page's current record
    // copy; both are set after a file was chosen.
    m_z3950.Notice->SetLeader(m_record.Leader());
    QStringList lines = m_recordCopy.Lines();
    QByteArray record;
    try {
        // An ERecordCodecError stops the save with its message, and nothing is written then.
        record = m_z3950.Notice->ISO2709(this, lines, true);
    } catch (const ERecordCodecError &e) {
        ShowMessage(e.message());
        return;
    }
    writeWhole(path, record);
}

void TResultActions::a001Execute()
{
    // One BibID per listed entry, joined with LF; "ok" shows even when the list is empty and the
    // clipboard is left as it was.
    const TRecordList &list = m_z3950.RecordList;
    if (!list.IsEmpty()) {
        QStringList ids;
        ids.reserve(list.Count());
        for (int i = 0; i < list.Count(); ++i)
            ids.append(list.Objects(i)->BibID());
        QApplication::clipboard()->setText(ids.join(u'\n'));
    }
    ShowMessage(u"ok"_s);
}

void TResultActions::aCreateIndexExecute()
{
    TResultTreeModel *model = m_results.Model();
    // Without a top-level node no dialog opens and no file is written.
    if (model->TopLevelCount() == 0)
        return;
    const QString path =
        chosenFile(*SaveD, {u"File TXT (*.txt)"_s, u"All files (*)"_s}, u"Index creation"_s);
    if (path.isEmpty())
        return;
    QStringList headings;
    for (QModelIndex node = model->FirstNode(); node.isValid(); node = model->NextNode(node)) {
        // Only nodes with children give a heading: the author of the node's entry, trimmed with
        // rtl::Trim and stripped of tabs; an empty heading is skipped.
        if (model->rowCount(node) == 0)
            continue;
        const TRecord *entry = model->Entry(node);
        QString heading = entry ? rtl::Trim(entry->Author()) : QString();
        heading.remove(u'\t');
        if (!heading.isEmpty())
            headings.append(heading);
    }
    m_window.SetStatusPanel(1, QString());
    SortLines(headings, true);
    QByteArray text;
    for (const QString &heading : std::as_const(headings))
        text += heading.toUtf8() + '\n';
    // The file is opened with the shell only when it was written whole.
    if (writeWhole(path, text))
        ShellOpen(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

// ---------------------------------------------------------------------------
// Printing and the Word export

void TResultActions::bPrintRecordClick()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, &m_dialogParent);
    preview.setObjectName(u"PrintRecordPreview"_s);
    // paintRequested comes each time the preview draws its pages, and the grid is painted from its
    // cells as they stand then.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        // The painter's origin is the printable area's corner.
        const QSize area = target->pageLayout().paintRectPixels(target->resolution()).size();
        QPainter painter(target);
        paintGrid(painter, m_results.Grid(), QRectF(QPointF(0, 0), QSizeF(area)));
    });
    preview.exec();
}

void TResultActions::aPrintExecute()
{
    TfPrint report(m_forDialogs, &m_dialogParent);
    report.Preview();
}

void TResultActions::bWordClick()
{
    TfPrintWord word(m_forDialogs, &m_dialogParent);
    word.exec();
}

void TResultActions::ASave2709Execute()
{
    TfExportDLG dialog(m_forDialogs, &m_dialogParent);
    // The hook has the dialog while it exists and gets nullptr on both paths before the dialog
    // goes out of scope.
    m_hooks.ExportDialogOpen(&dialog);
    TAutoExport autoExport;
    // When the hook fills autoExport, the export runs without the dialog being shown, and its
    // outcome goes to AutoExportDone.
    if (m_hooks.AutoExport(autoExport)) {
        // Nothing is shown and nothing waits: messages go to stderr, the
        // result to the program's exit status.
        TGuiMessageSink::SetUnattended(true);
        const bool written = dialog.RunUnattended(autoExport);
        m_hooks.ExportDialogOpen(nullptr);
        m_hooks.AutoExportDone(written);
        return;
    }
    dialog.exec();
    m_hooks.ExportDialogOpen(nullptr);
}
