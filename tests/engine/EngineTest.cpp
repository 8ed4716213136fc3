#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace engine_testing;

namespace
{
TEST(Engine, ResetSilencesAtOnceAndPlaysOnAfterwards)
{
    EngineSession session;
    session.set("resonance", 0.9f);
    session.set("cutoff", 900.0f);
    session.renderBlock(4096, {noteOn(48), noteOn(55)});
    ASSERT_GT(peak(session.left), 0.01f);

    session.engine.reset();
    EXPECT_EQ(session.engine.getVoices().countActive(), 0);
    EXPECT_TRUE(session.engine.getFilter().memoriesAreClear());
    EXPECT_TRUE(session.engine.getEnsemble().memoriesAreClear());
    session.renderBlock(512);
    EXPECT_EQ(peak(session.left), 0.0f);
    EXPECT_EQ(peak(session.right), 0.0f);

    session.renderBlock(4096, {noteOn(60)});
    EXPECT_GT(peak(session.left), 0.01f);
}

TEST(Engine, EventsTakeEffectAtTheirSampleAndAMonoOutputDropsTheRight)
{
    // The same key at sample 300 of a block, into stereo and into a left channel alone.
    EngineSession stereo;
    EngineSession mono;
    stereo.set("ensemble", 0.0f);
    mono.set("ensemble", 0.0f);
    stereo.renderBlock(512, {noteOn(69, 300)});

    std::vector<float> left(512, 1.0f);
    std::vector<qs::MidiEvent> events;
    const auto message = noteOn(69, 300);
    events.push_back({message.bytes, message.numBytes, message.samplePosition});
    mono.engine.setParameters(mono.values);
    mono.engine.process(left.data(), nullptr, 512, events);

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(stereo.left[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_GT(peak(stereo.left), 0.0f);
    EXPECT_EQ(left, stereo.left);
}
} // namespace
