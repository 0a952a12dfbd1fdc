#pragma once

// The binding to YAZ's ZOOM client interface. The program links libyaz
// directly; no YAZ type appears here. Every ZOOM handle is owned by one of
// the classes below and destroyed once, on the thread that made it.
//
// A connection runs in ZOOM's asynchronous mode and waits for the network in
// short slices, so that a cancel flag set by another thread ends a connect,
// a search or a fetch within a fraction of a second instead of after the
// connection's time-out. To its caller every call still blocks until the
// work is done, failed or was cancelled.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>

class TZoom
{
public:
    TZoom();
    ~TZoom();
    TZoom(const TZoom &) = delete;
    TZoom &operator=(const TZoom &) = delete;

    // Makes YAZ ready for the process (once, whichever thread asks first) and
    // returns a non-zero value. The library is linked, so it never fails to
    // load; the name is kept for the callers that asked the loader of old.
    static qintptr InitZoom();

    // A ZOOM error: a connection's or a record's diagnostic.
    struct Error
    {
        int Code = 0;
        QString Message; // ZOOM's own text for the code ("Connect failed")
        QString AddInfo; // the server's additional information, when any
        QString DiagSet; // "Bib-1", "ZOOM", ...
        explicit operator bool() const { return Code != 0; }
        // Message, then ": " and AddInfo when there is one.
        QString Text() const;
    };

    class ResultSet;
    class ScanSet;

    // One Z39.50 connection with its own options. Options are set before
    // Connect; Connect, SearchPqf and Scan each run their exchange to its end.
    class Connection
    {
    public:
        Connection();
        ~Connection();
        Connection(const Connection &) = delete;
        Connection &operator=(const Connection &) = delete;

        void SetOption(const char *name, const QByteArray &value);
        QByteArray Option(const char *name) const;
        // A flag that another thread may set to stop whatever runs; it must
        // outlive the connection. Without one, nothing cancels.
        void SetCancelFlag(const std::atomic<bool> *cancel);
        bool Cancelled() const;
        // The longest one exchange (a connect, a search, a fetch of records,
        // a scan) may take in all, however the server trickles its answer;
        // 0 for none. The option "timeout" is the time without a byte.
        void SetDeadline(int seconds);

        // False when the connection failed (LastError) or was cancelled. A
        // port outside 1-65535 fails without connecting.
        bool Connect(const QByteArray &host, int port);
        // The result set, also when the search failed: LastError tells.
        std::unique_ptr<ResultSet> SearchPqf(const QByteArray &query);
        std::unique_ptr<ScanSet> Scan(const QByteArray &startTerm);

        Error LastError() const;

    private:
        friend class ResultSet;
        friend class ScanSet;
        struct Private;
        std::unique_ptr<Private> d;
    };

    class ResultSet
    {
    public:
        ~ResultSet();
        ResultSet(const ResultSet &) = delete;
        ResultSet &operator=(const ResultSet &) = delete;

        size_t Size() const;
        // The bytes of record index in the form type ("render", "xml;
        // charset=marc8,utf8", ...), copied at once and cut to the length
        // that YAZ gives. False when the record could not be had: error then
        // holds the record's diagnostic or the connection's error (code 0
        // when the fetch was cancelled). Records missing from what came back
        // with the search are fetched in chunks of up to fetchAhead.
        bool Record(size_t index, const char *type, QByteArray &bytes, Error &error,
                    size_t fetchAhead = 1);

    private:
        friend class Connection;
        struct Private;
        explicit ResultSet(std::unique_ptr<Private> p);
        std::unique_ptr<Private> d;
    };

    class ScanSet
    {
    public:
        ~ScanSet();
        ScanSet(const ScanSet &) = delete;
        ScanSet &operator=(const ScanSet &) = delete;

        size_t Size() const;
        // The term i as the server sent it (its bytes), and its occurrences.
        QByteArray Term(size_t i, size_t &occurrences) const;
        QByteArray DisplayTerm(size_t i, size_t &occurrences) const;

    private:
        friend class Connection;
        struct Private;
        explicit ScanSet(std::unique_ptr<Private> p);
        std::unique_ptr<Private> d;
    };
};
