/*
 * Runs two identically prepared sets of the four stages side by side, one through the chain and
 * one through the stages' own block calls, and requires the same bits from both. Each set keeps
 * its state from block to block, so a slip in a memory, gain or glide can also surface in a later
 * block. Both sets get the same input and settings before every block, which leaves the way of
 * stepping as the only difference.
 */
#include "engine/StageChain.h"
#include "engine/Denormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace qs;

namespace
{
/** The four stages after the voices, with one setting of their switches and knobs. */
struct Stages
{
    LadderFilter filter;
    Ensemble ensemble;
    StereoPhaser phaser;
    OutputStage output;

    explicit Stages(double rate, VectorMaths maths)
    {
        filter.prepare(rate, maths);
        ensemble.prepare(rate, maths);
        phaser.prepare(rate, maths);
        output.prepare(rate, maths);
    }

    void set(float cutoff, float resonance, bool ensembleOn, bool phaserOn, bool deep, float volume)
    {
        filter.setTargets(cutoff, resonance);
        ensemble.setEnabled(ensembleOn);
        phaser.setEnabled(phaserOn);
        // The same rate goes with every setting, so no switch between settings covers a change of
        // rate.
        phaser.setRate(0.4f);
        phaser.setDeep(deep);
        output.setVolume(volume);
    }
};

struct Setting
{
    const char* name;
    float cutoff, resonance;
    bool ensembleOn, phaserOn, deep;
    float volume;
};

/** A chord-like input that never rests. */
std::vector<float> voiceMix(int n, int offset)
{
    std::vector<float> mix(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        // Counting from the offset makes each block go on where the last one ended: after blocks
        // of 1 and 2 samples the third starts at t = 3.
        const float t = static_cast<float>(i + offset);
        mix[static_cast<size_t>(i)] =
            0.3f * std::sin(0.031f * t) + 0.2f * std::sin(0.0177f * t + 1.0f) + 0.1f * std::sin(0.27f * t);
    }
    return mix;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // The size check comes first so that memcmp cannot read past the shorter vector. Comparing
    // bytes is stricter than ==, as 0.0f and -0.0f count as different.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Block lengths either side of the runs the chain steps in, and a setting of each kind, switched
// part way so that the mixes, the gain and the glides ramp across the runs' edges: the chain must
// give the samples of the stages' block processes one after another, bit for bit.
TEST(StageChain, GivesTheStagesBlockBySampleForSample)
{
    const ScopedFlushDenormals flush;
    // Every ordered pair is run, 16 for each kind of maths; a setting paired with itself gives a
    // run without a switch.
    const Setting settings[] = {
        {"typical", 20000.0f, 0.0f, true, false, false, 0.7f},
        {"worst", 1200.0f, 0.7f, true, true, true, 1.0f},
        {"gentle", 5000.0f, 0.2f, false, true, false, 0.5f},
        {"dry", 20000.0f, 0.0f, false, false, false, 0.3f},
    };
    const int lengths[] = {1, 2, 31, 32, 33, 63, 64, 65, 100, 512, 1000};
    for (const auto functions : {VectorMaths::Functions::vectorLibrary, VectorMaths::Functions::cLibrary})
        for (const auto& from : settings)
            for (const auto& to : settings)
            {
                const VectorMaths maths = VectorMaths::chosen(functions);
                Stages stepped(44100.0, maths);
                Stages blocks(44100.0, maths);
                int offset = 0;
                int block = 0;
                for (const int n : lengths)
                {
                    // Blocks 2, 5 and 8, counted from 0, take the second setting (lengths 31, 63
                    // and 100) and the block after each goes back, so a run switches in both
                    // directions.
                    const Setting& s = block++ % 3 == 2 ? to : from;
                    for (Stages* stages : {&stepped, &blocks})
                        stages->set(s.cutoff, s.resonance, s.ensembleOn, s.phaserOn, s.deep, s.volume);
                    std::vector<float> monoA = voiceMix(n, offset);
                    std::vector<float> monoB = monoA;
                    std::vector<float> leftA(static_cast<size_t>(n)), rightA(static_cast<size_t>(n));
                    std::vector<float> leftB(leftA), rightB(rightA);
                    offset += n;

                    // The chain is a temporary made anew for every block, so whatever must last
                    // between blocks has to end up in the stages themselves.
                    StageChain(stepped.filter, stepped.ensemble, stepped.phaser, stepped.output)
                        .process(monoA.data(), leftA.data(), rightA.data(), n);
                    blocks.filter.process(monoB.data(), n);
                    blocks.ensemble.process(monoB.data(), leftB.data(), rightB.data(), n);
                    blocks.phaser.process(leftB.data(), rightB.data(), n, Rest::moving());
                    blocks.output.process(leftB.data(), rightB.data(), n, Rest::moving());

                    const auto where = ::testing::Message()
                                       << from.name << " then " << to.name << ", block of " << n;
                    // The filter works in place, so the mono buffers hold its output, and a
                    // mismatch here lies ahead of the ensemble.
                    ASSERT_TRUE(sameBits(monoA, monoB)) << where;
                    ASSERT_TRUE(sameBits(leftA, leftB)) << where;
                    ASSERT_TRUE(sameBits(rightA, rightB)) << where;
                    ASSERT_EQ(stepped.phaser.getDisplay(), blocks.phaser.getDisplay()) << where;
                }
            }
}
} // namespace
