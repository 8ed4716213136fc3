// The LV2 plug-in as a plain lilv host (jalv's and Ardour's library) drives it: the host learns every
// parameter's value from the plug-in's patch:Set messages, after instantiation, after a state
// restore and in answer to patch:Get, without the framework's plug-in hosting in between.

#include "HostingPaths.h"
#include "Lv2Host.h"
#include "params/FactoryPrograms.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* pluginUri = "urn:osterlynn:quorvelstrings81";
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;

using Reports = std::map<std::string, float>;

/** One lilv world with the bundle under test loaded. */
class World : public lv2host::World
{
public:
    World() : lv2host::World(lv2host::bundleUnderTest(paths::lv2Bundle)), plugin(find(pluginUri)) {}

    /** The parameters the plug-in's data publishes (patch:writable), by URI. */
    std::vector<std::string> writableProperties() const
    {
        LilvNode* writable = lilv_new_uri(world, LV2_PATCH__writable);
        LilvNodes* found = lilv_plugin_get_value(plugin, writable);
        std::vector<std::string> result;
        LILV_FOREACH(nodes, i, found)
        result.emplace_back(lilv_node_as_uri(lilv_nodes_get(found, i)));
        lilv_nodes_free(found);
        lilv_node_free(writable);
        return result;
    }

    const LilvPlugin* plugin = nullptr;
};

/** The parameter ID of a property URI, the part after the plug-in's URI. */
std::string idOf(const std::string& property)
{
    const std::string prefix = std::string(pluginUri) + ":";
    return property.rfind(prefix, 0) == 0 ? property.substr(prefix.size()) : property;
}

/** One running instance, driven by parameter IDs, that reads the plug-in's reports. */
class Plugin : public lv2host::Instance
{
public:
    explicit Plugin(World& world) : lv2host::Instance(world, world.plugin, sampleRate, blockSize) {}

    /** Queues a patch:Set of a parameter's plain value for the next block. */
    void set(const char* id, float value) { patchSet(map(propertyOf(id).c_str()), value); }

    /** Queues a patch:Get for the next block: of one property, or of all with none given. */
    void get(const char* property = nullptr) { patchGet(property != nullptr ? map(property) : 0); }

    /** Runs one block with the queued messages and returns the values it reported, by parameter ID;
        a parameter reported twice in the block counts once, with its last value. */
    Reports run()
    {
        lv2host::Instance::run();
        Reports reports;
        lastReportCount = 0;
        lastMidiCount = 0;
        const LV2_Atom_Sequence* out = events();
        if (out == nullptr || out->atom.type != map(LV2_ATOM__Sequence))
            return reports;
        LV2_ATOM_SEQUENCE_FOREACH(out, event)
        {
            if (event->body.type == map(LV2_MIDI__MidiEvent))
                ++lastMidiCount;
            if (event->body.type != map(LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != map(LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, map(LV2_PATCH__property), &property, map(LV2_PATCH__value), &value,
                                0);
            if (property == nullptr || value == nullptr || property->type != map(LV2_ATOM__URID) ||
                value->type != map(LV2_ATOM__Float))
            {
                ADD_FAILURE() << "a patch:Set without a property or a float value";
                continue;
            }
            const char* uri = unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
            reports[idOf(uri != nullptr ? uri : "")] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
            ++lastReportCount;
        }
        return reports;
    }

    static std::string propertyOf(const char* id) { return std::string(pluginUri) + ":" + id; }

    int lastReportCount = 0;
    /** MIDI events the last block wrote to the output. */
    int lastMidiCount = 0;
};

/** Expects exactly the seventeen parameters, each with the value given, else its default. */
void expectAll(const Reports& reports, const std::map<std::string, float>& changed = {})
{
    EXPECT_EQ(reports.size(), params::specs.size());
    for (const auto& spec : params::specs)
    {
        const auto found = reports.find(spec.id);
        if (found == reports.end())
        {
            ADD_FAILURE() << "no report of " << spec.id;
            continue;
        }
        const auto wanted = changed.count(spec.id) != 0 ? changed.at(spec.id) : spec.defaultValue;
        EXPECT_NEAR(found->second, wanted, 1.0e-5f * std::max(1.0f, std::fabs(wanted))) << spec.id;
    }
}

class Lv2ParameterReports : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(world.plugin, nullptr) << "the bundle does not describe " << pluginUri;
    }

    World world;
};

TEST_F(Lv2ParameterReports, TheDataPublishesTheSeventeenParametersByTheirIds)
{
    const auto properties = world.writableProperties();
    EXPECT_EQ(properties.size(), params::specs.size());
    for (const auto& property : properties)
        EXPECT_NE(params::indexOf(idOf(property)), -1) << property;
}

TEST_F(Lv2ParameterReports, AFreshInstanceReportsEveryDefaultInItsFirstBlockOnly)
{
    Plugin plugin(world);
    ASSERT_TRUE(plugin.loaded()) << plugin.whyNotLoaded();
    plugin.activate();
    const auto first = plugin.run();
    expectAll(first);
    EXPECT_EQ(plugin.lastReportCount, params::numParameters) << "each parameter once";
    EXPECT_TRUE(plugin.run().empty()) << "nothing changed, nothing asked";
}

// jalv sends the values given on its command line in the first block.
TEST_F(Lv2ParameterReports, ValuesTheHostSetsInTheFirstBlockAreTheOnesReported)
{
    Plugin plugin(world);
    ASSERT_TRUE(plugin.loaded()) << plugin.whyNotLoaded();
    plugin.activate();
    plugin.set("cutoff", 300.0f);
    plugin.set("volume", 0.1f);
    expectAll(plugin.run(), {{"cutoff", 300.0f}, {"volume", 0.1f}});
}

TEST_F(Lv2ParameterReports, ARestoredStateIsReportedInFullEvenWhereNothingChanged)
{
    const std::map<std::string, float> changed{{"cutoff", 300.0f}, {"volume", 0.1f}, {"phaser", 1.0f}};
    std::unique_ptr<LilvState, decltype(&lilv_state_free)> state(nullptr, lilv_state_free);
    {
        Plugin source(world);
        ASSERT_TRUE(source.loaded()) << source.whyNotLoaded();
        source.activate();
        for (const auto& [id, value] : changed)
            source.set(id.c_str(), value);
        source.run();
        state.reset(source.save());
    }
    ASSERT_NE(state, nullptr);

    Plugin plugin(world);
    ASSERT_TRUE(plugin.loaded()) << plugin.whyNotLoaded();
    plugin.activate();
    plugin.run();
    for (int restore = 0; restore < 2; ++restore)
    {
        SCOPED_TRACE(restore == 0 ? "restoring changes" : "restoring the same values again");
        plugin.restore(state.get());
        expectAll(plugin.run(), changed);
        EXPECT_TRUE(plugin.run().empty());
    }
}

TEST_F(Lv2ParameterReports, PatchGetIsAnsweredForOnePropertyOrAll)
{
    Plugin plugin(world);
    ASSERT_TRUE(plugin.loaded()) << plugin.whyNotLoaded();
    plugin.activate();
    plugin.set("cutoff", 300.0f);
    plugin.run();

    plugin.get();
    expectAll(plugin.run(), {{"cutoff", 300.0f}});

    plugin.get(Plugin::propertyOf("cutoff").c_str());
    const auto one = plugin.run();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one.at("cutoff"), 300.0f, 1.0e-3f);

    // A value set in the same block is answered as it stands after the block.
    plugin.set("volume", 0.25f);
    plugin.get(Plugin::propertyOf("volume").c_str());
    plugin.get(Plugin::propertyOf("horn").c_str());
    const auto two = plugin.run();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two.at("volume"), 0.25f, 1.0e-6f);
    EXPECT_EQ(two.at("horn"), 0.0f);

    plugin.get(Plugin::propertyOf("noSuchParameter").c_str());
    EXPECT_TRUE(plugin.run().empty());
}

// A patch:Set of a value that is no number (NaN or an infinity) leaves the parameter as it was: the
// plug-in plays, reports and saves the value it had.
TEST_F(Lv2ParameterReports, AValueThatIsNoNumberLeavesEveryParameterAsItWas)
{
    // Every parameter away from its default, and from the ends of its range.
    std::map<std::string, float> held;
    for (const auto& spec : params::specs)
        held[spec.id] = spec.kind == params::Spec::Kind::toggle
                            ? (spec.defaultValue > 0.5f ? 0.0f : 1.0f)
                            : spec.minimum + 0.3f * (spec.maximum - spec.minimum);
    // The volume loud enough that a change of it shows in the output.
    held["volume"] = 0.8f;

    Plugin poisoned(world);
    Plugin untouched(world);
    ASSERT_TRUE(poisoned.loaded()) << poisoned.whyNotLoaded();
    ASSERT_TRUE(untouched.loaded()) << untouched.whyNotLoaded();
    for (auto* plugin : {&poisoned, &untouched})
    {
        plugin->activate();
        for (const auto& [id, value] : held)
            plugin->set(id.c_str(), value);
        plugin->midi(0x90, 60, 100);
        plugin->run();
    }

    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    for (const float value : {notANumber, infinity, -infinity})
    {
        SCOPED_TRACE(value);
        for (const auto& spec : params::specs)
            poisoned.set(spec.id, value);
        // The plug-in may tell the host the values it kept; it reports no other.
        for (const auto& [id, reported] : poisoned.run())
            EXPECT_NEAR(reported, held.at(id), 1.0e-5f * std::max(1.0f, std::fabs(held.at(id)))) << id;
        untouched.run();
        const auto sound = untouched.lastOutput();
        EXPECT_GT(*std::max_element(sound.begin(), sound.end()), 0.0f) << "the note sounds";
        EXPECT_EQ(poisoned.lastOutput(), sound) << "what plays";
    }

    poisoned.get();
    expectAll(poisoned.run(), held);

    std::unique_ptr<LilvState, decltype(&lilv_state_free)> state(poisoned.save(), lilv_state_free);
    ASSERT_NE(state, nullptr);
    Plugin restored(world);
    ASSERT_TRUE(restored.loaded()) << restored.whyNotLoaded();
    restored.activate();
    restored.run();
    restored.restore(state.get());
    expectAll(restored.run(), held);
}
// The output port carries patch messages only: the keys a host plays are not handed back to it.
TEST_F(Lv2ParameterReports, TheKeysPlayedAreNotSentBackOnTheOutput)
{
    Plugin plugin(world);
    ASSERT_TRUE(plugin.loaded()) << plugin.whyNotLoaded();
    plugin.activate();
    plugin.run();
    plugin.midi(0x90, 60, 100);
    plugin.midi(0xB0, 64, 127);
    plugin.run();
    EXPECT_EQ(plugin.lastMidiCount, 0);
    EXPECT_EQ(plugin.lastReportCount, 0);
    plugin.midi(0x80, 60, 0);
    plugin.run();
    EXPECT_EQ(plugin.lastMidiCount, 0);
    const auto sound = plugin.lastOutput();
    EXPECT_TRUE(std::any_of(sound.begin(), sound.end(), [](float sample) { return sample != 0.0f; }))
        << "the note sounds on in its release";
}

// A host plays a factory program by loading the bundle's preset of that name (jalv's --preset, a
// DAW's preset menu): the plug-in takes every value of the program, over what was set before, and
// reports them all.
TEST_F(Lv2ParameterReports, ABundlePresetLoadsItsProgramAndReportsIt)
{
    for (const std::size_t index : {std::size_t{1}, std::size_t{27}, params::kPresets.size() - 1})
    {
        const auto& program = params::kPresets[index];
        SCOPED_TRACE(program.name);
        Plugin plugin(world);
        ASSERT_TRUE(plugin.loaded()) << plugin.whyNotLoaded();
        plugin.activate();
        // Every value away from the program's, so that the preset has each one to change.
        for (std::size_t i = 0; i < params::specs.size(); ++i)
        {
            const auto& spec = params::specs[i];
            const float wanted = program.values[i];
            plugin.set(spec.id, spec.kind == params::Spec::Kind::toggle ? (wanted > 0.5f ? 0.0f : 1.0f)
                                : wanted > spec.minimum                 ? spec.minimum
                                                                        : spec.maximum);
        }
        plugin.run();
        ASSERT_TRUE(plugin.applyPreset(program.name));
        std::map<std::string, float> values;
        for (std::size_t i = 0; i < params::specs.size(); ++i)
            values[params::specs[i].id] = program.values[i];
        expectAll(plugin.run(), values);
    }

    Plugin plugin(world);
    ASSERT_TRUE(plugin.loaded()) << plugin.whyNotLoaded();
    EXPECT_FALSE(plugin.applyPreset("No Such Program"));
}
} // namespace
