#include "engine/Voice.h"

#include <algorithm>
#include <cmath>

namespace qs
{
void Voice::prepare(float newSampleRate)
{
    sampleRate = newSampleRate;
    contrabassLow.prepare(900.0f, sampleRate);
    contrabassHigh.prepare(2600.0f, sampleRate);
    celloLow.prepare(1500.0f, sampleRate);
    celloHigh.prepare(4000.0f, sampleRate);
    violaLow.prepare(4200.0f, sampleRate);
    violinLow.prepare(6500.0f, sampleRate);
    hornLow.prepare(950.0f, sampleRate);
    hornHigh.prepare(1800.0f, sampleRate);
    violaHighPassBasis.prepare(180.0f, sampleRate);
    violinHighPassBasis.prepare(360.0f, sampleRate);
    brassFilter.prepare(2100.0f, brassDamping, sampleRate);
    reset();
}

void Voice::reset()
{
    active = false;
    gate = false;
    stringsLevel = 0.0f;
    brassLevel = 0.0f;
    note = -1;
    for (auto* section : {&contrabassLow, &contrabassHigh, &celloLow, &celloHigh, &violaLow, &violinLow,
                          &hornLow, &hornHigh, &violaHighPassBasis, &violinHighPassBasis})
        section->reset();
    brassFilter.reset();
}

bool Voice::filtersAreClear() const
{
    for (const auto* section : {&contrabassLow, &contrabassHigh, &celloLow, &celloHigh, &violaLow, &violinLow,
                                &hornLow, &hornHigh, &violaHighPassBasis, &violinHighPassBasis})
        if (std::abs(section->state) > 0.0f)
            return false;
    return !(std::abs(brassFilter.ic1) > 0.0f) && !(std::abs(brassFilter.ic2) > 0.0f);
}

void Voice::updateEnvelope()
{
    const float f = timeFactor;
    stringsAttackCoefficient = 1.0f - std::exp(-1.0f / (std::max(f * crescendo, 0.002f) / 3.0f * sampleRate));
    brassAttackCoefficient = 1.0f - std::exp(-1.0f / (0.006f * sampleRate));
    releaseCoefficient = 1.0f - std::exp(-1.0f / (std::max(f * sustain, 0.01f) / 6.9f * sampleRate));
}

void Voice::start(int newNote, float newTimeFactor, std::uint64_t newAge)
{
    note = newNote;
    pitchClass = newNote % 12;
    octave = (108 - (newNote - pitchClass)) / 12;
    timeFactor = newTimeFactor;
    age = newAge;
    active = true;
    gate = true;
    updateEnvelope();
}

bool Voice::advanceEnvelopes()
{
    if (gate)
    {
        stringsLevel += (1.0f - stringsLevel) * stringsAttackCoefficient;
        brassLevel += (1.0f - brassLevel) * brassAttackCoefficient;
        return true;
    }
    stringsLevel -= stringsLevel * releaseCoefficient;
    brassLevel -= brassLevel * releaseCoefficient;
    if (stringsLevel < 1.0e-4f && brassLevel < 1.0e-4f)
    {
        reset();
        return false;
    }
    return true;
}

float Voice::tickWith(float s16, float s8, float s4, const Registers& registers)
{
    if (!active || !advanceEnvelopes())
        return 0.0f;
    return voiceRegisters(s16, s8, s4, registers);
}

float Voice::tick(const ToneGenerator& generator, const Registers& registers)
{
    // Only the staircases that an enabled register reads are fetched.
    const bool sounding = active;
    const float s16 = sounding && usesSixteen(registers) ? generator.staircase(pitchClass, octave + 1) : 0.0f;
    const float s8 = sounding && usesEight(registers) ? generator.staircase(pitchClass, octave) : 0.0f;
    const float s4 = sounding && usesFour(registers) ? generator.staircase(pitchClass, octave - 1) : 0.0f;
    return tickWith(s16, s8, s4, registers);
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

float Voice::voiceRegisters(float s16, float s8, float s4, const Registers& registers)
{
    const bool low = note <= 55;
    float strings = 0.0f;
    if (low && registers.contrabass)
        strings += contrabassHigh.process(contrabassLow.process(s16)) * registers.bassVolume * 1.5f;
    if (low && registers.cello)
        strings += celloHigh.process(celloLow.process(s8)) * registers.bassVolume * 1.25f;
    if (registers.viola)
        strings += violaLow.process(s8 - violaHighPassBasis.process(s8)) * 0.8f;
    if (registers.violin)
        strings += violinLow.process(s4 - violinHighPassBasis.process(s4)) * 0.8f;

    // Trumpet and horn share one path: with both on, the horn voicing sounds alone.
    float brassSum = 0.0f;
    if (registers.trumpet || registers.horn)
    {
        const float b = std::tanh(1.8f * brassFilter.process(s8));
        brassSum = registers.horn ? hornHigh.process(hornLow.process(b)) * 1.3f : b * 0.7f;
    }

    return strings * stringsLevel + brassSum * brassLevel;
}
} // namespace qs
