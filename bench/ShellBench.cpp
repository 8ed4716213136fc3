// What the shells add to a block: the engine alone, fed as every shell feeds it, beside the built LV2
// bundle loaded through lilv and run block by block as a plain LV2 host runs it (the framework's LV2
// layer, the shell around it and the processor included). The processor's own harnesses are in
// ProcessorBench.cpp.

#include "Lv2BundlePath.h"
#include "engine/Engine.h"
#include "engine/TuningHandover.h"
#include "params/FactoryPrograms.h"
#include "shell/EngineFeed.h"

#include <benchmark/benchmark.h>

// The LV2 headers' iteration macros declare their variables in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr const char* pluginUri = "urn:osterlynn:quorvelstrings81";
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;
constexpr uint32_t eventCapacity = 65536;
constexpr int typicalChord[]{48, 52, 55, 60, 64, 67, 72, 76};

/** The URI map a host hands its plug-ins. */
class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        const auto [found, added] = ids.try_emplace(uri, static_cast<LV2_URID>(ids.size() + 1));
        return found->second;
    }

    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle self, const char* uri)
                         { return static_cast<UridMap*>(self)->map(uri); }};

private:
    std::unordered_map<std::string, LV2_URID> ids;
};

/** One instance of the bundle's plug-in, its ports on the host's buffers, activated. */
class HostedLv2
{
public:
    HostedLv2()
    {
        // Another build's bundle, to compare two builds in one run, as the hosting tests take one.
        const char* other = std::getenv("QS_HOSTED_LV2");
        const std::string path = other != nullptr && *other != 0 ? other : lv2BundlePath;
        world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, (path + "/").c_str());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, pluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (plugin == nullptr)
            return;

        maxBlock = static_cast<int32_t>(blockSize);
        options[0] = {
            LV2_OPTIONS_INSTANCE,     0,        urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
            urids.map(LV2_ATOM__Int), &maxBlock};
        mapFeature = {LV2_URID__map, &urids.feature};
        optionsFeature = {LV2_OPTIONS__options, options};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        features = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
        instance = lilv_plugin_instantiate(plugin, sampleRate, features.data());
        if (instance == nullptr)
            return;

        chunk = urids.map(LV2_ATOM__Chunk);
        patchSet = urids.map(LV2_PATCH__Set);
        patchProperty = urids.map(LV2_PATCH__property);
        patchValue = urids.map(LV2_PATCH__value);
        lv2_atom_forge_init(&forge, &urids.feature);
        const auto numPorts = lilv_plugin_get_num_ports(plugin);
        controls.assign(numPorts, 0.0f);
        audio.assign(numPorts, std::vector<float>(blockSize, 0.0f));
        LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
        LilvNode* controlClass = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            void* buffer = nullptr;
            if (symbol == "in")
                buffer = eventIn.data();
            else if (symbol == "out")
                buffer = eventOut.data();
            else if (lilv_port_is_a(plugin, port, audioClass))
                buffer = audio[i].data();
            else if (lilv_port_is_a(plugin, port, controlClass))
            {
                LilvNode* value = nullptr;
                lilv_port_get_range(plugin, port, &value, nullptr, nullptr);
                controls[i] = value != nullptr ? lilv_node_as_float(value) : 0.0f;
                lilv_node_free(value);
                buffer = &controls[i];
            }
            lilv_instance_connect_port(instance, i, buffer);
        }
        lilv_node_free(controlClass);
        lilv_node_free(audioClass);
        startInput();
        lilv_instance_activate(instance);
    }

    ~HostedLv2()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }
    HostedLv2(const HostedLv2&) = delete;
    HostedLv2& operator=(const HostedLv2&) = delete;

    bool loaded() const { return instance != nullptr; }

    /** The URID of a parameter's property, as the plug-in's data names it. */
    LV2_URID propertyOf(const char* id) { return urids.map((std::string(pluginUri) + ":" + id).c_str()); }

    /** Queues a patch:Set of a parameter's plain value for the next block. */
    void set(LV2_URID property, float value)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &frame, 0, patchSet);
        lv2_atom_forge_key(&forge, patchProperty);
        lv2_atom_forge_urid(&forge, property);
        lv2_atom_forge_key(&forge, patchValue);
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &frame);
    }

    /** Queues a note-on at the next block's first frame. */
    void noteOn(int note)
    {
        const uint8_t bytes[]{0x90, static_cast<uint8_t>(note), 100};
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_atom(&forge, sizeof(bytes), urids.map(LV2_MIDI__MidiEvent));
        lv2_atom_forge_write(&forge, bytes, sizeof(bytes));
    }

    /** One block with what was queued, as a host's cycle: the output port handed over empty. */
    void block()
    {
        lv2_atom_forge_pop(&forge, &inputFrame);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(eventOut.data());
        out->atom.type = chunk;
        out->atom.size = eventCapacity - static_cast<uint32_t>(sizeof(LV2_Atom));
        lilv_instance_run(instance, blockSize);
        startInput();
    }

    const float* firstOutput() const { return audio.front().data(); }

private:
    void startInput()
    {
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(eventIn.data()), eventCapacity);
        lv2_atom_forge_sequence_head(&forge, &inputFrame, 0);
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    UridMap urids;
    int32_t maxBlock = 0;
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{}, optionsFeature{}, boundedFeature{};
    std::vector<const LV2_Feature*> features;
    LV2_URID chunk = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame inputFrame{};
    std::vector<uint64_t> eventIn = std::vector<uint64_t>(eventCapacity / sizeof(uint64_t));
    std::vector<uint64_t> eventOut = std::vector<uint64_t>(eventCapacity / sizeof(uint64_t));
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
};

void report(benchmark::State& state)
{
    const auto samples = static_cast<double>(state.iterations()) * blockSize;
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(samples / sampleRate, benchmark::Counter::kIsRate);
}

/** The engine with nothing around it but the feed every shell gives it at the start of a block. */
class FedEngine
{
public:
    explicit FedEngine(const qs::ParameterValues& values) : plain(values)
    {
        engine.prepare(sampleRate, blockSize);
    }

    void block()
    {
        feed.beginBlock(engine, tunings, [this](int i) { return plain[static_cast<std::size_t>(i)]; });
        engine.process(left.data(), right.data(), static_cast<int>(blockSize), events);
        events.clear();
    }

    void noteOn(int note)
    {
        const auto& bytes =
            noteOns.emplace_back(std::array<uint8_t, 3>{0x90, static_cast<uint8_t>(note), 100});
        events.push_back({bytes.data(), 3, 0});
    }

    const float* firstOutput() const { return left.data(); }

private:
    qs::Engine engine;
    shell::EngineFeed feed;
    qs::TuningHandover tunings;
    qs::ParameterValues plain;
    std::vector<std::array<uint8_t, 3>> noteOns = []
    {
        std::vector<std::array<uint8_t, 3>> reserved;
        reserved.reserve(std::size(typicalChord));
        return reserved;
    }();
    std::vector<qs::MidiEvent> events;
    std::vector<float> left = std::vector<float>(blockSize), right = std::vector<float>(blockSize);
};

qs::ParameterValues defaults()
{
    qs::ParameterValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = params::specs[i].defaultValue;
    return values;
}

template <typename Plugin> void runBlocks(benchmark::State& state, Plugin& plugin)
{
    // The LV2 plug-in's first blocks report every parameter to the host; what is timed is the
    // steady state.
    for (int i = 0; i < 4; ++i)
        plugin.block();
    for (auto _ : state)
    {
        plugin.block();
        benchmark::DoNotOptimize(plugin.firstOutput());
    }
    report(state);
}

void BM_EngineIdle(benchmark::State& state)
{
    FedEngine engine(defaults());
    runBlocks(state, engine);
}

// The processor's BM_Typical without the processor: program 0's values and the same eight keys.
void BM_EngineTypical(benchmark::State& state)
{
    FedEngine engine(params::kPresets.front().values);
    for (const int note : typicalChord)
        engine.noteOn(note);
    runBlocks(state, engine);
}

// Program 0's values as the host's patch:Set messages, then the same eight keys; false, with the
// benchmark skipped, where the bundle does not load.
bool startTypicalChord(benchmark::State& state, HostedLv2& plugin)
{
    if (!plugin.loaded())
    {
        state.SkipWithError("the LV2 bundle does not load");
        return false;
    }
    const auto& program = params::kPresets.front();
    for (std::size_t i = 0; i < params::specs.size(); ++i)
        plugin.set(plugin.propertyOf(params::specs[i].id), program.values[i]);
    for (const int note : typicalChord)
        plugin.noteOn(note);
    return true;
}

void BM_Lv2Idle(benchmark::State& state)
{
    HostedLv2 plugin;
    if (!plugin.loaded())
    {
        state.SkipWithError("the LV2 bundle does not load");
        return;
    }
    runBlocks(state, plugin);
}

// The processor's BM_Typical through the host's path: program 0's values as the host's patch:Set
// messages, then the same eight keys.
void BM_Lv2Typical(benchmark::State& state)
{
    HostedLv2 plugin;
    if (!startTypicalChord(state, plugin))
        return;
    runBlocks(state, plugin);
}
// The typical chord while the host automates the cutoff, a new value every block: what reading a
// host's parameter change costs on the way in.
void BM_Lv2TypicalAutomated(benchmark::State& state)
{
    HostedLv2 plugin;
    if (!startTypicalChord(state, plugin))
        return;
    for (int i = 0; i < 4; ++i)
        plugin.block();
    const LV2_URID cutoff = plugin.propertyOf("cutoff");
    int step = 0;
    for (auto _ : state)
    {
        // A slow sweep between 2 and 4 kHz, so the ladder glides as it does under automation.
        plugin.set(cutoff, 2000.0f + 2000.0f * static_cast<float>(step++ % 64) / 64.0f);
        plugin.block();
        benchmark::DoNotOptimize(plugin.firstOutput());
    }
    report(state);
}
} // namespace

BENCHMARK(BM_EngineIdle);
BENCHMARK(BM_EngineTypical);
BENCHMARK(BM_Lv2Idle);
BENCHMARK(BM_Lv2Typical);
BENCHMARK(BM_Lv2TypicalAutomated);
