#pragma once

// The one body of a voice's samples, for a group of voices in vector lanes or a single voice at
// width 1; included by the files that build it for one architecture and, for width 1, by VoiceBank.cpp.

#include "engine/VoiceBank.h"

namespace qs
{
namespace voicebank
{
/** How a Sample (a float, or a batch of them) is read from and written to the bank's arrays. */
template <typename Sample> struct LaneAccess
{
    static constexpr std::size_t size = Sample::size;
    using Mask = typename Sample::batch_bool_type;
    static QS_LANE_INLINE Sample load(const float* p) { return Sample::load_aligned(p); }
    static QS_LANE_INLINE void store(Sample x, float* p) { x.store_aligned(p); }
    static QS_LANE_INLINE Mask loadMask(const bool* p) { return Mask::load_unaligned(p); }
    static QS_LANE_INLINE void storeMask(Mask m, bool* p) { m.store_unaligned(p); }
};

template <> struct LaneAccess<float>
{
    static constexpr std::size_t size = 1;
    using Mask = bool;
    static QS_LANE_INLINE float load(const float* p) { return *p; }
    static QS_LANE_INLINE void store(float x, float* p) { *p = x; }
    static QS_LANE_INLINE bool loadMask(const bool* p) { return *p; }
    static QS_LANE_INLINE void storeMask(bool m, bool* p) { *p = m; }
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
    const auto gatherInput = [&](const float* const* inputs, int i)
    {
        alignas(laneAlignment) float values[size];
        for (int l = 0; l < width; ++l)
            values[l] = inputs[l][i];
        return Access::load(values);
    };

    // The brass filter's memory does not depend on the shaper after it, so the whole run is
    // filtered first and the shaper follows in a loop of its own.
    const bool brass = r.brass();
    alignas(laneAlignment) float shaped[StaircaseBank::maxRun][size];
    Sample eights[StaircaseBank::maxRun];
    if (brass)
    {
        for (int i = 0; i < count; ++i)
        {
            eights[i] = reads8 ? gatherInput(input8, i) : Sample(0.0f);
            Access::store(driveBrass(filters, eights[i]), shaped[i]);
        }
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

        const Sample s16 = reads16 ? gatherInput(input16, i) : Sample(0.0f);
        const Sample s8 = brass ? eights[i] : reads8 ? gatherInput(input8, i) : Sample(0.0f);
        const Sample s4 = reads4 ? gatherInput(input4, i) : Sample(0.0f);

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
