// Windows hosts load the DLL, call its InitDll before asking for the factory, and ExitDll before
// freeing it.

#include "Module.h"

#include <windows.h>

// Needs the types that windows.h declares.
#include <psapi.h>

namespace vst3host
{
namespace
{
/** An exported function, looked up by name; GetProcAddress's own type is a placeholder. */
template <typename Function> Function exported(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

class WindowsModule final : public Module
{
public:
    explicit WindowsModule(HMODULE loaded) : library(loaded) {}

    ~WindowsModule() override
    {
        if (auto exit = exported<bool (*)()>(library, "ExitDll"))
            exit();
        FreeLibrary(library);
    }

    Steinberg::IPluginFactory* createFactory() override
    {
        auto get = exported<Steinberg::IPluginFactory* (*)()>(library, "GetPluginFactory");
        return get != nullptr ? get() : nullptr;
    }

private:
    HMODULE library;
};

/** A path as the program's arguments and fopen read it: in the system's ANSI code page. */
std::wstring wide(const std::string& path)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, result.data(), length);
    result.resize(result.size() - 1);
    return result;
}
} // namespace

std::unique_ptr<Module> Module::load(const std::string& bundle, std::string& why)
{
    const auto file = moduleFile(bundle, "x86_64-win", ".vst3");
    HMODULE library = LoadLibraryW(wide(file).c_str());
    if (library == nullptr)
    {
        why = "cannot load " + file + ": error " + std::to_string(GetLastError());
        return nullptr;
    }
    auto init = exported<bool (*)()>(library, "InitDll");
    if (init == nullptr || GetProcAddress(library, "ExitDll") == nullptr)
    {
        why = file + " has no InitDll or ExitDll";
        FreeLibrary(library);
        return nullptr;
    }
    if (!init())
    {
        why = file + ": InitDll failed";
        FreeLibrary(library);
        return nullptr;
    }
    return std::make_unique<WindowsModule>(library);
}

std::size_t Module::processMemory()
{
    // The commit charge: the process's private bytes (what Windows calls PrivateUsage).
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return counters.PagefileUsage;
}

double Module::threadCpuSeconds()
{
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return 0.0;
    const auto ticks = [](const FILETIME& time)
    {
        return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
    };
    // FILETIME counts hundreds of nanoseconds.
    return (ticks(kernel) + ticks(user)) * 100e-9;
}
} // namespace vst3host
