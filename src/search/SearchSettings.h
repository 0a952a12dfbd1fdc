#pragma once

// The search component's values. They travel whole: a search's settings go
// from the main window's component to the multi-site runner, to each of its
// workers and on to the worker's own component as one value.

#include "record/HoldingsFields.h"
#include "search/AlignHeading.h"
#include "search/MappingTables.h"
#include "search/SearchEnums.h"
#include "search/SearchRequest.h"
#include "search/SettingsDefaults.h"

#include <QString>
#include <QStringList>

class IEmbeddedBrowser;

// The site a component searches, as LoadFromProfile sets it from the site's
// profile.
struct TSiteConnection
{
    // The library network's catalogue server, until a profile names another.
    static constexpr char16_t DefaultHost[] = u"localhost";

    QString HostName = QStringLiteral("OVRA");
    QString Host = QString::fromUtf16(DefaultHost);
    int Port = 3950;
    QString Database = QStringLiteral("DEFAULT");
    QString UserID;
    QString Password;
    QString PreferredSyntax = QStringLiteral("USmarc");
    QString ElementSetName;
    TCharset Charset = TCharset::UTF8;
    bool isSRU = false;
    QString SRUURL;
    QStringList SRUMapping; // use attribute "=" web-search index
    // The profile's deciphered API key. Never shown or logged.
    QString AccessToken;
    bool IsAuthority = false;
    bool TransformByScript = false;
    QString ScriptFileName;
};

// How received records become entries: the order of the list, the record
// filter and the zones of the short display.
struct TListSettings
{
    TSortType SortResult = TSortType::byAuthor;
    QString SortZone;
    QString SortCondition;
    QString SortCondition2;
    bool SortCallNumber = false;
    QString FilterZone;
    QString FilterLocation;
    TDisplayOptions DisplayOptions;
    bool operator==(const TListSettings &) const = default;
};

// The program's settings that a worker's component needs too.
struct TWorkerSettings
{
    bool DoubleLigature = false;
    IEmbeddedBrowser *Browser = nullptr; // not owned
    // Seconds without a byte from a catalogue, and seconds one exchange with
    // it (a connect, a search, a fetch, an HTTP request) may take in all,
    // before it is given up ("NetworkTimeout" and "NetworkDeadline" of the
    // user's settings).
    int NetworkTimeout = settingsdefaults::Integer(u"NetworkTimeout");
    int NetworkDeadline = settingsdefaults::Integer(u"NetworkDeadline");
    bool operator==(const TWorkerSettings &) const = default;
};

// What a multi-site search hands to every site: the query, the list
// settings, the program settings a worker's component needs and the record
// object's holdings field, each whole.
struct TSearchSettings : TSearchQuery, TListSettings, TWorkerSettings, THoldingsFields
{
    bool operator==(const TSearchSettings &) const = default;
};

// The program's settings that Initialize loads (ini file, the user's key,
// the configuration folder); the other parts of the program read them.
struct TProgramSettings : TWorkerSettings
{
    QString SiteName;
    QString SiteCode;
    // The address of the library's web catalogue.
    QString WebGatewayURL;
    QString LocalSite;
    QString AuthorityScanSite;
    QStringList SiteList;
    QStringList SiteListServer;
    QStringList Profiles; // sorted
    QString DefaultSearchFile;
    QString InifileName;
    QString HLVFileName;
    QString CfgFilePath;
    QString Marc21FileName;
    QString UniMarcFileName;
    QString InterMarcFileName;
    QString SubfieldsFileName;
    QString CountryCodesFileName;
    // The mapping tables, which Initialize opens; the conversions and the
    // record object read them through the pointers below, set once they
    // are open.
    TMappingTables MappingTables;
    TClientDataSet *UniMarcFile = nullptr;
    TClientDataSet *InterMarcFile = nullptr;
    TClientDataSet *SubfieldsFile = nullptr;
    QStringList MapISO646; // name=value lines of "ISO646Map.txt"
    bool UniToUsMarc = false;
    QString CfgURL;
    QString CfgURL2;
    bool CheckNewCfgFiles = false;
    int CopyDelay = settingsdefaults::Integer(u"CopyDelay"); // milliseconds
    // The folder that may hold FOP's "fop.xconf", and the FOP program.
    QString FopDirectory;
    QString FopProgram = settingsdefaults::Text(u"FopProgram");
    bool FopThroughPowershell = false;
    QString VericatDirectory;
    QString VericatFilesDirectory;
    // The validator; empty for VericatDirectory + "vericat.exe".
    QString VericatProgram;
    // Seconds a validator may run before it is ended as hanging.
    int VericatTimeout = settingsdefaults::Integer(u"VericatTimeout");
    bool ValidateOnCopy = false;
    bool ApplyFilterAfter = false;
    bool CheckGoogle = false;
    bool CheckAuthority = false;
    QString SystemNumberIndex;
    QString BibIDIndex;
    QString BibIDAuthIndex;
    bool SwissGermanSort = true;
    QStringList IndexFields;
    TAlignHeading AlignHeading;
    bool DeleteNonFilingChar = false;
    bool ShowIdxButton = false;
    QStringList HeadersValues;
    QString IndexCharToDelete;        // characters removed from sort keys
    QStringList TransliterationFiles; // duplicates ignored
};
