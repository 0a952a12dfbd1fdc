// The settings of the window: Initialize, the language, the fonts and the style.

#include "mainwindow/uMain.h"

#include "dialogs/uConfig.h"
#include "dialogs/uFilter.h"
#include "dialogs/uWaitForResults.h"
#include "gui/AppStyles.h"
#include "gui/GuiMessageSink.h"
#include "gui/LanguageDispatcher.h"
#include "mainwindow/CDDBConnect.h"
#include "mainwindow/Delivery.h"
#include "mainwindow/Enrichment.h"
#include "mainwindow/RequestFiles.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/IniFile.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/UrlKey.h"
#include "platform/Vigenere.h"
#include "search/ProfileTable.h"
#include "search/uZ3950compo.h"

#include <algorithm>

#include <QFileInfo>
#include <QFontDatabase>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// The user's settings key, built once from the engine's UTF-16 constant; every registry access in
// this file opens this key.
const QString kUserKey = QString::fromUtf16(TZ3950::UserSettingsKey);

// The font of the record's texts. The settings name Windows families
// ("Arial Unicode MS"); where the one named is not installed, a fixed-width
// family takes its place, so that the positions of 008 and the indicators
// line up.
// The settings name Windows families ("Arial Unicode MS"); where the one
// named is not installed, a fixed-width family alone takes its place, so
// that the positions of 008 and the indicators line up. Listed after the
// missing name, it would come too late: fontconfig answers any name with a
// family of its own, often a proportional serif.
QFont recordFont(const QString &family, int size)
{
    // QFont keeps the name it is given even when no such family is installed, so the check below
    // decides whether it is kept.
    QFont font(family);
    if (!QFontDatabase::hasFamily(family)) {
        // The system's fixed-width font replaces the missing family; when DejaVu Sans Mono is also
        // installed, only its family name replaces that font's family, and the rest of its
        // settings stay.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The fixed-width family that the program's packages bring, with
        // Greek and Cyrillic letters.
        if (QFontDatabase::hasFamily(u"DejaVu Sans Mono"_s))
            font.setFamily(u"DejaVu Sans Mono"_s);
    }
    // A size of zero or less keeps the point size of whichever font was chosen above:
    // recordFont("Arial", 0) returns that family at its default size.
    if (size > 0)
        font.setPointSize(size);
    return font;
}

QString programFolderWithSlash()
{
    // Initialize compares the stored CfgFilePath with this text, slash included, so a stored value
    // without the slash counts as different and is rewritten.
    return program::Folder() + u'/';
}

} // namespace

// ---------------------------------------------------------------------------
// Initialize

bool TfMain::Initialize()
{
    // 1.
    const QString iniName = TZ3950::GetIniFile(u".ini"_s);
    // Without the ini file the start stops here, before any site list or registry key is touched,
    // and the log line written here is the reason the caller gets.
    if (!QFileInfo::exists(iniName)) {
        Z3950->WriteLog(iniName + u" missing. Please control your installation"_s);
        return false;
    }
    // 2.
    {
        TIniFile ini(iniName);
        // The key comes from the ini itself and deciphers both the proxy password and the Google
        // address; GoogleURL is read raw first and only deciphered once this key is known.
        const QString cipherKey = vigenere::IniKey(ini);
        GoogleURL = ini.ReadString(u"EXTERNAL DATAS"_s, u"GooglebooksURL"_s);
        Z3950->Proxy.Port = ini.ReadString(u"PROXY"_s, u"Port"_s);
        // Only the text "0" turns the proxy indicator off; any other port, an empty one included,
        // shows it on.
        ShowProxyOn(Z3950->Proxy.Port != u"0"_s);
        Z3950->Proxy.UserName = ini.ReadString(u"PROXY"_s, u"Username"_s);
        Z3950->Proxy.Password =
            vigenere::Decrypt(ini.ReadString(u"PROXY"_s, u"Password"_s), cipherKey);
        Z3950->Proxy.URL = ini.ReadString(u"PROXY"_s, u"URL"_s);
        GoogleURL = urlkey::Deciphered(GoogleURL, cipherKey);
        AmazonURL = ini.ReadString(u"EXTERNAL DATAS"_s, u"AmazonURL"_s);
        SummaryZone = ini.ReadString(u"EXTERNAL DATAS"_s, u"SummaryZone"_s);
        CDTitlesZone = ini.ReadString(u"EXTERNAL DATAS"_s, u"CDTitlesZone"_s);
        Enrichment->CDDB->Server = ini.ReadString(u"EXTERNAL DATAS"_s, u"CDDBURL"_s);
        // The ini is written only when the stored folder differs, so an unchanged installation is
        // not rewritten at each start; a write that fails is logged and the start goes on.
        if (ini.ReadString(u"URL"_s, u"CfgFilePath"_s) != programFolderWithSlash()) {
            try {
                ini.WriteString(u"URL"_s, u"CfgFilePath"_s, programFolderWithSlash());
            } catch (const EIniFileException &e) {
                Z3950->WriteLog(e.message());
            }
        }
    }
    // 3.
    const QString oaiName = program::ResolveBareName(u"oai.ini"_s);
    // A missing oai.ini is only logged; the harvest settings keep whatever the search page already
    // holds.
    if (QFileInfo::exists(oaiName)) {
        const TIniFile oai(oaiName);
        SearchPage->SetHarvestSettings(oai.ReadString(u"SITE"_s, u"ListMetadataFormats"_s),
                                       oai.ReadString(u"SITE"_s, u"Verb"_s),
                                       oai.ReadString(u"SITE"_s, u"Set"_s),
                                       oai.ReadString(u"SITE"_s, u"Stylesheet"_s));
    } else {
        Z3950->WriteLog(u"oai.ini missing"_s);
    }
    // 4.
    RecordPage->ClearSites();
    // The record page's and configuration window's site lists are emptied here and filled again in
    // step 8 from the profile table.
    fConfig->ClearSitesToTick();
    // The SRU and OAI site lists are filled again below: a second
    // initialisation (after the first-use or the configuration window) would
    // list each site twice. The site shown stays when it is still there.
    const QString sruSite = SearchPage->SRUSite();
    const QString oaiSite = SearchPage->OaiSite();
    SearchPage->ClearSites();
    Z3950->Notice->CDSTemp = &CDSTEMP;
    // 5.
    bool firstUse = false;
    bool newUser = false;
    {
        TRegistry reg;
        // Opening without creating tells whether the user has settings yet; when the key is
        // absent, the engine writes its defaults and the key is then opened with creation allowed.
        if (!reg.OpenKey(kUserKey, false)) {
            newUser = true;
            if (fSplash && fSplash->isVisible())
                SplashStep(TfSplash::StepText(TfSplash::CreatingRegistryKeys), 0, 500);
            Z3950->InitReg();
            reg.OpenKey(kUserKey, true);
            IsVirtuaPresent = false;
            // The configuration server's address: Initialize reads it next.
            Z3950->CheckNewCfgFiles = true;
            // The first-use path runs only in an interactive start that does not begin with an
            // auto-export switch.
            firstUse = !AutoExportRequested() && !TGuiMessageSink::Unattended();
        }
    }
    // Nobody answers the first-use window in an unattended run. It asks the
    // configuration server for the list of sites.
    if (firstUse) {
        // A new TIniFile on the same name is read here; the one from step 2 was closed at the end
        // of its block.
        Z3950->ReadConfigurationServers(TIniFile(iniName));
        Delivery->CheckVirtuaWndName();
    }
    // 6.
    Z_CADDY->Notice->CDSTemp = &CDSTemp;
    // The site and profile lists used by the new-user filter and by step 8 are read after this
    // call.
    Z3950->Initialize(iniName, firstLog);
    // A new user's sites are a fixed list of names; only those this
    // installation has a profile for are offered to search or to choose.
    if (newUser) {
        // The new user's list is narrowed to names that have a profile, compared without case and
        // in the list's order: sites "A;B;C" with profiles for A and C give "A;C", which is
        // written back to the registry only because it changed.
        QStringList kept;
        for (const QString &site : std::as_const(Z3950->SiteList))
            if (Z3950->Profiles.contains(site, Qt::CaseInsensitive))
                kept.append(site);
        if (kept != Z3950->SiteList) {
            Z3950->SiteList = kept;
            TRegistry reg;
            if (reg.OpenKey(kUserKey, true))
                reg.WriteString(u"Sites"_s, kept.join(u';'));
        }
    }
    // 7.
    if (firstLog) {
        // Translations are loaded only on the first log; a missing file is passed over silently,
        // while one that fails to load is logged with its reason.
        const QString translations = TZ3950::GetIniFile(u".sib"_s);
        QString why;
        if (QFileInfo::exists(translations) &&
            !TLanguageDispatcher::Instance().LoadFromFile(translations, &why))
            Z3950->WriteLog(translations + u" : "_s + why);
        bool isNumber = false;
        // The maximum number of records is kept as a translated text; it reaches the search page
        // only when it parses as an integer, otherwise the page's maximum stays.
        const int maximum = MainText(u"IDS_115"_s).toInt(&isNumber);
        if (isNumber) {
            SearchPage->SetMaxRecords(maximum);
        }
        // GetLanguage returns at once unless the dispatcher has a file loaded, so it has to follow
        // the load above.
        GetLanguage();
        fConfig->HTTPCli.proxy = Z3950->Proxy.ForHttp();
    }
    // 8.
    TClientDataSet &table = *Z3950->Notice->CfgTable();
    try {
        // A table that fails to open is logged, and its HOSTNAME index is rebuilt; the rows below
        // are read only if the table ends up active.
        table.Open();
    } catch (const EDatabaseError &e) {
        Z3950->WriteLog(e.message());
        // Whatever the table holds later, one row per site name.
        try {
            table.DeleteIndex(ProfileIndexName());
            table.AddIndex(ProfileIndexName(), u"HOSTNAME"_s,
                           TClientDataSet::ixPrimary | TClientDataSet::ixUnique |
                               TClientDataSet::ixCaseInsensitive);
            table.SetIndexName(ProfileIndexName());
        } catch (const EDatabaseError &again) {
            Z3950->WriteLog(again.message());
        }
    }
    RecordPage->AddSites(Z3950->SiteList);
    const auto inSiteList = [this](const QString &name) {
        return Z3950->SiteList.contains(name, Qt::CaseInsensitive);
    };
    QStringList checkList;
    QStringList webSites;
    if (table.Active()) {
        QStringList localSites;
        TClientDataSet rows = table;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString name = rows.FieldByName(u"HOSTNAME"_s).AsString();
            // A row without a name is skipped entirely: it is not even listed among the local
            // sites.
            if (name.isEmpty())
                continue;
            localSites.append(name);
            const QString format = rows.FieldByName(u"FORMAT"_s).AsString();
            // Format "4" rows go to the OAI list and format "0" rows to none; every other format
            // goes to the main site list, but only for names in the user's site list and only
            // once.
            if (format != u"4"_s && format != u"0"_s && inSiteList(name) &&
                !checkList.contains(name)) {
                checkList.append(name);
                QString text = name;
                QIcon icon;
                // XMLI1 = "1" takes precedence over format "5" for the marker and icon; a
                // format-"5" site in the site list also appears in the SRU list below.
                if (rows.FieldByName(u"XMLI1"_s).AsString() == u"1"_s) {
                    text = u"<IMG src=\"idx:0\">"_s + name;
                    icon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
                } else if (format == u"5"_s) {
                    text = u"<IMG src=\"idx:1\">"_s + name;
                    icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
                }
                SearchPage->AddSite(icon, name, text);
            }
            if (format == u"4"_s)
                SearchPage->AddOaiSite(name);
            // The SRU list takes format "5" and "JSON" rows, again only for names in the user's
            // site list and without duplicates.
            if ((format == u"5"_s || format == u"JSON"_s) && inSiteList(name) &&
                !webSites.contains(name)) {
                webSites.append(name);
                SearchPage->AddSRUSite(name);
            }
        }
        // Every named row is passed here, whatever its format and whether or not it is in the site
        // list.
        fConfig->SetLocalSites(localSites, Z3950->LocalSite);
        SearchPage->ShowSRUSite(sruSite);
    }
    SearchPage->FitSiteListColumns();
    // 9.
    Z3950->Notice->cbLang = fLangBox.get();
    Z3950->Notice->cbCountry = fCountryBox.get();
    // 10.
    const auto offerInConfiguration = [this](const QStringList &names) {
        fConfig->OfferSites(names);
    };
    // A first log with no sites offers every profile, shows the two messages and clears firstLog;
    // a later start offers the user's sites; a first log that already has sites offers nothing
    // here.
    if (firstLog && Z3950->SiteList.isEmpty()) {
        offerInConfiguration(Z3950->Profiles);
        ShowMyMessage(MainText(u"IDS_5"_s) + u"<br>"_s + MainText(u"IDS_6"_s));
        firstLog = false;
    } else if (!firstLog) {
        offerInConfiguration(Z3950->SiteList);
    }
    // 11.
    SearchPage->ShowOaiSite(oaiSite);
    // 12.
    TMappingTables &tables = Z3950->MappingTables;
    try {
        tables.Open(Z3950->UniMarcFileName, Z3950->InterMarcFileName, Z3950->CountryCodesFileName,
                    Z3950->Marc21FileName);
        // The engine's pointers are set only after Open succeeds; when it fails, the error is
        // shown, the pointers keep their previous values and the start goes on.
        Z3950->Notice->Marc21Table = &tables.Marc21;
        Z3950->Notice->CountryCodesTable = &tables.CountryCodes;
        Z3950->UniMarcFile = &tables.Unimarc;
        Z3950->InterMarcFile = &tables.InterMarc;
        Z3950->SubfieldsFile = &tables.Subfields;
        const QString vericat = Z3950->ConfigFolder() + u"vericat.xml"_s;
        // vericat.xml is optional and is read only when it is a regular file in the configuration
        // folder.
        if (QFileInfo(vericat).isFile())
            tables.Vericat.LoadFromFile(vericat);
    } catch (const EDatabaseError &e) {
        ShowMyMessage(EscapeForMessage(e.message()));
    }
    // 13.
    LoadFontsAndStyle();
    // 14. A default request that cannot be read is reported and start-up
    // goes on: the cataloguer can still search, and mend or save the request.
    try {
        // The filter window is refreshed only when a default request was read and the window
        // exists.
        if (RequestFiles->ReadDefaultSearchFile() && fFilter)
            fFilter->ManageFilter();
    } catch (const EMessageError &e) {
        ShowMessage(e.message());
    }
    // 15.
    Z3950->CheckAuthority = false;
    // True is returned even when the profile table, the mapping tables or the request failed
    // above; only a missing ini file makes Initialize return false.
    return true;
}

// ---------------------------------------------------------------------------
// Language

void TfMain::GetLanguage()
{
    TLanguageDispatcher &dispatcher = TLanguageDispatcher::Instance();
    // Without a loaded translation file there is no language to choose, and the dispatcher is left
    // as it is.
    if (!dispatcher.FileLoaded())
        return;
    TRegistry reg;
    // A user without a settings key gets French, and nothing is written.
    if (!reg.OpenKey(kUserKey, false)) {
        dispatcher.SetActiveLanguage(TLanguageDispatcher::French);
        return;
    }
    int language = 0;
    try {
        // A value that cannot be read counts as 0 and then goes through the same range check as
        // any stored number.
        language = reg.ReadInteger(u"Language"_s);
    } catch (const ERegistryException &) {
        language = 0;
    }
    // A number outside French..German is replaced by French and written back, so the next start
    // reads a valid value.
    if (language < TLanguageDispatcher::French || language > TLanguageDispatcher::German) {
        language = TLanguageDispatcher::French;
        reg.WriteInteger(u"Language"_s, language);
    }
    dispatcher.SetActiveLanguage(language);
}

void TfMain::SetLanguage(int Lang)
{
    // Zero is never stored, so the stored language keeps its previous value.
    if (Lang == 0)
        return;
    TRegistry reg;
    // The language is stored only when the user key already exists; the key is not created here.
    if (reg.OpenKey(kUserKey, false))
        reg.WriteInteger(u"Language"_s, Lang);
}

void TfMain::LanguageClick(int language)
{
    // The dispatcher changes first, so CheckLanguageItem ticks the menu item from the new active
    // language before it is stored.
    TLanguageDispatcher::Instance().SetActiveLanguage(language);
    CheckLanguageItem();
    SetLanguage(language);
}

void TfMain::CheckLanguageItem()
{
    const int active = TLanguageDispatcher::Instance().ActiveLanguage();
    // Each of the three items is ticked when its number, 1 to 3, equals the active language; any
    // other value leaves all three unticked.
    ui.Franais1->setChecked(active == 1);
    ui.Franais2->setChecked(active == 2);
    ui.Franais3->setChecked(active == 3);
}

// ---------------------------------------------------------------------------
// Fonts and style

void TfMain::ShowChosenFont(const QString &family, int size)
{
    // The status panel shows the family as the user asked for it, even when recordFont put a
    // fixed-width family in its place.
    const QFont font = recordFont(family, size);
    ResultPage->SetTextsFont(font);
    RecordPage->Memo().setFont(font);
    SearchPage->SetTermsFont(font, 2);
    SetStatusPanel(2, family + u" size: "_s + QString::number(size));
}

void TfMain::LoadFontsAndStyle()
{
    TRegistry reg;
    if (reg.OpenKey(kUserKey, false)) {
        // AppStyle defaults to 1, which is written to the registry when the value is missing or
        // cannot be read as an integer.
        int choice = 1;
        try {
            if (reg.ValueExists(u"AppStyle"_s))
                choice = reg.ReadInteger(u"AppStyle"_s);
            else
                reg.WriteInteger(u"AppStyle"_s, choice);
        } catch (const ERegistryException &) {
            reg.WriteInteger(u"AppStyle"_s, choice);
        }
        // The style is applied only when StyleOfChoice gives a non-negative result for the stored
        // number.
        if (TfConfig::StyleOfChoice(choice) >= 0) {
            fConfig->ChooseStyle(choice);
        }
        // The engine's font is the starting point; the registry's name and size override it, and a
        // size that cannot be read leaves the engine's size in place.
        TFontDescription font = Z3950->Font();
        if (reg.ValueExists(u"Font"_s))
            font.Name = reg.ReadString(u"Font"_s);
        try {
            if (reg.ValueExists(u"FontSize"_s))
                font.Size = reg.ReadInteger(u"FontSize"_s);
        } catch (const ERegistryException &) {
            // The size of the settings store stays.
        }
        Z3950->SetFont(font);
    }
    // The pages get the engine's font even when the user has no settings key.
    const QFont font = recordFont(Z3950->Font().Name, Z3950->Font().Size);
    SearchPage->SetTermsFont(font, 3);
    ResultPage->SetRecordFont(font);
    RecordPage->SetTextsFont(font);
}

void TfMain::SetAppStyle(int style)
{
    // The style is only stored when the window is hidden, and it is applied by the next call made
    // while the window is visible.
    fAppStyle = style;
    AppStyleChange();
}

void TfMain::AppStyleChange()
{
    // A hidden window is left unchanged; fAppStyle still holds the choice for a later call.
    if (!isVisible())
        return;
    const std::optional<QPalette> palette = StylePalette(fAppStyle);
    if (!palette)
        return; // 7, 8 and 12 change nothing
    // The window's top-level panes take the style's own palette.
    for (QWidget *w : std::initializer_list<QWidget *>{ui.PControl, ui.ToolBar1, ui.MainMenu,
                                                       ui.PTop, ui.PMain, ui.sBar})
        w->setPalette(*palette);
    // The search page, the authority panel and the waiting window take style 0's palette under
    // style 2, and their own style's palette under any other style.
    const std::optional<QPalette> panel = StylePalette(fAppStyle == 2 ? 0 : fAppStyle);
    SearchPage->setPalette(*panel);
    // Under style 0 the authority panel's palette is left as it is.
    if (fAppStyle != 0)
        RecordPage->SetAuthorityPalette(*panel);
    if (fWaitForResults)
        fWaitForResults->SetPanelPalette(*panel);
}
