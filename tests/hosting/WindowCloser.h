#pragma once

#include <juce_core/juce_core.h>

/** A connection to the X display that closes windows the way a window manager's close button does.

    Without a window manager nothing else defines the atoms of the close request, and the framework
    only looks up atoms that exist when an application starts; an X server also forgets its atoms
    when its last client leaves. So create this before starting the application and keep it until
    the application has quit. */
class WindowCloser
{
public:
    WindowCloser();
    ~WindowCloser();

    bool isConnected() const { return display != nullptr; }

    /** Sends the close request to every shown top-level window with the given title; false when
        no such window shows yet. */
    bool closeWindowsNamed(const juce::String& title);

    /** Whether a top-level window with the given title shows. */
    bool showsWindowNamed(const juce::String& title);

private:
    bool findWindowsNamed(const juce::String& title, bool close);

    void* display; // a Display*, kept opaque so that the X11 macros stay out of the tests

    JUCE_DECLARE_NON_COPYABLE(WindowCloser)
};
