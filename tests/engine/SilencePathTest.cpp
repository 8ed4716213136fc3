// The silent paths skip work only where the full arithmetic would give the same samples: every
// session here is rendered twice, with and without them, and must match sample for sample.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace
{
using namespace engine_testing;

struct Session
{
    double rate = 48000.0;
    int block = 512;
    std::vector<std::pair<const char*, float>> settings;
    /** Called before each block with the block's first sample; returns the block's events. */
    std::function<std::vector<Message>(EngineSession&, int start, int n)> atBlock;
};

struct Rendered
{
    std::vector<float> samples; // left and right, interleaved
    int heldBlocks = 0;
};

Rendered render(const Session& session, int totalSamples, bool shortcuts)
{
    EngineSession engine(session.rate, session.block);
    engine.engine.setSilenceShortcuts(shortcuts);
    for (const auto& [id, value] : session.settings)
        engine.set(id, value);
    Rendered out;
    out.samples.reserve(static_cast<size_t>(totalSamples) * 2);
    for (int start = 0; start < totalSamples; start += session.block)
    {
        const int n = std::min(session.block, totalSamples - start);
        engine.renderBlock(n, session.atBlock ? session.atBlock(engine, start, n) : std::vector<Message>{});
        out.heldBlocks += engine.engine.wasHeld() ? 1 : 0;
        for (int i = 0; i < n; ++i)
        {
            out.samples.push_back(engine.left[static_cast<size_t>(i)]);
            out.samples.push_back(engine.right[static_cast<size_t>(i)]);
        }
    }
    return out;
}

/** The first sample where the two renders differ, or -1. */
int firstDifference(const Rendered& first, const Rendered& second)
{
    const auto& a = first.samples;
    const auto& b = second.samples;
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::not_equal_to<float>()(a[i], b[i]))
            return static_cast<int>(i / 2);
    return -1;
}

/** The messages of a block that fall at the given samples of the session. */
std::vector<Message> eventsIn(int start, int n, const std::vector<Message>& all)
{
    std::vector<Message> events;
    for (auto message : all)
        if (message.samplePosition >= start && message.samplePosition < start + n)
        {
            message.samplePosition -= start;
            events.push_back(message);
        }
    return events;
}

TEST(SilencePaths, ResonanceRaisedAfterANoteStartsTheSelfOscillation)
{
    // The note's memory left in the ladder is far below audibility, yet at full resonance it grows.
    Session session;
    session.settings = {{"cutoff", 5000.0f}, {"resonance", 0.95f}, {"sustain", 0.05f}};
    session.atBlock = [](EngineSession& e, int start, int n)
    {
        if (start <= 24000 && 24000 < start + n)
            e.set("resonance", 1.0f);
        return eventsIn(start, n, {noteOn(60, 0), noteOff(60, 2400)});
    };
    const int total = 48000 * 2;
    const auto built = render(session, total, true);
    EXPECT_EQ(firstDifference(built, render(session, total, false)), -1);

    const std::vector<float> late(built.samples.begin() + 2 * 60000, built.samples.end());
    EXPECT_GT(peak(late), 0.3f) << "the filter sings once the resonance is full";
    EXPECT_LT(peak(late), 1.0f);
}

TEST(SilencePaths, PhaserComingBackOnGlidesFromItsKeptCoefficient)
{
    Session session;
    session.rate = 44100.0;
    session.settings = {{"phaser", 1.0f}, {"phaserColor", 1.0f}, {"phaserRate", 8.0f},
                        {"volume", 1.0f}, {"trumpet", 1.0f},     {"contrabass", 1.0f}};
    session.atBlock = [](EngineSession& e, int start, int n)
    {
        const auto at = [&](double seconds)
        { return start <= seconds * 44100.0 && seconds * 44100.0 < start + n; };
        if (at(1.0))
            e.set("phaser", 0.0f);
        if (at(1.331))
            e.set("phaser", 1.0f);
        return eventsIn(start, n,
                        {noteOn(36, 0), noteOff(36, 22050), noteOn(48, 52920), noteOn(55, 52920),
                         noteOn(60, 52920), noteOn(64, 52920)});
    };
    const int total = 44100 * 2;
    EXPECT_EQ(firstDifference(render(session, total, true), render(session, total, false)), -1);
}

constexpr int longestSilence = 300;

struct LateChange
{
    const char* id;
    float value;
};

struct Patch
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    bool comesToRest; // whether its stages hold their outputs once the voices are gone
};

const Patch patches[] = {
    {"open", {{"contrabass", 1.0f}, {"horn", 1.0f}, {"sustain", 0.1f}}, true},
    {"openPhased", {{"contrabass", 1.0f}, {"horn", 1.0f}, {"sustain", 0.1f}, {"phaser", 1.0f}}, false},
    {"resonantPhased",
     {{"contrabass", 1.0f},
      {"horn", 1.0f},
      {"cutoff", 900.0f},
      {"resonance", 0.8f},
      {"sustain", 0.1f},
      {"phaser", 1.0f}},
     false},
};

// After silence of any length, a change of any setting plays exactly as the full chain does: a
// loud chord's ring-out, then silence, then the change, then a new note.
class SilenceThenChange : public testing::TestWithParam<std::tuple<Patch, int, LateChange>>
{
};

TEST_P(SilenceThenChange, MatchesTheFullChain)
{
    const auto [patch, silentBlocks, change] = GetParam();
    Session session;
    session.settings = patch.settings;
    const int releaseAt = 4096;
    const int changeAt = releaseAt + 4096 + silentBlocks * 512;
    // Clang before 16 cannot capture a structured binding.
    session.atBlock = [=, lateChange = change](EngineSession& e, int start, int n)
    {
        if (start <= changeAt && changeAt < start + n)
            e.set(lateChange.id, lateChange.value);
        return eventsIn(start, n,
                        {noteOn(40, 0), noteOn(47, 0), noteOff(40, releaseAt), noteOff(47, releaseAt),
                         noteOn(52, changeAt + 6000)});
    };
    const int total = changeAt + 12000;
    const auto built = render(session, total, true);
    EXPECT_EQ(firstDifference(built, render(session, total, false)), -1);
    // The held paths are what a long silence's change meets, where the stages come to rest.
    if (patch.comesToRest && silentBlocks == longestSilence)
        EXPECT_GT(built.heldBlocks, longestSilence / 2);
}

INSTANTIATE_TEST_SUITE_P(
    AnyLengthAnySetting, SilenceThenChange,
    testing::Combine(testing::ValuesIn(patches), testing::Values(0, 3, 40, longestSilence),
                     testing::Values(LateChange{"resonance", 1.0f}, LateChange{"cutoff", 20000.0f},
                                     LateChange{"cutoff", 200.0f}, LateChange{"phaser", 1.0f},
                                     LateChange{"phaser", 0.0f}, LateChange{"phaserColor", 1.0f},
                                     LateChange{"phaserRate", 40.0f}, LateChange{"ensemble", 0.0f},
                                     LateChange{"volume", 0.0f}, LateChange{"tune", -12.0f})),
    [](const auto& info)
    {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<2>(info.param).id + "After" +
               std::to_string(std::get<1>(info.param)) + "Blocks_" + std::to_string(info.index);
    });
} // namespace
