#include "engine/VectorMaths.h"
#include "EngineTestSupport.h"
#include "GoldenScenes.h"
#include "engine/Maths.h"
#include "params/FactoryPrograms.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace engine_testing;
using VM = qs::VectorMaths;

// The engine's vector maths against the C library's functions over the ranges the engine feeds
// them: the largest error in units in the last place of the C library's result, and in absolute
// terms, on every architecture the machine has.
namespace
{
struct MathsCase
{
    const char* name;
    float low;
    float high;
    std::function<void(const VM&, const float*, float*, int)> vector;
    std::function<float(float)> library;
};

/** The distance from a to b in units of the last place at b. */
double ulpsBetween(float a, float b)
{
    if (a == b)
        return 0.0;
    const float magnitude = std::abs(b);
    const float ulp = std::nextafter(magnitude, std::numeric_limits<float>::infinity()) - magnitude;
    return std::abs(static_cast<double>(a) - static_cast<double>(b)) / static_cast<double>(ulp);
}

constexpr float rate = 48000.0f;

/** A chain's function applied to a run one value, or one pair, at a time. */
void tanhOneByOne(const VM& vm, const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = vm.tanh(in[i]);
}

void tanhInPairs(const VM& vm, const float* in, float* out, int n)
{
    for (int i = 0; i + 1 < n; i += 2)
    {
        const auto pair = vm.tanh(VM::Pair{in[i], in[i + 1]});
        out[i] = pair.first;
        out[i + 1] = pair.second;
    }
    if (n % 2 != 0)
        out[n - 1] = vm.tanh(in[n - 1]);
}

const MathsCase cases[] = {
    // The shapers: the voices' brass drive, the ensemble's input and the output stage in runs; the
    // ladder's resonance estimate alone and the phaser's feedback in pairs. All stay well inside this.
    {"tanh", -12.0f, 12.0f, [](const VM& vm, const float* in, float* out, int n) { vm.tanh(in, out, n); },
     [](float x) { return std::tanh(x); }},
    {"tanh, one by one", -12.0f, 12.0f, tanhOneByOne, [](float x) { return std::tanh(x); }},
    {"tanh, in pairs", -12.0f, 12.0f, tanhInPairs, [](float x) { return std::tanh(x); }},
    // The ensemble's LFO angles, with the taps' offsets of up to two thirds of a turn.
    {"sin", 0.0f, 4.0f * qs::pi, [](const VM& vm, const float* in, float* out, int n) { vm.sin(in, out, n); },
     [](float x) { return std::sin(x); }},
    // The phaser's corner sweep, 120 Hz times a power of 6500 / 120 for positions 0 to 1.
    {"pow(54.166668, x)", 0.0f, 1.0f,
     [](const VM& vm, const float* in, float* out, int n) { vm.powOf(54.166668f, in, out, n); },
     [](float x) { return std::pow(54.166668f, x); }},
    // The sweep's bend: the power 1 + 2.2 x 0.7 of one minus the slewed position, which stays
    // between the sweep's ends (0.15 to 0.85) once it has left its reset at 0. Nearer zero the
    // vector power is further off in ulps (31 at 3e-5), though not in absolute terms.
    {"pow(x, 2.54)", 0.15f, 1.0f,
     [](const VM& vm, const float* in, float* out, int n) { vm.power(in, 2.54f, out, n); },
     [](float x) { return std::pow(x, 2.54f); }},
    // The phaser's all-pass corners, 120 Hz to 0.45 times the rate, and the ladder's, up to 0.9
    // times the rate at twice the rate.
    {"tan", qs::pi * 120.0f / rate, 0.45f * qs::pi,
     [](const VM& vm, const float* in, float* out, int n) { vm.tan(in, out, n); },
     [](float x) { return std::tan(x); }},
};

class VectorMaths : public testing::TestWithParam<std::tuple<MathsCase, unsigned>>
{
protected:
    static VM maths() { return VM::chosen(VM::Functions::vectorLibrary, std::get<1>(GetParam())); }
};

TEST_P(VectorMaths, StayWithinEightUlpsOfTheCLibrary)
{
    const MathsCase& c = std::get<0>(GetParam());
    // An odd count, so every function also meets a run that ends part-way through its lanes.
    constexpr int points = (1 << 18) + 3;
    std::vector<float> inputs(points);
    for (int i = 0; i < points; ++i)
        inputs[static_cast<size_t>(i)] =
            c.low + (c.high - c.low) * static_cast<float>(i) / static_cast<float>(points - 1);
    std::vector<float> outputs(points);
    c.vector(maths(), inputs.data(), outputs.data(), points);

    double maxUlps = 0.0;
    double maxAbsolute = 0.0;
    float worstInput = c.low;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const float expected = c.library(inputs[i]);
        ASSERT_TRUE(std::isfinite(outputs[i])) << c.name << "(" << inputs[i] << ")";
        const double ulps = ulpsBetween(outputs[i], expected);
        if (ulps > maxUlps)
        {
            maxUlps = ulps;
            worstInput = inputs[i];
        }
        maxAbsolute =
            std::max(maxAbsolute, std::abs(static_cast<double>(outputs[i]) - static_cast<double>(expected)));
    }
    std::printf("%-18s [%g, %g] on architecture %u: max %.1f ulp (at %g), max abs error %.3g\n", c.name,
                static_cast<double>(c.low), static_cast<double>(c.high), std::get<1>(GetParam()), maxUlps,
                static_cast<double>(worstInput), maxAbsolute);
    EXPECT_LE(maxUlps, 8.0) << c.name << " at " << worstInput;
}

TEST(VectorMathsSwitch, TheCLibraryGivesItsOwnResults)
{
    // Read through a volatile, so the compiler cannot fold the expected values at build time
    // (it would round them correctly, which the C library does not always do).
    volatile float inputs[] = {-2.0f, 0.3f, 1.7f};
    float in[3];
    for (int i = 0; i < 3; ++i)
        in[i] = inputs[i];
    float out[3];
    const auto library = VM::chosen(VM::Functions::cLibrary);
    library.tanh(in, out, 3);
    const float single = library.tanh(in[1]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], std::tanh(in[i]));
    EXPECT_EQ(single, std::tanh(in[1]));
}

std::string caseName(const testing::TestParamInfo<VectorMaths::ParamType>& info)
{
    std::string name;
    for (const char* c = std::get<0>(info.param).name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)) != 0)
            name += *c;
    return name + "_arch" + std::to_string(std::get<1>(info.param)) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Functions, VectorMaths,
                         testing::Combine(testing::ValuesIn(cases),
                                          testing::ValuesIn(machineArchitectures())),
                         caseName);

/** A minute of the ladder singing at full resonance through program changes, with the deep phaser
    in, rendered with the given functions. */
std::vector<float> selfOscillatingMinute(VM::Functions functions)
{
    constexpr double sessionRate = 48000.0;
    constexpr int block = 512;
    constexpr int seconds = 60;
    constexpr int programs[] = {0, 16, 41, 44, 7, 23};
    EngineSession session(sessionRate, block, VM::chosen(functions));
    std::vector<float> out;
    out.reserve(static_cast<size_t>(2 * seconds * sessionRate));
    const int samplesPerSecond = static_cast<int>(sessionRate);
    for (int second = 0; second < seconds; ++second)
    {
        if (second % 10 == 0)
        {
            const auto& program = params::kPresets[static_cast<size_t>(programs[second / 10])];
            for (const auto index : params::programWriteOrder)
                session.values[static_cast<size_t>(index)] = program[index];
            session.set("resonance", 1.0f);
            session.set("phaser", 1.0f);
            session.set("phaserColor", 1.0f);
        }
        for (int done = 0; done < samplesPerSecond; done += block)
        {
            std::vector<Message> messages;
            // A chord on every odd second, released on every even one, so the filter sings
            // between chords on the memories they leave.
            if (done == 0)
                for (int note : {36, 48, 55, 64, 72})
                    messages.push_back(second % 2 == 1 ? noteOn(note + second % 5)
                                                       : noteOff(note + (second - 1) % 5));
            session.renderBlock(std::min(block, samplesPerSecond - done), messages);
            for (size_t i = 0; i < session.left.size(); ++i)
            {
                out.push_back(session.left[i]);
                out.push_back(session.right[i]);
            }
        }
    }
    return out;
}

/** How far a render lies from another: the largest difference, where it lies, and its rms. */
struct RenderDifference
{
    float largest = 0.0f;
    double seconds = 0.0;
    double rms = 0.0;
};

RenderDifference between(const std::vector<float>& a, const std::vector<float>& b)
{
    const auto largest = golden::compare(a, b.data());
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const double difference = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += difference * difference;
    }
    return {largest.largest, static_cast<double>(largest.at / 2) / 48000.0,
            std::sqrt(sum / static_cast<double>(a.size()))};
}

TEST(VectorMathsRender, SelfOscillatingMinuteStaysWithinWhatALastBitMakes)
{
    // A singing ladder and a deep phaser keep every difference of a last bit in their state: it
    // moves the phase of the oscillation and the moment it grows out of a note's remains. So even
    // correctly rounded functions do not give this C library's samples where its tanh is off by an
    // ulp or two (glibc's, in about one value in eight): on this minute they differ from it by up
    // to 3.3e-3, 1.1e-4 rms. The vector library may differ by no more than such a change makes.
    const auto library = selfOscillatingMinute(VM::Functions::cLibrary);
    const auto vector = between(selfOscillatingMinute(VM::Functions::vectorLibrary), library);
    const auto exact = between(selfOscillatingMinute(VM::Functions::doublePrecision), library);
    std::printf("self-oscillating minute against the C library: vector library largest difference %.3g "
                "(at %.3f s), rms %.3g; correctly rounded largest %.3g (at %.3f s), rms %.3g; peak %.3f\n",
                static_cast<double>(vector.largest), vector.seconds, vector.rms,
                static_cast<double>(exact.largest), exact.seconds, exact.rms,
                static_cast<double>(peak(library)));
    EXPECT_GT(peak(library), 0.1f) << "the ladder does not sing";
    EXPECT_LE(vector.largest, 5e-3f);
    EXPECT_LE(vector.rms, 1.5e-4);
}
} // namespace
