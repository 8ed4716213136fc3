#include "Interruption.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace cli::interruption
{
namespace
{
// The handler may only use what is safe in a signal handler: it reads these two and calls
// unlink and _exit, nothing else.
char pendingPath[PATH_MAX + 1];
std::atomic<bool> removePending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read inside a signal handler");

extern "C" void onInterrupt(int signal)
{
    if (removePending.load())
        ::unlink(pendingPath);
    ::_exit(128 + signal);
}
} // namespace

void install()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction previous
        {
        };
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action
        {
        };
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void removeOnInterrupt(const char* path)
{
    removePending.store(false);
    std::strncpy(pendingPath, path, PATH_MAX);
    pendingPath[PATH_MAX] = '\0';
    removePending.store(true);
}

void keepOnInterrupt()
{
    removePending.store(false);
}
} // namespace cli::interruption
