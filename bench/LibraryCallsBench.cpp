// The library calls a sample of a patch cannot do without, timed alone: the floor under the
// processor harnesses of the same patches, since the engine computes these with the exact
// library functions rather than approximations.

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;

struct Calls
{
    int tanh;
    int sin;
    int pow;
    int tan;
};

// Typical (program 0): the ensemble's six LFO sines and its input shaper, and the two output
// shapers. Worst: also a brass shaper per voice (24), the resonant ladder's two, the phaser's
// two feedback shapers, two sweep curves and two corners (a power and a tangent each).
constexpr Calls typicalCalls{3, 6, 0, 0};
constexpr Calls worstCalls{31, 6, 4, 2};

void runCalls(benchmark::State& state, const Calls& calls)
{
    float x = 0.0f;
    float sink = 0.0f;
    for (auto _ : state)
    {
        // Arguments move every sample, as the signals and LFOs do.
        x = x < 1.0f ? x + 1.0e-3f : -1.0f;
        for (int i = 0; i < calls.tanh; ++i)
            sink += std::tanh(x * static_cast<float>(i + 1) * 0.1f);
        for (int i = 0; i < calls.sin; ++i)
            sink += std::sin(3.14159265f * x + static_cast<float>(i));
        for (int i = 0; i < calls.pow; ++i)
            sink += std::pow(0.5f + 0.4f * x, 1.0f + 0.1f * static_cast<float>(i));
        for (int i = 0; i < calls.tan; ++i)
            sink += std::tan(0.7f + 0.3f * x + 0.01f * static_cast<float>(i));
        benchmark::DoNotOptimize(sink);
    }
    const auto samples = static_cast<double>(state.iterations());
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(samples / sampleRate, benchmark::Counter::kIsRate);
}

void BM_TypicalLibraryCalls(benchmark::State& state)
{
    runCalls(state, typicalCalls);
}

void BM_WorstLibraryCalls(benchmark::State& state)
{
    runCalls(state, worstCalls);
}
} // namespace

BENCHMARK(BM_TypicalLibraryCalls);
BENCHMARK(BM_WorstLibraryCalls);
