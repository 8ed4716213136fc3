#include "engine/ToneGenerator.h"
#include "ToneReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double divisors[12] = {239, 225, 213, 201, 190, 179, 169, 159, 150, 142, 134, 127};

qs::ToneGenerator preparedAt(double rate, float tune = 0.0f)
{
    qs::ToneGenerator generator;
    generator.prepare(rate);
    generator.setTune(tune);
    return generator;
}

// Counts the rising edges of a divided square over a span, the way a tuner would hear the key.
int risingEdges(qs::ToneGenerator& generator, int pitchClass, int octave, int samples)
{
    int edges = 0;
    float previous = engine_testing::squareOf(generator, pitchClass, octave);
    for (int i = 0; i < samples; ++i)
    {
        generator.advance();
        const float current = engine_testing::squareOf(generator, pitchClass, octave);
        edges += previous < 0.0f && current >= 0.0f ? 1 : 0;
        previous = current;
    }
    return edges;
}

TEST(ToneGenerator, DividerPitches)
{
    auto generator = preparedAt(48000.0);
    EXPECT_NEAR(generator.frequency(9, 4), 440.0, 1e-9);
    EXPECT_NEAR(generator.frequency(0, 4), 999680.0 / 239.0 / 16.0, 1e-9);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(generator.frequency(i, 0), 999680.0 / divisors[i], 1e-6) << i;

    // Ten seconds of A4 at 48 kHz: 4400 periods heard as rising edges.
    EXPECT_NEAR(risingEdges(generator, 9, 4, 480000), 4400, 1);
}

TEST(ToneGenerator, TuneScalesEveryPitchAndIgnoresTinyChanges)
{
    auto generator = preparedAt(44100.0, 1.0f);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(generator.frequency(i, 0), 999680.0 / divisors[i] * std::pow(2.0, 1.0 / 12.0), 1e-6);

    const double before = generator.getIncrement(3);
    generator.setTune(1.0f + 5.0e-7f);
    EXPECT_EQ(generator.getIncrement(3), before);
    generator.setTune(0.5f);
    EXPECT_NE(generator.getIncrement(3), before);
}

TEST(ToneGenerator, NewSampleRateKeepsPitch)
{
    qs::ToneGenerator generator;
    generator.prepare(44100.0);
    const double a = generator.frequency(9, 4);
    generator.prepare(96000.0);
    EXPECT_NEAR(generator.frequency(9, 4), a, 1e-9);
    EXPECT_NEAR(generator.getIncrement(9) * 96000.0, 7040.0, 1e-9);
}

TEST(ToneGenerator, NegativeOctaveIsSilent)
{
    auto generator = preparedAt(48000.0);
    for (int i = 0; i < 100; ++i)
        generator.advance();
    EXPECT_EQ(engine_testing::squareOf(generator, 4, -1), 0.0f);
    EXPECT_EQ(engine_testing::staircaseOf(generator, 4, -1), 0.0f);
}

TEST(ToneGenerator, OscillatorsAtNyquistDropOut)
{
    // At 15 kHz, B's top octave (7871 Hz) lies above Nyquist while A sharp (7460 Hz) stays below.
    auto generator = preparedAt(15000.0);
    bool bSounded = false;
    bool aSharpSounded = false;
    for (int i = 0; i < 200; ++i)
    {
        generator.advance();
        bSounded = bSounded || engine_testing::squareOf(generator, 11, 0) != 0.0f;
        aSharpSounded = aSharpSounded || engine_testing::squareOf(generator, 10, 0) != 0.0f;
        // The staircase that would include B's top octave renormalises to the octaves below.
        EXPECT_FLOAT_EQ(engine_testing::staircaseOf(generator, 11, 1),
                        -engine_testing::squareOf(generator, 11, 1));
    }
    EXPECT_FALSE(bSounded);
    EXPECT_TRUE(aSharpSounded);
}

TEST(ToneGenerator, PhaseWrapKeepsDividedWavesContinuous)
{
    auto generator = preparedAt(48000.0);
    const int pitchClass = 9;
    generator.setPhase(pitchClass, qs::ToneGenerator::phaseWrap - 2.5 * generator.getIncrement(pitchClass));
    // The deepest octave read is 10; across the wrap its phase keeps moving by one increment.
    double previous = generator.getPhase(pitchClass) / 1024.0;
    for (int i = 0; i < 5; ++i)
    {
        generator.advance();
        const double phase = generator.getPhase(pitchClass);
        EXPECT_LT(phase, qs::ToneGenerator::phaseWrap);
        double step = phase / 1024.0 - previous;
        step -= std::floor(step);
        EXPECT_NEAR(step, generator.getIncrement(pitchClass) / 1024.0, 1e-9);
        previous = phase / 1024.0;
    }
}

// Samples one period of a staircase on a fast clock, where the band-limiting corrections are tiny.
std::vector<float> onePeriod(int pitchClass, int octave)
{
    auto generator = preparedAt(384000.0);
    const double periodSamples = std::ldexp(1.0, octave) / generator.getIncrement(pitchClass);
    std::vector<float> samples;
    for (int i = 0; i < static_cast<int>(periodSamples) + 4; ++i)
    {
        generator.advance();
        samples.push_back(engine_testing::staircaseOf(generator, pitchClass, octave));
    }
    return samples;
}

TEST(ToneGenerator, StaircaseStepsThinTowardsTheTop)
{
    // Octave 0 has no octave above it, so it is a plain square; each octave lower adds one counter bit.
    for (const auto& [octave, steps] : {std::pair{6, 16}, std::pair{2, 8}, std::pair{1, 4}, std::pair{0, 2}})
    {
        const auto samples = onePeriod(0, octave);
        const float step = 2.0f / static_cast<float>(steps - 1);
        for (int s = 0; s < steps; ++s)
        {
            const float expected = -1.0f + step * static_cast<float>(s);
            const bool present = std::any_of(samples.begin(), samples.end(),
                                             [expected](float v) { return std::abs(v - expected) < 0.002f; });
            EXPECT_TRUE(present) << "octave " << octave << " misses level " << expected;
        }
        // Nothing sits on a level between the steps, apart from the short edge corrections.
        const auto between = std::count_if(samples.begin(), samples.end(),
                                           [step](float v)
                                           {
                                               const float k = (v + 1.0f) / step;
                                               return std::abs(k - std::round(k)) > 0.1f;
                                           });
        EXPECT_LT(between, static_cast<long>(samples.size() / 20)) << "octave " << octave;
        EXPECT_GE(*std::min_element(samples.begin(), samples.end()), -1.0001f);
        EXPECT_LE(*std::max_element(samples.begin(), samples.end()), 1.0001f);
    }
}

// The narrow-step square skips the correction that is exactly zero; every sample must stay the
// same, most of all where the phase sits on or beside an edge's window.
TEST(ToneGenerator, NarrowSquaresMatchTheFullFormula)
{
    const float steps[] = {
        1.0e-6f, 0.0003f, 0.01f, 0.1f, 0.2f, 0.2498f, std::nextafter(qs::ToneGenerator::narrowStep, 0.0f)};
    for (const float dt : steps)
    {
        std::vector<double> phases;
        for (const float edge : {0.0f, dt, 0.5f - dt, 0.5f, 0.5f + dt, 1.0f - dt})
            for (const float t : {std::nextafter(edge, -1.0f), edge, std::nextafter(edge, 2.0f)})
                if (t >= 0.0f && t < 1.0f)
                    phases.push_back(37.0 + static_cast<double>(t));
        for (int i = 0; i < 20000; ++i)
            phases.push_back(std::fmod(static_cast<double>(i) * 0.0137211, 1048576.0));
        for (const double p : phases)
            ASSERT_EQ(qs::ToneGenerator::narrowSquareAt(p, dt), qs::ToneGenerator::squareAt(p, dt))
                << "dt " << dt << ", phase " << p;
    }
}
} // namespace

TEST(ToneGenerator, ATuningTakesOverEveryIncrementWithTuneAndKeepsThePhases)
{
    auto generator = preparedAt(48000.0, 0.5f);
    for (int i = 0; i < 1000; ++i)
        generator.advance();
    double phases[12];
    for (int pc = 0; pc < 12; ++pc)
        phases[pc] = generator.getPhase(pc);

    qs::TopOctave tuning;
    for (int pc = 0; pc < 12; ++pc)
        tuning.frequency[pc] = 4000.0 + 100.0 * pc;
    tuning.mapped = 0x0FF;
    generator.setTuning(tuning);
    const double ratio = std::pow(2.0, 0.5 / 12.0);
    for (int pc = 0; pc < 12; ++pc)
    {
        EXPECT_EQ(generator.getPhase(pc), phases[pc]);
        EXPECT_EQ(generator.getIncrement(pc), ratio * tuning.frequency[pc] / 48000.0);
        EXPECT_EQ(generator.isMapped(pc), pc < 8);
        // Every lower octave is the exact division, so octaves stand exactly 2:1.
        EXPECT_EQ(generator.frequency(pc, 4), 2.0 * generator.frequency(pc, 5));
    }
    // A new rate keeps the tuning.
    generator.prepare(44100.0);
    EXPECT_EQ(generator.getIncrement(3), tuning.frequency[3] / 44100.0);

    // The divider table again gives exactly the increments of a generator that never had a tuning.
    generator.setTuning(qs::ToneGenerator::dividerTable());
    generator.setTune(0.5f);
    const auto fresh = preparedAt(44100.0, 0.5f);
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_EQ(generator.getIncrement(pc), fresh.getIncrement(pc));
}
