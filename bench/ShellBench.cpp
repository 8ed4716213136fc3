// What the shells add to a block: the engine alone, fed as every shell feeds it, beside the built LV2
// bundle loaded through lilv and run block by block as a plain LV2 host runs it (the framework's LV2
// layer, the shell around it and the processor included). Other instruments' LV2 plug-ins, named in
// QS_BENCH_PEERS, play the same chord beside it in the same run. The processor's own harnesses are in
// ProcessorBench.cpp.

#include "Lv2BundlePath.h"
#include "Lv2Host.h"
#include "engine/Engine.h"
#include "engine/TuningHandover.h"
#include "params/FactoryPrograms.h"
#include "shell/EngineFeed.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* pluginUri = "urn:osterlynn:quorvelstrings81";
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;
constexpr int typicalChord[]{48, 52, 55, 60, 64, 67, 72, 76};

/** The instrument's bundle as a plain LV2 host runs it, activated. */
class HostedLv2
{
public:
    HostedLv2()
        : world(lv2host::bundleUnderTest(lv2BundlePath)),
          plugin(world, world.find(pluginUri), sampleRate, blockSize)
    {
        if (plugin.loaded())
            plugin.activate();
    }

    bool loaded() const { return plugin.loaded(); }

    /** The URID of a parameter's property, as the plug-in's data names it. */
    LV2_URID propertyOf(const char* id) { return plugin.map((std::string(pluginUri) + ":" + id).c_str()); }

    /** Queues a patch:Set of a parameter's plain value for the next block. */
    void set(LV2_URID property, float value) { plugin.patchSet(property, value); }

    /** Queues a note-on at the next block's first frame. */
    void noteOn(int note) { plugin.midi(0x90, static_cast<uint8_t>(note), 100); }

    /** One block with what was queued, as a host's cycle: the output port handed over empty. */
    void block() { plugin.run(); }

    const float* firstOutput() const { return plugin.firstOutput(); }

private:
    lv2host::World world;
    lv2host::Instance plugin;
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

// One timed block, never inlined, so that callgrind can count the timed blocks' instructions alone
// (--toggle-collect='*timedBlock*'), without the set-up.
template <typename Plugin> [[gnu::noinline]] void timedBlock(Plugin& plugin)
{
    plugin.block();
    benchmark::DoNotOptimize(plugin.firstOutput());
}

template <typename Plugin> void runBlocks(benchmark::State& state, Plugin& plugin)
{
    // The LV2 plug-in's first blocks report every parameter to the host; what is timed is the
    // steady state.
    for (int i = 0; i < 4; ++i)
        plugin.block();
    for (auto _ : state)
        timedBlock(plugin);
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

/** Another instrument's LV2 plug-in, installed where LV2 hosts look, playing one of its presets. */
struct Peer
{
    std::string name, uri, preset;
};

/** The installed plug-ins, read once for every peer's harness. */
lv2host::World& installedPlugins()
{
    static lv2host::World world;
    return world;
}

/** A peer as a plain LV2 host runs it: its preset restored (its ports' values and its own state),
    activated, given time to settle, then the same keys as the instrument's typical chord. */
class PeerLv2
{
public:
    explicit PeerLv2(const Peer& peer)
        : plugin(installedPlugins(), installedPlugins().find(peer.uri.c_str()), sampleRate, blockSize)
    {
        if (!plugin.loaded())
        {
            failure = peer.uri + " does not load: " + plugin.whyNotLoaded();
            return;
        }
        // No preset named: the plug-in's own defaults, to tell what a preset adds.
        if (!peer.preset.empty() && !plugin.applyPreset(peer.preset))
        {
            failure = peer.uri + " has no preset \"" + peer.preset + "\"";
            return;
        }
        plugin.activate();
        // Some plug-ins build a preset's tables after its restore, in the worker or a thread of their
        // own; a second of silence, played over about a second, lets that finish before the keys.
        for (int i = 0; i < settlingBlocks; ++i)
        {
            plugin.run();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const std::string& whyNotLoaded() const { return failure; }

    void noteOn(int note) { plugin.midi(0x90, static_cast<uint8_t>(note), 100); }
    void block() { plugin.run(); }
    const float* firstOutput() const { return plugin.firstOutput(); }
    uint64_t workerJobs() const { return plugin.workerJobs(); }

private:
    static constexpr int settlingBlocks = static_cast<int>(sampleRate) / static_cast<int>(blockSize);

    lv2host::Instance plugin;
    std::string failure;
};

/** The level of the next few blocks, after the timed ones: shows that the chord sounds. */
template <typename Plugin> void reportLevel(benchmark::State& state, Plugin& plugin)
{
    constexpr int blocks = 16;
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        plugin.block();
        for (uint32_t i = 0; i < blockSize; ++i)
            sum += static_cast<double>(plugin.firstOutput()[i]) * plugin.firstOutput()[i];
    }
    state.counters["rms"] = std::sqrt(sum / (blocks * blockSize));
}

// Program 0 through the instrument's LV2 plug-in, as BM_Lv2Typical plays it, among the peers.
void BM_PeersOurs(benchmark::State& state)
{
    HostedLv2 plugin;
    if (!startTypicalChord(state, plugin))
        return;
    runBlocks(state, plugin);
    reportLevel(state, plugin);
}

void BM_PeersOther(benchmark::State& state, const Peer& peer)
{
    PeerLv2 plugin(peer);
    if (!plugin.whyNotLoaded().empty())
    {
        state.SkipWithError(plugin.whyNotLoaded().c_str());
        return;
    }
    for (const int note : typicalChord)
        plugin.noteOn(note);
    const auto jobsBefore = plugin.workerJobs();
    runBlocks(state, plugin);
    state.counters["worker_jobs"] = static_cast<double>(plugin.workerJobs() - jobsBefore);
    reportLevel(state, plugin);
}

/** The peers named in QS_BENCH_PEERS, "name|URI|preset label" separated by semicolons. */
std::vector<Peer> peersFromEnvironment()
{
    std::vector<Peer> peers;
    const char* listed = std::getenv("QS_BENCH_PEERS");
    std::string rest = listed != nullptr ? listed : "";
    while (!rest.empty())
    {
        const auto end = rest.find(';');
        const std::string entry = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        const auto first = entry.find('|');
        const auto second = first == std::string::npos ? first : entry.find('|', first + 1);
        if (second != std::string::npos)
            peers.push_back({entry.substr(0, first), entry.substr(first + 1, second - first - 1),
                             entry.substr(second + 1)});
    }
    return peers;
}

// The comparison with the peers, registered only where peers are named: the instrument first, then
// each peer, so that --benchmark_filter=BM_Peers with repetitions and random interleaving times them
// all in one run. QS_BENCH_PEER_BLOCKS fixes the timed blocks (for callgrind).
const bool peersRegistered = []
{
    const auto peers = peersFromEnvironment();
    if (peers.empty())
        return false;
    const char* blocks = std::getenv("QS_BENCH_PEER_BLOCKS");
    const auto fixed = blocks != nullptr ? std::strtoll(blocks, nullptr, 10) : 0;
    std::vector<benchmark::internal::Benchmark*> registered{
        benchmark::RegisterBenchmark("BM_Peers/ours/program 0", BM_PeersOurs)};
    for (const auto& peer : peers)
        registered.push_back(benchmark::RegisterBenchmark(
            ("BM_Peers/" + peer.name + "/" + peer.preset).c_str(), BM_PeersOther, peer));
    if (fixed > 0)
        for (auto* harness : registered)
            harness->Iterations(fixed);
    return true;
}();
} // namespace

BENCHMARK(BM_EngineIdle);
BENCHMARK(BM_EngineTypical);
BENCHMARK(BM_Lv2Idle);
BENCHMARK(BM_Lv2Typical);
BENCHMARK(BM_Lv2TypicalAutomated);
