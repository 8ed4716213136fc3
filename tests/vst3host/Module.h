#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <cstddef>
#include <memory>
#include <string>

namespace vst3host
{
/** A VST3 module loaded from its bundle and entered the way the platform's hosts enter it; it leaves
    and unloads the module when destroyed. The one platform-specific part of the host. */
class Module
{
public:
    virtual ~Module() = default;

    /** The module's factory, owned by the caller (one reference). */
    virtual Steinberg::IPluginFactory* createFactory() = 0;

    /** Loads the module inside bundle (Contents/<platform folder>/<bundle's name>); nullptr and why
        when it cannot be loaded or entered. */
    static std::unique_ptr<Module> load(const std::string& bundle, std::string& why);

    /** The process's memory in bytes as the system counts it (resident on Linux, private on
        Windows), for the create-and-destroy check. */
    static std::size_t processMemory();

    /** The processor time that the calling thread has used, in seconds: on a machine shared with
        other work the wall clock would time the others too. */
    static double threadCpuSeconds();
};

/** The module's file inside bundle: Contents/<platform folder>/ and the bundle's name with the
    platform's ending for ".vst3" ("Quorvel Strings 81.so" on Linux, the bundle's own name on
    Windows). */
inline std::string moduleFile(const std::string& bundle, const char* platformFolder, const char* ending)
{
    auto trimmed = bundle;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    const auto slash = trimmed.find_last_of("/\\");
    auto name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    const std::string bundleEnding = ".vst3";
    if (name.size() > bundleEnding.size() &&
        name.compare(name.size() - bundleEnding.size(), bundleEnding.size(), bundleEnding) == 0)
        name.resize(name.size() - bundleEnding.size());
    return trimmed + "/Contents/" + platformFolder + "/" + name + ending;
}
} // namespace vst3host
