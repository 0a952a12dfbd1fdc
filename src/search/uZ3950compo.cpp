/*
 * Implements the search component. It reads a site's row from the profile table into its
 * connection fields, copies its settings out for workers, keeps the numbered log, and rewrites a
 * record's lines before copying. It hands list entries, imports and MARCXML output to helper
 * objects. TEntryBuilder and TRecordImport are built afresh for each call from references to the
 * component's notice, list and settings, and their callbacks raise the component's own events. The
 * constructor reads location codes and end-character rules from the program folder once.
 */
#include "search/uZ3950compo.h"

#include "platform/ClientDataSet.h"
#include "platform/Clock.h"
#include "platform/ProfileKey.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/nubUtils.h"
#include "search/DocumentService.h"
#include "search/EntryBuilder.h"
#include "search/MarcToXml.h"
#include "search/RecordImport.h"
#include "search/ScriptDriver.h"
#include "search/SearchRequest.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The bytes of a file of the program folder; empty when it cannot be read.
QByteArray readProgramFile(const QString &name)
{
    // The folder comes from program::Folder() and not from the working directory.
    QFile file(QDir(program::Folder()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Web-search sites: the format code "5", or the typed names.
bool isWebSearchFormat(const QString &format)
{
    // Trimmed and upper-cased first, so " sru " and "Json" both count.
    const QString f = rtl::UpperCase(rtl::Trim(format));
    return f == u"5"_s || f == u"SRU"_s || f == u"JSON"_s;
}

constexpr int kWebSearchFormat = 5;

} // namespace

quint8 TZ3950::FormatMarcOfProfile(const QString &format)
{
    const int code =
        isWebSearchFormat(format) ? kWebSearchFormat : rtl::StrToIntDef(rtl::Trim(format), 0);
    // Anything outside 0–255 or not a number gives 0: "300" and "x" both give 0, and "SRU" gives
    // 5.
    return (code >= 0 && code <= 255) ? quint8(code) : 0;
}

// ---------------------------------------------------------------------------
// Plain types

http::Proxy TProxy::ForHttp() const
{
    // NTLM only when it is chosen; any other setting sends Basic.
    return http::Proxy::FromSettings(
        URL, Port, UserName, Password,
        ProxyAuth == TProxyAuth::httpAuthNtlm ? http::ProxyAuth::Ntlm : http::ProxyAuth::Basic);
}

quint64 TEntrySerial::next()
{
    static std::atomic<quint64> last{0};
    // One counter for the whole program, starting at 1. The atomic add keeps each value unique
    // across threads.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TRecord::setTexts(const Texts &texts)
{
    m_texts.assign(texts);
}

void TRecord::Assign(const TRecord &OldRec)
{
    const quint8 nbDoc = NbDoc;
    const bool modified = Modified;
    *this = OldRec;
    // Copies the other record but keeps this one's NbDoc and Modified.
    NbDoc = nbDoc;
    Modified = modified;
}

// ---------------------------------------------------------------------------
// Lifecycle

TZ3950::TZ3950(QObject *AOwner)
    : Owner(AOwner)
    , Notice(std::make_unique<TVikNotice>())
{
    // Location names: "locationcodes.utf", else "locationcodes.txt", both
    // UTF-8 text.
    QByteArray codes = readProgramFile(u"locationcodes.utf"_s);
    // The ".txt" file is read only when the ".utf" one is missing or empty.
    if (codes.isEmpty())
        codes = readProgramFile(u"locationcodes.txt"_s);
    if (!codes.isEmpty()) {
        LocationCodes = rtl::SplitListText(rtl::DecodeText(codes, true));
        SortLines(LocationCodes, true);
    }

    // "end characters@tag|tag|...": the characters the record object strips
    // from the ends of the listed fields.
    const QByteArray zones = readProgramFile(u"ZonesToDeleteEndChars.txt"_s);
    if (!zones.isEmpty()) {
        // Text before the first "@" is the characters and the part after it the tags, split on
        // "|": "./@245|260" gives "./" with tags 245 and 260. Without "@", every line is a tag and
        // no characters are set.
        const QString text = rtl::ListText(rtl::SplitListText(rtl::DecodeText(zones, false)));
        const qsizetype at = text.indexOf(u'@');
        if (at >= 0) {
            Notice->EndCharsToDelete = text.left(at);
            Notice->ZonesToDeleteEndChar = rtl::SplitListText(
                rtl::Trim(rtl::StringReplace(text.mid(at + 1), u"|"_s, u"\r\n"_s)));
        } else {
            Notice->ZonesToDeleteEndChar = rtl::SplitListText(text);
        }
    }

    // The record object asks the document service for the titles of related
    // records through the search layer's look-up: it makes no network call.
    Notice->DocumentService().Title = documentservice::TitleLookup({});

    if (OnCreate)
        OnCreate(this);
}

TZ3950::~TZ3950()
{
    RecordsToDelete.clear();
    SRUMapping.clear();
    IndexFields.clear();
    LocationCodes.clear();
    LogMsg.clear();
    if (OnDestroy)
        OnDestroy(this);
    Notice->Clear();
    RecordList.Clear();
}

void TZ3950::Clear()
{
    SRUMapping.clear();
    RecordsToDelete.clear();
    RecordList.Clear();
    LogMsg.clear();
    SRUURL.clear();
    // Sorting is switched back on for the next list.
    RecordList.SetSorted(true);
    Notice->Clear();
    DeleteNonFilingChar = false;
    isSRU = false;
    ElementSetName = u"F"_s;
    ErrorMsg.clear();
    Password.clear();
    PreferredSyntax = u"USmarc"_s;
    RecordCount = 0;
    SetRecordCount = 0;
    // The terms, attributes, options and operators go back to none; the
    // kind of query, the scan and MaxRec stay.
    TSearchQuery query;
    query.QueryType = QueryType;
    query.Scan = Scan;
    query.MaxRec = MaxRec;
    // Assigning a fresh query over the base resets every query field at once. Only the three kept
    // values come back from the copy.
    static_cast<TSearchQuery &>(*this) = query;
    UserID.clear();
    TransliterationFiles.clear();
    TransformByScript = false;
    ScriptFileName.clear();
}

TSearchSettings TZ3950::SearchSettings() const
{
    TSearchSettings settings;
    // Each base part of the settings is sliced in from its own source: the query, the list
    // settings, the worker settings and the notice's holdings fields.
    static_cast<TSearchQuery &>(settings) = *this;
    static_cast<TListSettings &>(settings) = ListSettings();
    static_cast<TWorkerSettings &>(settings) = Settings();
    static_cast<THoldingsFields &>(settings) = Notice->HoldingsFields();
    return settings;
}

void TZ3950::SetSearchSettings(const TSearchSettings &settings)
{
    static_cast<TSearchQuery &>(*this) = settings;
    ListSettings() = settings;
    // Only the worker part of Settings() is overwritten, and its other fields stay.
    static_cast<TWorkerSettings &>(Settings()) = settings;
    Notice->HoldingsFields() = settings;
}

// ---------------------------------------------------------------------------
// Result list access

TRecord *TZ3950::GetRecord(int Index) const
{
    // Out of range gives null rather than an error.
    if (Index < 0 || Index >= RecordList.Count())
        return nullptr;
    return RecordList.Objects(Index);
}

bool TZ3950::DelRecord(int Index)
{
    if (Index < 0 || Index >= RecordList.Count())
        return false;
    RecordList.Delete(Index);
    return true;
}

void TZ3950::SetDuplicates(bool Value)
{
    AllowDuplicates = Value;
    RecordList.SetDuplicates(Value ? TRecordList::TDuplicates::dupAccept
                                   : TRecordList::TDuplicates::dupIgnore);
}

// ---------------------------------------------------------------------------
// Log and errors

void TZ3950::WriteLog(const QString &msg)
{
    // Lines are numbered from 1, so the third message reads "3", a TAB, the date, a TAB, the text;
    // the download window cuts the first two sections off.
    LogMsg.append(QString::number(LogMsg.size() + 1) + u'\t' + rtl::DateTimeToStr(Clock::now()) +
                  u'\t' + msg);
}

void TZ3950::SetException(const QString &ErrorMsg)
{
    this->ErrorMsg = ErrorMsg;
    // The message is stored before the handler runs, so OnError can read ErrorMsg.
    if (OnError)
        OnError(this);
}

// ---------------------------------------------------------------------------
// Site profile

QString TZ3950::ScriptFileOfProfile(const QString &fieldsToAdd, const QString &folder)
{
    return TScriptDriver::ScriptFileOfProfile(fieldsToAdd, folder);
}

TZ3950::TProfilePeek TZ3950::PeekProfile(const QString &S)
{
    TProfilePeek peek;
    TClientDataSet &table = *Notice->CfgTable();
    try {
        // The table is opened on first use, and only when it has a file name: a worker's copy has
        // none and keeps whatever state it was given.
        if (!table.Active() && !table.FileName().isEmpty())
            table.Open();
        if (!table.Active() || !table.FindField(u"HOSTNAME"_s))
            return peek;
        // The row is put back afterwards, so a peek does not move the table under other readers.
        const int row = table.RecNo();
        peek.Found = table.Locate(u"HOSTNAME"_s, QVariant(S), TClientDataSet::loCaseInsensitive);
        if (peek.Found && isWebSearchFormat(table.FieldText(u"FORMAT"_s))) {
            peek.isSRU = true;
            peek.SRUMapping = rtl::SplitListText(table.FieldText(u"VARIA_1"_s));
        }
        table.SetRecNo(row);
    } catch (const EDatabaseError &e) {
        WriteLog(u"File "_s + table.FileName() + u" : "_s + e.message());
        // After a database error, Found and isSRU are false again.
        peek = {};
    }
    return peek;
}

bool TZ3950::LoadFromProfile(const QString &S)
{
    TClientDataSet &table = *Notice->CfgTable();
    bool found = false;
    try {
        if (!table.Active() && !table.FileName().isEmpty())
            table.Open();
        // Locate makes the match the current row, and every FieldText below reads that row.
        found = table.Active() && table.FindField(u"HOSTNAME"_s) &&
                table.Locate(u"HOSTNAME"_s, QVariant(S), TClientDataSet::loCaseInsensitive);
    } catch (const EDatabaseError &e) {
        WriteLog(u"File "_s + table.FileName() + u" : "_s + e.message());
    }
    // When no row matches, the fields stay as they were, but OnProfileLoaded still fires.
    if (found) {
        HostName = S;
        isSRU = false;
        SRUURL.clear();
        SRUMapping.clear();
        // Nothing of the previous site may stay, whatever this row holds.
        Port = 3950;
        Database = u"DEFAULT"_s;
        UserID.clear();
        Password.clear();
        AccessToken.clear();

        Host = table.FieldText(u"z3950host"_s);
        IsAuthority = table.FieldText(u"XMLI1"_s) == u"1"_s;
        Charset = GetCharset();
        // Without a z3950host, the Z39.50 fields keep the reset values.
        if (!Host.isEmpty()) {
            const QString portText = table.FieldText(u"z3950port"_s);
            int port = 0;
            // The port must parse after trimming and lie in 1–65535. " 210 " gives 210, while "0"
            // or "abc" gives Port 0, a log line and OnError.
            if (rtl::TryStrToInt(rtl::Trim(portText), port) && port >= 1 && port <= 65535) {
                Port = port;
            } else {
                Port = 0;
                const QString message =
                    u"Site %1: the Z39.50 port \"%2\" is not a number from 1 to 65535."_s.arg(
                        S, portText);
                WriteLog(message);
                SetException(message);
            }
            Database = table.FieldText(u"z3950DB"_s);
            UserID = table.FieldText(u"z3950User"_s);
            Password = table.FieldText(u"z3950pwd"_s);
        }
        const QString format = table.FieldText(u"FORMAT"_s);
        const bool webSearch = isWebSearchFormat(format);
        if (webSearch) {
            SRUURL = table.FieldText(u"URL"_s);
            isSRU = true;
            SRUMapping = rtl::SplitListText(table.FieldText(u"VARIA_1"_s));
            // The configuration window enciphers the key with the row's own
            // name, which may differ in case from the name asked for.
            const QString rowName = table.FieldText(u"HOSTNAME"_s);
            // Only the first line that IsKeyLine accepts is used.
            for (const QString &line : rtl::SplitListText(table.FieldText(u"VARIA_3"_s))) {
                if (!profilekey::IsKeyLine(line))
                    continue;
                AccessToken = profilekey::AccessKey(profilekey::StoredValue(line), rowName);
                break;
            }
        }

        // The script. The original also wrote a line naming the default
        // script into the row; the table is only read here, as the search
        // workers share it.
        const QString fieldsToAdd = table.FieldText(u"FieldsToAdd"_s);
        ScriptFileName = ScriptFileOfProfile(fieldsToAdd, ConfigFolder());
        TransformByScript = !ScriptFileName.isEmpty();
        // The log line is written only when a script was asked for and none was taken.
        if (!TransformByScript && fieldsToAdd.contains(u"#SCRIPTFILE="_s))
            WriteLog(u"Site %1: the script is not used: only a file name of the form T_*.xml "
                     u"is taken, from the configuration folder."_s.arg(S));

        Notice->FormatMarc = FormatMarcOfProfile(format);
        PreferredSyntax = table.FieldText(u"z3950syntax"_s);
        // ProfileLoaded compares against this name without regard to case.
        fLoadedProfile = S;
    }
    if (OnProfileLoaded)
        OnProfileLoaded(this);
    return found;
}

bool TZ3950::ProfileLoaded(const QString &S) const
{
    return rtl::SameText(fLoadedProfile, S);
}

TCharset TZ3950::GetCharset() const
{
    static const QHash<QString, TCharset> names = {
        {u"UTF8"_s, TCharset::UTF8},
        {u"MARC8"_s, TCharset::MARC8},
        {u"MARC8s"_s, TCharset::MARC8s},
        {u"UTF8_NEGCHARSET"_s, TCharset::UTF8_NEGCHARSET},
        {u"NO_HYPHEN_UTF8"_s, TCharset::NO_HYPHEN_UTF8},
        {u"ISO646"_s, TCharset::ISO646},
        {u"ISO-8859-1"_s, TCharset::ISO88591},
        {u"ISO5426"_s, TCharset::ISO5426},
        {u"ANSI_UTF8"_s, TCharset::ANSI_UTF8},
        {u"ANSI_MARC8"_s, TCharset::ANSI_MARC8},
        {u"UTF8_MARC8"_s, TCharset::UTF8_MARC8},
        {u"ANSI"_s, TCharset::ANSI},
        {u"ADVANCEGREEK"_s, TCharset::ADVANCEGREEK},
        {u"JSON"_s, TCharset::JSON},
    };
    const TClientDataSet &table = *Notice->CfgTable();
    // An inactive or empty table, or a name missing from the map such as a lower-case "utf8",
    // gives UTF8, because the look-up is case-sensitive.
    if (!table.Active() || table.IsEmpty())
        return TCharset::UTF8;
    return names.value(table.FieldText(u"Z3950Charset"_s), TCharset::UTF8);
}

// ---------------------------------------------------------------------------
// Copy-time changes

QStringList TZ3950::TransformNotice(QStringList s1, bool parsed)
{
    // For formats 2 and 3 without a script, the MARC 21 rewrite runs, and its output has to be
    // parsed into the notice again.
    if ((Notice->FormatMarc == 2 || Notice->FormatMarc == 3) && !TransformByScript) {
        s1 = rtl::SplitListText(Notice->TransformMarc21(rtl::ListText(s1)));
        parsed = false;
    }
    if (!parsed)
        Notice->setTextMARC(s1);

    if (!SiteName.isEmpty() && !SiteCode.isEmpty()) {
        // The first line whose first three characters are SiteCode gets SiteName appended unless
        // it already holds it. Otherwise a new line, SiteCode, four blanks, "$a " and the name, is
        // added.
        const auto own = std::find_if(s1.begin(), s1.end(), [&](const QString &line) {
            return rtl::Copy(line, 1, 3) == SiteCode;
        });
        if (own == s1.end())
            s1.append(SiteCode + u"    $a "_s + SiteName);
        else if (!rtl::Contains(*own, SiteName))
            own->append(u' ' + SiteName);
    }

    // An empty record comes back before Transform.
    if (s1.isEmpty())
        return s1;
    Notice->Transform(HostName, s1);

    if (!SiteName.isEmpty() && SiteCode != u"000"_s && HostName != u"OVRA"_s) {
        for (QString &line : s1) {
            // Only the first line tagged 040 is changed, and only when it has no "$d OVRA" yet, so
            // copying twice does not add it twice.
            if (rtl::Copy(line, 1, 3) != u"040"_s)
                continue;
            if (!rtl::Contains(line, u"$d OVRA"_s))
                line.append(u" $d OVRA "_s + SiteName);
            break;
        }
    }

    // Empty lines left by the steps above are dropped, and 008 lines lose their surrounding
    // blanks.
    s1.removeIf([](const QString &line) { return line.isEmpty(); });
    for (QString &line : s1)
        if (rtl::Copy(line, 1, 3) == u"008"_s)
            line = rtl::Trim(line);

    if (Notice->title.startsWith(u'?')) {
        for (QString &line : s1) {
            if (rtl::Copy(line, 1, 3) != u"245"_s)
                continue;
            // Up to two "?" are removed from the first 245 line, so a line holding three keeps the
            // last one.
            for (int n = 0; n < 2; ++n) {
                const qsizetype q = line.indexOf(u'?');
                if (q >= 0)
                    line.remove(q, 1);
            }
            break;
        }
    }

    CleanMarcText(s1);

    // The macros are expanded last, so @BIBID@ takes the 001 of the cleaned lines.
    return rtl::SplitListText(ExpandRecordMacros(rtl::ListText(s1), s1));
}

QString TZ3950::ExpandRecordMacros(QString text, const QStringList &lines) const
{
    // A date macro without its closing "@" is left as it is rather than
    // expanded for ever.
    for (QString expanded = ExpandDateMacro(text); expanded != text;
         expanded = ExpandDateMacro(text))
        text = expanded;
    text = ReplaceAllChunked(text, u"@SITENAME@"_s, SiteName, 255);
    text = ReplaceAllChunked(text, u"@HOSTNAME@"_s, HostName, 255);
    const QString bibId = GetZoneValue(lines, u"001"_s).value;
    // Without a 001, @BIBID@ stays in the text.
    if (!bibId.isEmpty())
        text = ReplaceAllChunked(text, u"@BIBID@"_s, bibId, 255);
    return text;
}

QStringList TZ3950::ReplaceLocation(QStringList S)
{
    const QString itemZone = Notice->ItemZone;
    // Scans from the end and stops at the first tag lower than the item tag. This relies on the
    // lines being in tag order, so only the trailing run of tags at or above it is read.
    for (qsizetype i = S.size() - 1; i >= 0; --i) {
        QString &line = S[i];
        const QString tag = rtl::Copy(line, 1, 3);
        if (rtl::CompareStr(tag, itemZone) < 0)
            break;
        if (tag != itemZone)
            continue;
        const QString code = rtl::Trim(GetSubfield(line, Notice->ItemLocationSubfield));
        if (code.isEmpty())
            continue;
        const QString name = rtl::ValueOfName(Notice->LocationMapping, code);
        // The name is added as $7 only when the mapping knows the code and the line does not
        // already contain the name.
        if (!name.isEmpty() && !rtl::Contains(line, name))
            line.append(u" $7 "_s + name);
    }
    return S;
}

// ---------------------------------------------------------------------------
// Entries of the result list

TEntryBuilder TZ3950::entryBuilder()
{
    // The builder refers to the component's notice, list and settings. It is made for each call
    // and lives only for that statement.
    return TEntryBuilder({.notice = *Notice,
                          .list = RecordList,
                          .site = *this,
                          .order = *this,
                          .cfgFilePath = CfgFilePath,
                          .indexCharToDelete = IndexCharToDelete,
                          .locationCodes = LocationCodes,
                          .saveRecordsToFile = SaveRecordsToFile,
                          .maxFields = MaxNBZones,
                          .displaying =
                              [this] {
                                  if (OnDisplayRecord)
                                      OnDisplayRecord(this);
                              },
                          .loadProfile =
                              [this] {
                                  // Loads HostName's row only when another row, or none, is
                                  // loaded.
                                  if (!ProfileLoaded(HostName))
                                      LoadFromProfile(HostName);
                              }});
}

void TZ3950::AddRecordToDisplayList(const QString &raw_record, const QString &JSON,
                                    const QString &aLeader, int p)
{
    entryBuilder().AddRecordToDisplayList(raw_record, JSON, aLeader, p);
}

void TZ3950::AddRecordToDisplayList(QStringList lines, const QString &aLeader, int p, bool crLf,
                                    const QString &JSON)
{
    entryBuilder().AddRecordToDisplayList(std::move(lines), aLeader, p, crLf, JSON);
}

void TZ3950::DisplayRecord(int Index, const QString &res, bool KeepOriginal, bool Transform)
{
    entryBuilder().DisplayRecord(Index, res, KeepOriginal, Transform);
}

void TZ3950::DisplayRecord(int Index, QStringList lines, bool KeepOriginal)
{
    entryBuilder().DisplayRecord(Index, std::move(lines), KeepOriginal);
}

void TZ3950::AddRecordToList(const QString &aISBD, const QString &aMarc, const QString &aLeader,
                             bool update)
{
    entryBuilder().AddRecordToList(aISBD, aMarc, aLeader, update);
}

bool TZ3950::RecordFiltered(const QString &aMarc) const
{
    // A static test that needs only FilterZone, with no builder made.
    return TEntryBuilder::RecordFiltered(FilterZone, aMarc);
}

void TZ3950::SetSort(TRecord &rec)
{
    entryBuilder().SetSort(rec);
}

void TZ3950::LoadEntryRecord(const TRecord &rec)
{
    entryBuilder().LoadEntryRecord(rec);
}

void TZ3950::SetEntryKey(TRecord &rec)
{
    entryBuilder().SetEntryKey(rec);
}

void TZ3950::SortListAgain()
{
    entryBuilder().SortListAgain();
}

void TZ3950::GetSortZoneValues(const QString &aMarc, TRecord &rec) const
{
    TEntryBuilder::GetSortZoneValues(*this, aMarc, rec);
}

void TZ3950::ReplaceLocationNumber(TRecord &rec) const
{
    TEntryBuilder::ReplaceLocationNumber(LocationCodes, rec);
}

// ---------------------------------------------------------------------------
// Record imports

TRecordImport TZ3950::recordImport()
{
    // The import refers to the component the same way, with entries added through a fresh builder.
    return TRecordImport(
        {.notice = *Notice,
         .entries = entryBuilder(),
         .stop = StopImport,
         .charset = Charset,
         .deleteNonFilingChar = DeleteNonFilingChar,
         .recordCount = RecordCount,
         .recordsCounted =
             [this] {
                 if (OnGetRecordNumber)
                     OnGetRecordNumber(this);
             },
         .runScripts = [this](QString &text,
                              QString &leader) { TransformScript(text, leader, *this); },
         .hostName = HostName,
         .configFolder = [this] { return ConfigFolder(); },
         .xmlFailed =
             [this](const QString &message) {
                 SetException(message);
                 // An XML failure also sets Terminated, so the search that was reading stops.
                 Terminated = true;
             }});
}

void TZ3950::LoadFromXMLFile(const QByteArray &res, int Limit, bool Transform)
{
    recordImport().LoadFromXMLFile(res, Limit, Transform);
}

void TZ3950::LoadFromXMLFile(QIODevice &res, int Limit, bool Transform)
{
    recordImport().LoadFromXMLFile(res, Limit, Transform);
}

void TZ3950::LoadFromXMLFile(const QString &res, int Limit, bool Transform)
{
    recordImport().LoadFromXMLFile(res, Limit, Transform);
}

void TZ3950::LoadFromISO2709(const QString &S, int Limit, const TMarc_List &Marc_list,
                             bool Transform)
{
    recordImport().LoadFromISO2709(S, Limit, Marc_list, Transform);
}

void TZ3950::LoadFromISO2709WithNoCount(const QByteArray &res, quint32 Limit)
{
    recordImport().LoadFromISO2709WithNoCount(res, Limit);
}

QString TZ3950::ISO2709ToText(const QByteArray &res, quint32 Limit, int &count)
{
    return recordImport().ISO2709ToText(res, Limit, count);
}

QStringList TZ3950::ISO2709RecordLines(const QByteArray &record, QString &leader)
{
    return recordImport().ISO2709RecordLines(record, leader);
}

void TZ3950::LoadISO2709File(const QString &FileName, int Limit, QString &result, QStringList *sLog,
                             bool SortZone)
{
    recordImport().LoadISO2709File(FileName, Limit, result, sLog, SortZone);
}

QString TZ3950::XMLToMarc(const QString &res)
{
    return recordImport().XMLToMarc(res);
}

bool TZ3950::xmlToMarc(const QString &res, QStringList &lines)
{
    return recordImport().xmlToMarc(res, lines);
}

QString TZ3950::UniToMarc21(const QString &res)
{
    return recordImport().UniToMarc21(res);
}

void TZ3950::ISO646Decode(QString &res) const
{
    TRecordImport::ISO646Decode(MapISO646, res);
}

void TZ3950::SaveToUnicodeFile(const QString &aSource, const QString &aFileName) const
{
    TRecordImport::SaveToUnicodeFile(aSource, aFileName);
}

// ---------------------------------------------------------------------------
// MARCXML of records

namespace {

TMarcToXml marcToXmlOf(TZ3950 &z)
{
    // The log lambda refers to z, so the converter is used only within the calling statement.
    return TMarcToXml(z.IndexFields, [&z](const QString &line) { z.WriteLog(line); });
}

} // namespace

void TZ3950::MarcToXMLList(IXMLCursor &document, const QString &res, const QString &Leader, int Idx,
                           bool MarcHeader, bool aFormatISBN, bool isFOP)
{
    marcToXmlOf(*this).MarcToXMLList(document, res, Leader, Idx, MarcHeader, aFormatISBN, isFOP);
}

void TZ3950::MarcToXMLList(MarcXmlWriter &writer, const QString &res, const QString &Leader,
                           int Idx, bool aFormatISBN, bool isFOP)
{
    marcToXmlOf(*this).MarcToXMLList(writer, res, Leader, Idx, aFormatISBN, isFOP);
}
