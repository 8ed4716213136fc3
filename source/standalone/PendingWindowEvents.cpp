#include "PendingWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
// The framework's X11 declarations, kept out of the other files: the X11 headers define macros
// (None, Bool, Status) that collide with names elsewhere.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/native/juce_EventLoopInternal_linux.h>
#include <juce_gui_basics/juce_gui_basics.h>
#endif

namespace
{
// Often enough that a stranded click or close request feels immediate; looking costs no round trip.
constexpr int lookIntervalMs = 50;
} // namespace

PendingWindowEvents::PendingWindowEvents()
{
#if JUCE_LINUX || JUCE_BSD
    startTimer(lookIntervalMs);
#endif
}

PendingWindowEvents::~PendingWindowEvents()
{
    stopTimer();
}

void PendingWindowEvents::timerCallback()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    int queued = 0;
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // QueuedAlready only counts what the connection holds; it neither reads nor flushes.
        queued = x11->xEventsQueued(display, QueuedAlready);
        connection = x11->xConnectionNumber(display);
    }

    // The framework's own handler for the connection dispatches everything queued.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
#endif
}
