// The settings store: the ini file, the user's registry key with its
// defaults and the repair of older keys, the configuration folder and the
// steps Initialize hands to other parts of the engine.

#include "search/uZ3950compo.h"

#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "search/ProfileTable.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

const QString kKey = u"\\Software\\Brelum\\halvik4"_s;

QString programFolder()
{
    return qEnvironmentVariable("HALVIK_HOME") + u'/';
}

QString iniPath()
{
    return TZ3950::GetIniFile(u".ini"_s);
}

QString regText(const QString &name)
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(kKey))
        return u"<no key>"_s;
    return reg.ValueExists(name) ? reg.ReadString(name) : u"<missing>"_s;
}

void regDelete(const QStringList &names)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    for (const QString &name : names)
        EXPECT_TRUE(reg.DeleteValue(name)) << name.toStdString();
}

void regWrite(const QString &name, const QString &value)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString(name, value);
}

// Records what Initialize asks of the other parts of the engine.
class RecordingSteps : public IInitializeSteps
{
public:
    void DownloadFilesFromServer(TZ3950 &Z3950) override
    {
        downloads.append(Z3950.CfgURL);
        if (failDownload)
            throw std::runtime_error("connection refused to " + Z3950.Proxy.Password.toStdString());
    }
    QString CheckVirtuaLanguage(TZ3950 &) override
    {
        ++languageQuestions;
        return language;
    }

    QStringList downloads;
    bool failDownload = false;
    int languageQuestions = 0;
    QString language;
};

class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TRegistry().DeleteKey(kKey);
        QFile::remove(iniPath());
        ASSERT_TRUE(m_wine.isValid());
        m_oldWine = qgetenv("WINEPREFIX");
        qputenv("WINEPREFIX", QFile::encodeName(m_wine.path()));
    }
    void TearDown() override { qputenv("WINEPREFIX", m_oldWine); }

    QString winePath(const QString &relative) const
    {
        return QDir(m_wine.path()).filePath(relative);
    }

    QTemporaryDir m_wine;
    QByteArray m_oldWine;
};

} // namespace

// A new user on an empty installation: the key is written with the defaults
// (the file read back by python3's configparser), the ini gets the
// configuration folder, and the component takes the settings.
TEST_F(Settings, NewUserGetsTheDefaults)
{
    TZ3950 z;
    z.Initialize(QString(), false);

    const QString conf =
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(u"Brelum/halvik4.conf"_s);
    if (haveProgram(u"python3"_s)) {
        const auto values = readIniWithConfigParser(conf, "utf-8");
        const struct
        {
            const char16_t *name, *value;
        } expected[] = {{u"language", u"1"},          {u"virtuakeycodes", u"FOE"},
                        {u"exename", u"INVENIO"},     {u"copydelay", u"300"},
                        {u"bibidauthindex", u"2022"}, {u"checkgoogle", u"1"},
                        {u"checkauthority", u"0"},    {u"checknewcfgfiles", u"1"},
                        {u"fontsize", u"8"},          {u"virtuaeditionwndname", u"MARC Editor"}};
        for (const auto &e : expected)
            EXPECT_EQ(values.value(u"General/"_s + QString::fromUtf16(e.name)),
                      QString::fromUtf16(e.value))
                << QString::fromUtf16(e.name).toStdString();
        EXPECT_FALSE(values.contains(u"General/sitename"_s));
    }

    EXPECT_EQ(z.InifileName, iniPath());
    EXPECT_EQ(z.CfgFilePath, programFolder());
    EXPECT_EQ(readFile(iniPath()),
              (u"[URL]\r\nCfgFilePath="_s + programFolder() + u"\r\n"_s).toUtf8());
    EXPECT_EQ(z.HLVFileName, programFolder() + u"halvik.cds"_s);
    EXPECT_EQ(z.UniMarcFileName, programFolder() + u"unimarc.cds"_s);
    EXPECT_EQ(z.CfgURL, QString()); // no "/" made out of nothing
    EXPECT_EQ(z.CopyDelay, 300);
    EXPECT_TRUE(z.CheckGoogle);
    EXPECT_TRUE(z.CheckNewCfgFiles);
    EXPECT_FALSE(z.CheckAuthority);
    EXPECT_EQ(z.BibIDIndex, u"12101"_s);
    EXPECT_EQ(z.BibIDAuthIndex, u"2022"_s);
    EXPECT_EQ(z.IndexCharToDelete.size(), 22);
    EXPECT_EQ(z.IndexCharToDelete, u"-:][$\";.()?=|/><¿»«,ʹ¡"_s);
    EXPECT_EQ(z.SiteList,
              QStringList({u"Alexandria"_s, u"BN"_s, u"BNE"_s, u"DNB"_s, u"HEBIS"_s, u"LOC"_s,
                           u"NLM"_s, u"Renouvaud"_s, u"OVRA"_s, u"SLSP"_s, u"SUDOC"_s}));
    EXPECT_EQ(z.Font(), (TFontDescription{u"Arial Unicode MS"_s, 8, 0}));
    EXPECT_EQ(z.FopDirectory, programFolder() + u"FOP"_s);
    EXPECT_EQ(z.Notice->ExeName, u"INVENIO"_s);
    EXPECT_EQ(z.Notice->VirtuaKeyCodes, u"FOE"_s);
    EXPECT_EQ(z.Notice->ItemZone, u"949"_s);
    TDisplayOptions display;
    for (TZones zone :
         {TZones::oAuthor, TZones::oTitle, TZones::oResponsability, TZones::oEd, TZones::oAdr,
          TZones::oReview, TZones::oCollation, TZones::oCollection, TZones::oNotes, TZones::oItems})
        display.insert(zone);
    EXPECT_EQ(z.DisplayOptions, display);
    EXPECT_FALSE(z.FirstLoad);
}

// A key of an older version, or one spoilt by hand, is completed: each value
// as the settings say, and a boolean or integer that is missing or no number
// takes the default and is written instead of stopping the loading.
TEST_F(Settings, OlderKeysAreCompleted)
{
    TZ3950 first;
    first.Initialize(QString(), false);
    regDelete({u"CopyDelay"_s, u"BibIDIndex"_s, u"CheckAuthority"_s, u"AuthorityScanSite"_s,
               u"Author"_s, u"FontSize"_s, u"VericatDirectory"_s, u"LastSRUSite"_s});
    regWrite(u"CheckGoogle"_s, u"1"_s);
    regWrite(u"LocalSite"_s, u"MINE"_s);
    regWrite(u"CharSet"_s, u"not a number"_s);
    regWrite(u"ShowItems"_s, u"yes"_s);

    TZ3950 z;
    z.Initialize(QString(), false);

    const struct
    {
        const char16_t *name, *value;
    } written[] = {{u"CopyDelay", u"300"},
                   {u"BibIDIndex", u"12101"},
                   {u"BibIDAuthIndex", u"12102"},
                   {u"CheckAuthority", u"1"},
                   {u"AuthorityScanSite", u"IDREF"},
                   {u"LocalSite", u"OVRA"},
                   {u"CheckGoogle", u"0"},
                   {u"Author", u"1"},
                   {u"FontSize", u"8"},
                   {u"CharSet", u"0"},
                   {u"ShowItems", u"1"},
                   {u"LastSRUSite", u""}};
    for (const auto &w : written)
        EXPECT_EQ(regText(QString::fromUtf16(w.name)), QString::fromUtf16(w.value))
            << QString::fromUtf16(w.name).toStdString();
    EXPECT_EQ(regText(u"VericatDirectory"_s), winePath(u"drive_c/Program Files/Vericat/"_s));
    EXPECT_EQ(z.CopyDelay, 300);
    EXPECT_EQ(z.BibIDAuthIndex, u"12102"_s);
    EXPECT_TRUE(z.CheckAuthority);
    EXPECT_EQ(z.LocalSite, u"OVRA"_s);
    EXPECT_TRUE(z.CheckGoogle); // this run keeps what it read
    EXPECT_TRUE(z.DisplayOptions.contains(TZones::oAuthor));
    EXPECT_TRUE(z.DisplayOptions.contains(TZones::oItems));
    EXPECT_EQ(z.Font().Charset, 0);

    TZ3950 next;
    next.Initialize(QString(), false);
    EXPECT_FALSE(next.CheckGoogle);
}

// The ini: server addresses, the configuration folder put back to the
// program folder, the proxy with its enciphered password (written by printf
// in Windows-1252, enciphered by python3).
// The time-outs of every exchange with a catalogue come from the user's
// settings, with sound defaults, and travel with a search's settings to the
// workers; a value below a second is taken as one.
TEST_F(Settings, NetworkTimeOutsAreTheUsersAndGoWithTheSearch)
{
    const struct
    {
        const char *what;
        QString timeout, deadline; // empty: not in the settings
        int idle, whole;
    } cases[] = {
        {"defaults", {}, {}, 30, 120},
        {"the user's", u"5"_s, u"45"_s, 5, 45},
        {"below a second", u"0"_s, u"-3"_s, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TZ3950 first;
        first.Initialize(QString(), false);
        regDelete({u"NetworkTimeout"_s, u"NetworkDeadline"_s});
        if (!c.timeout.isEmpty()) {
            regWrite(u"NetworkTimeout"_s, c.timeout);
            regWrite(u"NetworkDeadline"_s, c.deadline);
        }
        TZ3950 z;
        z.Initialize(QString(), false);
        EXPECT_EQ(z.NetworkTimeout, c.idle);
        EXPECT_EQ(z.NetworkDeadline, c.whole);
        TZ3950 worker;
        worker.SetSearchSettings(z.SearchSettings());
        EXPECT_EQ(worker.NetworkTimeout, c.idle);
        EXPECT_EQ(worker.NetworkDeadline, c.whole);
    }
}

TEST_F(Settings, ReadsTheIni)
{
    if (!haveProgram(u"python3"_s) || !haveProgram(u"printf"_s))
        GTEST_SKIP() << "python3 or printf not installed";
    const QString password = u"Pâté-ßecret"_s;
    const QByteArray cipher = vigenereByPython(ansi::encode(password), "813");
    QString format =
        u"[URL]\\r\\nCfgURL=http://cfg.example/halvik\\r\\nCfgURL2=http://cfg2.example/x"
        u"\\r\\nCfgFilePath=/somewhere/else/\\r\\n[PROXY]\\r\\nURL=proxy.example\\r\\n"
        u"Port=3128\\r\\nUsername=dom\\\\user\\r\\nProxyConnection=Keep-Alive\\r\\n"
        u"ProxyAuth=httpAuthNtlm\\r\\nPassword="_s;
    for (char b : cipher)
        format += u"\\x%1"_s.arg(uchar(b), 2, 16, QLatin1Char('0'));
    format += u"\\r\\n[EXTERNAL DATAS]\\r\\nSummaryZone=520    $a\\r\\n"_s;
    const auto r = runProgram(u"printf"_s, {format});
    ASSERT_EQ(r.exitCode, 0);
    writeFile(iniPath(), r.out);

    TZ3950 z;
    z.InitializeSteps = std::make_shared<RecordingSteps>(); // the servers are not asked
    z.Initialize(QString(), false);
    EXPECT_EQ(z.CfgURL, u"http://cfg.example/halvik/"_s);
    EXPECT_EQ(z.CfgURL2, u"http://cfg2.example/x"_s);
    EXPECT_EQ(z.CfgFilePath, programFolder());
    EXPECT_EQ(z.Proxy.URL, u"proxy.example"_s);
    EXPECT_EQ(z.Proxy.Port, u"3128"_s);
    EXPECT_EQ(z.Proxy.UserName, u"dom\\user"_s);
    EXPECT_EQ(z.Proxy.ProxyConnection, u"Keep-Alive"_s);
    EXPECT_EQ(z.Proxy.ProxyAuth, TProxyAuth::httpAuthNtlm);
    EXPECT_EQ(z.Proxy.Password, password);

    // Only the folder changed in the file.
    QByteArray expected = r.out;
    expected.replace("CfgFilePath=/somewhere/else/", "CfgFilePath=" + programFolder().toUtf8());
    EXPECT_EQ(readFile(iniPath()), expected);

    // The program folder without its "/" is left as it is; an unknown
    // authentication leaves the one in force.
    TIniFile ini(iniPath());
    ini.WriteString(u"URL"_s, u"CfgFilePath"_s, qEnvironmentVariable("HALVIK_HOME"));
    ini.WriteString(u"PROXY"_s, u"ProxyAuth"_s, u"httpAuthDigest"_s);
    z.Initialize(QString(), false);
    EXPECT_EQ(ini.ReadString(u"URL"_s, u"CfgFilePath"_s), qEnvironmentVariable("HALVIK_HOME"));
    EXPECT_EQ(z.CfgFilePath, programFolder());
    EXPECT_EQ(z.Proxy.ProxyAuth, TProxyAuth::httpAuthNtlm);
}

TEST_F(Settings, NamedIniAndTheProgramsOwn)
{
    // A bare name is a file of the program folder.
    TIniFile(u"halvik.ini"_s).WriteString(u"URL"_s, u"CfgURL"_s, u"http://named.example/"_s);
    TZ3950 z;
    z.InitializeSteps = std::make_shared<RecordingSteps>(); // the server is not asked
    z.Initialize(u"halvik.ini"_s, false);
    EXPECT_EQ(z.InifileName, programFolder() + u"halvik.ini"_s);
    EXPECT_EQ(z.CfgURL, u"http://named.example/"_s);
    // With no name: the program's own ini, whatever the command line holds.
    z.Initialize(QString(), false);
    EXPECT_EQ(z.InifileName, iniPath());
    EXPECT_EQ(z.CfgURL, QString());
    QFile::remove(programFolder() + u"halvik.ini"_s);
}

TEST_F(Settings, AlignHeadingAndSites)
{
    TZ3950 z;
    z.Initialize(QString(), false);
    const struct
    {
        const char16_t *stored;
        bool active;
        const char16_t *site, *attribute, *tags;
    } cases[] = {
        {u" 1@IDREF@1003@100|700 ", true, u"IDREF", u"1003", u"100|700"},
        {u"0@GND", false, u"GND", u"old attribute", u"old tags"},
        {u"maybe@X@@650", true, u"X", u"", u"650"}, // no answer: the flag stays
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.stored).toStdString());
        z.AlignHeading = {true, u"old site"_s, u"old attribute"_s, u"old tags"_s};
        regWrite(u"AlignHeadingString"_s, QString::fromUtf16(c.stored));
        z.Initialize(QString(), false);
        EXPECT_EQ(z.AlignHeading.Active, c.active);
        EXPECT_EQ(z.AlignHeading.Site, QString::fromUtf16(c.site));
        EXPECT_EQ(z.AlignHeading.Attribute, QString::fromUtf16(c.attribute));
        EXPECT_EQ(z.AlignHeading.Tags, QString::fromUtf16(c.tags));
    }
    regWrite(u"Sites"_s, u"BN;DNB;"_s);
    z.Initialize(QString(), false);
    EXPECT_EQ(z.SiteList, QStringList({u"BN"_s, u"DNB"_s}));
}

// The client's language decides its key sequences when they are not set.
TEST_F(Settings, ClientLanguageSetsTheSequences)
{
    TZ3950 first;
    first.Initialize(QString(), false);
    regWrite(u"VirtuaKeyCodes"_s, QString());
    regDelete({u"VirtuaKeyCodesImport"_s});
    auto steps = std::make_shared<RecordingSteps>();
    steps->language = u"German (Switzerland)"_s;

    TZ3950 z;
    z.InitializeSteps = steps;
    z.Initialize(QString(), false);
    EXPECT_EQ(steps->languageQuestions, 1);
    EXPECT_EQ(z.Notice->VirtuaKeyCodes, u"DAB"_s);
    EXPECT_EQ(z.Notice->VirtuaEditionWndName, u"Lokale Aufnahme bearbeiten"_s);
    EXPECT_EQ(z.Notice->VirtuaKeyCodesImport, u"DS"_s);
    EXPECT_EQ(regText(u"VirtuaLanguage"_s), u"German (Switzerland)"_s);
    EXPECT_EQ(regText(u"VirtuaKeyCodes"_s), u"DAB"_s);
    EXPECT_EQ(regText(u"VirtuaKeyCodesImport"_s), u"DS"_s);

    // Known now: not asked again; sequences once set are kept.
    z.Initialize(QString(), false);
    EXPECT_EQ(steps->languageQuestions, 1);
}

// A component's own steps ask the client installed under Wine for its
// language.
TEST_F(Settings, OwnStepsAskTheClientsLanguage)
{
    writeFile(winePath(u"user.reg"_s),
              "WINE REGISTRY Version 2\n\n"
              "[Software\\\\VTLS, Inc\\\\VTLS Virtua\\\\Language] 1690000000\n"
              "\"LanguageName\"=\"German\"\n");
    TZ3950 z;
    z.Initialize(QString(), false);
    EXPECT_EQ(regText(u"VirtuaLanguage"_s), u"German"_s);
}

// The configuration download runs once in a component's life, when the
// settings ask for it and a server is set; its failure is logged without the
// secrets and the settings are loaded all the same.
TEST_F(Settings, DownloadRunsOnceAndItsFailureIsLogged)
{
    TIniFile ini(iniPath());
    ini.WriteString(u"URL"_s, u"CfgURL"_s, u"http://cfg.example"_s);
    ini.WriteString(u"PROXY"_s, u"Password"_s, u"x;y"_s);
    auto steps = std::make_shared<RecordingSteps>();
    steps->failDownload = true;

    TZ3950 z;
    z.InitializeSteps = steps;
    z.Initialize(QString(), false);
    EXPECT_EQ(steps->downloads, QStringList({u"http://cfg.example/"_s}));
    ASSERT_EQ(z.LogMsg.size(), 1);
    EXPECT_TRUE(
        z.LogMsg.at(0).endsWith(u"\tDownload site unreachable. Config files not checked"_s));
    EXPECT_FALSE(z.LogMsg.at(0).contains(z.Proxy.Password));
    EXPECT_EQ(z.SiteList.size(), 11);
    EXPECT_TRUE(z.DisplayOptions.contains(TZones::oNotes));

    z.Initialize(QString(), false);
    EXPECT_EQ(steps->downloads.size(), 1);

    // Switched off, or no server: no download.
    for (const bool noServer : {false, true}) {
        TZ3950 other;
        other.InitializeSteps = steps;
        regWrite(u"CheckNewCfgFiles"_s, noServer ? u"1"_s : u"0"_s);
        if (noServer)
            ini.WriteString(u"URL"_s, u"CfgURL"_s, QString());
        other.Initialize(QString(), false);
    }
    EXPECT_EQ(steps->downloads.size(), 1);
}

// The client's folders: from its own key under Wine when the user's key is
// new, else looked for in the Wine prefix; nothing found changes nothing.
TEST_F(Settings, FindsTheClientsFolders)
{
    QDir().mkpath(winePath(u"drive_c/VTLS/Virtua"_s));
    writeFile(winePath(u"drive_c/VTLS/Virtua/virtua.exe"_s), "");
    writeFile(winePath(u"user.reg"_s),
              "WINE REGISTRY Version 2\n\n"
              "[Software\\\\VTLS, Inc\\\\VTLS Virtua\\\\Cataloging] 1690000000\n"
              "\"Vericatlocation\"=\"C:\\\\Vericat\\\\VERICAT.EXE\"\n");
    TZ3950 z;
    z.Initialize(QString(), false);
    EXPECT_EQ(z.VericatDirectory, winePath(u"drive_c/Vericat/"_s));
    EXPECT_EQ(regText(u"VericatDirectory"_s), winePath(u"drive_c/Vericat/"_s));
    EXPECT_EQ(z.Notice->VirtuaDirectory, winePath(u"drive_c/VTLS/Virtua"_s));
    EXPECT_EQ(regText(u"VirtuaDirectory"_s), winePath(u"drive_c/VTLS/Virtua"_s));
    EXPECT_EQ(z.VericatFilesDirectory, winePath(u"drive_c/VTLS/Virtua/catalog/Validate/"_s));

    // No client installed: the user's validation folder stays.
    QDir(winePath(u"drive_c/VTLS"_s)).removeRecursively();
    regWrite(u"VirtuaDirectory"_s, QString());
    regWrite(u"VericatFilesDirectory"_s, u"/home/me/validate/"_s);
    z.Initialize(QString(), false);
    EXPECT_EQ(regText(u"VericatFilesDirectory"_s), u"/home/me/validate/"_s);
    EXPECT_EQ(regText(u"VirtuaDirectory"_s), QString());
}

// With the first-load flag the profile table is opened from the program
// folder and rebuilt; the reduced initialisation only points at it.
TEST_F(Settings, FirstLoadOpensTheProfileTableAndWebInitializeNamesTheFiles)
{
    const QString folder = programFolder();
    QFile::remove(folder + u"emptytable_unicode.xml"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(HALVIK_SOURCE_DIR) +
                                u"/resources/config/emptytable_unicode.xml"_s,
                            folder + u"emptytable_unicode.xml"_s));
    TClientDataSet profile;
    profile.DeclareFields(ProfileTableFields());
    profile.CreateDataSet();
    profile.Append();
    profile.FieldByName(u"HostName"_s).SetAsString(u"SITE1"_s);
    profile.Post();
    profile.SaveToFile(folder + u"cfgSITE1.xml"_s);
    writeFile(folder + u"ISO646Map.txt"_s, "#=\xA3\r\n@=\xA7\r\n");
    TClientDataSet temp;
    temp.DeclareFields(ProfileTableFields());

    TZ3950 z;
    z.Notice->CDSTemp = &temp;
    z.Initialize(QString(), true);
    EXPECT_EQ(z.Profiles, QStringList({u"SITE1"_s}));
    EXPECT_TRUE(QFile::exists(folder + u"halvik.cds"_s));
    EXPECT_EQ(z.MapISO646, QStringList({u"#=£"_s, u"@=§"_s}));

    TZ3950 web;
    EXPECT_TRUE(web.WebInitialize());
    EXPECT_EQ(web.CfgFilePath, folder);
    EXPECT_EQ(web.Notice->CfgFilePath, folder);
    EXPECT_EQ(web.Marc21FileName, folder + u"marc21.cds"_s);
    EXPECT_EQ(web.CountryCodesFileName, folder + u"countrycodes.cds"_s);
    EXPECT_EQ(web.Notice->CfgTable()->FileName(), folder + u"halvik.cds"_s);
    EXPECT_EQ(web.MapISO646.size(), 2);
    for (const QString &name :
         {u"cfgSITE1.xml"_s, u"halvik.cds"_s, u"ISO646Map.txt"_s, u"emptytable_unicode.xml"_s})
        QFile::remove(folder + name);
}

// The ini shipped in resources/config: no server, no proxy, and the
// configuration folder filled in at the first start.
TEST_F(Settings, ShippedIniLoads)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(HALVIK_SOURCE_DIR) + u"/resources/config/halvik.ini"_s,
                            iniPath()));
    QFile::setPermissions(iniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TZ3950 z;
    z.Initialize(QString(), false);
    EXPECT_EQ(z.CfgURL, QString());
    EXPECT_EQ(z.CfgURL2, QString());
    EXPECT_EQ(z.Proxy.Port, u"0"_s);
    EXPECT_EQ(z.Proxy.Password, QString());
    EXPECT_EQ(z.Proxy.ProxyAuth, TProxyAuth::httpAuthNone);
    const TIniFile ini(iniPath());
    EXPECT_EQ(ini.ReadString(u"URL"_s, u"CfgFilePath"_s), programFolder());
    EXPECT_TRUE(ini.ReadString(u"EXTERNAL DATAS"_s, u"GooglebooksURL"_s).contains(u"#DATAS"_s));
    EXPECT_TRUE(ini.ReadString(u"EXTERNAL DATAS"_s, u"SummaryZone"_s).contains(u"#DATAS"_s));
    EXPECT_EQ(ini.ReadString(u"SECURITY"_s, u"CipherKey"_s), u"813"_s);
}
