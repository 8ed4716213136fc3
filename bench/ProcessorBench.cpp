/*
 * Times the whole processor in 512-sample blocks, from idle through held chords and released tails
 * to a constant stream of new notes. Each benchmark builds its own Scene and, where it needs a
 * starting state, reaches it in untimed blocks. The timed blocks then continue on the same
 * processor, so voices and effect memories carry over. Notes wait in the scene's MIDI buffer until
 * the next block() plays them and empties it.
 */
#include "PluginProcessor.h"
#include "params/HostWrite.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Scene
{
    std::unique_ptr<QuorvelStringsProcessor> processor = std::make_unique<QuorvelStringsProcessor>();
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;

    Scene()
    {
        // prepareToPlay does not itself update what getSampleRate() and getBlockSize() return, so
        // the details are set first, as a host does.
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
    }

    void hold(std::initializer_list<int> notes)
    {
        for (int note : notes)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
        block();
    }

    void block()
    {
        processor->processBlock(buffer, midi);
        // Events left here would be sent again with the next block.
        midi.clear();
    }
};

void report(benchmark::State& state)
{
    const auto samples = static_cast<double>(state.iterations()) * blockSize;
    // Samples per second, inverted to seconds per sample; the console's n suffix makes it
    // nanoseconds.
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // One block is 512 / 48000 s, about 10.67 ms of audio, so a block that takes 0.1067 ms reads
    // as 100.
    state.counters["x_realtime"] = benchmark::Counter(samples / sampleRate, benchmark::Counter::kIsRate);
}

void runScene(benchmark::State& state, Scene& scene)
{
    for (auto _ : state)
    {
        scene.block();
        benchmark::DoNotOptimize(scene.buffer.getReadPointer(0));
    }
    report(state);
}

void worstCase(Scene& scene)
{
    auto& tree = scene.processor->apvts;
    // Every register and effect switch on.
    for (const auto& spec : params::specs)
        if (spec.kind == params::Spec::Kind::toggle)
            params::writeAsHost(tree, spec.id, 1.0f);
    params::writeAsHost(tree, params::phaserRate, 0.25f);
    params::writeAsHost(tree, params::cutoff, 1200.0f);
    params::writeAsHost(tree, params::resonance, 0.7f);
    // Keys 36 to 59 are 24 notes, all starting on the first sample of one block.
    for (int note = 36; note <= 59; ++note)
        scene.midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
    scene.block();
}

void BM_Idle(benchmark::State& state)
{
    Scene scene;
    runScene(state, scene);
}

void BM_Typical(benchmark::State& state)
{
    Scene scene;
    scene.processor->setCurrentProgram(0);
    scene.hold({48, 52, 55, 60, 64, 67, 72, 76});
    runScene(state, scene);
}

void BM_Worst(benchmark::State& state)
{
    Scene scene;
    worstCase(scene);
    runScene(state, scene);
}

/** Plays the scene's held keys on for a while, releases every key and lets every memory settle. */
void releaseAndSettle(Scene& scene)
{
    for (int i = 0; i < 100; ++i)
        scene.block();
    // Covers all 128 keys, so it need not know which ones the scene holds. The note-offs go out
    // with the next block played.
    for (int note = 0; note < 128; ++note)
        scene.midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    while (scene.processor->getEngine().getVoices().countActive() > 0)
        scene.block();
    // Another 102400 samples, about 2.1 s, for what still rings after the last voice has ended.
    for (int i = 0; i < 200; ++i)
        scene.block();
}

// The worst case's tail: the resonant ladder rests in a cycle far below audibility but not at
// zero, so the stages after it keep running on it.
void BM_ReleaseTail(benchmark::State& state)
{
    Scene scene;
    worstCase(scene);
    releaseAndSettle(scene);
    runScene(state, scene);
}

// The typical chord's tail: an open filter with the phaser out comes to rest like idle.
void BM_ReleaseTailTypical(benchmark::State& state)
{
    Scene scene;
    scene.processor->setCurrentProgram(0);
    scene.hold({48, 52, 55, 60, 64, 67, 72, 76});
    releaseAndSettle(scene);
    runScene(state, scene);
}

void BM_StealStorm(benchmark::State& state)
{
    Scene scene;
    int note = 0;
    for (auto _ : state)
    {
        // 512 / 32 gives 16 note-ons a block and no note-offs, so the keys repeat after 8 blocks.
        // Queuing them is part of the timed work.
        for (int position = 0; position < blockSize; position += 32)
        {
            scene.midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), position);
            note = (note + 1) % 128;
        }
        scene.block();
        benchmark::DoNotOptimize(scene.buffer.getReadPointer(0));
    }
    report(state);
}
} // namespace

// Without UseRealTime the rate counters divide by CPU time, not wall-clock time.
BENCHMARK(BM_Idle);
BENCHMARK(BM_Typical);
BENCHMARK(BM_Worst);
BENCHMARK(BM_ReleaseTail);
BENCHMARK(BM_ReleaseTailTypical);
BENCHMARK(BM_StealStorm);
