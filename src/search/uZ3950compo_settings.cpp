// The settings store: the installation's ini file, the per-user registry key
// and the file names of the configuration folder, loaded into the component.

#include "search/uZ3950compo.h"

#include "platform/ClientDataSet.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "platform/Vigenere.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Loads the component's settings from three sources in a fixed order: the installation's ini file,
// the per-user registry key, and the table file names of the configuration folder. Initialize
// reads the ini first: configuration servers, proxy and configuration folder, which it forces to
// the program folder. It then sets the table file names and opens the user key. When that key is
// missing, InitReg creates it and fills it from the settingsdefaults table and from the
// cataloguing client's own key. Typed reads of the user key go through UserKey, which writes back
// a missing or unreadable value with its default, so the next start finds it in place.
// WebInitialize skips the ini and the registry and sets up only the folder and the table names.
const QString kUserKey = QString::fromUtf16(TZ3950::UserSettingsKey);
// The cataloguing client's key is opened read-only, and only in InitReg, where its paths seed a
// newly created user key.
const QString kClientKey = u"\\Software\\VTLS, Inc\\VTLS Virtua\\Cataloging"_s;

using settingsdefaults::Kind;

// The default's text is built with an explicit length, so the stored value needs no terminating
// null.
QString textOf(const settingsdefaults::Entry &d)
{
    return QString::fromUtf16(d.value.data(), qsizetype(d.value.size()));
}

// Every name read without an explicit fallback must be in settingsdefaults; a name absent from the
// table throws logic_error instead of yielding an empty default.
const settingsdefaults::Entry &defaultOf(const QString &name)
{
    if (const settingsdefaults::Entry *d = settingsdefaults::Find(name))
        return *d;
    throw std::logic_error("no registry default for " + name.toStdString());
}

QString programFolderWithSlash()
{
    // Initialize compares CfgFilePath against this exact text, so a configuration folder written
    // without the slash counts as different and is rewritten.
    return program::Folder() + u'/';
}

// Where FOP is looked for until the user names another folder.
QString defaultFopDirectory()
{
    return programFolderWithSlash() + u"FOP"_s;
}

// Reads of the user's key. A boolean or integer that is missing or is not a
// number takes the value a new key gets, which is written, so that a key of
// an older version (or one spoilt by hand) never stops the loading.
class UserKey
{
public:
    // Holds a reference: the TRegistry must stay open for as long as the wrapper is used;
    // Initialize closes it only after its last read.
    explicit UserKey(TRegistry &reg)
        : m_reg(reg)
    {}

    bool exists(const QString &name) const { return m_reg.ValueExists(name); }

    // Reads without writing anything back: a missing value gives whatever ReadString returns for
    // it.
    QString text(const QString &name) const { return m_reg.ReadString(name); }

    // The text, or its default written when the value is missing.
    QString textOr(const QString &name) { return textOr(name, textOf(defaultOf(name))); }

    // The text, or the fallback written when the value is missing.
    QString textOr(const QString &name, const QString &fallback)
    {
        // Only a missing value is replaced; an existing empty text is returned as it stands.
        if (m_reg.ValueExists(name))
            return m_reg.ReadString(name);
        m_reg.WriteString(name, fallback);
        return fallback;
    }

    // A default text of "0" means false and any other default text means true, so a default of "1"
    // gives true.
    bool boolean(const QString &name) { return booleanOr(name, defaultOf(name).value != u"0"); }

    bool booleanOr(const QString &name, bool fallback)
    {
        // A missing value, or one ReadInteger rejects, makes readInteger return nullopt, so the
        // default is written over it.
        if (const auto v = readInteger(name))
            return *v != 0;
        m_reg.WriteBool(name, fallback);
        return fallback;
    }

    // The default's text is parsed with toInt; a default that is not a number gives 0.
    int integerOr(const QString &name) { return integerOr(name, textOf(defaultOf(name)).toInt()); }

    int integerOr(const QString &name, int fallback)
    {
        if (const auto v = readInteger(name))
            return *v;
        m_reg.WriteInteger(name, fallback);
        return fallback;
    }

    // A number kept as text ("CharSet"), or its default.
    int numberTextOr(const QString &name)
    {
        // The fallback is computed before the read so that it can be written back, as text, when
        // the read fails.
        const int fallback = textOf(defaultOf(name)).toInt();
        int v = 0;
        // A "CharSet" holding "abc" fails TryStrToInt and is replaced by the default's number,
        // written as text to keep the stored kind.
        if (m_reg.ValueExists(name) && rtl::TryStrToInt(m_reg.ReadString(name), v))
            return v;
        m_reg.WriteString(name, QString::number(fallback));
        return fallback;
    }

    void write(const QString &name, const QString &value) { m_reg.WriteString(name, value); }
    void writeBool(const QString &name, bool value) { m_reg.WriteBool(name, value); }

private:
    // An ERegistryException from ReadInteger is caught here, so callers see only nullopt and write
    // their fallback.
    std::optional<int> readInteger(const QString &name) const
    {
        if (!m_reg.ValueExists(name))
            return std::nullopt;
        try {
            return m_reg.ReadInteger(name);
        } catch (const ERegistryException &) {
            return std::nullopt;
        }
    }

    TRegistry &m_reg;
};

// Removes every occurrence of part whatever its case: "C:\Vericat\VERICAT.EXE" less "Vericat.exe"
// gives "C:\Vericat\".
QString withoutText(QString s, const QString &part)
{
    return rtl::StringReplace(s, part, QString(), rtl::ReplaceAll | rtl::IgnoreCase);
}

// The key sequences and edit-window title of the cataloguing client in its
// language; false when the language is none of the three.
bool sequencesForLanguage(const QString &language, QString &keyCodes, QString &editionWndName,
                          QString &keyCodesImport)
{
    // Substring tests in the order French, German, English; the first match wins, so a language
    // text naming two languages takes the earlier one.
    if (language.contains(u"French"_s)) {
        keyCodes = u"FOE"_s;
        editionWndName = u"Editer une notice locale"_s;
        keyCodesImport = u"FS"_s;
    } else if (language.contains(u"German"_s)) {
        keyCodes = u"DAB"_s;
        editionWndName = u"Lokale Aufnahme bearbeiten"_s;
        keyCodesImport = u"DS"_s;
    } else if (language.contains(u"English"_s)) {
        keyCodes = u"FRE"_s;
        editionWndName = u"Edit Local Record"_s;
        keyCodesImport = u"FS"_s;
    } else {
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// File names

QString TZ3950::GetModuleName()
{
    // Delegates to TVikNotice, so the component and the record use one module name.
    return TVikNotice::GetModuleName();
}

QString TZ3950::GetIniFile(const QString &Extension)
{
    // Delegates to TVikNotice, so the component and the record derive the same ini and table file
    // names.
    return TVikNotice::GetIniFile(Extension);
}

QString TZ3950::ConfigFolder() const
{
    // An empty CfgFilePath falls back to the program folder, which is returned without a trailing
    // slash.
    return CfgFilePath.isEmpty() ? program::Folder() : CfgFilePath;
}

void TZ3950::SetConfigurationFileNames()
{
    // CfgFilePath must already end with '/', since names are appended directly: "/opt/app/" gives
    // "/opt/app/unimarc.cds".
    UniMarcFileName = CfgFilePath + u"unimarc.cds"_s;
    InterMarcFileName = CfgFilePath + u"intermarc.cds"_s;
    CountryCodesFileName = CfgFilePath + u"countrycodes.cds"_s;
    HLVFileName = CfgFilePath + u"halvik.cds"_s;
    Marc21FileName = CfgFilePath + u"marc21.cds"_s;
    // Cleared first, so a map loaded earlier does not survive when ISO646Map.txt is gone.
    MapISO646.clear();
    const QString map = CfgFilePath + u"ISO646Map.txt"_s;
    if (QFileInfo::exists(map))
        MapISO646 = rtl::LoadLinesFromFile(map);
}

// ---------------------------------------------------------------------------
// InitReg

void TZ3950::InitReg()
{
    // The cataloguing client's own key tells where it and the validator are.
    QString vericatFolder;
    {
        // The client's key lives only in this block and is closed before the user key is opened.
        TRegistry client;
        if (client.OpenKeyReadOnly(kClientKey)) {
            const QString vericat =
                withoutText(client.ReadString(u"Vericatlocation"_s), u"Vericat.exe"_s);
            const QString labels =
                withoutText(client.ReadString(u"LabelSourceFile"_s), u"Catalog\\labelsOVRA.txt"_s);
            // An empty result means the value is missing or held only the file name; vericatFolder
            // then stays empty and VirtuaDirectory unchanged.
            if (!vericat.isEmpty())
                vericatFolder = wine::UnixPath(vericat);
            if (!labels.isEmpty())
                Notice->VirtuaDirectory = wine::UnixPath(labels);
        }
    }

    // Opened with create set: a missing key is created, and a key that cannot be created throws.
    TRegistry reg;
    if (!reg.OpenKey(kUserKey, true))
        throw ERegistryException(u"Failed to create key %1"_s.arg(kUserKey));
    // Only entries marked newKey are written; the others are supplied later by the UserKey reads
    // in Initialize.
    for (const settingsdefaults::Entry &d : settingsdefaults::kTable) {
        if (!d.newKey)
            continue;
        const QString name = QString::fromUtf16(d.name.data(), qsizetype(d.name.size()));
        // There is no default branch: a kind other than these three writes nothing.
        switch (d.kind) {
        case Kind::Text:
            reg.WriteString(name, textOf(d));
            break;
        case Kind::Boolean:
            reg.WriteBool(name, d.value != u"0");
            break;
        case Kind::Integer:
            reg.WriteInteger(name, textOf(d).toInt());
            break;
        }
    }
    // Written after the table, so these computed values replace any table entry of the same name.
    reg.WriteString(u"FopDirectory"_s, defaultFopDirectory());
    reg.WriteString(u"VericatDirectory"_s, vericatFolder);
}

// ---------------------------------------------------------------------------
// Initialize

void TProxy::Read(const TIniFile &ini)
{
    URL = ini.ReadString(u"PROXY"_s, u"URL"_s);
    Port = ini.ReadString(u"PROXY"_s, u"Port"_s);
    UserName = ini.ReadString(u"PROXY"_s, u"Username"_s);
    // The password is kept enciphered in the ini and deciphered with a key derived from that same
    // ini.
    Password = vigenere::Decrypt(ini.ReadString(u"PROXY"_s, u"Password"_s), vigenere::IniKey(ini));
    ProxyConnection = ini.ReadString(u"PROXY"_s, u"ProxyConnection"_s);
    const QString auth = ini.ReadString(u"PROXY"_s, u"ProxyAuth"_s);
    // An empty or unrecognised ProxyAuth text leaves ProxyAuth as it was.
    if (auth == u"httpAuthNone"_s)
        ProxyAuth = TProxyAuth::httpAuthNone;
    else if (auth == u"httpAuthBasic"_s)
        ProxyAuth = TProxyAuth::httpAuthBasic;
    else if (auth == u"httpAuthNtlm"_s)
        ProxyAuth = TProxyAuth::httpAuthNtlm;
}

void TZ3950::ReadConfigurationServers(const TIniFile &ini)
{
    CfgURL = ini.ReadString(u"URL"_s, u"CfgURL"_s);
    // Only a non-empty address gets the slash; an empty CfgURL stays empty, which Initialize later
    // reads as having no configuration server.
    if (!CfgURL.isEmpty() && !CfgURL.endsWith(u'/'))
        CfgURL += u'/';
    CfgURL2 = ini.ReadString(u"URL"_s, u"CfgURL2"_s);
}

void TZ3950::Initialize(const QString &IniFile, bool FirstLog)
{
    // The ini: the one named, or the program's own. (A name made from the
    // first command-line argument would read whatever file an argument names.)
    const TIniFile ini(IniFile.isEmpty() ? GetIniFile(u".ini"_s) : IniFile);
    // The resolved name is kept for the write-back below, because ini is const.
    InifileName = ini.FileName();

    ReadConfigurationServers(ini);
    CfgFilePath = ini.ReadString(u"URL"_s, u"CfgFilePath"_s);
    // An empty CfgFilePath becomes "/", which differs from the program folder and is then
    // replaced.
    if (!CfgFilePath.endsWith(u'/'))
        CfgFilePath += u'/';
    // The configuration folder is always the program's own.
    if (CfgFilePath != programFolderWithSlash()) {
        CfgFilePath = programFolderWithSlash();
        try {
            TIniFile(InifileName).WriteString(u"URL"_s, u"CfgFilePath"_s, CfgFilePath);
        } catch (const EIniFileException &) {
            // A read-only installation still loads its settings.
        }
    }
    // The record gets the folder before the table names are set; it is initialized again at the
    // end with the same folder.
    Notice->CfgFilePath = CfgFilePath;
    Notice->Initialize();

    Proxy.Read(ini);

    SetConfigurationFileNames();

    TRegistry reg;
    // Opened without create; when the key is missing, InitReg creates and fills it, and a second
    // failure to open throws.
    if (!reg.OpenKey(kUserKey, false)) {
        InitReg();
        if (!reg.OpenKey(kUserKey, false))
            throw ERegistryException(u"Failed to open key %1"_s.arg(kUserKey));
    }
    UserKey key(reg);

    // Rebuilt from scratch on each call, from the flags read below.
    DisplayOptions.clear();
    CheckNewCfgFiles = key.boolean(u"CheckNewCfgFiles"_s);

    // The cataloguing client's names.
    Notice->VirtuaLanguage = key.text(u"VirtuaLanguage"_s);
    // Asked of InitializeSteps only when the key holds no language; the answer is written so that
    // it is not asked again.
    if (Notice->VirtuaLanguage.isEmpty() && InitializeSteps) {
        Notice->VirtuaLanguage = InitializeSteps->CheckVirtuaLanguage(*this);
        key.write(u"VirtuaLanguage"_s, Notice->VirtuaLanguage);
    }
    Notice->VirtuaWndName = key.text(u"VirtuaWndName"_s);
    Notice->VirtuaLocalWndName = key.text(u"VirtuaLocalWndName"_s);
    SiteName = key.text(u"SiteName"_s);
    Notice->VirtuaKeyCodes = key.text(u"VirtuaKeyCodes"_s);
    Notice->VirtuaKeyCodesImport = key.text(u"VirtuaKeyCodesImport"_s);
    Notice->VirtuaEditionWndName = key.text(u"VirtuaEditionWndName"_s);
    Notice->VirtuaDirectory = key.text(u"VirtuaDirectory"_s);
    VericatDirectory = key.text(u"VericatDirectory"_s);
    VericatFilesDirectory = key.text(u"VericatFilesDirectory"_s);

    // The value is not kept; the call only makes sure it exists, with its default.
    key.textOr(u"LastSRUSite"_s);
    FopThroughPowershell = key.boolean(u"FopThroughPowershell"_s);

    // "flag@site@index@tags"; missing parts leave what was there.
    if (key.exists(u"AlignHeadingString"_s)) {
        // "@" becomes a line break before splitting, so "1@S@idx@700" gives four parts: flag,
        // site, index and tags.
        const QStringList parts = rtl::SplitListText(
            rtl::StringReplace(rtl::Trim(key.text(u"AlignHeadingString"_s)), u"@"_s, u"\r\n"_s));
        bool active = false;
        // Active is changed only when the first part parses as a boolean.
        if (parts.size() > 0 && rtl::TryStrToBool(parts.at(0), active))
            AlignHeading.Active = active;
        if (parts.size() > 1)
            AlignHeading.Site = parts.at(1);
        if (parts.size() > 2)
            AlignHeading.Attribute = parts.at(2);
        if (parts.size() > 3)
            AlignHeading.Tags = parts.at(3);
    } else {
        // An empty value is written, so the key holds the name from the next start on.
        key.write(u"AlignHeadingString"_s, QString());
    }

    // These reads only create missing values with their defaults; the members are read from 342
    // on.
    key.boolean(u"ApplyFilterAfter"_s);
    key.textOr(u"DefaultSearchFile"_s);
    IndexCharToDelete = key.textOr(u"IndexCharToDelete"_s);
    key.textOr(u"SystemNumberIndex"_s);
    // The absence of BibIDIndex marks a key written by an older version.
    if (!key.exists(u"BibIDIndex"_s)) {
        key.write(u"BibIDIndex"_s, textOf(defaultOf(u"BibIDIndex"_s)));
        // Not the default of a new key: the authority number of an older
        // version's index.
        key.write(u"BibIDAuthIndex"_s, u"12102"_s);
    }
    DefaultSearchFile = key.text(u"DefaultSearchFile"_s);
    ApplyFilterAfter = key.boolean(u"ApplyFilterAfter"_s);
    SystemNumberIndex = key.text(u"SystemNumberIndex"_s);
    BibIDIndex = key.text(u"BibIDIndex"_s);
    BibIDAuthIndex = key.text(u"BibIDAuthIndex"_s);

    Notice->CheckISBN = key.boolean(u"CheckISBN"_s);
    Notice->HeadingsStylesheet = key.textOr(u"HeadingsStylesheet"_s);
    CheckGoogle = key.boolean(u"CheckGoogle"_s);

    // A key of an older version: authority checking is switched on, and
    // Google's off from the next start (this run keeps what was read).
    if (!key.exists(u"CheckAuthority"_s)) {
        key.writeBool(u"CheckAuthority"_s, true);
        key.write(u"AuthorityScanSite"_s, textOf(defaultOf(u"AuthorityScanSite"_s)));
        key.write(u"LocalSite"_s, textOf(defaultOf(u"LocalSite"_s)));
        key.writeBool(u"CheckGoogle"_s, false);
    }
    CheckAuthority = key.boolean(u"CheckAuthority"_s);

    ValidateOnCopy = key.boolean(u"ValidateOnCopy"_s);
    // AuthorityScanSite and LocalSite were written just above for an older key; for any other key
    // a missing value gets its table default.
    AuthorityScanSite = key.textOr(u"AuthorityScanSite"_s);
    LocalSite = key.textOr(u"LocalSite"_s);

    DoubleLigature = key.boolean(u"DoubleLigature"_s);
    // The fallback is computed from the program folder instead of taken from the table.
    FopDirectory = key.textOr(u"FopDirectory"_s, defaultFopDirectory());
    FopProgram = key.textOr(u"FopProgram"_s);
    VericatDirectory =
        key.textOr(u"VericatDirectory"_s, wine::UnixPath(u"c:\\Program Files\\Vericat\\"_s));
    // The value read earlier is written back unchanged, which creates it when it was missing.
    key.write(u"VericatFilesDirectory"_s, VericatFilesDirectory);
    VericatProgram = key.text(u"VericatProgram"_s);
    VericatTimeout = key.integerOr(u"VericatTimeout"_s);
    // A value below a second would give every catalogue up at once.
    NetworkTimeout = qMax(1, key.integerOr(u"NetworkTimeout"_s));
    NetworkDeadline = qMax(1, key.integerOr(u"NetworkDeadline"_s));
    Notice->ItemZone = key.textOr(u"ItemZone"_s);
    Notice->ItemLocationSubfield = key.textOr(u"ItemLocationSubfield"_s);
    Notice->ItemBarcodeSubfield = key.textOr(u"ItemBarcodeSubfield"_s);
    CopyDelay = key.integerOr(u"CopyDelay"_s);
    SiteCode = key.text(u"SiteCode"_s);
    WebGatewayURL = key.text(u"WebGatewayURL"_s);

    // Where the client is installed, when the key does not say. Nothing is
    // written when it is not found: the user's validation folder stays.
    if (Notice->VirtuaDirectory.isEmpty()) {
        Notice->FindVirtuaDirectory();
        if (!Notice->VirtuaDirectory.isEmpty()) {
            key.write(u"VirtuaDirectory"_s, Notice->VirtuaDirectory);
            // For example, VirtuaDirectory "/x/Virtua" gives "/x/Virtua/catalog/Validate/".
            VericatFilesDirectory = Notice->VirtuaDirectory + u"/catalog/Validate/"_s;
            key.write(u"VericatFilesDirectory"_s, VericatFilesDirectory);
        }
    }

    Notice->ExeName = key.text(u"ExeName"_s);

    // Looked at before the sequences are written: a key without the import
    // sequence gets the one of the client's language.
    const bool importMissing = !key.exists(u"VirtuaKeyCodesImport"_s);
    QString keyCodes;
    QString editionWndName;
    QString keyCodesImport;
    const bool knownLanguage =
        sequencesForLanguage(Notice->VirtuaLanguage, keyCodes, editionWndName, keyCodesImport);
    // When either value is empty and the language is known, both are replaced; all three are
    // written even for an unknown language, so empty values become present.
    if (Notice->VirtuaKeyCodes.isEmpty() || Notice->VirtuaEditionWndName.isEmpty()) {
        if (knownLanguage) {
            Notice->VirtuaKeyCodes = keyCodes;
            Notice->VirtuaEditionWndName = editionWndName;
        }
        key.write(u"VirtuaKeyCodes"_s, Notice->VirtuaKeyCodes);
        key.write(u"VirtuaKeyCodesImport"_s, Notice->VirtuaKeyCodesImport);
        key.write(u"VirtuaEditionWndName"_s, Notice->VirtuaEditionWndName);
    }
    if (importMissing) {
        if (knownLanguage)
            Notice->VirtuaKeyCodesImport = keyCodesImport;
        key.write(u"VirtuaKeyCodesImport"_s, Notice->VirtuaKeyCodesImport);
    }

    if (key.boolean(u"Author"_s))
        DisplayOptions.insert(TZones::oAuthor);
    if (key.boolean(u"Title"_s))
        DisplayOptions.insert(TZones::oTitle);

    // "Sites" is split on semicolons, so "A;B" gives two sites; a missing value is written as
    // empty.
    SiteList = rtl::SplitListText(
        rtl::StringReplace(key.textOr(u"Sites"_s, QString()), u";"_s, u"\r\n"_s));

    // The download check runs only on the first load, with the check enabled, a configuration
    // server named and steps supplied; a failure is logged and not thrown.
    if (CheckNewCfgFiles && FirstLoad && !CfgURL.isEmpty() && InitializeSteps) {
        try {
            InitializeSteps->DownloadFilesFromServer(*this);
        } catch (const std::exception &) {
            WriteLog(u"Download site unreachable. Config files not checked"_s);
        }
    }

    // Each boolean value of the key that reads true adds its zone to DisplayOptions.
    const struct
    {
        const char16_t *name;
        TZones zone;
    } zones[] = {{u"Responsability", TZones::oResponsability},
                 {u"Edition", TZones::oEd},
                 {u"AdrBibl", TZones::oAdr},
                 {u"In", TZones::oReview},
                 {u"Collation", TZones::oCollation},
                 {u"Collection", TZones::oCollection},
                 {u"Notes", TZones::oNotes},
                 {u"ISBN", TZones::oISBN},
                 {u"CallNumber", TZones::oCallNumber}};
    for (const auto &z : zones)
        if (key.boolean(QString::fromUtf16(z.name)))
            DisplayOptions.insert(z.zone);
    QString *const macros[] = {&Notice->F2, &Notice->F3, &Notice->F4, &Notice->F5, &Notice->F6,
                               &Notice->F7, &Notice->F8, &Notice->F9, &Notice->F10};
    // Nine values, F2 to F10: index i reads "F" followed by i + 2.
    for (int i = 0; i < 9; ++i)
        *macros[i] = key.text(u"F%1"_s.arg(i + 2));
    if (key.boolean(u"ShowItems"_s))
        DisplayOptions.insert(TZones::oItems);

    SetFont({key.text(u"Font"_s), key.integerOr(u"FontSize"_s), key.numberTextOr(u"CharSet"_s)});
    // The key is closed before the configuration table is opened.
    reg.CloseKey();

    // The configuration table is opened only when FirstLog is set.
    if (FirstLog)
        OpenCfgTable();

    Notice->CfgFilePath = CfgFilePath;
    Notice->Initialize();
    // Cleared, so later calls skip the download check.
    FirstLoad = false;
}

// ---------------------------------------------------------------------------
// WebInitialize

bool TZ3950::WebInitialize()
{
    // Reads neither the ini nor the registry, and always returns true.
    CfgFilePath = programFolderWithSlash();
    Notice->CfgFilePath = CfgFilePath;
    Notice->Initialize();
    SetConfigurationFileNames();
    // The record's configuration table is pointed at the halvik.cds file of the program folder.
    Notice->CfgTable()->SetFileName(HLVFileName);
    return true;
}
