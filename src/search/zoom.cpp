#include "search/zoom.h"

#include <yaz/yconfig.h>
#include <yaz/zoom.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <type_traits>

#include <poll.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

struct OptionsDeleter
{
    void operator()(ZOOM_options o) const { ZOOM_options_destroy(o); }
};
struct ConnectionDeleter
{
    void operator()(ZOOM_connection c) const { ZOOM_connection_destroy(c); }
};
struct ResultSetDeleter
{
    void operator()(ZOOM_resultset r) const { ZOOM_resultset_destroy(r); }
};
struct ScanSetDeleter
{
    void operator()(ZOOM_scanset s) const { ZOOM_scanset_destroy(s); }
};

template <class Handle, class Deleter>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, Deleter>;

// How long one wait for the network lasts before the cancel flag is looked
// at again.
constexpr int SliceMs = 50;

QString fromZoom(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

QString TZoom::Error::Text() const
{
    return AddInfo.isEmpty() ? Message : Message + u": "_s + AddInfo;
}

TZoom::TZoom()
{
    InitZoom();
}

TZoom::~TZoom() = default;

qintptr TZoom::InitZoom()
{
    static std::once_flag once;
    std::call_once(once, [] {
        yaz_init_globals();
        // ZOOM makes some of its process-wide state the first time it is used
        // (the lock of its count of result sets), without a lock of its own:
        // use it once here, before worker threads can race for it. Nothing
        // goes to the network: the connection never connects.
        Owned<ZOOM_options, OptionsDeleter> options(ZOOM_options_create());
        Owned<ZOOM_connection, ConnectionDeleter> c(ZOOM_connection_create(options.get()));
        ZOOM_connection_option_set(c.get(), "async", "1");
        Owned<ZOOM_resultset, ResultSetDeleter> set(
            ZOOM_connection_search_pqf(c.get(), "@attr 1=4 x"));
        set.reset();
        c.reset();
    });
    return 1;
}

// --- Connection ---------------------------------------------------------

struct TZoom::Connection::Private
{
    Owned<ZOOM_options, OptionsDeleter> options;
    Owned<ZOOM_connection, ConnectionDeleter> connection;
    const std::atomic<bool> *cancel = nullptr;
    bool cancelled = false;
    int deadlineSeconds = 0;
    // The last exchange ran past its deadline.
    bool pastDeadline = false;
    // What the socket said when it failed (a reset), for the error: ZOOM
    // only says the connection was lost.
    int socketError = 0;
    // An error found before anything was asked of ZOOM.
    TZoom::Error refused;

    bool cancelRequested() const { return cancel && cancel->load(); }

    // Runs the queued work of the connection until ZOOM says it has ended
    // (true), or until the cancel flag is set (false). The connection's own
    // time-out counts from the last activity on its socket.
    bool run()
    {
        if (cancelled)
            return false;
        ZOOM_connection c = connection.get();
        socketError = 0;
        auto lastActivity = std::chrono::steady_clock::now();
        const auto deadline = lastActivity + std::chrono::seconds(deadlineSeconds);
        pastDeadline = false;
        for (;;) {
            bool ended = false;
            while (ZOOM_connection_process(c)) {
                if (ZOOM_connection_last_event(c) == ZOOM_EVENT_END)
                    ended = true;
            }
            if (ended)
                return true;
            if (cancelRequested()) {
                cancelled = true;
                return false;
            }
            const int fd = ZOOM_connection_get_socket(c);
            const int mask = ZOOM_connection_get_mask(c);
            if (fd < 0 || mask == 0)
                return true; // nothing is waited for any more
            pollfd p{};
            p.fd = fd;
            if (mask & ZOOM_SELECT_READ)
                p.events |= POLLIN;
            if (mask & ZOOM_SELECT_WRITE)
                p.events |= POLLOUT;
            if (mask & ZOOM_SELECT_EXCEPT)
                p.events |= POLLPRI;
            const int r = ::poll(&p, 1, SliceMs);
            if (r < 0 && errno != EINTR) {
                ZOOM_connection_fire_event_socket(c, ZOOM_SELECT_EXCEPT);
            } else if (r > 0) {
                int fired = 0;
                if (p.revents & POLLIN)
                    fired |= ZOOM_SELECT_READ;
                if (p.revents & POLLOUT)
                    fired |= ZOOM_SELECT_WRITE;
                if (p.revents & (POLLPRI | POLLERR | POLLHUP | POLLNVAL))
                    fired |= ZOOM_SELECT_EXCEPT;
                if (p.revents & POLLERR) {
                    int error = 0;
                    socklen_t size = sizeof error;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error)
                        socketError = error;
                }
                ZOOM_connection_fire_event_socket(c, fired);
                lastActivity = std::chrono::steady_clock::now();
            }
            // A byte now and then keeps the idle time-out away, not this.
            if (deadlineSeconds > 0 && !pastDeadline &&
                std::chrono::steady_clock::now() >= deadline) {
                pastDeadline = true;
                ZOOM_connection_fire_event_timeout(c);
            } else if (r == 0) {
                const auto timeout = std::chrono::seconds(ZOOM_connection_get_timeout(c));
                if (std::chrono::steady_clock::now() - lastActivity >= timeout) {
                    ZOOM_connection_fire_event_timeout(c);
                    lastActivity = std::chrono::steady_clock::now();
                }
            }
        }
    }

    TZoom::Error error() const
    {
        if (refused)
            return refused;
        const char *message = nullptr;
        const char *addinfo = nullptr;
        const char *diagset = nullptr;
        TZoom::Error e;
        e.Code = ZOOM_connection_error_x(connection.get(), &message, &addinfo, &diagset);
        if (e.Code) {
            e.Message = fromZoom(message);
            e.AddInfo = fromZoom(addinfo);
            e.DiagSet = fromZoom(diagset);
            if (pastDeadline && e.Code == ZOOM_ERROR_TIMEOUT && e.AddInfo.isEmpty())
                e.AddInfo = u"no complete answer within %1 s"_s.arg(deadlineSeconds);
        }
        // "Connection lost" says nothing of why: a reset is said as such.
        if (e.Code == ZOOM_ERROR_CONNECTION_LOST && socketError != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(socketError));
            e.AddInfo = e.AddInfo.isEmpty() ? why : e.AddInfo + u": "_s + why;
        }
        return e;
    }
};

TZoom::Connection::Connection()
    : d(std::make_unique<Private>())
{
    TZoom::InitZoom();
    d->options.reset(ZOOM_options_create());
    d->connection.reset(ZOOM_connection_create(d->options.get()));
    // Asynchronous underneath, so that run() can look at the cancel flag.
    ZOOM_connection_option_set(d->connection.get(), "async", "1");
}

TZoom::Connection::~Connection()
{
    // The connection goes before the options it was made with.
    d->connection.reset();
    d->options.reset();
}

void TZoom::Connection::SetOption(const char *name, const QByteArray &value)
{
    ZOOM_connection_option_setl(d->connection.get(), name, value.constData(), int(value.size()));
}

QByteArray TZoom::Connection::Option(const char *name) const
{
    int len = 0;
    const char *value = ZOOM_connection_option_getl(d->connection.get(), name, &len);
    return value ? QByteArray(value, len) : QByteArray();
}

void TZoom::Connection::SetCancelFlag(const std::atomic<bool> *cancel)
{
    d->cancel = cancel;
}

void TZoom::Connection::SetDeadline(int seconds)
{
    d->deadlineSeconds = qMax(0, seconds);
}

bool TZoom::Connection::Cancelled() const
{
    return d->cancelled;
}

bool TZoom::Connection::Connect(const QByteArray &host, int port)
{
    // ZOOM takes port 0 for its default port 210, and the port goes out as
    // 16 bits: a port outside 1-65535 would reach another service.
    if (port < 1 || port > 65535) {
        d->refused.Code = ZOOM_ERROR_CONNECT;
        d->refused.Message = fromZoom(ZOOM_diag_str(ZOOM_ERROR_CONNECT));
        d->refused.AddInfo = u"port %1"_s.arg(port);
        return false;
    }
    ZOOM_connection_connect(d->connection.get(), host.constData(), port);
    if (!d->run())
        return false;
    return ZOOM_connection_errcode(d->connection.get()) == 0;
}

TZoom::Error TZoom::Connection::LastError() const
{
    return d->error();
}

// --- Result set ---------------------------------------------------------

struct TZoom::ResultSet::Private
{
    Owned<ZOOM_resultset, ResultSetDeleter> set;
    TZoom::Connection::Private *connection = nullptr;
};

TZoom::ResultSet::ResultSet(std::unique_ptr<Private> p)
    : d(std::move(p))
{}

TZoom::ResultSet::~ResultSet() = default;

std::unique_ptr<TZoom::ResultSet> TZoom::Connection::SearchPqf(const QByteArray &query)
{
    auto p = std::make_unique<ResultSet::Private>();
    p->connection = d.get();
    p->set.reset(ZOOM_connection_search_pqf(d->connection.get(), query.constData()));
    d->run();
    return std::unique_ptr<ResultSet>(new ResultSet(std::move(p)));
}

size_t TZoom::ResultSet::Size() const
{
    return ZOOM_resultset_size(d->set.get());
}

bool TZoom::ResultSet::Record(size_t index, const char *type, QByteArray &bytes, Error &error,
                              size_t fetchAhead)
{
    bytes.clear();
    error = Error();
    ZOOM_resultset r = d->set.get();
    ZOOM_record record = ZOOM_resultset_record_immediate(r, index);
    if (!record) {
        const size_t size = ZOOM_resultset_size(r);
        const size_t count = index < size ? qMin(qMax<size_t>(fetchAhead, 1), size - index) : 1;
        ZOOM_resultset_records(r, nullptr, index, count);
        if (!d->connection->run())
            return false;
        record = ZOOM_resultset_record_immediate(r, index);
        if (!record) {
            error = d->connection->error();
            if (!error) {
                error.Code = ZOOM_ERROR_DECODE;
                error.Message = fromZoom(ZOOM_diag_str(ZOOM_ERROR_DECODE));
                error.AddInfo = u"no record at position %1"_s.arg(index + 1);
            }
            return false;
        }
    }
    const char *message = nullptr;
    const char *addinfo = nullptr;
    const char *diagset = nullptr;
    if (const int code = ZOOM_record_error(record, &message, &addinfo, &diagset)) {
        error.Code = code;
        error.Message = fromZoom(message);
        error.AddInfo = fromZoom(addinfo);
        error.DiagSet = fromZoom(diagset);
        return false;
    }
    int len = 0;
    // The record owns the buffer: copy it now, to the length YAZ gives.
    if (const char *data = ZOOM_record_get(record, type, &len); data && len > 0)
        bytes = QByteArray(data, len);
    return true;
}

// --- Scan set -----------------------------------------------------------

struct TZoom::ScanSet::Private
{
    Owned<ZOOM_scanset, ScanSetDeleter> set;
};

TZoom::ScanSet::ScanSet(std::unique_ptr<Private> p)
    : d(std::move(p))
{}

TZoom::ScanSet::~ScanSet() = default;

std::unique_ptr<TZoom::ScanSet> TZoom::Connection::Scan(const QByteArray &startTerm)
{
    auto p = std::make_unique<ScanSet::Private>();
    p->set.reset(ZOOM_connection_scan(d->connection.get(), startTerm.constData()));
    d->run();
    return std::unique_ptr<ScanSet>(new ScanSet(std::move(p)));
}

size_t TZoom::ScanSet::Size() const
{
    return d->set ? ZOOM_scanset_size(d->set.get()) : 0;
}

QByteArray TZoom::ScanSet::Term(size_t i, size_t &occurrences) const
{
    size_t len = 0;
    occurrences = 0;
    const char *term = ZOOM_scanset_term(d->set.get(), i, &occurrences, &len);
    return term ? QByteArray(term, qsizetype(len)) : QByteArray();
}

QByteArray TZoom::ScanSet::DisplayTerm(size_t i, size_t &occurrences) const
{
    size_t len = 0;
    occurrences = 0;
    const char *term = ZOOM_scanset_display_term(d->set.get(), i, &occurrences, &len);
    return term ? QByteArray(term, qsizetype(len)) : QByteArray();
}
