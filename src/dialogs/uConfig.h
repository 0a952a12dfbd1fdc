#pragma once

// The configuration window. Created at start and reused. Its pages edit a
// copy of the main search's settings (the record object's, the short
// display's zones and the proxy included) and of its mapping tables, taken
// when the window opens; the settings are given back whole once the user's
// settings or the ini file hold them, the tables one by one as each is
// saved. The user's pages are saved to
// the user's settings and the ini file on closing; the system pages open
// behind the administrator's password.

#include <QDialog>

#include "dialogs/IMainWindow.h"
#include "platform/ClientDataSet.h"
#include "platform/HttpClient.h"
#include "record/ClientSettings.h"
#include "record/HoldingsFields.h"
#include "search/MappingTables.h"
#include "search/ProxySettings.h"
#include "search/SearchSettings.h"

#include "gui/TestAccess.h"
#include "ui_uConfig.h"

#include <memory>
#include <utility>
#include <vector>

class TAlignHeading;
class TDataSetModel;
class TIniFile;
class TRegistry;
enum class TZones : quint8;

class TfConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TfConfig(IMainWindow &mainWindow, QWidget *parent = nullptr);
    ~TfConfig() override;

    // The proxy settings the main window fills.
    http::Options HTTPCli;

    // The style number of each choice of the style box, in box order.
    static int StyleOfChoice(int position);
    // Applies the style chosen in the style box to the main window and keeps
    // the choice in the user's settings ("AppStyle").
    void cStyleChange();

    // The cataloguing client's edit-window title for a user-interface
    // language (1 French, 2 English, 3 German); empty for others.
    static QString VirtuaEditionWndNameFor(int language);
    // The edit-window title box shows the one of that language.
    void ChooseVirtuaEditionWndName(int language);

    // The sites the main window offers, after a (re)load of the settings:
    // the list of sites to tick emptied; every site of the profile table as
    // local site, the current one chosen; the sites to tick (unticked) and
    // the authority sites.
    void ClearSitesToTick();
    void SetLocalSites(const QStringList &names, const QString &current);
    void OfferSites(const QStringList &names);
    // The authority site chosen, empty when none.
    QString AuthoritySite() const;
    // The style box shows a choice, applied as when it is chosen.
    void ChooseStyle(int choice);

    // The administrator's password is kept as a salted PBKDF2 hash in the
    // ini file's "SECURITY"/"AdminPassword":
    // "pbkdf2-sha256:<iterations>:<salt hex>:<hash hex>". Without the setting
    // the installation's historical password applies.
    static const QString DefaultAdminPasswordHash;
    static QString HashAdminPassword(const QString &password, const QByteArray &salt,
                                     int iterations);
    // The typed text is compared upper-cased, as the password always was.
    static bool AdminPasswordMatches(const QString &typed, const QString &setting);
    // Opens the system pages when the password matches; IDS_26 otherwise.
    bool Unlock(const QString &typed);

    // Fills the user's pages from the search component and the ini file.
    void FormShow();
    // The user's settings, then (administrator) the system settings; the
    // main window reloads only after everything was written.
    bool SaveConfig();
    bool SaveUserSettings();
    bool SaveSystemSettings();
    // The proxy fields into the ini file, its password enciphered; once
    // written, into the search component and the HTTP client.
    bool SaveProxy();

    // The registry value of a key-sequence box: the text before the first
    // blank ("DAB (German)" gives "DAB").
    static QString KeyCodeOf(const QString &choice);
    // The files of a configuration folder the server offers, by name,
    // sorted: site profiles, index definitions, scripts, style sheets,
    // tables, lists, the translation file and the validator's table; not
    // the installation's own profile table, not the list itself.
    static QStringList FileListOf(const QString &folder, const QString &profileTable,
                                  const QString &translations);
    // The copy delay typed, or its default when it is no number.
    static int CopyDelayOf(const QString &text);
    // "Liste des serveurs Z39.50": a public list of Z39.50 servers.
    QString ServerListAddress() const;
    // "Rechercher ces paramètres...": the client's language, then the
    // first-use window; the first key sequences are chosen and the client's
    // fields show what was found.
    void SearchVirtuaSettingsClick();

    void done(int result) override;

    // --- the system pages: site profiles, their rules, the mapping tables
    // (uConfig_system.cpp) ---

    // The label-to-field table of JSON records ("JsonToMarc.xml" beside the
    // program), open while its page is shown.
    TClientDataSet CDSJson;
    // The site-profile table the pages edit: the main search's.
    TClientDataSet &CDSHalvik() const;
    // The profile row shown, as the controls hold it (edits not yet posted
    // included).
    QString CurrentHostName() const;
    QString ProfileText(const QString &column) const;
    // Puts a value into the control of a profile column; the row counts as
    // edited.
    void SetProfileText(const QString &column, const QString &value);
    // Posts the row shown with every check (name, format, script lines);
    // false when refused (the reason was shown).
    bool PostProfileRow();
    // Deletes the row shown and its per-site file; false when the file
    // stays (IDS_22) or there is no row.
    bool DeleteProfileRow();
    // Writes every profile row to its per-site file, its multi-line columns
    // cleaned first; one file's error is shown and the others are still
    // written. False when a file could not be written.
    bool SaveRecordsToFile();
    // The lines of a multi-line column in their order, without blank lines
    // and without a line that came before: their order is what rules,
    // scripts and word changes do.
    static QString CleanedLines(const QString &text);
    // A site name is a file name: one word, no full stop, no folder or drive
    // separator, no control character.
    static bool IsValidHostName(const QString &name);
    // The per-site file of a site in a configuration folder ("cfg" + name +
    // ".xml").
    static QString SiteProfileFile(const QString &folder, const QString &hostName);

    // --- the user pages and the administrator's profile tools
    // (uConfig_user.cpp) ---

    // The headings alignment as the user's settings keep it:
    // "1@" or "0@", site, "@", index, "@", tags.
    static QString AlignHeadingText(const TAlignHeading &align);
    // The country codes into their file when they changed; false (the
    // reason shown) when they could not be written.
    bool SaveCountryCodes();
    // The service key field: the stored value of the row's key line; the
    // buttons encipher, decipher (administrator) and write it back.
    void ShowApiKey();
    void CryptClick();
    void DecryptClick();
    bool UpdateKeyClick();
    // "Copier à partir du profil...": another site's rule columns into the
    // row shown.
    void CopyProfileClick();
    // "Etiquettes et sous-champs à changer": the label-change editor of the
    // row shown.
    void LabelsToChangeClick();

Q_SIGNALS:
    // A profile row's values were put into the controls.
    void ProfileRowShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TfConfig ui;
    void ActivateClick();
    void CheckAllClick();
    // "Auto detect...": the proxy the system gives into the proxy fields.
    void AutoDetectClick();
    // "Générer FileList.txt": the list the configuration download reads,
    // written into the configuration folder.
    void FileListClick();
    // "Vérifier définitions de sites...": the configuration update window.
    void CheckFilesClick();
    QString Text(const QString &id, const QString &fallback) const;
    QStringList TickedSites() const;
    static void SelectKeyCode(QComboBox *box, const QString &code);

    IMainWindow &fMainWindow;
    // The mapping tables the pages edit: the main search's as they were when
    // the window opened, with the edits not yet given back.
    TMappingTables Tables;
    // The program's settings the pages show and the save writes: the main
    // search's, taken again whenever the window makes the main search change
    // them (the first-use window, the file update, the table's reload). They
    // go back only once their store holds them, so that closing after a
    // save that failed leaves the main search's settings as they were.
    TProgramSettings fSettings;
    // The same for the record object's settings, the short display's zones
    // and the proxy (which goes back once the ini file holds it).
    struct TRecordSettings
    {
        TClientSettings Client;
        THoldingsFields Holdings;
        bool CheckISBN = false;
    };
    TRecordSettings fRecord;
    TDisplayOptions fDisplayOptions;
    TProxy fProxy;
    void TakeSettings();
    // The settings, the record object's and the zones written back into the
    // main search's; its mapping tables stay its own (GiveBack returns them).
    void GiveBackSettings();

    // --- system pages (uConfig_system.cpp) ---
    struct TProfileControl
    {
        QWidget *control;
        QString column;
        QString shown; // the value when the row was shown
    };
    void SetUpSystemPages();
    // On closing: a profile row still being edited is saved on Yes and
    // withheld on No.
    void AskAboutEditedProfile();
    void ShowSystemPages();
    void ShowProfileSecrets(bool shown);
    // The row under the table's cursor into the controls.
    void ShowProfileRow();
    void ProfileGridClicked(const QModelIndex &index);
    void NavigateProfiles(int step);
    void InsertProfileRow();
    void CancelProfileRow();
    void HostNameExit();
    void FormatClicked(int choice);
    void ShowWebSearchGroup();
    void ScriptFileClick();
    void SelectIdxDefClick();
    void SaveAcceptedClick();
    void ReloadCfgClick();
    void JsonPageShown(bool shown);
    void FilterMapping(TDataSetModel &model, const QString &text, bool source);
    QString ControlValue(const TProfileControl &bound) const;
    void SetControlValue(const TProfileControl &bound, const QString &value);
    bool ProfileEdited() const;
    // Messages of a save are held until it ends, so that no event (a
    // search's hand-over among them) runs while the files are rewritten.
    void Report(const QString &text);
    bool SaveMappingTables();
    // A table of the copy, saved, becomes the main search's.
    void GiveBack(TClientDataSet TMappingTables::*table);
    bool SaveEndChars();
    bool SaveXmlTwins();

    QList<TProfileControl> fProfileControls;
    std::unique_ptr<TDataSetModel> fProfileModel;
    std::unique_ptr<TDataSetModel> fUnimarcModel;
    std::unique_ptr<TDataSetModel> fInterMarcModel;
    std::unique_ptr<TDataSetModel> fMarc21Model;
    std::unique_ptr<TDataSetModel> fJsonModel;
    bool fNewProfileRow = false;
    bool fRowsPosted = false; // rows posted since the per-site files were written
    bool fCheckingHostName = false;
    // Closing after a save that failed: the cataloguer chooses between
    // closing without the save and keeping the window with its values.
    bool CloseUnsaved();
    // The system page's caption as the lock stands.
    void ShowSystemCaption();
    QStringList *fHeldMessages = nullptr;

    // --- user pages (uConfig_user.cpp) ---
    // A setting the user's pages show and save: its name in the user's
    // settings, its control and the component's value it sets.
    struct TTextSetting
    {
        QString name;
        QLineEdit *edit;
        QString *value;
        bool trimmed;
    };
    struct TFlagSetting
    {
        QString name;
        QCheckBox *box;
        bool *value;
    };
    struct TZoneSetting
    {
        QString name;
        QCheckBox *box;
        TZones zone;
    };
    std::vector<TTextSetting> UserTextSettings();
    std::vector<TFlagSetting> UserFlagSettings();
    std::vector<TZoneSetting> DisplayZoneSettings();
    void SetUpUserPages();
    void SetUpProfileTools();
    void ShowUserPages();
    void ShowVirtuaFields();
    // The ini's "EXTERNAL DATAS" values the user's pages edit, by name.
    std::vector<std::pair<QString, QLineEdit *>> ExternalDataFields();
    void SaveUserPages(TRegistry &reg);
    bool SaveExternalFields();
    // The Google Books address as the ini holds it (its key enciphered), and
    // the two fields that show it: the address, and the key in the clear.
    void ShowGoogleAddress(const TIniFile &ini);
    bool SaveGoogleAddress(TIniFile &ini);
    void SaveVericat();
    void LocateCity(const QString &typed);
    void FontClick();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QLabel *fIniFileLabel = nullptr;   // in the status bar
    QLabel *fTableFileLabel = nullptr; // in the status bar
    std::unique_ptr<TDataSetModel> fCountryModel;
    std::unique_ptr<TDataSetModel> fVericatModel;
    bool fCountryCodesChanged = false;
    bool fRefreshingGrids = false;
    // The Google Books address read from the ini when the window was shown.
    QString fGoogleStored;
};
