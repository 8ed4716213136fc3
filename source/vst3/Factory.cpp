/*
 * Provides the module's entry points and the factory through which a host creates the plug-in's
 * objects. One static table pairs each class's description with a function that makes an object of
 * it. The information queries read that table by index, and createInstance() searches it by class
 * id, so an entry added there is listed and creatable at once. A host gets the factory from
 * GetPluginFactory(), counts and reads the classes, then hands a class id back to
 * createInstance().
 */
#include "vst3/Compatibility.h"
#include "vst3/Controller.h"
#include "vst3/Identity.h"
#include "vst3/Processor.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <array>
#include <atomic>
#include <cstring>

using namespace Steinberg;

namespace vst3
{
namespace
{
using CreateFunction = FUnknown* (*)();

// The function returns a new object with one reference, which the caller has to release.
struct ClassEntry
{
    PClassInfo2 info;
    CreateFunction create;
};

PClassInfo2 classInfo(const FUID& uid, const char* category, int32 flags, const char* subCategories)
{
    // The id goes in as 16 raw bytes, which PClassInfo2 copies, so the local array may end with
    // this call.
    TUID cid;
    uid.toTUID(cid);
    return PClassInfo2(cid, PClassInfo::kManyInstances, category, pluginName, flags, subCategories, vendor,
                       version, kVstVersionString);
}

/** The classes in the order the Linux VST3's factory lists them. */
const std::array<ClassEntry, 3>& classEntries()
{
    // Built at the first call and shared afterwards, so the pointers entryAt() hands out stay
    // valid. Controller reaches FUnknown through several bases, which makes a direct cast
    // ambiguous; going through one named interface picks one of them.
    static const std::array<ClassEntry, 3> entries{{
        {classInfo(componentUid, kVstAudioEffectClass, Vst::kSimpleModeSupported, subCategories),
         [] { return static_cast<FUnknown*>(static_cast<Vst::IAudioProcessor*>(new Processor())); }},
        {classInfo(controllerUid, kVstComponentControllerClass, Vst::kSimpleModeSupported, subCategories),
         [] { return static_cast<FUnknown*>(static_cast<Vst::IEditController*>(new Controller())); }},
        {classInfo(compatibilityUid, kPluginCompatibilityClass, 0, ""),
         [] { return static_cast<FUnknown*>(new Compatibility()); }},
    }};
    return entries;
}

/** The module's factory: the three classes and nothing else. */
class Factory final : public IPluginFactory3
{
public:
    Factory() : factoryInfo(vendor, vendorUrl, vendorEmail, Vst::kDefaultFactoryFlags) {}
    virtual ~Factory() = default;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        // The four interfaces form a single line of inheritance, so one pointer serves them all.
        if (FUnknownPrivate::iidEqual(wanted, IPluginFactory3::iid) ||
            FUnknownPrivate::iidEqual(wanted, IPluginFactory2::iid) ||
            FUnknownPrivate::iidEqual(wanted, IPluginFactory::iid) ||
            FUnknownPrivate::iidEqual(wanted, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override
    {
        const auto left = --refCount;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;
        // The host gets a copy in its own storage and holds nothing of the factory's.
        std::memcpy(info, &factoryInfo, sizeof(PFactoryInfo));
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return static_cast<int32>(classEntries().size()); }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        const auto* entry = entryAt(index);
        if (info == nullptr || entry == nullptr)
            return kInvalidArgument;
        *info = PClassInfo(entry->info.cid, entry->info.cardinality, entry->info.category, entry->info.name);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        const auto* entry = entryAt(index);
        if (info == nullptr || entry == nullptr)
            return kInvalidArgument;
        *info = entry->info;
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        const auto* entry = entryAt(index);
        if (info == nullptr || entry == nullptr)
            return kInvalidArgument;
        *info = PClassInfoW();
        // Widens the table's 8-bit texts to UTF-16 for hosts that ask for Unicode.
        info->fromAscii(entry->info);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString wanted, void** obj) override
    {
        // Only a null obj returns without writing to it; the checks after this one leave it null
        // when they fail.
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || wanted == nullptr)
            return kInvalidArgument;
        for (const auto& entry : classEntries())
        {
            // Despite its string type, cid is compared as the 16 raw bytes of an id, not as text.
            if (!FUnknownPrivate::iidEqual(entry.info.cid, cid))
                continue;
            auto* instance = entry.create();
            // The instance starts with one reference, which the query's own one replaces.
            const auto result = instance->queryInterface(wanted, obj);
            // After a successful query the caller's reference keeps the object alive; after a
            // failed one this release drops the last reference and destroys it.
            instance->release();
            // Whatever error the query gives, the host sees kNoInterface.
            return result == kResultOk ? kResultOk : kNoInterface;
        }
        return kNoInterface;
    }

    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
        // As the Linux VST3 answers: known when the context is a host application.
        FUnknownPtr<Vst::IHostApplication> host(context);
        // The queried pointer ends with this call, so the context is not kept. A null context
        // gives kNotImplemented.
        return host ? kResultTrue : kNotImplemented;
    }

private:
    static const ClassEntry* entryAt(int32 index)
    {
        const auto& entries = classEntries();
        // The sign is tested before the cast, which would turn -1 into a huge index. Callers
        // answer the null with kInvalidArgument.
        if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
            return nullptr;
        return &entries[static_cast<std::size_t>(index)];
    }

    // Starts at 1 for whoever creates the factory.
    std::atomic<uint32> refCount{1};
    const PFactoryInfo factoryInfo;
};
} // namespace
} // namespace vst3

// The module's three entry points, and the only symbols it exports.
extern "C"
{
    SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
    {
        // Each call makes a factory of its own, and its first reference passes to the host, which
        // releases it.
        return new vst3::Factory();
    }

    SMTG_EXPORT_SYMBOL bool InitDll()
    {
        // There is nothing to prepare, as the class table builds itself at first use.
        return true;
    }

    SMTG_EXPORT_SYMBOL bool ExitDll()
    {
        // Nothing was set up in InitDll(), so nothing is undone here.
        return true;
    }
}
