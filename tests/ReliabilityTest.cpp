/*
 * Pushes the processor to its limits and checks that each sample stays finite and within plus or
 * minus 1, through expectBounded. The cases cover odd rates and block sizes with parameters at
 * either end, crowded event lists, non-finite parameter writes, and the decay after a loud chord.
 * Where voices matter, the tests also read the engine's active voice count, since bounded output
 * alone would not reveal a voice that never ends.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace testing_helpers;

namespace
{
// The ASSERT macros need a function returning void and leave only that function: after a failure
// the caller goes on to its next block.
void expectBounded(const juce::AudioBuffer<float>& buffer, const std::string& what)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = buffer.getSample(c, i);
            ASSERT_TRUE(std::isfinite(v)) << what << " channel " << c << " sample " << i;
            ASSERT_LE(std::abs(v), 1.0f) << what;
        }
}

// Uses the limits in params::specs, so a parameter added there is covered without a change here.
void setAll(QuorvelStringsProcessor& processor, bool maximum)
{
    for (const auto& spec : params::specs)
        setParameter(processor.apvts, spec.id, maximum ? spec.maximum : spec.minimum);
}

struct Extreme
{
    const char* name;
    double rate;
    // The block length given to makeProcessor. It is separate from block so that a case can render
    // more than was prepared, as with 32 and 3000.
    int prepared;
    int block;
    int parameters; // -1 minimum, 0 defaults, 1 maximum
};

class Extremes : public testing::TestWithParam<Extreme>
{
};

TEST_P(Extremes, OutputStaysFiniteAndBounded)
{
    const auto& c = GetParam();
    auto processor = makeProcessor(c.rate, c.prepared);
    if (c.parameters != 0)
        setAll(*processor, c.parameters > 0);
    // All 128 keys at once, then the block size and rate under test for a fifth of a second.
    std::vector<Event> keys;
    // The remainder keeps each offset inside the block: a block of 64 gets two keys on each
    // sample, a block of 1 gets all 128 on sample 0.
    for (int note = 0; note < 128; ++note)
        keys.push_back({note % std::max(c.block, 1), noteOn(note)});
    expectBounded(renderBlock(*processor, c.block, keys), c.name);
    // At 8000 Hz with blocks of 512 this is 1600 / 512 = 3 blocks. At 48000 Hz with 16384 the
    // division gives 0, so the outer max still renders one.
    const int blocks = std::max(1, static_cast<int>(0.2 * c.rate) / std::max(c.block, 1));
    for (int b = 0; b < blocks; ++b)
        expectBounded(renderBlock(*processor, c.block), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    RatesBlocksAndRanges, Extremes,
    testing::Values(Extreme{"8k", 8000.0, 512, 512, 0}, Extreme{"8k max", 8000.0, 64, 64, 1},
                    Extreme{"22k min", 22050.0, 256, 256, -1}, Extreme{"384k", 384000.0, 4096, 4096, 0},
                    Extreme{"384k max", 384000.0, 2048, 2048, 1}, Extreme{"single samples", 48000.0, 1, 1, 1},
                    Extreme{"16384", 48000.0, 16384, 16384, 1}, Extreme{"longer than prepared", 44100.0, 32, 3000, 1},
                    Extreme{"min params", 96000.0, 512, 512, -1}),
    [](const testing::TestParamInfo<Extreme>& param) {
        // GoogleTest takes letters, digits and underscores in a test name, so "22k min" becomes
        // "22k_min".
        std::string name = param.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(Reliability, DenseEventStreams)
{
    auto processor = makeProcessor(48000.0, 512);
    setAll(*processor, true);
    std::vector<Event> everySample;
    // 13 shares no factor with 128, so each run of 128 samples strikes every key once, and the
    // block does so four times.
    for (int i = 0; i < 512; ++i)
        everySample.push_back({i, noteOn((i * 13) % 128)});
    expectBounded(renderBlock(*processor, 512, everySample), "note-on every sample");

    std::vector<Event> flood;
    // Offsets wrap after 511, so the list is not in time order and each sample gets 19 or 20
    // events. Every third one is a note-off.
    for (int i = 0; i < 10000; ++i)
        flood.push_back({i % 512, i % 3 == 0 ? noteOff((i * 7) % 128) : noteOn((i * 11) % 128)});
    expectBounded(renderBlock(*processor, 512, flood), "10,000 events");
    // More keys than voices were struck, so the count must stand exactly at the limit.
    EXPECT_EQ(processor->getEngine().getVoices().countActive(), QuorvelStringsProcessor::numVoices);
}

TEST(Reliability, NonFiniteParameterWritesKeepTheLastFiniteValue)
{
    for (const float poison : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()})
    {
        auto processor = makeProcessor();
        setParameter(processor->apvts, "phaser", 1.0f);
        setParameter(processor->apvts, "sustain", 0.2f);
        setParameter(processor->apvts, "cutoff", 2000.0f);
        // The notes are already sounding when the bad values arrive, so running voices are hit as
        // well as later ones.
        renderBlock(*processor, 512, {{0, noteOn(48)}, {0, noteOn(60)}, {0, noteOn(67)}});
        // A host can push any float through the normalised path: a NaN leaves the value as it was, an
        // infinity is out of the normalised range and lands on its end.
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost(poison);
        for (int b = 0; b < 20; ++b)
            expectBounded(renderBlock(*processor, 512), "poisoned parameters");
        renderBlock(*processor, 512, {{0, noteOff(48)}, {0, noteOff(60)}, {0, noteOff(67)}});
        // An infinite write lands on the range's end: up to 6 s of sustain, so allow the longest tail.
        for (int b = 0; b < 1000 && processor->getEngine().getVoices().countActive() > 0; ++b)
            expectBounded(renderBlock(*processor, 512), "release after poison");
        EXPECT_EQ(processor->getEngine().getVoices().countActive(), 0) << "a voice stuck after non-finite parameters";

        // Finite values take over again at the next block.
        setParameter(processor->apvts, "volume", 0.7f);
        // The last infinity left sustain at an end of its range; set it back before the new note.
        setParameter(processor->apvts, "sustain", 0.2f);
        expectBounded(renderBlock(*processor, 512, {{0, noteOn(72)}}), "after recovery");
        EXPECT_GT(renderBlock(*processor, 512).getMagnitude(0, 512), 0.0f);
    }
}

TEST(Reliability, StagesComeToRestAfterALoudChord)
{
    // The memories are never cleared, so a resonant, filtered tail stays far below audibility
    // rather than at exact zero; an open one comes to rest and renders without running its stages.
    for (const bool filtered : {false, true})
    {
        auto processor = makeProcessor();
        for (const char* id : {"contrabass", "trumpet", "horn", "phaser", "phaserColor"})
            setParameter(processor->apvts, id, 1.0f);
        if (filtered)
        {
            setParameter(processor->apvts, "cutoff", 800.0f);
            setParameter(processor->apvts, "resonance", 0.9f);
        }
        setParameter(processor->apvts, "sustain", 0.1f);
        std::vector<Event> chord;
        for (int note = 30; note < 54; ++note)
            chord.push_back({0, noteOn(note)});
        renderBlock(*processor, 512, chord);
        renderSpan(*processor, 24000);
        std::vector<Event> release;
        for (int note = 30; note < 54; ++note)
            release.push_back({0, noteOff(note)});
        renderBlock(*processor, 512, release);
        setParameter(processor->apvts, "phaser", 0.0f);
        renderSpan(*processor, 48000 * 3);
        EXPECT_EQ(processor->getEngine().getVoices().countActive(), 0);
        EXPECT_LT(renderBlock(*processor, 512).getMagnitude(0, 512), 1.0e-30f) << filtered;
        // Both variants are inaudible by now, but only the open one may report that its stages
        // were skipped.
        EXPECT_EQ(processor->getEngine().wasHeld(), !filtered);
    }
}
} // namespace
