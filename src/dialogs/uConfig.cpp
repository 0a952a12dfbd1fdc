/*
 * Runs the configuration dialog. On each show, TakeSettings copies the main window's settings,
 * record-object settings, display options and proxy into this dialog's own fields, and the pages
 * are filled from those copies. On closing, the user's values go to the registry key and the ini
 * file, and only then back into the main window through GiveBackSettings. The system tab stays
 * disabled until Unlock checks the typed password against the salted PBKDF2 hash in the ini's
 * SECURITY section, unless the main window already reports an administrator. Buttons also detect a
 * proxy, write the configuration folder's filelist.txt and run the file download window.
 */
#include "dialogs/uConfig.h"

#include "dialogs/DataSetModel.h"
#include "dialogs/ProxyDetection.h"
#include "dialogs/uFileDownload.h"
#include "gui/LanguageDispatcher.h"
#include "gui/ScrollInPlace.h"
#include "gui/ShellOpen.h"
#include "platform/IniFile.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/Registry.h"
#include "platform/Vigenere.h"
#include "record/uVikNotice.h"
#include "search/UserSettingsKey.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPasswordDigestor>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

// Registry key of the user's settings: cStyleChange opens it without creating it, while
// SaveUserSettings creates it when missing.
const QString kUserKey = QString::fromUtf16(kUserSettingsKey);
const QString kConfigWindow = u"TfConfig"_s;
const QString kHashScheme = u"pbkdf2-sha256"_s;
// With 32 output bytes, the hash part of a stored setting is 64 hex digits.
constexpr int kHashIterations = 20000;
constexpr int kHashBytes = 32;
// Any outside address will do: the system tells which proxy reaches it.
const QString kProxyProbeAddress = u"http://www.example.org/"_s;

// Appends a slash only when one is missing: "cfg" gives "cfg/" and "cfg/" stays as it is.
QString withSlash(const QString &text)
{
    // Empty text stays empty, so an unset folder never becomes the root "/".
    return text.isEmpty() || text.endsWith(u'/') ? text : text + u'/';
}

} // namespace

TfConfig::TfConfig(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    // Must run before any ui member below is touched.
    ui.setupUi(this);
    // Its pages are taller than a small screen: they scroll.
    ScrollInPlace(ui.PConfig);

    connect(ui.cStyle, &QComboBox::activated, this, &TfConfig::cStyleChange);
    connect(ui.bActivate, &QPushButton::clicked, this, &TfConfig::ActivateClick);
    connect(ui.bCheckAll, &QPushButton::clicked, this, &TfConfig::CheckAllClick);
    connect(ui.bAutoDetect, &QPushButton::clicked, this, &TfConfig::AutoDetectClick);
    connect(ui.bFileList, &QPushButton::clicked, this, &TfConfig::FileListClick);
    // The list is for the configuration server: no server, no list.
    connect(ui.bCheckFiles, &QPushButton::clicked, this, &TfConfig::CheckFilesClick);
    // Both server-dependent buttons follow this field; the text is trimmed first, so an address
    // made only of blanks counts as empty.
    connect(ui.eCfgURL, &QLineEdit::textChanged, this, [this](const QString &text) {
        ui.bFileList->setEnabled(!text.trimmed().isEmpty());
        ui.bCheckFiles->setEnabled(!text.trimmed().isEmpty());
    });
    // Disabled at start because the lambda runs only when the text changes; FormShow's setText on
    // eCfgURL re-enables them when a server address is stored.
    ui.bFileList->setEnabled(false);
    ui.bCheckFiles->setEnabled(false);
    fIniFileLabel = new QLabel(ui.SBConfig);
    fIniFileLabel->setObjectName(u"LIniFileName"_s);
    fTableFileLabel = new QLabel(ui.SBConfig);
    fTableFileLabel->setObjectName(u"LHLVFileName"_s);
    ui.SBConfig->addWidget(fIniFileLabel);
    // Stretch 1 gives the profile-table label the width left over in the status bar.
    ui.SBConfig->addWidget(fTableFileLabel, 1);
    connect(ui.bSearchVirtuaSettings, &QPushButton::clicked, this,
            &TfConfig::SearchVirtuaSettingsClick);
    connect(ui.bServerList, &QPushButton::clicked, this,
            [this] { ShellOpen(QUrl(ServerListAddress())); });
    // The address shows in the status bar while the pointer is on the link.
    ui.bServerList->installEventFilter(this);
    SetUpSystemPages();
    SetUpUserPages();
    TLanguageDispatcher::Instance().Register(this, kConfigWindow);
}

TfConfig::~TfConfig() = default;

void TfConfig::ChooseVirtuaEditionWndName(int language)
{
    // Languages start at 1 and box items at 0, so language 2 selects the second item.
    ui.eVirtuaEditionWndName->setCurrentIndex(language - 1);
}

void TfConfig::ClearSitesToTick()
{
    ui.cbSites->clear();
}

void TfConfig::SetLocalSites(const QStringList &names, const QString &current)
{
    ui.cLocalSite->clear();
    ui.cLocalSite->addItems(names);
    ui.cLocalSite->setCurrentText(current);
}

// Appends to cbSites without emptying it, while the authority box is cleared here; callers empty
// the tick list first with ClearSitesToTick.
void TfConfig::OfferSites(const QStringList &names)
{
    ui.cAuthoritySite->clear();
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, ui.cbSites);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        ui.cAuthoritySite->addItem(name);
    }
}

QString TfConfig::AuthoritySite() const
{
    return ui.cAuthoritySite->currentText();
}

void TfConfig::ChooseStyle(int choice)
{
    ui.cStyle->setCurrentIndex(choice);
    cStyleChange();
}

int TfConfig::StyleOfChoice(int position)
{
    // Maps a box position to a style number: position 6 gives style 9 and position 10 gives style
    // 6. The registry keeps the position, not the style number.
    static constexpr int styles[] = {0, 1, 2, 3, 4, 5, 9, 13, 14, 15, 6, 10, 11};
    // An out-of-range position, including -1 from a box with nothing chosen, returns -1.
    if (position < 0 || position >= int(std::size(styles)))
        return -1;
    return styles[position];
}

void TfConfig::cStyleChange()
{
    const int position = ui.cStyle->currentIndex();
    const int style = StyleOfChoice(position);
    // With no valid choice, nothing is applied and nothing is stored.
    if (style < 0)
        return;
    fMainWindow.SetAppStyle(style);
    TRegistry reg;
    // The key is not created here; when it is missing, the style is still applied but the choice
    // is not kept.
    if (reg.OpenKey(kUserKey, false))
        reg.WriteInteger(u"AppStyle"_s, position);
}

QString TfConfig::VirtuaEditionWndNameFor(int language)
{
    switch (language) {
    case TLanguageDispatcher::French:
        return u"Editer une notice locale"_s;
    case TLanguageDispatcher::English:
        return u"Edit Local Record"_s;
    case TLanguageDispatcher::German:
        return u"Lokale Aufnahme bearbeiten"_s;
    default:
        // Any language outside the three cases gives an empty title.
        return {};
    }
}

// ---------------------------------------------------------------------------
// Administrator lock

// The historical password "QUIBDORN" under a fixed salt, so that an
// installation without the setting keeps the password its administrators know.
const QString TfConfig::DefaultAdminPasswordHash =
    u"pbkdf2-sha256:20000:4a7c19e2b05d83f16e2a9c40d7b38f55:"
    u"5c3f1907f7104ad5ef2cf6bf70133a70bfea7aa322f0c68286cfc9879b17b588"_s;

QString TfConfig::HashAdminPassword(const QString &password, const QByteArray &salt, int iterations)
{
    // The password is hashed as UTF-8 bytes; the salt is used raw, and only its hex form is
    // stored.
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, kHashBytes);
    // A 16-byte salt with 20000 iterations gives "pbkdf2-sha256:20000:" followed by 32 hex digits,
    // a colon and 64 hex digits, all in the lower case that toHex writes.
    return u"%1:%2:%3:%4"_s.arg(kHashScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()));
}

bool TfConfig::AdminPasswordMatches(const QString &typed, const QString &setting)
{
    const QStringList parts = setting.split(u':');
    // A setting with the wrong number of fields or another scheme is refused before any hashing.
    if (parts.size() != 4 || parts.at(0) != kHashScheme)
        return false;
    bool isNumber = false;
    const int iterations = parts.at(1).toInt(&isNumber);
    // A count that is not a number, zero or negative is refused, so PBKDF2 never runs with a bad
    // iteration count.
    if (!isNumber || iterations <= 0)
        return false;
    // The stored salt is decoded and reused, so the recomputed string can only equal the setting
    // if the password hashes the same.
    const QByteArray salt = QByteArray::fromHex(parts.at(2).toLatin1());
    // Upper-casing the typed text makes the case the user types irrelevant: "abc" and "ABC" give
    // the same hash.
    const QString expected = HashAdminPassword(typed.toUpper(), salt, iterations);
    // Compared whole: both texts have the same length when well formed.
    return expected.compare(setting, Qt::CaseInsensitive) == 0;
}

bool TfConfig::Unlock(const QString &typed)
{
    // An administrator skips the check, which is how ActivateClick unlocks with an empty string.
    if (!fMainWindow.Administrator()) {
        const TIniFile ini(TVikNotice::GetIniFile(u".ini"_s));
        const QString setting =
            ini.ReadString(u"SECURITY"_s, u"AdminPassword"_s, DefaultAdminPasswordHash);
        if (!AdminPasswordMatches(typed, setting)) {
            ShowMessage(Text(u"IDS_26"_s, u"Mot de passe faux"_s));
            return false;
        }
        // From here on, later showings of the window and SaveConfig treat the user as
        // administrator.
        fMainWindow.SetAdministrator();
    }
    ui.TSystem->setEnabled(true);
    // Once the tab is open, Activate is disabled until FormShow sets it from the lock again.
    ui.bActivate->setEnabled(false);
    ShowSystemCaption();
    ShowProfileSecrets(true);
    return true;
}

void TfConfig::ShowSystemCaption()
{
    // The translation of the window gives the locked caption again: it is
    // set from the lock each time.
    ui.PConfig->setTabText(ui.PConfig->indexOf(ui.TSystem),
                           fMainWindow.Administrator()
                               ? Text(u"IDS_24"_s, u"Paramètres système (activé)"_s)
                               : Text(u"TSystem"_s, u"Paramètres système (désactivé)"_s));
}

void TfConfig::ActivateClick()
{
    // No prompt when already administrator; the tab is simply opened.
    if (fMainWindow.Administrator()) {
        Unlock(QString());
        return;
    }
    QInputDialog ask(this);
    ask.setObjectName(u"PasswordDlg"_s);
    ask.setWindowTitle(Text(u"IDS_5601"_s, u"Password"_s));
    ask.setLabelText(Text(u"IDS_5602"_s, u"Password please :"_s));
    ask.setTextEchoMode(QLineEdit::Password);
    // Cancelling the prompt leaves the system tab locked without any message.
    if (ask.exec() == QDialog::Accepted)
        Unlock(ask.textValue());
}

// ---------------------------------------------------------------------------
// Showing

QString TfConfig::Text(const QString &id, const QString &fallback) const
{
    const QString text = TLanguageDispatcher::Instance().Text(kConfigWindow, id);
    // An empty translation falls back to the text given by the caller.
    return text.isEmpty() ? fallback : text;
}

QString TfConfig::ServerListAddress() const
{
    return Text(u"IDS_35"_s, u"https://www.loc.gov/z3950/gateway.html"_s);
}

QString TfConfig::KeyCodeOf(const QString &choice)
{
    const QString text = choice.trimmed();
    // Keeps the text before the first blank after trimming; text without a blank is returned
    // whole, and empty text gives empty.
    return text.left(text.indexOf(u' ') < 0 ? text.size() : text.indexOf(u' '));
}

int TfConfig::CopyDelayOf(const QString &text)
{
    bool isNumber = false;
    const int delay = text.trimmed().toInt(&isNumber);
    // "12" gives 12 and "-5" gives -5, while "" or "abc" give the stored default for "CopyDelay".
    return isNumber ? delay : settingsdefaults::Integer(u"CopyDelay");
}

void TfConfig::SelectKeyCode(QComboBox *box, const QString &code)
{
    for (int i = 0; i < box->count(); ++i) {
        // Items are matched by their code part, so a stored code selects the item whose text
        // starts with it and a blank.
        if (KeyCodeOf(box->itemText(i)) == code) {
            box->setCurrentIndex(i);
            return;
        }
    }
    // An empty code that matches no item leaves the current selection as it is.
    if (code.isEmpty())
        return;
    // An unknown code becomes its own item, so it shows and is saved back unchanged.
    box->addItem(code);
    box->setCurrentIndex(box->count() - 1);
}

void TfConfig::showEvent(QShowEvent *event)
{
    // Filling happens before the base class shows the window, so each show replaces the values of
    // any earlier session.
    FormShow();
    QDialog::showEvent(event);
}

void TfConfig::FormShow()
{
    const bool administrator = fMainWindow.Administrator();
    ui.TSystem->setEnabled(administrator);
    ui.bActivate->setEnabled(!administrator);
    ShowSystemCaption();
    // The copies must be taken before any field below reads them.
    TakeSettings();
    const TProgramSettings &settings = fSettings;
    const TClientSettings &client = fRecord.Client;
    const TProxy &proxy = fProxy;
    // The pages edit this copy of the mapping tables; GiveBackSettings does not send it back.
    Tables = settings.MappingTables;
    // Every site of the profile table, once; the user's sites ticked.
    if (!settings.Profiles.isEmpty()) {
        ui.cbSites->clear();
        for (const QString &name : settings.Profiles) {
            // MatchFixedString compares without case, so names that differ only in case appear
            // once.
            if (!ui.cbSites->findItems(name, Qt::MatchFixedString).isEmpty())
                continue;
            auto *item = new QListWidgetItem(name, ui.cbSites);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
    }
    // Ticks are set again for whatever list stands, matched against SiteList without case.
    for (int i = 0; i < ui.cbSites->count(); ++i) {
        QListWidgetItem *item = ui.cbSites->item(i);
        const bool used = settings.SiteList.contains(item->text(), Qt::CaseInsensitive);
        item->setCheckState(used ? Qt::Checked : Qt::Unchecked);
    }
    ui.cLocalSite->setCurrentText(settings.LocalSite);
    ui.eExeName->setCurrentText(client.ExeName);
    ShowVirtuaFields();
    SelectKeyCode(ui.eVirtuaKeyCodes, client.VirtuaKeyCodes);
    SelectKeyCode(ui.eVirtuaKeyCodesImport, client.VirtuaKeyCodesImport);
    ui.eCopyDelay->setText(QString::number(settings.CopyDelay));
    ui.eWebGatewayURL->setText(settings.WebGatewayURL);
    ui.eProxyURL->setText(proxy.URL);
    ui.eProxyPort->setText(proxy.Port);
    ui.eProxyUser->setText(proxy.UserName);
    ui.eProxyPassword->setText(proxy.Password);
    ui.eCfgFilePath->setText(settings.CfgFilePath);
    ui.eCfgURL->setText(settings.CfgURL);
    ui.eCfgURL2->setText(settings.CfgURL2);
    ShowUserPages();
    ShowSystemPages();
    // Each show opens on the user tab, whatever tab was left last time.
    ui.PConfig->setCurrentWidget(ui.TUser);
    fIniFileLabel->setText(Text(u"IDS_5603"_s, u"IniFileName : "_s) +
                           TVikNotice::GetIniFile(u".ini"_s));
    fTableFileLabel->setText(Text(u"IDS_5604"_s, u"HLVFileName : "_s) + settings.HLVFileName);
}

void TfConfig::CheckAllClick()
{
    for (int i = 0; i < ui.cbSites->count(); ++i)
        ui.cbSites->item(i)->setCheckState(Qt::Checked);
}

QStringList TfConfig::TickedSites() const
{
    QStringList sites;
    for (int i = 0; i < ui.cbSites->count(); ++i)
        if (ui.cbSites->item(i)->checkState() == Qt::Checked)
            sites << ui.cbSites->item(i)->text();
    return sites;
}

// ---------------------------------------------------------------------------
// Saving

void TfConfig::done(int result)
{
    // A profile row still being edited is settled and the JSON page closed before the save starts.
    AskAboutEditedProfile();
    JsonPageShown(false);
    bool saved = false;
    try {
        // An exception thrown by the save is shown and counts as a failed save.
        saved = SaveConfig();
    } catch (const std::exception &e) {
        ShowMessage(u"Error: "_s + QString::fromLocal8Bit(e.what()));
    }
    // After a failed save, answering No keeps the dialog open with the values as typed.
    if (!saved && !CloseUnsaved())
        return;
    fMainWindow.ShowVersionInCaption();
    // The label follows the proxy in force, which a save that failed left.
    fMainWindow.ShowProxyOn(fMainWindow.Proxy().Port != u"0"_s);
    QDialog::done(result);
}

bool TfConfig::CloseUnsaved()
{
    QMessageBox ask(QMessageBox::Question, windowTitle(),
                    Text(u"IDS_38"_s, u"La configuration n'a pas été enregistrée. Fermer quand "
                                      u"même ?"_s),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName(u"CloseUnsavedQuestion"_s);
    // No is the default, so pressing Enter keeps the window and the edits.
    ask.setDefaultButton(QMessageBox::No);
    return ask.exec() == QMessageBox::Yes;
}

bool TfConfig::SaveConfig()
{
    if (!SaveUserSettings())
        return false;
    // System settings are written only for an administrator, and only after the user's part
    // succeeded.
    if (fMainWindow.Administrator() && !SaveSystemSettings())
        return false;
    // The settings are taken again even when the reload fails, so the pages follow what the main
    // window now holds.
    const bool reloaded = fMainWindow.ReloadSettings();
    TakeSettings();
    return reloaded;
}

void TfConfig::TakeSettings()
{
    fSettings = fMainWindow.Settings();
    const TVikNotice &notice = fMainWindow.RecordObject();
    // Initialised in member order: client settings, holdings fields, then the ISBN check.
    fRecord = {notice.ClientSettings(), notice.HoldingsFields(), notice.CheckISBN};
    fDisplayOptions = fMainWindow.ListSettings().DisplayOptions;
    fProxy = fMainWindow.Proxy();
}

void TfConfig::GiveBackSettings()
{
    TProgramSettings &live = fMainWindow.Settings();
    // The tables stay as the main search has them: each went back when it
    // was saved, and the edits of an unsaved one stay with the pages.
    fSettings.MappingTables = live.MappingTables;
    // The whole settings structure is replaced, apart from the tables kept just above.
    live = fSettings;
    TVikNotice &notice = fMainWindow.RecordObject();
    notice.ClientSettings() = fRecord.Client;
    notice.HoldingsFields() = fRecord.Holdings;
    notice.CheckISBN = fRecord.CheckISBN;
    fMainWindow.ListSettings().DisplayOptions = fDisplayOptions;
}

bool TfConfig::SaveUserSettings()
{
    TProgramSettings &settings = fSettings;
    TClientSettings &client = fRecord.Client;
    // The ticks are read before anything else is written, so that the same list goes to the
    // registry, the copy and the main window.
    const QStringList sites = TickedSites();
    // The country codes first: when they cannot be kept nothing else is.
    if (!SaveCountryCodes())
        return false;
    try {
        TRegistry reg;
        const auto notSaved = [this](const QString &why) {
            ShowMessage(
                Text(u"IDS_37"_s, u"Les paramètres n'ont pas été enregistrés : %1"_s).arg(why));
        };
        // Passing true creates the key when it is missing; when the registry gives no error text,
        // a message naming the key is shown instead.
        if (!reg.OpenKey(kUserKey, true)) {
            notSaved(reg.WriteError().isEmpty() ? u"Failed to open key %1"_s.arg(kUserKey)
                                                : reg.WriteError());
            return false;
        }
        reg.WriteString(u"Sites"_s, sites.join(u';'));
        // Each copy field is updated as its value is written; the main window receives them only
        // after the flush succeeds.
        settings.SiteList = sites;
        settings.LocalSite = ui.cLocalSite->currentText();
        reg.WriteString(u"LocalSite"_s, settings.LocalSite);
        client.VirtuaWndName = ui.eVirtuaWndName->text();
        reg.WriteString(u"VirtuaWndName"_s, client.VirtuaWndName);
        client.VirtuaEditionWndName = ui.eVirtuaEditionWndName->currentText();
        reg.WriteString(u"VirtuaEditionWndName"_s, client.VirtuaEditionWndName);
        client.VirtuaKeyCodes = KeyCodeOf(ui.eVirtuaKeyCodes->currentText());
        reg.WriteString(u"VirtuaKeyCodes"_s, client.VirtuaKeyCodes);
        client.VirtuaKeyCodesImport = KeyCodeOf(ui.eVirtuaKeyCodesImport->currentText());
        reg.WriteString(u"VirtuaKeyCodesImport"_s, client.VirtuaKeyCodesImport);
        client.ExeName = ui.eExeName->currentText().trimmed();
        reg.WriteString(u"ExeName"_s, client.ExeName);
        settings.SiteName = ui.eSiteName->text().trimmed();
        reg.WriteString(u"SiteName"_s, settings.SiteName);
        settings.SiteCode = ui.eSiteCode->text().trimmed();
        reg.WriteString(u"SiteCode"_s, settings.SiteCode);
        settings.WebGatewayURL = ui.eWebGatewayURL->text().trimmed();
        reg.WriteString(u"WebGatewayURL"_s, settings.WebGatewayURL);
        settings.CopyDelay = CopyDelayOf(ui.eCopyDelay->text());
        reg.WriteInteger(u"CopyDelay"_s, settings.CopyDelay);
        SaveUserPages(reg);
        // The main window's full-format box takes the current profile's
        // "Full marc".
        if (const TClientDataSet *table = fMainWindow.RecordObject().CfgTable();
            table && table->Active() && !table->IsEmpty()) {
            const QString code = table->FieldText(u"XMLCODE"_s);
            // Only the exact texts "Vrai" or "True" turn the full format on; any other code,
            // "true" included, turns it off.
            fMainWindow.SetFullFormat(code == u"Vrai"_s || code == u"True"_s);
        }
        // A failed flush returns before the main window receives the sites or the settings.
        if (!reg.Flush()) {
            notSaved(reg.WriteError());
            return false;
        }
        fMainWindow.SetRecordSites(sites);
        GiveBackSettings();
    } catch (const ERegistryException &e) {
        ShowMessage(e.message());
        return false;
    }
    // The proxy is saved first; when it fails, the external fields are not written, because &&
    // stops at the first false.
    return SaveProxy() && SaveExternalFields();
}

bool TfConfig::SaveProxy()
{
    TProxy &proxy = fProxy;
    proxy.URL = ui.eProxyURL->text().trimmed();
    proxy.Port = ui.eProxyPort->text().trimmed();
    // The user name and password are kept untrimmed, since blanks may belong to them.
    proxy.UserName = ui.eProxyUser->text();
    proxy.Password = ui.eProxyPassword->text();
    try {
        TIniFile ini(TVikNotice::GetIniFile(u".ini"_s));
        ini.WriteString(u"PROXY"_s, u"URL"_s, proxy.URL);
        ini.WriteString(u"PROXY"_s, u"Port"_s, proxy.Port);
        ini.WriteString(u"PROXY"_s, u"Username"_s, proxy.UserName);
        // The ini becomes readable by its owner only.
        ini.WriteSecretString(u"PROXY"_s, u"Password"_s,
                              vigenere::Encrypt(proxy.Password, vigenere::IniKey(ini)));
    } catch (const EIniFileException &e) {
        ShowMessage(e.message());
        return false;
    }
    // The main window and the HTTP client receive the proxy only after every ini write succeeded.
    fMainWindow.Proxy() = proxy;
    HTTPCli.proxy = proxy.ForHttp();
    return true;
}

// ---------------------------------------------------------------------------
// Proxy

void TfConfig::AutoDetectClick()
{
    const TProgramSettings &settings = fSettings;
    TProxyInfo info;
    QString why;
    // The configuration server is probed when one is set, and the fixed outside address otherwise.
    // A nonzero result is a failure, whose reason comes back in why.
    if (DetectProxyForUrl(settings.CfgURL.isEmpty() ? kProxyProbeAddress : settings.CfgURL, info,
                          &why) != 0) {
        ShowMessage(why);
        return;
    }
    QString host;
    QString port;
    // The fields change only when the detected text splits into a host and a port; otherwise the
    // typed values stay.
    if (SplitProxyText(info.ProxyURL, host, port)) {
        ui.eProxyURL->setText(host);
        ui.eProxyPort->setText(port);
    }
    // The message depends on the URL field itself, so a proxy that was already typed silences it
    // even when nothing was detected.
    if (ui.eProxyURL->text().trimmed().isEmpty())
        ShowMessage(u"No proxy detected"_s);
}

// ---------------------------------------------------------------------------
// The configuration server's file list

QStringList TfConfig::FileListOf(const QString &folder, const QString &profileTable,
                                 const QString &translations)
{
    const QDir dir(folder);
    // Matched in any case, as the server's Windows folders do.
    QStringList names =
        dir.entryList({u"cfg*.xml"_s, u"*idx_def*"_s, u"T_*.xml"_s, u"*.xsl"_s, u"*.trl"_s,
                       u"*.cds"_s, u"*.txt"_s, translations, u"vericat.xml"_s},
                      QDir::Files);
    const QString table = profileTable.toUpper();
    // Both the installation's profile table and the list file itself are removed, whatever their
    // case.
    names.removeIf([&table](const QString &name) {
        const QString upper = name.toUpper();
        return upper == table || upper == u"FILELIST.TXT"_s;
    });
    names.sort();
    // Duplicates are removed only after sorting, so the result stays in sorted order.
    names.removeDuplicates();
    return names;
}

void TfConfig::FileListClick()
{
    // Uses the folder as typed, not the saved setting.
    const QString folder = withSlash(ui.eCfgFilePath->text().trimmed());
    const QStringList names = FileListOf(folder, QFileInfo(fSettings.HLVFileName).fileName(),
                                         QFileInfo(TVikNotice::GetIniFile(u".sib"_s)).fileName());
    QString why;
    // Names end in CRLF, the last one included; an empty list writes a file holding a single CRLF.
    if (!plainfile::WriteWhole(folder + u"filelist.txt"_s,
                               (names.join(u"\r\n"_s) + u"\r\n"_s).toUtf8(), &why)) {
        ShowMessage(why);
        return;
    }
    ShowMessage(Text(u"IDS_18"_s, u"Fichier "_s) + folder +
                Text(u"IDS_19"_s, u"filelist.txt généré"_s));
}

void TfConfig::CheckFilesClick()
{
    // The server and folder as typed: the update is how an administrator
    // tries an address before saving it.
    const QString server = ui.eCfgURL->text().trimmed();
    // Guards against an empty server even though the button is disabled then.
    if (server.isEmpty())
        return;
    // The server and the folder are both passed with a trailing slash, as withSlash adds them.
    TfFileDownload window(fMainWindow, withSlash(server),
                          withSlash(ui.eCfgFilePath->text().trimmed()), this);
    window.exec();
    // The update gives the main search the server's site lists.
    TakeSettings();
}
