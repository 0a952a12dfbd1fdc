#pragma once

// TSRU: the web searches of a search component. It asks SRU servers
// (searchRetrieve with MARCXML records), the library network's JSON search
// service, and the GND and IdRef authority services over HTTP(S), and adds
// every record it reads to the result list of the TZ3950 named by Z3950; it
// keeps no list of its own. It also holds the REST endpoints and key of the
// delivery to an outside library system. One thread uses an instance at a
// time; its events and messages come on that thread.

#include "platform/HttpClient.h"
#include "platform/MessageError.h"
#include "search/SearchRequest.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class JsonIndex;
class QObject;
class TZ3950;

// A web search that cannot go on (the server unreachable, an HTTP failure):
// the message says what and never holds a key.
class ESRUError : public EMessageError
{
public:
    using EMessageError::EMessageError;
};

// Its terms, indexes and operators (TSearchTerms) are set and taken whole.
class TSRU : public TSearchTerms
{
public:
    using TNotifyEvent = std::function<void(TSRU *Sender)>;

    // Reads "ApiGET", "ApiPUT", "ApiPOST" and "ApiKey" of the user's settings.
    explicit TSRU(QObject *AOwner = nullptr);
    ~TSRU();
    TSRU(const TSRU &) = delete;
    TSRU &operator=(const TSRU &) = delete;

    QObject *Owner = nullptr;
    TZ3950 *Z3950 = nullptr; // receives the records; not owned

    QString HostName;
    QString URL;       // request template; its placeholders are filled by a search
    QString ActiveURL; // the last address asked, keys masked
    bool ExactMatch = true;
    QString query;
    bool isHeading = false;
    bool isJSON = false;
    bool FullFormat = false;
    quint32 MaximumRecords = 0;
    // Entries of a list these results join that Z3950 does not hold: they
    // count towards MaximumRecords.
    int ListedBefore = 0;
    qint32 StartRecord = 0;
    qint32 NextRecordPosition = 1;
    qint32 RecordPosition = 0;
    quint32 NumberOfRecords = 0;
    qint32 PacketNumber = 0;
    qint32 PacketSize = 0;
    // Set by a caller (also from another thread) to stop a running search.
    std::atomic<bool> Cancelled = false;
    QString XML;
    QString MARC;
    QString JSON;
    QString ResponseText;
    QString ResultSetId, Version, AccountOf;
    QString FullRecordID;
    QStringList ErrorMsg;
    QString ApiGET, ApiPUT, ApiPOST, ApiEDIT, ApiKey;
    QString RecordSchema;
    qint32 ResultSetTTL = 0;
    QString RecordPacking, RecordXPath, SortKeys;
    bool AllowUndefParams = false;

    TNotifyEvent OnGetRecordNumber;
    TNotifyEvent OnGetRecord;

    // How requests go out: time-outs, trusted authorities, size cap. The
    // proxy comes from the search component's settings at each search.
    http::Options Http;

    void Clear();
    void MapSRUIndex(TZ3950 *Z);
    // The index a site's lines "use attribute=index" give a use attribute;
    // empty when no line names it.
    static QString MappedIndex(const QStringList &mapping, const QString &attribute);
    QString BuildQueryString();

    // One web search of the current site of Z3950 (its profile loaded):
    // SRU, GND, IdRef or the JSON service by the profile. Returns the last
    // SRU answer, the heading lines of GND and IdRef, nothing for JSON.
    // Fires OnGetRecord when it ends, also after a failure. HTTP failures of
    // an SRU or JSON search are thrown as ESRUError; those of GND and IdRef
    // are shown.
    QString SearchSRUMain(const QString &ServiceURL, bool AddToList);
    // The kinds, with the request options SearchSRUMain prepared.
    QString SearchSRUXML(const QString &ServiceURL, bool AddToList, const http::Options &client);
    QString SearchGND(const QString &ServiceURL, bool AddToList, const http::Options &client);
    QString SearchIdRef(const QString &ServiceURL, bool AddToList, const http::Options &client);
    // Without a client, the answer is read from FileName, or without a file
    // name too, the text of JSON is converted. Returns the MARC text of the
    // last hit converted. parsed, when given, is that answer's document
    // parsed already, which is read instead of parsing it again.
    QString SearchJSON(const QString &ServiceURL, bool AddToList, const http::Options *client,
                       const QString &FileName = {}, std::shared_ptr<const JsonIndex> parsed = {});

    // Reads the SRU answer held in XML; returns the MARC text of its records,
    // each introduced by CR LF (the last record in headings mode).
    QString LoadRec(bool AddToList);

    // Reads the REST endpoints and key of the current site's profile.
    void LoadURLs();
    // The same from the profile row of hostName; without one, shownName +
    // " not found" is shown and the endpoints keep their values. Nothing is
    // read for the cataloguing client ("VIRTUA"). True when a row was read.
    bool LoadURLs(const QString &hostName, const QString &shownName);
    // Fetches one address (with Z's proxy) into XML.
    void GetRecords(const QString &url, TZ3950 *Z);

    // The text with every key this component knows replaced by "****", for
    // whatever is shown, logged or copied.
    QString Masked(const QString &text) const;

private:
    http::Options requestOptions(const QByteArray &userAgent, const TZ3950 *z) const;
    // The address of a request: "@KEY@" and "@APIKEY@" filled with the key
    // of the site asked (the search component's AccessToken).
    QString withKey(const QString &address) const;
    QString siteKey() const;
    void fire(const TNotifyEvent &event);
    // Writes a file for diagnosis (UTF-8, keys masked) in the working folder,
    // under a name of this site; returns its name.
    QString saveDiagnostic(const QString &baseName, const QString &suffix,
                           const QString &text) const;
    // The answer of a GND or IdRef request for Query.
    QString fetchAuthorityAnswer(const QString &ServiceURL, const QString &Query,
                                 const http::Options &client);
    // Runs read (the heading lines of an answer), sorts its lines and adds
    // one record per line; a failure is shown and gives what was read.
    QString authoritySearch(bool AddToList, const std::function<QStringList()> &read);
    QString hostTitle(const QString &ServiceURL, const QString &identifier) const;
    QString jsonPage(const QString &ServiceURL, bool AddToList, const QString &answer,
                     const QString &statusText, std::shared_ptr<const JsonIndex> parsed);

    // What the last SRU answer held: records read (kept, dropped or faulty),
    // the next position the server gave (0 when none).
    int m_recordsRead = 0;
    qint32 m_serverNext = 0;
    // Records of this answer not met before in this search: a server that
    // gives the same records on every page is not asked for ever.
    int m_newRecords = 0;
    QSet<size_t> m_seen; // hashes of the records met in this search
};
