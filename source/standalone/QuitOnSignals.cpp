/*
 * Carries a signal to the callback through a non-blocking pipe kept in file-level variables, since
 * a signal handler is passed no object pointer. The constructor opens the pipe and registers its
 * reader before it installs handlers. The destructor goes the other way, so the pipe outlasts the
 * handlers that write to it.
 */
#include "QuitOnSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>
#include <utility>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read on the message thread; one instance at a time.
int pipeEnds[2] = {-1, -1};
struct sigaction previousActions[3];
bool installed[3] = {};

extern "C" void onSignal(int)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a request; nothing is lost by dropping this one.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}
#endif
} // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> onSignalReceived) : callback(std::move(onSignalReceived))
{
#if JUCE_LINUX || JUCE_BSD
    // Without a pipe no handler is installed, and the signals keep their former actions.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback(pipeEnds[0],
                                             [this](int fd)
                                             {
                                                 char bytes[64];
                                                 // Emptying the pipe merges signals that came close
                                                 // together into one callback; the read fails instead
                                                 // of blocking once nothing is left.
                                                 while (::read(fd, bytes, sizeof bytes) > 0)
                                                 {
                                                 }
                                                 callback();
                                             });

    for (size_t i = 0; i < std::size(handledSignals); ++i)
    {
        struct sigaction current
        {
        };
        if (::sigaction(handledSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action
        {
        };
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls resume where they can, instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        // Noted per signal, so that the destructor restores only the actions replaced here.
        installed[i] = ::sigaction(handledSignals[i], &action, &previousActions[i]) == 0;
    }
#endif
}

QuitOnSignals::~QuitOnSignals()
{
#if JUCE_LINUX || JUCE_BSD
    for (size_t i = 0; i < std::size(handledSignals); ++i)
        if (std::exchange(installed[i], false))
            ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    if (pipeEnds[0] >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback(pipeEnds[0]);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
    }
#endif
}
