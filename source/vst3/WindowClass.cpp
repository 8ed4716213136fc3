/*
 * Shares window classes by name: the first holder registers the class with Windows, later ones
 * only raise its count, and the last one unregisters it.
 */
#include "vst3/WindowClass.h"

#include "vst3/ModuleHandle.h"

#include <map>
#include <string>

namespace vst3
{
namespace
{
/** Holders of each class name. */
std::map<std::wstring, int>& holders()
{
    static std::map<std::wstring, int> counts;
    return counts;
}
} // namespace

// The name is kept as a pointer, so its text must outlive the holder.
WindowClass::WindowClass(const wchar_t* name, WNDPROC procedure, UINT style) : className(name)
{
    auto& count = holders()[className];
    if (count == 0)
    {
        WNDCLASSEXW description{};
        description.cbSize = sizeof(description);
        description.style = style;
        description.lpfnWndProc = procedure;
        description.hInstance = moduleHandle();
        description.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
        description.lpszClassName = className;
        atom = RegisterClassExW(&description);
        // The count stays at 0, so the destructor skips this holder and the next one tries again.
        if (atom == 0)
            return;
    }
    else
        atom = 1; // registered by an earlier holder
    ++count;
}

WindowClass::~WindowClass()
{
    if (atom == 0)
        return;
    auto& count = holders()[className];
    if (--count == 0)
        UnregisterClassW(className, moduleHandle());
}
} // namespace vst3
