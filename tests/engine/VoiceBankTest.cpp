#include "engine/VoiceBank.h"
#include "EngineTestSupport.h"
#include "ToneReference.h"
#include "engine/StaircaseBank.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <tuple>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr int numVoices = qs::VoiceBank::numVoices;

/** The same voices twice, each bank on its own generator: one rendered in the lanes of an
    architecture, the other one voice at a time (the same code at width 1), so every sample and
    every voice's state of the two can be compared. */
struct TwinBanks
{
    TwinBanks(qs::Registers regs, unsigned architecture)
        : registers(regs),
          maths(qs::VectorMaths::chosen(qs::VectorMaths::Functions::vectorLibrary, architecture))
    {
        for (auto* generator : {&single, &laned})
        {
            generator->prepare(rate);
            generator->setTune(0.0f);
        }
        singles.prepare(rate);
        lanes.prepare(rate);
    }

    template <typename Change> void onBoth(Change change)
    {
        change(singles);
        change(lanes);
    }

    /** Renders a run both ways and expects the very same samples. */
    void expectSameRun(int count)
    {
        std::array<float, qs::StaircaseBank::maxRun> fromLanes{};
        std::array<float, qs::StaircaseBank::maxRun> oneByOne{};
        for (auto [voices, generator, staircases] :
             {std::tuple{&lanes, &laned, &lanesStaircases}, std::tuple{&singles, &single, &singleStaircases}})
        {
            staircases->clear();
            voices->requestStaircases(*staircases, *generator, registers);
            staircases->render(*generator, count, maths.architecture());
        }
        lanes.render(lanesStaircases, registers, fromLanes.data(), count, maths);
        singles.renderOneByOne(singleStaircases, registers, oneByOne.data(), count, maths);

        for (int i = 0; i < count; ++i)
            ASSERT_EQ(fromLanes[static_cast<size_t>(i)], oneByOne[static_cast<size_t>(i)])
                << "sample " << rendered + i;
        rendered += count;
        for (int v = 0; v < numVoices; ++v)
        {
            ASSERT_EQ(singles.isActive(v), lanes.isActive(v)) << "voice " << v;
            ASSERT_EQ(singles.getNote(v), lanes.getNote(v)) << "voice " << v;
            ASSERT_EQ(singles.getStringsLevel(v), lanes.getStringsLevel(v)) << "voice " << v;
            ASSERT_EQ(singles.getBrassLevel(v), lanes.getBrassLevel(v)) << "voice " << v;
            ASSERT_EQ(singles.memoriesAreClear(v), lanes.memoriesAreClear(v)) << "voice " << v;
        }
    }

    qs::Registers registers;
    qs::VectorMaths maths;
    qs::ToneGenerator single, laned;
    qs::VoiceBank singles, lanes;
    qs::StaircaseBank singleStaircases, lanesStaircases;
    int rendered = 0;
};

// Register sets that take every path of a voice: the bass registers that only keys up to 55
// play, the two string registers, each brass voicing, and everything at once.
const qs::Registers registerSets[] = {
    {true, true, false, false, false, false, 0.7f},  {false, false, true, true, false, false, 0.7f},
    {false, false, false, false, true, false, 0.7f}, {false, false, false, false, false, true, 0.7f},
    {true, true, true, true, true, true, 1.0f},
};

class VoiceBankLanes : public testing::TestWithParam<std::tuple<qs::Registers, unsigned>>
{
protected:
    static qs::Registers registers() { return std::get<0>(GetParam()); }
    static unsigned architecture() { return std::get<1>(GetParam()); }
};

TEST_P(VoiceBankLanes, LanesSoundExactlyAsVoicesOneByOne)
{
    TwinBanks twins(registers(), architecture());
    // Low and high keys side by side, across groups of every width; some voices stay idle at first.
    const int notes[] = {40, 55, 67, 30, 56, 81, 36, 61, 100, 48, 124, 0, 127, 72, 50, 44};
    for (int v = 0; v < static_cast<int>(std::size(notes)) - 1; ++v)
        twins.onBoth([&](qs::VoiceBank& b)
                     { b.start(v, notes[v], 0.9f + 0.01f * static_cast<float>(v), 1); });
    for (int run = 0; run < 40; ++run)
        twins.expectSameRun(run % 3 == 0 ? qs::StaircaseBank::maxRun : 17);

    // A low key taken over by a high one keeps its bass memories frozen until a low key returns.
    twins.onBoth([](qs::VoiceBank& b) { b.start(0, 80, 1.0f, 2); });
    twins.onBoth([&](qs::VoiceBank& b) { b.start(static_cast<int>(std::size(notes)) - 1, 44, 1.1f, 2); });
    twins.onBoth([&](qs::VoiceBank& b) { b.start(numVoices - 1, 52, 1.1f, 2); });
    for (int run = 0; run < 10; ++run)
        twins.expectSameRun(qs::StaircaseBank::maxRun);
    twins.onBoth([](qs::VoiceBank& b) { b.start(0, 45, 1.0f, 3); });
    for (int run = 0; run < 10; ++run)
        twins.expectSameRun(qs::StaircaseBank::maxRun);
}

TEST_P(VoiceBankLanes, VoicesThatFadeOutMidRunGoIdleOnTheSameSample)
{
    TwinBanks twins(registers(), architecture());
    for (int v = 0; v < numVoices; ++v)
        twins.onBoth(
            [&](qs::VoiceBank& b)
            {
                b.start(v, 36 + 3 * v, 1.0f, 1);
                // Different release times, so the voices end in different runs and samples.
                b.setEnvelopeTimes(v, 0.01f, 0.02f + 0.005f * static_cast<float>(v));
            });
    for (int run = 0; run < 30; ++run)
        twins.expectSameRun(qs::StaircaseBank::maxRun);
    for (int v = 0; v < numVoices; ++v)
        twins.onBoth([v](qs::VoiceBank& b) { b.release(v); });
    // The slowest release is 0.135 s: about 0.18 s to fall 80 dB to the idle threshold.
    for (int run = 0; run < 300; ++run)
        twins.expectSameRun(37);
    for (int v = 0; v < numVoices; ++v)
    {
        EXPECT_FALSE(twins.lanes.isActive(v));
        EXPECT_TRUE(twins.lanes.memoriesAreClear(v));
    }
}

TEST(StaircaseBank, RunsMatchTheGeneratorSampleBySample)
{
    // The bank's runs are what the generator gives a sample at a time, for every staircase a voice
    // can read, across a phase wrap.
    qs::ToneGenerator stepped, run;
    for (auto* generator : {&stepped, &run})
    {
        generator->prepare(44100.0);
        generator->setTune(0.3f);
        for (int pc = 0; pc < qs::ToneGenerator::numPitchClasses; ++pc)
            generator->setPhase(pc, qs::ToneGenerator::phaseWrap - 40.0 * generator->getIncrement(pc));
    }
    qs::StaircaseBank bank;
    for (int pc = 0; pc < qs::ToneGenerator::numPitchClasses; ++pc)
        for (int k = 0; k < qs::StaircaseBank::numOctaves; ++k)
            bank.request(run, pc, k);
    for (int block = 0; block < 3; ++block)
    {
        bank.render(run, qs::StaircaseBank::maxRun, qs::lanes::Architecture::widest());
        for (int i = 0; i < qs::StaircaseBank::maxRun; ++i)
        {
            stepped.advance();
            for (int pc = 0; pc < qs::ToneGenerator::numPitchClasses; ++pc)
                for (int k = 0; k < qs::StaircaseBank::numOctaves; ++k)
                    ASSERT_EQ(bank.staircase(pc, k)[i], engine_testing::staircaseOf(stepped, pc, k))
                        << "pitch class " << pc << ", octave " << k << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RegistersAndArchitectures, VoiceBankLanes,
                         testing::Combine(testing::ValuesIn(registerSets),
                                          testing::ValuesIn(engine_testing::machineArchitectures())));
} // namespace
