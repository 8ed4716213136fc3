#include <xsimd/xsimd.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// The vector library's functions against the C library's over the ranges the engine feeds them:
// the largest error in units in the last place of the C library's result, and in absolute terms.
namespace
{
using Lanes = xsimd::batch<float>;

struct MathsCase
{
    const char* name;
    float low;
    float high;
    std::function<Lanes(Lanes)> vector;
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

constexpr float pi = 3.14159265358979323846f;
constexpr float rate = 48000.0f;

const MathsCase cases[] = {
    // The shapers: the voices' brass drive, the ensemble's input, the output stage, the phaser's
    // feedback and the ladder's resonance estimate all stay well inside this.
    {"tanh", -12.0f, 12.0f, [](Lanes x) { return xsimd::tanh(x); }, [](float x) { return std::tanh(x); }},
    // The ensemble's LFO angles, with the taps' offsets of up to two thirds of a turn.
    {"sin", 0.0f, 4.0f * pi, [](Lanes x) { return xsimd::sin(x); }, [](float x) { return std::sin(x); }},
    // The phaser's corner sweep, 120 Hz times a power of 54.17 for positions 0 to 1.
    {"pow(54.166668, x)", 0.0f, 1.0f, [](Lanes x) { return xsimd::pow(Lanes(54.166668f), x); },
     [](float x) { return std::pow(54.166668f, x); }},
    // The sweep's bend: the power 1 + 2.2 x 0.7 of one minus the slewed position, which stays
    // between the sweep's ends (0.15 to 0.85) once it has left its reset at 0. Nearer zero the
    // vector power is further off in ulps (31 at 3e-5), though not in absolute terms.
    {"pow(x, 2.54)", 0.15f, 1.0f, [](Lanes x) { return xsimd::pow(x, Lanes(2.54f)); },
     [](float x) { return std::pow(x, 2.54f); }},
    // The phaser's all-pass corners, 120 Hz to 0.45 times the rate.
    {"tan", pi * 120.0f / rate, 0.45f * pi, [](Lanes x) { return xsimd::tan(x); },
     [](float x) { return std::tan(x); }},
};

class VectorMaths : public testing::TestWithParam<MathsCase>
{
};

TEST_P(VectorMaths, StayWithinEightUlpsOfTheCLibrary)
{
    const MathsCase& c = GetParam();
    constexpr int points = 1 << 18;
    std::vector<float> inputs(points);
    for (int i = 0; i < points; ++i)
        inputs[static_cast<size_t>(i)] =
            c.low + (c.high - c.low) * static_cast<float>(i) / static_cast<float>(points - 1);

    double maxUlps = 0.0;
    double maxAbsolute = 0.0;
    float worstInput = c.low;
    alignas(Lanes::arch_type::alignment()) float out[Lanes::size];
    for (size_t i = 0; i + Lanes::size <= inputs.size(); i += Lanes::size)
    {
        c.vector(Lanes::load_unaligned(inputs.data() + i)).store_aligned(out);
        for (size_t l = 0; l < Lanes::size; ++l)
        {
            const float expected = c.library(inputs[i + l]);
            ASSERT_TRUE(std::isfinite(out[l])) << c.name << "(" << inputs[i + l] << ")";
            const double ulps = ulpsBetween(out[l], expected);
            if (ulps > maxUlps)
            {
                maxUlps = ulps;
                worstInput = inputs[i + l];
            }
            maxAbsolute =
                std::max(maxAbsolute, std::abs(static_cast<double>(out[l]) - static_cast<double>(expected)));
        }
    }
    std::printf("%-18s [%g, %g]: max %.1f ulp (at %g), max abs error %.3g\n", c.name,
                static_cast<double>(c.low), static_cast<double>(c.high), maxUlps,
                static_cast<double>(worstInput), maxAbsolute);
    EXPECT_LE(maxUlps, 8.0) << c.name << " at " << worstInput;
}

std::string caseName(const testing::TestParamInfo<MathsCase>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)) != 0)
            name += *c;
    return name + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Functions, VectorMaths, testing::ValuesIn(cases), caseName);
} // namespace
