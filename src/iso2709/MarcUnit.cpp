#include "iso2709/MarcUnit.h"

#include "iso2709/Iso2709Layout.h"

#include "platform/Ansi.h"
#include "platform/ConvertError.h"
#include "platform/RtlText.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A record length has five digits; the buffer of one record holds any of them.
constexpr qint64 RawBufferSize = 100000;
// The smallest length that can be a record: a leader and its terminator.
// Anything shorter ("00000") is not a record start, so the scan moves on.
constexpr qint64 MinRecordLength = 25;
// The indexer reads the file through a window of this size, once.
constexpr qint64 ScanWindow = qint64(1) << 20;
// Entries found are handed to readers in batches of this size at most.
constexpr size_t PublishBatch = 4096;

constexpr QChar RecordTerminator = QChar(0x1D);
constexpr QChar FieldTerminator = QChar(0x1E);
constexpr QChar SubfieldDelimiter = QChar(0x1F);

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

int openForReading(const std::string &name)
{
    int fd;
    do
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads up to count bytes at offset; fewer at the end of the file or on a
// read error.
qint64 readAt(int fd, char *buffer, qint64 count, qint64 offset)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The record length at p when its five bytes are decimal digits, else -1.
qint64 recordLengthAt(const char *p)
{
    return iso2709::numberAt(p, 0, 5);
}

bool isDelimiter(QChar c)
{
    return c == RecordTerminator || c == FieldTerminator || c == SubfieldDelimiter;
}

// Index of the first delimiter in [from, to), or to.
qsizetype findDelimiter(const QString &raw, qsizetype from, qsizetype to)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < to; ++i) {
        if (isDelimiter(raw.at(i)))
            return i;
    }
    return to;
}

} // namespace

struct TMarcFile
{
    explicit TMarcFile(int descriptor)
        : fd(descriptor)
    {}
    FileDescriptor fd;
};

// ---------------------------------------------------------------------------
// TMarc

TMarc::TMarc(const QString &raw)
{
    if (raw.size() <= 24)
        return;
    leader.length = rtl::StrToInt(rtl::Copy(raw, 1, 5));
    leader.name = rtl::Copy(raw, 6, 7);
    leader.addr = rtl::StrToInt(rtl::Copy(raw, 13, 5));
    leader.xxx = rtl::Copy(raw, 18, 7);

    // Each field is read from its directory entry's offset and length; a
    // directory that does not agree with the data gives the fields in the
    // order in which they stand.
    const char16_t *r = QStringView(raw).utf16();
    std::vector<iso2709::FieldSpan> spans;
    if (!iso2709::fieldsFromDirectory(r, raw.size(), spans)) {
        const qsizetype directoryEnd = raw.indexOf(FieldTerminator, 24);
        iso2709::piecesInOrder(r, directoryEnd < 0 ? raw.size() : directoryEnd + 1, raw.size(),
                               spans);
    }

    calccount = (leader.addr - 24) / 12;
    for (int i = 0; i < calccount; ++i) {
        const qsizetype entry = 25 + 12 * qsizetype(i);
        TMarc_Record field;
        field.directory.tag = rtl::Copy(raw, entry, 3);
        field.directory.length = rtl::StrToInt(rtl::Copy(raw, entry + 3, 4));
        field.directory.start = rtl::StrToInt(rtl::Copy(raw, entry + 7, 5));
        // 009 is parsed as a data field, as the record object does.
        field.control = rtl::StrToInt(field.directory.tag) < 9;

        const qsizetype first = size_t(i) < spans.size() ? spans[size_t(i)].from : raw.size();
        const qsizetype last = size_t(i) < spans.size() ? spans[size_t(i)].to : raw.size();
        if (field.control) {
            // Subfield marks in a control field are its data.
            field.subfields.push_back({QString(), raw.mid(first, last - first)});
        } else {
            field.indicator = raw.mid(first, std::min<qsizetype>(2, last - first));
            // The character after the indicators is taken as the first
            // delimiter; subfields follow while each ends at a delimiter.
            qsizetype delimiter = first + 2;
            while (delimiter + 1 < last) {
                const qsizetype data = delimiter + 2;
                const qsizetype end = findDelimiter(raw, data, last);
                field.subfields.push_back({QString(raw.at(delimiter + 1)),
                                           raw.mid(data, std::max<qsizetype>(end - data, 0))});
                if (end >= last || raw.at(end) != SubfieldDelimiter)
                    break;
                delimiter = end;
            }
        }
        field.calccount = int(field.subfields.size());
        records.push_back(std::move(field));
    }
}

const TMarc_Record *TMarc::field(int number) const
{
    if (number < 1 || number > Count())
        return nullptr;
    return &records[size_t(number - 1)];
}

const TMarc_Subfield *TMarc::subfieldAt(int number, int subfield) const
{
    const TMarc_Record *f = field(number);
    if (!f || subfield < 1 || size_t(subfield) > f->subfields.size())
        return nullptr;
    return &f->subfields[size_t(subfield - 1)];
}

QString TMarc::GetLeader() const
{
    return rtl::IntToStr(leader.length) + leader.name + rtl::IntToStr(leader.addr) + leader.xxx;
}

QString TMarc::GetFieldTag(int number) const
{
    const TMarc_Record *f = field(number);
    return f ? f->directory.tag : QString();
}

void TMarc::GetDirectory(int number, QString &tag, int &length, int &start) const
{
    const TMarc_Record *f = field(number);
    tag = f ? f->directory.tag : QString();
    length = f ? f->directory.length : 0;
    start = f ? f->directory.start : 0;
}

QString TMarc::GetIndicator(int number) const
{
    const TMarc_Record *f = field(number);
    return f ? f->indicator : QString();
}

bool TMarc::IsCtrlField(int number) const
{
    const TMarc_Record *f = field(number);
    return f && f->control;
}

int TMarc::GetSubFieldCount(int number) const
{
    const TMarc_Record *f = field(number);
    return f ? int(f->subfields.size()) : 0;
}

QString TMarc::GetSubFieldCode(int number, int subfield) const
{
    const TMarc_Subfield *s = subfieldAt(number, subfield);
    return s ? s->code : QString();
}

QString TMarc::GetSubFieldData(int number, int subfield) const
{
    const TMarc_Subfield *s = subfieldAt(number, subfield);
    return s ? s->Data : QString();
}

QString *TMarc::GetSubFieldDataAddr(int number, int subfield)
{
    auto *s = const_cast<TMarc_Subfield *>(subfieldAt(number, subfield));
    return s ? &s->Data : nullptr;
}

QString TMarc::GetSubFieldsAsString(int number) const
{
    const TMarc_Record *f = field(number);
    if (!f)
        return QString();
    QString result;
    for (const TMarc_Subfield &s : f->subfields) {
        if (f->control)
            result += s.Data + u' ';
        else
            result += u'$' + s.code + u' ' + s.Data + u' ';
    }
    return result;
}

void TMarc::Clear()
{
    records.clear();
}

// ---------------------------------------------------------------------------
// TMarcIndex

void TMarcIndex::append(const std::vector<TMarcPos> &entries)
{
    std::lock_guard lock(m_mutex);
    m_entries.insert(m_entries.end(), entries.begin(), entries.end());
}

void TMarcIndex::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

qsizetype TMarcIndex::size() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_entries.size());
}

bool TMarcIndex::at(qsizetype i, TMarcPos &pos) const
{
    std::lock_guard lock(m_mutex);
    if (i < 0 || size_t(i) >= m_entries.size())
        return false;
    pos = m_entries[size_t(i)];
    return true;
}

// ---------------------------------------------------------------------------
// TLoadFileThread

TLoadFileThread::TLoadFileThread(const QString &filename, PMarcIndex index,
                                 std::atomic<int> *ppercent)
    : m_filename(QFile::encodeName(filename).toStdString())
    , m_index(index)
    , m_percent(ppercent)
    , m_job(StartJob([this](const TJobControl &) { Execute(); }))
{}

TLoadFileThread::~TLoadFileThread()
{
    Terminate();
    m_job.Wait();
}

// The percentage only grows while a scan runs, and the end mark, which a stop
// may set from another thread at any moment, is never taken back.
void TLoadFileThread::setPercent(int value)
{
    int current = m_percent->load(std::memory_order_relaxed);
    while (current < value && current < MarcIndexDone &&
           !m_percent->compare_exchange_weak(current, value, std::memory_order_release,
                                             std::memory_order_relaxed)) {
    }
}

void TLoadFileThread::Execute()
{
    // Nothing may leave the thread; running out of memory ends the scan with
    // what was indexed so far.
    try {
        scan();
    } catch (...) {
    }
    m_percent->store(MarcIndexDone, std::memory_order_release);
}

void TLoadFileThread::scan()
{
    const FileDescriptor file(openForReading(m_filename));
    qint64 size = 0;
    struct stat info;
    if (file.valid() && ::fstat(file.get(), &info) == 0)
        size = info.st_size;
    m_index->clear();

    // The window holds the file's bytes [windowStart, windowStart + windowLength).
    std::vector<char> window(size_t(std::min<qint64>(ScanWindow, std::max<qint64>(size, 5))));
    qint64 windowStart = 0;
    qint64 windowLength = 0;
    std::vector<TMarcPos> found;

    // Makes the window begin at pos (keeping the bytes already read) unless it
    // holds five bytes from there; returns the bytes in hand from pos.
    const auto bytesFrom = [&](qint64 pos) -> qint64 {
        const qint64 inHand = windowStart + windowLength - pos;
        if (pos >= windowStart && inHand >= 5)
            return inHand;
        qint64 kept = 0;
        if (pos >= windowStart && inHand > 0) {
            std::memmove(window.data(), window.data() + (pos - windowStart), size_t(inHand));
            kept = inHand;
        }
        windowStart = pos;
        windowLength = kept + readAt(file.get(), window.data() + kept, qint64(window.size()) - kept,
                                     pos + kept);
        if (!found.empty()) {
            m_index->append(found);
            found.clear();
        }
        return windowLength;
    };

    qint64 pos = 0;
    while (file.valid() && pos < size && !m_terminated.load(std::memory_order_relaxed)) {
        // Fewer than five bytes left (or unreadable): no record can start.
        if (bytesFrom(pos) < 5)
            break;
        setPercent(int(100 * (pos + 1) / size));
        const char *at = window.data() + (pos - windowStart);
        const qint64 length = recordLengthAt(at);
        if (length >= MinRecordLength) {
            found.push_back({pos, length});
            if (found.size() >= PublishBatch) {
                m_index->append(found);
                found.clear();
            }
            // A record that runs past the end of the file is the last one.
            if (length > size - pos)
                break;
            pos += length;
            continue;
        }
        // Not the start of a record: move on to the next byte that can begin
        // a length (blanks, CR LF and NUL bytes between records included).
        const char *end = window.data() + windowLength;
        ++at;
        while (at < end && !isDigit(*at))
            ++at;
        pos = windowStart + (at - window.data());
    }
    if (!found.empty())
        m_index->append(found);
}

// ---------------------------------------------------------------------------
// TMarc_List

TMarc_List::TMarc_List() = default;

TMarc_List::~TMarc_List()
{
    stopIndexing();
}

void TMarc_List::stopIndexing()
{
    // Joins the thread: it never outlives the index and percentage it writes.
    loadfilethread.reset();
}

void TMarc_List::LoadFromFile(const QString &name)
{
    stopIndexing();
    percent.store(0);
    marcindex.clear();
    marcfile.reset();

    const int fd = openForReading(QFile::encodeName(name).toStdString());
    int error = errno;
    auto file = std::make_unique<TMarcFile>(fd);
    struct stat info;
    if (file->fd.valid() && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (file->fd.valid())
        error = 0;
    if (error != 0) {
        // Nothing is indexing: a caller waiting for the end must not wait.
        percent.store(MarcIndexDone);
        throw EFOpenError(u"Cannot open file \"%1\". %2"_s.arg(name, qt_error_string(error)));
    }
    marcfile = std::move(file);
    loadfilethread = std::make_unique<TLoadFileThread>(name, &marcindex, &percent);
}

void TMarc_List::LoadFromFileStop()
{
    if (loadfilethread)
        loadfilethread->Terminate();
    percent.store(MarcIndexDone);
}

int TMarc_List::GetCount() const
{
    return int(marcindex.size());
}

QString TMarc_List::GetRaw(qint64 index) const
{
    return ansi::decode(GetRawBytes(index));
}

QByteArray TMarc_List::GetRawBytes(qint64 index, Window &window) const
{
    // Records are far smaller than this: a read is shared by hundreds.
    constexpr qint64 kWindowSize = qint64(1) << 20;
    TMarcPos entry;
    if (!marcfile || !marcindex.at(index - 1, entry))
        return QByteArray();
    const qint64 count = std::clamp<qint64>(entry.length, 0, RawBufferSize);
    if (entry.start < window.start || entry.start + count > window.start + window.bytes.size()) {
        window.bytes.resize(std::max(kWindowSize, count));
        window.start = entry.start;
        window.bytes.truncate(
            readAt(marcfile->fd.get(), window.bytes.data(), window.bytes.size(), entry.start));
    }
    const qint64 from = entry.start - window.start;
    const char *bytes = window.bytes.constData() + from;
    qint64 length = std::clamp<qint64>(window.bytes.size() - from, 0, count);
    if (const void *nul = std::memchr(bytes, 0, size_t(length)))
        length = static_cast<const char *>(nul) - bytes;
    return QByteArray::fromRawData(bytes, length);
}

QByteArray TMarc_List::GetRawBytes(qint64 index) const
{
    TMarcPos entry;
    if (!marcfile || !marcindex.at(index - 1, entry))
        return QByteArray();
    const qint64 count = std::clamp<qint64>(entry.length, 0, RawBufferSize);
    QByteArray bytes(count, Qt::Uninitialized);
    bytes.truncate(readAt(marcfile->fd.get(), bytes.data(), count, entry.start));
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

qint64 TMarc_List::Find(const QString &str)
{
    if (str != found.strtofind) {
        found.strtofind = str;
        found.foundindex = -1;
    }
    QCoreApplication *app = QCoreApplication::instance();
    const bool onEventThread = app && app->thread() == QThread::currentThread();
    for (qint64 number = std::max<qint64>(found.foundindex, 0) + 1; number <= GetCount();
         ++number) {
        if (onEventThread)
            QCoreApplication::processEvents();
        if (rtl::Contains(GetRaw(number), str)) {
            found.foundindex = number;
            return number;
        }
    }
    found.foundindex = -1;
    return 0;
}

TMarc TMarc_List::GetMarc(qint64 index) const
{
    return TMarc(GetRaw(index + 1));
}

void TMarc_List::Add(qint64 start, qint64 len)
{
    marcindex.append({{start, len}});
}

void TMarc_List::Clear()
{
    marcindex.clear();
}
