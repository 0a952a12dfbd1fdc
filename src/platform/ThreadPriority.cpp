#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kBackgroundSteps = 10;
constexpr int kLowestPriority = 19;

} // namespace

void RunInBackground()
{
    // On Linux the niceness of a thread id is the thread's own.
    const auto self = id_t(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (current == -1 && errno != 0)
        return;
    setpriority(PRIO_PROCESS, self, std::min(kLowestPriority, current + kBackgroundSteps));
}
