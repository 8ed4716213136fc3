#pragma once

#include <windows.h>

namespace vst3
{
/** The module this code is linked into (the plug-in's DLL, or a test program), whose resources hold
    the panel's pictures and whose instance handle registers the view's window classes. */
HMODULE moduleHandle();
} // namespace vst3
