#include "platform/Clock.h"

#include <mutex>

namespace Clock {

namespace {
constexpr qint64 kMsPerMinute = 60 * 1000;

std::mutex g_mutex;
bool g_fixed = false;
QDateTime g_moment;
// The local offset from UTC of one minute of UTC time.
qint64 g_offsetMinute = -1;
int g_offsetSeconds = 0;
// The last reading and its millisecond: readings within one millisecond are
// one value, shared rather than made again (a record object is cleared twice
// for every record that comes in, and reads the clock each time).
qint64 g_lastMs = -1;
QDateTime g_last;
} // namespace

QDateTime now()
{
    // The local time is given with its offset from UTC fixed. Every look-up
    // of the time zone reads the zone's data again (tzset), which costs more
    // than what most callers do with the time (a record object is cleared
    // for every record of an import), and is not safe on several threads at
    // once: the offset is looked up under the lock, once a minute, since
    // zones change their offset on whole minutes only.
    std::lock_guard lock(g_mutex);
    if (g_fixed)
        return g_moment;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms == g_lastMs)
        return g_last;
    const qint64 minute = ms / kMsPerMinute;
    if (minute != g_offsetMinute) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(minute * kMsPerMinute, Qt::UTC);
        g_offsetSeconds = start.toLocalTime().offsetFromUtc();
        g_offsetMinute = minute;
    }
    g_last = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, g_offsetSeconds);
    g_lastMs = ms;
    return g_last;
}

void setFixed(const QDateTime &moment)
{
    std::lock_guard lock(g_mutex);
    g_fixed = true;
    g_moment = moment;
}

void clearFixed()
{
    std::lock_guard lock(g_mutex);
    g_fixed = false;
}

} // namespace Clock
