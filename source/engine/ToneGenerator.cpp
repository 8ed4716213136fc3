#include "engine/ToneGenerator.h"

#include <cmath>
#include <cstring>

namespace qs
{
namespace
{
// Master clock of 1,000,120 Hz over each pitch class's integer divisor.
constexpr double baseConstants[ToneGenerator::numPitchClasses]{
    4184.602510460251, 4444.977777777778, 4695.399061032864, 4975.721393034826,
    5263.789473684211, 5587.262569832402, 5917.869822485207, 6290.062893081761,
    6667.466666666666, 7043.098591549296, 7463.582089552238, 7874.96062992126};

// Ratio of A's base constant to 7040 Hz, so that tuned A is exact.
constexpr double normalisingFactor = 14086.197183098591 / (16.0 * 440.0 * 2.0);

} // namespace

void ToneGenerator::computeIncrements(float semitones)
{
    const double ratio = std::pow(2.0, static_cast<double>(semitones) / 12.0);
    for (int i = 0; i < numPitchClasses; ++i)
        increment[i] = ratio * (baseConstants[i] / normalisingFactor) / sampleRate;
}

void ToneGenerator::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    lastTune = 0.0f;
    computeIncrements(0.0f);
}

void ToneGenerator::setTune(float semitones)
{
    if (std::abs(semitones - lastTune) < 1.0e-6f && increment[0] > 0.0)
        return;
    lastTune = semitones;
    computeIncrements(semitones);
}

float ToneGenerator::square(int pitchClass, int octave) const
{
    if (octave < 0)
        return 0.0f;
    const int pc = pitchClass;
    const double divider = octave <= maxOctave ? ldexpTable[octave] : std::ldexp(1.0, -octave);
    const auto dt = static_cast<float>(increment[pc] * divider);
    if (dt >= 0.5f)
        return 0.0f;
    return squareAt(phase[pc] * divider, dt);
}

float ToneGenerator::staircase(int pitchClass, int octave) const
{
    if (octave < 0)
        return 0.0f;
    constexpr float weights[] = {1.0f, 0.5f, 0.25f, 0.125f};
    const int pc = pitchClass;
    float sum = 0.0f;
    float weightSum = 0.0f;
    for (int j = 0; j < 4 && octave - j >= 0; ++j)
    {
        const int k = octave - j;
        if (increment[pc] * (k <= maxOctave ? ldexpTable[k] : std::ldexp(1.0, -k)) < 0.5)
        {
            sum += weights[j] * square(pitchClass, octave - j);
            weightSum += weights[j];
        }
    }
    return weightSum > 0.0f ? -sum / weightSum : 0.0f;
}

// The twelve phases are independent, so one sample's steps run side by side in vector lanes; the
// wrap is a select, as the branch of advance() would keep the loop scalar.
namespace
{
// The twelve phases are independent, so one sample's steps run side by side in vector lanes.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(QS_SCALAR_LANES)
// Pairs: every x86-64 machine compares two doubles in one instruction, where a wider vector
// would fall back to one comparison at a time on machines without AVX.
using PhaseLanes = double __attribute__((vector_size(16)));
using PhaseMask = std::int64_t __attribute__((vector_size(16)));
constexpr int phaseGroups = ToneGenerator::numPitchClasses / 2;

QS_WIDE_CLONES
void advancePhases(double* phase, const double* increment, int count)
{
    PhaseLanes p[phaseGroups];
    PhaseLanes step[phaseGroups];
    std::memcpy(p, phase, sizeof p);
    std::memcpy(step, increment, sizeof step);
    const PhaseLanes wrap = PhaseLanes{} + ToneGenerator::phaseWrap;
    for (int s = 0; s < count; ++s)
        for (int g = 0; g < phaseGroups; ++g)
        {
            // nextPhase() on two phases at once.
            const PhaseLanes next = p[g] + step[g];
            const PhaseMask over = next >= wrap;
            p[g] = (PhaseLanes)(((PhaseMask)(next - wrap) & over) | ((PhaseMask)next & ~over));
        }
    std::memcpy(phase, p, sizeof p);
}
#else
void advancePhases(double* phase, const double* increment, int count)
{
    for (int s = 0; s < count; ++s)
        for (int pc = 0; pc < ToneGenerator::numPitchClasses; ++pc)
            phase[pc] = ToneGenerator::nextPhase(phase[pc], increment[pc]);
}
#endif
} // namespace

void ToneGenerator::advanceBy(int count)
{
    advancePhases(phase, increment, count);
}

double ToneGenerator::frequency(int pitchClass, int octave) const
{
    return increment[pitchClass] * sampleRate * std::ldexp(1.0, -octave);
}
} // namespace qs
