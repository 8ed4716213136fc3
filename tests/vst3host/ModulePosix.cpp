// Linux hosts open the shared object and call its ModuleEntry with the handle before asking for
// the factory, and ModuleExit before closing it.

#include "Module.h"

#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace vst3host
{
namespace
{
// Owns a handle that load has already entered, so ModuleExit and dlclose each run once, on
// destruction.
class PosixModule final : public Module
{
public:
    explicit PosixModule(void* opened) : handle(opened) {}

    // Release the factory and its objects first: their code lies in the library, which dlclose may
    // unmap.
    ~PosixModule() override
    {
        if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit")))
            exit();
        dlclose(handle);
    }

    Steinberg::IPluginFactory* createFactory() override
    {
        auto get = reinterpret_cast<Steinberg::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
        return get != nullptr ? get() : nullptr;
    }

private:
    void* handle;
};
} // namespace

std::unique_ptr<Module> Module::load(const std::string& bundle, std::string& why)
{
    const auto file = moduleFile(bundle, "x86_64-linux", ".so");
    // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
    // module's symbols from libraries loaded later.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        why = "cannot open " + file + ": " + dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    // Both are checked before entry runs, so no module is entered that cannot be left.
    if (entry == nullptr || dlsym(handle, "ModuleExit") == nullptr)
    {
        why = file + " has no ModuleEntry or ModuleExit";
        dlclose(handle);
        return nullptr;
    }
    // A module that refuses entry is closed without ModuleExit.
    if (!entry(handle))
    {
        why = file + ": ModuleEntry failed";
        dlclose(handle);
        return nullptr;
    }
    return std::make_unique<PosixModule>(handle);
}

std::size_t Module::processMemory()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen("/proc/self/statm", "r"))
    {
        // The second field counts resident pages, not bytes; a failed read gives 0.
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    // With 4096-byte pages, 2500 resident pages give 10,240,000 bytes.
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

double Module::threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // 2 s and 500,000,000 ns give 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
} // namespace vst3host
