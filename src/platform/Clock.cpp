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
    {
        std::lock_guard lock(g_mutex);
        if (g_fixed)
            return g_moment;
    }
    return QDateTime::currentDateTime();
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
