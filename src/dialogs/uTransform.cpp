/*
 * Edits transformation scripts, tables of rows saved as T_*.xml files, and runs them over the main
 * window's result list. CDS holds the script, and the grid is refilled from it after each change.
 * The line edits and the two combo boxes write into its current row through setField; fLoading is
 * set whenever the window fills them itself, so nothing is written back. A row in edit must pass
 * PostRow before anything moves the cursor, renumbers, saves, exports or applies, and under the
 * default index Sequence gives the order in which rows run. aApplyExecute runs every row over
 * every record and then closes the window; BExportClick writes the script as an HTML page.
 */
#include "dialogs/uTransform.h"

#include "dialogs/uExportBy.h"
#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "gui/StatusPanels.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/nubUtils.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo_recordlist.h"
#include "search/uZ3950compo_transform.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kWindow = u"TfTransform"_s;
// The file dialogs show only T_*.xml files.
const QString kFilter = u"File XML (T_*.xml) (T_*.xml)"_s;

// The action box's entries, sorted alphabetically when the window is built and all shown without
// scrolling.
const QStringList kActions = {
    u"A - Add Field"_s,
    u"AB - Add a string before a subfield value "_s,
    u"AE - Add a string after a subfield value"_s,
    u"AL - Replace a string (zone or all)"_s,
    u"AS - Add subfield"_s,
    u"CF - Copy field or subfield"_s,
    u"CI - Check indicator 2 for zone..."_s,
    u"CR - Create responsability (245 $c)"_s,
    u"D - Delete field"_s,
    u"DD - Delete duplicates fields"_s,
    u"DC - Delete last character activation (no params)"_s,
    u"DN - Delete subfield number (many)"_s,
    u"DR - Delete record"_s,
    u"DS - Delete subfield"_s,
    u"FE - Replace non filing car everywhere"_s,
    u"FS - Replace non filing car but keep first in subfield"_s,
    u"GM - Add GMD for field... ($h)"_s,
    u"KL - Don’t keep or move non Latin-1 fields"_s,
    u"LD - Change leader"_s,
    u"M - Modify"_s,
    u"MP - Move a string from the 008"_s,
    u"MV - Move subfield"_s,
    u"NS - Add a numeric sequence (1-XX with header)"_s,
    u"PK - Add a 001 from..."_s,
    u"PP - Prevent viking"_s,
    u"RA - Remove leading article (with non filing car)"_s,
    u"RP - Restore punctuation"_s,
    u"RU - Replace Unicode char ($XXXX)"_s,
    u"S - Sort subfield"_s,
    u"WC - Replace all composed characters"_s,
    u"AC - Add code from index file"_s,
    u"D0 - Delete $0 except GND/IDREF"_s,
};

// The operator stored is the entry's first two characters, trimmed: "%", "<>", "=", "+" or "-".
const QStringList kOperators = {
    u"% contient"_s,    u"<> ne contient pas"_s,  u"= égal à"_s,
    u"+ zone existe"_s, u"- zone n'existe pas"_s,
};

// The three sort choices: index name and fields.
const std::array<std::pair<QString, QString>, 3> kOrders = {{
    {u"DEFAULT"_s, u"Sequence"_s},
    {u"ByZone"_s, u"ActionZone;Sequence"_s},
    {u"ByAction"_s, u"Action;ActionZone"_s},
}};

// New rows get "#" in each of these; PostRow turns an empty one into a blank.
const QStringList kIndicatorFields = {u"ActionI1"_s,    u"ActionI2"_s, u"ConditionI1"_s,
                                      u"ConditionI2"_s, u"NewI1"_s,    u"NewI2"_s};

// Actions whose rows may leave the zone empty.
bool zoneOptional(const QString &action)
{
    // Called with a trimmed code; FE and FS pass through the test for "F".
    static const QStringList codes = {u"AL"_s, u"RU"_s, u"WC"_s, u"DC"_s,
                                      u"RP"_s, u"KL"_s, u"DD"_s};
    return action.startsWith(u'F') || codes.contains(action);
}

// The code a list entry stands for, as the Action column stores it: its
// first two characters, so "A - ..." gives "A ".
QString codeOfEntry(const QString &entry)
{
    return entry.left(2);
}

QString htmlCell(const QString &value)
{
    // An empty value still gives the cell content, "&nbsp;"; other values are HTML-escaped.
    return value.isEmpty() ? u"&nbsp;"_s : value.toHtmlEscaped();
}

// One line of table cells; every second line has a coloured cell tag.
QString htmlRow(const QStringList &values, int row)
{
    // Counting from 0, rows 1, 3, 5 and so on get the coloured tag.
    const QString tag = row % 2 == 1 ? u"<td bgcolor=\"#FFFFCC\">"_s : u"<td>"_s;
    QString line;
    for (const QString &v : values)
        line += tag + htmlCell(v);
    return line + u"<tr>"_s;
}

QString quoted(const QString &value)
{
    // The value in double quotes with a blank after it, as the sentences use it.
    return u"\""_s + value + u"\" "_s;
}

// The indicator phrase of one side: " i1=x", " i1=_" for a blank, nothing
// for "#".
QString indicatorPhrase(const QString &name, const QString &value)
{
    if (value == u"#"_s)
        return {};
    return u' ' + name + u'=' + (value.isEmpty() || value == u" "_s ? u"_"_s : value);
}

QString withoutHash(QString text)
{
    // Positions arrive as the two indicators, with "#" for none: "1#" gives "1", and "##" gives
    // nothing.
    return text.remove(u'#');
}

const QHash<QString, QString> &actionPhrases()
{
    // A code missing here, such as "DD" or "DR", adds nothing to the sentence, since value() then
    // returns an empty string.
    static const QHash<QString, QString> phrases = {
        {u"A"_s, u"ADD FIELD "_s},
        {u"D"_s, u"DELETE FIELD "_s},
        {u"NS"_s, u"ADD A NUMERIC SEQUENCE "_s},
        {u"AS"_s, u"ADD SUBFIELD "_s},
        {u"DS"_s, u"DELETE SUBFIELD "_s},
        {u"M"_s, u"MODIFY "_s},
        {u"LD"_s, u"MODIFY LEADER "_s},
        {u"S"_s, u"SORT SUBFIELD "_s},
        {u"MV"_s, u"MOVE SUBFIELD "_s},
        {u"DN"_s, u"KEEP ONLY SUBFIELD N°: "_s},
        {u"AL"_s, u"REPLACE "_s},
        {u"MP"_s, u"Move a string from the 008"_s},
        {u"PK"_s, u"Add a 001 from..."_s},
        {u"CI"_s, u"Check indicator 2 for zone..."_s},
        {u"RU"_s, u"Replace Unicode char ($XXXX)"_s},
        {u"FE"_s, u"Replace non filing car everywhere"_s},
        {u"FS"_s, u"Replace non filing car but keep first in subfield"_s},
        {u"PP"_s, u"Prevent viking"_s},
        {u"WC"_s, u"Replace all composed characters"_s},
        {u"CF"_s, u"Copy field or subfield to zone"_s},
        {u"DC"_s, u"Delete last chars for defined fields in HLV configuration"_s},
        {u"GM"_s, u"Insert GMD"_s},
        {u"CR"_s, u"Rebuild or create Responsability (245 $c)"_s},
        {u"RP"_s, u"Restore punctuation"_s},
        {u"AB"_s, u"Add a string before a subfield value"_s},
        {u"AE"_s, u"Add a string after a subfield value"_s},
        {u"KL"_s, u"Don't keep or move non Latin-1 fields"_s},
        {u"RA"_s, u"Remove initial article if non filing car"_s},
        {u"AC"_s, u"Add sort code to a field from an index file"_s},
    };
    return phrases;
}

const QString kPageHead =
    u"<html><head><META HTTP-EQUIV=\"PRAGMA\" CONTENT=\"NO-CACHE\"><STYLE TYPE=\"text/css\"><!-- "
    u"TD{font-family: Arial; font-size: 10pt;vertical-align: top }---></STYLE></head><body><table "
    u"border=\"0\" cellpadding=\"6\" cellspacing=\"1\">"_s;
const QString kPageTail = u"</table></body></html>"_s;

bool writeText(const QString &fileName, const QString &text, QString *why)
{
    plainfile::SaveFile file(fileName);
    // The text is written as UTF-8 and committed only when the write succeeded. On any failed
    // step, why gets the file's error string, so callers must pass one.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

} // namespace

TfTransform::TfTransform(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    // The three sort orders become named indexes of the table; SetSortOrder switches between them.
    CDS.DeclareFields(ScriptFieldDefs());
    for (const auto &[name, fields] : kOrders)
        CDS.AddIndex(name, fields);

    // Three panels: 0 marks changes and shows progress, 1 the chosen action's entry, 2 the
    // script's file, which saveScript reads back.
    fPanels = AddStatusPanels(ui.sBar, 3, 200);

    fBindings = {{ui.eActionZone, u"ActionZone"_s},
                 {ui.eActionI1, u"ActionI1"_s},
                 {ui.eActionI2, u"ActionI2"_s},
                 {ui.eActionCode, u"ActionCode"_s},
                 {ui.eActionValue, u"ActionValue"_s},
                 {ui.eNewZone, u"NewZone"_s},
                 {ui.eNewI1, u"NewI1"_s},
                 {ui.eNewI2, u"NewI2"_s},
                 {ui.eNewCode, u"NewCode"_s},
                 {ui.eNewValue, u"NewValue"_s},
                 {ui.eConditionZone, u"ConditionZone"_s},
                 {ui.eConditionI1, u"ConditionI1"_s},
                 {ui.eConditionI2, u"ConditionI2"_s},
                 {ui.eConditionValue, u"ConditionValue"_s}};
    // Each edit writes its field as the user types. textEdited is not raised by setText, and
    // fLoading also stops writes while the window fills the edits.
    for (const Binding &b : std::as_const(fBindings)) {
        const QString field = b.field;
        connect(b.edit, &QLineEdit::textEdited, this,
                [this, field](const QString &value) { setField(field, value); });
    }

    QStringList actions = kActions;
    actions.sort();
    ui.cAction->addItems(actions);
    ui.cAction->setMaxVisibleItems(int(actions.size()));
    // No entry is chosen until a row shows its action.
    ui.cAction->setCurrentIndex(-1);
    ui.cConditionOperator->addItems(kOperators);
    ui.cConditionOperator->setCurrentIndex(-1);
    connect(ui.cAction, &QComboBox::activated, this, &TfTransform::actionChosen);
    connect(ui.cConditionOperator, &QComboBox::activated, this, &TfTransform::operatorChosen);

    fSortGroup = new QButtonGroup(this);
    fSortGroup->addButton(ui.rSort_0, 0);
    fSortGroup->addButton(ui.rSort_1, 1);
    fSortGroup->addButton(ui.rSort_2, 2);
    // Button ids 0, 1 and 2 are positions in kOrders.
    connect(fSortGroup, &QButtonGroup::idClicked, this, &TfTransform::SetSortOrder);

    ui.Grid->setColumnCount(int(ScriptFieldDefs().size()));
    QStringList headers;
    for (const TFieldDef &def : ScriptFieldDefs())
        headers.append(def.name);
    ui.Grid->setHorizontalHeaderLabels(headers);
    ui.Grid->verticalHeader()->setVisible(false);
    // Only the new row is used; moving the grid's cursor moves the table's.
    connect(ui.Grid, &QTableWidget::currentCellChanged, this,
            [this](int row) { gridRowChosen(row); });

    setupActions();

    // These four hooks stand between the window and its dialogs, so tests can replace them;
    // AskExportType gives -1 on cancel.
    AskOpenFileName = [this](const QString &folder) {
        return QFileDialog::getOpenFileName(this, QString(), folder, kFilter);
    };
    AskSaveFileName = [this](const QString &preset) {
        return QFileDialog::getSaveFileName(this, QString(), preset, kFilter);
    };
    AskYes = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    AskExportType = [this] {
        TfExportBy chooser(this);
        return chooser.exec() == QDialog::Accepted ? chooser.ExportType() : -1;
    };

    // Until a script is open, only Open and New can be used.
    enableCommands(false);
    ui.aOpen->setEnabled(true);
    ui.aNew->setEnabled(true);
    TLanguageDispatcher::Instance().Register(this, kWindow);
    showCurrentRow();
}

TfTransform::~TfTransform() = default;

void TfTransform::setupActions()
{
    auto *menuBar = new QMenuBar(this);
    QMenu *file = menuBar->addMenu(u"&Fichier"_s);
    file->setObjectName(u"Fichier1"_s);
    // The menu and the toolbar share the same actions, so enableCommands acts on both.
    for (QAction *a : {ui.aOpen, ui.aNew, ui.aSave, ui.aApply})
        file->addAction(a);
    file->addSeparator();
    file->addAction(ui.aClose);
    layout()->setMenuBar(menuBar);
    for (QAction *a : {ui.aOpen, ui.aNew, ui.aSave, ui.aApply, ui.aClose})
        ui.ToolBar1->addAction(a);
    ui.Grid->addAction(ui.aInsert);
    ui.Grid->addAction(ui.aDelete);

    connect(ui.aOpen, &QAction::triggered, this, &TfTransform::aOpenExecute);
    connect(ui.aNew, &QAction::triggered, this, &TfTransform::aNewExecute);
    connect(ui.aSave, &QAction::triggered, this, &TfTransform::aSaveExecute);
    connect(ui.aApply, &QAction::triggered, this, &TfTransform::aApplyExecute);
    connect(ui.aClose, &QAction::triggered, this, &QDialog::close);
    connect(ui.aInsert, &QAction::triggered, this, &TfTransform::aInsertExecute);
    connect(ui.aDelete, &QAction::triggered, this, &TfTransform::aDeleteExecute);
    connect(ui.bNew, &QPushButton::clicked, this, &TfTransform::bNewClick);
    connect(ui.BUp, &QPushButton::clicked, this, &TfTransform::BUpClick);
    connect(ui.BDown, &QPushButton::clicked, this, &TfTransform::BDownClick);
    connect(ui.Bsort, &QPushButton::clicked, this, &TfTransform::BsortClick);
    connect(ui.BExport, &QPushButton::clicked, this, &TfTransform::BExportClick);
    connect(ui.BClose, &QPushButton::clicked, this, &TfTransform::BCloseClick);
}

// ---------------------------------------------------------------------------
// Small helpers

QString TfTransform::text(const QString &id) const
{
    return TLanguageDispatcher::Instance().Text(kWindow, id);
}

void TfTransform::message(const QString &text)
{
    // The text is HTML-escaped before the main window shows it.
    fMainWindow.ShowMyMessage(text.toHtmlEscaped());
}

QString TfTransform::StatusPanel(int index) const
{
    // An index out of range gives an empty text.
    return index >= 0 && index < fPanels.size() ? fPanels.at(index)->text() : QString();
}

void TfTransform::setPanel(int index, const QString &text)
{
    // Only indexes 0 to 2 exist, and at() requires one of them.
    fPanels.at(index)->setText(text);
}

void TfTransform::enableCommands(bool on)
{
    for (QAction *a : {ui.aSave, ui.aApply, ui.aInsert, ui.aDelete})
        a->setEnabled(on);
    for (QPushButton *b : {ui.BExport, ui.bNew, ui.BUp, ui.BDown, ui.Bsort})
        b->setEnabled(on);
    // Up and Down are then set from the current row rather than left on.
    if (on)
        updateMoveButtons();
}

// ---------------------------------------------------------------------------
// Files

bool TfTransform::UpgradeScriptText(QString &text)
{
    // Only the first declaration of each of the three value fields is changed. Example:
    // attrname="NewValue" fieldtype="string" WIDTH="255" becomes attrname="NewValue"
    // fieldtype="string.uni" WIDTH="1000", keeping the blanks between the attributes. Returns true
    // when any declaration was changed.
    bool upgraded = false;
    for (const QString &name : {u"ActionValue"_s, u"NewValue"_s, u"ConditionValue"_s}) {
        const QRegularExpression older(
            u"attrname=\"%1\"(\\s+)fieldtype=\"string\"(\\s+)WIDTH=\"255\""_s.arg(name));
        const QRegularExpressionMatch m = older.match(text);
        if (!m.hasMatch())
            continue;
        text.replace(m.capturedStart(), m.capturedLength(),
                     u"attrname=\"%1\"%2fieldtype=\"string.uni\"%3WIDTH=\"1000\""_s.arg(
                         name, m.captured(1), m.captured(2)));
        upgraded = true;
    }
    return upgraded;
}

bool TfTransform::OpenScript(const QString &fileName)
{
    // An open script is closed first, and a table bound to its file writes it then. With no table
    // open, SetSortOrder only records the default index.
    closeScript();
    SetSortOrder(0);
    try {
        CDS.LoadFromFile(fileName);
    } catch (const EDatabaseError &error) {
        // An older script declares its values as 255-character strings: its
        // file is upgraded in place. Anything else is only reported.
        QFile file(fileName);
        QString xml;
        if (file.open(QIODevice::ReadOnly))
            xml = QString::fromUtf8(file.readAll());
        file.close();
        TClientDataSet upgraded;
        upgraded.DeclareFields(ScriptFieldDefs());
        // An unreadable file leaves xml empty, so nothing is upgraded. Upgraded text is loaded
        // into a table declared with the current fields, written over the file and opened again;
        // any failure on the way counts as no upgrade.
        bool ok = UpgradeScriptText(xml);
        if (ok) {
            try {
                upgraded.SetXMLData(xml);
                upgraded.SaveToFile(fileName);
                CDS.LoadFromFile(fileName);
            } catch (const EDatabaseError &) {
                ok = false;
            }
        }
        // Whatever failed, the message shown is the first load's error.
        if (!ok) {
            CDS.Close();
            message(error.message());
            return false;
        }
    }
    // The table is bound to the file, so closing it writes the file back.
    CDS.SetFileName(fileName);
    setPanel(2, fileName);
    afterOpen(fileName);
    return true;
}

void TfTransform::afterOpen(const QString &panel2)
{
    // The loaded rows count as unchanged.
    CDS.ClearChanged();
    // Keeps the radio choice from one script to the next, or 0 when none is checked.
    SetSortOrder(fSortGroup->checkedId() < 0 ? 0 : fSortGroup->checkedId());
    CDS.First();
    // startNewRow sets LastSequence again from the rows.
    LastSequence = 0;
    setPanel(2, panel2);
    fChanged = false;
    enableCommands(true);
    fillGrid();
    showCurrentRow();
}

void TfTransform::closeScript()
{
    if (!CDS.Active())
        return;
    try {
        // A table bound to its file writes it when it is closed.
        CDS.Close();
    } catch (const EDatabaseError &error) {
        // A failed write on closing is reported, and the script is closed all the same.
        message(error.message());
    }
    // Once unbound, nothing more is written to the file.
    CDS.SetFileName(QString());
    enableCommands(false);
    setPanel(1, QString());
    fChanged = false;
    fillGrid();
    showCurrentRow();
}

void TfTransform::aOpenExecute()
{
    const QString fileName = AskOpenFileName(fMainWindow.ConfigFolder());
    if (fileName.isEmpty())
        return;
    // The name is kept even when opening fails.
    fOpenedName = fileName;
    OpenScript(fileName);
}

void TfTransform::aNewExecute()
{
    // Only one script at a time: a new one needs the open one closed.
    if (CDS.Active()) {
        message(u"Scriptfile active: save first"_s);
        return;
    }
    const QString fileName = AskSaveFileName(program::Folder() + u'/');
    if (fileName.isEmpty())
        return;
    // Only the file's own name must start with "T_"; the folder may be any.
    if (!QFileInfo(fileName).fileName().startsWith(u"T_"_s)) {
        message(u"Transformation filename must begin with T_"_s);
        return;
    }
    CDS.CreateDataSet();
    // The new script is on disk at once, under the name just chosen.
    try {
        // If the save fails, the new table is closed again and the window stays without a script.
        CDS.SaveToFile(fileName);
    } catch (const EDatabaseError &error) {
        CDS.Close();
        message(error.message());
        return;
    }
    CDS.SetFileName(fileName);
    setPanel(1, fileName);
    // The new script keeps its own name: Save offers it.
    afterOpen(fileName);
}

TfTransform::SaveOutcome TfTransform::saveScript()
{
    // A row that fails its checks refuses the save and stays in edit.
    if (!PostRow())
        return SaveOutcome::Refused;
    // The file in panel 2 shows that a script is open, and the dialog offers that name.
    const QString named = StatusPanel(2);
    if (named.isEmpty() || !CDS.Active())
        return SaveOutcome::Nothing;
    QString fileName = AskSaveFileName(named);
    if (fileName.isEmpty())
        return SaveOutcome::Cancelled;
    const QFileInfo info(fileName);
    // A name without the prefix gets it in the same folder: "/x/rules.xml" becomes
    // "/x/T_rules.xml".
    if (!info.fileName().startsWith(u"T_"_s)) {
        fileName = info.dir().filePath(u"T_"_s + info.fileName());
        message(u"Changed to T_"_s + info.fileName());
    }
    try {
        CDS.SaveToFile(fileName);
    } catch (const EDatabaseError &error) {
        message(error.message());
        // After a failed write the table stays bound to its previous file.
        return SaveOutcome::Refused;
    }
    // The script stays open for more work, bound to the file it was saved to.
    CDS.SetFileName(fileName);
    CDS.ClearChanged();
    fChanged = false;
    // The modification mark in panel 0 is cleared.
    setPanel(0, QString());
    setPanel(2, fileName);
    return SaveOutcome::Saved;
}

void TfTransform::aSaveExecute()
{
    saveScript();
}

bool TfTransform::mayClose(bool alwaysSave)
{
    if (!CDS.Active())
        return true;
    // A script counts as changed when the window noted a change, the table records one, or a row
    // is still in edit or insert.
    const bool changed =
        fChanged || CDS.Changed() || CDS.State() != TClientDataSet::TDataSetState::Browse;
    // BCloseClick passes alwaysSave, so it offers the save dialog even for an unchanged script;
    // Escape and the window's close button do not.
    if (!changed && !alwaysSave)
        return true;
    switch (saveScript()) {
    case SaveOutcome::Saved:
    case SaveOutcome::Nothing:
        return true;
    case SaveOutcome::Refused:
        // The message says why; the rows stay in the window.
        return false;
    case SaveOutcome::Cancelled:
        break;
    }
    // After a cancelled save, an unchanged script just closes. A changed one asks, and "No" keeps
    // the window open.
    if (!changed || !AskYes(text(u"IDS_12"_s)))
        return !changed;
    // Closing without saving: the table bound to its file must not write it.
    if (CDS.State() != TClientDataSet::TDataSetState::Browse)
        CDS.Cancel();
    CDS.SetFileName(QString());
    return true;
}

void TfTransform::closeEvent(QCloseEvent *event)
{
    // A run ends by closing the window itself. Otherwise closing goes
    // through reject, which saves a changed script first.
    if (fRunning) {
        // The close request is dropped while a run is under way.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfTransform::reject()
{
    // reject also serves Escape; a refused or declined save keeps the window open.
    if (fRunning || !mayClose(false))
        return;
    QDialog::reject();
}

void TfTransform::BCloseClick()
{
    // Closes as accepted only when mayClose allows it.
    if (mayClose(true))
        done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------
// The grid and the boxes

void TfTransform::fillGrid()
{
    const bool wasLoading = fLoading;
    // fLoading stays set during the refill, so the grid's own cursor change does not reach
    // gridRowChosen. The old value is restored, since a caller may have set it.
    fLoading = true;
    ui.Grid->setRowCount(0);
    // The grid is filled only when the table is open and browsing; otherwise it stays empty.
    if (CDS.Active() && CDS.State() == TClientDataSet::TDataSetState::Browse) {
        // The walk moves the table's cursor. The row it was on is restored and made the grid's
        // current one, RecNo 3 being grid row 2.
        const int current = CDS.RecNo();
        ui.Grid->setRowCount(CDS.RecordCount());
        int row = 0;
        for (CDS.First(); !CDS.Eof(); CDS.Next(), ++row)
            for (int col = 0; col < CDS.FieldCount(); ++col)
                ui.Grid->setItem(row, col, new QTableWidgetItem(CDS.Fields(col).AsString()));
        if (current > 0) {
            CDS.SetRecNo(current);
            ui.Grid->setCurrentCell(current - 1, 0);
        }
    }
    fLoading = wasLoading;
}

void TfTransform::showCurrentRow()
{
    const bool wasLoading = fLoading;
    fLoading = true;
    // A row is shown while one is in edit or insert, or when the table has rows.
    const bool onRow =
        CDS.Active() && (CDS.State() != TClientDataSet::TDataSetState::Browse || !CDS.IsEmpty());
    for (const Binding &b : std::as_const(fBindings)) {
        b.edit->setText(onRow ? CDS.FieldByName(b.field).AsString() : QString());
        b.edit->setEnabled(onRow);
    }
    ui.cAction->setEnabled(onRow);
    ui.cConditionOperator->setEnabled(onRow);
    ui.eSequence->setText(onRow ? CDS.FieldByName(u"Sequence"_s).AsString() : QString());
    int action = -1;
    int op = -1;
    if (onRow) {
        const QString code = CDS.FieldByName(u"Action"_s).AsString();
        // The stored code is matched against each entry's first two characters, padded: a stored
        // "A" matches "A - Add Field". When nothing matches, the box stays empty.
        for (int i = 0; i < ui.cAction->count() && !code.isEmpty(); ++i)
            if (codeOfEntry(ui.cAction->itemText(i)) == code.left(2).leftJustified(2, u' '))
                action = i;
        // Operators are matched on their trimmed first two characters.
        const QString sign = rtl::Trim(CDS.FieldByName(u"ConditionOperator"_s).AsString());
        for (int i = 0; i < ui.cConditionOperator->count() && !sign.isEmpty(); ++i)
            if (rtl::Trim(ui.cConditionOperator->itemText(i).left(2)) == sign)
                op = i;
    }
    ui.cAction->setCurrentIndex(action);
    ui.cConditionOperator->setCurrentIndex(op);
    fLoading = wasLoading;
    // After fLoading is restored, the code edits and the move buttons follow the row shown.
    actionDisplay();
    updateMoveButtons();
}

void TfTransform::actionDisplay()
{
    if (ui.cAction->currentIndex() < 0) {
        // The "becomes" group keeps its state while no action is chosen.
        ui.eActionCode->setVisible(false);
        ui.LCode->setVisible(false);
        ui.eNewCode->setVisible(false);
        ui.LTCode->setVisible(false);
        return;
    }
    const QString entry = ui.cAction->currentText();
    const QString code = codeOfEntry(entry);
    const QString trimmed = rtl::Trim(code);
    static const QStringList newSide = {u"AL"_s, u"RU"_s, u"CF"_s, u"KL"_s};
    // The "becomes" group shows for codes beginning with "M" and for AL, RU, CF and KL.
    ui.gNew->setVisible(code.startsWith(u'M') || newSide.contains(trimmed));
    static const QStringList withCodes = {u"DS"_s, u"AS"_s, u"MV"_s, u"DN"_s, u"RU"_s, u"CF"_s,
                                          u"AB"_s, u"AE"_s, u"DR"_s, u"NS"_s, u"AL"_s, u"AC"_s};
    // Codes are compared as stored, two characters wide, so a one-letter code such as "D " matches
    // none and hides both code edits.
    if (withCodes.contains(code)) {
        ui.eActionCode->setVisible(true);
        ui.eNewCode->setVisible(true);
    } else if (code == u"RA"_s) {
        ui.eActionCode->setVisible(true);
    } else {
        ui.eActionCode->setVisible(false);
        ui.eNewCode->setVisible(false);
    }
    // isVisibleTo reads the state just set here, which holds even before the window is shown.
    ui.LCode->setVisible(ui.eActionCode->isVisibleTo(this));
    ui.LTCode->setVisible(ui.eNewCode->isVisibleTo(this));
    // Panel 1 shows the full entry.
    setPanel(1, entry);
}

void TfTransform::updateMoveButtons()
{
    const bool browsing =
        CDS.Active() && CDS.State() == TClientDataSet::TDataSetState::Browse && !CDS.IsEmpty();
    // Up works from the second row on, Down up to the last row but one.
    ui.BUp->setEnabled(browsing && CDS.RecNo() > 1);
    ui.BDown->setEnabled(browsing && CDS.RecNo() < CDS.RecordCount());
}

void TfTransform::gridRowChosen(int row)
{
    // Ignored while the window fills the grid itself.
    if (fLoading || !CDS.Active() || row < 0)
        return;
    // The current row must pass its checks before the cursor moves.
    if (!PostRow()) {
        // The refused row stays in edit and current.
        const bool wasLoading = fLoading;
        fLoading = true;
        // The grid's current cell is cleared without this method running again, and the table
        // stays on the refused row.
        ui.Grid->setCurrentCell(-1, -1);
        fLoading = wasLoading;
        return;
    }
    // Grid rows count from 0, the table's RecNo from 1.
    CDS.SetRecNo(row + 1);
    showCurrentRow();
}

void TfTransform::setField(const QString &field, const QString &value)
{
    if (fLoading || !CDS.Active())
        return;
    // The first keystroke puts a browsing table in edit; an empty table has no row to edit, so the
    // value is dropped.
    if (CDS.State() == TClientDataSet::TDataSetState::Browse) {
        if (CDS.IsEmpty())
            return;
        CDS.Edit();
    }
    CDS.FieldByName(field).SetAsString(value);
    // Panel 0 marks the script as modified.
    setPanel(0, u"Modif."_s);
}

void TfTransform::actionChosen(int index)
{
    if (index < 0)
        return;
    const QString code = codeOfEntry(ui.cAction->itemText(index));
    setField(u"Action"_s, code);
    // Choosing LD on a row in edit fills its zone with LDR, both in the table and in the box. The
    // box is set directly, since setText does not raise textEdited.
    if (code == u"LD"_s && CDS.Active() && CDS.State() != TClientDataSet::TDataSetState::Browse) {
        setField(u"ActionZone"_s, u"LDR"_s);
        ui.eActionZone->setText(u"LDR"_s);
    }
    actionDisplay();
    ui.eActionZone->setFocus();
}

void TfTransform::operatorChosen(int index)
{
    if (index < 0)
        return;
    setField(u"ConditionOperator"_s, rtl::Trim(ui.cConditionOperator->itemText(index).left(2)));
    ui.eConditionValue->setFocus();
}

// ---------------------------------------------------------------------------
// Rows

bool TfTransform::PostRow()
{
    // Nothing to check while no row is in edit.
    if (!CDS.Active() || CDS.State() == TClientDataSet::TDataSetState::Browse)
        return true;
    const auto field = [this](const QString &name) { return CDS.FieldByName(name); };
    const QString action = rtl::Trim(field(u"Action"_s).AsString());
    if (action.isEmpty()) {
        message(u"Action?"_s);
        return false;
    }
    const QString zone = field(u"ActionZone"_s).AsString();
    // Only the actions that zoneOptional names may leave the zone empty.
    if (rtl::Trim(zone).isEmpty() && !zoneOptional(action)) {
        message(u"Zone?"_s);
        return false;
    }
    setPanel(0, u"Modif."_s);
    const QString op = rtl::Trim(field(u"ConditionOperator"_s).AsString());
    // A condition on a zone needs an operator.
    if (!field(u"ConditionZone"_s).AsString().isEmpty() && op.isEmpty()) {
        message(text(u"IDS_11"_s));
        return false;
    }
    // The operator is stored trimmed, so " %" becomes "%".
    field(u"ConditionOperator"_s).SetAsString(op);
    // Empty indicators become blanks, each with its own message.
    for (const QString &name : kIndicatorFields) {
        if (!field(name).AsString().isEmpty())
            continue;
        ShowMessage(name + u" can't be empty. Replaced with blank"_s);
        field(name).SetAsString(u" "_s);
    }
    // Outside the leader, the second indicator of the action side is "any"
    // or a digit; a blank stays, since a rule may be about blank indicators.
    if (!zone.startsWith(u"LD"_s)) {
        const QString i2 = field(u"ActionI2"_s).AsString();
        const QChar c = i2.isEmpty() ? u' ' : i2.at(0);
        // Example: ActionI2 "x" on zone 650 becomes "#", while "7", " " and "#" are kept.
        if (c != u'#' && c != u' ' && !(c >= u'0' && c <= u'9'))
            field(u"ActionI2"_s).SetAsString(u"#"_s);
    }
    try {
        // A failed post is reported and leaves the row in edit.
        CDS.Post();
    } catch (const EDatabaseError &error) {
        message(error.message());
        return false;
    }
    // Each posted row marks the script changed, and the grid is refilled from the table.
    fChanged = true;
    fillGrid();
    showCurrentRow();
    return true;
}

int TfTransform::highestSequence()
{
    // Walks every row, then puts the cursor back; an empty table gives 0.
    int highest = 0;
    const int current = CDS.RecNo();
    for (CDS.First(); !CDS.Eof(); CDS.Next())
        highest = std::max(highest, CDS.FieldByName(u"Sequence"_s).AsInteger());
    if (current > 0)
        CDS.SetRecNo(current);
    return highest;
}

void TfTransform::startNewRow(bool insert, int sequence)
{
    // One past the highest: rows numbered 1 to 5 give 6.
    LastSequence = highestSequence() + 1;
    // Counted before the new row exists.
    const int rows = CDS.RecordCount();
    // Insert puts the row before the current one in the current order; Append puts it at the end.
    if (insert)
        CDS.Insert();
    else
        CDS.Append();
    // A new row starts with "#" in every indicator.
    for (const QString &name : kIndicatorFields)
        CDS.FieldByName(name).SetAsString(u"#"_s);
    CDS.FieldByName(u"Sequence"_s).SetAsInteger(sequence < 0 ? LastSequence : sequence);
    // The id is the row count plus one, so with five rows it is 6.
    CDS.FieldByName(u"id"_s).SetAsInteger(rows + 1);
    showCurrentRow();
    ui.Grid->clearSelection();
    ui.cAction->setFocus();
}

void TfTransform::bNewClick()
{
    if (!CDS.Active() || !PostRow())
        return;
    startNewRow(false, -1);
}

void TfTransform::numberRows(int recNo, int first, bool withId)
{
    // The rows to number are marked first through their id, which no sort
    // order uses, so that none moves while they are found by position; the
    // marks then find them again, whatever numbering them does to the order.
    const int count = CDS.RecordCount() - recNo + 1;
    // Example: five rows, recNo 3, first 12. Rows 3, 4 and 5 get ids INT_MIN, INT_MIN+1 and
    // INT_MIN+2, then Sequence 12, 13 and 14. They then get their old ids back, or 12, 13 and 14
    // with withId.
    const int mark = std::numeric_limits<int>::min();
    QList<int> ids;
    for (int k = 0; k < count; ++k) {
        CDS.SetRecNo(recNo + k);
        ids.append(CDS.FieldByName(u"id"_s).AsInteger());
        CDS.Edit();
        CDS.FieldByName(u"id"_s).SetAsInteger(mark + k);
        CDS.Post();
    }
    for (int k = 0; k < count; ++k) {
        // A mark that cannot be found is skipped.
        if (!CDS.Locate(u"id"_s, mark + k))
            continue;
        CDS.Edit();
        CDS.FieldByName(u"Sequence"_s).SetAsInteger(first + k);
        CDS.FieldByName(u"id"_s).SetAsInteger(withId ? first + k : ids.at(k));
        CDS.Post();
    }
}

void TfTransform::aInsertExecute()
{
    if (!CDS.Active() || !PostRow())
        return;
    // An empty script gets its first row appended.
    if (CDS.IsEmpty()) {
        startNewRow(false, -1);
        return;
    }
    // Example: sequences 10, 11 and 12, with 11 current. The current row and those after it become
    // 12 and 13, and the cursor returns to the old current row, now 12. The new row is inserted
    // before it with 11.
    const int s = CDS.FieldByName(u"Sequence"_s).AsInteger();
    numberRows(CDS.RecNo(), s + 1, false);
    CDS.Locate(u"Sequence"_s, s + 1);
    // Marked changed even if the new row is later cancelled.
    fChanged = true;
    startNewRow(true, s);
}

void TfTransform::aDeleteExecute()
{
    if (!CDS.Active())
        return;
    // A row in edit or insert is dropped, not posted, so an unposted new row just disappears.
    if (CDS.State() != TClientDataSet::TDataSetState::Browse)
        CDS.Cancel();
    // An empty script has nothing to delete.
    if (!CDS.IsEmpty())
        CDS.Delete();
    fChanged = true;
    fillGrid();
    showCurrentRow();
}

void TfTransform::exchangeWithNeighbour(int step)
{
    if (!CDS.Active() || !PostRow() || CDS.IsEmpty())
        return;
    const int recNo = CDS.RecNo();
    // Moves stop at the first and the last position.
    if ((step < 0 && recNo <= 1) || (step > 0 && recNo >= CDS.RecordCount()))
        return;
    const int s = CDS.FieldByName(u"Sequence"_s).AsInteger();
    CDS.Edit();
    // The moving row is parked at -1 so that the lookup of s+step finds the neighbour rather than
    // itself. Example: moving 5 up, 5 becomes -1, the row with 4 becomes 5, and the parked row
    // becomes 4. When no row has s+step, the moving row still takes that number.
    CDS.FieldByName(u"Sequence"_s).SetAsInteger(-1);
    CDS.Post();
    if (CDS.Locate(u"Sequence"_s, s + step)) {
        CDS.Edit();
        CDS.FieldByName(u"Sequence"_s).SetAsInteger(s);
        CDS.Post();
    }
    CDS.Locate(u"Sequence"_s, -1);
    CDS.Edit();
    CDS.FieldByName(u"Sequence"_s).SetAsInteger(s + step);
    CDS.Post();
    fChanged = true;
    fillGrid();
    showCurrentRow();
}

void TfTransform::BUpClick()
{
    exchangeWithNeighbour(-1);
}

void TfTransform::BDownClick()
{
    exchangeWithNeighbour(1);
}

void TfTransform::BsortClick()
{
    if (!CDS.Active() || !PostRow())
        return;
    // Numbered in the order the rows run, so that a row inserted later keeps
    // its place.
    SetSortOrder(0);
    // Numbering starts at 304 and goes up by one: three rows get 304, 305 and 306, and ids equal
    // to those.
    if (!CDS.IsEmpty())
        numberRows(1, 304, true);
    CDS.First();
    fChanged = true;
    fillGrid();
    showCurrentRow();
}

void TfTransform::SetSortOrder(int order)
{
    // An order out of range is ignored.
    if (order < 0 || order >= int(kOrders.size()))
        return;
    // setChecked does not raise idClicked, so this call does not run the method again.
    if (QAbstractButton *button = fSortGroup->button(order))
        button->setChecked(true);
    // Without a table, only the index name is set, ready for the next script opened.
    if (!CDS.Active()) {
        CDS.SetIndexName(kOrders.at(order).first);
        return;
    }
    // A row that fails its checks stops the switch.
    if (!PostRow())
        return;
    CDS.SetIndexName(kOrders.at(order).first);
    // The new order starts at its first row.
    CDS.First();
    fillGrid();
    showCurrentRow();
}

// ---------------------------------------------------------------------------
// Apply

TfTransform::EntryOutcome TfTransform::applyToEntry(TTransform &engine, TVikNotice &notice,
                                                    const QString &folder, TRecord &rec,
                                                    const QList<bool> &leaderRows, bool &deleted,
                                                    QString &error)
{
    QStringList lines = rec.Lines();
    // The 001 is read before any row runs; it is what replaces "@BIBID@".
    const QString bibId = GetZoneValue(lines, u"001"_s).value;
    // When the notice's format is 2 or 3 and the MARC 21 box is ticked, the notice converts the
    // lines before the rows run.
    if ((notice.FormatMarc == 2 || notice.FormatMarc == 3) && ui.cMarc21->isChecked())
        lines = rtl::SplitListText(notice.TransformMarc21(rtl::ListText(lines)));
    // The engine starts from the record's own leader.
    engine.Leader = rec.Leader();
    engine.StartRecord(lines);
    bool changed = false;
    EntryOutcome outcome = EntryOutcome::Done;
    try {
        int row = 0;
        // The rows run in the table's current order; leaderRows was built by the same walk and is
        // indexed the same way.
        for (CDS.First(); !CDS.Eof(); CDS.Next(), ++row) {
            if (leaderRows.at(row)) {
                // LD rows change the record's leader through the engine; all other rows change the
                // lines.
                engine.LoadRow(CDS, lines);
                engine.ModifyLeader(rec, CDS);
            } else {
                engine.RunRow(CDS, lines, notice, folder);
            }
            if (engine.Source.isEmpty()) {
                // The record was deleted; the next row starts again from its
                // text before this row.
                deleted = true;
                continue;
            }
            // A row that cancels ends this entry without keeping its result, and the whole run
            // stops.
            if (engine.Canceled) {
                outcome = EntryOutcome::Stopped;
                break;
            }
            // After each row the lines are sorted. Those that begin or end with a blank, or end
            // with "$", are trimmed, and a final "$" is dropped: "650 #7 $aX $" becomes "650 #7
            // $aX".
            SortLines(engine.Source, false);
            for (qsizetype k = 0; k < engine.Source.size(); ++k) {
                // Most lines need nothing. They are read through a const
                // reference: a writable one would copy every line and the
                // list, which the rows share with the text before them.
                const QString &line = engine.Source.at(k);
                if (line.isEmpty() ||
                    (line.front() > u' ' && line.back() > u' ' && line.back() != u'$'))
                    continue;
                QString trimmed = rtl::Trim(line);
                if (trimmed.endsWith(u'$'))
                    trimmed = rtl::Trim(trimmed.chopped(1));
                engine.Source[k] = trimmed;
            }
            // Every placeholder begins with "@": most records hold none.
            const bool placeholders =
                std::any_of(engine.Source.cbegin(), engine.Source.cend(),
                            [](const QString &l) { return l.contains(u'@'); });
            // The main window expands the placeholders for this record, and "@BIBID@" becomes the
            // 001 read at the start.
            if (placeholders) {
                QString text =
                    fMainWindow.ExpandRecordMacros(rtl::ListText(engine.Source), engine.Source);
                if (!bibId.isEmpty())
                    text = ReplaceAllChunked(text, u"@BIBID@"_s, bibId, 255);
                lines = rtl::SplitListText(text);
            } else {
                // Either way the result is the input of the next row.
                lines = engine.Source;
            }
            // The entry's leader changes only by "LD" rows, which set it
            // together with the engine's.
            changed = true;
        }
    } catch (const std::exception &e) {
        // The rows before the failing one keep their effect.
        error = QString::fromUtf8(e.what());
        outcome = EntryOutcome::Stopped;
    }
    // Lines are written back only when some row completed, so a record that every row deleted
    // keeps its lines.
    if (changed)
        rec.setLines(lines);
    return outcome;
}

void TfTransform::aApplyExecute()
{
    // PostRow comes first, so the rows applied are those in the table.
    if (!CDS.Active() || fRunning || !PostRow())
        return;
    TRecordList &results = fMainWindow.Results();
    TVikNotice &notice = fMainWindow.RecordObject();
    const QString folder = fMainWindow.ConfigFolder();
    const int count = results.Count();
    // With an empty list, only a message is shown and nothing runs.
    if (count == 0) {
        message(text(u"IDS_0"_s));
        return;
    }
    // fRunning blocks closing, Escape and a second run while processEvents lets events through.
    // The controls are not enabled again, since the window closes at the end.
    fRunning = true;
    const QList<QWidget *> controls = {ui.ToolBar1, ui.Grid,    ui.bNew,   ui.BUp,  ui.BDown,
                                       ui.Bsort,    ui.BExport, ui.BClose, ui.rSort};
    for (QWidget *w : controls)
        w->setEnabled(false);
    for (QAction *a : {ui.aOpen, ui.aNew, ui.aSave, ui.aApply, ui.aClose, ui.aInsert, ui.aDelete})
        a->setEnabled(false);

    // Each run rebuilds the list of records to delete.
    fMainWindow.RecordsToDelete().clear();
    notice.KeepLeaderAsIt = false;
    setPanel(0, QString());
    QList<int> marked;
    int modified = 0;
    // The rows that change the leader, in the order the rows run.
    QList<bool> leaderRows;
    // One flag per row, in the order the rows will run.
    for (CDS.First(); !CDS.Eof(); CDS.Next())
        leaderRows.append(rtl::Trim(CDS.FieldByName(u"Action"_s).AsString()) == u"LD"_s);
    {
        // One engine serves every entry.
        TTransform engine;
        QElapsedTimer sinceRepaint;
        sinceRepaint.start();
        for (int i = 0; i < count; ++i) {
            // The list's size is read again each time; an index beyond it, or an empty slot, is
            // skipped.
            TRecord *rec = i < results.Count() ? results.Objects(i) : nullptr;
            if (!rec)
                continue;
            bool deleted = false;
            QString error;
            const QString textBefore = rec->MARC();
            const QString leaderBefore = rec->Leader();
            const EntryOutcome outcome =
                applyToEntry(engine, notice, folder, *rec, leaderRows, deleted, error);
            // An entry counts as modified when its MARC text or its leader differs afterwards and
            // it was not deleted.
            if (!deleted && (rec->MARC() != textBefore || rec->Leader() != leaderBefore))
                ++modified;
            // An error is reported with the entry's position, for example "12/500", and the run
            // goes on unless the entry stopped it.
            if (!error.isEmpty()) {
                setPanel(0, u"%1/%2"_s.arg(i + 1).arg(count));
                message(u"Script error : "_s + error);
            }
            // Deleted entries are collected by position and removed only after the run.
            if (deleted)
                marked.append(i);
            // The window repaints as the run goes, without paying for a
            // repaint at every entry.
            if (sinceRepaint.elapsed() >= 40 || i + 1 == count || outcome != EntryOutcome::Done) {
                // The panel shows the progress, such as "120/500", at most once every 40 ms, plus
                // on the last entry and on any entry that stopped the run.
                setPanel(0, u"%1/%2"_s.arg(i + 1).arg(count));
                QCoreApplication::processEvents();
                sinceRepaint.restart();
            }
            // A stopped entry ends the run; later entries are not touched.
            if (outcome == EntryOutcome::Stopped)
                break;
        }
    }
    // The deleted positions go to the main window and to rec_deleted.txt in the program folder,
    // one a line. A failure to write the file is reported, but the entries are deleted all the
    // same.
    if (!marked.isEmpty()) {
        QStringList numbers;
        for (int i : std::as_const(marked))
            numbers.append(QString::number(i));
        fMainWindow.RecordsToDelete() = numbers;
        QString why;
        if (!writeText(program::Folder() + u"/rec_deleted.txt"_s, rtl::ListText(numbers), &why))
            message(u"rec_deleted.txt: "_s + why);
        // Deleted from the back so earlier positions stay valid: with 2 and 5 marked, 5 goes
        // first, then 2.
        for (qsizetype k = marked.size() - 1; k >= 0; --k)
            if (marked.at(k) < results.Count())
                results.Delete(marked.at(k));
    }
    fRunning = false;
    // The result grid is shown unless the main window runs without display.
    if (!fMainWindow.NoDisplay())
        fMainWindow.ShowGrid();
    // What the run did, before the window closes.
    message(text(u"IDS_13"_s).arg(modified).arg(marked.size()).arg(count));
    // The summary comes first; the window then closes as accepted.
    done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------
// Export

QString TfTransform::RowSentence()
{
    // Reads the current row without moving the cursor.
    const auto v = [this](const QString &name) { return CDS.FieldByName(name).AsString(); };
    const QString action = rtl::Trim(v(u"Action"_s));
    const QString actionZone = v(u"ActionZone"_s);
    const QString newZone = v(u"NewZone"_s);
    // The leader is known by its zone, LDR.
    const bool leader = actionZone == u"LDR"_s;

    QString s = leader
                    ? u"For "_s + actionZone
                    : (actionZone.isEmpty() ? u"For everywhere "_s : u"For zone "_s + actionZone);
    QString position;
    bool positional = false;
    // For a new zone 008, or an action on the leader, the two indicators read as a position with
    // "#" removed. A missing position is reported with the row's sequence, and the sentence is
    // built anyway.
    if (newZone == u"008"_s) {
        positional = true;
        position = withoutHash(v(u"NewI1"_s) + v(u"NewI2"_s));
    } else if (leader) {
        positional = true;
        position = withoutHash(v(u"ActionI1"_s) + v(u"ActionI2"_s));
    }
    if (positional && position.isEmpty()) {
        message(u"LDR Position missing on sequence: "_s + v(u"Sequence"_s));
    }
    // Example: zone 650, indicators "#" and "7", action D and no value give "For zone 650 i2=7 do
    // DELETE FIELD ", followed at the end by the stored action code in parentheses.
    if (!position.isEmpty()) {
        s += u" position "_s + position;
    } else {
        s +=
            indicatorPhrase(u"i1"_s, v(u"ActionI1"_s)) + indicatorPhrase(u"i2"_s, v(u"ActionI2"_s));
        if (!v(u"ActionCode"_s).isEmpty())
            s += u" subfield $"_s + v(u"ActionCode"_s);
    }
    s += u" do "_s + actionPhrases().value(action);

    const QString actionValue = v(u"ActionValue"_s);
    if (!actionValue.isEmpty()) {
        // Outside the leader, a single digit from 1 to 9 reads as a subfield number; a blank value
        // shows as "_".
        if (!leader && actionValue.size() == 1 && actionValue.at(0) >= u'1' &&
            actionValue.at(0) <= u'9')
            s += u" if not subfield N° "_s + quoted(actionValue);
        else if (rtl::Trim(actionValue).isEmpty())
            s += u" value="_s + quoted(u"_"_s);
        else
            s += u" value="_s + quoted(actionValue);
    }

    const QString conditionZone = v(u"ConditionZone"_s);
    // A condition goes in front, as "{if" with the zone and its test, then "} then" before the
    // action part. Its indicators read as a position when the new zone is 008 or LDR.
    if (!conditionZone.isEmpty()) {
        QString clause = u" {if "_s + conditionZone;
        if (newZone == u"008"_s || newZone == u"LDR"_s)
            clause += u" position "_s + withoutHash(v(u"ConditionI1"_s) + v(u"ConditionI2"_s));
        else
            clause += indicatorPhrase(u"i1"_s, v(u"ConditionI1"_s)) +
                      indicatorPhrase(u"i2"_s, v(u"ConditionI2"_s));
        static const QHash<QString, QString> operators = {{u"%"_s, u" contains "_s},
                                                          {u"<>"_s, u" contains not "_s},
                                                          {u"="_s, u" equal to "_s},
                                                          {u"+"_s, u" exists "_s},
                                                          {u"-"_s, u" exists not "_s}};
        const QString op = rtl::Trim(v(u"ConditionOperator"_s));
        if (!op.isEmpty()) {
            clause += operators.value(op);
            const QString value = v(u"ConditionValue"_s);
            if (!value.isEmpty())
                clause += u' ' + quoted(rtl::Trim(value).isEmpty() ? u"_"_s : value);
        }
        s = rtl::Trim(clause) + u"} then "_s + s;
    }

    // AL without a new zone shows its replacement value; DR adds "delete record".
    if (newZone.isEmpty() && action == u"AL"_s)
        s += u" with value=\""_s + v(u"NewValue"_s) + u'"';
    if (action == u"DR"_s)
        s += u" delete record"_s;
    // The target part: zone, position or indicators, subfield and value, with a blank value shown
    // as "_".
    if (!newZone.isEmpty()) {
        s += u" to zone "_s + newZone;
        if (newZone == u"008"_s || newZone == u"LDR"_s)
            s += u" position "_s + withoutHash(v(u"NewI1"_s) + v(u"NewI2"_s));
        else
            s += indicatorPhrase(u"i1"_s, v(u"NewI1"_s)) + indicatorPhrase(u"i2"_s, v(u"NewI2"_s));
        if (!v(u"NewCode"_s).isEmpty())
            s += u" subfield $"_s + v(u"NewCode"_s);
        const QString newValue = v(u"NewValue"_s);
        if (!newValue.isEmpty())
            s += u" value="_s + quoted(rtl::Trim(newValue).isEmpty() ? u"_"_s : newValue);
    }
    // The code in parentheses is the Action field as stored, untrimmed.
    return s + u" ("_s + v(u"Action"_s) + u')';
}

QString TfTransform::ExportPage(int type)
{
    QStringList lines;
    // The walk moves the cursor, which is restored at the end.
    const int current = CDS.RecNo();
    // Type 1: a header row of field names, then one row of all fields for each script row.
    if (type == 1) {
        for (const TFieldDef &def : CDS.FieldDefs())
            lines.append(u"<td><b>"_s + def.name.toHtmlEscaped() + u"</b>"_s);
        lines.append(u"<tr>"_s);
        int row = 0;
        for (CDS.First(); !CDS.Eof(); CDS.Next(), ++row) {
            QStringList values;
            for (int col = 0; col < CDS.FieldCount(); ++col)
                values.append(CDS.Fields(col).AsString());
            lines.append(htmlRow(values, row));
        }
    } else {
        // Otherwise, a sentence for each row goes into a table indexed on id, which is the row's
        // Sequence, so the sentences come out in sequence order. The title, with id 0, comes
        // before all rows numbered from 1 on.
        TClientDataSet sentences;
        sentences.DeclareFields(
            {{u"id"_s, TFieldType::Integer, 0, 0}, {u"DATAS"_s, TFieldType::String, 300, 0}});
        sentences.AddIndex(u"idIndex"_s, u"id"_s, TClientDataSet::ixPrimary);
        sentences.CreateDataSet();
        sentences.SetIndexName(u"idIndex"_s);
        const auto add = [&sentences](int id, const QString &text) {
            sentences.Append();
            sentences.FieldByName(u"id"_s).SetAsInteger(id);
            sentences.FieldByName(u"DATAS"_s).SetAsString(text);
            sentences.Post();
        };
        add(0, u"Script for "_s + CDS.FileName());
        for (CDS.First(); !CDS.Eof(); CDS.Next())
            add(CDS.FieldByName(u"Sequence"_s).AsInteger(), RowSentence());
        int row = 0;
        for (sentences.First(); !sentences.Eof(); sentences.Next(), ++row)
            lines.append(htmlRow({sentences.FieldByName(u"id"_s).AsString(),
                                  sentences.FieldByName(u"DATAS"_s).AsString()},
                                 row));
        try {
            // The sentence table is also saved as export.cds; a failure is only reported.
            sentences.SaveToFile(program::Folder() + u"/export.cds"_s);
        } catch (const EDatabaseError &error) {
            message(error.message());
        }
    }
    if (current > 0)
        CDS.SetRecNo(current);
    // The page head and tail wrap the lines, joined by the list-text separator.
    return kPageHead + u"\r\n"_s + rtl::ListText(lines) + kPageTail + u"\r\n"_s;
}

void TfTransform::BExportClick()
{
    // A row in edit must pass its checks first.
    if (!CDS.Active() || !PostRow())
        return;
    // -1 means the chooser was cancelled.
    const int type = AskExportType();
    if (type < 0)
        return;
    const QString page = ExportPage(type);
    // Always the same file in the program folder, replaced by each export.
    const QString fileName = program::Folder() + u"/export.htm"_s;
    QString why;
    // The page says nothing of its encoding: a byte-order mark makes
    // browsers read it as UTF-8.
    if (!writeText(fileName, QChar(0xFEFF) + page, &why)) {
        message(u"export.htm: "_s + why);
        return;
    }
    // Without a browser the page is still there: the cataloguer learns where.
    if (!ShellOpen(QUrl::fromLocalFile(fileName)))
        message(text(u"IDS_5601"_s).arg(QDir::toNativeSeparators(fileName)));
}
