// Reads the VST3 module the way a host's scanner does: through the shared object's exports and
// the SDK's factory and component interfaces, without the framework's hosting in between.

#include "BundleUnderTest.h"

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

using namespace Steinberg;

namespace
{
/** The shared object, entered and left as a host does; holds the factory while it lives. */
class Vst3Module
{
public:
    // Every step that fails leaves factory null and entered false, so a test has to assert on
    // those before using the module. RTLD_NOW resolves the symbols at load, which turns an
    // unresolvable one into a null handle here instead of a failure in a later call.
    Vst3Module() : handle(dlopen(underTest::vst3Binary().toRawUTF8(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;
        entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
        // ModuleEntry gets the dlopen handle and has to succeed before the factory is asked for.
        // Only then is entered set, which pairs the destructor's ModuleExit with a successful
        // entry.
        if (entry != nullptr && exit != nullptr && getFactory != nullptr && entry(handle))
        {
            entered = true;
            factory = getFactory();
        }
    }

    // The order matters: release and ModuleExit run code inside the shared object, so it is
    // unloaded last, and the factory goes before the module is told to exit.
    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            exit();
        if (handle != nullptr)
            dlclose(handle);
    }

    // A successful query adds a reference that the caller has to release. The iid must belong to
    // Interface, as the cast from void* checks nothing.
    template <typename Interface> Interface* query(const TUID iid) const
    {
        void* result = nullptr;
        if (factory == nullptr || factory->queryInterface(iid, &result) != kResultOk)
            return nullptr;
        return static_cast<Interface*>(result);
    }

    void* handle;
    bool (*entry)(void*) = nullptr;
    bool (*exit)() = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// The SDK's and JUCE's 16-bit character types differ, hence the cast; the text is read up to its
// terminating zero.
juce::String fromUtf16(const char16* text)
{
    return juce::String(
        juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

struct ExpectedClass
{
    const char* category;
    uint32 flags;
    const char* subCategories;
    // Second of the four words of the class ID, the only one that differs between the three
    // classes.
    uint32 word1;
};

// In the factory's order: component, controller, compatibility.
constexpr ExpectedClass expectedClasses[] = {
    {"Audio Module Class", 2, "Instrument|Synth", 0x9182FAEB},
    {"Component Controller Class", 2, "Instrument|Synth", 0x1234ABCD},
    {"Plugin Compatibility Class", 0, "", 0xC0DEF00D},
};

// The POSIX format puts the symbol's name first on each line, so the text before the first space
// is the name. Comparing the whole sorted list makes an additional export fail the test just as a
// missing one does.
TEST(Vst3Module, ExportsExactlyTheThreeEntryPoints)
{
    juce::ChildProcess nm;
    ASSERT_TRUE(
        nm.start(juce::StringArray{"nm", "-D", "--defined-only", "--format=posix", underTest::vst3Binary()}));
    const auto output = nm.readAllProcessOutput();
    ASSERT_EQ(nm.getExitCode(), 0u) << output;

    juce::StringArray exported;
    for (const auto& line : juce::StringArray::fromLines(output))
        if (line.isNotEmpty())
            exported.add(line.upToFirstOccurrenceOf(" ", false, false));
    exported.sort(false);
    EXPECT_EQ(exported.joinIntoString(" "), "GetPluginFactory ModuleEntry ModuleExit");
}

TEST(Vst3Module, TheFactoryDescribesTheVendor)
{
    const Vst3Module module;
    ASSERT_TRUE(module.entered);
    ASSERT_NE(module.factory, nullptr);

    PFactoryInfo info{};
    ASSERT_EQ(module.factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Osterlynn");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16) << "Unicode strings";
}

TEST(Vst3Module, TheFactoryHoldsTheThreeClassesInOrder)
{
    const Vst3Module module;
    ASSERT_NE(module.factory, nullptr);
    // Each query holds a reference of its own on top of the module's, given back at the end of the
    // test.
    auto* factory2 = module.query<IPluginFactory2>(IPluginFactory2_iid);
    auto* factory3 = module.query<IPluginFactory3>(IPluginFactory3_iid);
    ASSERT_NE(factory2, nullptr);
    ASSERT_NE(factory3, nullptr);
    ASSERT_EQ(module.factory->countClasses(), 3);

    for (int32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const auto& expected = expectedClasses[i];
        PClassInfo2 info{};
        ASSERT_EQ(factory2->getClassInfo2(i, &info), kResultOk);
        EXPECT_STREQ(info.category, expected.category);
        EXPECT_EQ(info.classFlags, expected.flags);
        EXPECT_STREQ(info.subCategories, expected.subCategories);
        EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(info.name, "Quorvel Strings 81");
        EXPECT_STREQ(info.vendor, "Osterlynn");
        EXPECT_STREQ(info.version, "1.2.0");
        EXPECT_STREQ(info.sdkVersion, "VST 3.7.12");

        // The four words, stored in this platform's byte order; the codes read "Ostl" and "Qs81".
        const TUID expectedId = INLINE_UID(0xABCDEF01, expected.word1, 0x4F73746C, 0x51733831);
        // A TUID is 16 raw bytes without a terminator, so it is compared by size and not as a
        // string.
        EXPECT_EQ(std::memcmp(info.cid, expectedId, sizeof(TUID)), 0);
        // Bytes 8 to 15 hold the last two words, high byte first: 0x4F73746C is stored as 4F 73 74
        // 6C, which reads "Ostl".
        EXPECT_EQ(std::string(info.cid + 8, info.cid + 16), "OstlQs81");

        // The Unicode record is filled by a separate call, so it is checked against the same
        // values again.
        PClassInfoW wide{};
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &wide), kResultOk);
        EXPECT_EQ(fromUtf16(wide.name), "Quorvel Strings 81");
        EXPECT_EQ(fromUtf16(wide.vendor), "Osterlynn");
        EXPECT_EQ(fromUtf16(wide.version), "1.2.0");
        EXPECT_EQ(fromUtf16(wide.sdkVersion), "VST 3.7.12");
        EXPECT_EQ(std::memcmp(wide.cid, expectedId, sizeof(TUID)), 0);
    }
    factory3->release();
    factory2->release();
}

TEST(Vst3Module, TheComponentHasTheBusesAHostSees)
{
    const Vst3Module module;
    ASSERT_NE(module.factory, nullptr);
    PClassInfo info{};
    // Index 0 is the component, the first entry of expectedClasses; its ID is taken from the
    // factory and handed straight back to createInstance.
    ASSERT_EQ(module.factory->getClassInfo(0, &info), kResultOk);

    void* object = nullptr;
    ASSERT_EQ(module.factory->createInstance(info.cid, Vst::IComponent_iid, &object), kResultOk);
    auto* component = static_cast<Vst::IComponent*>(object);
    // Initialized without a host context, and before the bus queries, since a component sets up
    // its buses by then.
    ASSERT_EQ(component->initialize(nullptr), kResultOk);

    EXPECT_EQ(component->getBusCount(Vst::kAudio, Vst::kInput), 0);
    EXPECT_EQ(component->getBusCount(Vst::kEvent, Vst::kOutput), 0);
    // These two counts are asserted because the calls below ask for bus 0 of each kind.
    ASSERT_EQ(component->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    ASSERT_EQ(component->getBusCount(Vst::kEvent, Vst::kInput), 1);

    Vst::BusInfo bus{};
    ASSERT_EQ(component->getBusInfo(Vst::kAudio, Vst::kOutput, 0, bus), kResultOk);
    EXPECT_EQ(fromUtf16(bus.name), "Output");
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, Vst::kMain);

    ASSERT_EQ(component->getBusInfo(Vst::kEvent, Vst::kInput, 0, bus), kResultOk);
    EXPECT_EQ(fromUtf16(bus.name), "MIDI Input");
    // On an event bus the channel count means MIDI channels, not audio channels.
    EXPECT_EQ(bus.channelCount, 16);

    // terminate pairs with initialize and comes before the last reference is dropped. The module
    // was declared first, so its library is still loaded here.
    component->terminate();
    component->release();
}
} // namespace
