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

/** A fault of the tool's own: the file is removed, and the signal then ends the process as it would
    have, with its core dump. */
extern "C" void onFault(int signal)
{
    if (removePending.load())
        ::unlink(pendingPath);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Every signal whose default action ends the process, but the faults below and SIGKILL, which no
// handler sees. SIGXFSZ is ignored instead, so that the write past the file size limit fails and the
// command says so.
constexpr int endingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                                 SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
constexpr int faultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

bool ignoredAtStart(int signal)
{
    struct sigaction previous
    {
    };
    return ::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN;
}

void handle(int signal, void (*handler)(int))
{
    if (ignoredAtStart(signal))
        return;
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}
} // namespace

void install()
{
    for (const int signal : endingSignals)
        handle(signal, onInterrupt);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        handle(signal, onInterrupt);
    for (const int signal : faultSignals)
        handle(signal, onFault);
    ::signal(SIGXFSZ, SIG_IGN);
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
