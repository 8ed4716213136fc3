/*
 * Runs sines and silence through the ladder filter in place and checks its levels, its bounds and
 * the glide of its settings. Targets are approached sample by sample during processing, so the
 * getters report where cutoff and resonance have got to, not what was asked for. Preparing puts
 * the filter back to 20 kHz without resonance, and the glides start from there.
 */
#include "engine/LadderFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qs;

namespace
{
std::vector<float> sine(float hz, float rate, int n, float amplitude = 0.5f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / rate);
    return x;
}

// Leaves out the first samples so that settling does not count; from must be below the size, as
// the mean divides by what remains.
float rms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size() - from)));
}

LadderFilter prepared(float rate, float cutoff, float resonance)
{
    LadderFilter filter;
    filter.prepare(rate);
    filter.setTargets(cutoff, resonance);
    return filter;
}

TEST(LadderFilter, OpenAndFlatPassesTheInputExactly)
{
    // These targets equal the state that prepare leaves, so nothing glides and exact equality can
    // be asked.
    auto filter = prepared(48000.0f, 20000.0f, 0.0f);
    auto x = sine(1000.0f, 48000.0f, 4800);
    const auto input = x;
    filter.process(x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(x, input);
}

TEST(LadderFilter, ClosedFilterIsFullyWet)
{
    // At 18.5 kHz and below the dry share is gone: a tone far above the corner is strongly cut.
    auto filter = prepared(48000.0f, 500.0f, 0.0f);
    auto x = sine(8000.0f, 48000.0f, 48000);
    filter.process(x.data(), static_cast<int>(x.size()));
    // A sine of amplitude 0.5 has an RMS of about 0.354, so the limit is 0.0035, 40 dB below the
    // input.
    EXPECT_LT(rms(x, 24000), 0.5f / std::sqrt(2.0f) * 0.01f);

    auto low = prepared(48000.0f, 500.0f, 0.0f);
    auto y = sine(100.0f, 48000.0f, 48000);
    low.process(y.data(), static_cast<int>(y.size()));
    EXPECT_NEAR(rms(y, 24000), 0.5f / std::sqrt(2.0f), 0.05f);
}

TEST(LadderFilter, FullResonanceStaysBounded)
{
    auto filter = prepared(44100.0f, 1000.0f, 1.0f);
    auto x = sine(110.0f, 44100.0f, 88200, 1.0f);
    filter.process(x.data(), static_cast<int>(x.size()));
    // The conditional in the loop yields the variable itself, so a sample raises only the peak of
    // its own half.
    float early = 0.0f;
    float late = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(x[i]));
        (i < x.size() / 2 ? early : late) = std::max(i < x.size() / 2 ? early : late, std::abs(x[i]));
    }
    // Output gain 2.64 on a limited loop: large, but it does not grow.
    EXPECT_LT(late, 10.0f);
    EXPECT_LE(late, early * 1.5f);
    EXPECT_NEAR(filter.getResonance(), 1.0f, 1e-4f);
}

TEST(LadderFilter, CornerIsLimitedToPointFourFiveOfTheDoubledRate)
{
    LadderFilter filter;
    filter.prepare(44100.0f);
    // At 44.1 kHz the limit is 0.45 * 88200 = 39690, which holds back 20 kHz but not 10 kHz; at 96
    // kHz it is 86400, out of reach.
    EXPECT_FLOAT_EQ(filter.warpedCorner(20000.0f), 39690.0f);
    EXPECT_FLOAT_EQ(filter.warpedCorner(10000.0f), 10750.0f);
    filter.prepare(96000.0f);
    EXPECT_FLOAT_EQ(filter.warpedCorner(20000.0f), 44000.0f);
}

TEST(LadderFilter, CutoffJumpGlides)
{
    auto filter = prepared(48000.0f, 20000.0f, 0.0f);
    std::vector<float> x(1, 0.0f);
    filter.setTargets(1000.0f, 0.5f);
    filter.process(x.data(), 1);
    // One sample covers 0.004 of the distance: 20000 - 76 = 19924 Hz.
    EXPECT_NEAR(filter.getCutoff(), 20000.0f - 19000.0f * 0.004f, 0.01f);
    std::vector<float> block(250, 0.0f);
    filter.process(block.data(), 250);
    // One time constant of about 250 samples: roughly 63 % of the way.
    const float travelled = (20000.0f - filter.getCutoff()) / 19000.0f;
    EXPECT_NEAR(travelled, 1.0f - std::exp(-1.0f), 0.01f);
    EXPECT_NEAR(filter.getResonance(), 0.5f * travelled, 0.01f);
}

TEST(LadderFilter, PrepareClearsAndReopens)
{
    auto filter = prepared(48000.0f, 300.0f, 0.8f);
    auto x = sine(200.0f, 48000.0f, 4800);
    filter.process(x.data(), 4800);
    // Shows that the memories were filled, so the check after prepare proves something.
    EXPECT_FALSE(filter.memoriesAreClear());
    filter.prepare(44100.0f);
    EXPECT_TRUE(filter.memoriesAreClear());
    EXPECT_EQ(filter.getCutoff(), 20000.0f);
    EXPECT_EQ(filter.getResonance(), 0.0f);
}
} // namespace
