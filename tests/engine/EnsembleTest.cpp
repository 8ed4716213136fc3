#include "engine/Ensemble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qs;

namespace
{
struct EnsembleRig
{
    explicit EnsembleRig(float sampleRate) : rate(sampleRate) { ensemble.prepare(rate); }

    void run(const std::vector<float>& input)
    {
        left.assign(input.size(), 0.0f);
        right.assign(input.size(), 0.0f);
        ensemble.process(input.data(), left.data(), right.data(), static_cast<int>(input.size()));
    }

    float rate;
    Ensemble ensemble;
    std::vector<float> left, right;
};

std::vector<float> sine(float hz, float rate, int n, float amplitude)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / rate);
    return x;
}

TEST(Ensemble, DelayLineLength)
{
    for (const auto& [rate, length] : {std::pair{44100.0f, 2213}, std::pair{48000.0f, 2408}})
    {
        Ensemble ensemble;
        ensemble.prepare(rate);
        EXPECT_EQ(ensemble.getDelayLength(), length);
    }
}

TEST(Ensemble, ARunReadsItsTapsAsSampleBySample)
{
    // Blocks of one sample write and read the line strictly in turn. A block of several gives the
    // same samples: at 48 kHz, where a run goes into the line before its taps read, and at 200 Hz,
    // where a tap reads less than a sample back and the line is shorter than a run.
    for (const float rate : {48000.0f, 200.0f})
    {
        EnsembleRig whole(rate);
        EnsembleRig bySample(rate);
        const auto settle = sine(37.0f, rate, static_cast<int>(rate * 0.2f), 0.5f);
        for (EnsembleRig* rig : {&whole, &bySample})
        {
            rig->ensemble.setEnabled(true);
            rig->run(settle); // past the mix's ramp, so that it holds still in either
        }
        const auto x = sine(41.0f, rate, 96, 0.7f);
        whole.run(x);
        std::vector<float> left, right;
        for (float sample : x)
        {
            bySample.run({sample});
            left.push_back(bySample.left[0]);
            right.push_back(bySample.right[0]);
        }
        EXPECT_EQ(whole.left, left) << rate;
        EXPECT_EQ(whole.right, right) << rate;
    }
}

TEST(Ensemble, OffSinceTheStartIsDry)
{
    EnsembleRig rig(48000.0f);
    const auto x = sine(330.0f, 48000.0f, 9600, 0.8f);
    rig.run(x);
    EXPECT_EQ(rig.left, x);
    EXPECT_EQ(rig.right, x);
}

TEST(Ensemble, SwitchingOnRampsInSteps)
{
    EnsembleRig rig(48000.0f);
    // A line full of a settled constant makes the wet signal constant, so the output shows the mix.
    // Whether the output sections settle on one value or wander in the last bits depends on the
    // maths library's tanh of the written constant; a step of the mix moves it by about 2e-4.
    const std::vector<float> dc(9600, 0.25f);
    rig.run(dc);
    rig.ensemble.setEnabled(true);
    rig.run(dc);
    for (int chunk = 0; chunk * 32 < 2400; ++chunk)
        for (int i = chunk * 32 + 1; i < chunk * 32 + 32; ++i)
            ASSERT_NEAR(rig.left[static_cast<size_t>(i)], rig.left[static_cast<size_t>(chunk * 32)], 1e-6f)
                << "mix changed inside chunk " << chunk;
    EXPECT_NE(rig.left[0], rig.left[32]);
    // 0.15 s at 48 kHz is 7200 samples: still ramping just before, settled after.
    EXPECT_NE(rig.left[7100], rig.left[7300]);
    EXPECT_FALSE(rig.ensemble.getMix().isSmoothing());
    EXPECT_EQ(rig.ensemble.getMix().getCurrentValue(), 1.0f);
}

TEST(Ensemble, WritesAreSoftLimited)
{
    EnsembleRig rig(44100.0f);
    rig.run(sine(200.0f, 44100.0f, 4410, 50.0f));
    for (float v : rig.ensemble.getDelayLine())
        ASSERT_LE(std::abs(v), 1.0f / 1.2f);
}

TEST(Ensemble, PrepareKeepsTheLfoPhases)
{
    EnsembleRig rig(48000.0f);
    rig.run(std::vector<float>(1000, 0.0f));
    const float slow = rig.ensemble.getSlowPhase();
    const float fast = rig.ensemble.getFastPhase();
    EXPECT_NEAR(slow, 1000.0f * 0.6f / 48000.0f, 1e-5f);
    rig.ensemble.prepare(44100.0f);
    EXPECT_EQ(rig.ensemble.getSlowPhase(), slow);
    EXPECT_EQ(rig.ensemble.getFastPhase(), fast);
    for (float v : rig.ensemble.getDelayLine())
        ASSERT_EQ(v, 0.0f);
}

TEST(Ensemble, SidesWobbleAThirdOfACycleApart)
{
    EnsembleRig rig(48000.0f);
    rig.ensemble.setEnabled(true);
    // A sine read through the taps, measured once the mix has ramped in over 0.15 s: its phase
    // shift follows the tap delays.
    const float hz = 100.0f;
    const int n = 48000 * 2;
    const auto x = sine(hz, 48000.0f, n, 0.5f);
    rig.run(x);
    // Left mixes taps 0 and 1, right taps 1 and 2, whose LFOs run a third of a cycle apart: the
    // channels differ while both keep the input's level (with the wet gain of 1.2).
    double diff = 0.0;
    constexpr size_t settled = 9600;
    for (size_t i = settled; i < static_cast<size_t>(n); ++i)
        diff += std::abs(rig.left[i] - rig.right[i]);
    EXPECT_GT(diff / (n - settled), 0.005);
    float peakLeft = 0.0f;
    for (size_t i = settled; i < static_cast<size_t>(n); ++i)
        peakLeft = std::max(peakLeft, std::abs(rig.left[i]));
    EXPECT_NEAR(peakLeft, 0.5f * 1.2f, 0.1f);
}
} // namespace
