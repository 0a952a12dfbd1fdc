// The commands on the result list as a whole, or on its current entry as a
// file: the basket of kept records, deleting an entry, saving the current
// record, copying the identifiers and the index of the group headings.

#include "mainwindow/FileImport.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"

#include "dialogs/uExportDLG.h"
#include "dialogs/uPrint.h"
#include "dialogs/uPrintWord.h"
#include "gui/GuiMessageSink.h"
#include "gui/ShellOpen.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/UCustomNotice_codecs.h"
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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Writes the file whole or not at all: a file that was there stays as it was
// when the new one cannot be written.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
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
    QList<qreal> widths(grid.columnCount(), 0);
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int column = 0; column < grid.columnCount(); ++column)
            if (const QTableWidgetItem *item = grid.item(row, column))
                widths[column] =
                    qMax(widths[column], metrics.horizontalAdvance(item->text()) + 2 * padding);
    qreal width = 0;
    for (qreal w : widths)
        width += w;
    const qreal rowHeight = metrics.lineSpacing() + padding;
    const qreal height = rowHeight * grid.rowCount();
    if (width <= 0 || height <= 0)
        return;
    painter.save();
    painter.translate(page.topLeft());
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

void TfMain::SetUpResultActions()
{
    SaveD = new QFileDialog(this);
    SaveD->setObjectName(u"SaveD"_s);
    SaveD->setOption(QFileDialog::DontUseNativeDialog);

    // The basket keeps its entries in the order of their keys.
    Z_CADDY->RecordList.SetSorted(true);
    mBInfo = new QMenu(this);
    mBInfo->setObjectName(u"mBInfo"_s);
    fCaddyCount = mBInfo->addAction(QString());
    fCaddyCount->setObjectName(u"mBInfoCount"_s);
    mBInfo->addAction(ui.aDisplayCaddy);
    mBInfo->addAction(ui.aEmptyCaddy);
    auto *caddy = new QToolButton(this);
    caddy->setObjectName(u"bCaddy"_s);
    caddy->setDefaultAction(ui.aAddToCaddy);
    caddy->setMenu(mBInfo);
    caddy->setPopupMode(QToolButton::MenuButtonPopup);
    ui.ToolBar1->addWidget(caddy);
    ShowCaddyCount();
    for (QAction *action : {ui.aDisplayCaddy, ui.aEmptyCaddy, ui.aAddToCaddy, ui.a001})
        action->setEnabled(false);

    ResultPage->SetActions({ui.aSelectNotice, ui.aGoTo, ui.aCopyRecord, ui.aCreateIndex, ui.aPrint,
                            ui.ASave2709, ui.aGoogleDatas});
    auto *treeMenu = new QMenu(&ResultPage->Tree());
    treeMenu->setObjectName(u"MTreeMenu"_s);
    treeMenu->addActions({ui.aAddToCaddy, ui.aDeleteRecord, ui.aCopyRecord, ui.a001});
    ResultPage->SetTreeMenu(treeMenu);
    if (auto *gridMenu = ResultPage->findChild<QMenu *>(u"MResultMenu"_s))
        gridMenu->addActions({ui.aDeleteRecord, ui.aPrintRecord});

    connect(ui.aAddToCaddy, &QAction::triggered, this, &TfMain::aAddToCaddyExecute);
    connect(ui.aDisplayCaddy, &QAction::triggered, this, &TfMain::aDisplayCaddyExecute);
    connect(ui.aEmptyCaddy, &QAction::triggered, this, &TfMain::aEmptyCaddyExecute);
    connect(ui.aDeleteRecord, &QAction::triggered, this, &TfMain::aDeleteRecordExecute);
    connect(ui.aCopyRecord, &QAction::triggered, this, &TfMain::aCopyRecordExecute);
    connect(ui.a001, &QAction::triggered, this, &TfMain::a001Execute);
    connect(ui.aCreateIndex, &QAction::triggered, this, &TfMain::aCreateIndexExecute);
    connect(ui.aPrintRecord, &QAction::triggered, this, &TfMain::bPrintRecordClick);
    connect(ui.aPrint, &QAction::triggered, this, &TfMain::aPrintExecute);
    connect(ResultPage, &TResultPage::wordRequested, this, &TfMain::bWordClick);
    connect(ResultPage, &TResultPage::doublesRequested, this, &TfMain::BDoubleClick);
    connect(ui.ASave2709, &QAction::triggered, this, &TfMain::ASave2709Execute);
}

void TfMain::ShowCaddyCount()
{
    const int count = Z_CADDY->RecordList.Count();
    const QString caption = MainText(u"IDS_5603"_s).arg(count);
    fCaddyCount->setText(caption);
    SetStatusPanel(3, caption);
    ui.aAddToCaddy->setIcon(
        QIcon(count == 0 ? u":/images/basket-empty.png"_s : u":/images/basket-full.png"_s));
}

void TfMain::ClearRecordPanels()
{
    ShowReceived({});
    ResultPage->ClearISBD();
}

// ---------------------------------------------------------------------------
// The basket

void TfMain::aAddToCaddyExecute()
{
    const int number = TTWModel()->EntryNumber(ResultPage->CurrentNode());
    if (number == 0) {
        ShowMessage(MainText(u"IDS_114"_s));
        return;
    }
    // The basket holds the entry itself, under the key it has in the list:
    // the entry stays the list's as well, and outlives the list's emptying
    // while the basket holds it.
    std::shared_ptr<TRecord> entry = Z3950->RecordList.Shared(number - 1);
    const QString key = entry->Sort();
    Z_CADDY->RecordList.AddObject(key, std::move(entry));
    BasketChanged();
}

void TfMain::AddToCaddy(const QStringList &lines, const QString &leader)
{
    // A record that is no result's is made an entry once, where it arrives,
    // by the basket's own component.
    TRecord record;
    record.setMARC(lines.join(u"\r\n"_s));
    record.setLeader(leader);
    Z_CADDY->LoadEntryRecord(record);
    Z_CADDY->HostName.clear();
    Z_CADDY->AddRecordToList(QString(), record.MARC(), leader, false);
    BasketChanged();
}

void TfMain::BasketChanged()
{
    const bool filled = !Z_CADDY->RecordList.IsEmpty();
    ui.aDisplayCaddy->setEnabled(filled);
    ui.aEmptyCaddy->setEnabled(filled);
    ShowCaddyCount();
}

void TfMain::aDisplayCaddyExecute()
{
    // The basket's entries themselves become the results; those the list
    // alone held go with it.
    const TRecordList &kept = Z_CADDY->RecordList;
    std::vector<std::shared_ptr<TRecord>> chosen;
    chosen.reserve(size_t(kept.Count()));
    for (int i = 0; i < kept.Count(); ++i)
        chosen.push_back(kept.Shared(i));
    Z3950->Clear();
    ResultPage->ClearTree();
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
        Z3950->HostName = entry->HostName();
        Z3950->SetEntryKey(*entry);
        const QString key = entry->Sort();
        Z3950->RecordList.AddObject(key, std::move(entry));
    }
    Z3950->RecordCount = quint32(Z3950->RecordList.Count());
    ShowGrid();
}

void TfMain::aEmptyCaddyExecute()
{
    // The entries the results hold stay there.
    Z_CADDY->Clear();
    // An empty basket has nothing to show: showing it would only empty the
    // results.
    BasketChanged();
    RecordPage->ClearLeader();
}

// ---------------------------------------------------------------------------
// The list and the current record

void TfMain::BDoubleClick()
{
    FileImport->deletedoubles();
    // The tree was built again, collapsed.
    TTWExpanded = false;
}

void TfMain::aDeleteRecordExecute()
{
    const int number = TTWModel()->EntryNumber(ResultPage->CurrentNode());
    if (number > 0 && Z3950->DelRecord(number - 1))
        ShowGrid();
}

void TfMain::aCopyRecordExecute()
{
    RecordPage->ShowAuthorities(true);
    const QString path = chosenFile(
        *SaveD, {u"File REC (*.rec)"_s, u"File MARC (*.mrk)"_s, u"All Files (*)"_s}, QString());
    if (path.isEmpty())
        return;
    Z3950->Notice->SetLeader(RecordPage->Leader());
    QStringList lines = RecordCopy.Lines();
    QByteArray record;
    try {
        record = Z3950->Notice->ISO2709(this, lines, true);
    } catch (const ERecordCodecError &e) {
        ShowMessage(e.message());
        return;
    }
    writeWhole(path, record);
}

void TfMain::a001Execute()
{
    const TRecordList &list = Z3950->RecordList;
    if (!list.IsEmpty()) {
        QStringList ids;
        ids.reserve(list.Count());
        for (int i = 0; i < list.Count(); ++i)
            ids.append(list.Objects(i)->BibID());
        QApplication::clipboard()->setText(ids.join(u'\n'));
    }
    ShowMessage(u"ok"_s);
}

void TfMain::aCreateIndexExecute()
{
    TResultTreeModel *model = TTWModel();
    if (model->TopLevelCount() == 0)
        return;
    const QString path =
        chosenFile(*SaveD, {u"File TXT (*.txt)"_s, u"All files (*)"_s}, u"Index creation"_s);
    if (path.isEmpty())
        return;
    QStringList headings;
    for (QModelIndex node = model->FirstNode(); node.isValid(); node = model->NextNode(node)) {
        if (model->rowCount(node) == 0)
            continue;
        const TRecord *entry = model->Entry(node);
        QString heading = entry ? rtl::Trim(entry->Author()) : QString();
        heading.remove(u'\t');
        if (!heading.isEmpty())
            headings.append(heading);
    }
    SetStatusPanel(1, QString());
    SortLines(headings, true);
    QByteArray text;
    for (const QString &heading : std::as_const(headings))
        text += heading.toUtf8() + '\n';
    if (writeWhole(path, text))
        ShellOpen(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

// ---------------------------------------------------------------------------
// Printing and the Word export

void TfMain::bPrintRecordClick()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(u"PrintRecordPreview"_s);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        // The painter's origin is the printable area's corner.
        const QSize area = target->pageLayout().paintRectPixels(target->resolution()).size();
        QPainter painter(target);
        paintGrid(painter, ResultPage->Grid(), QRectF(QPointF(0, 0), QSizeF(area)));
    });
    preview.exec();
}

void TfMain::aPrintExecute()
{
    TfPrint report(ForDialogs(), this);
    report.Preview();
}

void TfMain::bWordClick()
{
    TfPrintWord word(ForDialogs(), this);
    word.exec();
}

void TfMain::ASave2709Execute()
{
    TfExportDLG dialog(ForDialogs(), this);
    fExportDLG = &dialog;
    if (forAutoExport) {
        // Nothing is shown and nothing waits: messages go to stderr, the
        // result to the program's exit status.
        TGuiMessageSink::SetUnattended(true);
        TAutoExport autoExport;
        autoExport.styleSheet = StyleSheetForAutoExport;
        autoExport.tocFile = IndexfileForAutoExport;
        autoExport.customNodesFile = CustomNodesForAutoExport;
        autoExport.indexDefinitionFile = DefFileForAutoExport;
        autoExport.format = ExportFormat;
        AutoExportWritten = dialog.RunUnattended(autoExport);
        fExportDLG = nullptr;
        close();
        return;
    }
    dialog.exec();
    fExportDLG = nullptr;
}
