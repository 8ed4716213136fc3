/*
 * Asks Windows which module contains moduleHandle's own address; no reference is added, so none
 * needs releasing.
 */
#include "vst3/ModuleHandle.h"

namespace vst3
{
HMODULE moduleHandle()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleHandle), &module);
    return module;
}
} // namespace vst3
