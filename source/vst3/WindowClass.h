#pragma once

#include <windows.h>

namespace vst3
{
/** A window class of this module, registered while any holder lives. Windows does not unregister a
    DLL's classes when it is unloaded, and a class left behind would point into freed code, so the
    last holder unregisters it. Message thread only. */
class WindowClass
{
public:
    WindowClass(const wchar_t* className, WNDPROC procedure, UINT style);
    ~WindowClass();
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

    const wchar_t* name() const { return className; }
    bool registered() const { return atom != 0; }

private:
    const wchar_t* className;
    ATOM atom = 0;
};
} // namespace vst3
