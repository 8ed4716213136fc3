/*
 * Runs one key through idle, held and releasing, one sample at a time. start() opens the gate;
 * tick() fetches the staircases and passes them to tickWith(), which moves the two levels and
 * mixes strings and brass by them. After release() the voice sounds on until both levels have
 * faded, then resets itself to idle. prepare() must come before start(), since the envelope
 * coefficients depend on the rate.
 */
#include "engine/Voice.h"
#include "engine/Rest.h"
#include "engine/VectorMaths.h"

#include <algorithm>
#include <cmath>

namespace qs
{
void Voice::prepare(float newSampleRate)
{
    sampleRate = newSampleRate;
    filters.prepare(sampleRate);
    reset();
}

void Voice::reset()
{
    active = false;
    gate = false;
    stringsLevel = 0.0f;
    brassLevel = 0.0f;
    note = -1;
    filters.reset();
}

bool Voice::memoriesAreClear() const
{
    for (const auto& section : filters.onePole)
        if (!isExactZero(section.state))
            return false;
    return isExactZero(filters.brass.ic1) && isExactZero(filters.brass.ic2);
}

void Voice::updateEnvelope()
{
    const float f = timeFactor;
    // 1 - exp(-1 / (tau * rate)) is the step of a one-pole with time constant tau. Dividing the
    // time by 3 leaves e^-3, about 5 %, of the way to go when it is over; 6.9 below leaves about
    // 0.001. The floors keep the divisor above zero when a time is 0.
    stringsAttackCoefficient = 1.0f - std::exp(-1.0f / (std::max(f * crescendo, 0.002f) / 3.0f * sampleRate));
    brassAttackCoefficient = 1.0f - std::exp(-1.0f / (0.006f * sampleRate));
    releaseCoefficient = 1.0f - std::exp(-1.0f / (std::max(f * sustain, 0.01f) / 6.9f * sampleRate));
}

void Voice::start(int newNote, float newTimeFactor, std::uint64_t newAge)
{
    note = newNote;
    pitchClass = newNote % 12;
    // Octaves count down as keys rise: key 60 gives 4 and key 72 gives 3, so octave + 1 is the
    // lower neighbour.
    octave = (108 - (newNote - pitchClass)) / 12;
    timeFactor = newTimeFactor;
    age = newAge;
    active = true;
    gate = true;
    updateEnvelope();
}

float Voice::tickWith(float s16, float s8, float s4, const Registers& registers, const VectorMaths& maths)
{
    if (!active)
        return 0.0f;
    advanceLevels(stringsLevel, brassLevel, gate, stringsAttackCoefficient, brassAttackCoefficient,
                  releaseCoefficient);
    // Both levels must have faded, as each has its own attack. An open gate rules this out, so a
    // new note can start from level 0.
    if (!gate && stringsLevel < fadedLevel && brassLevel < fadedLevel)
    {
        reset();
        return 0.0f;
    }
    const float strings = voiceStrings(filters, note <= highestBassKey, s16, s8, s4, registers);
    const float brass =
        voiceBrass(filters, registers.brass() ? maths.tanh(driveBrass(filters, s8)) : 0.0f, registers);
    return strings * stringsLevel + brass * brassLevel;
}

float Voice::tick(const ToneGenerator& generator, const Registers& registers, const VectorMaths& maths)
{
    // Only the staircases that an enabled register reads are fetched.
    const bool sounding = active;
    const float s16 = sounding && usesSixteen(registers) ? generator.staircase(pitchClass, octave + 1) : 0.0f;
    const float s8 = sounding && usesEight(registers) ? generator.staircase(pitchClass, octave) : 0.0f;
    const float s4 = sounding && usesFour(registers) ? generator.staircase(pitchClass, octave - 1) : 0.0f;
    return tickWith(s16, s8, s4, registers, maths);
}

void Voice::requestStaircases(StaircaseBank& bank, const ToneGenerator& generator,
                              const Registers& registers) const
{
    if (!active)
        return;
    if (usesSixteen(registers))
        bank.request(generator, pitchClass, octave + 1);
    if (usesEight(registers))
        bank.request(generator, pitchClass, octave);
    if (usesFour(registers))
        bank.request(generator, pitchClass, octave - 1);
}
} // namespace qs
