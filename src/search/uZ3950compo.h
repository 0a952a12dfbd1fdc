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
// The operations are spread over several source files behind this header:
// uZ3950compo.cpp (lifecycle, profile, log, copy-time changes),
// uZ3950compo_results.cpp (entries of the result list),
// uZ3950compo_import.cpp (XML record texts and small conversions),
// uZ3950compo_iso2709.cpp (ISO 2709 records), uZ3950compo_marcxml.cpp
// (records as MARCXML), uZ3950compo_virtua.cpp (the hand-over to the
// cataloguing client) and the others named at their sections below.
//
// Enumerations keep their values for ever: they are saved as numbers.

#include "platform/HttpClient.h"
#include "platform/MessageError.h"
#include "platform/PackedTexts.h"
#include "platform/PlainFile.h"
#include "platform/WindowDriver.h"
#include "record/uVikNotice.h"
#include "search/SearchRequest.h"
#include "search/uZ3950compo_recordlist.h"
#include "search/uZ3950compo_transform.h"
#include "search/zoom.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class IXMLCursor;
class MarcXmlWriter;
class QIODevice;
class QObject;
class TClientDataSet;
class TIniFile;
class TMarc_List;
class TZ3950;
struct TFieldDef;

// ---------------------------------------------------------------------------
// Enumerations

// Character set of a site's records.
enum class TCharset : quint8 {
    UTF8,
    MARC8,
    MARC8s,
    UTF8_NEGCHARSET,
    NO_HYPHEN_UTF8,
    ISO646,
    ISO88591,
    ISO5426,
    UTF16,
    ANSI_UTF8,
    ANSI_MARC8,
    UTF8_MARC8,
    ANSI,
    ADVANCEGREEK,
    JSON,
};

// Zones of the short display of an entry.
enum class TZones : quint8 {
    oAdr,
    oAuthor,
    oCallNumber,
    oCollation,
    oCollection,
    oEd,
    oISBN,
    oItems,
    oNotes,
    oResponsability,
    oReview,
    oTitle,
};

// A set of TZones.
class TDisplayOptions
{
public:
    bool contains(TZones zone) const { return m_bits & bit(zone); }
    void insert(TZones zone) { m_bits |= bit(zone); }
    void remove(TZones zone) { m_bits &= ~bit(zone); }
    void clear() { m_bits = 0; }
    bool isEmpty() const { return m_bits == 0; }
    // Bit n stands for the zone of value n.
    quint32 bits() const { return m_bits; }
    void setBits(quint32 bits) { m_bits = bits; }
    bool operator==(const TDisplayOptions &) const = default;

private:
    static quint32 bit(TZones zone) { return quint32(1) << quint32(zone); }
    quint32 m_bits = 0;
};

// Order of the result list.
enum class TSortType : quint8 {
    byAuthor,
    byAuthorTitle,
    byTitle,
    ByZone,
    BySite,
    ByHits,
    ByYear,
    ByDocument,
};

enum class TProxyAuth : quint8 { httpAuthNone, httpAuthBasic, httpAuthNtlm };

// ---------------------------------------------------------------------------
// Plain types of the module

// The values of the ByZone order's sort field, at most MaxSortValues; empty
// in the other orders.
using TSortValues = QStringList;

// The name of one entry for its whole life, which no other entry of the run
// is ever given: what refers to an entry from outside its list (a node of
// the result tree, the basket) keeps it, never a position, which another
// entry takes when the list changes. A copy of an entry is another entry.
class TEntrySerial
{
public:
    TEntrySerial()
        : m_value(next())
    {}
    TEntrySerial(const TEntrySerial &)
        : m_value(next())
    {}
    TEntrySerial &operator=(const TEntrySerial &) { return *this; }
    quint64 value() const { return m_value; }

private:
    // From 1: 0 names no entry. Entries are made on every worker thread.
    static quint64 next();
    quint64 m_value;
};

// One entry of a result list, held by its line (and the basket's). A list
// holds hundreds of thousands: an entry's texts are kept in one compact block
// (read and written through the accessors named after them), its sort key as
// the text the list line shares, and the sort values only in the order that
// uses them.
class TRecord
{
public:
    static constexpr qsizetype MaxSortValues = 100;

    // An entry lives as long as its texts: both are cut from the same slabs.
    static void *operator new(size_t bytes) { return packedtexts::allocateObject(bytes); }
    static void operator delete(void *entry) { packedtexts::releaseObject(entry); }

    // The texts of an entry, in the order of the block.
    enum class Text : quint8 {
        BibID,    // field 001
        ISBD,     // short display
        MARC,     // MARC text, lines joined by CR LF
        JSON,     // the JSON text the record came from
        Server,   // the component's Host
        HostName, // the site
        CallNumber,
        CallNumberSort, // kept empty; copied by Assign
        CDU,            // kept empty; copied by Assign
        Author,         // the heading the list groups under
        Leader,
        Lang,
        Country,
        Year,
        Authors, // main-entry headings, one a line
        EditionPlace,
        Serie,
        ISBN,    // first 020 $a
        NbZones, // number of fields, at least 3 digits
    };
    static constexpr int TextCount = int(Text::NbZones) + 1;
    // Views of the texts to pack: they need live only until setTexts.
    using Texts = std::array<packedtexts::Source, TextCount>;

    int Index = 0;           // set by the web searches and imports
    quint8 NbDoc = 0;        // ByZone order: values found in the sort field
    quint8 PosTitleSort = 0; // nonfiling characters of the sort title
    quint8 Format = 0;       // the record object's FormatMarc
    bool Modified = false;
    bool visible = true;
    TSortValues SortValues; // ByZone order: the values of the sort field

    QString text(Text which) const { return m_texts.at(int(which)); }
    // A text asked about without decoding it whole (a field of a record of
    // megabytes); valid until the entry's texts change.
    packedtexts::StoredText stored(Text which) const { return m_texts.stored(int(which)); }
    void setText(Text which, QStringView value) { m_texts.set(int(which), value); }
    // Every text at once, indexed by Text: one allocation.
    void setTexts(const Texts &texts);
    // Memory the texts take, in bytes.
    qsizetype textBytes() const { return m_texts.byteSize(); }

    QString BibID() const { return text(Text::BibID); }
    QString ISBD() const { return text(Text::ISBD); }
    QString MARC() const { return text(Text::MARC); }
    QString JSON() const { return text(Text::JSON); }
    QString Server() const { return text(Text::Server); }
    QString HostName() const { return text(Text::HostName); }
    QString CallNumber() const { return text(Text::CallNumber); }
    QString CallNumberSort() const { return text(Text::CallNumberSort); }
    QString CDU() const { return text(Text::CDU); }
    QString Author() const { return text(Text::Author); }
    QString Leader() const { return text(Text::Leader); }
    QString Lang() const { return text(Text::Lang); }
    QString Country() const { return text(Text::Country); }
    QString Year() const { return text(Text::Year); }
    QString Authors() const { return text(Text::Authors); }
    QString EditionPlace() const { return text(Text::EditionPlace); }
    QString Serie() const { return text(Text::Serie); }
    QString ISBN() const { return text(Text::ISBN); }
    QString NbZones() const { return text(Text::NbZones); }
    // The sort key, also the list line.
    const QString &Sort() const { return m_sort; }
    quint64 Serial() const { return m_serial.value(); }
    // The record's fields, one a line (split as rtl::SplitListText splits
    // MARC()): each decoded from the compact form on its own, the whole
    // text never made. Views read the record so, not by splitting MARC().
    QStringList Lines() const { return stored(Text::MARC).lines(); }

    void setBibID(QStringView v) { setText(Text::BibID, v); }
    void setISBD(QStringView v) { setText(Text::ISBD, v); }
    void setMARC(QStringView v) { setText(Text::MARC, v); }
    // The lines become the record, each ended by CR LF (rtl::ListText's
    // text), packed without their join being made.
    void setLines(const QStringList &lines)
    {
        m_texts.set(int(Text::MARC), packedtexts::Source(lines, true));
    }
    void setJSON(QStringView v) { setText(Text::JSON, v); }
    void setServer(QStringView v) { setText(Text::Server, v); }
    void setHostName(QStringView v) { setText(Text::HostName, v); }
    void setCallNumber(QStringView v) { setText(Text::CallNumber, v); }
    void setAuthor(QStringView v) { setText(Text::Author, v); }
    void setLeader(QStringView v) { setText(Text::Leader, v); }
    void setLang(QStringView v) { setText(Text::Lang, v); }
    void setCountry(QStringView v) { setText(Text::Country, v); }
    void setYear(QStringView v) { setText(Text::Year, v); }
    void setAuthors(QStringView v) { setText(Text::Authors, v); }
    void setEditionPlace(QStringView v) { setText(Text::EditionPlace, v); }
    void setSerie(QStringView v) { setText(Text::Serie, v); }
    void setISBN(QStringView v) { setText(Text::ISBN, v); }
    void setNbZones(QStringView v) { setText(Text::NbZones, v); }
    void setSort(const QString &v) { m_sort = v; }

    // Copies every field but NbDoc and Modified.
    void Assign(const TRecord &OldRec);

private:
    PackedTexts<TextCount> m_texts;
    QString m_sort;
    TEntrySerial m_serial;
};
static_assert(alignof(TRecord) <= alignof(void *), "entries are cut aligned as a pointer");

// Heading alignment against an authority site.
class TAlignHeading
{
public:
    bool Active = false;
    QString Site;
    QString Attribute;
    QString Tags;
};

class TProxy
{
public:
    QString URL;
    QString Port;
    QString UserName;
    QString Password;
    QString ProxyConnection;
    TProxyAuth ProxyAuth = TProxyAuth::httpAuthNone;

    // The proxy as the HTTP layer takes it: none when the host is empty or
    // the port is "0", empty or not a port number.
    http::Proxy ForHttp() const;
    // The ini's [PROXY] section, the password deciphered; an authentication
    // the section does not name leaves ProxyAuth as it was.
    void Read(const TIniFile &ini);
};

// The one font of the component, as the settings store it; the GUI makes a
// QFont of it.
struct TFontDescription
{
    QString Name = QStringLiteral("Arial Unicode MS");
    int Size = 8;
    int Charset = 0; // the Windows character-set number of the setting
    bool operator==(const TFontDescription &) const = default;
};

// The main window's embedded browser, handed from the runner to the workers'
// components; the engine only passes it on.
class IEmbeddedBrowser
{
public:
    virtual ~IEmbeddedBrowser() = default;
};

// Steps of Initialize that other parts of the engine carry out: the
// configuration-file download and the question to the cataloguing client.
// A component without one skips them.
class IInitializeSteps
{
public:
    virtual ~IInitializeSteps() = default;
    // Fetches the missing and newer configuration files of the server at
    // CfgURL (or CfgURL2) into CfgFilePath. What it throws, Initialize logs
    // as the download's failure.
    virtual void DownloadFilesFromServer(TZ3950 &Z3950) = 0;
    // The client's interface language ("" when unknown), after setting the
    // record object's key sequences and window titles by it.
    virtual QString CheckVirtuaLanguage(TZ3950 &Z3950) = 0;
};

// The engine's own steps of Initialize: the component's configuration
// download (DownloadFilesFromServer without a memo) and its question to the
// cataloguing client (CheckVirtuaLanguage). (uZ3950compo_download.cpp)
std::shared_ptr<IInitializeSteps> EngineInitializeSteps();

// A configuration server's answer that could not be had.
class EHTTPError : public EMessageError
{
public:
    using EMessageError::EMessageError;
};

// ---------------------------------------------------------------------------
// The component's values. They travel whole: a search's settings go from the
// main window's component to the multi-site runner, to each of its workers
// and on to the worker's own component as one value.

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

// What a multi-site search hands to every site: the query, the list
// settings and the few program settings a worker's component needs.
struct TSearchSettings : TSearchQuery, TListSettings
{
    bool DoubleLigature = false;
    IEmbeddedBrowser *Browser = nullptr; // not owned
    // Seconds without a byte from a catalogue, and seconds one exchange with
    // it (a connect, a search, a fetch, an HTTP request) may take in all,
    // before it is given up.
    int NetworkTimeout = 30;
    int NetworkDeadline = 120;
    // The record object's holdings field and its subfields.
    QString ItemZone;
    QString ItemLocationSubfield;
    QString ItemBarcodeSubfield;
    bool operator==(const TSearchSettings &) const = default;
};

// The program's settings that Initialize loads (ini file, the user's key,
// the configuration folder); the other parts of the program read them.
struct TProgramSettings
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
    // Mapping tables of the configuration window, not owned.
    TClientDataSet *UniMarcFile = nullptr;
    TClientDataSet *InterMarcFile = nullptr;
    TClientDataSet *SubfieldsFile = nullptr;
    QStringList MapISO646; // name=value lines of "ISO646Map.txt"
    bool UniToUsMarc = false;
    QString CfgURL;
    QString CfgURL2;
    bool CheckNewCfgFiles = false;
    int CopyDelay = 200; // milliseconds
    // The folder that may hold FOP's "fop.xconf", and the FOP program.
    QString FopDirectory;
    QString FopProgram = QStringLiteral("/usr/bin/fop");
    bool FopThroughPowershell = false;
    QString VericatDirectory;
    QString VericatFilesDirectory;
    // The validator; empty for VericatDirectory + "vericat.exe".
    QString VericatProgram;
    // Seconds a validator may run before it is ended as hanging.
    int VericatTimeout = 120;
    // As in TSearchSettings: "NetworkTimeout" and "NetworkDeadline" of the
    // user's settings.
    int NetworkTimeout = 30;
    int NetworkDeadline = 120;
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
    bool DoubleLigature = false;
    bool DeleteNonFilingChar = false;
    bool ShowIdxButton = false;
    QStringList HeadersValues;
    QString IndexCharToDelete;           // characters removed from sort keys
    IEmbeddedBrowser *Browser = nullptr; // not owned
    QStringList TransliterationFiles;    // duplicates ignored
};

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
    // The user's settings key.
    static constexpr char16_t UserSettingsKey[] = u"\\Software\\Brelum\\halvik4";

    explicit TZ3950(QObject *AOwner = nullptr);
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
    // The script a profile's "FieldsToAdd" text names: the rest of the first
    // line after "#SCRIPTFILE=", reduced to its file name, which must be of
    // the form "T_*.xml", in folder. Empty when there is none or the name is
    // refused.
    static QString ScriptFileOfProfile(const QString &fieldsToAdd, const QString &folder);
    // The character set of the current profile row.
    TCharset GetCharset() const;
    // The record object's FormatMarc for a profile's FORMAT column: 5 for the
    // web searches ("5", "SRU", "JSON"), else the number, 0 when it is none.
    static quint8 FormatMarcOfProfile(const QString &format);

    void SetDuplicates(bool Value);

    // The copy-time changes of a taken-over record; returns the changed lines.
    // A UNIMARC or INTERMARC mapping table that cannot be read throws
    // EDatabaseError to the caller.
    QStringList TransformNotice(QStringList s1);
    // The placeholders of a record's text: every "@DATE...@" (pass after
    // pass, until one changes nothing), "@SITENAME@" and "@HOSTNAME@", and
    // "@BIBID@" with the 001 value of lines when they hold one.
    QString ExpandRecordMacros(QString text, const QStringList &lines) const;
    // Names of the location codes of the item fields appended as "$7".
    QStringList ReplaceLocation(QStringList S);

    // Runs the transformation scripts that Z's current profile names (each
    // "#SCRIPTFILE=" line of its "FieldsToAdd", a T_*.xml file of Z's
    // configuration folder) on one record's MARC text, in place. A refused record empties
    // the MARC text of Z's record object. Ldr is read, not changed.
    // (uZ3950compo_transform.cpp)
    void TransformScript(QString &raw_data, QString &Ldr, TZ3950 &Z);
    // The script files of every "#SCRIPTFILE" line of a "FieldsToAdd" text,
    // in order (an empty name where ScriptFileOfProfile refuses one).
    static QStringList ScriptFilesOfProfile(const QString &fieldsToAdd, const QString &folder);
    // Those of the current profile row; none without a profile table.
    QStringList ProfileScriptFiles() const;
    // Runs the rows of an open script over one record's lines (no leader
    // line), the lines sorted between two rows. With leaderEntry, "LD" rows
    // change its leader and it takes the engine's leader after each row;
    // without, "LD" rows are skipped. False when a row refused the record
    // (the lines are then those before that row). Errors of a row reach the
    // caller, the lines as the rows before it left them; a row's text past
    // the engine's text bound, taken from lines (TTransform::StartRecord),
    // is such an error. row counts the rows begun.
    bool RunScriptRows(TTransform &engine, TClientDataSet &script, QStringList &lines,
                       TRecord *leaderEntry, int *row = nullptr);

    // Appends a numbered, dated line to LogMsg.
    void WriteLog(const QString &msg);
    // Sets ErrorMsg and fires OnError.
    void SetException(const QString &ErrorMsg);

    // --- MARCXML of records (uZ3950compo_marcxml.cpp) ---

    // Appends the record res (MARC text, one field a line) as a MARCXML
    // "record" element below the element document stands on (as the
    // document's element of an empty cursor; nowhere on a cursor on no
    // node). Leader, when not empty, gives a "leader" element, Idx, when not
    // 0, a "recno" element; MarcHeader puts "marc:" before the names and
    // declares that prefix on the cursor's element unless it is in force
    // there; aFormatISBN hyphenates ISBNs with a right check character;
    // isFOP prepares the record for a printed catalogue (IndexFields, sort
    // subfields, lines sorted). Values keep the blank that stood before the
    // next subfield mark. Errors are shown ("XML error with : " and the
    // record's first line); characters XML cannot hold are left out and
    // logged.
    void MarcToXMLList(IXMLCursor &document, const QString &res, const QString &Leader, int Idx,
                       bool MarcHeader, bool aFormatISBN, bool isFOP);
    // The same record element written by writer, whose prefix takes the
    // place of MarcHeader: an export that only saves MARCXML writes its file
    // record by record. A file that does not take the text throws
    // ERecordCodecError to the caller.
    void MarcToXMLList(MarcXmlWriter &writer, const QString &res, const QString &Leader, int Idx,
                       bool aFormatISBN, bool isFOP);

    // --- result list entries (uZ3950compo_results.cpp) ---

    // Adds one received record (MARC text, optionally led by a leader line).
    void AddRecordToDisplayList(const QString &raw_record, const QString &JSON,
                                const QString &aLeader, int p);
    // The same for the lines of a record's text whose line ends were LFs,
    // without a JSON text, as a search decodes them.
    void AddRecordToDisplayList(QStringList lines, const QString &aLeader, int p);
    // Cleans, converts and shows one MARC text and adds its entry.
    void DisplayRecord(int Index, const QString &res, bool KeepOriginal, bool Transform);
    // The same for a record's lines (which hold no line end), as a reader
    // that builds lines has them.
    void DisplayRecord(int Index, QStringList lines, bool KeepOriginal);
    // Builds an entry from a display line and a MARC text (the record object
    // holds the record already) and inserts it.
    void AddRecordToList(const QString &aISBD, const QString &aMarc, const QString &aLeader,
                         bool update);
    // True when the record passes FilterZone.
    bool RecordFiltered(const QString &aMarc) const;
    // The entry's sort key.
    void SetSort(TRecord &rec);
    // The record object holds an entry's record: its leader, JSON text and
    // MARC lines, its descriptive fields loaded.
    void LoadEntryRecord(const TRecord &rec);
    // The entry's group heading and sort key under the current order, as the
    // entry would get them if it were added now (in the zone order, those of
    // its first value). The record object is left holding the entry's record.
    void SetEntryKey(TRecord &rec);
    // Every entry keyed again (SetEntryKey, each with its own site) and the
    // list put in the new order; entries of equal keys keep their order.
    void SortListAgain();
    // The entry's values of the ByZone order's sort field.
    void GetSortZoneValues(const QString &aMarc, TRecord &rec) const;
    // Location codes of an entry's display replaced by their names.
    void ReplaceLocationNumber(TRecord &rec) const;

    // --- record import (uZ3950compo_import.cpp, uZ3950compo_iso2709.cpp) ---
    //
    // The imports run on the thread that owns the component; on the
    // application's thread they let the event loop run between records, so
    // that a cancel button can set StopImport. A record that fails is
    // reported and the others are imported: the errors go to a file of the
    // program folder, which a message names.

    // Imports the records of a MARCXML collection or record, an OAI-PMH
    // ListRecords answer or an SRU searchRetrieve answer, with or without
    // namespace prefixes; each record becomes an entry through DisplayRecord.
    // The records are read as a stream: besides the entries, one record and
    // a piece of the input are held at a time. The bytes are decoded once:
    // by their byte-order mark, else by the encoding their declaration
    // names, else as UTF-8 (as ANSI when they are not UTF-8). RecordCount
    // becomes the number of records read, and OnGetRecordNumber fires, once
    // they are read. A fault of the document ends the import after the
    // records before it, with a message. Limit 0 is 1,000,000 records.
    // Transform is not used.
    void LoadFromXMLFile(const QByteArray &res, int Limit, bool Transform);
    // The same for bytes read from a device as the import goes (an open
    // file, which messages then name), from its start.
    void LoadFromXMLFile(QIODevice &res, int Limit, bool Transform);
    // The same for a text decoded already (a memo's).
    void LoadFromXMLFile(const QString &res, int Limit, bool Transform);
    // Imports records 1 to Limit - 1 of an indexed ISO 2709 file (Limit 0:
    // every record, up to the 1,000,000th), each read by the record model's
    // decoder and its field data decoded by Charset; Transform runs the
    // profile's scripts on each record. S is not used.
    void LoadFromISO2709(const QString &S, int Limit, const TMarc_List &Marc_list, bool Transform);
    // Imports at most Limit records (0: 100,000) of ISO 2709 bytes; a record
    // ends with its record end, and what follows the last one is left out. A
    // MARC-8 record that cannot be decoded ends the import.
    void LoadFromISO2709WithNoCount(const QByteArray &res, quint32 Limit);
    // The records of ISO 2709 bytes as MARC text for reading, decoded as
    // the imports decode them (by Charset) and composed to normalisation
    // form C: each record "LDR " + its leader, then its lines, CR LF after
    // each. At most Limit records (0: all); count receives their number. A
    // record that cannot be read is left out and reported as the imports
    // report theirs.
    QString ISO2709ToText(const QByteArray &res, quint32 Limit, int &count);
    // Reads an ISO 2709 file whole into the result list (Limit 0: 1,000,000
    // records); result gets the records' MARC texts, separated by an empty
    // line. With SortZone each record's lines are sorted; sLog, when given,
    // gets each record whose first line is not a 001.
    void LoadISO2709File(const QString &FileName, int Limit, QString &result, QStringList *sLog,
                         bool SortZone);
    // The MARC text of one MARCXML record (the document element, or the first
    // record inside it), a line each ending with LF; the leader goes to the
    // record object. A text that does not begin with "<" comes back as it is.
    QString XMLToMarc(const QString &res);
    // The same as lines (they hold no line end); false, and no lines, for a
    // text that does not begin with "<".
    bool xmlToMarc(const QString &res, QStringList &lines);
    // INTERMARC text converted by the tag map "InterMarcMarc21.txt" of the
    // configuration folder; unchanged when there is no map.
    QString UniToMarc21(const QString &res);
    // Replaces, pair by pair, every name of MapISO646 by its value.
    void ISO646Decode(QString &res) const;
    // Writes the text as UTF-16 little-endian with its byte-order mark,
    // replacing the file; a failure is shown and leaves an old file as it was.
    void SaveToUnicodeFile(const QString &aSource, const QString &aFileName) const;

    // --- the cataloguing client (uZ3950compo_virtua.cpp) ---
    // It is driven like a user would, through the installed WindowDriver, on
    // the GUI thread. Every pause keeps the event loop running (the clipboard
    // it pastes is served by this program), and before every burst of keys
    // and every paste the client must be the active program; otherwise the
    // hand-over stops with a message and nothing more is sent.

    // The client's main window: the top-level window titled "virtua", else
    // one of class "TVirtuaMainForm"; 0, with the message "Virtua window not
    // found", when there is neither.
    WindowHandle GetWndExe();
    // Makes the client open the record file: Alt with the first letter of
    // the record object's VirtuaKeyCodes, then the others, CopyDelay ms
    // apart; then Ctrl+V of the file name, which the caller has put on the
    // clipboard in the form the client reads (wine::WindowsPath), and Enter.
    void WriteToVirtua(const QString &FileName);
    // Makes the client save its current record under the name the caller
    // has put on the clipboard (VirtuaKeyCodesImport in the editor window,
    // Ctrl+V, Enter). False when the client or its sequence is missing or
    // not every key could be sent; the client itself never answers.
    bool ReadFromVirtua();
    // The client's language from its registry key (the Wine prefix's user
    // registry); when there is one, the record object's key sequences and
    // editor window titles are set for it. Returns "" when there is none.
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

    // --- site-profile table (uZ3950compo_cfgtable.cpp) ---

    // Opens the record object's profile table from HLVFileName (made from the
    // template "emptytable_unicode.xml" of the program folder when missing),
    // orders it by HOSTNAME without regard to case, rebuilds it with
    // LoadCfgTable and fills Profiles. Errors go to the log.
    void OpenCfgTable();
    // Rebuilds the table from the files "cfg*.xml" of CfgFilePath (in name
    // order; nothing changes when there is none), saves it to HLVFileName and
    // adds the "*.trl" files to TransliterationFiles. One file's error is
    // logged and the next file follows.
    void LoadCfgTable();
    // Appends the first row of one per-site file (read through the record
    // object's CDSTemp) unless the table has a row of exactly that name; a
    // file that cannot be read with the profile columns is reported and
    // upgraded, and left out until the next rebuild.
    void LoadRecordFromTable(const QString &FileName);
    // Rewrites a per-site file with the template's columns, each taken from
    // the column of the same name.
    void UpgradeCfgFile(const QString &FileName);

    // --- configuration-file download (uZ3950compo_download.cpp) ---

    // The server's Last-Modified date of the file checked last (UTC);
    // invalid when the server gave none.
    QDateTime RemoteTime;
    // How the download's requests go out: time-outs, trusted authorities,
    // size cap. The proxy comes from Proxy at each request.
    http::Options DownloadHttp;
    // Checks the files that "filelist.txt" of the configuration server
    // (CfgURL, else CfgURL2) lists and fetches each missing or newer one into
    // CfgFilePath; a new site profile adds its site to the user's "Sites" and
    // is announced. Only plain file names of the configuration kinds are
    // taken, never the program's own ini or profile table. One file's failure
    // is logged and the others are still checked; a list that neither
    // address gives is reported through the message sink. Memo, when given,
    // receives a header and a line of dates for each file checked. True when
    // the last file tried was fetched.
    // What a server lists is bounded: at most MaxDownloadFiles files are
    // checked and MaxNewSites new sites taken per download, and the whole
    // download ends after DownloadDeadlineMs; what is left waits for the
    // next download. The new sites are announced in one message, together
    // with what was left.
    bool DownloadFilesFromServer(QStringList *Memo = nullptr);
    static constexpr int MaxDownloadFiles = 500;
    static constexpr int MaxNewSites = 50;
    int DownloadDeadlineMs = 120000;
    // The deadline of the download that Initialize runs at start-up, which
    // the main window waits for.
    int StartupDownloadDeadlineMs = 10000;
    // Checks one file against LocalTime (invalid when there is no local
    // copy) and fetches it when the server's copy is newer, or when there is
    // no local copy; a copy without a server date is never replaced. CfgURL2
    // is tried when CfgURL fails. The file is replaced whole or not at all;
    // a name that is not a plain file name is refused.
    // LocalTime comes back in UTC. True when the file was fetched.
    bool Downloadfile(const QString &aFile, QDateTime &LocalTime, QStringList *Memo);
    // Adds a line to the download's memo, when there is one, and tells
    // OnMemoLine.
    void AddMemoLine(QStringList *Memo, const QString &line);
    // The text of one address (decoded as the answer says); with
    // GetLastModified a HEAD request first sets RemoteTime. Throws
    // EHTTPError when the server cannot be reached or refuses.
    QString GetHTTPData(const QString &URL, bool GetLastModified);
    // The file's last-access date in local time, to two seconds; invalid when
    // the file does not exist.
    static QDateTime GetFileLastAccessTime(const QString &FileName);
    // The Last-Modified date the address answers (invalid when it gives
    // none); nothing when it cannot be reached.
    std::optional<QDateTime> GetLastModifiedInternetFileDate(const QString &URL);
    // A per-site profile file: "cfg" + site + ".xml", without regard to case.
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
    // Steps of Search for one record: its bytes to MARC text and leader, and
    // the character clean-up that follows. ERecordCodecError for a raw
    // record that is not ISO 2709.
    QStringList decodeRecord(const QByteArray &bytes, const QString &syntax, QString &leader);
    void finishRecord(QStringList &lines) const;
    // UniToMarc21 of the lines, in place; false, and the lines as they were,
    // when there is no map.
    bool uniToMarc21(QStringList &lines);

    TFontDescription fFont;
    // The profile the last successful LoadFromProfile made current.
    QString fLoadedProfile;
    // The road of a received record to its entry (uZ3950compo_results.cpp):
    // DisplayRecord of the lines of a text whose double LFs are single
    // already; `empty` tells that the text was empty. `clean`: the lines need
    // no clean-up, split from a text found to hold neither a thorn nor a
    // character from U+0300 on.
    void displayLines(int Index, QStringList lines, bool empty, bool KeepOriginal, bool clean);
    // The record object cleared for a received record, given its JSON text
    // and its leader (an empty one keeps the leader it has).
    void receiveRecord(const QString &JSON, const QString &aLeader);
    // AddRecordToList with the record's lines after the UNIMARC or INTERMARC
    // conversion, which the entry's fields and keys are read from, and the
    // record's JSON text at hand. The entry's MARC text is given in its form
    // already (CR LF line ends, see crLfText); the texts may be lines, packed
    // without their join.
    void addEntry(const QString &aISBD, const packedtexts::Source &aMarc, const QStringList &marc,
                  const QString &aLeader, const packedtexts::Source &json);
    // Sets rec's sort key (SetSort) from the entry's lines, its author (in
    // and out) and field count, and returns the sort title it was made of:
    // a view of marc's lines, or of changedTitle when it had to be changed.
    // The key takes no more memory than its text: the entry keeps it.
    QStringView sortKeyOf(TRecord &rec, QString &author, QStringView nbZones,
                          const QStringList &marc, QString &changedTitle);
    // The record object's main-entry headings (100, 110, 111, 130), without
    // subfield codes, $0 and a final full stop: one a line (CR LF), written
    // once, and the size of the first.
    struct Headings
    {
        QString lines;
        qsizetype firstSize = 0;
        QStringView first() const { return QStringView(lines).first(firstSize); }
    };
    Headings mainHeadings() const;
    // The heading an entry is grouped under: the site in the site order, else
    // the record object's first main-entry author, else firstHeading.
    QString groupHeading(QStringView firstHeading) const;
    // The heading and key of an entry for one value of the zone order's field.
    void setZoneKey(TRecord &target, const QString &value, const QString &author,
                    QStringView title) const;
    void sortZoneValues(const QStringList &marc, TRecord &rec) const;
    bool recordFiltered(const QStringList &marc) const;
};

// The 46 columns of a site profile, in their order.
QList<TFieldDef> ProfileTableFields();
// The profile table's index by site name.
QString ProfileIndexName();
// Who may read a profile table's file (the whole table or one site's file,
// saved here or downloaded): its owner only when a row holds a secret (a
// Z39.50 password, an API key).
plainfile::Access ProfileAccess(const TClientDataSet &table);
// Saves a profile table with that access, whole or not at all. Throws
// EDatabaseError when it cannot be written.
void SaveProfileTable(TClientDataSet &table, const QString &fileName);
// Sets every column of the target's row being edited from the source's
// current row's column of the same name; columns the source lacks stay empty.
void CopyProfileRow(const TClientDataSet &source, TClientDataSet &target);
