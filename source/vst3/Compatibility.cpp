/*
 * Answers a host's compatibility query with a fixed JSON text, from an object that counts its own
 * references and deletes itself at the last release.
 */
#include "vst3/Compatibility.h"

#include "pluginterfaces/base/ibstream.h"

using namespace Steinberg;

namespace vst3
{
tresult PLUGIN_API Compatibility::getCompatibilityJSON(IBStream* stream)
{
    if (stream == nullptr)
        return kInvalidArgument;
    // An empty list: the plug-in replaces no other.
    static constexpr char json[] = "[]";
    // The closing zero is left out: sizeof is 3, and 2 bytes are written.
    return stream->write(const_cast<char*>(json), static_cast<int32>(sizeof json - 1), nullptr);
}

tresult PLUGIN_API Compatibility::queryInterface(const TUID wanted, void** obj)
{
    if (FUnknownPrivate::iidEqual(wanted, IPluginCompatibility::iid) ||
        FUnknownPrivate::iidEqual(wanted, FUnknown::iid))
    {
        addRef();
        *obj = static_cast<IPluginCompatibility*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Compatibility::release()
{
    // Kept in a local, since the member is gone once the object is deleted.
    const auto left = --refCount;
    if (left == 0)
        delete this;
    return left;
}
} // namespace vst3
