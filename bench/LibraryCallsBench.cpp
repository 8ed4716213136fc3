// The transcendental calls a sample of a patch cannot do without, timed alone: the floor under the
// processor harnesses of the same patches. The engine makes them through its vector maths (runs of
// independent values in vector lanes, chains one or two at a time); the C library's functions,
// which it used before, are timed beside them.

#include "engine/VectorMaths.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int block = 512;

struct Calls
{
    int tanh;        // in runs: voices' brass shapers, the ensemble's input, the output stage
    int sin;         // the ensemble's LFOs
    int pow;         // the phaser's sweep curves and corners
    int tan;         // the phaser's corners
    int chainedTanh; // the resonant ladder's two estimates per sample, one after the other
    int pairedTanh;  // the phaser's two feedback shapers, side by side
};

// Typical (program 0): the ensemble's six LFO sines and its input shaper, and the two output
// shapers. Worst: also a brass shaper per voice (24), the resonant ladder's two, the phaser's
// two feedback shapers, two sweep curves and two corners (a power and a tangent each).
constexpr Calls typicalCalls{3, 6, 0, 0, 0, 0};
constexpr Calls worstCalls{27, 6, 4, 2, 2, 1};

void count(benchmark::State& state)
{
    const auto samples = static_cast<double>(state.iterations()) * block;
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(samples / sampleRate, benchmark::Counter::kIsRate);
}

void runCLibrary(benchmark::State& state, const Calls& calls)
{
    float x = 0.0f;
    float sink = 0.0f;
    for (auto _ : state)
        for (int s = 0; s < block; ++s)
        {
            // Arguments move every sample, as the signals and LFOs do.
            x = x < 1.0f ? x + 1.0e-3f : -1.0f;
            for (int i = 0; i < calls.tanh + calls.chainedTanh + 2 * calls.pairedTanh; ++i)
                sink += std::tanh(x * static_cast<float>(i + 1) * 0.1f);
            for (int i = 0; i < calls.sin; ++i)
                sink += std::sin(3.14159265f * x + static_cast<float>(i));
            for (int i = 0; i < calls.pow; ++i)
                sink += std::pow(0.5f + 0.4f * x, 1.0f + 0.1f * static_cast<float>(i));
            for (int i = 0; i < calls.tan; ++i)
                sink += std::tan(0.7f + 0.3f * x + 0.01f * static_cast<float>(i));
            benchmark::DoNotOptimize(sink);
        }
    count(state);
}

void runVector(benchmark::State& state, const Calls& calls)
{
    const auto vm = qs::VectorMaths::chosen();
    std::array<float, block> in{};
    std::array<float, block> out{};
    for (int s = 0; s < block; ++s)
        in[static_cast<size_t>(s)] = -1.0f + 2.0f * static_cast<float>(s) / block;
    float sink = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < calls.tanh; ++i)
            vm.tanh(in.data(), out.data(), block);
        for (int i = 0; i < calls.sin; ++i)
            vm.sin(in.data(), out.data(), block);
        for (int i = 0; i < calls.pow / 2; ++i)
        {
            vm.power(out.data(), 2.54f, out.data(), block);
            vm.powOf(54.166668f, in.data(), out.data(), block);
        }
        for (int i = 0; i < calls.tan; ++i)
            vm.tan(in.data(), out.data(), block);
        for (int s = 0; s < block; ++s)
        {
            // Each value depends on the one before, as in the chains.
            for (int i = 0; i < calls.chainedTanh; ++i)
                sink = vm.tanh(sink + in[static_cast<size_t>(s)]);
            for (int i = 0; i < calls.pairedTanh; ++i)
                sink = vm.tanh(qs::VectorMaths::Pair{sink, in[static_cast<size_t>(s)]}).first;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(sink);
    }
    count(state);
}

void BM_TypicalLibraryCalls(benchmark::State& state)
{
    runVector(state, typicalCalls);
}

void BM_WorstLibraryCalls(benchmark::State& state)
{
    runVector(state, worstCalls);
}

void BM_TypicalLibraryCallsCLibrary(benchmark::State& state)
{
    runCLibrary(state, typicalCalls);
}

void BM_WorstLibraryCallsCLibrary(benchmark::State& state)
{
    runCLibrary(state, worstCalls);
}
} // namespace

BENCHMARK(BM_TypicalLibraryCalls);
BENCHMARK(BM_WorstLibraryCalls);
BENCHMARK(BM_TypicalLibraryCallsCLibrary);
BENCHMARK(BM_WorstLibraryCallsCLibrary);
