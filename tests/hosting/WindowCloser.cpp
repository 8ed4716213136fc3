// Kept apart from the tests: the X11 headers define macros (None, Bool, Status) that collide with
// names in the test framework.

#include "WindowCloser.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
/** Windows come and go between listing them and asking about them; a question about a window that
    is gone fails, and Xlib's default handler would end the test process over it. */
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

/** A window manager offers the close button only on a window that shows. The application also
    replaces its first, never shown window while it starts, together with any request sent to it. */
bool isShowing(Display* x, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x, window, &attributes) != 0 && attributes.map_state == IsViewable;
}
} // namespace

WindowCloser::WindowCloser() : display(XOpenDisplay(nullptr))
{
    if (auto* x = static_cast<Display*>(display))
    {
        XInternAtom(x, "WM_PROTOCOLS", False);
        XInternAtom(x, "WM_DELETE_WINDOW", False);
        XSync(x, False);
    }
}

WindowCloser::~WindowCloser()
{
    if (auto* x = static_cast<Display*>(display))
        XCloseDisplay(x);
}

bool WindowCloser::closeWindowsNamed(const juce::String& title)
{
    return findWindowsNamed(title, true);
}

bool WindowCloser::showsWindowNamed(const juce::String& title)
{
    return findWindowsNamed(title, false);
}

bool WindowCloser::findWindowsNamed(const juce::String& title, bool close)
{
    auto* x = static_cast<Display*>(display);
    if (x == nullptr)
        return false;

    const auto previousHandler = XSetErrorHandler(ignoreErrors);
    const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(x, "WM_DELETE_WINDOW", False);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree(x, DefaultRootWindow(x), &rootReturn, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XTextProperty name{};
            if (XGetWMName(x, children[i], &name) == 0 || name.value == nullptr)
                continue;
            const bool matches = title == juce::String::fromUTF8(reinterpret_cast<const char*>(name.value),
                                                                 static_cast<int>(name.nitems));
            XFree(name.value);
            if (!matches || !isShowing(x, children[i]))
                continue;
            found = true;
            if (!close)
                continue;

            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(x, children[i], False, NoEventMask, &event);
        }
        if (children != nullptr)
            XFree(children);
    }
    // Errors about the requests above arrive by now, while they are still ignored.
    XSync(x, False);
    XSetErrorHandler(previousHandler);
    return found;
}
