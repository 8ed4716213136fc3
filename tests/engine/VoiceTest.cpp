#include "engine/VoiceAllocator.h"
#include "engine/VoiceBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
/** One voice of a bank on its own generator, so a register's output can be looked at in isolation. */
struct SoloVoice
{
    static constexpr int voice = 0;

    explicit SoloVoice(int note, qs::Registers regs, float rate = 48000.0f) : registers(regs)
    {
        generator.prepare(rate);
        generator.setTune(0.0f);
        bank.prepare(rate);
        bank.start(voice, note, 1.0f, 1);
    }

    /** The voice's next samples, a run of the staircase bank at a time. */
    std::vector<float> render(int samples)
    {
        std::vector<float> out(static_cast<size_t>(samples), 0.0f);
        for (int done = 0; done < samples; done += qs::StaircaseBank::maxRun)
        {
            const int count = std::min(samples - done, qs::StaircaseBank::maxRun);
            staircases.clear();
            bank.requestStaircases(staircases, generator, registers);
            staircases.render(generator, count, maths.architecture());
            bank.renderOneByOne(staircases, registers, out.data() + done, count, maths);
        }
        return out;
    }

    float energy(int samples)
    {
        float sum = 0.0f;
        for (float s : render(samples))
            sum += s * s;
        return sum;
    }

    qs::ToneGenerator generator;
    qs::StaircaseBank staircases;
    qs::VoiceBank bank;
    qs::VectorMaths maths = qs::VectorMaths::chosen();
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
    EXPECT_TRUE(top.bank.isActive(top.voice));
    EXPECT_EQ(top.bank.getOctave(top.voice), -1);
}

TEST(Voice, HornOverridesTrumpet)
{
    qs::Registers horn = only(&qs::Registers::horn);
    qs::Registers both = horn;
    both.trumpet = true;
    SoloVoice a(60, horn);
    SoloVoice b(60, both);
    EXPECT_EQ(a.render(2000), b.render(2000));
}

TEST(Voice, RegisterSwitchedOffKeepsItsFilterMemory)
{
    SoloVoice v(60, only(&qs::Registers::viola));
    v.energy(1000);
    v.registers.viola = false;
    EXPECT_EQ(v.energy(100), 0.0f);
    EXPECT_FALSE(v.bank.memoriesAreClear(v.voice));
}

TEST(Voice, ReleasedVoiceGoesIdleBelowTheThreshold)
{
    SoloVoice v(60, only(&qs::Registers::viola));
    v.bank.setEnvelopeTimes(v.voice, 0.15f, 0.1f);
    v.energy(4800);
    v.bank.release(v.voice);
    // A sample at a time, so the sample it goes idle on is seen.
    int samples = 0;
    while (v.bank.isActive(v.voice) && samples < 48000)
    {
        v.render(1);
        ++samples;
    }
    EXPECT_FALSE(v.bank.isActive(v.voice));
    // 60 dB in 0.1 s; the threshold of 1e-4 is 80 dB down, so about 0.133 s.
    EXPECT_NEAR(samples, 0.1 * 80.0 / 60.0 * 48000.0, 200.0);
    EXPECT_EQ(v.bank.getNote(v.voice), -1);
    EXPECT_TRUE(v.bank.memoriesAreClear(v.voice));
    EXPECT_EQ(v.render(64), std::vector<float>(64, 0.0f));
}

TEST(Voice, StringAttackReachesNinetyFivePercentAtCrescendo)
{
    SoloVoice v(60, only(&qs::Registers::viola));
    v.bank.setEnvelopeTimes(v.voice, 0.5f, 1.2f);
    v.energy(24000);
    EXPECT_NEAR(v.bank.getStringsLevel(v.voice), 1.0f - std::exp(-3.0f), 1e-3f);
    // Brass always rises with its fixed 6 ms constant.
    EXPECT_GT(v.bank.getBrassLevel(v.voice), 0.999f);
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
