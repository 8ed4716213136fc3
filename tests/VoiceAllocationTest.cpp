/*
 * Plays keys into a processor and checks which voice each key lands on, which voice gives way when
 * all are busy, and which release coefficient a voice ends up with. Each test starts from a fresh
 * processor, so voices fill from index 0 and the expected indices can be written out. Rendering
 * between key events moves the envelopes on; leaving it out keeps their levels equal, which one
 * test relies on.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
class VoiceAllocation : public testing::Test
{
protected:
    void SetUp() override { processor = makeProcessor(); }

    // A released key is still found while its voice is active. The result is -1 once the key has
    // no voice, so check it before using it as an index where that can happen.
    int voiceOf(int note) const
    {
        for (int i = 0; i < QuorvelStringsProcessor::numVoices; ++i)
            if (processor->getVoice(i).isActive() && processor->getVoice(i).getNote() == note)
                return i;
        return -1;
    }

    // The scratch buffer holds one prepared block, so longer spans go in block-sized steps.
    void render(int samples)
    {
        // 4800 samples take nine steps of 512 and a last one of 192.
        for (int done = 0; done < samples; done += 512)
            processor->renderVoices(0, std::min(512, samples - done));
    }

    void holdKeys(int first, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            processor->handleNoteOn(first + k);
            render(16);
        }
    }

    std::unique_ptr<QuorvelStringsProcessor> processor;
};

TEST_F(VoiceAllocation, SameKeyTwiceUsesOneVoice)
{
    processor->handleNoteOn(60);
    render(100);
    processor->handleNoteOn(60);
    EXPECT_EQ(processor->countActiveVoices(), 1);
    processor->handleNoteOff(60);
    EXPECT_FALSE(processor->getVoice(0).isGateOn());
}

TEST_F(VoiceAllocation, TwentyFifthKeyStealsTheOldestHeld)
{
    holdKeys(40, 24);
    // Keys 40 to 63 fill voices 0 to 23 in order. Key 90 takes voice 0 and becomes the newest, so
    // key 91 must take voice 1.
    processor->handleNoteOn(90);
    EXPECT_EQ(voiceOf(40), -1);
    EXPECT_EQ(voiceOf(90), 0);
    processor->handleNoteOn(91);
    EXPECT_EQ(voiceOf(91), 1);
}

TEST_F(VoiceAllocation, QuietestReleasingVoiceIsStolenBeforeOlderHeldKeys)
{
    holdKeys(40, 24);
    render(4800);
    processor->handleNoteOff(50); // released first, so quieter by the time of the steal
    render(2400);
    processor->handleNoteOff(45);
    render(240);
    const int quiet = voiceOf(50);
    // Key 50 has now been releasing for 2640 samples and key 45 for 240. Key 45 was pressed
    // earlier, so choosing by age would pick the wrong voice.
    processor->handleNoteOn(100);
    EXPECT_EQ(voiceOf(100), quiet);
    EXPECT_NE(voiceOf(40), -1) << "the oldest held key must survive";
}

TEST_F(VoiceAllocation, EqualReleaseLevelsStealTheLowestIndex)
{
    for (int k = 0; k < 24; ++k)
        processor->handleNoteOn(40 + k);
    // Nothing is rendered, so both releasing levels are equal. Key 47 in voice 7 is released
    // before key 43 in voice 3, which shows that release order does not decide.
    processor->handleNoteOff(47);
    processor->handleNoteOff(43);
    processor->handleNoteOn(100);
    EXPECT_EQ(voiceOf(100), 3);
}

TEST_F(VoiceAllocation, RetriggerInReleaseKeepsTheLevel)
{
    processor->handleNoteOn(30);
    processor->handleNoteOn(62);
    render(9600);
    processor->handleNoteOff(62);
    render(4800);
    const int index = voiceOf(62);
    const float level = processor->getVoice(index).getStringsLevel();
    ASSERT_LT(level, 0.9f);
    processor->handleNoteOn(62);
    EXPECT_EQ(voiceOf(62), index);
    EXPECT_TRUE(processor->getVoice(index).isGateOn());
    // Compared exactly: the note-on alone must not move the level, and the next sample must climb
    // from it.
    EXPECT_EQ(processor->getVoice(index).getStringsLevel(), level);
    render(1);
    EXPECT_GT(processor->getVoice(index).getStringsLevel(), level);
}

TEST_F(VoiceAllocation, ReleaseAllUsesEachKeysOwnTime)
{
    processor->handleNoteOn(0);
    processor->handleNoteOn(69);
    render(4800);
    processor->releaseAllNotes();
    const auto expected = [](int note) {
        const float f = QuorvelStringsProcessor::timeFactor(note);
        return 1.0f - std::exp(-1.0f / (std::max(f * 1.2f, 0.01f) / 6.9f * 48000.0f));
    };
    for (int note : {0, 69})
    {
        const auto& voice = processor->getVoice(voiceOf(note));
        EXPECT_FALSE(voice.isGateOn());
        EXPECT_FLOAT_EQ(voice.getReleaseCoefficient(), expected(note));
    }
    // Guards against one coefficient shared by both keys, which sit in voices 0 and 1.
    EXPECT_NE(processor->getVoice(0).getReleaseCoefficient(), processor->getVoice(1).getReleaseCoefficient());
}

TEST_F(VoiceAllocation, EnvelopeChangesReachSoundingVoices)
{
    auto block = renderBlock(*processor, 512, {{0, noteOn(60)}, {0, noteOn(0)}});
    setParameter(processor->apvts, "sustain", 3.0f);
    // The keys stay held, so the new value must arrive through this block without another note-on.
    renderBlock(*processor, 64);
    for (int note : {60, 0})
    {
        const float f = QuorvelStringsProcessor::timeFactor(note);
        EXPECT_FLOAT_EQ(processor->getVoice(voiceOf(note)).getReleaseCoefficient(),
                        1.0f - std::exp(-1.0f / (f * 3.0f / 6.9f * 48000.0f)));
    }
}

TEST_F(VoiceAllocation, RenderWithNoSamplesDoesNotAdvanceTheGenerator)
{
    const double before = processor->getToneGenerator().getPhase(5);
    processor->renderVoices(0, 0);
    processor->renderVoices(10, -3);
    EXPECT_EQ(processor->getToneGenerator().getPhase(5), before);
    // One sample must move this phase, or the equality above would prove nothing.
    processor->renderVoices(0, 1);
    EXPECT_NE(processor->getToneGenerator().getPhase(5), before);
}
} // namespace
