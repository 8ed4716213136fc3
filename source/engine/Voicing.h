#pragma once

#include "engine/FilterSections.h"
#include "engine/Lanes.h"

namespace qs
{
/** Which registers sound and the bass gain, refreshed from the parameters every block. */
struct Registers
{
    bool contrabass = false;
    bool cello = true;
    bool viola = true;
    bool violin = true;
    bool trumpet = false;
    bool horn = false;
    float bassVolume = 0.7f;

    bool brass() const { return trumpet || horn; }
};

/** The fixed filters that voice a key's three staircases into the six registers, for one voice
    (Sample = float) or for several side by side (Sample = xsimd::batch<float, Arch>). */
template <typename Sample> struct VoiceFilters
{
    enum OnePole : int
    {
        contrabassLow,
        contrabassHigh,
        celloLow,
        celloHigh,
        violaLow,
        violinLow,
        hornLow,
        hornHigh,
        violaHighPassBasis,
        violinHighPassBasis,
        numOnePoles
    };
    static constexpr float onePoleCornersHz[numOnePoles] = {900.0f,  2600.0f, 1500.0f, 4000.0f, 4200.0f,
                                                            6500.0f, 950.0f,  1800.0f, 180.0f,  360.0f};
    static constexpr float brassCornerHz = 2100.0f;
    static constexpr float brassDamping = 1.0f / 2.2f;

    OnePoleSection<Sample> onePole[numOnePoles];
    SvfSection<Sample> brass;

    void prepare(float sampleRate)
    {
        for (int i = 0; i < numOnePoles; ++i)
            onePole[i].prepare(onePoleCornersHz[i], sampleRate);
        brass.prepare(brassCornerHz, brassDamping, sampleRate);
    }

    void reset()
    {
        for (auto& section : onePole)
            section.reset();
        brass.reset();
    }
};

/** Contrabass and cello sound only for keys up to this one. */
inline constexpr int highestBassKey = 55;

/** The level below which a released voice has faded out and goes idle. */
inline constexpr float fadedLevel = 1.0e-4f;

/** x in every lane of a Sample. */
template <typename Sample> QS_LANE_INLINE Sample broadcast(float x)
{
    return Sample(x);
}

/** A section's sample with its memory kept where the mask is clear: the lane's register is off. */
template <typename Sample, typename Mask>
QS_LANE_INLINE Sample processWhere(OnePoleSection<Sample>& section, Mask mask, Sample x)
{
    const Sample before = section.state;
    const Sample y = section.process(x);
    section.state = select(mask, section.state, before);
    return y;
}

/** One step of both envelopes: the attacks while the gate is open, the shared release after. */
template <typename Sample, typename Mask>
QS_LANE_INLINE void advanceLevels(Sample& stringsLevel, Sample& brassLevel, Mask gate, Sample stringsAttack,
                                  Sample brassAttack, Sample release)
{
    const Sample stringsUp = stringsLevel + (1.0f - stringsLevel) * stringsAttack;
    const Sample brassUp = brassLevel + (1.0f - brassLevel) * brassAttack;
    stringsLevel = select(gate, stringsUp, stringsLevel - stringsLevel * release);
    brassLevel = select(gate, brassUp, brassLevel - brassLevel * release);
}

/** The four string registers from the staircases one octave down (s16), at the key (s8) and one
    up (s4). Contrabass and cello sound only where low is set: keys up to highestBassKey. */
template <typename Sample, typename Mask>
QS_LANE_INLINE Sample voiceStrings(VoiceFilters<Sample>& f, Mask low, Sample s16, Sample s8, Sample s4,
                                   const Registers& r)
{
    using Filters = VoiceFilters<Sample>;
    Sample strings = broadcast<Sample>(0.0f);
    if (r.contrabass)
    {
        const Sample y = processWhere(f.onePole[Filters::contrabassHigh], low,
                                      processWhere(f.onePole[Filters::contrabassLow], low, s16));
        strings = select(low, strings + y * r.bassVolume * 1.5f, strings);
    }
    if (r.cello)
    {
        const Sample y = processWhere(f.onePole[Filters::celloHigh], low,
                                      processWhere(f.onePole[Filters::celloLow], low, s8));
        strings = select(low, strings + y * r.bassVolume * 1.25f, strings);
    }
    if (r.viola)
        strings = strings + f.onePole[Filters::violaLow].process(
                                s8 - f.onePole[Filters::violaHighPassBasis].process(s8)) *
                                0.8f;
    if (r.violin)
        strings = strings + f.onePole[Filters::violinLow].process(
                                s4 - f.onePole[Filters::violinHighPassBasis].process(s4)) *
                                0.8f;
    return strings;
}

/** The brass filter's drive into its tanh shaper; the shaper is applied by the caller, since a
    run of lanes takes its calls in a loop of their own. */
template <typename Sample> QS_LANE_INLINE Sample driveBrass(VoiceFilters<Sample>& f, Sample s8)
{
    return 1.8f * f.brass.process(s8);
}

/** Trumpet and horn share one path from the shaped brass b: with both on, the horn voicing sounds alone. */
template <typename Sample>
QS_LANE_INLINE Sample voiceBrass(VoiceFilters<Sample>& f, Sample b, const Registers& r)
{
    using Filters = VoiceFilters<Sample>;
    if (!r.brass())
        return broadcast<Sample>(0.0f);
    return r.horn ? f.onePole[Filters::hornHigh].process(f.onePole[Filters::hornLow].process(b)) * 1.3f
                  : b * 0.7f;
}
} // namespace qs
