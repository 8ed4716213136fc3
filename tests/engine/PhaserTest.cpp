/*
 * Tests the phaser's oscillator, core and sweep shaper on their own, then the whole effect inside
 * an engine session. The core takes an input sample and a sweep position per call, turns the
 * position into a target coefficient and glides towards it, so results depend on the calls before.
 * In a session, settings reach the phaser only when a block is rendered, which is why the tests
 * render before they look.
 */
#include "engine/Phaser.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace engine_testing;
using namespace qs;

namespace
{
TEST(Phaser, RateIsClamped)
{
    PhaserLfo lfo;
    lfo.prepare(48000.0f);
    for (const auto& [hz, expected] : {std::pair{0.0f, 0.001f}, std::pair{-5.0f, 0.001f},
                                       std::pair{100.0f, 40.0f}, std::pair{0.25f, 0.25f}})
    {
        lfo.setRate(hz);
        EXPECT_FLOAT_EQ(lfo.getIncrement(), expected / 48000.0f) << hz;
    }
}

TEST(Phaser, CornerAtTheEndsOfTheSweep)
{
    constexpr float pi = 3.14159265f;
    // The coefficient of a first-order all-pass with its corner at hz; at a quarter of the rate
    // the tangent is 1 and the coefficient 0.
    const auto coefficientFor = [pi](float hz, float rate)
    {
        const float t = std::tan(pi * hz / rate);
        return (t - 1.0f) / (t + 1.0f);
    };
    PhaserCore core;
    core.prepare(48000.0f);
    EXPECT_NEAR(core.targetCoefficient(0.0f), coefficientFor(120.0f, 48000.0f), 1e-5f);
    EXPECT_NEAR(core.targetCoefficient(1.0f), coefficientFor(6500.0f, 48000.0f), 1e-4f);
    // A position below 0 counts as 0.
    EXPECT_NEAR(core.targetCoefficient(-3.0f), core.targetCoefficient(0.0f), 1e-7f);
    core.prepare(12000.0f);
    // 0.45 * 12000 = 5400 Hz lies below the sweep's 6500 Hz top, so the corner stops there, short
    // of half the rate where the tangent runs off to infinity.
    EXPECT_NEAR(core.targetCoefficient(1.0f), coefficientFor(0.45f * 12000.0f, 12000.0f), 1e-5f);
}

TEST(Phaser, CoefficientGlidesAfterTheFirstSample)
{
    PhaserCore core;
    core.prepare(48000.0f);
    core.setColour(false);
    // With no coefficient to glide from, the first sample takes its target outright; the next
    // covers 0.35 of the way to its own.
    core.process(0.1f, 0.2f);
    const float start = core.getCoefficient();
    EXPECT_FLOAT_EQ(start, core.targetCoefficient(0.2f));
    core.process(0.1f, 0.8f);
    const float target = core.targetCoefficient(0.8f);
    EXPECT_NEAR(core.getCoefficient(), start + (target - start) * 0.35f, 1e-6f);
}

TEST(Phaser, NonFiniteInputRecoversWithinOneSample)
{
    PhaserCore core;
    core.prepare(48000.0f);
    core.setColour(true);
    for (int i = 0; i < 100; ++i)
        core.process(0.3f * std::sin(0.05f * static_cast<float>(i)), 0.5f);
    // A NaN left in the memories would spoil the samples after it, so the core clears them, drops
    // its coefficient and still returns a finite sample.
    const float bad = core.process(std::numeric_limits<float>::quiet_NaN(), 0.5f);
    EXPECT_TRUE(std::isfinite(bad));
    EXPECT_TRUE(core.memoriesAreClear());
    EXPECT_FALSE(core.hasCoefficient());
    EXPECT_TRUE(std::isfinite(core.process(0.2f, 0.5f)));
    core.process(std::numeric_limits<float>::infinity(), 0.5f);
    EXPECT_TRUE(core.memoriesAreClear());
}

TEST(Phaser, ShaperLiftsTheMiddleOfTheSweep)
{
    // A state of 0.5 lifts to about 0.73 through the curve.
    SweepShaper probe;
    probe.prepare(48000.0f);
    probe.setAmount(0.7f);
    float shaped = 0.0f;
    // Only the last of a second's outputs is kept, so settling does not count.
    for (int i = 0; i < 48000; ++i)
        shaped = probe.process(0.5f);
    EXPECT_NEAR(shaped, 0.73f, 0.01f);
}

TEST(Phaser, OffPassesDryWhileTheSweepRuns)
{
    EngineSession off;
    off.set("phaserRate", 8.0f);
    off.renderBlock(512, {noteOn(60)});
    EXPECT_EQ(off.engine.getPhaserDisplay(), 0.0f);
    EXPECT_GT(off.engine.getPhaserLfo().getPhase(), 0.0f);
    // Still clear although a note sounded in the block: the sound did not go through the core.
    EXPECT_TRUE(off.engine.getPhaserCore(0).memoriesAreClear());

    // Switched on, the sweep continues where it was rather than restarting.
    const float phase = off.engine.getPhaserLfo().getPhase();
    off.set("phaser", 1.0f);
    off.renderBlock(512);
    // At 8 Hz, 512 samples advance the phase by about 0.085 of a cycle, and fmod wraps it at 1.
    EXPECT_NEAR(off.engine.getPhaserLfo().getPhase(), std::fmod(phase + 512.0f * 8.0f / 48000.0f, 1.0f),
                1e-4f);
    EXPECT_GT(off.engine.getPhaserDisplay(), 0.0f);
    EXPECT_FALSE(off.engine.getPhaserCore(0).memoriesAreClear());
}

TEST(Phaser, ColourTakesEffectAtTheNextBlock)
{
    EngineSession session;
    session.set("phaser", 1.0f);
    session.renderBlock(64);
    EXPECT_EQ(session.engine.getPhaserCore(0).getStages(), 6);
    EXPECT_FLOAT_EQ(session.engine.getPhaserCore(1).getFeedback(), 0.22f);
    session.set("phaserColor", 1.0f);
    // Setting a value only stores it in the session; the engine receives it in renderBlock, so the
    // old stage count still stands here.
    EXPECT_EQ(session.engine.getPhaserCore(0).getStages(), 6);
    session.renderBlock(64);
    EXPECT_EQ(session.engine.getPhaserCore(0).getStages(), 12);
    EXPECT_FLOAT_EQ(session.engine.getPhaserCore(1).getFeedback(), 0.62f);
}
} // namespace
