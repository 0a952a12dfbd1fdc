// The web searches: SRU with paging, GND and IdRef authorities, the JSON
// search service; the delivery endpoints and the single fetch.

#include "uZ3950compo_sru.h"

#include "platform/ClientDataSet.h"
#include "platform/JsonPathReader.h"
#include "platform/LocalHost.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/ProfileKey.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/mirtXMLCursor.h"
#include "record/nubUtils.h"
#include "record/uVikNotice_json.h"
#include "search/DocumentService.h"
#include "uZ3950compo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// Searches web catalogues for a TZ3950 component and turns their answers into MARC lines for its
// display list. SearchSRUMain chooses the path from the component's preferred syntax and host
// name: JSON search, IdRef, GND authorities or plain SRU XML. It fires OnGetRecord whether the
// search returns or throws. SearchSRUXML pages by rewriting startRecord in URL and hands each
// answer to LoadRec. LoadRec parses the records and counts them in m_recordsRead and m_newRecords,
// with m_seen holding hashes of records already met; SearchSRUXML uses those counters to decide
// when to stop. Every request is built through requestOptions and withKey, which put the site's
// key only into the address sent, while Masked hides keys in everything kept, shown or saved.
// LoadURLs reads a site's delivery endpoints and key from the configuration table.
const QByteArray kUserAgent(http::BrowserUserAgent);
// The host-title look-up of the JSON search presents itself as another browser.
const QByteArray kTitleUserAgent = QByteArrayLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/107.0.0.0 Safari/537.36 Edg/107.0.1418.35");

const QString kCRLF = u"\r\n"_s;

// Replaces only the first occurrence, which is enough for the placeholders and the "startRecord="
// text, each of which appears once.
QString replaceFirst(const QString &text, const QString &from, const QString &to)
{
    return rtl::StringReplace(text, from, to, rtl::ReplaceFirst);
}

QString replaceAll(const QString &text, const QString &from, const QString &to)
{
    return rtl::StringReplace(text, from, to);
}

// The tag is the first three characters; a shorter line is returned whole.
QString tagOf(const QString &line)
{
    return line.left(3);
}

// The answer's diagnostics (any prefix), or none; a text that does not parse
// is read as text.
struct Diagnostic
{
    bool present = false;
    QString details;
    QString message;
};

// Tries the parsed XML first; only an answer that fails to parse falls back to a plain search for
// "<diagnostic".
Diagnostic findDiagnostic(const QString &answer)
{
    Diagnostic d;
    try {
        TXMLCursor cursor;
        cursor.LoadXML(answer);
        // A diagnostic of the whole answer, or one in place of a record.
        XMLCursorPtr found = cursor.Select(u"./diagnostics/diagnostic"_s);
        // A diagnostic of the whole answer wins; otherwise one given in place of a record is used.
        if (found->Count() == 0)
            found = cursor.Select(u"./records/record/recordData/diagnostic"_s);
        if (found->Count() > 0) {
            d.present = true;
            d.details = rtl::Trim(found->GetValue(u"details"_s));
            d.message = rtl::Trim(found->GetValue(u"message"_s));
        }
        return d;
    } catch (const EXMLCursorError &) {
    }
    if (answer.contains(u"<diagnostic"_s)) {
        d.present = true;
        const qsizetype start = answer.indexOf(u"<diag:details>"_s);
        const qsizetype end = answer.indexOf(u"</diag:details>"_s);
        if (start >= 0 && end > start)
            d.details = rtl::Trim(answer.mid(start + 14, end - start - 14));
    }
    return d;
}

bool isRefusal(long status)
{
    // Only these three statuses count as a refusal; any other failure is judged by response.ok.
    return status == 401 || status == 403 || status == 405;
}

// The identifier between the first two "@" of a line; empty without one.
QString identifierBetweenAts(const QString &line)
{
    // "773 $t @123@ x" gives "123"; "a@b", which has no second "@", gives empty.
    const qsizetype first = line.indexOf(u'@');
    if (first < 0)
        return {};
    const qsizetype second = line.indexOf(u'@', first + 1);
    if (second < 0)
        return {};
    return line.mid(first + 1, second - first - 1);
}

QString safeFileNamePart(const QString &text)
{
    // Anything but an ASCII letter, digit or '-' becomes '_', so "my site.org" gives
    // "my_site_org"; an empty result becomes "site".
    QString out;
    for (const QChar c : text)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' ? c : u'_';
    return out.isEmpty() ? u"site"_s : out;
}

// The ISBD separator " - " left before a tag by some servers goes; a
// hyphen that ends data ("1904- " in an author's dates) stays.
QString withoutTrailingSeparators(const QString &text)
{
    // The look-behind requires whitespace before the hyphen: "Title - <" becomes "Title <", while
    // in "1904- <" a digit precedes the hyphen and it stays.
    static const QRegularExpression separator(u"(?<=\\s)- <"_s);
    QString out = text;
    return out.replace(separator, u"<"_s);
}

} // namespace

// ---------------------------------------------------------------------------
// Lifecycle

TSRU::TSRU(QObject *AOwner)
    : Owner(AOwner)
{
    TRegistry registry;
    // Opened read-only; a missing key leaves all four addresses empty.
    if (registry.OpenKeyReadOnly(QString::fromUtf16(TZ3950::UserSettingsKey))) {
        ApiGET = registry.ReadString(u"ApiGET"_s);
        ApiPUT = registry.ReadString(u"ApiPUT"_s);
        ApiPOST = registry.ReadString(u"ApiPOST"_s);
        ApiKey = registry.ReadString(u"ApiKey"_s);
    }
}

TSRU::~TSRU() = default;

void TSRU::Clear()
{
    isHeading = false;
    isJSON = false;
    for (QString *text : {&URL, &Version, &ResultSetId, &query, &AccountOf, &XML, &JSON, &MARC,
                          &RecordSchema, &RecordPacking, &RecordXPath, &SortKeys, &FullRecordID,
                          &SearchString1, &SearchString2, &SearchString3})
        text->clear();
    NumberOfRecords = 0;
    NextRecordPosition = 0;
    StartRecord = 0;
    ResultSetTTL = 0;
    // Back to 20 records a search, with undefined parameters allowed and exact match on; the
    // component's own state is cleared too.
    MaximumRecords = 20;
    AllowUndefParams = true;
    ExactMatch = true;
    if (Z3950)
        Z3950->Clear();
}

// ---------------------------------------------------------------------------
// Requests

http::Options TSRU::requestOptions(const QByteArray &userAgent, const TZ3950 *z) const
{
    // A copy of Http, so the proxy, cancel flag and headers set here never change the member.
    http::Options options = Http;
    if (z)
        options.proxy = z->Proxy.ForHttp();
    // A cancel ends the request under way, not only the next one.
    options.cancel = &Cancelled;
    options.userAgent = userAgent;
    // Replaces any headers in Http rather than adding to them.
    options.headers = {QByteArrayLiteral("Connection: keep-alive")};
    return options;
}

QString TSRU::siteKey() const
{
    // Without a component the token is empty, so the placeholders are simply removed from the
    // address.
    return Z3950 ? Z3950->AccessToken : QString();
}

QString TSRU::withKey(const QString &address) const
{
    // Only the key of the site asked goes into its address, and only into
    // the request: the texts kept and shown hold the placeholders.
    const QString key = siteKey();
    // Each placeholder is replaced only at its first occurrence.
    return replaceFirst(replaceFirst(address, u"@KEY@"_s, key), u"@APIKEY@"_s, key);
}

QString TSRU::Masked(const QString &text) const
{
    QString out = text;
    // Both the site's token and ApiKey are hidden, each in its raw, UTF-8 URL-encoded and
    // EncodeUrl forms, since an address or answer may hold any of them.
    for (const QString &key : {siteKey(), ApiKey}) {
        // An empty key would match everywhere, so it is skipped.
        if (key.isEmpty())
            continue;
        out = replaceAll(out, key, u"****"_s);
        out = replaceAll(out, QString::fromLatin1(URLEncodeUTF8(key)), u"****"_s);
        out = replaceAll(out, http::EncodeUrl(key), u"****"_s);
    }
    return out;
}

void TSRU::fire(const TNotifyEvent &event)
{
    if (event)
        event(this);
}

QString TSRU::saveDiagnostic(const QString &baseName, const QString &suffix,
                             const QString &text) const
{
    // One name per site, so that workers searching at once do not write
    // into one file; the file is replaced whole.
    const QString site = Z3950 ? Z3950->HostName : HostName;
    // Base "export", site "my site" and suffix ".xml" give "export_my_site.xml" in the current
    // directory.
    const QString name = baseName + u'_' + safeFileNamePart(site) + suffix;
    plainfile::SaveFile file(QDir::current().filePath(name));
    if (file.open(QIODevice::WriteOnly)) {
        // An answer may echo the request, key and all.
        file.write(Masked(text).toUtf8());
        // The file takes its contents only on commit; when it cannot be opened nothing is written,
        // yet the name is still returned.
        file.commit();
    }
    return name;
}

// ---------------------------------------------------------------------------
// One search

QString TSRU::SearchSRUMain(const QString &ServiceURL, bool AddToList)
{
    FullFormat = true;
    URL = ServiceURL;
    const http::Options client = requestOptions(kUserAgent, Z3950);
    QString result;
    try {
        // The host name is passed through FoldAccents before it is compared with "IDREF" and
        // "GND".
        const QString syntax = Z3950 ? Z3950->PreferredSyntax : QString();
        const QString host = Z3950 ? FoldAccents(Z3950->HostName) : QString();
        if (syntax == u"JSON"_s) {
            isJSON = true;
            SearchJSON(ServiceURL, AddToList, &client);
        } else {
            isJSON = false;
            // GND goes the authority way only for an address holding "authorities"; other GND
            // addresses take the plain SRU path.
            if (host == u"IDREF"_s)
                result = SearchIdRef(ServiceURL, AddToList, client);
            else if (host == u"GND"_s && ServiceURL.contains(u"authorities"_s))
                result = SearchGND(ServiceURL, AddToList, client);
            else
                result = SearchSRUXML(ServiceURL, AddToList, client);
        }
    } catch (...) {
        // Listeners are told the search ended even when it fails; the exception then goes on to
        // the caller.
        fire(OnGetRecord);
        throw;
    }
    fire(OnGetRecord);
    return result;
}

// ---------------------------------------------------------------------------
// SRU

QString TSRU::SearchSRUXML(const QString &ServiceURL, bool AddToList, const http::Options &client)
{
    Q_UNUSED(ServiceURL);
    // Paging starts at record 1 with packet 1; the guard empties m_seen on every exit, a throw
    // included.
    PacketNumber = 1;
    StartRecord = 1;
    m_seen.clear();
    const auto forget = qScopeGuard([this] { m_seen.clear(); });
    query = BuildQueryString();
    QString result;
    for (;;) {
        // The cleanup runs on every pass and collapses doubled or double-encoded quotes and
        // spaces, for example "%2522" into "%22".
        query = replaceAll(query, u"3D%22%22"_s, u"3D%22"_s);
        query = replaceAll(query, u"%2522"_s, u"%22"_s);
        query = replaceAll(query, u"%22%22"_s, u"%22"_s);
        query = replaceAll(query, u"%20%20"_s, u"%20"_s);
        // The placeholders exist only on the first pass; later pages are reached by rewriting the
        // "startRecord=" text below.
        URL = replaceFirst(URL, u"@MAXREC@"_s, QString::number(MaximumRecords));
        URL = replaceFirst(URL, u"@STARTPOS@"_s, QString::number(StartRecord));
        URL = replaceFirst(URL, u"@QUERY@"_s, query);

        const http::Response response = http::Get(withKey(URL), client);
        // A cancel ends the search quietly: what was read stands.
        if (Cancelled) {
            ActiveURL = Masked(URL);
            break;
        }
        ResponseText = response.statusLine;
        const QString answer = http::DecodeBody(response.body, response.contentType);
        const bool secure = rtl::UpperCase(URL).contains(u"HTTPS"_s);
        // OnGetRecordNumber is fired here only for addresses without HTTPS; LoadRec fires it for
        // every answer it parses.
        if (!secure)
            fire(OnGetRecordNumber);
        const Diagnostic diagnostic = findDiagnostic(answer);
        // Refused by the server: by its status or by what it diagnoses, never
        // by words a record may hold.
        if (isRefusal(response.status) ||
            (diagnostic.present &&
             (diagnostic.message.contains(u"not allowed"_s, Qt::CaseInsensitive) ||
              diagnostic.details.contains(u"not allowed"_s, Qt::CaseInsensitive)))) {
            ActiveURL = Masked(URL);
            ShowMessage(u"Not allowed"_s);
            return result;
        }
        // A failed status that carries a diagnostic does not throw, so the diagnostic reaches the
        // user through LoadRec's handling below.
        if (!response.ok && !diagnostic.present)
            throw ESRUError(Masked(response.error));

        // Reset before LoadRec; m_serverNext stays 0 unless the answer gives nextRecordPosition.
        m_recordsRead = 0;
        m_newRecords = 0;
        m_serverNext = 0;
        try {
            // "L' " becomes "L'", joining an elided article to its word.
            QString cleaned = replaceAll(answer, u"L' "_s, u"L'"_s);
            cleaned = RemoveGraphemeJoiners(cleaned);
            result = cleaned;
            XML = cleaned;
            MARC = LoadRec(AddToList);
            if (isHeading)
                XML = cleaned;
            if (diagnostic.present)
                ShowMessage(Masked(XML + u'\r' + URL));
        } catch (const std::exception &) {
            // Counted as a diagnostic: the records read so far stand.
        }

        ActiveURL = Masked(URL);
        ++PacketNumber;
        fire(OnGetRecord);

        // The next page starts after the records this one held, a faulty one
        // among them (the server may say where).
        const qint32 oldStart = StartRecord;
        // Start 1 with 20 records read and no position from the server gives 21; a server position
        // of 41 gives 41; a server position not past the start is ignored.
        NextRecordPosition = m_serverNext > oldStart ? m_serverNext : oldStart + m_recordsRead;
        const QString nextURL =
            replaceFirst(URL, u"startRecord="_s + QString::number(oldStart),
                         u"startRecord="_s + QString::number(NextRecordPosition));
        // An address that does not hold "startRecord=<start>" does not change; pages is then false
        // and the loop ends.
        const bool pages = nextURL != URL;
        URL = nextURL;
        StartRecord = NextRecordPosition;

        // ListedBefore counts the entries that were in the list before this search.
        const int entries = (Z3950 ? Z3950->RecordList.Count() : 0) + ListedBefore;
        if (quint32(entries) >= NumberOfRecords || quint32(entries) >= MaximumRecords ||
            Cancelled || NextRecordPosition <= 0 ||
            // Nothing new: no record in this answer, only records met
            // before, or the same address again.
            m_recordsRead == 0 || m_newRecords == 0 || !pages ||
            // Past the server's hits, or past as many records as were wanted.
            quint32(NextRecordPosition) > NumberOfRecords ||
            quint32(NextRecordPosition) > MaximumRecords)
            break;
    }
    return result;
}

QString TSRU::LoadRec(bool AddToList)
{
    // The text is trimmed and the markers ">>", "<<" and "<->" are removed before parsing.
    QString text = rtl::Trim(XML);
    for (const QString &gone : {u">>"_s, u"<<"_s, u"<->"_s})
        text = replaceAll(text, gone, QString());
    text = withoutTrailingSeparators(text);
    m_recordsRead = 0;
    m_newRecords = 0;
    // In headings mode the result is the last record of this answer: none
    // when it holds none, never one of an earlier answer.
    if (isHeading)
        MARC.clear();
    if (!Z3950 || text.isEmpty())
        return {};

    // Removes the first standalone="no" declaration; the "zs:" prefixes are dropped so that the
    // unprefixed paths below match.
    text = replaceFirst(text, u" standalone=\"no\""_s, QString());
    if (text.contains(u"<zs"_s)) {
        text = replaceAll(text, u"</zs:"_s, u"</"_s);
        text = replaceAll(text, u"<zs:"_s, u"<"_s);
    }
    const Diagnostic diagnostic = findDiagnostic(text);
    // The diagnostic is logged to ErrorMsg as "System error", the search string and the details,
    // separated by tabs, and no record is read.
    if (diagnostic.present) {
        ErrorMsg.append(u"System error\t"_s + SearchString1 + u'\t' + diagnostic.details);
        return {};
    }
    if (text.contains(u"<slim"_s)) {
        text = replaceAll(text, u"</slim:"_s, u"</"_s);
        text = replaceAll(text, u"<slim:"_s, u"<"_s);
    }
    text = withoutTrailingSeparators(text);

    TXMLCursor cursor;
    try {
        cursor.LoadXML(text);
    } catch (const EXMLCursorError &e) {
        // An answer that does not parse is saved, with keys masked, as export_<site>.xml and its
        // error is shown.
        saveDiagnostic(u"export"_s, u".xml"_s, text);
        ShowMessage(e.message());
        return {};
    }

    QString result;
    try {
        const QString count = cursor.GetValue(u"./numberOfRecords"_s);
        // An empty count leaves NumberOfRecords as the previous answer set it.
        if (!count.isEmpty())
            NumberOfRecords = count.toUInt();
        fire(OnGetRecordNumber);
        if (NumberOfRecords > 0) {
            ResultSetId = cursor.GetValue(u"./resultSetId"_s);
            const QString next = cursor.GetValue(u"./nextRecordPosition"_s);
            if (!next.isEmpty()) {
                NextRecordPosition = next.toInt();
                // Kept for SearchSRUXML, which prefers the server's position when it is past the
                // current start.
                m_serverNext = NextRecordPosition;
            }
            Version = cursor.GetValue(u"./echoedSearchRetrieveRequest/version"_s);
            // The query as the server read it; servers echo it under either name.
            for (const QString &path :
                 {u"./echoedSearchRetrieveRequest/q"_s, u"./echoedSearchRetrieveRequest/query"_s}) {
                const QString echoed = cursor.GetValue(path);
                if (!echoed.isEmpty()) {
                    query = echoed;
                    break;
                }
            }
            AccountOf = cursor.GetValue(u"./extraResponseData/accountOf"_s);
        }

        XMLCursorPtr records = cursor.Select(u"./records/record/recordData/record"_s);
        RecordPosition = 0;
        int index = 0;
        // Cancelled is checked before each record, so a cancel stops within the current answer.
        while (records && !records->Eof() && !Cancelled) {
            ++RecordPosition;
            ++m_recordsRead;
            Z3950->Notice->Clear();
            const QString node = RemoveGraphemeJoiners(records->XML());
            // A duplicate is recognised by the hash of its XML and not counted as new, but it is
            // still converted and may still be listed.
            if (!node.isEmpty() && !m_seen.contains(qHash(node))) {
                m_seen.insert(qHash(node));
                ++m_newRecords;
            }
            if (!node.isEmpty()) {
                QStringList lines;
                // When xmlToMarc fails, the record's raw XML lines are used instead.
                if (!Z3950->xmlToMarc(node, lines))
                    lines = rtl::SplitListText(node);
                const QString leader = records->GetValue(u"leader"_s);
                bool counts = true;
                if (isHeading) {
                    // Headings mode keeps authority records with references,
                    // reduced to their identifier, headings and references.
                    counts = std::any_of(lines.cbegin(), lines.cend(),
                                         [](const QString &l) { return l.startsWith(u'4'); });
                    if (counts)
                        lines.removeIf([](const QString &l) {
                            return !l.startsWith(u'1') && !l.startsWith(u'4') &&
                                   !l.startsWith(u"001"_s);
                        });
                }
                if (counts) {
                    MARC = lines.join(kCRLF);
                    result += kCRLF + MARC;
                    if (AddToList) {
                        // The index advances only when the list actually grew.
                        const int before = Z3950->RecordList.Count();
                        Z3950->AddRecordToDisplayList(lines, leader, index, true);
                        // A record the list's filter dropped takes no index.
                        if (Z3950->RecordList.Count() > before)
                            ++index;
                        // Listing stops once the list holds MaximumRecords entries.
                        if (quint32(Z3950->RecordList.Count()) >= MaximumRecords) {
                            fire(OnGetRecord);
                            break;
                        }
                    }
                }
            }
            records->Next();
            fire(OnGetRecord);
        }
    } catch (const std::exception &e) {
        // After an exception the next position moves on by one, so the next page skips past the
        // record that broke; the text is saved as parse_error_<site>.xml.
        ++NextRecordPosition;
        const QString message = dynamic_cast<const EXMLCursorError *>(&e)
                                    ? static_cast<const EXMLCursorError &>(e).message()
                                    : QString::fromLocal8Bit(e.what());
        ShowMessage(u"XML error parsing : "_s + u'\r' + message);
        saveDiagnostic(u"parse_error"_s, u".xml"_s, text);
    }
    // Headings mode returns only the last record kept; otherwise every record kept, each preceded
    // by a line break.
    if (isHeading)
        return MARC;
    return result;
}

// ---------------------------------------------------------------------------
// GND and IdRef: one heading a line

QString TSRU::fetchAuthorityAnswer(const QString &ServiceURL, const QString &Query,
                                   const http::Options &client)
{
    QString address = ServiceURL;
    address = replaceFirst(address, u"@QUERY@"_s, Query);
    address = replaceFirst(address, u"@MAXREC@"_s, QString::number(MaximumRecords));
    // The start position is at least 1, even before any answer has set NextRecordPosition.
    address = replaceFirst(address, u"@STARTPOS@"_s, QString::number(qMax(1, NextRecordPosition)));
    // ActiveURL is set before the request, so a failed request still shows its (masked) address.
    ActiveURL = Masked(address);
    const http::Response response = http::Get(withKey(address), client);
    ResponseText = response.statusLine;
    if (!response.ok)
        throw ESRUError(Masked(response.error));
    return http::DecodeBody(response.body, response.contentType);
}

// ESRUError and EXMLCursorError from read are shown and leave the result empty; other exceptions
// propagate.
QString TSRU::authoritySearch(bool AddToList, const std::function<QStringList()> &read)
{
    QString result;
    try {
        QStringList lines = read();
        // Empty lines are dropped and the rest sorted before being joined into one text.
        lines.removeAll(QString());
        SortLines(lines, false);
        result = rtl::Trim(lines.join(kCRLF));
    } catch (const ESRUError &e) {
        ShowMessage(e.message());
    } catch (const EXMLCursorError &e) {
        ShowMessage(e.message());
    }
    if (AddToList && !result.isEmpty()) {
        // One heading a record.
        const QStringList lines = rtl::SplitListText(result);
        // Each heading line becomes a record of its own, indexed by its position in the sorted
        // text.
        for (int i = 0; i < lines.size(); ++i) {
            Z3950->Notice->Clear();
            Z3950->Notice->setTextMARC(QStringList{lines[i]});
            Z3950->AddRecordToDisplayList(lines[i], QString(), QString(), i);
        }
        fire(OnGetRecord);
    }
    return result;
}

QString TSRU::SearchGND(const QString &ServiceURL, bool AddToList, const http::Options &client)
{
    if (!Z3950)
        return {};
    // The term is quoted after encoding, so the added quotes stay literal: Goethe becomes "Goethe"
    // when exact match is on and the term is not already quoted.
    QString term = QString::fromLatin1(URLEncodeUTF8(SearchString1));
    if (ExactMatch && !SearchString1.startsWith(u'"'))
        term = u'"' + term + u'"';
    for (const QString &gone : {u"("_s, u")"_s, u"."_s, u"%2c\\"_s})
        term = replaceAll(term, gone, QString());
    term = replaceAll(term, u"%3A"_s, u":"_s);
    term = replaceAll(term, u"%25"_s, u"%"_s);
    term = replaceAll(term, u" "_s, u"%20"_s);
    if (Index1 == u"dnb.koe"_s)
        term += u"%20and%20BBG%3DTb*"_s; // corporate bodies
    else if (Index1 == u"dnb.per"_s)
        term += u"%20and%20BBG%3DTp*"_s; // persons
    // This changes the member Index1 itself, so it keeps this value after the search.
    if (ServiceURL.contains(u"authorities"_s))
        Index1 = u"WOE%3D"_s;

    const QString query = Index1 + u':' + rtl::Trim(term);
    return authoritySearch(AddToList, [&] {
        const QString answer = fetchAuthorityAnswer(ServiceURL, query, client);
        TXMLCursor cursor;
        cursor.LoadXML(answer);
        QStringList collected;
        XMLCursorPtr records = cursor.Select(u"./records/record/recordData/record"_s);
        for (; !records->Eof(); records->Next()) {
            const QString record = records->XML();
            QStringList lines;
            if (!Z3950->xmlToMarc(record, lines))
                lines = rtl::SplitListText(record);
            // The identifier is the first 035 $a that starts with "(DE-588)"; a record without one
            // gets no $0.
            QString identifier;
            for (const QString &line : lines) {
                if (tagOf(line) != u"035"_s)
                    continue;
                const QString a = rtl::Trim(GetSubfield(line, u"a"_s));
                if (a.startsWith(u"(DE-588)"_s)) {
                    identifier = a;
                    break;
                }
            }
            // Walks backwards so that removeAt does not shift lines not yet visited.
            for (qsizetype i = lines.size() - 1; i >= 0; --i) {
                QString &line = lines[i];
                // An empty $0 would say nothing: only a found identifier goes.
                if (line.startsWith(u'1') && !identifier.isEmpty())
                    line += u" $0 "_s + identifier;
                const bool heading = line.startsWith(u'1') || line.startsWith(u'4');
                // Keeps 1xx and 4xx lines without "$t"; all other lines go.
                if (!heading || line.contains(u"$t"_s))
                    lines.removeAt(i);
            }
            QString text = lines.join(kCRLF);
            // Only the first U+0098 and the first U+009C after it are removed.
            const qsizetype start = text.indexOf(QChar(0x98));
            if (start >= 0) {
                text.remove(start, 1);
                const qsizetype end = text.indexOf(QChar(0x9C));
                if (end >= 0)
                    text.remove(end, 1);
            }
            collected.append(rtl::SplitListText(rtl::Trim(text)));
        }
        return collected;
    });
}

QString TSRU::SearchIdRef(const QString &ServiceURL, bool AddToList, const http::Options &client)
{
    if (!Z3950)
        return {};
    // The stylesheet must be in the program folder; without it the search ends before any request.
    const QString styleSheet = QDir(program::Folder()).filePath(u"format_headings_idref.xsl"_s);
    if (!QFileInfo::exists(styleSheet)) {
        ShowMessage(styleSheet + u" missing"_s);
        return {};
    }
    QString term = SearchString1;
    if (ExactMatch && !term.startsWith(u'"'))
        term = u'"' + term + u'"';
    term = replaceAll(term, u"("_s, QString());
    term = replaceAll(term, u")"_s, QString());
    term = URLEncodeForm(term);
    term = replaceAll(term, u"%2c\\"_s, QString());
    term = replaceAll(term, u"%3A"_s, u":"_s);
    term = replaceAll(term, u"%25"_s, u"%"_s);
    term = replaceAll(term, u" "_s, u"%20"_s);
    // Index prefixes are cut at the first colon, so "Auteur : persname_t" becomes "persname_t".
    for (QString *index : {&Index1, &Index2, &Index3}) {
        const qsizetype colon = index->indexOf(u':');
        if (colon >= 0)
            *index = rtl::Trim(index->mid(colon + 1));
    }

    const QString query = Index1 + u':' + rtl::Trim(term);
    return authoritySearch(AddToList, [&] {
        const QString answer = fetchAuthorityAnswer(ServiceURL, query, client);
        if (answer.isEmpty())
            return QStringList();
        TXMLCursor cursor;
        cursor.LoadXML(answer);
        TXSLProc processor;
        processor.Load(styleSheet);
        QStringList lines = rtl::SplitListText(processor.Process(cursor));
        // Each heading becomes a 100 field.
        for (QString &line : lines)
            line = replaceAll(line, u"$a "_s, u"100    $a "_s);
        return lines;
    });
}

// ---------------------------------------------------------------------------
// JSON search service

QString TSRU::hostTitle(const QString &ServiceURL, const QString &identifier) const
{
    documentservice::THttpAccess access;
    access.Http = requestOptions(kTitleUserAgent, Z3950);
    const std::optional<QString> title = documentservice::FetchDocumentValue(
        ServiceURL, identifier, u"metadata.title[0].mainTitle[0].value"_s, access);
    // A failed look-up gives an empty title, which leaves the "@id@" text in place.
    return title.value_or(QString());
}

QString TSRU::SearchJSON(const QString &ServiceURL, bool AddToList, const http::Options *client,
                         const QString &FileName, std::shared_ptr<const JsonIndex> parsed)
{
    isJSON = true;
    if (!Z3950)
        return {};
    // A query is built only for a live search; a saved file uses the URL as it stands.
    if (FileName.isEmpty()) {
        QString q;
        // An index naming ": ILS" takes the search string as typed, form-encoded, and turns exact
        // match off.
        if (Index1.contains(u": ILS"_s)) {
            q = URLEncodeForm(SearchString1);
            q = replaceAll(q, u"%3A"_s, u":"_s);
            q = replaceAll(q, u"%25"_s, u"%"_s);
            ExactMatch = false;
        } else if (client) {
            q = BuildQueryString();
        }
        URL = replaceAll(URL, u"@QUERY@"_s, q);
        URL = replaceAll(URL, u"3D%22%22"_s, u"3D%22"_s);
        URL = replaceAll(URL, u"'"_s, u"%27"_s);
        URL = replaceFirst(URL, u"@MAXREC@"_s, QString::number(MaximumRecords));
        URL = replaceFirst(URL, u"@STARTPOS@"_s, QString::number(qMax(1, NextRecordPosition)));
        // "size" is always appended, and "page=1" only when the address names no page.
        URL += u"&size="_s + QString::number(MaximumRecords);
        URL = replaceAll(URL, u"%3d"_s, u"="_s);
        if (!URL.contains(u"page"_s))
            URL += u"&page=1"_s;
        PacketNumber = 1;
    }
    StartRecord = 0;

    // One page: it asks for as many hits as are wanted ("size"), and asking
    // again would only bring the same hits.
    QString result;
    QString answer;
    if (!FileName.isEmpty()) {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly))
            throw ESRUError(u"Cannot read "_s + FileName);
        // A saved file is decoded as JSON, whatever its name.
        answer = http::DecodeBody(file.readAll(), "application/json");
    } else if (client) {
        const http::Response response = http::Get(withKey(URL), *client);
        ResponseText = response.statusLine;
        result = ResponseText;
        if (!response.ok)
            throw ESRUError(Masked(response.error));
        answer = rtl::Trim(http::DecodeBody(response.body, response.contentType));
        // A copy of the answer is saved under the local computer's name, with keys masked.
        saveDiagnostic(GetLocalComputerName(), u".json"_s, answer);
    } else {
        // With neither a file nor a client, the JSON left by an earlier search is parsed again.
        answer = JSON;
    }

    // A prepared index is used only when no request was made; a fresh answer is always parsed
    // anew.
    result = jsonPage(ServiceURL, AddToList, answer, result, client ? nullptr : std::move(parsed));
    PacketNumber = 2;
    ActiveURL = Masked(URL);
    fire(OnGetRecord);
    return result;
}

QString TSRU::jsonPage(const QString &ServiceURL, bool AddToList, const QString &answer,
                       const QString &statusText, std::shared_ptr<const JsonIndex> parsed)
{
    int taken = 0;
    QString result = statusText;
    JsonPathReader reader(std::move(parsed));
    if (!reader.isParsed() && !reader.parse(answer)) {
        ShowMessage(u"Erreur: "_s + reader.parseError());
        return result;
    }
    // A missing total gives 0.
    NumberOfRecords = reader.text(u"hits.total.value"_s).toUInt();
    fire(OnGetRecordNumber);

    // A search answer lists its hits; a saved list is an array of records;
    // anything else is one record.
    QString hitPath;
    // A search answer keeps its hits under "hits"; a text that starts with '[' is a list of
    // records; anything else is a single record, reached only at index 0.
    if (reader.hasText(u"hits"_s))
        hitPath = u"hits.hits[%1]"_s;
    else if (rtl::Trim(answer).startsWith(u'['))
        hitPath = u"[%1]"_s;
    auto hitAt = [&](int n) {
        if (hitPath.isEmpty())
            return n == 0 ? rtl::Trim(answer) : QString();
        return rtl::Trim(reader.text(hitPath.arg(n)));
    };

    // Titles are cached per identifier, empty ones included, so each host record is looked up at
    // most once a page.
    QHash<QString, QString> titles; // one look-up per host record
    QString hit = hitAt(0);
    // The loop ends at the first empty hit.
    while (!hit.isEmpty()) {
        TVikNotice &notice = *Z3950->Notice;
        notice.Clear();
        JSON = hit;
        QString marc;
        bool converted = false;
        try {
            marc = rtl::Trim(notice.JSONToMarc(notice, rtl::SplitListText(hit), false));
            converted = !marc.isEmpty();
        } catch (const std::exception &) {
        }
        // A hit that does not convert ends the whole page, not just that record.
        if (!converted) {
            ShowMessage(u"Erreur: "_s + marc);
            break;
        }
        result = marc;
        // Host records named between two "@" (first in titles, "$t", then
        // wherever) get their titles.
        for (const bool titleLinesOnly : {true, false}) {
            const QStringList lines = rtl::SplitListText(marc);
            for (const QString &line : lines) {
                if (titleLinesOnly ? !line.contains(u"$t"_s) : !line.contains(u'@'))
                    continue;
                const QString identifier = identifierBetweenAts(line);
                if (identifier.isEmpty())
                    continue;
                if (!titles.contains(identifier))
                    titles.insert(identifier, hostTitle(ServiceURL, identifier));
                const QString title = titles.value(identifier);
                if (!title.isEmpty())
                    marc = replaceAll(marc, u'@' + identifier + u'@', title);
            }
        }
        QStringList lines = rtl::SplitListText(marc);
        // The lines are sorted before display, and the list gets these sorted lines together with
        // the hit's raw JSON.
        SortLines(lines, true);
        marc = lines.join(kCRLF);
        result = marc;
        if (AddToList) {
            try {
                // A record the list rejects is reported and the loop goes on; taken counts it all
                // the same.
                Z3950->AddRecordToDisplayList(lines, notice.Leader(), taken, true, hit);
            } catch (const std::exception &) {
                ShowMessage(u"Erreur notice : "_s + marc);
            }
        }
        ++taken;
        if (Cancelled)
            break;
        fire(OnGetRecord);
        hit = hitAt(taken);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Delivery endpoints and the single fetch

void TSRU::LoadURLs()
{
    if (Z3950)
        LoadURLs(Z3950->HostName, Z3950->SiteName);
}

bool TSRU::LoadURLs(const QString &hostName, const QString &shownName)
{
    // Returns false without reading the table when the record's ExeName is "VIRTUA" in any case.
    if (!Z3950 || rtl::UpperCase(Z3950->Notice->ExeName) == u"VIRTUA"_s)
        return false;
    // Falls back to halvik.cds in the module's folder when the ini-named table is missing.
    QString fileName = TVikNotice::GetIniFile(u".cds"_s);
    if (!QFileInfo::exists(fileName))
        fileName =
            QDir(QFileInfo(TVikNotice::GetModuleName()).absolutePath()).filePath(u"halvik.cds"_s);
    TClientDataSet table;
    try {
        table.LoadFromFile(fileName);
    } catch (const EDatabaseError &e) {
        ShowMessage(e.message());
        return false;
    }
    if (!table.Locate(u"HOSTNAME"_s, QVariant(hostName), TClientDataSet::loCaseInsensitive)) {
        ShowMessage(shownName + u" not found"_s);
        return false;
    }
    // Cleared only once the row is found; ApiGET is never changed here.
    ApiKey.clear();
    ApiPOST.clear();
    ApiPUT.clear();
    ApiEDIT.clear();
    const QString rowName = table.FieldByName(u"HOSTNAME"_s).AsString();
    const QStringList lines = rtl::SplitListText(table.FieldByName(u"VARIA_3"_s).AsString());
    for (const QString &line : lines) {
        const QString upper = rtl::UpperCase(line);
        // Keys are matched in upper case and the value is taken from the original line after the
        // key, so "PostUrl=/records" gives "/records".
        for (const auto &[key, target] :
             {std::pair{u"POSTURL="_s, &ApiPOST}, std::pair{u"PUTURL="_s, &ApiPUT},
              std::pair{u"EDITURL="_s, &ApiEDIT}}) {
            const qsizetype at = upper.indexOf(key);
            if (at >= 0)
                *target = line.mid(at + key.size());
        }
        // A key line sets ApiKey; a later key line in the same row replaces an earlier one.
        if (profilekey::IsKeyLine(line))
            // Enciphered with the row's own name, as the configuration
            // window writes it.
            ApiKey = profilekey::AccessKey(profilekey::StoredValue(line), rowName);
    }
    // Only POST and PUT get the key put in; ApiEDIT keeps its placeholder.
    if (!ApiKey.isEmpty()) {
        ApiPOST = replaceFirst(ApiPOST, u"@KEY@"_s, ApiKey);
        ApiPUT = replaceFirst(ApiPUT, u"@KEY@"_s, ApiKey);
    }
    return true;
}

void TSRU::GetRecords(const QString &url, TZ3950 *Z)
{
    // The address is sent as given: no placeholders are replaced in it.
    const http::Response response = http::Get(url, requestOptions(kUserAgent, Z));
    ResponseText = response.statusLine;
    if (!response.ok)
        throw ESRUError(Masked(response.error));
    XML = http::DecodeBody(response.body, response.contentType);
}
