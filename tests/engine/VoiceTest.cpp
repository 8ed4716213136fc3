#include "engine/Voice.h"
#include "engine/VoiceAllocator.h"

#include <gtest/gtest.h>

namespace
{
/** One voice on its own generator, so a register's output can be looked at in isolation. */
struct SoloVoice
{
    explicit SoloVoice(int note, qs::Registers regs, float rate = 48000.0f) : registers(regs)
    {
        generator.prepare(rate);
        generator.setTune(0.0f);
        voice.prepare(rate);
        voice.start(note, 1.0f, 1);
    }

    float energy(int samples)
    {
        float sum = 0.0f;
        for (int i = 0; i < samples; ++i)
        {
            generator.advance();
            const float s = voice.tick(generator, registers);
            sum += s * s;
        }
        return sum;
    }

    qs::ToneGenerator generator;
    qs::Voice voice;
    qs::Registers registers;
};

qs::Registers only(bool qs::Registers::*member)
{
    qs::Registers r{false, false, false, false, false, false, 0.7f};
    r.*member = true;
    return r;
}

TEST(Voice, BassRegistersSoundOnlyUpToKey55)
{
    for (auto member : {&qs::Registers::contrabass, &qs::Registers::cello})
    {
        EXPECT_GT(SoloVoice(55, only(member)).energy(4800), 1.0f);
        EXPECT_EQ(SoloVoice(56, only(member)).energy(4800), 0.0f);
    }
}

TEST(Voice, TopKeysLoseRegistersAboveTheGenerator)
{
    // Keys 108 to 119 have no octave above them, so the violin is silent while the viola sounds.
    EXPECT_EQ(SoloVoice(110, only(&qs::Registers::violin)).energy(4800), 0.0f);
    EXPECT_GT(SoloVoice(110, only(&qs::Registers::viola)).energy(4800), 0.1f);

    // Keys 120 to 127 are silent in every register, yet they hold their voice.
    qs::Registers all{true, true, true, true, false, true, 1.0f};
    SoloVoice top(124, all);
    EXPECT_EQ(top.energy(4800), 0.0f);
    EXPECT_TRUE(top.voice.isActive());
    EXPECT_EQ(top.voice.getOctave(), -1);
}

TEST(Voice, HornOverridesTrumpet)
{
    qs::Registers horn = only(&qs::Registers::horn);
    qs::Registers both = horn;
    both.trumpet = true;
    SoloVoice a(60, horn);
    SoloVoice b(60, both);
    for (int i = 0; i < 2000; ++i)
    {
        a.generator.advance();
        b.generator.advance();
        ASSERT_EQ(a.voice.tick(a.generator, a.registers), b.voice.tick(b.generator, b.registers));
    }
}

TEST(Voice, RegisterSwitchedOffKeepsItsFilterMemory)
{
    SoloVoice v(60, only(&qs::Registers::viola));
    v.energy(1000);
    v.registers.viola = false;
    EXPECT_EQ(v.energy(100), 0.0f);
    EXPECT_FALSE(v.voice.memoriesAreClear());
}

TEST(Voice, ReleasedVoiceGoesIdleBelowTheThreshold)
{
    SoloVoice v(60, only(&qs::Registers::viola));
    v.voice.setEnvelopeTimes(0.15f, 0.1f);
    v.energy(4800);
    v.voice.release();
    int samples = 0;
    while (v.voice.isActive() && samples < 48000)
    {
        v.generator.advance();
        v.voice.tick(v.generator, v.registers);
        ++samples;
    }
    EXPECT_FALSE(v.voice.isActive());
    // 60 dB in 0.1 s; the threshold of 1e-4 is 80 dB down, so about 0.133 s.
    EXPECT_NEAR(samples, 0.1 * 80.0 / 60.0 * 48000.0, 200.0);
    EXPECT_EQ(v.voice.getNote(), -1);
    EXPECT_TRUE(v.voice.memoriesAreClear());
    EXPECT_EQ(v.voice.tick(v.generator, v.registers), 0.0f);
}

TEST(Voice, StringAttackReachesNinetyFivePercentAtCrescendo)
{
    SoloVoice v(60, only(&qs::Registers::viola));
    v.voice.setEnvelopeTimes(0.5f, 1.2f);
    v.energy(24000);
    EXPECT_NEAR(v.voice.getStringsLevel(), 1.0f - std::exp(-3.0f), 1e-3f);
    // Brass always rises with its fixed 6 ms constant.
    EXPECT_GT(v.voice.getBrassLevel(), 0.999f);
}

TEST(VoiceTimeFactor, DependsOnlyOnTheKey)
{
    struct Case
    {
        int note;
        float h;
    };
    for (const auto& c : {Case{0, 0.0f}, Case{60, 133.0f}, Case{69, 62412.0f}, Case{127, 34142.0f}})
        EXPECT_FLOAT_EQ(qs::VoiceAllocator::timeFactor(c.note), (0.28f * c.h) / 65535.0f + 0.86f) << c.note;
    for (int note = 0; note < 128; ++note)
    {
        EXPECT_GE(qs::VoiceAllocator::timeFactor(note), 0.86f);
        EXPECT_LE(qs::VoiceAllocator::timeFactor(note), 1.14f);
    }
}
} // namespace
