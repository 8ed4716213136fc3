// The LV2 plug-in as a plain lilv host (jalv's and Ardour's library) drives it: the host learns every
// parameter's value from the plug-in's patch:Set messages, after instantiation, after a state
// restore and in answer to patch:Get, without the framework's plug-in hosting in between.

#include "HostingPaths.h"
#include "params/ParameterTable.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
// The plug-in asks for 17 x 72 + 8192 bytes on each event port.
constexpr uint32_t eventCapacity = 65536;

using Reports = std::map<std::string, float>;

/** The URI map a host hands its plug-ins. */
class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID>(i + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }

    const char* unmap(LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature{this, [](LV2_URID_Map_Handle self, const char* uri)
                            { return static_cast<UridMap*>(self)->map(uri); }};
    LV2_URID_Unmap unmapFeature{this, [](LV2_URID_Unmap_Handle self, LV2_URID urid)
                                { return static_cast<const UridMap*>(self)->unmap(urid); }};

private:
    std::vector<std::string> uris;
};

/** One lilv world with the bundle under test loaded. */
class World
{
public:
    World()
    {
        const char* installed = std::getenv("QS_HOSTED_LV2");
        std::string bundle = installed != nullptr && *installed != 0 ? installed : paths::lv2Bundle;
        if (bundle.back() != '/')
            bundle += '/';
        world = lilv_world_new();
        LilvNode* bundleNode = lilv_new_file_uri(world, nullptr, bundle.c_str());
        lilv_world_load_bundle(world, bundleNode);
        lilv_node_free(bundleNode);
        LilvNode* uri = lilv_new_uri(world, pluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~World() { lilv_world_free(world); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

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

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

/** The parameter ID of a property URI, the part after the plug-in's URI. */
std::string idOf(const std::string& property)
{
    const std::string prefix = std::string(pluginUri) + ":";
    return property.rfind(prefix, 0) == 0 ? property.substr(prefix.size()) : property;
}

/** One running instance with its ports connected to buffers of the host's own. */
class Plugin
{
public:
    explicit Plugin(World& worldToUse) : world(worldToUse)
    {
        maxBlock = static_cast<int32_t>(blockSize);
        options[0] = {
            LV2_OPTIONS_INSTANCE,     0,        urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
            urids.map(LV2_ATOM__Int), &maxBlock};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature = {LV2_URID__map, &urids.mapFeature};
        unmapFeature = {LV2_URID__unmap, &urids.unmapFeature};
        optionsFeature = {LV2_OPTIONS__options, options};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        features = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

        instance = lilv_plugin_instantiate(world.plugin, sampleRate, features.data());
        if (instance == nullptr)
            return;

        lv2_atom_forge_init(&forge, &urids.mapFeature);
        const auto numPorts = lilv_plugin_get_num_ports(world.plugin);
        controls.assign(numPorts, 0.0f);
        audio.assign(numPorts, std::vector<float>(blockSize, 0.0f));
        LilvNode* audioClass = lilv_new_uri(world.world, LILV_URI_AUDIO_PORT);
        LilvNode* controlClass = lilv_new_uri(world.world, LILV_URI_CONTROL_PORT);
        LilvNode* outputClass = lilv_new_uri(world.world, LILV_URI_OUTPUT_PORT);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, i);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(world.plugin, port));
            void* buffer = nullptr;
            if (symbol == "in")
                buffer = eventIn.data();
            else if (symbol == "out")
                buffer = eventOut.data();
            else if (lilv_port_is_a(world.plugin, port, audioClass))
            {
                buffer = audio[i].data();
                if (lilv_port_is_a(world.plugin, port, outputClass))
                    audioOutputs.push_back(i);
            }
            else if (lilv_port_is_a(world.plugin, port, controlClass))
            {
                LilvNode* value = nullptr;
                lilv_port_get_range(world.plugin, port, &value, nullptr, nullptr);
                controls[i] = value != nullptr ? lilv_node_as_float(value) : 0.0f;
                lilv_node_free(value);
                buffer = &controls[i];
            }
            lilv_instance_connect_port(instance, i, buffer);
        }
        lilv_node_free(outputClass);
        lilv_node_free(controlClass);
        lilv_node_free(audioClass);
        startInput();
    }

    ~Plugin()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void activate()
    {
        lilv_instance_activate(instance);
        active = true;
    }

    /** Queues a patch:Set of a parameter's plain value for the next block. */
    void set(const char* id, float value)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &frame, 0, urids.map(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urids.map(propertyOf(id).c_str()));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &frame);
    }

    /** Queues a three-byte MIDI message for the next block's first frame. */
    void midi(uint8_t status, uint8_t data1, uint8_t data2)
    {
        const uint8_t bytes[]{status, data1, data2};
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_atom(&forge, sizeof(bytes), urids.map(LV2_MIDI__MidiEvent));
        lv2_atom_forge_write(&forge, bytes, sizeof(bytes));
    }

    /** The audio the last block wrote, the output channels one after another. */
    std::vector<float> lastOutput() const
    {
        std::vector<float> samples;
        for (const auto port : audioOutputs)
            samples.insert(samples.end(), audio[port].begin(), audio[port].end());
        return samples;
    }

    /** Queues a patch:Get for the next block: of one property, or of all with none given. */
    void get(const char* property = nullptr)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &frame, 0, urids.map(LV2_PATCH__Get));
        if (property != nullptr)
        {
            lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, urids.map(property));
        }
        lv2_atom_forge_pop(&forge, &frame);
    }

    /** Runs one block with the queued messages and returns the values it reported, by parameter ID;
        a parameter reported twice in the block counts once, with its last value. */
    Reports run()
    {
        lv2_atom_forge_pop(&forge, &inputFrame);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(eventOut.data());
        out->atom.type = urids.map(LV2_ATOM__Chunk);
        out->atom.size = eventCapacity - static_cast<uint32_t>(sizeof(LV2_Atom));
        lilv_instance_run(instance, blockSize);
        startInput();

        Reports reports;
        lastReportCount = 0;
        lastMidiCount = 0;
        if (out->atom.type != urids.map(LV2_ATOM__Sequence))
            return reports;
        LV2_ATOM_SEQUENCE_FOREACH(out, event)
        {
            if (event->body.type == urids.map(LV2_MIDI__MidiEvent))
                ++lastMidiCount;
            if (event->body.type != urids.map(LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != urids.map(LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, urids.map(LV2_PATCH__property), &property,
                                urids.map(LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || property->type != urids.map(LV2_ATOM__URID) ||
                value->type != urids.map(LV2_ATOM__Float))
            {
                ADD_FAILURE() << "a patch:Set without a property or a float value";
                continue;
            }
            const char* uri = urids.unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
            reports[idOf(uri != nullptr ? uri : "")] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
            ++lastReportCount;
        }
        return reports;
    }

    /** The plug-in's state as a host saves it in a project. */
    LilvState* save()
    {
        return lilv_state_new_from_instance(world.plugin, instance, &urids.mapFeature, nullptr, nullptr,
                                            nullptr, nullptr, portValue, this, 0, features.data());
    }

    void restore(const LilvState* state)
    {
        lilv_state_restore(state, instance, nullptr, nullptr, 0, features.data());
    }

    static std::string propertyOf(const char* id) { return std::string(pluginUri) + ":" + id; }

    LilvInstance* instance = nullptr;
    int lastReportCount = 0;
    /** MIDI events the last block wrote to the output. */
    int lastMidiCount = 0;

private:
    void startInput()
    {
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(eventIn.data()), eventCapacity);
        lv2_atom_forge_sequence_head(&forge, &inputFrame, 0);
    }

    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& plugin = *static_cast<Plugin*>(self);
        const auto numPorts = lilv_plugin_get_num_ports(plugin.world.plugin);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin.world.plugin, i);
            if (std::strcmp(lilv_node_as_string(lilv_port_get_symbol(plugin.world.plugin, port)), symbol) ==
                0)
            {
                *size = sizeof(float);
                *type = plugin.urids.map(LV2_ATOM__Float);
                return &plugin.controls[i];
            }
        }
        *size = 0;
        *type = 0;
        return nullptr;
    }

    World& world;
    UridMap urids;
    int32_t maxBlock = 0;
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{};
    std::vector<const LV2_Feature*> features;
    bool active = false;

    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame inputFrame{};
    std::vector<uint64_t> eventIn = std::vector<uint64_t>(eventCapacity / sizeof(uint64_t));
    std::vector<uint64_t> eventOut = std::vector<uint64_t>(eventCapacity / sizeof(uint64_t));
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    std::vector<uint32_t> audioOutputs;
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
    ASSERT_NE(plugin.instance, nullptr);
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
    ASSERT_NE(plugin.instance, nullptr);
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
        ASSERT_NE(source.instance, nullptr);
        source.activate();
        for (const auto& [id, value] : changed)
            source.set(id.c_str(), value);
        source.run();
        state.reset(source.save());
    }
    ASSERT_NE(state, nullptr);

    Plugin plugin(world);
    ASSERT_NE(plugin.instance, nullptr);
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
    ASSERT_NE(plugin.instance, nullptr);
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
    ASSERT_NE(poisoned.instance, nullptr);
    ASSERT_NE(untouched.instance, nullptr);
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
    ASSERT_NE(restored.instance, nullptr);
    restored.activate();
    restored.run();
    restored.restore(state.get());
    expectAll(restored.run(), held);
}
// The output port carries patch messages only: the keys a host plays are not handed back to it.
TEST_F(Lv2ParameterReports, TheKeysPlayedAreNotSentBackOnTheOutput)
{
    Plugin plugin(world);
    ASSERT_NE(plugin.instance, nullptr);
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
} // namespace
