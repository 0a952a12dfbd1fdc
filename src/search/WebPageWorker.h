#pragma once

// TWebPageWorker: the SRU page's search and the OAI page's harvest, run on a
// worker thread so that the window stays usable while a server answers.
//
// The worker lives on the GUI thread. Whatever the running job reports
// reaches its handlers there, as copies of values, in the order it was made,
// through the worker frame's one channel to the window; a handler may change
// windows at once. An SRU search's progress is folded: however fast pages
// come, one report at most waits for the window, with the latest figures.
// A harvest fetches at most OaiPacketsAhead packets that the window has not
// taken yet (OaiPacketTaken). Stop sets a flag, which the job reads between
// pages or packets, and aborts the request under way. One job at a time.

#include "platform/ClientDataSet.h"
#include "platform/HttpClient.h"
#include "search/WorkerThread.h"
#include "search/uZ3950compo.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

class TSRU;

// What an SRU search's events tell, copied when they were made.
struct TSruProgress
{
    quint32 NumberOfRecords = 0; // the server's hits
    quint32 MaximumRecords = 0;
    qint32 PacketNumber = 0;
    QString ActiveURL; // the last address asked, keys masked
    QString query;
    // Entries the search holds now (a search into the window's list counts
    // the entries listed before it too).
    int Entries = 0;

    static TSruProgress Of(const TSRU &sru, int entries);
};

// The site an SRU search of the worker asks, and the query it sends: the
// window's web-search component after the query was built (its terms whole,
// TSearchTerms), and its site component's profile and settings.
struct TSruJob : TSearchTerms
{
    TSiteConnection Site;
    TSearchSettings Settings;
    TProxy Proxy;
    QString CfgFilePath;
    TClientDataSet ProfileTable;

    QString URL;
    QString FullRecordID;
    bool ExactMatch = false;
    bool isJSON = false;
    quint32 MaximumRecords = 0;
    qint32 PacketSize = 0;
    // Entries already in the list the results join: they count towards the
    // maximum.
    int ListedBefore = 0;
    http::Options Http;

    // The query part of sru (its indexes, terms, operators, address, maximum,
    // packet size) and the settings, site, proxy and profile table of z.
    static TSruJob From(const TSRU &sru, const TZ3950 &z);
};

// One OAI-PMH request: where, what, and from which token.
struct TOaiJob
{
    QString BaseURL; // up to and including "?"
    QString Verb;
    QString MetadataPrefix;
    QString Set;
    QString ResumptionToken; // where a harvest starts; empty from the start
    http::Options Http;

    // The address of the packet that token asks for: with a token, only the
    // verb and the token (percent-encoded); without one, the verb, the
    // format and the set when they are not empty. Without a verb, the base
    // address alone.
    QString PacketURL(const QString &token) const;
};

// What an OAI-PMH answer says besides its records.
struct TOaiAnswer
{
    bool WellFormed = false;
    QString ParseError; // why it is not XML
    // An <error code="..."> of the repository: its code and its text.
    bool IsError = false;
    QString ErrorCode;
    QString ErrorText;
    // The next token, entities decoded; empty when the list is complete
    // (no token element, or an empty one).
    QString ResumptionToken;

    static TOaiAnswer Read(const QString &xml);
};

class TWebPageWorker : public TWorkerThread
{
    Q_OBJECT

public:
    explicit TWebPageWorker(QObject *parent = nullptr);
    // Stops a running job and waits for it; no handler runs after.
    ~TWebPageWorker() override;

    // --- SRU ---
    // The server's count of hits, and a page read: each with the latest
    // figures, once for any number of them that came while the window was
    // busy (the count before the page when both came).
    std::function<void(const TSruProgress &)> OnSruRecordNumber;
    std::function<void(const TSruProgress &)> OnSruPage;
    // The search has ended: its entries, in the order read, and the failure
    // that ended it (empty when none).
    std::function<void(TRecordList &entries, const TSruProgress &, const QString &error)> OnSruDone;
    // Starts an SRU search; false when a job is running.
    bool StartSru(TSruJob job);

    // --- OAI-PMH ---
    // Packets a harvest fetches before the window has taken the first of
    // them: what a fast repository sends waits at the server, not here.
    static constexpr int OaiPacketsAhead = 2;
    // A packet read (1-based number), its text and the token it gave. The
    // window calls OaiPacketTaken once it is done with it (imported or
    // dropped).
    std::function<void(int number, const QString &xml, const QString &token)> OnOaiPacket;
    // The harvest has ended: error is empty when the list was complete or
    // stopped, else what ended it ("HTTP error: ...", the repository's error,
    // a resumption token given a second time).
    std::function<void(const QString &error)> OnOaiDone;
    // Starts a harvest; false when a job is running.
    bool StartOai(TOaiJob job);
    // The window is done with a packet: the harvest may fetch one more.
    void OaiPacketTaken();

    // Sets the stop flag and cancels a running SRU search: the job ends
    // after its current page or packet. It does not wait for the job.
    void Stop();
    bool StopRequested() const { return Terminated; }

private:
    void runSru(TSruJob job);
    void runOai(TOaiJob job);
    // On the window's thread: the folded SRU progress to its handlers.
    void deliverSruProgress();

    std::mutex m_sruLock;
    TSRU *m_sru = nullptr; // the running SRU search, for Stop

    // The SRU progress waiting for the window (under m_sruLock).
    struct FoldedProgress
    {
        TSruProgress progress;
        bool number = false; // a count came
        bool page = false;   // a page came
        bool posted = false; // a delivery is queued
    } m_folded;

    // Packets handed to the window and not taken yet (under m_oaiLock).
    std::mutex m_oaiLock;
    std::condition_variable m_oaiTaken;
    int m_oaiAhead = 0;
};

// The index items of an SRU explain answer: for each "index" of its
// "indexInfo", its title, " : " and its id when it has one, else its map's
// set, "." and name. Sorted; nothing when the text is not XML.
QStringList SruExplainIndexes(const QString &xml);
