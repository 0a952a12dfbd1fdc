#include "handover/ClientWindows.h"

#include <atomic>

namespace {

std::atomic<ClientWindows *> g_clientWindows{nullptr};

} // namespace

ClientWindows *CurrentClientWindows()
{
    return g_clientWindows.load();
}

ClientWindows *SetClientWindows(ClientWindows *windows)
{
    return g_clientWindows.exchange(windows);
}
