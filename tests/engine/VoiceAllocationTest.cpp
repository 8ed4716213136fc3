/*
 * Checks which voice a key gets, which one gives way when all are taken, and how releases and
 * parameter changes reach voices already sounding. The tests strike keys on the engine directly or
 * as messages to a rendered block, then read the voices' state instead of the audio. Rendering
 * between key events sets the voices' ages and levels apart; where it is left out, levels stay
 * equal on purpose.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace engine_testing;

namespace
{
class VoiceAllocation : public testing::Test
{
protected:
    // Gives the lowest index of an active voice on this note, or -1. A released voice still counts
    // while it is active, and -1 must not be used as an index.
    int voiceOf(int note) const
    {
        for (int i = 0; i < qs::Engine::numVoices; ++i)
            if (session.engine.getVoices()[i].isActive() && session.engine.getVoices()[i].getNote() == note)
                return i;
        return -1;
    }

    void render(int samples) { session.renderSpan(samples); }

    void holdKeys(int first, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            session.engine.noteOn(first + k);
            render(16);
        }
    }

    // The test framework builds a new fixture for each test, so every test starts with its own
    // session.
    EngineSession session;
};

TEST_F(VoiceAllocation, SameKeyTwiceUsesOneVoice)
{
    session.engine.noteOn(60);
    render(100);
    session.engine.noteOn(60);
    EXPECT_EQ(session.engine.getVoices().countActive(), 1);
    // One note-off must end the gate even though the key was struck twice.
    session.engine.noteOff(60);
    EXPECT_FALSE(session.engine.getVoices()[0].isGateOn());
}

TEST_F(VoiceAllocation, TwentyFifthKeyStealsTheOldestHeld)
{
    holdKeys(40, 24);
    session.engine.noteOn(90);
    // Keys 40 to 63 fill voices 0 to 23 in order, so 90 takes voice 0 from key 40. That voice is
    // then the newest, and the next steal moves on to voice 1.
    EXPECT_EQ(voiceOf(40), -1);
    EXPECT_EQ(voiceOf(90), 0);
    session.engine.noteOn(91);
    EXPECT_EQ(voiceOf(91), 1);
}

TEST_F(VoiceAllocation, QuietestReleasingVoiceIsStolenBeforeOlderHeldKeys)
{
    holdKeys(40, 24);
    render(4800);
    session.engine.noteOff(50); // released first, so quieter by the time of the steal
    render(2400);
    session.engine.noteOff(45);
    render(240);
    // Read before the steal, which takes the voice away from note 50. By now 50 has been releasing
    // for 2640 samples and 45 for only 240.
    const int quiet = voiceOf(50);
    session.engine.noteOn(100);
    EXPECT_EQ(voiceOf(100), quiet);
    EXPECT_NE(voiceOf(40), -1) << "the oldest held key must survive";
}

TEST_F(VoiceAllocation, EqualReleaseLevelsStealTheLowestIndex)
{
    for (int k = 0; k < 24; ++k)
        session.engine.noteOn(40 + k);
    // Voice 7 is released before voice 3 and nothing is rendered, so the levels tie and choosing
    // by order of release would give 7.
    session.engine.noteOff(47);
    session.engine.noteOff(43);
    session.engine.noteOn(100);
    EXPECT_EQ(voiceOf(100), 3);
}

TEST_F(VoiceAllocation, RetriggerInReleaseKeepsTheLevel)
{
    session.engine.noteOn(30);
    session.engine.noteOn(62);
    render(9600);
    session.engine.noteOff(62);
    render(4800);
    const int index = voiceOf(62);
    const float level = session.engine.getVoices()[index].getStringsLevel();
    // Makes sure the release has clearly lowered the level, so that a retrigger jumping to full
    // level could not pass.
    ASSERT_LT(level, 0.9f);
    session.engine.noteOn(62);
    EXPECT_EQ(voiceOf(62), index);
    EXPECT_TRUE(session.engine.getVoices()[index].isGateOn());
    EXPECT_EQ(session.engine.getVoices()[index].getStringsLevel(), level);
    render(1);
    EXPECT_GT(session.engine.getVoices()[index].getStringsLevel(), level);
}

TEST_F(VoiceAllocation, ReleaseAllUsesEachKeysOwnTime)
{
    session.engine.noteOn(0);
    session.engine.noteOn(69);
    render(4800);
    session.engine.allNotesOff();
    const auto expected = [](int note)
    {
        const float f = qs::VoiceAllocator::timeFactor(note);
        // The release time f * 1.2 s, at least 0.01 s, is divided by 6.9 because exp(-6.9) is
        // about 0.001, a fall of 60 dB. With f = 1 the time constant is about 8348 samples and the
        // coefficient about 0.00012.
        return 1.0f - std::exp(-1.0f / (std::max(f * 1.2f, 0.01f) / 6.9f * 48000.0f));
    };
    for (int note : {0, 69})
    {
        const auto& voice = session.engine.getVoices()[voiceOf(note)];
        EXPECT_FALSE(voice.isGateOn());
        EXPECT_FLOAT_EQ(voice.getReleaseCoefficient(), expected(note));
    }
    // Without this, a time factor equal for both keys would pass the checks above.
    EXPECT_NE(session.engine.getVoices()[0].getReleaseCoefficient(),
              session.engine.getVoices()[1].getReleaseCoefficient());
}

TEST_F(VoiceAllocation, EnvelopeChangesReachSoundingVoices)
{
    session.renderBlock(512, {noteOn(60), noteOn(0)});
    session.set("sustain", 3.0f);
    // No key is struck after the change, so the new coefficient can only come from updating voices
    // already held.
    session.renderBlock(64);
    for (int note : {60, 0})
    {
        const float f = qs::VoiceAllocator::timeFactor(note);
        EXPECT_FLOAT_EQ(session.engine.getVoices()[voiceOf(note)].getReleaseCoefficient(),
                        1.0f - std::exp(-1.0f / (f * 3.0f / 6.9f * 48000.0f)));
    }
}

TEST_F(VoiceAllocation, RenderWithNoSamplesDoesNotAdvanceTheGenerator)
{
    const double before = session.engine.getToneGenerator().getPhase(5);
    session.renderBlock(0, {noteOn(60)});
    EXPECT_EQ(session.engine.getToneGenerator().getPhase(5), before);
    // One sample must move the phase, which shows that the equality above does not come from a
    // generator that stands still.
    session.renderBlock(1);
    EXPECT_NE(session.engine.getToneGenerator().getPhase(5), before);
}
} // namespace
