#pragma once

#include "engine/ToneGenerator.h"

namespace engine_testing
{
/** One band-limited square sample of a pitch class at octave k (0 = top octave), worked out alone
    from the generator's phase: the reference that the staircase bank's runs are held to. */
inline float squareOf(const qs::ToneGenerator& generator, int pitchClass, int octave)
{
    if (octave < 0)
        return 0.0f;
    const double divider = qs::ToneGenerator::octaveDivider(octave);
    const auto dt = static_cast<float>(generator.getIncrement(pitchClass) * divider);
    if (dt >= 0.5f)
        return 0.0f;
    return qs::ToneGenerator::squareAt(generator.getPhase(pitchClass) * divider, dt);
}

/** One sixteen-step staircase sample from squareOf(), each octave at or above the Nyquist
    frequency left out of the sum and its weight. */
inline float staircaseOf(const qs::ToneGenerator& generator, int pitchClass, int octave)
{
    constexpr int octaves = qs::ToneGenerator::octavesPerStaircase;
    if (octave < 0)
        return 0.0f;
    float squares[octaves]{};
    float weightSum = 0.0f;
    for (int j = 0; j < octaves && octave - j >= 0; ++j)
    {
        const int k = octave - j;
        if (generator.isBelowNyquist(pitchClass, k))
        {
            squares[j] = squareOf(generator, pitchClass, k);
            weightSum += qs::ToneGenerator::octaveWeights[j];
        }
    }
    return weightSum > 0.0f
               ? qs::ToneGenerator::staircaseFrom(squares[0], squares[1], squares[2], squares[3], weightSum)
               : 0.0f;
}
} // namespace engine_testing
