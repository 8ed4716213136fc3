#pragma once

#include "engine/ToneGenerator.h"

#include <cstdint>

namespace qs
{
/** One sample's staircases for every (pitch class, octave) that some voice reads, each computed once.

    Squares and staircases depend only on pitch class and octave, so voices that share them (and
    staircases that share octaves) read the same values; the arithmetic is the generator's own. */
class StaircaseBank
{
public:
    static constexpr int numOctaves = 11;

    /** Forgets every request; call before collecting the staircases of a segment. */
    void clear()
    {
        for (auto& mask : staircaseMask)
            mask = 0;
        for (auto& mask : squareMask)
            mask = 0;
    }

    /** Marks a staircase as needed; octaves outside the generator's range read as silence.
        The increments hold still between blocks, so each square's step is worked out here. */
    void request(const ToneGenerator& generator, int pitchClass, int octave)
    {
        if (octave < 0 || octave >= numOctaves)
            return;
        staircaseMask[pitchClass] |= static_cast<std::uint16_t>(1u << octave);
        for (int j = 0; j < 4 && octave - j >= 0; ++j)
        {
            const int k = octave - j;
            squareMask[pitchClass] |= static_cast<std::uint16_t>(1u << k);
            const double step = generator.getIncrement(pitchClass) * ToneGenerator::octaveDivider(k);
            steps[pitchClass][k] = static_cast<float>(step);
            belowNyquist[pitchClass][k] = step < 0.5;
        }
    }

    /** Computes this sample's requested staircases from the generator's current phases. */
    void compute(const ToneGenerator& generator)
    {
        for (int pc = 0; pc < ToneGenerator::numPitchClasses; ++pc)
        {
            if (staircaseMask[pc] == 0)
                continue;
            const double phase = generator.getPhase(pc);
            // Only the requested octaves, lowest bit first.
            for (unsigned bits = squareMask[pc]; bits != 0; bits &= bits - 1)
            {
                const int k = __builtin_ctz(bits);
                squares[pc][k] = steps[pc][k] >= 0.5f
                                     ? 0.0f
                                     : ToneGenerator::squareAt(phase * ToneGenerator::octaveDivider(k), steps[pc][k]);
            }
            for (unsigned bits = staircaseMask[pc]; bits != 0; bits &= bits - 1)
            {
                const int k = __builtin_ctz(bits);
                staircases[pc][k] = fromSquares(pc, k);
            }
        }
    }

    /** A computed staircase; 0 for an octave outside the generator's range. */
    float staircase(int pitchClass, int octave) const
    {
        return octave < 0 || octave >= numOctaves ? 0.0f : staircases[pitchClass][octave];
    }

private:
    float fromSquares(int pc, int k) const
    {
        constexpr float weights[] = {1.0f, 0.5f, 0.25f, 0.125f};
        float sum = 0.0f;
        float weightSum = 0.0f;
        for (int j = 0; j < 4 && k - j >= 0; ++j)
        {
            if (belowNyquist[pc][k - j])
            {
                sum += weights[j] * squares[pc][k - j];
                weightSum += weights[j];
            }
        }
        return weightSum > 0.0f ? -sum / weightSum : 0.0f;
    }

    std::uint16_t staircaseMask[ToneGenerator::numPitchClasses]{};
    std::uint16_t squareMask[ToneGenerator::numPitchClasses]{};
    float squares[ToneGenerator::numPitchClasses][numOctaves]{};
    float steps[ToneGenerator::numPitchClasses][numOctaves]{};
    bool belowNyquist[ToneGenerator::numPitchClasses][numOctaves]{};
    float staircases[ToneGenerator::numPitchClasses][numOctaves]{};
};
} // namespace qs
