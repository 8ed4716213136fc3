/*
 * Feeds seeded noise through a scalar low-pass of either kind per channel and through one batch
 * section carrying both channels in lanes 0 and 1, then compares the outputs exactly, sample by
 * sample.
 */
#include "engine/FilterSections.h"

#include <gtest/gtest.h>

#include <random>

// Sections that run two channels side by side must give each channel exactly the samples of a
// section of its own, whichever way the lanes are built.
TEST(FilterSections, PairedSectionsMatchSeparateOnes)
{
    qs::SvfLowpass left, right;
    left.prepare(12000.0f, 1.6129032f, 48000.0f);
    // Copied before a sample has run, so both channels start from the same coefficients and state.
    right = left;
    qs::OnePoleLowpass leftPole, rightPole;
    leftPole.prepare(900.0f, 48000.0f);
    rightPole = leftPole;
    using Pair = xsimd::batch<float>;
    qs::SvfSection<Pair> svfPair{Pair(0.0f), Pair(0.0f), left.a1, left.a2, left.a3};
    qs::OnePoleSection<Pair> polePair{Pair(0.0f), leftPole.G};

    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int i = 0; i < 4096; ++i)
    {
        const float l = sample(random);
        // The right input stops halfway, so the last 2048 samples compare its ring-out beside a
        // lane still busy.
        const float r = i < 2048 ? sample(random) : 0.0f;
        // Aligned loads need this alignment; the braces zero the lanes beyond the second.
        alignas(Pair::arch_type::alignment()) float in[Pair::size]{};
        in[0] = l;
        in[1] = r;
        alignas(Pair::arch_type::alignment()) float svf[Pair::size];
        alignas(Pair::arch_type::alignment()) float pole[Pair::size];
        svfPair.process(Pair::load_aligned(in)).store_aligned(svf);
        polePair.process(Pair::load_aligned(in)).store_aligned(pole);
        ASSERT_EQ(svf[0], left.process(l)) << "sample " << i;
        ASSERT_EQ(svf[1], right.process(r)) << "sample " << i;
        ASSERT_EQ(pole[0], leftPole.process(l)) << "sample " << i;
        ASSERT_EQ(pole[1], rightPole.process(r)) << "sample " << i;
    }
}
