#include "engine/VoiceLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qs
{
namespace
{
constexpr int width = VoiceLanes::width;

using OnePoleLanes = OnePoleSection<Lanes>;
using SvfLanes = SvfSection<Lanes>;

/** A section's sample with the memory of lanes outside the mask left as it was. */
QS_LANE_INLINE Lanes processWhere(OnePoleLanes& section, LaneMask mask, Lanes x)
{
    const Lanes before = section.state;
    const Lanes y = section.process(x);
    section.state = select(mask, section.state, before);
    return y;
}

/** Moves a section's memory between a voice and a lane, in either direction. */
struct SectionBinding
{
    OnePoleLowpass Voice::*section;
    OnePoleLanes* lanes;
};
} // namespace

QS_WIDE_CLONES
void VoiceLanes::render(Voice* voices, const StaircaseBank& bank, const Registers& registers, float* sum,
                        int count)
{
    const Registers r = registers;
    const Voice& shape = voices[0]; // every voice has the same corners

    OnePoleLanes contrabassLow{{}, shape.contrabassLow.G}, contrabassHigh{{}, shape.contrabassHigh.G},
        celloLow{{}, shape.celloLow.G}, celloHigh{{}, shape.celloHigh.G}, violaLow{{}, shape.violaLow.G},
        violinLow{{}, shape.violinLow.G}, hornLow{{}, shape.hornLow.G}, hornHigh{{}, shape.hornHigh.G},
        violaHighPassBasis{{}, shape.violaHighPassBasis.G},
        violinHighPassBasis{{}, shape.violinHighPassBasis.G};
    SvfLanes brassFilter{{}, {}, shape.brassFilter.a1, shape.brassFilter.a2, shape.brassFilter.a3};
    const SectionBinding bindings[] = {{&Voice::contrabassLow, &contrabassLow},
                                       {&Voice::contrabassHigh, &contrabassHigh},
                                       {&Voice::celloLow, &celloLow},
                                       {&Voice::celloHigh, &celloHigh},
                                       {&Voice::violaLow, &violaLow},
                                       {&Voice::violinLow, &violinLow},
                                       {&Voice::hornLow, &hornLow},
                                       {&Voice::hornHigh, &hornHigh},
                                       {&Voice::violaHighPassBasis, &violaHighPassBasis},
                                       {&Voice::violinHighPassBasis, &violinHighPassBasis}};

    Lanes stringsLevel{}, brassLevel{}, stringsAttack{}, brassAttack{}, release{};
    LaneMask gate{}, low{}, alive{};
    const float* input16[width];
    const float* input8[width];
    const float* input4[width];
    constexpr int unread = -1; // the bank's silence

    for (int l = 0; l < width; ++l)
    {
        const Voice& voice = voices[l];
        alive[l] = voice.active ? -1 : 0;
        for (const auto& binding : bindings)
            binding.lanes->state[l] = (voice.*binding.section).state;
        brassFilter.ic1[l] = voice.brassFilter.ic1;
        brassFilter.ic2[l] = voice.brassFilter.ic2;
        stringsLevel[l] = voice.stringsLevel;
        brassLevel[l] = voice.brassLevel;
        stringsAttack[l] = voice.stringsAttackCoefficient;
        brassAttack[l] = voice.brassAttackCoefficient;
        release[l] = voice.releaseCoefficient;
        gate[l] = voice.gate ? -1 : 0;
        low[l] = voice.note <= 55 ? -1 : 0;
        const bool active = voice.active;
        input16[l] =
            bank.staircase(voice.pitchClass, active && voice.usesSixteen(r) ? voice.octave + 1 : unread);
        input8[l] = bank.staircase(voice.pitchClass, active && voice.usesEight(r) ? voice.octave : unread);
        input4[l] = bank.staircase(voice.pitchClass, active && voice.usesFour(r) ? voice.octave - 1 : unread);
    }
    const auto silence = bank.staircase(0, unread);
    const bool brass = r.trumpet || r.horn;
    // The gates hold still during a run, so only a released voice can fade out in it; and a
    // staircase that no lane reads is the silence, with nothing to gather.
    bool anyReleased = false;
    bool reads16 = false, reads8 = false, reads4 = false;
    for (int l = 0; l < width; ++l)
    {
        anyReleased = anyReleased || (alive[l] != 0 && gate[l] == 0);
        reads16 = reads16 || input16[l] != silence;
        reads8 = reads8 || input8[l] != silence;
        reads4 = reads4 || input4[l] != silence;
    }
    // A lane that is not alive adds a negative zero, which leaves every sum exactly as it was.
    const Lanes nothing = splat(-0.0f);
    Lanes outs[StaircaseBank::maxRun];
    const auto gather = [](const float* const* inputs, int i)
    {
        Lanes v;
        for (int l = 0; l < width; ++l)
            v[l] = inputs[l][i];
        return v;
    };

    // The brass filter's memory does not depend on the shaper after it, so the whole run is
    // filtered first and the shaper's calls follow in a loop of their own, where no vector
    // has to be kept across a call.
    float shaped[StaircaseBank::maxRun][width];
    Lanes eights[StaircaseBank::maxRun];
    if (brass)
    {
        for (int i = 0; i < count; ++i)
        {
            eights[i] = reads8 ? gather(input8, i) : splat(0.0f);
            const Lanes b = 1.8f * brassFilter.process(eights[i]);
            std::memcpy(shaped[i], &b, sizeof b);
        }
        for (int l = 0; l < width; ++l)
            for (int i = 0; i < count && alive[l] != 0; ++i)
                shaped[i][l] = std::tanh(shaped[i][l]);
    }

    for (int i = 0; i < count; ++i)
    {
        const Lanes stringsUp = stringsLevel + (1.0f - stringsLevel) * stringsAttack;
        const Lanes brassUp = brassLevel + (1.0f - brassLevel) * brassAttack;
        stringsLevel = select(gate, stringsUp, stringsLevel - stringsLevel * release);
        brassLevel = select(gate, brassUp, brassLevel - brassLevel * release);

        // A released voice that has faded out goes idle here, as Voice::tick does: from then on
        // its lane adds nothing, and the voice is reset once the run ends.
        for (int l = 0; l < width && anyReleased; ++l)
        {
            if (alive[l] == 0 || gate[l] != 0 || !(stringsLevel[l] < 1.0e-4f && brassLevel[l] < 1.0e-4f))
                continue;
            alive[l] = 0;
        }

        const Lanes s16 = reads16 ? gather(input16, i) : splat(0.0f);
        const Lanes s8 = brass ? eights[i] : reads8 ? gather(input8, i) : splat(0.0f);
        const Lanes s4 = reads4 ? gather(input4, i) : splat(0.0f);

        Lanes strings = splat(0.0f);
        if (r.contrabass)
        {
            const Lanes y = processWhere(contrabassHigh, low, processWhere(contrabassLow, low, s16));
            strings = select(low, strings + y * r.bassVolume * 1.5f, strings);
        }
        if (r.cello)
        {
            const Lanes y = processWhere(celloHigh, low, processWhere(celloLow, low, s8));
            strings = select(low, strings + y * r.bassVolume * 1.25f, strings);
        }
        if (r.viola)
            strings = strings + violaLow.process(s8 - violaHighPassBasis.process(s8)) * 0.8f;
        if (r.violin)
            strings = strings + violinLow.process(s4 - violinHighPassBasis.process(s4)) * 0.8f;

        Lanes brassSum = splat(0.0f);
        if (brass)
        {
            Lanes b;
            std::memcpy(&b, shaped[i], sizeof b);
            brassSum = r.horn ? hornHigh.process(hornLow.process(b)) * 1.3f : b * 0.7f;
        }

        outs[i] = select(alive, strings * stringsLevel + brassSum * brassLevel, nothing);
    }
    // Voice by voice, so each sample's sum is formed in voice order.
    for (int i = 0; i < count; ++i)
    {
        float total = sum[i];
        for (int l = 0; l < width; ++l)
            total += outs[i][l];
        sum[i] = total;
    }

    for (int l = 0; l < width; ++l)
    {
        Voice& voice = voices[l];
        if (!voice.active)
            continue;
        if (alive[l] == 0)
        {
            voice.reset();
            continue;
        }
        for (const auto& binding : bindings)
            (voice.*binding.section).state = binding.lanes->state[l];
        voice.brassFilter.ic1 = brassFilter.ic1[l];
        voice.brassFilter.ic2 = brassFilter.ic2[l];
        voice.stringsLevel = stringsLevel[l];
        voice.brassLevel = brassLevel[l];
    }
}
} // namespace qs
