#include "platform/Clock.h"

#include <mutex>

namespace Clock {

namespace {
std::mutex g_mutex;
bool g_fixed = false;
QDateTime g_moment;
} // namespace

QDateTime now()
{
    // The local time is given with its offset from UTC fixed, and the offset
    // is looked up under the lock: every look-up of the time zone sets the C
    // library's zone data up again, which is not safe to do on several
    // threads at once (record objects are made on worker threads), and a
    // time with a fixed offset never looks the zone up again.
    std::lock_guard lock(g_mutex);
    if (g_fixed)
        return g_moment;
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    return utc.toOffsetFromUtc(utc.toLocalTime().offsetFromUtc());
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
