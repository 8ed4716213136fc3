#include "engine/Engine.h"
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

std::string example(const std::string& name)
{
    std::ifstream in(std::string(QS_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** Seconds of one key held alone on the viola register (sounding at the key), with the ensemble,
    whose delays sway the pitch, and the phaser out; without a tuning, the engine is never given one. */
std::vector<float> renderKey(const qs::TopOctave* tuning, int key, double seconds)
{
    qs::Engine engine;
    constexpr int block = 512;
    engine.prepare(sampleRate, block);
    qs::ParameterValues values{};
    for (int i = 0; i < params::numParameters; ++i)
        values[static_cast<size_t>(i)] = params::specs[static_cast<size_t>(i)].defaultValue;
    for (const auto off : {params::cello, params::violin, params::ensemble, params::phaser})
        values[static_cast<size_t>(off)] = 0.0f;
    values[static_cast<size_t>(params::viola)] = 1.0f;
    engine.setParameters(values);
    if (tuning != nullptr)
        engine.setTuning(*tuning);
    engine.noteOn(key);

    std::vector<float> out(static_cast<size_t>(seconds * sampleRate));
    const std::vector<qs::MidiEvent> none;
    for (size_t done = 0; done < out.size(); done += block)
        engine.process(out.data() + done, nullptr,
                       static_cast<int>(std::min<size_t>(block, out.size() - done)), none);
    return out;
}

/** The phase, against time zero, of the component at f in a Hann window of the signal. */
double phaseAt(const std::vector<float>& x, double start, double length, double f)
{
    const auto first = static_cast<size_t>(start * sampleRate);
    const auto count = static_cast<size_t>(length * sampleRate);
    std::complex<double> sum;
    for (size_t i = 0; i < count; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(count));
        const double t = static_cast<double>(first + i) / sampleRate;
        sum += w * static_cast<double>(x[first + i]) * std::polar(1.0, -2.0 * pi * f * t);
    }
    return std::arg(sum);
}

/** The fundamental near a guess, from how fast its phase turns between windows ever further apart:
    each gap is short enough that the estimate before it cannot be a whole turn out. */
double measureFundamental(const std::vector<float>& x, double guess)
{
    constexpr double start = 1.0;
    constexpr double window = 0.5;
    double f = guess;
    for (const double gap : {0.01, 0.1, 1.0, 2.5})
    {
        const double turned =
            std::remainder(phaseAt(x, start + gap, window, f) - phaseAt(x, start, window, f), 2.0 * pi);
        f += turned / (2.0 * pi * gap);
    }
    return f;
}

double cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}
} // namespace

TEST(TuningRender, SingleKeysUnderAJustScaleSoundItsRatiosAndExactOctaves)
{
    const auto just =
        tuning::read({"just-intonation-5-limit-c.scl", example("just-intonation-5-limit-c.scl")});
    ASSERT_TRUE(just.tuning) << just.problem;
    const double ratios[12] = {1.0,       16.0 / 15, 9.0 / 8, 6.0 / 5, 5.0 / 4, 4.0 / 3,
                               45.0 / 32, 3.0 / 2,   8.0 / 5, 5.0 / 3, 9.0 / 5, 15.0 / 8};
    constexpr double seconds = 1.0 + 2.5 + 0.5;
    constexpr double tolerance = 0.05;

    const double c4 =
        measureFundamental(renderKey(&just.tuning->topOctave, 60, seconds), tuning::defaultMiddleFrequencyHz);
    EXPECT_NEAR(cents(c4, tuning::defaultMiddleFrequencyHz), 0.0, tolerance);
    for (int pc = 1; pc < 12; ++pc)
    {
        const double expected = tuning::defaultMiddleFrequencyHz * ratios[pc];
        const double measured =
            measureFundamental(renderKey(&just.tuning->topOctave, 60 + pc, seconds), expected);
        EXPECT_NEAR(cents(measured / c4, ratios[pc]), 0.0, tolerance) << "key " << 60 + pc;
    }

    // Octaves: the measured fundamentals stand 2:1, and the generator's frequencies are exact halves.
    const double c5 = measureFundamental(renderKey(&just.tuning->topOctave, 72, seconds), 2.0 * c4);
    const double c3 = measureFundamental(renderKey(&just.tuning->topOctave, 48, seconds), 0.5 * c4);
    EXPECT_NEAR(cents(c5, 2.0 * c4), 0.0, tolerance);
    EXPECT_NEAR(cents(c4, 2.0 * c3), 0.0, tolerance);
    qs::ToneGenerator generator;
    generator.prepare(sampleRate);
    generator.setTuning(just.tuning->topOctave);
    for (int pc = 0; pc < 12; ++pc)
        for (int octave = 0; octave < qs::ToneGenerator::maxOctave; ++octave)
            EXPECT_EQ(generator.frequency(pc, octave), 2.0 * generator.frequency(pc, octave + 1));
}

TEST(TuningRender, TheDividerTuningSetAsATuningIsSampleIdenticalToNone)
{
    for (const int key : {36, 64, 101})
        EXPECT_EQ(renderKey(&qs::ToneGenerator::dividerTable(), key, 0.5), renderKey(nullptr, key, 0.5))
            << key;
}
