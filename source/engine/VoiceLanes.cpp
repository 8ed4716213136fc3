#include "engine/VoiceLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qs
{
namespace
{
constexpr int width = VoiceLanes::width;

/** A voice's section memory into lane l, with its coefficients where asked. */
void loadLane(OnePoleSection<Lanes>& lanes, const OnePoleSection<float>& voice, int l, bool withCoefficients)
{
    if (withCoefficients)
        lanes.G = voice.G;
    lanes.state[l] = voice.state;
}

void loadLane(SvfSection<Lanes>& lanes, const SvfSection<float>& voice, int l, bool withCoefficients)
{
    if (withCoefficients)
    {
        lanes.a1 = voice.a1;
        lanes.a2 = voice.a2;
        lanes.a3 = voice.a3;
    }
    lanes.ic1[l] = voice.ic1;
    lanes.ic2[l] = voice.ic2;
}

/** Lane l's memory back into the voice's section. */
void storeLane(const OnePoleSection<Lanes>& lanes, OnePoleSection<float>& voice, int l)
{
    voice.state = lanes.state[l];
}

void storeLane(const SvfSection<Lanes>& lanes, SvfSection<float>& voice, int l)
{
    voice.ic1 = lanes.ic1[l];
    voice.ic2 = lanes.ic2[l];
}
} // namespace

QS_WIDE_CLONES
void VoiceLanes::render(Voice* voices, const StaircaseBank& bank, const Registers& registers, float* sum,
                        int count)
{
    const Registers r = registers;

    // Every voice has the same corners, so the lanes take their coefficients from the first.
    VoiceFilters<Lanes> filters{};
    Lanes stringsLevel{}, brassLevel{}, stringsAttack{}, brassAttack{}, release{};
    LaneMask gate{}, low{}, alive{};
    const float* input16[width];
    const float* input8[width];
    const float* input4[width];
    constexpr int unread = -1; // the bank's silence

    for (int l = 0; l < width; ++l)
    {
        Voice& voice = voices[l];
        alive[l] = voice.active ? -1 : 0;
        filters.pairWith(voice.filters,
                         [l](auto& lanes, const auto& own) { loadLane(lanes, own, l, l == 0); });
        stringsLevel[l] = voice.stringsLevel;
        brassLevel[l] = voice.brassLevel;
        stringsAttack[l] = voice.stringsAttackCoefficient;
        brassAttack[l] = voice.brassAttackCoefficient;
        release[l] = voice.releaseCoefficient;
        gate[l] = voice.gate ? -1 : 0;
        low[l] = voice.note <= highestBassKey ? -1 : 0;
        const bool active = voice.active;
        input16[l] =
            bank.staircase(voice.pitchClass, active && voice.usesSixteen(r) ? voice.octave + 1 : unread);
        input8[l] = bank.staircase(voice.pitchClass, active && voice.usesEight(r) ? voice.octave : unread);
        input4[l] = bank.staircase(voice.pitchClass, active && voice.usesFour(r) ? voice.octave - 1 : unread);
    }
    const auto silence = bank.staircase(0, unread);
    const bool brass = r.brass();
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
            const Lanes b = driveBrass(filters, eights[i]);
            std::memcpy(shaped[i], &b, sizeof b);
        }
        for (int l = 0; l < width; ++l)
            for (int i = 0; i < count && alive[l] != 0; ++i)
                shaped[i][l] = std::tanh(shaped[i][l]);
    }

    for (int i = 0; i < count; ++i)
    {
        advanceLevels(stringsLevel, brassLevel, gate, stringsAttack, brassAttack, release);

        // A released voice that has faded out goes idle here, as Voice::tick does: from then on
        // its lane adds nothing, and the voice is reset once the run ends.
        for (int l = 0; l < width && anyReleased; ++l)
        {
            if (alive[l] == 0 || gate[l] != 0 ||
                !(stringsLevel[l] < fadedLevel && brassLevel[l] < fadedLevel))
                continue;
            alive[l] = 0;
        }

        const Lanes s16 = reads16 ? gather(input16, i) : splat(0.0f);
        const Lanes s8 = brass ? eights[i] : reads8 ? gather(input8, i) : splat(0.0f);
        const Lanes s4 = reads4 ? gather(input4, i) : splat(0.0f);

        const Lanes strings = voiceStrings(filters, low, s16, s8, s4, r);
        Lanes b = splat(0.0f);
        if (brass)
            std::memcpy(&b, shaped[i], sizeof b);
        const Lanes brassSum = voiceBrass(filters, b, r);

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
        filters.pairWith(voice.filters, [l](const auto& lanes, auto& own) { storeLane(lanes, own, l); });
        voice.stringsLevel = stringsLevel[l];
        voice.brassLevel = brassLevel[l];
    }
}
} // namespace qs
