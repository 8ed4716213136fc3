#pragma once

// The body of VoiceLanes::renderOn, included only by the files that build it for one architecture.

#include "engine/VectorMaths.h"
#include "engine/VoiceLanes.h"

#include <cmath>

namespace qs
{
namespace voicelanes
{
template <typename Arch> using Lanes = xsimd::batch<float, Arch>;
template <typename Arch> using LaneMask = xsimd::batch_bool<float, Arch>;

template <typename Arch, typename Read> QS_LANE_INLINE Lanes<Arch> gather(const Voice* voices, Read read)
{
    alignas(Arch::alignment()) float values[Lanes<Arch>::size];
    for (std::size_t l = 0; l < Lanes<Arch>::size; ++l)
        values[l] = read(voices[l]);
    return Lanes<Arch>::load_aligned(values);
}

template <typename Arch, typename Test>
QS_LANE_INLINE LaneMask<Arch> gatherMask(const Voice* voices, Test test)
{
    alignas(Arch::alignment()) bool values[Lanes<Arch>::size];
    for (std::size_t l = 0; l < Lanes<Arch>::size; ++l)
        values[l] = test(voices[l]);
    return LaneMask<Arch>::load_aligned(values);
}

template <typename Arch, typename Write>
QS_LANE_INLINE void scatter(Voice* voices, Lanes<Arch> lanes, Write write)
{
    alignas(Arch::alignment()) float values[Lanes<Arch>::size];
    lanes.store_aligned(values);
    for (int l = 0; l < static_cast<int>(Lanes<Arch>::size); ++l)
        write(voices[l], l, values[l]);
}
} // namespace voicelanes

template <typename Arch>
void VoiceLanes::renderOn(Arch, Voice* voices, int numVoices, const StaircaseBank& bank,
                          const Registers& registers, float* sum, int count, const VectorMaths& maths)
{
    using namespace voicelanes;
    using L = Lanes<Arch>;
    using M = LaneMask<Arch>;
    using Filters = VoiceFilters<L>;
    constexpr std::size_t lanes = L::size;
    constexpr int width = static_cast<int>(lanes);
    static_assert(groupMultiple % width == 0, "every architecture's lanes divide the groups");
    const Registers r = registers;

    for (int first = 0; first < numVoices; first += width)
    {
        Voice* group = voices + first;
        bool anyActive = false;
        for (int l = 0; l < width; ++l)
            anyActive = anyActive || group[l].active;
        if (!anyActive)
            continue;

        // Every voice has the same corners, so the lanes take their coefficients from the first.
        Filters filters{};
        const auto& corners = group[0].filters;
        for (int i = 0; i < Filters::numOnePoles; ++i)
        {
            filters.onePole[i].G = corners.onePole[i].G;
            filters.onePole[i].state =
                gather<Arch>(group, [i](const Voice& v) { return v.filters.onePole[i].state; });
        }
        filters.brass.a1 = corners.brass.a1;
        filters.brass.a2 = corners.brass.a2;
        filters.brass.a3 = corners.brass.a3;
        filters.brass.ic1 = gather<Arch>(group, [](const Voice& v) { return v.filters.brass.ic1; });
        filters.brass.ic2 = gather<Arch>(group, [](const Voice& v) { return v.filters.brass.ic2; });

        L stringsLevel = gather<Arch>(group, [](const Voice& v) { return v.stringsLevel; });
        L brassLevel = gather<Arch>(group, [](const Voice& v) { return v.brassLevel; });
        const L stringsAttack =
            gather<Arch>(group, [](const Voice& v) { return v.stringsAttackCoefficient; });
        const L brassAttack = gather<Arch>(group, [](const Voice& v) { return v.brassAttackCoefficient; });
        const L release = gather<Arch>(group, [](const Voice& v) { return v.releaseCoefficient; });
        const M gate = gatherMask<Arch>(group, [](const Voice& v) { return v.gate; });
        const M low = gatherMask<Arch>(group, [](const Voice& v) { return v.note <= highestBassKey; });
        M alive = gatherMask<Arch>(group, [](const Voice& v) { return v.active; });
        const M released = !gate;

        const float* input16[lanes];
        const float* input8[lanes];
        const float* input4[lanes];
        constexpr int unread = -1; // the bank's silence
        for (int l = 0; l < width; ++l)
        {
            const Voice& voice = group[l];
            const bool active = voice.active;
            input16[l] =
                bank.staircase(voice.pitchClass, active && voice.usesSixteen(r) ? voice.octave + 1 : unread);
            input8[l] =
                bank.staircase(voice.pitchClass, active && voice.usesEight(r) ? voice.octave : unread);
            input4[l] =
                bank.staircase(voice.pitchClass, active && voice.usesFour(r) ? voice.octave - 1 : unread);
        }
        const auto silence = bank.staircase(0, unread);
        const bool brass = r.brass();
        // The gates hold still during a run, so only a released voice can fade out in it; and a
        // staircase that no lane reads is the silence, with nothing to gather.
        bool anyReleased = false;
        bool reads16 = false, reads8 = false, reads4 = false;
        for (int l = 0; l < width; ++l)
        {
            anyReleased = anyReleased || (group[l].active && !group[l].gate);
            reads16 = reads16 || input16[l] != silence;
            reads8 = reads8 || input8[l] != silence;
            reads4 = reads4 || input4[l] != silence;
        }
        // A lane that is not alive adds a negative zero, which leaves every sum exactly as it was.
        const L nothing(-0.0f);
        alignas(Arch::alignment()) float outs[StaircaseBank::maxRun][lanes];
        const auto gatherInput = [](const float* const* inputs, int i)
        {
            alignas(Arch::alignment()) float v[L::size];
            for (std::size_t l = 0; l < L::size; ++l)
                v[l] = inputs[l][i];
            return L::load_aligned(v);
        };

        // The brass filter's memory does not depend on the shaper after it, so the whole run is
        // filtered first and the shaper follows in a loop of its own.
        alignas(Arch::alignment()) float shaped[StaircaseBank::maxRun][lanes];
        L eights[StaircaseBank::maxRun];
        if (brass)
        {
            for (int i = 0; i < count; ++i)
            {
                eights[i] = reads8 ? gatherInput(input8, i) : L(0.0f);
                driveBrass(filters, eights[i]).store_aligned(shaped[i]);
            }
            maths.tanh(shaped[0], shaped[0], count * width);
        }

        for (int i = 0; i < count; ++i)
        {
            advanceLevels(stringsLevel, brassLevel, gate, stringsAttack, brassAttack, release);

            // A released voice that has faded out goes idle here, as Voice::tick does: from then on
            // its lane adds nothing, and the voice is reset once the run ends.
            if (anyReleased)
            {
                const M faded = (stringsLevel < L(fadedLevel)) & (brassLevel < L(fadedLevel));
                alive = alive & !(released & faded);
            }

            const L s16 = reads16 ? gatherInput(input16, i) : L(0.0f);
            const L s8 = brass ? eights[i] : reads8 ? gatherInput(input8, i) : L(0.0f);
            const L s4 = reads4 ? gatherInput(input4, i) : L(0.0f);

            const L strings = voiceStrings(filters, low, s16, s8, s4, r);
            const L b = brass ? L::load_aligned(shaped[i]) : L(0.0f);
            const L brassSum = voiceBrass(filters, b, r);

            select(alive, strings * stringsLevel + brassSum * brassLevel, nothing).store_aligned(outs[i]);
        }
        // Voice by voice, so each sample's sum is formed in voice order.
        for (int i = 0; i < count; ++i)
        {
            float total = sum[i];
            for (int l = 0; l < width; ++l)
                total += outs[i][l];
            sum[i] = total;
        }

        alignas(Arch::alignment()) bool stillAlive[lanes];
        alive.store_aligned(stillAlive);
        for (int l = 0; l < width; ++l)
        {
            Voice& voice = group[l];
            if (voice.active && !stillAlive[l])
                voice.reset();
        }
        // Only the voices still sounding keep their lanes' memories: the others were idle, or have
        // just been reset.
        const auto keep = [&stillAlive](Voice& voice, int lane) { return voice.active && stillAlive[lane]; };
        for (int i = 0; i < Filters::numOnePoles; ++i)
            scatter<Arch>(group, filters.onePole[i].state,
                          [&](Voice& v, int lane, float x)
                          {
                              if (keep(v, lane))
                                  v.filters.onePole[i].state = x;
                          });
        scatter<Arch>(group, filters.brass.ic1,
                      [&](Voice& v, int lane, float x)
                      {
                          if (keep(v, lane))
                              v.filters.brass.ic1 = x;
                      });
        scatter<Arch>(group, filters.brass.ic2,
                      [&](Voice& v, int lane, float x)
                      {
                          if (keep(v, lane))
                              v.filters.brass.ic2 = x;
                      });
        scatter<Arch>(group, stringsLevel,
                      [&](Voice& v, int lane, float x)
                      {
                          if (keep(v, lane))
                              v.stringsLevel = x;
                      });
        scatter<Arch>(group, brassLevel,
                      [&](Voice& v, int lane, float x)
                      {
                          if (keep(v, lane))
                              v.brassLevel = x;
                      });
    }
}
} // namespace qs
