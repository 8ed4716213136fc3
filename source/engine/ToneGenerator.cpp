#include "engine/ToneGenerator.h"

#include <cmath>

namespace qs
{
namespace
{
// A master clock of 1,000,120 Hz divided by each pitch class's integer divisor, from C to B.
constexpr double masterClockHz = 1000120.0;
constexpr double baseConstants[ToneGenerator::numPitchClasses]{
    masterClockHz / 239.0, masterClockHz / 225.0, masterClockHz / 213.0, masterClockHz / 201.0,
    masterClockHz / 190.0, masterClockHz / 179.0, masterClockHz / 169.0, masterClockHz / 159.0,
    masterClockHz / 150.0, masterClockHz / 142.0, masterClockHz / 134.0, masterClockHz / 127.0};

// Ratio of A's base constant to 7040 Hz, so that tuned A is exact; taken an octave up, where A's
// divisor is 71 and the pitch 16 × 440 × 2 Hz.
constexpr double normalisingFactor = (masterClockHz / 71.0) / (16.0 * 440.0 * 2.0);

TopOctave makeDividerTable()
{
    TopOctave table;
    for (int i = 0; i < ToneGenerator::numPitchClasses; ++i)
        table.frequency[i] = baseConstants[i] / normalisingFactor;
    return table;
}
} // namespace

const TopOctave& ToneGenerator::dividerTable()
{
    static const TopOctave table = makeDividerTable();
    return table;
}

void ToneGenerator::computeIncrements(float semitones)
{
    const double ratio = std::pow(2.0, static_cast<double>(semitones) / 12.0);
    for (int i = 0; i < numPitchClasses; ++i)
        increment[i] = ratio * tuning.frequency[i] / sampleRate;
}

void ToneGenerator::setTuning(const TopOctave& newTuning)
{
    tuning = newTuning;
    // Before prepare there is no rate to work the increments out for; prepare does it.
    if (increment[0] > 0.0)
        computeIncrements(lastTune);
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

namespace
{
struct AdvancePhases
{
    template <typename Arch>
    void operator()(Arch arch, double* phase, const double* increment, int count) const
    {
        ToneGenerator::advancePhasesOn(arch, phase, increment, count, nullptr);
    }
};
} // namespace

void ToneGenerator::advanceBy(int count, lanes::Architecture architecture)
{
    lanes::run(architecture, AdvancePhases{}, phase, increment, count);
}

double ToneGenerator::frequency(int pitchClass, int octave) const
{
    return increment[pitchClass] * sampleRate * std::ldexp(1.0, -octave);
}
} // namespace qs
