#include "engine/VoiceLanes.h"
#include "EngineTestSupport.h"
#include "engine/StaircaseBank.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <tuple>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr int width = qs::VoiceLanes::groupMultiple;

/** The same voices twice: one set ticked a sample at a time from its own generator, the
    other rendered in lanes from a bank, so every sample of the two can be compared. */
struct TwinVoices
{
    TwinVoices(qs::Registers regs, unsigned architecture)
        : registers(regs),
          maths(qs::VectorMaths::chosen(qs::VectorMaths::Functions::vectorLibrary, architecture))
    {
        for (auto* generator : {&single, &laned})
        {
            generator->prepare(rate);
            generator->setTune(0.0f);
        }
        for (int l = 0; l < width; ++l)
        {
            singles[static_cast<size_t>(l)].prepare(rate);
            lanes[static_cast<size_t>(l)].prepare(rate);
        }
    }

    template <typename Change> void onBoth(int lane, Change change)
    {
        change(singles[static_cast<size_t>(lane)]);
        change(lanes[static_cast<size_t>(lane)]);
    }

    /** Renders a run both ways and expects the very same samples. */
    void expectSameRun(int count)
    {
        bank.clear();
        for (const auto& voice : lanes)
            voice.requestStaircases(bank, laned, registers);
        bank.render(laned, count, maths.architecture());
        std::array<float, qs::StaircaseBank::maxRun> fromLanes{};
        qs::VoiceLanes::render(lanes.data(), width, bank, registers, fromLanes.data(), count, maths);

        for (int i = 0; i < count; ++i)
        {
            single.advance();
            float sum = 0.0f;
            for (auto& voice : singles)
                if (voice.isActive())
                    sum += voice.tick(single, registers, maths);
            ASSERT_EQ(fromLanes[static_cast<size_t>(i)], sum) << "sample " << rendered + i;
        }
        rendered += count;
        for (int l = 0; l < width; ++l)
        {
            const auto& a = singles[static_cast<size_t>(l)];
            const auto& b = lanes[static_cast<size_t>(l)];
            ASSERT_EQ(a.isActive(), b.isActive()) << "lane " << l;
            ASSERT_EQ(a.getStringsLevel(), b.getStringsLevel()) << "lane " << l;
            ASSERT_EQ(a.getBrassLevel(), b.getBrassLevel()) << "lane " << l;
            ASSERT_EQ(a.memoriesAreClear(), b.memoriesAreClear()) << "lane " << l;
        }
    }

    qs::Registers registers;
    qs::VectorMaths maths;
    qs::ToneGenerator single, laned;
    std::array<qs::Voice, width> singles, lanes;
    qs::StaircaseBank bank;
    int rendered = 0;
};

// Register sets that take every path of a voice: the bass registers that only keys up to 55
// play, the two string registers, each brass voicing, and everything at once.
const qs::Registers registerSets[] = {
    {true, true, false, false, false, false, 0.7f},  {false, false, true, true, false, false, 0.7f},
    {false, false, false, false, true, false, 0.7f}, {false, false, false, false, false, true, 0.7f},
    {true, true, true, true, true, true, 1.0f},
};

class VoiceLanes : public testing::TestWithParam<std::tuple<qs::Registers, unsigned>>
{
protected:
    static qs::Registers registers() { return std::get<0>(GetParam()); }
    static unsigned architecture() { return std::get<1>(GetParam()); }
};

TEST_P(VoiceLanes, SoundExactlyAsVoicesTickedOneByOne)
{
    TwinVoices twins(registers(), architecture());
    // Low and high keys side by side; the last lane stays idle at first.
    const int notes[] = {40, 55, 67, 30, 56, 81, 36, 61};
    static_assert(std::size(notes) >= width);
    for (int l = 0; l < width - 1; ++l)
        twins.onBoth(l, [&](qs::Voice& v) { v.start(notes[l], 0.9f + 0.05f * static_cast<float>(l), 1); });
    for (int run = 0; run < 40; ++run)
        twins.expectSameRun(run % 3 == 0 ? qs::StaircaseBank::maxRun : 17);

    // A low key taken over by a high one keeps its bass memories frozen until a low key returns.
    twins.onBoth(0, [](qs::Voice& v) { v.start(80, 1.0f, 2); });
    twins.onBoth(width - 1, [&](qs::Voice& v) { v.start(notes[width - 1], 1.1f, 2); });
    for (int run = 0; run < 10; ++run)
        twins.expectSameRun(qs::StaircaseBank::maxRun);
    twins.onBoth(0, [](qs::Voice& v) { v.start(45, 1.0f, 3); });
    for (int run = 0; run < 10; ++run)
        twins.expectSameRun(qs::StaircaseBank::maxRun);
}

TEST_P(VoiceLanes, VoicesThatFadeOutMidRunGoIdleOnTheSameSample)
{
    TwinVoices twins(registers(), architecture());
    for (int l = 0; l < width; ++l)
        twins.onBoth(l,
                     [&](qs::Voice& v)
                     {
                         v.start(36 + 9 * l, 1.0f, 1);
                         // Different release times, so the voices end in different runs and samples.
                         v.setEnvelopeTimes(0.01f, 0.02f + 0.015f * static_cast<float>(l));
                     });
    for (int run = 0; run < 30; ++run)
        twins.expectSameRun(qs::StaircaseBank::maxRun);
    for (int l = 0; l < width; ++l)
        twins.onBoth(l, [](qs::Voice& v) { v.release(); });
    // The slowest release is 0.125 s: about 0.17 s to fall 80 dB to the idle threshold.
    for (int run = 0; run < 300; ++run)
        twins.expectSameRun(37);
    for (const auto& voice : twins.lanes)
    {
        EXPECT_FALSE(voice.isActive());
        EXPECT_TRUE(voice.memoriesAreClear());
    }
}

INSTANTIATE_TEST_SUITE_P(RegistersAndArchitectures, VoiceLanes,
                         testing::Combine(testing::ValuesIn(registerSets),
                                          testing::ValuesIn(engine_testing::machineArchitectures())));
} // namespace
