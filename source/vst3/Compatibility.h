#pragma once

#include "pluginterfaces/base/iplugincompatibility.h"

#include <atomic>

namespace vst3
{
/** The compatibility class, which tells hosts which earlier plug-ins this one replaces: none. */
class Compatibility final : public Steinberg::IPluginCompatibility
{
public:
    virtual ~Compatibility() = default;

    Steinberg::tresult PLUGIN_API getCompatibilityJSON(Steinberg::IBStream* stream) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

private:
    std::atomic<Steinberg::uint32> refCount{1};
};
} // namespace vst3
