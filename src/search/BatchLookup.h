#pragma once

// The batch lookup: a list of values, one a line, each searched on one index
// of one site, over Z39.50 or, for a site with an SRU address, over SRU.
// Each record found gives a line (the value or the record's 001, a TAB and a
// short title) and an entry, which the window adds to the main result list.
//
// The lookup runs on a worker thread of its own with its own search
// component, so that the window stays responsive. What the worker finds
// reaches the callbacks on the thread that owns the TBatchLookup (the
// window's), by queued calls: progress, each value's lines and entries, and
// the end. Setting Terminated stops the worker between two values, or within
// a fraction of a second of a network wait; Cancel also drops what the worker
// found after the last value the owner was given, so that the run ends where
// the window stood when "Annuler" was pressed.

#include "platform/ClientDataSet.h"
#include "search/WorkerThread.h"
#include "search/uZ3950compo.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What one run looks up.
struct TBatchLookupRequest
{
    QStringList Values;   // one value a line, as typed
    QString IndexValue;   // the Bib-1 use attribute searched
    QString Word;         // the word records must (not) contain; empty: all
    bool Exclude = false; // "ne contient pas": drop the records holding Word
    int MaxRec = 20;      // records fetched per value (SRU: asked per search)
    QString SiteName;     // the profile searched
    // How entries are made: the main component's settings.
    TSearchSettings Settings;
    // The site-profile table (the worker searches with a copy of its own)
    // and the configuration folder.
    TClientDataSet ProfileTable;
    QString CfgFilePath;
    bool UniToUsMarc = false;
    QStringList MapISO646;
};

// What one value gave.
struct TBatchLookupValue
{
    int Number = 0; // 1-based line number of the value
    QString Value;
    quint32 Hits = 0;    // the size of the result set
    QStringList Lines;   // one result line per record taken
    TRecordList Entries; // the entries of the records taken
    QString Error;       // the search's error, when it failed
};

class TBatchLookup : public TWorkerThread
{
    Q_OBJECT

public:
    explicit TBatchLookup(QObject *parent = nullptr);
    // Stops a running lookup and waits for its worker; nothing more is
    // delivered.
    ~TBatchLookup() override;

    // On the owner's thread. Progress: value i of n begins.
    std::function<void(int i, int n)> OnProgress;
    // The site's address, or a connection error ("Error: " ...), as the
    // status bar shows it.
    std::function<void(const QString &status, bool error)> OnStatus;
    std::function<void(TBatchLookupValue &value)> OnValue;
    // The run has ended; errors: a connection or a value's search failed.
    std::function<void(bool errors)> OnDone;

    // Starts a run (Terminated cleared); false when one is running. The
    // worker stops at its next value or network slice once Terminated is set.
    bool Start(TBatchLookupRequest request);
    // On the owner's thread: stops the run after the last value the owner
    // was given; the values and progress the worker hands over later are
    // dropped, the end still comes. The SRU variant's records, which come
    // together at its end, are still given.
    void Cancel();

    // The Z39.50 query of one value: "@attr 1=" index, a blank and the value
    // quoted once (PqfQuote), its " : " made a blank.
    static QString ValueQuery(const QString &indexValue, const QString &value);
    // The values of a memo's text: its lines, a final line break ending the
    // last one rather than starting an empty one.
    static QStringList ValueLines(const QString &text);

private:
    void run(const TBatchLookupRequest &request);
    void runZ3950(TZ3950 &z, const TBatchLookupRequest &request);
    void runSRU(TZ3950 &z, const TBatchLookupRequest &request);
    // From the worker: hands a value's lines, or the progress of value i of
    // n, to the owner unless the run was cancelled.
    void postValue(std::shared_ptr<TBatchLookupValue> value);
    void postProgress(int i, int n);

    bool m_errors = false;    // worker only while it runs
    bool m_cancelled = false; // owner's thread only
};
