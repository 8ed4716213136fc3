#pragma once

#include <juce_events/juce_events.h>

/** Hands the application window the X11 events that are already waiting in the display
    connection's own queue.

    The framework's message loop on Linux sleeps until the display connection's socket becomes
    readable. Its window code also makes round trips to the X server (raising a window waits for
    the server), and a round trip reads every event then waiting on the socket into the
    connection's queue. When nothing else arrives afterwards, as on a display without a window
    manager, those events, a close request among them, wait in that queue until the next event
    from the server. This looks at the queue now and then and dispatches what it holds. */
class PendingWindowEvents final : private juce::Timer
{
public:
    /** Starts looking, on platforms whose windows the framework drives through X11. */
    PendingWindowEvents();
    ~PendingWindowEvents() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE(PendingWindowEvents)
};
