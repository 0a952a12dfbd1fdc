// The configuration window's user pages: display zones and font, macros,
// country codes, validation, the client's settings; and the administrator's
// tools on the profile pages (the service key, the profile copy and the
// label-change editor).

#include "dialogs/uConfig.h"

#include "dialogs/DataSetModel.h"
#include "dialogs/uCopyProfile.h"
#include "dialogs/uLabelsToChange.h"
#include "platform/IniFile.h"
#include "platform/MessageSink.h"
#include "platform/ProfileKey.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "platform/UrlKey.h"
#include "platform/Vigenere.h"
#include "record/uVikNotice.h"
#include "search/FontDescription.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace {

// The validator's table file, written into the main window's configuration folder by SaveVericat
// after each change of its grid.
const QString kVericatFile = u"vericat.xml"_s;
// Profile column whose text is a list of lines, one of which holds the service key; ShowApiKey
// reads that line and UpdateKeyClick rewrites it.
const QString kKeyColumn = u"VARIA_3"_s;
const QString kLabelsColumn = u"LabelsToChange"_s;
// The client's languages the key sequences are known for.
const QStringList kVirtuaLanguages = {u"French"_s, u"German"_s, u"English"_s};
// Ini section that holds the external-data fields and the Google address, read by ShowUserPages
// and written by SaveExternalFields.
const QString kExternalData = u"EXTERNAL DATAS"_s;
// Key of the Google address in that section; its value may carry an enciphered key parameter that
// ShowGoogleAddress and SaveGoogleAddress split off.
const QString kGoogleAddress = u"GooglebooksURL"_s;

} // namespace

// ---------------------------------------------------------------------------
// Settings as the pages show them

std::vector<TfConfig::TTextSetting> TfConfig::UserTextSettings()
{
    // Each entry ties a registry name, the field on the page and the setting it shows, and the
    // last flag says whether the text is trimmed when saved. The entries point into fSettings and
    // fRecord, so the list is built again on each call. ShowUserPages and SaveUserPages walk the
    // same list, which keeps the loaded and saved names the same.
    TProgramSettings &settings = fSettings;
    TClientSettings &client = fRecord.Client;
    THoldingsFields &holdings = fRecord.Holdings;
    return {
        {u"F2"_s, ui.eF2, &client.F2, false},
        {u"F3"_s, ui.eF3, &client.F3, false},
        {u"F4"_s, ui.eF4, &client.F4, false},
        {u"F5"_s, ui.eF5, &client.F5, false},
        {u"F6"_s, ui.eF6, &client.F6, false},
        {u"F7"_s, ui.eF7, &client.F7, false},
        {u"F8"_s, ui.eF8, &client.F8, false},
        {u"F9"_s, ui.eF9, &client.F9, false},
        {u"F10"_s, ui.eF10, &client.F10, false},
        {u"VericatDirectory"_s, ui.eVericatDirectory, &settings.VericatDirectory, true},
        {u"VericatFilesDirectory"_s, ui.eVericatFilesDirectory, &settings.VericatFilesDirectory,
         true},
        {u"DefaultSearchFile"_s, ui.eDefaultSearchFile, &settings.DefaultSearchFile, true},
        // Blanks may be among the characters.
        {u"IndexCharToDelete"_s, ui.eIndexCharToDelete, &settings.IndexCharToDelete, false},
        {u"FopDirectory"_s, ui.eFopDirectory, &settings.FopDirectory, true},
        {u"ItemZone"_s, ui.eItemZone, &holdings.ItemZone, true},
        {u"SystemNumberIndex"_s, ui.eSystemNumberIndex, &settings.SystemNumberIndex, true},
        {u"BibIDIndex"_s, ui.eBibIDIndex, &settings.BibIDIndex, true},
        {u"BibIDAuthIndex"_s, ui.eBibIDAuthIndex, &settings.BibIDAuthIndex, true},
        {u"ItemLocationSubfield"_s, ui.eItemLocationSubfield, &holdings.ItemLocationSubfield, true},
        {u"ItemBarcodeSubfield"_s, ui.eItemBarcodeSubfield, &holdings.ItemBarcodeSubfield, true},
    };
}

// The check boxes follow the same pattern as the text settings; CheckISBN is held by the record
// object rather than by the program settings.
std::vector<TfConfig::TFlagSetting> TfConfig::UserFlagSettings()
{
    TProgramSettings &settings = fSettings;
    return {
        {u"ValidateOnCopy"_s, ui.cValidateOnCopy, &settings.ValidateOnCopy},
        {u"CheckGoogle"_s, ui.cCheckGoogle, &settings.CheckGoogle},
        {u"CheckISBN"_s, ui.cCheckISBN, &fRecord.CheckISBN},
        {u"CheckNewCfgFiles"_s, ui.cCheckNewCfgFiles, &settings.CheckNewCfgFiles},
        {u"DoubleLigature"_s, ui.cDoubleLigature, &settings.DoubleLigature},
        {u"FopThroughPowershell"_s, ui.cFopThroughPowershell, &settings.FopThroughPowershell},
        {u"ApplyFilterAfter"_s, ui.cApplyFilterAfter, &settings.ApplyFilterAfter},
    };
}

// A checked box means its zone is in fDisplayOptions. The registry name need not match the zone's
// name, for example "Edition" stands for oEd and "In" for oReview.
std::vector<TfConfig::TZoneSetting> TfConfig::DisplayZoneSettings()
{
    return {
        {u"Author"_s, ui.cAuthor, TZones::oAuthor},
        {u"Title"_s, ui.cTitle, TZones::oTitle},
        {u"Responsability"_s, ui.cResponsability, TZones::oResponsability},
        {u"Edition"_s, ui.cEdition, TZones::oEd},
        {u"AdrBibl"_s, ui.cAdrBibl, TZones::oAdr},
        {u"In"_s, ui.cIn, TZones::oReview},
        {u"Collation"_s, ui.cCollation, TZones::oCollation},
        {u"Collection"_s, ui.cCollection, TZones::oCollection},
        {u"Notes"_s, ui.cNotes, TZones::oNotes},
        {u"ISBN"_s, ui.cISBN, TZones::oISBN},
        {u"CallNumber"_s, ui.cCallnumber, TZones::oCallNumber},
        {u"ShowItems"_s, ui.cShowItems, TZones::oItems},
    };
}

// Ini key names in the external-data section, each paired with its field; the Google address is
// kept out of this list because its key is handled apart.
std::vector<std::pair<QString, QLineEdit *>> TfConfig::ExternalDataFields()
{
    return {
        {u"SummaryZone"_s, ui.eSummaryZone},
        {u"CDTitlesZone"_s, ui.eCDTitlesZone},
        {u"AmazonURL"_s, ui.eAmazonURL},
    };
}

// Joins the active flag and the three fields with '@'; for example, an active heading with site
// "S", attribute "a" and tags "700" gives "1@S@a@700".
QString TfConfig::AlignHeadingText(const TAlignHeading &align)
{
    return (align.Active ? u"1@"_s : u"0@"_s) + align.Site + u'@' + align.Attribute + u'@' +
           align.Tags;
}

// ---------------------------------------------------------------------------
// Set-up and showing

void TfConfig::SetUpUserPages()
{
    // The grids show the shared tables through models owned by the window, so the models live as
    // long as the grids that use them.
    fCountryModel = std::make_unique<TDataSetModel>(Tables.CountryCodes);
    ui.GCountryCodes->setModel(fCountryModel.get());
    fVericatModel = std::make_unique<TDataSetModel>(Tables.Vericat);
    ui.GVericat->setModel(fVericatModel.get());
    // The grids say every change by a reset of their model; the one that
    // shows the window's tables again is no change.
    connect(fCountryModel.get(), &QAbstractItemModel::modelReset, this, [this] {
        if (!fRefreshingGrids)
            fCountryCodesChanged = true;
    });
    // The validator's table is saved after each change.
    connect(fVericatModel.get(), &QAbstractItemModel::modelReset, this, [this] {
        if (!fRefreshingGrids)
            SaveVericat();
    });
    // "Ajouter" starts a row and edits its first cell; "Supprimer" deletes
    // the row of the current cell.
    const auto rowButtons = [this](TDataSetModel *model, QTableView *grid, QPushButton *add,
                                   QPushButton *remove) {
        connect(add, &QPushButton::clicked, this, [model, grid] {
            // AppendRow gives a negative row when no row was added, and then no edit is started.
            const int row = model->AppendRow();
            if (row >= 0)
                grid->edit(model->index(row, 0));
        });
        connect(remove, &QPushButton::clicked, this,
                [model, grid] { model->DeleteRow(grid->currentIndex().row()); });
    };
    // Both grids get the same add and delete handlers, each bound to its own model and view.
    rowButtons(fCountryModel.get(), ui.GCountryCodes, ui.bCountryAdd, ui.bCountryDelete);
    rowButtons(fVericatModel.get(), ui.GVericat, ui.bVericatAdd, ui.bVericatDelete);
    connect(ui.eCitySearch, &QLineEdit::textEdited, this, &TfConfig::LocateCity);
    // Entering the search field starts a new search.
    ui.eCitySearch->installEventFilter(this);
    connect(ui.bFont, &QPushButton::clicked, this, &TfConfig::FontClick);
    // A chosen folder is stored with a trailing slash, so "C:/fop" becomes "C:/fop/" while
    // "C:/fop/" stays as it is; a cancelled dialog leaves the field unchanged.
    const auto pickFolder = [this](QLineEdit *field) {
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), field->text());
        if (!folder.isEmpty())
            field->setText(folder.endsWith(u'/') ? folder : folder + u'/');
    };
    connect(ui.bFopDirectory, &QToolButton::clicked, this,
            [pickFolder, this] { pickFolder(ui.eFopDirectory); });
    connect(ui.bVericatDirectory, &QToolButton::clicked, this,
            [pickFolder, this] { pickFolder(ui.eVericatDirectory); });
    connect(ui.bVericatFilesDirectory, &QToolButton::clicked, this,
            [pickFolder, this] { pickFolder(ui.eVericatFilesDirectory); });
    // A cancelled file dialog returns an empty name, and the field then keeps its text.
    connect(ui.bDefaultSearchFile, &QToolButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), ui.eDefaultSearchFile->text(),
                                         u"File SRC (*.src *.SRC);;All files (*)"_s);
        if (!file.isEmpty())
            ui.eDefaultSearchFile->setText(file);
    });
    connect(ui.cVirtuaLanguage, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        // The sequences follow a known language; another is set by hand.
        const bool known = kVirtuaLanguages.contains(text);
        ui.eVirtuaKeyCodes->setEnabled(!known);
        ui.eVirtuaKeyCodesImport->setEnabled(!known);
    });
    // The profile pages' buttons are wired here as well, so that one set-up call covers every page
    // this code serves.
    SetUpProfileTools();
}

void TfConfig::ShowUserPages()
{
    const TProgramSettings &settings = fSettings;
    for (const TTextSetting &s : UserTextSettings())
        s.edit->setText(*s.value);
    for (const TFlagSetting &s : UserFlagSettings())
        s.box->setChecked(*s.value);
    for (const TZoneSetting &s : DisplayZoneSettings())
        s.box->setChecked(fDisplayOptions.contains(s.zone));

    // After the list is rebuilt, the first entry is current; a stored site that is not in the list
    // leaves "GND" shown.
    ui.cAuthoritySite->clear();
    ui.cAuthoritySite->addItems({u"GND"_s, u"IDREF"_s});
    ui.cAuthoritySite->setCurrentText(settings.AuthorityScanSite);
    // The sites offered for aligning headings are the configured profiles.
    ui.cAlignSite->clear();
    ui.cAlignSite->addItems(settings.Profiles);
    ui.cAlignActive->setChecked(settings.AlignHeading.Active);
    ui.cAlignSite->setCurrentText(settings.AlignHeading.Site);
    ui.eAlignIndex->setText(settings.AlignHeading.Attribute);
    ui.eAlignTags->setText(settings.AlignHeading.Tags);

    // The font fields show the main window's editor font, with the character set as a number.
    const TFontDescription font = fMainWindow.EditorFont();
    ui.eFontName->setText(font.Name);
    ui.eFontSize->setText(QString::number(font.Size));
    ui.eCharSet->setText(QString::number(font.Charset));

    const TIniFile ini(TVikNotice::GetIniFile(u".ini"_s));
    for (const auto &[name, edit] : ExternalDataFields())
        edit->setText(ini.ReadString(kExternalData, name));
    // This also sets fGoogleStored, which SaveGoogleAddress compares the typed address and key
    // against.
    ShowGoogleAddress(ini);

    // The flag has to be set before the refresh, because each Refresh resets its model and would
    // otherwise mark the country codes as changed and save the validator's table. The change mark
    // is then cleared, so a fresh showing starts with nothing to save.
    fRefreshingGrids = true;
    fCountryModel->Refresh();
    fVericatModel->Refresh();
    fRefreshingGrids = false;
    fCountryCodesChanged = false;
    ui.eCitySearch->clear();
}

void TfConfig::ShowVirtuaFields()
{
    const TClientSettings &client = fRecord.Client;
    ui.eSiteName->setText(fSettings.SiteName);
    ui.eSiteCode->setText(fSettings.SiteCode);
    ui.eVirtuaWndName->setText(client.VirtuaWndName);
    // An edition window name the list lacks leaves the list's current choice as it is.
    const int edition = ui.eVirtuaEditionWndName->findText(client.VirtuaEditionWndName);
    if (edition >= 0)
        ui.eVirtuaEditionWndName->setCurrentIndex(edition);
    // A language the list lacks is offered as a fourth choice.
    while (ui.cVirtuaLanguage->count() > kVirtuaLanguages.size())
        ui.cVirtuaLanguage->removeItem(ui.cVirtuaLanguage->count() - 1);
    // An empty language is not added to the list.
    if (!client.VirtuaLanguage.isEmpty() && !kVirtuaLanguages.contains(client.VirtuaLanguage))
        ui.cVirtuaLanguage->addItem(client.VirtuaLanguage);
    ui.cVirtuaLanguage->setCurrentText(client.VirtuaLanguage);
    // The fields are enabled here as well as in the signal handler, because setting the same text
    // again emits no currentTextChanged.
    const bool known = kVirtuaLanguages.contains(ui.cVirtuaLanguage->currentText());
    ui.eVirtuaKeyCodes->setEnabled(!known);
    ui.eVirtuaKeyCodesImport->setEnabled(!known);
}

// The client's language is lent to the record object for the first-use window, and the record
// object's own value is put back afterwards.
void TfConfig::SearchVirtuaSettingsClick()
{
    const QString language = fMainWindow.ClientLanguage();
    // The first-use window reads the client's language from the record
    // object; the language found stays the window's until it is stored.
    TVikNotice &notice = fMainWindow.RecordObject();
    const QString stored = notice.VirtuaLanguage;
    // When the main window knows no client language, the record object's stored language is used
    // as it stands.
    if (!language.isEmpty())
        notice.VirtuaLanguage = language;
    fMainWindow.RunFirstUseWindow();
    // The first-use window sets the main search's site and folders.
    TakeSettings();
    notice.VirtuaLanguage = stored;
    // Both key-sequence lists go back to their first entry before the client's fields are shown
    // again.
    ui.eVirtuaKeyCodes->setCurrentIndex(0);
    ui.eVirtuaKeyCodesImport->setCurrentIndex(0);
    ShowVirtuaFields();
}

// ---------------------------------------------------------------------------
// Saving

bool TfConfig::SaveCountryCodes()
{
    // With nothing changed there is nothing to write, and this counts as success.
    if (!fCountryCodesChanged)
        return true;
    // The table's own file name wins; the settings' name is used only when the table has none.
    const QString fileName = Tables.CountryCodes.FileName().isEmpty()
                                 ? fSettings.CountryCodesFileName
                                 : Tables.CountryCodes.FileName();
    try {
        // A row still being edited or inserted is posted first, so the row being typed is written
        // to the file too.
        const auto state = Tables.CountryCodes.State();
        if (state == TClientDataSet::TDataSetState::Edit ||
            state == TClientDataSet::TDataSetState::Insert)
            Tables.CountryCodes.Post();
        Tables.CountryCodes.SaveToFile(fileName);
    } catch (const EDatabaseError &e) {
        // On failure the change mark stays set, so a later save tries to write the file again.
        ShowMessage(e.message());
        return false;
    }
    // The tables are given back only after a successful write.
    GiveBack(&TMappingTables::CountryCodes);
    fCountryCodesChanged = false;
    return true;
}

void TfConfig::SaveUserPages(TRegistry &reg)
{
    TProgramSettings &settings = fSettings;
    // Each text setting is stored in its member and in the registry, trimmed only where its entry
    // asks for it.
    for (const TTextSetting &s : UserTextSettings()) {
        *s.value = s.trimmed ? s.edit->text().trimmed() : s.edit->text();
        reg.WriteString(s.name, *s.value);
    }
    for (const TFlagSetting &s : UserFlagSettings()) {
        *s.value = s.box->isChecked();
        reg.WriteBool(s.name, *s.value);
    }
    // The display options are updated in place, and the registry gets one flag per zone.
    for (const TZoneSetting &s : DisplayZoneSettings()) {
        if (s.box->isChecked())
            fDisplayOptions.insert(s.zone);
        else
            fDisplayOptions.remove(s.zone);
        reg.WriteBool(s.name, s.box->isChecked());
    }
    settings.AuthorityScanSite = ui.cAuthoritySite->currentText();
    reg.WriteString(u"AuthorityScanSite"_s, settings.AuthorityScanSite);
    // The language saved may be the extra fourth entry that ShowVirtuaFields added.
    fRecord.Client.VirtuaLanguage = ui.cVirtuaLanguage->currentText();
    reg.WriteString(u"VirtuaLanguage"_s, fRecord.Client.VirtuaLanguage);
    settings.AlignHeading.Active = ui.cAlignActive->isChecked();
    settings.AlignHeading.Site = ui.cAlignSite->currentText();
    settings.AlignHeading.Attribute = ui.eAlignIndex->text().trimmed();
    settings.AlignHeading.Tags = ui.eAlignTags->text().trimmed();
    reg.WriteString(u"AlignHeadingString"_s, AlignHeadingText(settings.AlignHeading));

    // Starting from the current font keeps any of its parts that have no field on the page.
    TFontDescription font = fMainWindow.EditorFont();
    font.Name = ui.eFontName->text();
    // A size or character set that is not a number reads as 0.
    font.Size = ui.eFontSize->text().toInt();
    font.Charset = ui.eCharSet->text().toInt();
    fMainWindow.SetEditorFont(font);
    reg.WriteString(u"Font"_s, font.Name);
    reg.WriteInteger(u"FontSize"_s, font.Size);
    // The character set is written as a string while the size is written as an integer.
    reg.WriteString(u"CharSet"_s, QString::number(font.Charset));
}

void TfConfig::ShowGoogleAddress(const TIniFile &ini)
{
    // The key shows in its masked field only; the address shows the rest.
    fGoogleStored = ini.ReadString(kExternalData, kGoogleAddress);
    // The stored address is split into the address and the enciphered key, and the key is
    // deciphered with the cipher key found in the same ini file.
    const urlkey::TSplitUrl stored = urlkey::Split(fGoogleStored);
    ui.eGoogleURL->setText(stored.Address);
    ui.eGoogleKey->setText(vigenere::Decrypt(stored.Key, vigenere::IniKey(ini)));
}

bool TfConfig::SaveExternalFields()
{
    // Ini errors end the save with a message and false; the Google address is written last, and
    // its result is the result of the save.
    try {
        TIniFile ini(TVikNotice::GetIniFile(u".ini"_s));
        for (const auto &[name, edit] : ExternalDataFields())
            ini.WriteString(kExternalData, name, edit->text().trimmed());
        return SaveGoogleAddress(ini);
    } catch (const EIniFileException &e) {
        ShowMessage(e.message());
        return false;
    }
}

bool TfConfig::SaveGoogleAddress(TIniFile &ini)
{
    // The cipher key is read from the same ini file that the address is written to.
    const QString cipherKey = vigenere::IniKey(ini);
    const urlkey::TSplitUrl stored = urlkey::Split(fGoogleStored);
    const urlkey::TSplitUrl typed = urlkey::Split(ui.eGoogleURL->text().trimmed());
    // Unchanged parts keep their stored bytes: the key is not enciphered
    // again, the parameters keep their order.
    const QString base = typed.Address == stored.Address ? fGoogleStored : typed.Address;
    QString clear = ui.eGoogleKey->text();
    // The key counts as typed only when the field differs from what the stored key deciphers to.
    bool keyTyped = clear != vigenere::Decrypt(stored.Key, cipherKey);
    // A key pasted with the address is taken as typed in the clear, so that
    // it is not stored as it stands.
    if (!keyTyped && typed.HasKey) {
        clear = typed.Key;
        keyTyped = true;
    }
    // Surrounding blanks of the key are dropped, whichever way it was typed.
    clear = clear.trimmed();
    QString url;
    // Without an address there are no requests: a key alone would make one.
    if (typed.Address.isEmpty())
        clear.clear();
    else if (!keyTyped)
        url = base == fGoogleStored ? base : urlkey::WithKey(base, stored.Key);
    else
        url = urlkey::WithKey(base,
                              clear.isEmpty() ? QString() : vigenere::Encrypt(clear, cipherKey));
    // A cipher holding "&" or "?" (with an ini cipher key of its own) would
    // not read back: the key is not saved rather than saved unreadable.
    if (keyTyped && !url.isEmpty() &&
        urlkey::Split(urlkey::Deciphered(url, cipherKey)).Key != clear) {
        // On refusal nothing is written, and fGoogleStored and both fields keep their values.
        ShowMessage(Text(u"IDS_36"_s, u"Cette clé ne peut pas être chiffrée dans l'adresse"_s));
        return false;
    }
    // The file becomes readable by its owner only while it holds a key.
    if (urlkey::Split(url).HasKey)
        ini.WriteSecretString(kExternalData, kGoogleAddress, url);
    else
        ini.WriteString(kExternalData, kGoogleAddress, url);
    // The remembered value becomes what was written, so the next save compares against it.
    fGoogleStored = url;
    // After a save the address field shows no key, and the key shows only in its own field, in the
    // clear.
    ui.eGoogleURL->setText(urlkey::Split(url).Address);
    ui.eGoogleKey->setText(clear);
    return true;
}

// This is called on each reset of the validator's grid that is not a refresh.
void TfConfig::SaveVericat()
{
    const QString fileName = fMainWindow.ConfigFolder() + kVericatFile;
    try {
        Tables.Vericat.SaveToFile(fileName);
    } catch (const EDatabaseError &e) {
        // A failed write shows the error and skips GiveBack.
        ShowMessage(e.message());
        return;
    }
    GiveBack(&TMappingTables::Vericat);
}

// ---------------------------------------------------------------------------
// Controls

void TfConfig::LocateCity(const QString &typed)
{
    // An empty search or a closed table leaves the grid's current cell as it is.
    if (typed.isEmpty() || !Tables.CountryCodes.Active())
        return;
    TClientDataSet rows = Tables.CountryCodes; // the grid's table keeps its cursor
    int row = 0;
    // The row counted in the copy's order is taken as the grid's row. The first city that starts
    // with the typed text in any case wins, for example "par" finds "Paris". With no match the
    // selection stays.
    for (rows.First(); !rows.Eof(); rows.Next(), ++row) {
        if (rows.FieldByName(u"City"_s).AsString().startsWith(typed, Qt::CaseInsensitive)) {
            ui.GCountryCodes->setCurrentIndex(fCountryModel->index(row, 0));
            ui.GCountryCodes->scrollTo(fCountryModel->index(row, 0));
            return;
        }
    }
}

void TfConfig::FontClick()
{
    // The dialog opens on the current editor font; a cancel changes nothing.
    const TFontDescription current = fMainWindow.EditorFont();
    bool chosen = false;
    const QFont font = QFontDialog::getFont(&chosen, QFont(current.Name, current.Size), this);
    if (!chosen)
        return;
    ui.eFontName->setText(font.family());
    ui.eFontSize->setText(QString::number(font.pointSize()));
    // The font applies at once; the save keeps it.
    TFontDescription description = fMainWindow.EditorFont();
    description.Name = font.family();
    description.Size = font.pointSize();
    fMainWindow.SetEditorFont(description);
    fMainWindow.ShowChosenFont(description.Name, description.Size);
}

bool TfConfig::eventFilter(QObject *watched, QEvent *event)
{
    // Hovering the server list button shows its address in the status bar, and leaving clears it.
    if (watched == ui.bServerList) {
        if (event->type() == QEvent::Enter)
            ui.SBConfig->showMessage(ServerListAddress());
        else if (event->type() == QEvent::Leave)
            ui.SBConfig->clearMessage();
    }
    if (watched == ui.eCitySearch) {
        // Focusing the search field clears it, so each visit starts a new search.
        if (event->type() == QEvent::FocusIn)
            ui.eCitySearch->clear();
        // Enter neither closes the window nor does anything else here.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
    }
    // Other objects and events go on to the dialog's own filtering.
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The administrator's tools on the profile pages

void TfConfig::SetUpProfileTools()
{
    // The key field follows the profile row being shown.
    connect(this, &TfConfig::ProfileRowShown, this, &TfConfig::ShowApiKey);
    connect(ui.bCrypt, &QPushButton::clicked, this, &TfConfig::CryptClick);
    connect(ui.bDecrypt, &QPushButton::clicked, this, &TfConfig::DecryptClick);
    connect(ui.bUpdateKey, &QPushButton::clicked, this, &TfConfig::UpdateKeyClick);
    // Updating needs a key in the field, so the button is off until text is typed.
    connect(ui.eApiKey, &QLineEdit::textChanged, this,
            [this](const QString &text) { ui.bUpdateKey->setEnabled(!text.isEmpty()); });
    ui.bUpdateKey->setEnabled(false);
    connect(ui.bCopyProfile, &QPushButton::clicked, this, &TfConfig::CopyProfileClick);
    connect(ui.bLabelsToChange, &QPushButton::clicked, this, &TfConfig::LabelsToChangeClick);
}

void TfConfig::ShowApiKey()
{
    // With no key line in the profile's list, the field is emptied.
    const QStringList lines = rtl::SplitListText(ProfileText(kKeyColumn));
    const qsizetype at = profilekey::KeyLineIndex(lines);
    ui.eApiKey->setText(at < 0 ? QString() : profilekey::StoredValue(lines.at(at)));
}

void TfConfig::CryptClick()
{
    // An empty field is left as it is.
    if (ui.eApiKey->text().isEmpty())
        return;
    // The key is enciphered for the current host name, so reading it back needs that same host
    // name.
    ui.eApiKey->setText(profilekey::Encipher(ui.eApiKey->text(), CurrentHostName()));
}

void TfConfig::DecryptClick()
{
    // Only an administrator may show a key in the clear.
    if (!fMainWindow.Administrator())
        return;
    ui.eApiKey->setText(profilekey::Decipher(ui.eApiKey->text(), CurrentHostName()));
}

bool TfConfig::UpdateKeyClick()
{
    if (ui.eApiKey->text().isEmpty())
        return false;
    // WithKey gives the profile's lines with the key line set to the field's text; they are joined
    // with CR LF before being posted.
    const QStringList lines =
        profilekey::WithKey(rtl::SplitListText(ProfileText(kKeyColumn)), ui.eApiKey->text());
    SetProfileText(kKeyColumn, lines.join(u"\r\n"_s));
    // The result is whether posting the profile row succeeded.
    return PostProfileRow();
}

void TfConfig::CopyProfileClick()
{
    const QString current = CurrentHostName();
    TfCopyProfile window(fMainWindow.RecordSites(), this);
    if (window.exec() != QDialog::Accepted)
        return;
    const QString selected = window.SelectedSite();
    if (selected.isEmpty())
        return;
    // Copying a site onto itself is refused; the names are compared without regard to case.
    if (selected.compare(current, Qt::CaseInsensitive) == 0) {
        ShowMessage(Text(u"IDS_11"_s, u"Le site est identique. Recopie non effectuée"_s));
        return;
    }
    // The rules as the window holds them, rows posted since the last save
    // included.
    const auto rules = TfCopyProfile::RulesOf(CDSHalvik(), selected);
    // A selected site with no row in the table ends the copy without a message.
    if (!rules)
        return;
    // A current site with no row is reported, but the copy still goes on.
    if (!TfCopyProfile::RulesOf(CDSHalvik(), current))
        ShowMessage(Text(u"IDS_12"_s, u"Introuvable"_s));
    // Each copied column is written into the profile row being edited, and the row is then posted
    // once.
    for (const auto &[column, value] : *rules)
        SetProfileText(column, value);
    PostProfileRow();
}

void TfConfig::LabelsToChangeClick()
{
    TfLabelsToChange editor(ProfileText(kLabelsColumn), this);
    // Each change the editor reports is written and posted at once, before the editor closes. The
    // connection ends with the editor at the end of this method.
    connect(&editor, &TfLabelsToChange::LinesChanged, this, [this](const QStringList &lines) {
        SetProfileText(kLabelsColumn, lines.join(u"\r\n"_s));
        PostProfileRow();
    });
    editor.exec();
}
