// The configuration window's system pages: the site-profile table with the
// rules of each site, the mapping tables, the accepted fields and the end
// characters, and their save.

#include "dialogs/DataSetModel.h"
#include "dialogs/uConfig.h"

#include "gui/EventAction.h"
#include "platform/Ansi.h"
#include "platform/IniFile.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/uVikNotice.h"
#include "search/ProfileTable.h"

#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Shows the site-profile table's current row in controls bound to its columns, and writes edits
// back through PostProfileRow. Every grid click, navigation button and insert posts first, so a
// refused row stays on the screen. Each binding's `shown` value is the baseline that ProfileEdited
// compares against. ShowProfileRow and InsertProfileRow reset these baselines, and fNewProfileRow
// marks a row not yet appended. The mapping pages filter their tables by zone prefix, and the JSON
// table is open only while its page is visible. SaveSystemSettings writes the ini keys, the
// profile table, the per-site files (only when fRowsPosted), the mapping tables, the end
// characters and the XML copies, holding every Report message through fHeldMessages until it
// returns.
const QString kSiteFilePrefix = u"cfg"_s;
// Prefix of a "FieldsToAdd" line that names a script file; bareScriptLines and ScriptFileClick
// both build on it.
const QString kScriptLine = u"#SCRIPTFILE="_s;

// Columns of one line per rule; their order is what the rules do.
const QStringList kMultiLineColumns = {
    u"LabelstoChange"_s, u"FieldsToAdd"_s,   u"FieldsToReplace"_s,      u"FieldsToIgnore"_s,
    u"FieldsToDelete"_s, u"WordsToChange"_s, u"SubFieldCodeToDelete"_s, u"VARIA_1"_s,
    u"VARIA_2"_s,        u"VARIA_3"_s};

// The web search's own formats besides "5" (SRU).
bool isWebFormatName(const QString &format)
{
    // Case-insensitive, so a stored "json" or "Sru" is accepted by PostProfileRow and shows the
    // web-search group.
    return format.compare(u"SRU"_s, Qt::CaseInsensitive) == 0 ||
           format.compare(u"JSON"_s, Qt::CaseInsensitive) == 0;
}

bool isFormatDigit(const QString &format)
{
    // Only the first character is tested: "3" and "3x" both count as format 3, while "6" and an
    // empty string do not.
    return !format.isEmpty() && format.at(0) >= u'0' && format.at(0) <= u'5';
}

// A check box's stored values: the authority flag "1"/"0", the full-format
// flag "Vrai"/"Faux".
struct TCheckValues
{
    // Written when the box is checked and did not already hold a checked spelling; `off` is the
    // same for an unchecked box.
    QString on;
    QString off;
};

// Only "XMLI1" uses "1"/"0"; every other check column, "XMLCODE" included, uses "Vrai"/"Faux".
TCheckValues checkValuesOf(const QString &column)
{
    if (column.compare(u"XMLI1"_s, Qt::CaseInsensitive) == 0)
        return {u"1"_s, u"0"_s};
    return {u"Vrai"_s, u"Faux"_s};
}

bool isCheckedValue(const QString &value, const TCheckValues &values)
{
    // "True" also counts as checked in both value sets, so a stored "True" shows a checked box,
    // while a stored "1" in "XMLCODE" shows unchecked.
    return value.compare(values.on, Qt::CaseInsensitive) == 0 ||
           value.compare(u"True"_s, Qt::CaseInsensitive) == 0;
}

// A text file the configuration reads as Windows-1252 unless it starts with
// a byte order mark: UTF-8 with the mark when the code page cannot hold it.
QByteArray configurationTextBytes(const QString &text)
{
    // The code page is used only when the whole text fits it; one character outside it sends the
    // whole text as UTF-8.
    if (ansi::canEncode(text))
        return ansi::encode(text);
    // EF BB BF is the UTF-8 byte order mark, which tells the reader to drop the Windows-1252
    // default.
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

// "FieldsToAdd": a script named with a folder keeps its bare name, which is
// looked for in the configuration folder.
QString bareScriptLines(const QString &text)
{
    // Each script line is cut after its last backslash, slash or colon:
    // "#SCRIPTFILE=C:\cfg\T_a.xml" becomes "#SCRIPTFILE=T_a.xml".
    QStringList lines = rtl::SplitListText(text);
    bool changed = false;
    for (QString &line : lines) {
        if (!line.startsWith(kScriptLine, Qt::CaseInsensitive))
            continue;
        const QString name = line.mid(kScriptLine.size());
        const qsizetype cut =
            std::max({name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'), name.lastIndexOf(u':')});
        // None of the three separators was found (all three searches gave -1): the line already
        // holds a bare name.
        if (cut < 0)
            continue;
        line = line.left(kScriptLine.size()) + name.mid(cut + 1);
        changed = true;
    }
    // Unchanged text is returned as it came, so its own line breaks stay and PostProfileRow can
    // tell from equality that nothing was cut.
    return changed ? lines.join(u"\r\n"_s) : text;
}

// Opens a mapping page's row of the filter and the "show all" button.
void showAllRows(TDataSetModel &model)
{
    // An empty filter function drops the filter; Refresh makes the model read the table's rows
    // again.
    model.Table().SetFilter({});
    model.Refresh();
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up and showing

TClientDataSet &TfConfig::CDSHalvik() const
{
    // The table belongs to the main window's record object, so rows posted here are the ones the
    // main window uses.
    return *fMainWindow.RecordObject().CfgTable();
}

void TfConfig::SetUpSystemPages()
{
    // Column names are matched case-insensitively by ProfileText and SetProfileText. Entry 0 must
    // stay the host name, because PostProfileRow and DeleteProfileRow read its `shown` value
    // through at(0). The third member, the shown baseline, stays empty until ShowProfileRow fills
    // it.
    fProfileControls = {
        {ui.eHostName, u"HostName"_s, {}},
        {ui.eDescription, u"Description"_s, {}},
        {ui.rgFormat, u"FORMAT"_s, {}},
        {ui.eURL, u"URL"_s, {}},
        {ui.eZ3950Host, u"Z3950HOST"_s, {}},
        {ui.eZ3950Port, u"Z3950PORT"_s, {}},
        {ui.eZ3950DB, u"Z3950DB"_s, {}},
        {ui.eZ3950User, u"Z3950User"_s, {}},
        {ui.eZ3950PWD, u"Z3950PWD"_s, {}},
        {ui.cZ3950Syntax, u"Z3950SYNTAX"_s, {}},
        {ui.cZ3950Charset, u"Z3950CHARSET"_s, {}},
        {ui.cbAuthorities, u"XMLI1"_s, {}},
        {ui.eXMLROOT, u"XMLROOT"_s, {}},
        {ui.mVaria1, u"VARIA_1"_s, {}},
        {ui.cbFullMarc, u"XMLCODE"_s, {}},
        {ui.mVaria3, u"VARIA_3"_s, {}},
        {ui.mFieldsToAdd, u"FieldsToAdd"_s, {}},
        {ui.mFieldsToReplace, u"FieldsToReplace"_s, {}},
        {ui.mFieldsToIgnore, u"FieldsToIgnore"_s, {}},
        {ui.mFieldsToDelete, u"FieldsToDelete"_s, {}},
        {ui.mWordsToChange, u"WordsToChange"_s, {}},
        {ui.mSubFieldCodeToDelete, u"SubFieldCodeToDelete"_s, {}},
        {ui.mLabelsToChange, u"LabelstoChange"_s, {}},
        {ui.eLabelFrom, u"LABELFROM"_s, {}},
        {ui.eLabelTo, u"LABELTO"_s, {}},
        {ui.eSubfieldSeparator, u"SubfieldSeparator"_s, {}},
        {ui.eAUTHOR, u"AUTHOR"_s, {}},
        {ui.eCOAUTHOR, u"COAUTHOR"_s, {}},
        {ui.eTITLE, u"TITLE"_s, {}},
        {ui.eEDNEW, u"EDNEW"_s, {}},
        {ui.eEDITION, u"EDITION"_s, {}},
        {ui.eYEAR, u"YEAR"_s, {}},
        {ui.eCOLLATION, u"COLLATION"_s, {}},
        {ui.eSERIES, u"SERIES"_s, {}},
        {ui.eNOTES, u"NOTES"_s, {}},
        {ui.eORIGINALTITLE, u"ORIGINALTITLE"_s, {}},
        {ui.eISBN, u"ISBN"_s, {}},
        {ui.cLANGUAGE, u"LANGUAGE"_s, {}},
        {ui.cCOUNTRY, u"COUNTRY"_s, {}},
        {ui.eSEPARATOR, u"SEPARATOR"_s, {}},
        {ui.eTHESIS, u"THESIS"_s, {}},
    };

    // The grid lists only these three columns; every other column is edited through the bound
    // controls.
    fProfileModel = std::make_unique<TDataSetModel>(
        CDSHalvik(), QStringList{u"HostName"_s, u"Description"_s, u"FORMAT"_s});
    ui.GProfiles->setModel(fProfileModel.get());
    // Cells are never edited in place, so every change passes through the controls and
    // PostProfileRow's checks.
    ui.GProfiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.GProfiles->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(ui.GProfiles, &QTableView::clicked, this, &TfConfig::ProfileGridClicked);
    // The steps -2, -1, 1 and 2 are read by NavigateProfiles; 2 falls into its default branch,
    // which goes to the last row.
    connect(ui.bNavFirst, &QToolButton::clicked, this, [this] { NavigateProfiles(-2); });
    connect(ui.bNavPrior, &QToolButton::clicked, this, [this] { NavigateProfiles(-1); });
    connect(ui.bNavNext, &QToolButton::clicked, this, [this] { NavigateProfiles(1); });
    connect(ui.bNavLast, &QToolButton::clicked, this, [this] { NavigateProfiles(2); });
    connect(ui.bNavInsert, &QToolButton::clicked, this, &TfConfig::InsertProfileRow);
    connect(ui.bNavDelete, &QToolButton::clicked, this, &TfConfig::DeleteProfileRow);
    connect(ui.bNavPost, &QToolButton::clicked, this, &TfConfig::PostProfileRow);
    connect(ui.bNavCancel, &QToolButton::clicked, this, &TfConfig::CancelProfileRow);
    connect(ui.eHostName, &QLineEdit::editingFinished, this, &TfConfig::HostNameExit);

    // Each button's id equals its format digit, so FormatClicked can store the id as the format
    // text.
    auto *formats = new QButtonGroup(this);
    const QList<QRadioButton *> choices = {ui.rbFormat0, ui.rbFormat1, ui.rbFormat2,
                                           ui.rbFormat3, ui.rbFormat4, ui.rbFormat5};
    for (int i = 0; i < choices.size(); ++i)
        formats->addButton(choices.at(i), i);
    connect(formats, &QButtonGroup::idClicked, this, &TfConfig::FormatClicked);
    connect(ui.bScriptFile, &QPushButton::clicked, this, &TfConfig::ScriptFileClick);
    connect(ui.bSelectIdxDef, &QPushButton::clicked, this, &TfConfig::SelectIdxDefClick);
    // The label changes are edited through their own window.
    new TEventAction(ui.mLabelsToChange->viewport(), QEvent::MouseButtonPress, [this] {
        ShowMessage(
            Text(u"IDS_20"_s, u"Veuillez utiliser le bouton à droite pour gérer ce champ"_s));
    });

    // Mapping tables. A source indicator set without the second one means a
    // blank second indicator, which these tables keep.
    const auto blankSecondIndicator = [](TClientDataSet &row) {
        // Example: I1 "1" with I2 "" is posted as I1 "1", I2 " "; a row with no I1 is left
        // unchanged.
        if (!row.FieldByName(u"I1"_s).AsString().isEmpty() &&
            row.FieldByName(u"I2"_s).AsString().isEmpty())
            row.FieldByName(u"I2"_s).SetAsString(u" "_s);
    };
    fUnimarcModel = std::make_unique<TDataSetModel>(Tables.Unimarc);
    // Only the Unimarc and InterMarc tables get this rule; the MARC 21 and JSON models have no
    // BeforePost.
    fUnimarcModel->BeforePost = blankSecondIndicator;
    fInterMarcModel = std::make_unique<TDataSetModel>(Tables.InterMarc);
    fInterMarcModel->BeforePost = blankSecondIndicator;
    fMarc21Model = std::make_unique<TDataSetModel>(Tables.Marc21);
    fJsonModel = std::make_unique<TDataSetModel>(CDSJson);
    ui.GUnimarc->setModel(fUnimarcModel.get());
    ui.GIntermarc->setModel(fInterMarcModel.get());
    ui.GMarc21->setModel(fMarc21Model.get());
    ui.GJson->setModel(fJsonModel.get());

    // Insert appends a row with the given column defaults and makes it current when AppendRow
    // gives a row of 0 or more. Delete passes the grid's current row to DeleteRow.
    const auto editableRows = [this](TDataSetModel *model, QTableView *grid, QToolButton *insert,
                                     QToolButton *remove,
                                     const QList<std::pair<QString, QVariant>> &defaults) {
        connect(insert, &QToolButton::clicked, this, [model, grid, defaults] {
            const int row = model->AppendRow(defaults);
            if (row >= 0)
                grid->setCurrentIndex(model->index(row, 0));
        });
        connect(remove, &QToolButton::clicked, this,
                [model, grid] { model->DeleteRow(grid->currentIndex().row()); });
    };
    struct MappingPage
    {
        TDataSetModel *model;
        QTableView *grid;
        QLineEdit *filter;
        QRadioButton *source;
        QRadioButton *marc21;
        QPushButton *showAll;
        QToolButton *insert;
        QToolButton *remove;
    };
    // Only these two mapping pages have a filter, a show-all button and the source/MARC 21 choice.
    const MappingPage pages[] = {
        {fUnimarcModel.get(), ui.GUnimarc, ui.eUnimarcFilter, ui.rbUnimarcSource,
         ui.rbUnimarcMarc21, ui.bUnimarcShowAll, ui.bUnimarcInsert, ui.bUnimarcDelete},
        {fInterMarcModel.get(), ui.GIntermarc, ui.eIntermarcFilter, ui.rbIntermarcSource,
         ui.rbIntermarcMarc21, ui.bIntermarcShowAll, ui.bIntermarcInsert, ui.bIntermarcDelete},
    };
    for (const MappingPage &page : pages) {
        // The page is captured by value, so each connection keeps its own page's pointers after
        // the loop ends.
        const auto filter = [this, page] {
            FilterMapping(*page.model, page.filter->text(), page.source->isChecked());
        };
        connect(page.filter, &QLineEdit::textChanged, this, filter);
        // Only the source button is connected; switching to the MARC 21 button unchecks it, which
        // also fires toggled and re-filters on "NewZone".
        connect(page.source, &QRadioButton::toggled, this, filter);
        connect(page.showAll, &QPushButton::clicked, this, [page] {
            // Clearing the text fires textChanged, which already shows every row through
            // FilterMapping; showAllRows then resets the filter once more.
            page.filter->clear();
            showAllRows(*page.model);
        });
        // A new mapping takes every occurrence.
        editableRows(page.model, page.grid, page.insert, page.remove, {{u"Token"_s, 0}});
    }
    // The MARC 21 and JSON pages have no filter, and their new rows start without defaults.
    editableRows(fMarc21Model.get(), ui.GMarc21, ui.bMarc21Insert, ui.bMarc21Delete, {});
    editableRows(fJsonModel.get(), ui.GJson, ui.bJsonInsert, ui.bJsonDelete, {});

    // The JSON table: labels mapped to fields, each label once.
    CDSJson.DeclareFields({{u"ID"_s, TFieldType::Integer, 0, 0},
                           {u"LABEL"_s, TFieldType::String, 300, 0},
                           {u"TAG"_s, TFieldType::String, 3, 0},
                           {u"I1"_s, TFieldType::String, 1, 0},
                           {u"I2"_s, TFieldType::String, 1, 0},
                           {u"CODE"_s, TFieldType::String, 1, 0},
                           {u"Position"_s, TFieldType::String, 5, 0}});
    // Trailing blanks are trimmed, so "abc " and "abc" are the same label for the unique index.
    CDSJson.SetTrimTrailingBlanks(true);
    CDSJson.AddIndex(u"IDXLABEL"_s, u"LABEL"_s, TClientDataSet::ixUnique);
    // The tag filter starts on. Toggling it calls JsonPageShown(true), which opens the table if
    // needed and applies the new filter.
    ui.cbTagFilter->setChecked(true);
    connect(ui.cbTagFilter, &QCheckBox::toggled, this, [this] { JsonPageShown(true); });
    // The JSON page counts as shown only when both tab widgets select it; any other tab closes the
    // table through JsonPageShown(false).
    connect(ui.PGeneral, &QTabWidget::currentChanged, this,
            [this](int) { JsonPageShown(ui.PGeneral->currentWidget() == ui.TJson); });
    connect(ui.PSystem, &QTabWidget::currentChanged, this, [this](int) {
        JsonPageShown(ui.PSystem->currentWidget() == ui.TGeneral &&
                      ui.PGeneral->currentWidget() == ui.TJson);
    });

    // Any edit enables the save button. ShowSystemPages disables it after filling the text,
    // because setPlainText fires this signal too.
    connect(ui.mFieldsToAccept, &QPlainTextEdit::textChanged, this,
            [this] { ui.bSaveAccepted->setEnabled(true); });
    connect(ui.bSaveAccepted, &QPushButton::clicked, this, &TfConfig::SaveAcceptedClick);
    connect(ui.bReloadCfg, &QPushButton::clicked, this, &TfConfig::ReloadCfgClick);
    // Secrets stay hidden and navigation stays disabled until ShowSystemPages decides from the
    // administrator flag.
    ShowProfileSecrets(false);
}

void TfConfig::ShowProfileSecrets(bool shown)
{
    // Only administrators get the navigation bar; for anyone else the user and password fields are
    // masked.
    ui.NavProfiles->setEnabled(shown);
    for (QLineEdit *edit : {ui.eZ3950User, ui.eZ3950PWD})
        edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

void TfConfig::ShowSystemPages()
{
    // The record object supplies the accepted-field and end-character lists shown below.
    TVikNotice &notice = fMainWindow.RecordObject();
    ShowProfileSecrets(fMainWindow.Administrator());

    TClientDataSet &table = CDSHalvik();
    // The table is opened only when it is closed and has a file name. A failed open leaves it
    // closed, and SaveSystemSettings then refuses to overwrite its file.
    if (!table.Active() && !table.FileName().isEmpty()) {
        // A table that cannot be read is said and left as it is: it is not
        // written back.
        try {
            table.Open();
        } catch (const EDatabaseError &e) {
            ShowMessage(e.message());
        }
    }
    const QString searchedSite = fMainWindow.SearchedSite();
    if (table.Active() && !searchedSite.isEmpty()) {
        // Locate runs on `rows`; only the record number it finds is applied to the table, so a
        // missing site leaves the current row where it was.
        TClientDataSet rows = table;
        if (rows.Locate(u"HOSTNAME"_s, searchedSite))
            table.SetRecNo(rows.RecNo());
    }
    // The grid is refreshed before the row is shown, so selectRow in ShowProfileRow selects a row
    // the view already has.
    fProfileModel->Refresh();
    ShowProfileRow();
    // The tables were taken again: the pages' filters apply to them.
    FilterMapping(*fUnimarcModel, ui.eUnimarcFilter->text(), ui.rbUnimarcSource->isChecked());
    FilterMapping(*fInterMarcModel, ui.eIntermarcFilter->text(), ui.rbIntermarcSource->isChecked());
    fMarc21Model->Refresh();

    // The file's name is looked up ignoring case in the configuration folder. When no file is
    // found, the record object's current list is shown instead.
    const QString accepted =
        program::FindFileNoCase(fSettings.CfgFilePath, u"FieldsToAccept.txt"_s);
    const QStringList fields =
        accepted.isEmpty() ? notice.FieldsToAccept : rtl::LoadLinesFromFile(accepted, false);
    ui.mFieldsToAccept->setPlainText(fields.join(u'\n'));
    // Set after setPlainText, whose textChanged signal has just enabled the button.
    ui.bSaveAccepted->setEnabled(false);
    ui.eEndChars->setText(notice.EndCharsToDelete);
    ui.mEndCharFields->setPlainText(notice.ZonesToDeleteEndChar.join(u'\n'));
}

// ---------------------------------------------------------------------------
// The profile row in the controls

QString TfConfig::ControlValue(const TProfileControl &bound) const
{
    // Each kind of control is tried in turn; a control of a kind not listed gives an empty value.
    if (const auto *line = qobject_cast<const QLineEdit *>(bound.control))
        return line->text();
    // The memo is split and joined again, so the shown baseline and the current value have the
    // same line breaks and differ only when lines differ.
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(bound.control))
        return rtl::ListText(rtl::SplitListText(memo->toPlainText()));
    if (const auto *box = qobject_cast<const QComboBox *>(bound.control))
        return box->currentText();
    if (const auto *check = qobject_cast<const QCheckBox *>(bound.control)) {
        const TCheckValues values = checkValuesOf(bound.column);
        // Unchanged, a stored value keeps its own spelling.
        const QString stored = check->property("storedValue").toString();
        // Example for "XMLI1": a stored "True" still checked gives back "True", not "1". A stored
        // "" left unchecked gives "". A stored "" that the user checks gives "1".
        if (check->isChecked() == isCheckedValue(stored, values) &&
            (!stored.isEmpty() || !check->isChecked()))
            return stored;
        return check->isChecked() ? values.on : values.off;
    }
    // The format lives in a dynamic property rather than in the buttons, so a name such as "JSON"
    // that matches no button survives a round trip.
    if (bound.control == ui.rgFormat)
        return ui.rgFormat->property("format").toString();
    return {};
}

void TfConfig::SetControlValue(const TProfileControl &bound, const QString &value)
{
    if (auto *line = qobject_cast<QLineEdit *>(bound.control))
        line->setText(value);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(bound.control))
        memo->setPlainText(rtl::SplitListText(value).join(u'\n'));
    else if (auto *box = qobject_cast<QComboBox *>(bound.control))
        box->setCurrentText(value);
    else if (auto *check = qobject_cast<QCheckBox *>(bound.control)) {
        // The raw value is kept in "storedValue" so ControlValue can return the same spelling when
        // the box is not changed.
        check->setChecked(isCheckedValue(value, checkValuesOf(bound.column)));
        check->setProperty("storedValue", value);
    } else if (bound.control == ui.rgFormat) {
        ui.rgFormat->setProperty("format", value);
        const QList<QRadioButton *> choices = ui.rgFormat->findChildren<QRadioButton *>();
        // Examples: "3" gives 3, "sru" gives 5, and "JSON" gives -1, for which no button named
        // "rbFormat-1" exists.
        const int choice = isFormatDigit(value) ? value.at(0).digitValue()
                           : value.compare(u"SRU"_s, Qt::CaseInsensitive) == 0 ? 5
                                                                               : -1;
        // A format by name may match no choice: none is checked then.
        QButtonGroup *group = ui.rbFormat0->group();
        // An exclusive group would keep one button checked; turning exclusivity off lets the loop
        // uncheck them all, and it is turned back on afterwards.
        group->setExclusive(false);
        for (QRadioButton *button : choices)
            button->setChecked(button->objectName() == u"rbFormat%1"_s.arg(choice));
        group->setExclusive(true);
        // Called here because only clicks reach FormatClicked; a format set from a row must update
        // the web-search group too.
        ShowWebSearchGroup();
    }
}

bool TfConfig::ProfileEdited() const
{
    // A new row always counts as edited, even when blank, so PostProfileRow then reports the
    // missing site name.
    if (fNewProfileRow)
        return true;
    return std::any_of(fProfileControls.begin(), fProfileControls.end(),
                       [this](const TProfileControl &b) { return ControlValue(b) != b.shown; });
}

QString TfConfig::CurrentHostName() const
{
    // Trimmed, so a name typed with spaces around it is checked and stored without them.
    return ui.eHostName->text().trimmed();
}

QString TfConfig::ProfileText(const QString &column) const
{
    // Bound columns give the controls' current, unposted value; only the first matching binding is
    // read.
    for (const TProfileControl &bound : fProfileControls)
        if (bound.column.compare(column, Qt::CaseInsensitive) == 0)
            return ControlValue(bound);
    const TClientDataSet &table = CDSHalvik();
    // Unbound columns come from the table's current row; a new row or a closed table gives an
    // empty string.
    return fNewProfileRow || !table.Active() ? QString() : table.FieldText(column);
}

void TfConfig::SetProfileText(const QString &column, const QString &value)
{
    // Every binding of the column is set; a column with no control is silently ignored.
    for (const TProfileControl &bound : fProfileControls)
        if (bound.column.compare(column, Qt::CaseInsensitive) == 0)
            SetControlValue(bound, value);
}

void TfConfig::ShowProfileRow()
{
    TClientDataSet &table = CDSHalvik();
    // A closed or empty table clears every control, and the baselines become the cleared values.
    const bool hasRow = table.Active() && !table.IsEmpty();
    for (TProfileControl &bound : fProfileControls) {
        SetControlValue(bound, hasRow ? table.FieldText(bound.column) : QString());
        // The baseline is read back from the control, not from the table text, so a stored value
        // and its shown form never count as an edit.
        bound.shown = ControlValue(bound);
    }
    fNewProfileRow = false;
    // RecNo counts from 1 and grid rows from 0, hence the minus one.
    if (hasRow)
        ui.GProfiles->selectRow(table.RecNo() - 1);
    Q_EMIT ProfileRowShown();
}

void TfConfig::FormatClicked(int choice)
{
    // The button id is the format digit, so choice 5 stores "5" and shows the web-search group.
    ui.rgFormat->setProperty("format", QString::number(choice));
    ShowWebSearchGroup();
}

void TfConfig::ShowWebSearchGroup()
{
    const QString format = ui.rgFormat->property("format").toString();
    // The group shows for "5" and for the named web formats "SRU" and "JSON".
    ui.gSRU->setVisible(format == u"5"_s || isWebFormatName(format));
}

bool TfConfig::IsValidHostName(const QString &name)
{
    // The name becomes part of a file name, so separators and dots are refused: "bnf" passes,
    // while "my.site", "a b" and "c:x" fail.
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c <= u' ' || c == u'.' || c == u'/' || c == u'\\' || c == u':' || c == QChar(0x7F) ||
               c.category() == QChar::Other_Control;
    });
}

QString TfConfig::SiteProfileFile(const QString &folder, const QString &hostName)
{
    // Example: folder "/cfg/" and host "bnf" give "/cfg/cfgbnf.xml".
    return QDir(folder).filePath(kSiteFilePrefix + hostName + u".xml"_s);
}

void TfConfig::HostNameExit()
{
    // The message box takes the focus, which ends the editing once more.
    if (fCheckingHostName)
        return;
    const QString name = ui.eHostName->text().trimmed();
    // An empty name is let through here; PostProfileRow reports it as missing when the row is
    // posted.
    if (name.isEmpty() || IsValidHostName(name))
        return;
    fCheckingHostName = true;
    ShowMessage(Text(u"IDS_9"_s, u"Le nom doit être en un seul mot"_s));
    // Focus goes back to the field so the name can be corrected; the guard is reset only after the
    // box has closed.
    ui.eHostName->setFocus();
    fCheckingHostName = false;
}

// ---------------------------------------------------------------------------
// Posting, navigating, deleting

void TfConfig::Report(const QString &text)
{
    // While SaveSystemSettings holds a list, messages are kept and shown only once the save ends.
    if (fHeldMessages)
        fHeldMessages->append(text);
    else
        ShowMessage(text);
}

bool TfConfig::PostProfileRow()
{
    TClientDataSet &table = CDSHalvik();
    // Nothing to post counts as success, so callers go on moving the cursor; false means the row
    // was refused and callers must not move.
    if (!table.Active() || !ProfileEdited())
        return true;
    const QString name = CurrentHostName();
    if (name.isEmpty()) {
        Report(Text(u"IDS_27"_s, u"Nom de site manquant"_s));
        return false;
    }
    if (!IsValidHostName(name)) {
        Report(Text(u"IDS_9"_s, u"Le nom doit être en un seul mot"_s));
        return false;
    }
    // The format comes from the property. When it is neither a digit nor a web name, the checked
    // button's last name character is used instead: "rbFormat3" gives "3".
    QString format = ui.rgFormat->property("format").toString().trimmed();
    if (!isFormatDigit(format) && !isWebFormatName(format)) {
        const QList<QRadioButton *> chosen = ui.rgFormat->findChildren<QRadioButton *>();
        format.clear();
        for (const QRadioButton *button : chosen)
            if (button->isChecked())
                format = button->objectName().right(1);
    }
    if (format.isEmpty()) {
        Report(Text(u"IDS_29"_s, u"Format manquant"_s));
        return false;
    }
    // Written back so the rgFormat binding posts the same value that passed the checks here.
    ui.rgFormat->setProperty("format", format);
    const QString fieldsToAdd = ProfileText(u"FieldsToAdd"_s);
    const QString bare = bareScriptLines(fieldsToAdd);
    // The memo is rewritten with the bare names, so the value posted below is the cut one.
    if (bare != fieldsToAdd)
        SetProfileText(u"FieldsToAdd"_s, bare);

    // The host name as it was shown, not as edited, finds the row even when the site is being
    // renamed.
    const QString shownName = fNewProfileRow ? QString() : fProfileControls.at(0).shown;
    try {
        if (fNewProfileRow) {
            table.Append();
        } else {
            // The row shown, wherever the table's cursor went meanwhile.
            TClientDataSet rows = table;
            // When the shown name is not found, the edit goes to whichever row is current.
            if (rows.Locate(u"HOSTNAME"_s, shownName))
                table.SetRecNo(rows.RecNo());
            table.Edit();
        }
        for (const TProfileControl &bound : fProfileControls) {
            const QString value = ControlValue(bound);
            // An existing row gets only the columns that changed since it was shown; a new row
            // gets every column. The host name is always written trimmed.
            if (fNewProfileRow || value != bound.shown)
                table.FieldByName(bound.column)
                    .SetAsString(bound.control == ui.eHostName ? name : value);
        }
        table.Post();
    } catch (const EMessageError &e) {
        // A failed post or assignment undoes the pending append or edit, so the table is left
        // browsing again.
        if (table.State() != TClientDataSet::TDataSetState::Browse)
            table.Cancel();
        Report(e.message());
        return false;
    }
    // Tells SaveSystemSettings to write the per-site files again.
    fRowsPosted = true;
    // MatchFixedString ignores case, so "BNF" is not added beside an existing "bnf"; a new site
    // starts unchecked.
    if (ui.cbSites->findItems(name, Qt::MatchFixedString).isEmpty()) {
        auto *item = new QListWidgetItem(name, ui.cbSites);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    fProfileModel->Refresh();
    ShowProfileRow();
    return true;
}

void TfConfig::ProfileGridClicked(const QModelIndex &index)
{
    TClientDataSet &table = CDSHalvik();
    if (!index.isValid() || !table.Active())
        return;
    // RecNo counts from 1. The wanted row is taken before posting, because posting can append a
    // row and refresh the grid.
    const int wanted = index.row() + 1;
    // The row being edited goes first; refused, it stays on the screen.
    if (!PostProfileRow()) {
        // The refused row stays current, so the grid's selection goes back to it instead of the
        // clicked row.
        ui.GProfiles->selectRow(table.RecNo() - 1);
        return;
    }
    // Clamped to the record count, so a click on a row that is gone lands on the last row.
    table.SetRecNo(std::min(wanted, table.RecordCount()));
    ShowProfileRow();
}

void TfConfig::NavigateProfiles(int step)
{
    TClientDataSet &table = CDSHalvik();
    // Posting first keeps a refused row on the screen; the cursor moves only when posting
    // succeeds.
    if (!table.Active() || table.IsEmpty() || !PostProfileRow())
        return;
    switch (step) {
    case -2:
        table.First();
        break;
    case -1:
        table.Prior();
        break;
    case 1:
        table.Next();
        break;
    default:
        table.Last();
        break;
    }
    ShowProfileRow();
}

void TfConfig::InsertProfileRow()
{
    if (!CDSHalvik().Active() || !PostProfileRow())
        return;
    // The row is not appended yet: the controls and baselines are cleared, and the row enters the
    // table only when PostProfileRow appends it.
    for (TProfileControl &bound : fProfileControls) {
        SetControlValue(bound, QString());
        bound.shown = ControlValue(bound);
    }
    fNewProfileRow = true;
    ui.GProfiles->clearSelection();
    // Switches to the site page and focuses the host name, which must be filled before the row can
    // be posted.
    ui.PSystem->setCurrentWidget(ui.TSite);
    ui.eHostName->setFocus();
    Q_EMIT ProfileRowShown();
}

void TfConfig::AskAboutEditedProfile()
{
    // Only administrators can edit rows here, so only they are asked.
    if (!fMainWindow.Administrator() || !CDSHalvik().Active() || !ProfileEdited())
        return;
    QMessageBox ask(QMessageBox::Question, windowTitle(), u"Save/sauver/speichern?"_s,
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName(u"SaveProfileQuestion"_s);
    // No shows the stored row again and drops the edits; Yes leaves the edits in the controls for
    // the next post.
    if (ask.exec() != QMessageBox::Yes)
        CancelProfileRow();
}

void TfConfig::CancelProfileRow()
{
    // Showing the stored row again drops the control edits and any unappended new row.
    ShowProfileRow();
}

bool TfConfig::DeleteProfileRow()
{
    TClientDataSet &table = CDSHalvik();
    // A new row was never appended: clearing it is all there is to delete, and false tells the
    // caller no row was removed.
    if (fNewProfileRow) {
        ShowProfileRow();
        return false;
    }
    if (!table.Active() || table.IsEmpty())
        return false;
    // The shown host name finds the row, so an unposted rename deletes the row and file under the
    // old name.
    const QString name = fProfileControls.at(0).shown;
    TClientDataSet rows = table;
    if (!rows.Locate(u"HOSTNAME"_s, name))
        return false;
    table.SetRecNo(rows.RecNo());
    // A site whose file was never written has nothing to delete; a name
    // that cannot be a file name has no file either.
    if (IsValidHostName(name)) {
        const QString file = SiteProfileFile(fSettings.CfgFilePath, name);
        const QFileInfo info(file);
        // isSymLink also catches a link whose target is gone, which exists() reports as false. If
        // removing the file fails, the table row is kept.
        if ((info.exists() || info.isSymLink()) && !QFile::remove(file)) {
            ShowMessage(Text(u"IDS_22"_s, u"Effacement impossible"_s));
            return false;
        }
    }
    table.Delete();
    fRowsPosted = true;
    ShowMessage(Text(u"IDS_23"_s, u"Enregistrement effacé"_s));
    // Matched ignoring case, as when PostProfileRow adds sites.
    for (QListWidgetItem *item : ui.cbSites->findItems(name, Qt::MatchFixedString))
        delete item;
    // Its file is gone: the main search's lists lose it at once, and so do
    // the settings the window gives back.
    for (TProgramSettings *settings : {&fSettings, &fMainWindow.Settings()}) {
        // Unlike the list widget, these lists drop only entries spelled exactly like the name.
        settings->SiteList.removeIf([&name](const QString &site) { return site == name; });
        settings->Profiles.removeIf([&name](const QString &site) { return site == name; });
    }
    fMainWindow.SetRecordSites(fSettings.SiteList);
    fMainWindow.RemoveSearchSite(name);
    fProfileModel->Refresh();
    ShowProfileRow();
    return true;
}

// ---------------------------------------------------------------------------
// Buttons of the rule pages

void TfConfig::ScriptFileClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), fSettings.CfgFilePath,
                                                      u"Script file (T_*.xml)"_s);
    if (path.isEmpty())
        return;
    const QString fileName = QFileInfo(path).fileName();
    // The name is kept from its "T_" on: "myT_a.xml" gives "T_a.xml". A name without "T_" is kept
    // whole, because -1 becomes 0.
    const qsizetype at = fileName.indexOf(u"T_"_s);
    QStringList lines = rtl::SplitListText(ProfileText(u"FieldsToAdd"_s));
    // Prepended, so the new script line comes first in "FieldsToAdd".
    lines.prepend(kScriptLine + fileName.mid(std::max<qsizetype>(at, 0)));
    SetProfileText(u"FieldsToAdd"_s, lines.join(u"\r\n"_s));
    // Posted at once, which also cuts the line's folder through bareScriptLines. A refusal is
    // reported and leaves the edit in the controls.
    PostProfileRow();
}

void TfConfig::SelectIdxDefClick()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), fSettings.CfgFilePath, u"XML (*.xml)"_s);
    // Only the file name is stored; the folder chosen in the dialog is dropped.
    if (!path.isEmpty())
        ui.eXMLROOT->setText(QFileInfo(path).fileName());
}

void TfConfig::FilterMapping(TDataSetModel &model, const QString &text, bool source)
{
    if (text.isEmpty()) {
        showAllRows(model);
        return;
    }
    // The source button filters on the source zone, otherwise on the MARC 21 zone.
    const QString column = source ? u"OldZone"_s : u"NewZone"_s;
    model.Table().SetFilter([column, text](const TClientDataSet &row) {
        // A case-sensitive prefix match: "20" keeps "200" and "205" but not "120".
        return row.FieldByName(column).AsString().startsWith(text);
    });
    model.Refresh();
}

void TfConfig::JsonPageShown(bool shown)
{
    try {
        if (!shown) {
            // Leaving the page closes the table; the refresh empties the grid before returning.
            if (CDSJson.Active())
                CDSJson.Close();
            fJsonModel->Refresh();
            return;
        }
        if (!CDSJson.Active()) {
            // The file name is resolved from its bare name each time the table is opened again.
            const QString file = program::ResolveBareName(u"JsonToMarc.xml"_s);
            CDSJson.SetFileName(file);
            if (QFileInfo::exists(file)) {
                CDSJson.Open();
            } else {
                // A missing file gives an empty table. ClearChanged keeps its creation from
                // counting as an unsaved change.
                CDSJson.CreateDataSet();
                CDSJson.ClearChanged();
            }
        }
        if (ui.cbTagFilter->isChecked())
            CDSJson.SetFilter([](const TClientDataSet &row) {
                return !row.FieldByName(u"TAG"_s).AsString().isEmpty();
            });
        else
            CDSJson.SetFilter({});
    } catch (const EDatabaseError &e) {
        // An open error is shown and the grid is still refreshed below, showing whatever state the
        // table is in.
        ShowMessage(e.message());
    }
    fJsonModel->Refresh();
}

void TfConfig::SaveAcceptedClick()
{
    QStringList fields;
    // Lines are trimmed and blank ones dropped before saving.
    for (const QString &line : rtl::SplitListText(ui.mFieldsToAccept->toPlainText()))
        if (!rtl::Trim(line).isEmpty())
            fields.append(rtl::Trim(line));
    // An existing file keeps the case of its own name; otherwise a new file is made in the
    // configuration folder.
    QString file = program::FindFileNoCase(fSettings.CfgFilePath, u"FieldsToAccept.txt"_s);
    if (file.isEmpty())
        file = QDir(fSettings.CfgFilePath).filePath(u"FieldsToAccept.txt"_s);
    QString why;
    if (!plainfile::WriteWhole(file, configurationTextBytes(rtl::ListText(fields)), &why)) {
        ShowMessage(why);
        return;
    }
    // The record object takes the list only after the file is written; a failed write leaves the
    // button enabled for another try.
    fMainWindow.RecordObject().FieldsToAccept = fields;
    ui.bSaveAccepted->setEnabled(false);
}

void TfConfig::ReloadCfgClick()
{
    const QString tableFile = fSettings.HLVFileName;
    TClientDataSet &table = CDSHalvik();
    // The table is made again from the per-site files: what it holds now
    // is not written.
    table.ClearChanged();
    // ClearChanged comes before Close, so the close does not count the table's changes as unsaved.
    table.Close();
    // When the old file cannot be deleted, the method stops here and the table stays closed.
    if (QFileInfo::exists(tableFile) && !QFile::remove(tableFile)) {
        ShowMessage(Text(u"IDS_22"_s, u"Effacement impossible"_s) + u' ' + tableFile);
        return;
    }
    fMainWindow.OpenProfileTable();
    // The opening lists the table's sites anew.
    TakeSettings();
    // The rebuilt table already matches the per-site files, so they do not need writing again.
    fRowsPosted = false;
    fProfileModel->Refresh();
    ShowProfileRow();
}

// ---------------------------------------------------------------------------
// Saving

QString TfConfig::CleanedLines(const QString &text)
{
    const QStringList lines = rtl::SplitListText(text);
    const QStringList kept = rtl::DistinctNonBlankLines(lines);
    // When no line is dropped the text is returned as it came, so its line breaks stay and the
    // caller sees no change.
    return kept.size() == lines.size() ? text : kept.join(u"\r\n"_s);
}

bool TfConfig::SaveRecordsToFile()
{
    TClientDataSet &table = CDSHalvik();
    const QString folder = fSettings.CfgFilePath;
    bool allWritten = true;
    TClientDataSet site;
    // A one-row table with the profile columns, through which each row is written to its own file.
    site.DeclareFields(ProfileTableFields());
    // RecNo counts from 1; this walk leaves the cursor on the last row.
    for (int row = 1; row <= table.RecordCount(); ++row) {
        table.SetRecNo(row);
        bool cleaned = false;
        for (const QString &column : kMultiLineColumns) {
            const QString text = table.FieldText(column);
            const QString kept = CleanedLines(text);
            if (kept == text)
                continue;
            // The row is put in edit mode once, on its first changed column, and posted once after
            // all columns.
            if (!cleaned)
                table.Edit();
            cleaned = true;
            table.FieldByName(column).SetAsString(kept);
        }
        if (cleaned)
            table.Post();
        const QString name = table.FieldText(u"HostName"_s);
        // A name that cannot be a file name is reported and skipped; the other rows are still
        // written.
        if (!IsValidHostName(name)) {
            Report(Text(u"IDS_9"_s, u"Le nom doit être en un seul mot"_s) + u": "_s + name);
            allWritten = false;
            continue;
        }
        try {
            site.CreateDataSet();
            site.Append();
            CopyProfileRow(table, site);
            site.Post();
            // Example: host "bnf" is written to "cfgbnf.xml" in the configuration folder.
            SaveProfileTable(site, SiteProfileFile(folder, name));
        } catch (const EMessageError &e) {
            Report(e.message());
            allWritten = false;
        }
    }
    // The flag stays set after any failure, so the next save writes every site file again.
    if (allWritten)
        fRowsPosted = false;
    return allWritten;
}

bool TfConfig::SaveSystemSettings()
{
    TProgramSettings &settings = fSettings;
    TVikNotice &notice = fMainWindow.RecordObject();
    const QString folder = ui.eCfgFilePath->text().trimmed();
    // Example: "C:/cfg" becomes "C:/cfg/"; an empty folder stays empty and then fails the folder
    // check.
    const QString folderWithSlash =
        folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
    if (!QFileInfo(folderWithSlash).isDir()) {
        ShowMessage(u"Wrong folder: "_s + folderWithSlash);
        return false;
    }
    // Held over the whole save: no event turns until the files are written.
    QStringList held;
    fHeldMessages = &held;
    // The guard runs on every return below, so held messages are shown even when the save stops
    // early.
    const auto release = qScopeGuard([this, &held] {
        fHeldMessages = nullptr;
        for (const QString &text : std::as_const(held))
            ShowMessage(text);
    });

    for (QLineEdit *address : {ui.eCfgURL, ui.eCfgURL2}) {
        const QString text = address->text().trimmed();
        // A non-empty address gets a trailing slash, as the folder does.
        address->setText(text.isEmpty() || text.endsWith(u'/') ? text : text + u'/');
    }
    try {
        TIniFile ini(TVikNotice::GetIniFile(u".ini"_s));
        ini.WriteString(u"URL"_s, u"CfgFilePath"_s, folderWithSlash);
        ini.WriteString(u"URL"_s, u"cfgURL"_s, ui.eCfgURL->text());
        ini.WriteString(u"URL"_s, u"cfgURL2"_s, ui.eCfgURL2->text());
    } catch (const EIniFileException &e) {
        Report(e.message());
        return false;
    }
    // The settings are changed only after the ini keys were written.
    settings.CfgFilePath = folderWithSlash;
    notice.CfgFilePath = folderWithSlash;
    settings.CfgURL = ui.eCfgURL->text();
    settings.CfgURL2 = ui.eCfgURL2->text();
    GiveBackSettings();
    if (!SaveProxy())
        return false;

    bool saved = true;
    TClientDataSet &table = CDSHalvik();
    // A table that has a file but could not be read is not saved over its file; the rest of the
    // save still runs.
    if (!table.Active() && !table.FileName().isEmpty()) {
        // Unread, the table's file stays as it is.
        Report(Text(u"IDS_6"_s, u"Erreur sauvegarde fichier "_s) + settings.HLVFileName);
        saved = false;
    } else if (table.Active()) {
        // The edited row is posted first; a refusal stops the save before any table file is
        // written.
        if (!PostProfileRow())
            return false;
        // A failed site file makes the result false, but the whole table is still written below.
        if (fRowsPosted && !SaveRecordsToFile())
            saved = false;
        try {
            SaveProfileTable(table, settings.HLVFileName);
            table.ClearChanged();
        } catch (const EMessageError &e) {
            Report(Text(u"IDS_6"_s, u"Erreur sauvegarde fichier "_s) + settings.HLVFileName +
                   u'\n' + e.message());
            return false;
        }
    }
    // A failed mapping table stops the save; failed end characters or XML copies only make the
    // result false.
    if (!SaveMappingTables())
        return false;
    if (!SaveEndChars())
        saved = false;
    if (!SaveXmlTwins())
        saved = false;
    return saved;
}

bool TfConfig::SaveMappingTables()
{
    // Pointers to members let one loop handle the three tables and hand each to GiveBack.
    // CountryCodes is not in this list.
    for (TClientDataSet TMappingTables::*table :
         {&TMappingTables::Unimarc, &TMappingTables::InterMarc, &TMappingTables::Marc21}) {
        TClientDataSet &mapping = Tables.*table;
        // A closed table or one without a file has nothing to save or give back.
        if (!mapping.Active() || mapping.FileName().isEmpty())
            continue;
        try {
            mapping.SaveToFile(mapping.FileName());
            mapping.ClearChanged();
        } catch (const EMessageError &e) {
            Report(Text(u"IDS_7"_s, u"Erreur de sauvegarde:"_s) + u'\n' + e.message());
            return false;
        }
        // Only a table that saved is given to the main window.
        GiveBack(table);
    }
    return true;
}

void TfConfig::GiveBack(TClientDataSet TMappingTables::*table)
{
    // The main window's copy is replaced by this page's table, then its filter is cleared.
    TClientDataSet &engine = fMainWindow.Settings().MappingTables.*table;
    engine = Tables.*table;
    // The page's filter stays with the page.
    engine.SetFilter({});
}

bool TfConfig::SaveEndChars()
{
    TVikNotice &notice = fMainWindow.RecordObject();
    QStringList fields;
    // Lines are trimmed and blank ones dropped, as for the accepted fields.
    for (const QString &line : rtl::SplitListText(ui.mEndCharFields->toPlainText()))
        if (!rtl::Trim(line).isEmpty())
            fields.append(rtl::Trim(line));
    const QString endChars = ui.eEndChars->text();
    QString why;
    // Example: end characters ".,;" and fields 200 and 225 give the line ".,;@200|225".
    const QString line = endChars + u'@' + fields.join(u'|');
    if (!plainfile::WriteWhole(program::ResolveBareName(u"ZonesToDeleteEndChars.txt"_s),
                               configurationTextBytes(line), &why)) {
        Report(why);
        return false;
    }
    // The record object takes them once their file holds them.
    notice.EndCharsToDelete = endChars;
    notice.ZonesToDeleteEndChar = fields;
    return true;
}

bool TfConfig::SaveXmlTwins()
{
    bool saved = true;
    // Each file is tried on its own: a failure is reported, makes the result false, and the other
    // files are still written.
    const auto twin = [this, &saved](const QString &fileName, auto &&save) {
        try {
            save(fileName);
        } catch (const EMessageError &e) {
            Report(e.message());
            saved = false;
        }
    };
    // The XML copy is saved from `profiles`, not from the table itself.
    TClientDataSet profiles = CDSHalvik();
    if (profiles.Active())
        twin(program::ResolveBareName(u"halvik.xml"_s),
             [&profiles](const QString &file) { SaveProfileTable(profiles, file); });
    // Each table beside its file; the validator's table is its own XML file,
    // written by its page at each change.
    for (const TClientDataSet *mapping :
         {&Tables.Unimarc, &Tables.InterMarc, &Tables.CountryCodes, &Tables.Marc21}) {
        if (!mapping->Active() || mapping->FileName().isEmpty())
            continue;
        // Example: "/cfg/unimarc.txt" gets "/cfg/unimarc.xml" beside it; completeBaseName keeps
        // "a.b" from "a.b.txt".
        const QFileInfo info(mapping->FileName());
        const QString file = info.dir().filePath(info.completeBaseName() + u".xml"_s);
        // A table whose own file already is that XML name has no separate copy to write.
        if (file == mapping->FileName())
            continue;
        TClientDataSet copy = *mapping;
        twin(file, [&copy](const QString &name) { copy.SaveToFile(name); });
    }
    return saved;
}
