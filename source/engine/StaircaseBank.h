#pragma once

#include "engine/ToneGenerator.h"

#include <cstdint>

namespace qs
{
/** A run of samples of every (pitch class, octave) staircase that some voice reads, each computed once.

    Squares and staircases depend only on pitch class and octave, so voices that share them (and
    staircases that share octaves) read the same values. The bank works a run at a time along the
    samples: each square's loop is free of branches and calls, so the compiler runs it in vector
    lanes with the generator's own arithmetic and the same results. */
/** count band-limited squares of the phases times the divider, out[i] = squareAt(phase[i] * divider). */
void renderSquares(float* out, const double* phase, double divider, float dt, int count);

class StaircaseBank
{
public:
    static constexpr int numOctaves = 11;
    /** The longest run one render computes. */
    static constexpr int maxRun = 64;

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

    /** Moves the generator on by count samples (at most maxRun) and computes the requested
        staircases of each of those samples, as the generator would after each step. */
    void render(ToneGenerator& generator, int count)
    {
        generator.advanceBy(count, &phases[0][0], maxRun);
        for (int pc = 0; pc < ToneGenerator::numPitchClasses; ++pc)
        {
            if (staircaseMask[pc] == 0)
                continue;
            for (int k = 0; k < numOctaves; ++k)
                if ((squareMask[pc] >> k) & 1u)
                    renderSquare(pc, k, count);
            for (int k = 0; k < numOctaves; ++k)
                if ((staircaseMask[pc] >> k) & 1u)
                    renderStaircase(pc, k, count);
        }
    }

    /** The last run of a requested staircase; silence for an octave outside the generator's range. */
    const float* staircase(int pitchClass, int octave) const
    {
        return octave < 0 || octave >= numOctaves ? silence : staircases[pitchClass][octave];
    }

private:
    void renderSquare(int pc, int k, int count)
    {
        float* out = squares[pc][k];
        const float dt = steps[pc][k];
        if (dt >= 0.5f)
        {
            for (int i = 0; i < count; ++i)
                out[i] = 0.0f;
            return;
        }
        renderSquares(out, phases[pc], ToneGenerator::octaveDivider(k), dt, count);
    }

    void renderStaircase(int pc, int k, int count)
    {
        constexpr float weights[] = {1.0f, 0.5f, 0.25f, 0.125f};
        float* out = staircases[pc][k];
        for (int i = 0; i < count; ++i)
            out[i] = 0.0f;
        float weightSum = 0.0f;
        // Octave by octave, so each sample's sum is formed in the generator's order.
        for (int j = 0; j < 4 && k - j >= 0; ++j)
        {
            if (!belowNyquist[pc][k - j])
                continue;
            const float* square = squares[pc][k - j];
            for (int i = 0; i < count; ++i)
                out[i] += weights[j] * square[i];
            weightSum += weights[j];
        }
        if (weightSum > 0.0f)
            for (int i = 0; i < count; ++i)
                out[i] = -out[i] / weightSum;
    }

    std::uint16_t staircaseMask[ToneGenerator::numPitchClasses]{};
    std::uint16_t squareMask[ToneGenerator::numPitchClasses]{};
    float steps[ToneGenerator::numPitchClasses][numOctaves]{};
    bool belowNyquist[ToneGenerator::numPitchClasses][numOctaves]{};
    double phases[ToneGenerator::numPitchClasses][maxRun]{};
    float squares[ToneGenerator::numPitchClasses][numOctaves][maxRun]{};
    float staircases[ToneGenerator::numPitchClasses][numOctaves][maxRun]{};
    static constexpr float silence[maxRun]{};
};
} // namespace qs
