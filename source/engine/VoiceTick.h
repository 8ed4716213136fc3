#pragma once

// The one body of a voice's samples, for a group of voices in vector lanes or a single voice at
// width 1; included by the files that build it for one architecture and, for width 1, by VoiceBank.cpp.

#include "engine/VoiceBank.h"

namespace qs
{
namespace voicebank
{
/** out[i + c][l] = rows[l][i + c] for the width samples from i: a square of samples turned from
    one row per voice into one group of lanes per sample. Only moves values, so any order of the
    moves gives the same samples; shuffles in registers where the architecture has them. */
template <typename Arch, std::size_t width>
QS_LANE_INLINE void transposeSquare(Arch, const float* const* rows, int i, float (*out)[width])
{
    for (std::size_t c = 0; c < width; ++c)
        for (std::size_t l = 0; l < width; ++l)
            out[c][l] = rows[l][static_cast<std::size_t>(i) + c];
}

#if defined(__SSE2__)
QS_LANE_INLINE void transposeSquare(xsimd::sse2, const float* const* rows, int i, float (*out)[4])
{
    __m128 r0 = _mm_loadu_ps(rows[0] + i);
    __m128 r1 = _mm_loadu_ps(rows[1] + i);
    __m128 r2 = _mm_loadu_ps(rows[2] + i);
    __m128 r3 = _mm_loadu_ps(rows[3] + i);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_store_ps(out[0], r0);
    _mm_store_ps(out[1], r1);
    _mm_store_ps(out[2], r2);
    _mm_store_ps(out[3], r3);
}
#endif

#if defined(__AVX2__)
QS_LANE_INLINE void transposeSquare(xsimd::avx2, const float* const* rows, int i, float (*out)[8])
{
    __m256 r[8];
    for (int l = 0; l < 8; ++l)
        r[l] = _mm256_loadu_ps(rows[l] + i);
    // Pairs of rows interleaved, then groups of four within each half, then the halves swapped.
    __m256 t[8];
    for (int p = 0; p < 4; ++p)
    {
        t[2 * p] = _mm256_unpacklo_ps(r[2 * p], r[2 * p + 1]);
        t[2 * p + 1] = _mm256_unpackhi_ps(r[2 * p], r[2 * p + 1]);
    }
    __m256 u[8];
    for (int h = 0; h < 2; ++h)
    {
        const int b = 4 * h;
        u[b] = _mm256_shuffle_ps(t[b], t[b + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[b + 1] = _mm256_shuffle_ps(t[b], t[b + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[b + 2] = _mm256_shuffle_ps(t[b + 1], t[b + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[b + 3] = _mm256_shuffle_ps(t[b + 1], t[b + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int c = 0; c < 4; ++c)
    {
        _mm256_store_ps(out[c], _mm256_permute2f128_ps(u[c], u[c + 4], 0x20));
        _mm256_store_ps(out[c + 4], _mm256_permute2f128_ps(u[c], u[c + 4], 0x31));
    }
}
#endif

/** How a Sample (a float, or a batch of them) is read from and written to the bank's arrays. */
template <typename Sample> struct LaneAccess
{
    static constexpr std::size_t size = Sample::size;
    using Mask = typename Sample::batch_bool_type;
    static QS_LANE_INLINE Sample load(const float* p) { return Sample::load_aligned(p); }
    static QS_LANE_INLINE void store(Sample x, float* p) { x.store_aligned(p); }
    static QS_LANE_INLINE Mask loadMask(const bool* p) { return Mask::load_unaligned(p); }
    static QS_LANE_INLINE void storeMask(Mask m, bool* p) { m.store_unaligned(p); }
    /** out[i][l] = rows[l][i] for the first count samples, and on to the end of their last
        square: a run's rows are maxRun long, a whole number of squares. */
    static QS_LANE_INLINE void transpose(const float* const* rows, int count, float (*out)[size])
    {
        static_assert(StaircaseBank::maxRun % size == 0, "a run's rows hold whole squares");
        for (int i = 0; i < count; i += static_cast<int>(size))
            transposeSquare(typename Sample::arch_type{}, rows, i, out + i);
    }
};

template <> struct LaneAccess<float>
{
    static constexpr std::size_t size = 1;
    using Mask = bool;
    static QS_LANE_INLINE float load(const float* p) { return *p; }
    static QS_LANE_INLINE void store(float x, float* p) { *p = x; }
    static QS_LANE_INLINE bool loadMask(const bool* p) { return *p; }
    static QS_LANE_INLINE void storeMask(bool m, bool* p) { *p = m; }
    static QS_LANE_INLINE void transpose(const float* const* rows, int count, float (*out)[1])
    {
        for (int i = 0; i < count; ++i)
            out[i][0] = rows[0][i];
    }
};

} // namespace voicebank

template <typename Sample, typename Mask>
QS_LANE_INLINE void VoiceBank::renderGroup(int first, const StaircaseBank& bank, const Registers& registers,
                                           float* sum, int count, const VectorMaths& maths)
{
    using Access = voicebank::LaneAccess<Sample>;
    using Filters = VoiceFilters<Sample>;
    constexpr std::size_t size = Access::size;
    constexpr int width = static_cast<int>(size);
    const Registers r = registers;

    bool anyActive = false;
    for (int l = 0; l < width; ++l)
        anyActive = anyActive || active[first + l];
    if (!anyActive)
        return;

    // Every voice has the same corners; the memories are read in place.
    Filters filters{};
    for (int i = 0; i < Filters::numOnePoles; ++i)
    {
        filters.onePole[i].G = corners.onePole[i].G;
        filters.onePole[i].state = Access::load(&onePoleMemory[i][first]);
    }
    filters.brass.a1 = corners.brass.a1;
    filters.brass.a2 = corners.brass.a2;
    filters.brass.a3 = corners.brass.a3;
    filters.brass.ic1 = Access::load(&brassMemory1[first]);
    filters.brass.ic2 = Access::load(&brassMemory2[first]);

    Sample stringsLevels = Access::load(&stringsLevel[first]);
    Sample brassLevels = Access::load(&brassLevel[first]);
    const Sample stringsAttack = Access::load(&stringsAttackCoefficient[first]);
    const Sample brassAttack = Access::load(&brassAttackCoefficient[first]);
    const Sample release = Access::load(&releaseCoefficient[first]);
    const Mask gates = Access::loadMask(&gate[first]);
    const Mask low = Access::loadMask(&bassKey[first]);
    Mask alive = Access::loadMask(&active[first]);
    const Mask released = !gates;

    const float* input16[size];
    const float* input8[size];
    const float* input4[size];
    const auto silence = bank.staircase(0, unread);
    // The gates hold still during a run, so only a released voice can fade out in it; and a
    // staircase that no lane reads is the silence, with nothing to gather.
    bool anyReleased = false;
    bool reads16 = false, reads8 = false, reads4 = false;
    for (int l = 0; l < width; ++l)
    {
        const int v = first + l;
        const Reads octaves = reads(v, r);
        input16[l] = bank.staircase(pitchClass[v], octaves.sixteen);
        input8[l] = bank.staircase(pitchClass[v], octaves.eight);
        input4[l] = bank.staircase(pitchClass[v], octaves.four);
        anyReleased = anyReleased || (active[v] && !gate[v]);
        reads16 = reads16 || input16[l] != silence;
        reads8 = reads8 || input8[l] != silence;
        reads4 = reads4 || input4[l] != silence;
    }
    // Each staircase a lane reads is turned, once a run, into one group of lanes per sample.
    alignas(laneAlignment) float lanes16[StaircaseBank::maxRun][size];
    alignas(laneAlignment) float lanes8[StaircaseBank::maxRun][size];
    alignas(laneAlignment) float lanes4[StaircaseBank::maxRun][size];
    if (reads16)
        Access::transpose(input16, count, lanes16);
    if (reads8)
        Access::transpose(input8, count, lanes8);
    if (reads4)
        Access::transpose(input4, count, lanes4);

    // The brass filter's memory does not depend on the shaper after it, so the whole run is
    // filtered first and the shaper follows in a loop of its own.
    const bool brass = r.brass();
    alignas(laneAlignment) float shaped[StaircaseBank::maxRun][size];
    if (brass)
    {
        for (int i = 0; i < count; ++i)
            Access::store(driveBrass(filters, reads8 ? Access::load(lanes8[i]) : Sample(0.0f)), shaped[i]);
        maths.tanh(shaped[0], shaped[0], count * width);
    }

    // A lane that is not alive adds a negative zero, which leaves every sum exactly as it was.
    const Sample nothing(-0.0f);
    alignas(laneAlignment) float outs[StaircaseBank::maxRun][size];
    for (int i = 0; i < count; ++i)
    {
        advanceLevels(stringsLevels, brassLevels, gates, stringsAttack, brassAttack, release);

        // A released voice that has faded out goes idle here: from then on its lane adds nothing,
        // and the voice is reset once the run ends.
        if (anyReleased)
        {
            const Mask faded = (stringsLevels < Sample(fadedLevel)) & (brassLevels < Sample(fadedLevel));
            alive = alive & !(released & faded);
        }

        const Sample s16 = reads16 ? Access::load(lanes16[i]) : Sample(0.0f);
        const Sample s8 = reads8 ? Access::load(lanes8[i]) : Sample(0.0f);
        const Sample s4 = reads4 ? Access::load(lanes4[i]) : Sample(0.0f);

        const Sample strings = voiceStrings(filters, low, s16, s8, s4, r);
        const Sample b = brass ? Access::load(shaped[i]) : Sample(0.0f);
        const Sample brassSum = voiceBrass(filters, b, r);

        Access::store(select(alive, strings * stringsLevels + brassSum * brassLevels, nothing), outs[i]);
    }
    // Voice by voice, so each sample's sum is formed in voice order.
    for (int i = 0; i < count; ++i)
    {
        float total = sum[i];
        for (int l = 0; l < width; ++l)
            total += outs[i][l];
        sum[i] = total;
    }

    // Only the voices still sounding keep their memories: the others were idle, and so silent,
    // or have just faded out and go idle now.
    const Sample zero(0.0f);
    for (int i = 0; i < Filters::numOnePoles; ++i)
        Access::store(select(alive, filters.onePole[i].state, zero), &onePoleMemory[i][first]);
    Access::store(select(alive, filters.brass.ic1, zero), &brassMemory1[first]);
    Access::store(select(alive, filters.brass.ic2, zero), &brassMemory2[first]);
    Access::store(select(alive, stringsLevels, zero), &stringsLevel[first]);
    Access::store(select(alive, brassLevels, zero), &brassLevel[first]);
    alignas(laneAlignment) bool stillAlive[size];
    Access::storeMask(alive, stillAlive);
    for (int l = 0; l < width; ++l)
        if (active[first + l] && !stillAlive[l])
            resetVoice(first + l);
}
} // namespace qs
