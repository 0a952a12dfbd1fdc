#pragma once

// The search component: everything one search needs (the current site
// profile, the query, the connection settings, the record object and the
// result list) and the program's settings, which it carries as properties.
//
// A component is used by one thread at a time: the main window's components
// on the GUI thread, each search worker's own on its worker thread. Events
// fire on the thread that runs the operation. Nothing here touches a window:
// what the main window hands in is plain values or the record model's
// interfaces.
//
// Parts that stand alone and that the component runs with its own values:
// the site-profile table (ProfileTable.h), the configuration download
// (ConfigFileDownload.h), the transformation scripts (ScriptDriver.h), the
// result list (uZ3950compo_recordlist.h, its entries in ResultEntry.h), the
// building of its entries (EntryBuilder.h), the record imports
// (RecordImport.h) and MARCXML of records (MarcToXml.h). The component's
// values are in SearchSettings.h; its own operations are in uZ3950compo.cpp
// (lifecycle, profile, log, copy-time changes, the runs of the parts) and the
// files named at their sections below.

#include "handover/WindowDriver.h"
#include "record/uVikNotice.h"
#include "search/ConfigFileDownload.h"
#include "search/FontDescription.h"
#include "search/InitializeSteps.h"
#include "search/ProxySettings.h"
#include "search/SearchEnums.h"
#include "search/SearchRequest.h"
#include "search/SearchSettings.h"
#include "search/UserSettingsKey.h"
#include "search/uZ3950compo_recordlist.h"
#include "search/zoom.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class IXMLCursor;
class MarcXmlWriter;
class QIODevice;
class QObject;
class TClientDataSet;
class TEntryBuilder;
class TIniFile;
class TMarc_List;
class TProfileTable;
class TRecordImport;
class TTransform;
class TZ3950;

// ---------------------------------------------------------------------------
// The component

using TNotifyEvent = std::function<void(TZ3950 *Sender)>;
using TSiteEvent = std::function<void(TZ3950 *Sender, const QString &Site)>;
using TCheckFilesEvent = std::function<void(TZ3950 *Sender, const QString &S, const int FileCount)>;

class TZ3950 : public TSiteConnection,
               public TSearchQuery,
               public TListSettings,
               public TProgramSettings
{
public:
    static constexpr const auto &UserSettingsKey = kUserSettingsKey; // UserSettingsKey.h

    explicit TZ3950(QObject *AOwner = nullptr);

    // The values the component holds: the site it searches, how its result
    // list is built, and the program's settings that Initialize loads.
    TSiteConnection &SiteConnection() { return *this; }
    const TSiteConnection &SiteConnection() const { return *this; }
    TListSettings &ListSettings() { return *this; }
    const TListSettings &ListSettings() const { return *this; }
    TProgramSettings &Settings() { return *this; }
    const TProgramSettings &Settings() const { return *this; }
    // Fires OnDestroy after the lists are freed; frees the entries.
    virtual ~TZ3950();
    TZ3950(const TZ3950 &) = delete;
    TZ3950 &operator=(const TZ3950 &) = delete;

    // --- component ---
    QObject *Owner = nullptr;
    QString Name;
    int Tag = 0;

    // The settings this component hands to the sites of a multi-site
    // search, and their taking over by a worker's component.
    TSearchSettings SearchSettings() const;
    void SetSearchSettings(const TSearchSettings &settings);

    // --- site profile (TSiteConnection) ---
    // The record object; its CfgTable is the site-profile table.
    std::unique_ptr<TVikNotice> Notice;
    // The YAZ binding.
    TZoom ZOOM;
    TProxy Proxy;

    // --- result list (and TListSettings) ---
    // One line per entry: its sort key, with the entry as the line's object.
    // Unsorted until the first Clear.
    TRecordList RecordList;
    // The entry of line Index; nullptr when Index is not a line of the list.
    virtual TRecord *GetRecord(int Index) const;
    TRecord *Records(int Index) const { return GetRecord(Index); }
    // Frees the entry of line Index and deletes the line; false (and nothing
    // deleted) when Index is not a line of the list.
    virtual bool DelRecord(int Index);
    int ActiveRecord = 0; // 1-based
    quint32 RecordCount = 0;
    quint32 SetRecordCount = 0;
    int MaxNBZones = 0;
    // Equal sort keys are all kept; written through SetDuplicates.
    bool AllowDuplicates = true;
    bool SaveRecordsToFile = false;
    QStringList LocationCodes;   // code=name, sorted, duplicates ignored
    QStringList RecordsToDelete; // sorted, duplicates ignored
    QStringList Caddy;           // duplicates ignored

    // --- status ---
    std::atomic<bool> Terminated = false;
    std::atomic<bool> StopImport = false;
    QString ErrorMsg;
    int ErrorCode = 0;
    QStringList LogMsg;
    bool Client = true;
    bool FirstLoad = true;
    bool Connected = false;
    bool GetOnlyRecordNumber = false;
    QString RecordID;
    QStringList NewFilesToDownload;
    bool CopyDone = false;

    // --- settings (TProgramSettings, loaded by Initialize) ---
    const TFontDescription &Font() const { return fFont; }
    void SetFont(const TFontDescription &value) { fFont = value; }
    // The same font as Font.
    const TFontDescription &EditorFont() const { return fFont; }
    void SetEditorFont(const TFontDescription &value) { fFont = value; }
    // The program file's full name.
    static QString ModuleName() { return TVikNotice::GetModuleName(); }

    // --- events ---
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnProfileLoaded;
    TNotifyEvent OnBeginSearch;
    TNotifyEvent OnGetRecordNumber;
    TNotifyEvent OnRenderRecord;
    TNotifyEvent OnEndSearch;
    TNotifyEvent OnError;
    TNotifyEvent OnDisplayRecord;
    TSiteEvent OnCheckFile;
    TSiteEvent OnDownloadFile;
    TCheckFilesEvent OnCheckfilesFromServer;
    // Each line the configuration download adds to its memo, as it is added.
    TSiteEvent OnMemoLine;

    // --- operations ---
    // Empties the result list and resets the query; keeps Host, Port,
    // Database, HostName, MaxRec and the sort and filter settings, and makes
    // the result list sorted.
    void Clear();

    // Makes the profile named S current (the name compared without regard to
    // case); false when the table has no such profile, and then nothing
    // changes. The connection fields are reset before the row's are read, so
    // that nothing of the previous site stays; a port that is not a number
    // from 1 to 65535 is reported (log and OnError) and leaves Port 0. The
    // profile table is only read. SRUURL keeps its "@KEY@": the web search
    // puts AccessToken in only when it makes the request. Fires
    // OnProfileLoaded in every case.
    bool LoadFromProfile(const QString &S);
    // What LoadFromProfile would find for the site named S, read without
    // loading it, so that a launch can be refused before anything changes:
    // whether the table holds the site, whether it is a web search and the
    // web search's lines "use attribute=index". The table is opened as
    // LoadFromProfile opens it; its current row stays.
    struct TProfilePeek
    {
        bool Found = false;
        bool isSRU = false;
        QStringList SRUMapping;
    };
    TProfilePeek PeekProfile(const QString &S);
    // Whether the profile named S (without regard to case) is the one the
    // last successful LoadFromProfile made current.
    bool ProfileLoaded(const QString &S) const;
    // TScriptDriver::ScriptFileOfProfile.
    static QString ScriptFileOfProfile(const QString &fieldsToAdd, const QString &folder);
    // The character set of the current profile row.
    TCharset GetCharset() const;
    // The record object's FormatMarc for a profile's FORMAT column: 5 for the
    // web searches ("5", "SRU", "JSON"), else the number, 0 when it is none.
    static quint8 FormatMarcOfProfile(const QString &format);

    void SetDuplicates(bool Value);

    // The copy-time changes of a taken-over record; returns the changed lines.
    // A UNIMARC or INTERMARC mapping table that cannot be read throws
    // EDatabaseError to the caller. parsed: the record object holds s1 read
    // already, and is not read again unless a change of the format does it.
    QStringList TransformNotice(QStringList s1, bool parsed = false);
    // The placeholders of a record's text: every "@DATE...@" (pass after
    // pass, until one changes nothing), "@SITENAME@" and "@HOSTNAME@", and
    // "@BIBID@" with the 001 value of lines when they hold one.
    QString ExpandRecordMacros(QString text, const QStringList &lines) const;
    // Names of the location codes of the item fields appended as "$7".
    QStringList ReplaceLocation(QStringList S);

    // --- transformation scripts (TScriptDriver, ScriptDriver.h) ---
    // Runs the scripts of Z's current profile on one record's MARC text, in
    // place, in Z's configuration folder (TScriptDriver::Run); a refused
    // record empties the MARC text of Z's record object. Ldr is read only.
    void TransformScript(QString &raw_data, QString &Ldr, TZ3950 &Z);
    static QStringList ScriptFilesOfProfile(const QString &fieldsToAdd, const QString &folder);
    // Those of the current profile row; none without a profile table.
    QStringList ProfileScriptFiles() const;
    // TScriptDriver::RunRows with the record object and configuration folder.
    bool RunScriptRows(TTransform &engine, TClientDataSet &script, QStringList &lines,
                       TRecord *leaderEntry, int *row = nullptr);

    // Appends a numbered, dated line to LogMsg.
    void WriteLog(const QString &msg);
    // Sets ErrorMsg and fires OnError.
    void SetException(const QString &ErrorMsg);

    // --- MARCXML of records (TMarcToXml, MarcToXml.h, with IndexFields and WriteLog) ---
    void MarcToXMLList(IXMLCursor &document, const QString &res, const QString &Leader, int Idx,
                       bool MarcHeader, bool aFormatISBN, bool isFOP);
    void MarcToXMLList(MarcXmlWriter &writer, const QString &res, const QString &Leader, int Idx,
                       bool aFormatISBN, bool isFOP);

    // --- result list entries (TEntryBuilder, EntryBuilder.h) ---
    // Each runs one on Notice, RecordList and the settings; it loads the profile.
    void AddRecordToDisplayList(const QString &raw_record, const QString &JSON,
                                const QString &aLeader, int p);
    void AddRecordToDisplayList(QStringList lines, const QString &aLeader, int p, bool crLf = false,
                                const QString &JSON = QString());
    void DisplayRecord(int Index, const QString &res, bool KeepOriginal, bool Transform);
    void DisplayRecord(int Index, QStringList lines, bool KeepOriginal);
    void AddRecordToList(const QString &aISBD, const QString &aMarc, const QString &aLeader,
                         bool update);
    bool RecordFiltered(const QString &aMarc) const; // with FilterZone
    void SetSort(TRecord &rec);
    void LoadEntryRecord(const TRecord &rec);
    void SetEntryKey(TRecord &rec);
    void SortListAgain();
    void GetSortZoneValues(const QString &aMarc, TRecord &rec) const;
    void ReplaceLocationNumber(TRecord &rec) const; // with LocationCodes

    // --- record import (TRecordImport, RecordImport.h) ---
    // Each runs one on Notice, the entries, StopImport, Charset, RecordCount
    // (OnGetRecordNumber), the profile's scripts, HostName and ConfigFolder; a
    // bad MARCXML record goes to SetException and sets Terminated.
    void LoadFromXMLFile(const QByteArray &res, int Limit, bool Transform);
    void LoadFromXMLFile(QIODevice &res, int Limit, bool Transform);
    void LoadFromXMLFile(const QString &res, int Limit, bool Transform);
    void LoadFromISO2709(const QString &S, int Limit, const TMarc_List &Marc_list, bool Transform);
    void LoadFromISO2709WithNoCount(const QByteArray &res, quint32 Limit);
    QString ISO2709ToText(const QByteArray &res, quint32 Limit, int &count);
    QStringList ISO2709RecordLines(const QByteArray &record, QString &leader);
    void LoadISO2709File(const QString &FileName, int Limit, QString &result, QStringList *sLog,
                         bool SortZone);
    QString XMLToMarc(const QString &res);
    bool xmlToMarc(const QString &res, QStringList &lines);
    QString UniToMarc21(const QString &res);
    void ISO646Decode(QString &res) const; // by MapISO646
    void SaveToUnicodeFile(const QString &aSource, const QString &aFileName) const;

    // --- the cataloguing client (uZ3950compo_handover.cpp) ---
    // The hand-over of handover/VirtuaBridge.h with the record object and
    // CopyDelay.
    WindowHandle GetWndExe();
    void WriteToVirtua(const QString &FileName);
    bool ReadFromVirtua();
    QString CheckVirtuaLanguage();

    // --- settings store (uZ3950compo_settings.cpp) ---

    std::shared_ptr<IInitializeSteps> InitializeSteps = EngineInitializeSteps();
    // Loads the settings: the ini file IniFile (the program's own ini when
    // empty), the user's registry key (written with the defaults when it is
    // missing; values a key of an older version lacks are added), the file
    // names of the configuration folder, which is always the program folder,
    // and with FirstLog the site-profile table. At the component's first
    // initialisation the configuration files are downloaded when the
    // settings ask for it.
    void Initialize(const QString &IniFile, bool FirstLog);
    // The configuration server's addresses of the ini's "URL" section
    // (CfgURL with its "/").
    void ReadConfigurationServers(const TIniFile &ini);
    // Writes the defaults of every setting into the user's key, creating it.
    void InitReg();
    static QString GetModuleName();
    // The program file's name with another extension.
    static QString GetIniFile(const QString &Extension);
    // Only the configuration folder and its file names, without ini file or
    // registry; true.
    bool WebInitialize();

    // --- site-profile table (TProfileTable, ProfileTable.h) ---
    // On the record object's CfgTable and CDSTemp, with HLVFileName and
    // CfgFilePath; Open fills Profiles, the rebuild TransliterationFiles, and
    // errors go to the log.
    void OpenCfgTable();                               // TProfileTable::Open
    void LoadCfgTable();                               // TProfileTable::Load
    void LoadRecordFromTable(const QString &FileName); // TProfileTable::LoadRecordFromFile
    void UpgradeCfgFile(const QString &FileName);      // TProfileTable::UpgradeFile

    // --- configuration-file download (TConfigFileDownload, ConfigFileDownload.h) ---
    // Each runs a TConfigFileDownload with CfgURL, CfgURL2, CfgFilePath, the
    // program's own ini and table names, DownloadHttp with Proxy and
    // DownloadDeadlineMs; its events fire with this component as sender, its
    // failures go to WriteLog, and SiteList, SiteListServer and RemoteTime
    // come back, however it ends.
    QDateTime RemoteTime;
    // Time-outs, trusted authorities, size cap; the proxy comes from Proxy.
    http::Options DownloadHttp;
    bool DownloadFilesFromServer(QStringList *Memo = nullptr);
    static constexpr int MaxDownloadFiles = TConfigFileDownload::MaxDownloadFiles;
    static constexpr int MaxNewSites = TConfigFileDownload::MaxNewSites;
    int DownloadDeadlineMs = 120000;
    // The deadline of the download that Initialize runs at start-up, which
    // the main window waits for.
    int StartupDownloadDeadlineMs = 10000;
    bool Downloadfile(const QString &aFile, QDateTime &LocalTime, QStringList *Memo);
    void AddMemoLine(QStringList *Memo, const QString &line);
    QString GetHTTPData(const QString &URL, bool GetLastModified);
    static QDateTime GetFileLastAccessTime(const QString &FileName);
    std::optional<QDateTime> GetLastModifiedInternetFileDate(const QString &URL);
    static bool IsSiteProfileFile(const QString &FileName);

    // --- Z39.50 search and scan (uZ3950compo_zoom.cpp) ---
    // The PQF query of the current terms, attributes, options and operators
    // (PqfQuery.h).
    QString BuildQueryString() const;
    // One search of the current profile on the calling thread: connects,
    // searches, fetches up to MaxRec records (all of them when MaxRec is
    // negative), decodes each to MARC text and adds it to the result list.
    // A failed connection, a search the server refuses and each record it
    // refuses are reported through ErrorMsg, ErrorCode and OnError; the
    // other records are kept. Setting Terminated from any thread ends the
    // search within a fraction of a second. OnBeginSearch and OnEndSearch
    // fire once each, whatever happens. Returns the connection's error code
    // after a failed connection, 0 with GetOnlyRecordNumber, else ErrorCode.
    int Search();
    // Scans the index of the current profile from QueryString (or from the
    // first term and attribute), MaxRec terms (20 when MaxRec is not
    // positive), each added to the result list as "term (occurrences)".
    // Returns the number of terms, or the connection's error code after a
    // failed connection.
    int ScanIndex();
    // The same scan on a connection that is open already (kept for several
    // scans and searches); ErrorMsg says why it failed.
    int ScanIndexOn(TZoom::Connection &c);
    // The options of a connection to the current profile's server: time-out,
    // login ("user", "password"), record syntax ("usmarc" when none is set),
    // element set "F", database, character-set negotiation, and piggyback
    // records that come back with each search answer.
    void SetConnectionOptions(TZoom::Connection &c, int piggyback);
    // The form in which the current profile's records are fetched
    // (TZoom::ResultSet::Record's type).
    QByteArray RecordForm() const;
    // One fetched record (bytes in RecordForm) as the lines of its MARC text,
    // decoded once and cleaned by the rules of the search; the leader goes
    // to leader when the record has one. ERecordCodecError for a raw record
    // that is not ISO 2709.
    QStringList DecodeFetchedRecord(const QByteArray &bytes, QString &leader);

    // The table file names and "ISO646Map.txt" of CfgFilePath (which ends
    // with "/", or is empty for the working folder).
    void SetConfigurationFileNames();
    // Where scripts, maps and index files are: CfgFilePath, or the program
    // folder when none is set.
    QString ConfigFolder() const;

private:
    TProfileTable profileTable();
    TConfigFileDownload configDownload();
    void takeDownloadState(const TConfigFileDownload &d);
    TEntryBuilder entryBuilder();
    TRecordImport recordImport();
    // Steps of Search for one record: its bytes to MARC text and leader, and
    // the character clean-up that follows. ERecordCodecError for a raw
    // record that is not ISO 2709.
    QStringList decodeRecord(const QByteArray &bytes, const QString &syntax, QString &leader);
    void finishRecord(QStringList &lines) const;

    TFontDescription fFont;
    // The profile the last successful LoadFromProfile made current.
    QString fLoadedProfile;
};
