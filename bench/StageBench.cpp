// The engine's stages one at a time, in the typical patch's settings, so that the cost of a whole
// block can be told apart stage by stage.
#include "engine/Denormals.h"
#include "engine/Ensemble.h"
#include "engine/LadderFilter.h"
#include "engine/OutputStage.h"
#include "engine/Phaser.h"
#include "engine/StageChain.h"
#include "engine/StaircaseBank.h"
#include "engine/VoiceBank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 512;

void report(benchmark::State& state)
{
    const auto samples = static_cast<double>(state.iterations()) * blockSize;
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<float> noise()
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> block(blockSize);
    for (auto& x : block)
        x = sample(random);
    return block;
}

void BM_StageEnsemble(benchmark::State& state)
{
    const qs::ScopedFlushDenormals noDenormals; // as the engine runs its stages
    qs::Ensemble ensemble;
    ensemble.prepare(sampleRate);
    ensemble.setEnabled(true);
    const auto input = noise();
    std::vector<float> left(blockSize), right(blockSize);
    for (auto _ : state)
    {
        ensemble.process(input.data(), left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize(left.data());
    }
    report(state);
}

void BM_StageLadder(benchmark::State& state)
{
    const qs::ScopedFlushDenormals noDenormals; // as the engine runs its stages
    qs::LadderFilter ladder;
    ladder.prepare(sampleRate);
    ladder.setTargets(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)) / 10.0f);
    const auto input = noise();
    std::vector<float> block(blockSize);
    for (auto _ : state)
    {
        block = input;
        ladder.process(block.data(), blockSize);
        benchmark::DoNotOptimize(block.data());
    }
    report(state);
}

/** Times a stage after the ensemble on a stereo block of noise, as the engine runs its stages. */
template <typename Stage> void timeStereoStage(benchmark::State& state, Stage& stage)
{
    const auto left = noise();
    const auto right = noise();
    std::vector<float> l(blockSize), r(blockSize);
    for (auto _ : state)
    {
        l = left;
        r = right;
        stage.process(l.data(), r.data(), blockSize, qs::Rest::moving());
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    report(state);
}

/** The stereo phaser: out of the mix, as the typical patch has it (only the sweep moves), and in
    with the deep chains, as the worst case has it. */
void BM_StagePhaser(benchmark::State& state)
{
    const qs::ScopedFlushDenormals noDenormals; // as the engine runs its stages
    qs::StereoPhaser phaser;
    phaser.prepare(sampleRate);
    const bool in = state.range(0) != 0;
    phaser.setEnabled(in);
    phaser.setDeep(in);
    phaser.setRate(0.25f);
    timeStereoStage(state, phaser);
}

/** The output stage's gain and saturators on both channels. */
void BM_StageOutput(benchmark::State& state)
{
    const qs::ScopedFlushDenormals noDenormals; // as the engine runs its stages
    qs::OutputStage output;
    output.prepare(sampleRate);
    output.setVolume(0.68f);
    timeStereoStage(state, output);
}

/** Every octave of one pitch class's squares over one run of the staircase bank. */
/** The stages after the voices together, as the engine runs them while voices sound: the ladder
    open, the ensemble and the phaser out, as the typical patch has them, or the ladder resonant
    and the deep phaser in, as the worst case has them; stepped together in one loop, or each
    stage's block process one after another, as earlier builds ran them. */
void BM_StagesAfterVoices(benchmark::State& state)
{
    const qs::ScopedFlushDenormals noDenormals; // as the engine runs its stages
    const bool stepped = state.range(0) != 0;
    const bool worst = state.range(1) != 0;
    qs::LadderFilter ladder;
    qs::Ensemble ensemble;
    qs::StereoPhaser phaser;
    qs::OutputStage output;
    ladder.prepare(sampleRate);
    ensemble.prepare(sampleRate);
    phaser.prepare(sampleRate);
    output.prepare(sampleRate);
    ladder.setTargets(worst ? 1200.0f : 20000.0f, worst ? 0.7f : 0.0f);
    ensemble.setEnabled(true);
    phaser.setEnabled(worst);
    phaser.setDeep(worst);
    phaser.setRate(0.25f);
    output.setVolume(0.68f);
    qs::StageChain chain(ladder, ensemble, phaser, output);
    const auto input = noise();
    std::vector<float> mono(blockSize), left(blockSize), right(blockSize);
    for (auto _ : state)
    {
        mono = input;
        if (stepped)
            chain.process(mono.data(), left.data(), right.data(), blockSize);
        else
        {
            ladder.process(mono.data(), blockSize);
            ensemble.process(mono.data(), left.data(), right.data(), blockSize);
            phaser.process(left.data(), right.data(), blockSize, qs::Rest::moving());
            output.process(left.data(), right.data(), blockSize, qs::Rest::moving());
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    report(state);
}

void BM_StageSquares(benchmark::State& state)
{
    qs::ToneGenerator generator;
    generator.prepare(sampleRate);
    generator.setTune(0.0f);
    constexpr int run = qs::StaircaseBank::maxRun;
    double phase[run];
    float out[run];
    for (auto _ : state)
    {
        generator.previewPhases(0, run, phase);
        generator.advanceBy(run, qs::lanes::Architecture::widest());
        for (int k = 0; k < qs::StaircaseBank::numOctaves; ++k)
        {
            const double divider = qs::ToneGenerator::octaveDivider(k);
            const auto dt = static_cast<float>(generator.getIncrement(0) * divider);
            if (dt < 0.5f)
                qs::renderSquares(qs::lanes::Architecture::widest(), out, phase, divider, dt, run);
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * run,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The typical chord's voices and their staircases, with the typical patch's registers. */
void BM_StageVoices(benchmark::State& state)
{
    const qs::ScopedFlushDenormals noDenormals; // as the engine runs its stages
    const qs::Registers registers{false, true, true, true, false, false, 0.7f};
    qs::ToneGenerator generator;
    generator.prepare(sampleRate);
    generator.setTune(0.0f);
    qs::VoiceBank voices;
    voices.prepare(sampleRate);
    const int notes[] = {48, 52, 55, 60, 64, 67, 72, 76};
    for (int v = 0; v < 8; ++v)
        voices.start(v, notes[v], 1.0f, static_cast<std::uint64_t>(v + 1));
    qs::StaircaseBank bank;
    const auto maths = qs::VectorMaths::chosen();
    std::vector<float> sum(blockSize);
    for (auto _ : state)
    {
        bank.clear();
        voices.requestStaircases(bank, generator, registers);
        for (int done = 0; done < blockSize; done += qs::StaircaseBank::maxRun)
        {
            bank.render(generator, qs::StaircaseBank::maxRun, maths.architecture());
            if (state.range(0) != 0)
                voices.render(bank, registers, sum.data() + done, qs::StaircaseBank::maxRun, maths);
        }
        benchmark::DoNotOptimize(sum.data());
    }
    report(state);
}
} // namespace

BENCHMARK(BM_StageEnsemble);
BENCHMARK(BM_StageLadder)->Args({20000, 0})->Args({1200, 7});
// 0: out of the mix (typical); 1: in, deep (worst).
BENCHMARK(BM_StagePhaser)->Arg(0)->Arg(1);
BENCHMARK(BM_StageOutput);
BENCHMARK(BM_StagesAfterVoices)->ArgNames({"stepped", "worst"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_StageSquares);
// 0: the staircase bank alone; 1: the bank and the voices.
BENCHMARK(BM_StageVoices)->Arg(0)->Arg(1);
