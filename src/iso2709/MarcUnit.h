#pragma once

// ISO 2709 files: an index of the records of a file, built on a background
// thread so that a caller can show progress while a large file is scanned and
// afterwards fetch single records by number; and a parser that splits one raw
// record into leader, directory entries, indicators and subfields.

#include "platform/Job.h"
#include "platform/MessageError.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A record file that cannot be opened.
class EFOpenError : public EMessageError
{
public:
    using EMessageError::EMessageError;
};

// ---------------------------------------------------------------------------
// The parser of one raw record (one character per byte).

struct TMarc_Leader
{
    int length = 0; // leader/00-04
    QString name;   // leader/05-11
    int addr = 0;   // base address of data, leader/12-16
    QString xxx;    // leader/17-23
};

struct TMarc_Directory
{
    QString tag;
    int length = 0;
    int start = 0; // offset from the base address
};

struct TMarc_Subfield
{
    QString code; // empty for a control field's single part
    QString Data;
};

struct TMarc_Record
{
    TMarc_Directory directory;
    bool control = false;
    QString indicator; // empty for a control field
    std::vector<TMarc_Subfield> subfields;
    int calccount = 0;
};

// Field and subfield numbers are 1-based; a number outside the record gives an
// empty result.
class TMarc
{
public:
    TMarc() = default;
    // Parses raw when it is longer than a leader. Throws EConvertError when
    // the leader's length or base address, a directory entry or a tag is not
    // a number.
    explicit TMarc(const QString &raw);

    int Count() const { return int(records.size()); }
    // The leader rebuilt from its parts, numbers without leading zeros.
    QString GetLeader() const;
    QString GetFieldTag(int number) const;
    void GetDirectory(int number, QString &tag, int &length, int &start) const;
    QString GetIndicator(int number) const;
    bool IsCtrlField(int number) const;
    int GetSubFieldCount(int number) const;
    QString GetSubFieldCode(int number, int subfield) const;
    QString GetSubFieldData(int number, int subfield) const;
    // The subfield's data, for editing in place; nullptr outside the record.
    QString *GetSubFieldDataAddr(int number, int subfield);
    // A control field: each part's data and a blank; a data field: "$", code,
    // blank, data and blank for each subfield.
    QString GetSubFieldsAsString(int number) const;
    void Clear();

    TMarc_Leader leader;
    std::vector<TMarc_Record> records;
    int calccount = 0; // directory entries announced by the base address

private:
    const TMarc_Record *field(int number) const;
    const TMarc_Subfield *subfieldAt(int number, int subfield) const;
};

// ---------------------------------------------------------------------------
// The index of a file's records.

struct TMarcPos
{
    qint64 start = 0;  // offset of the record's first byte
    qint64 length = 0; // the record length read from its first five bytes
};

// The records of a file in file order. The indexing thread appends while other
// threads read, so every access takes the lock.
class TMarcIndex
{
public:
    void append(const std::vector<TMarcPos> &entries);
    void clear();
    qsizetype size() const;
    // False when i (0-based) is outside the index.
    bool at(qsizetype i, TMarcPos &pos) const;

private:
    mutable std::mutex m_mutex;
    // Grows without moving what it holds: a million entries are not copied
    // again and again while the scan appends.
    std::deque<TMarcPos> m_entries;
};
using PMarcIndex = TMarcIndex *;

struct TLastFound
{
    qint64 foundindex = -1; // record number of the last hit, -1 when none
    QString strtofind;
};

// Progress of an indexing run: 0 to 100 while it scans, this value once it
// has ended or was stopped.
inline constexpr int MarcIndexDone = 101;

// Scans a file as a job of its own, filling the index and the percentage.
// Destroying it stops the scan and waits for the job.
class TLoadFileThread
{
public:
    // The job starts at once.
    TLoadFileThread(const QString &filename, PMarcIndex index, std::atomic<int> *ppercent);
    ~TLoadFileThread();
    TLoadFileThread(const TLoadFileThread &) = delete;
    TLoadFileThread &operator=(const TLoadFileThread &) = delete;

    // Asks the scan to stop; it stops within one buffer's worth of bytes.
    void Terminate() { m_terminated.store(true, std::memory_order_relaxed); }

private:
    void Execute();
    void scan();
    void setPercent(int value);

    const std::string m_filename; // in the file system's encoding
    const PMarcIndex m_index;
    std::atomic<int> *const m_percent;
    std::atomic<bool> m_terminated{false};
    TJob m_job; // last: starts once everything above is set
};

struct TMarcFile;

// LoadFromFile, LoadFromFileStop, Clear and destruction belong to the thread
// that owns the list; GetCount, GetRaw(Bytes) and percent may be read from any
// thread, also while the file is being indexed.
class TMarc_List
{
public:
    TMarc_List();
    ~TMarc_List();
    TMarc_List(const TMarc_List &) = delete;
    TMarc_List &operator=(const TMarc_List &) = delete;

    // Stops a running indexer, opens the file for reading and starts indexing
    // it; returns at once. Throws EFOpenError when the file cannot be opened.
    void LoadFromFile(const QString &name);
    // Asks the indexer to stop; percent is MarcIndexDone from here on.
    void LoadFromFileStop();
    int GetCount() const;
    // The record with the 1-based number index, one character per byte
    // (Windows-1252), up to its first NUL byte; empty outside the index.
    QString GetRaw(qint64 index) const;
    // The same record as its bytes, for readers that decode it themselves.
    QByteArray GetRawBytes(qint64 index) const;
    // A part of the file kept by a reader that takes records in their order:
    // one read serves many records. It belongs to one thread.
    class Window
    {
        friend class TMarc_List;
        QByteArray bytes;
        qint64 start = 0;
    };
    // The same bytes as GetRawBytes(index), read through window: they stay
    // valid until window is used again.
    QByteArray GetRawBytes(qint64 index, Window &window) const;
    void SetFindFrom(qint64 index) { found.foundindex = index; }
    // The number of the next record after the last hit whose raw text holds
    // str (a new str starts again from the first record); 0 when no further
    // record holds it.
    qint64 Find(const QString &str);
    // The record at the 0-based index, parsed; throws EConvertError as TMarc.
    TMarc GetMarc(qint64 index) const;
    void Add(qint64 start, qint64 len);
    void Clear();

    std::atomic<int> percent{0};
    TMarcIndex marcindex;
    // The list's notification that a file was loaded. Nothing raises it:
    // callers wait for percent to reach MarcIndexDone.
    std::function<void()> OnFileLoaded;

private:
    void stopIndexing();

    TLastFound found;
    std::unique_ptr<TMarcFile> marcfile;
    // Declared after what it writes to, so that it is stopped first.
    std::unique_ptr<TLoadFileThread> loadfilethread;
};
