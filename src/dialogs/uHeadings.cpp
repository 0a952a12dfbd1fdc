/*
 * Keeps a table of headings (HCDS), stored as headings.xml in the program folder, and shows it in
 * the Grid. It is reloaded on every show made by the program. BSearchClick runs THeadingsRun over
 * each record of the main results on the chosen site, handling events between records so that Stop
 * or a close can land; SetRunning locks the other controls meanwhile. Filters, sorting, the style
 * sheet, non-filing mark removal and ToKeep edits change HCDS and then redraw the grid through
 * ShowTable. BAddZonesToRecordClick writes headings into the records, and done() offers to save a
 * changed table. Ask, AskOpenFileName and AskSaveFileName are set to Qt dialogs in the constructor
 * and can be replaced.
 */
#include "dialogs/uHeadings.h"

#include "dialogs/uTagsToRetrieve.h"
#include "gui/LanguageDispatcher.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "platform/XlsxWriter.h"
#include "record/mirtXMLCursor.h"
#include "record/uVikNotice.h"
#include "search/HeadingsList.h"
#include "search/SearchSettings.h"
#include "search/UserSettingsKey.h"
#include "search/uZ3950compo_recordlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kHeadingsWindow = u"TfHeadings"_s;
// Value names under the user settings key in the registry, for the tags to retrieve and the style
// sheet path.
const QString kTagsValue = u"HeadingsTagsToRetrieve"_s;
const QString kStylesheetValue = u"HeadingsStylesheet"_s;
// The filter's items "checked" and "not checked".
constexpr int kChecked = 8;
// The one column the cataloguer edits: a row is marked "Y" or "N".
const int kToKeepColumn = int(headings::Fields().indexOf(u"ToKeep"_s));

QString escaped(const QString &text)
{
    // Messages go out as HTML. For example, "a<b\nc" becomes "a&lt;b<br>c".
    return text.toHtmlEscaped().replace(u'\n', u"<br>"_s);
}

} // namespace

TfHeadings::TfHeadings(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    headings::DeclareTable(HCDS);
    ui.cFilter->addItems({u"<all>"_s, u"400"_s, u"410"_s, u"450"_s, u"451"_s, u"100"_s, u"110"_s,
                          u"111"_s, u"checked"_s, u"not checked"_s});
    ui.cSort->addItems({u"idx_AcceptedForm"_s, u"idx_RejectedForm"_s, u"idx_DisplayForm"_s,
                        u"idx_RecID"_s, u"idx_BibID"_s, u"idx_AuthID"_s, u"idx_Tag"_s});
    ui.cOnlyTag->addItems({u"400"_s, u"410"_s, u"450"_s, u"451"_s});
    ui.Grid->setColumnCount(int(headings::Fields().size()));
    ui.Grid->setHorizontalHeaderLabels(headings::Fields());
    ui.Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The forms are what the cataloguer reads: they get the room.
    const QList<int> widths{50, 60, 260, 260, 260, 60, 50, 80, 100, 100};
    for (int c = 0; c < widths.size(); ++c)
        ui.Grid->setColumnWidth(c, widths.at(c));
    ui.Grid->verticalHeader()->hide();

    Ask = [this](const QString &text, QMessageBox::StandardButtons buttons) {
        return QMessageBox::question(this, windowTitle(), text, buttons);
    };
    AskOpenFileName = [this](const QString &filter) {
        return QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    };
    AskSaveFileName = [this](const QString &filter) {
        return QFileDialog::getSaveFileName(this, QString(), QString(), filter);
    };

    connect(ui.BSearch, &QToolButton::clicked, this, [this] { BSearchClick(); });
    connect(ui.BApplyResult, &QToolButton::clicked, this, [this] { BApplyResultClick(); });
    connect(ui.BStop, &QToolButton::clicked, this, [this] { BStopClick(); });
    connect(ui.BEmpty, &QToolButton::clicked, this, [this] { BEmptyClick(); });
    connect(ui.BAddZonesToRecord, &QToolButton::clicked, this,
            [this] { BAddZonesToRecordClick(); });
    connect(ui.BExport, &QToolButton::clicked, this, [this] { BExportClick(); });
    connect(ui.DelNFChar, &QToolButton::clicked, this, [this] { DelNFCharClick(); });
    connect(ui.BClose, &QToolButton::clicked, this, &QDialog::close);
    connect(ui.BTags, &QPushButton::clicked, this, [this] { BTagsClick(); });
    connect(ui.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ui.Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(ui.cFilter, &QComboBox::activated, this, [this] { cFilterClick(); });
    connect(ui.cOnlyTag, &QComboBox::activated, this, [this] { cFilterClick(); });
    connect(ui.cSort, &QComboBox::activated, this, [this] { cSortChange(); });
    // This also fires when the program sets a cell's text, which is why fFilling exists.
    connect(ui.Grid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *item) { ToKeepEdited(item); });
    TLanguageDispatcher::Instance().Register(this, kHeadingsWindow);
}

TfHeadings::~TfHeadings() = default;

QString TfHeadings::Text(const QString &id) const
{
    return TLanguageDispatcher::Instance().Text(kHeadingsWindow, id);
}

QString TfHeadings::TableFile()
{
    return QDir(program::Folder()).filePath(u"headings.xml"_s);
}

void TfHeadings::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        ui.eXSL->setText(fMainWindow.RecordObject().HeadingsStylesheet);
        TRegistry reg;
        // The tags are read without creating the key, so a first use shows an empty label.
        if (reg.OpenKeyReadOnly(QString::fromUtf16(kUserSettingsKey)))
            ui.LTagsToRetrieve->setText(reg.ReadString(kTagsValue));
        ui.cSiteAlias->clear();
        for (const QString &name : fMainWindow.SiteNames())
            ui.cSiteAlias->addItem(PlainSiteName(name));
        // No site is selected, so a search needs the user to choose one; BSearchClick refuses an
        // empty site.
        ui.cSiteAlias->setCurrentIndex(-1);
        LoadTable();
        ui.cFilter->setCurrentIndex(0);
        ui.cSort->setCurrentIndex(0);
        // The index follows the sort box, which has just been reset to its first item.
        HCDS.SetIndexName(ui.cSort->currentText());
        ShowTable();
        // The style sheet is needed only for the display forms: the window
        // stays usable without it.
        if (!QFileInfo::exists(ui.eXSL->text()))
            QTimer::singleShot(0, this,
                               [this] { fMainWindow.ShowMyMessage(escaped(Text(u"IDS_2"_s))); });
    }
    QDialog::showEvent(event);
}

void TfHeadings::done(int result)
{
    // Returning without QDialog::done keeps the window open. BSearchClick sees the flags after the
    // current record and calls close(), which comes back here with no run going.
    if (fRunning) {
        // The run ends before its next record, then the window closes.
        fTerminated = true;
        fCloseAfterRun = true;
        return;
    }
    // A table as it was read or last saved (a search that found nothing)
    // has nothing to save.
    if (HCDS.Changed()) {
        const QMessageBox::StandardButton answer =
            Ask(Text(u"IDS_3"_s), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Cancel keeps the window open. No closes it without saving.
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes)
            SaveTable();
    }
    QDialog::done(result);
}

void TfHeadings::LoadTable()
{
    const QString file = TableFile();
    fUnreadFile.clear();
    try {
        if (QFileInfo::exists(file)) {
            HCDS.LoadFromFile(file);
        } else {
            // A first use: an empty table, saved on demand.
            HCDS.CreateDataSet();
        }
    } catch (const EDatabaseError &e) {
        // The cataloguer's file stays as it is until they agree to replace it.
        fUnreadFile = QDir::toNativeSeparators(file);
        // The table is loaded empty, and fUnreadFile makes SaveTable ask before overwriting the
        // file it could not read.
        fMainWindow.ShowMyMessage(escaped(Text(u"IDS_14"_s).arg(fUnreadFile, e.message())));
        HCDS.CreateDataSet();
    }
    HCDS.SetFileName(file);
    HCDS.SetFilter({});
    // The table as loaded counts as unchanged, so closing straight away asks nothing.
    HCDS.ClearChanged();
}

void TfHeadings::SaveTable()
{
    // If the user declines, nothing is saved and fUnreadFile stays set, so the next save asks
    // again.
    if (!fUnreadFile.isEmpty() && Ask(Text(u"IDS_15"_s).arg(fUnreadFile),
                                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        HCDS.SaveToFile(TableFile());
        fUnreadFile.clear();
    } catch (const EDatabaseError &e) {
        fMainWindow.ShowMyMessage(escaped(e.message()));
    }
}

void TfHeadings::ShowTable()
{
    // fFilling makes ToKeepEdited ignore the itemChanged signals that filling the grid raises.
    fFilling = true;
    const QList<QStringList> rows = headings::ViewRows(HCDS);
    const int columns = int(headings::Fields().size());
    ui.Grid->clearContents();
    ui.Grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) {
            auto *item = new QTableWidgetItem(rows.at(r).at(c));
            // Only ToKeep is editable. Column 0 holds the row's id, which ToKeepEdited uses to
            // find the table row.
            if (c != kToKeepColumn)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            else
                item->setTextAlignment(Qt::AlignCenter);
            ui.Grid->setItem(r, c, item);
        }
    }
    fFilling = false;
}

void TfHeadings::ToKeepEdited(QTableWidgetItem *item)
{
    if (fFilling || item->column() != kToKeepColumn)
        return;
    const int id = ui.Grid->item(item->row(), 0)->text().toInt();
    // Examples: " y " and "yes" both become "Y". "x" restores the stored value. Empty stays empty.
    QString value = rtl::UpperCase(rtl::Trim(item->text())).left(1);
    // If no table row has this id, the cell keeps what was typed.
    if (!HCDS.Locate(u"id"_s, id))
        return;
    // A row is marked "Y", unmarked "N", or empty (replace mode); nothing else.
    if (value != u"Y"_s && value != u"N"_s && !value.isEmpty())
        value = HCDS.FieldByName(u"ToKeep"_s).AsString();
    HCDS.Edit();
    HCDS.FieldByName(u"ToKeep"_s).SetAsString(value);
    HCDS.Post();
    // The cleaned value is written back under fFilling so that this change does not call the
    // method again.
    if (value != item->text()) {
        fFilling = true;
        item->setText(value);
        fFilling = false;
    }
}

void TfHeadings::BSearchClick()
{
    if (fRunning)
        return;
    const TProgramSettings &settings = fMainWindow.Settings();
    TRecordList &results = fMainWindow.Results();
    const QString site = ui.cSiteAlias->currentText();
    if (site.isEmpty()) {
        fMainWindow.ShowMyMessage(escaped(Text(u"IDS_4"_s)));
        return;
    }
    headings::TLookup lookup(
        authority::SettingsOf(settings, *fMainWindow.RecordObject().CfgTable()), site,
        settings.AlignHeading.Attribute);
    if (!lookup.SiteLoaded()) {
        fMainWindow.ShowMyMessage(escaped(Text(u"IDS_13"_s).arg(site)));
        return;
    }
    SetRunning(true);
    ui.cFilter->setCurrentIndex(0);

    headings::THeadingsRun run(HCDS, results);
    // In apply mode, BApplyResultClick has checked the button, so the run does not collect
    // headings.
    run.Collect = !ui.BApplyResult->isChecked();
    run.SourceTags = headings::SourceTags(ui.LTagsToRetrieve->text());
    run.Site = site;
    // The lookup and the error list are locals, and the run's callbacks refer to them only during
    // this loop.
    run.Search = [&lookup](const QString &identifier) { return lookup.Search(identifier); };
    QStringList errors;
    run.OnError = [&errors](const QString &message) { errors.append(message); };
    // The record count is taken once, before the loop. The loop ends early when Stop or a close
    // sets fTerminated.
    const int count = results.Count();
    for (int n = 0; n < count && !fTerminated; ++n) {
        ui.LCountH->setText(QString::number(n + 1) + u'/' + QString::number(count));
        // Repaints, and lets "Stop" land between records.
        QCoreApplication::processEvents();
        run.Record(n);
    }
    HCDS.First();
    ShowTable();
    // This also clears fTerminated. A close requested during the run is still honoured through
    // fCloseAfterRun below.
    SetRunning(false);
    if (!errors.isEmpty())
        fMainWindow.ShowMyMessage(escaped(errors.join(u'\n')));
    // "ok" is shown even after a stop or errors, following any error list.
    fMainWindow.ShowMyMessage(u"ok"_s);
    Q_EMIT searchEnded();
    if (std::exchange(fCloseAfterRun, false))
        close();
}

void TfHeadings::SetRunning(bool on)
{
    fRunning = on;
    // The stop flag is reset at both the start and the end of a run, so a stop never carries over
    // into the next run.
    fTerminated = false;
    ui.BStop->setEnabled(on);
    // Nothing else changes the table or the records while a run does.
    for (QWidget *control : std::initializer_list<QWidget *>{
             ui.BSearch, ui.BApplyResult, ui.BEmpty, ui.BAddZonesToRecord, ui.BExport, ui.DelNFChar,
             ui.Button1, ui.Button3, ui.BTags, ui.cFilter, ui.cSort, ui.cSiteAlias, ui.Grid})
        control->setEnabled(!on);
}

void TfHeadings::BApplyResultClick()
{
    if (fRunning)
        return;
    // The button is released on every way out, including after the search.
    const auto released = qScopeGuard([this] { ui.BApplyResult->setChecked(false); });
    if (fMainWindow.Results().IsEmpty()) {
        fMainWindow.ShowMyMessage(escaped(Text(u"IDS_5"_s)));
        return;
    }
    ui.BApplyResult->setChecked(true);
    if (!HCDS.IsEmpty() &&
        Ask(Text(u"IDS_6"_s), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        HCDS.SetFilter({});
        HCDS.EmptyDataSet();
    }
    // The site is selected only if the list holds it. Otherwise the earlier choice stays, and an
    // empty one makes BSearchClick stop with IDS_4.
    ui.cSiteAlias->setCurrentText(fMainWindow.Settings().AlignHeading.Site);
    BSearchClick();
    fMainWindow.ShowGrid();
}

void TfHeadings::BStopClick()
{
    fTerminated = true;
}

void TfHeadings::BEmptyClick()
{
    if (Ask(Text(u"IDS_6"_s), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    HCDS.SetFilter({});
    HCDS.EmptyDataSet();
    // An emptied table is saved at once, not just when the window closes.
    SaveTable();
    ShowTable();
}

void TfHeadings::BTagsClick()
{
    TfTagsToRetrieve tags(this);
    tags.SetTags(headings::SourceTags(ui.LTagsToRetrieve->text()));
    tags.exec();
    QStringList lines = tags.Tags();
    // Blank lines are dropped and the rest joined with '@'. For example, "700", "" and "710" give
    // "700@710", the form SourceTags reads back.
    lines.removeIf([](const QString &line) { return rtl::Trim(line).isEmpty(); });
    const QString joined = lines.join(u'@');
    ui.LTagsToRetrieve->setText(joined);
    TRegistry reg;
    if (reg.OpenKey(QString::fromUtf16(kUserSettingsKey), true))
        reg.WriteString(kTagsValue, joined);
}

void TfHeadings::Button3Click()
{
    const QString file = AskOpenFileName(u"File XSL (*.xsl);;File XSLT (*.xslt);;All files (*)"_s);
    // A cancelled file dialog returns an empty name and changes nothing.
    if (file.isEmpty())
        return;
    ui.eXSL->setText(file);
    fMainWindow.RecordObject().HeadingsStylesheet = file;
    TRegistry reg;
    if (reg.OpenKey(QString::fromUtf16(kUserSettingsKey), true))
        reg.WriteString(kStylesheetValue, file);
}

void TfHeadings::Button1Click()
{
    if (!QFileInfo::exists(ui.eXSL->text())) {
        fMainWindow.ShowMyMessage(escaped(Text(u"IDS_2"_s)));
        return;
    }
    try {
        TXSLProc stylesheet;
        stylesheet.Load(ui.eXSL->text());
        headings::ApplyStylesheet(HCDS, stylesheet);
    } catch (const std::exception &e) {
        fMainWindow.ShowMyMessage(escaped(QString::fromUtf8(e.what())));
    }
    ShowTable();
}

void TfHeadings::BAddZonesToRecordClick()
{
    TRecordList &results = fMainWindow.Results();
    // An empty table stops here only when it is not filtered. A filter is cleared below before the
    // check on the first row.
    if (HCDS.IsEmpty() && !HCDS.Filtered()) {
        fMainWindow.ShowMyMessage(escaped(Text(u"IDS_7"_s)));
        return;
    }
    if (results.IsEmpty()) {
        fMainWindow.ShowMyMessage(escaped(Text(u"IDS_8"_s)));
        return;
    }
    HCDS.SetFilter({});
    ui.cFilter->setCurrentIndex(0);
    HCDS.SetIndexName(u"idx_RecID"_s);
    ui.cSort->setCurrentText(u"idx_RecID"_s);
    HCDS.First();
    // The table is sorted by record id, and an empty display form on its first row stops here with
    // IDS_9.
    if (HCDS.FieldByName(u"DisplayForm"_s).AsString().isEmpty()) {
        ShowTable();
        fMainWindow.ShowMyMessage(escaped(Text(u"IDS_9"_s)));
        return;
    }
    const QMessageBox::StandardButton answer =
        Ask(Text(u"IDS_10"_s), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return;
    // Yes writes only the rows marked "Y". No writes every row.
    if (answer == QMessageBox::Yes)
        HCDS.SetFilter([](const TClientDataSet &t) {
            return t.FieldByName(u"ToKeep"_s).AsString() == u"Y"_s;
        });
    const headings::TAddZones added = headings::AddZonesToRecords(HCDS, results);
    HCDS.SetFilter({});
    ShowTable();
    // When Beyond is set, the window stays open after the messages. Otherwise the tree is shown
    // and the window closes.
    if (added.Beyond)
        fMainWindow.ShowMyMessage(escaped(Text(u"IDS_11"_s)));
    if (!added.NotFound.isEmpty())
        fMainWindow.ShowMyMessage(escaped(added.NotFound.join(u'\n')));
    if (added.Beyond)
        return;
    fMainWindow.ShowGrid();
    close();
}

void TfHeadings::DelNFCharClick()
{
    headings::DeleteNonFilingMarks(HCDS);
    ShowTable();
}

void TfHeadings::BExportClick()
{
    QString file = AskSaveFileName(u"Excel (*.xlsx)"_s);
    if (file.isEmpty())
        return;
    // A name with no suffix gets ".xlsx", so "list" becomes "list.xlsx". A name such as "list.csv"
    // is kept as it is.
    if (QFileInfo(file).suffix().isEmpty())
        file += u".xlsx"_s;
    QString error;
    xlsx::TableChanges changes;
    if (!xlsx::WriteTable(file, headings::Fields(), headings::ViewRows(HCDS), &error, &changes)) {
        fMainWindow.ShowMyMessage(escaped(error));
        return;
    }
    // What the sheet could not hold is said with the file.
    QStringList said{Text(u"IDS_12"_s).arg(file)};
    if (changes.replacedCharacters > 0)
        said << Text(u"IDS_16"_s).arg(changes.replacedCharacters);
    if (changes.cutCells > 0)
        said << Text(u"IDS_17"_s).arg(changes.cutCells).arg(xlsx::kMaxCellLength);
    if (changes.rowsLeftOut > 0)
        said << Text(u"IDS_18"_s).arg(changes.rowsLeftOut);
    fMainWindow.ShowMyMessage(escaped(said.join(u'\n')));
}

void TfHeadings::cFilterClick()
{
    // By position: the items may be translated, the tags are not.
    const int index = ui.cFilter->currentIndex();
    const QString item = ui.cFilter->currentText();
    // Index -1 (nothing chosen) and 0 ("<all>") both clear the filter. Index 8 keeps the rows
    // marked "Y" and index 9 the rows marked "N".
    if (index <= 0) {
        HCDS.SetFilter({});
    } else if (index >= kChecked) {
        const QString value = index == kChecked ? u"Y"_s : u"N"_s;
        HCDS.SetFilter([value](const TClientDataSet &t) {
            return t.FieldByName(u"ToKeep"_s).AsString() == value;
        });
    } else {
        HCDS.SetFilter(
            [item](const TClientDataSet &t) { return t.FieldByName(u"Tag"_s).AsString() == item; });
    }
    HCDS.First();
    ShowTable();
}

void TfHeadings::cSortChange()
{
    // The sort items are index names of the table, so the text is used as it is.
    HCDS.SetIndexName(ui.cSort->currentText());
    HCDS.First();
    ShowTable();
}
