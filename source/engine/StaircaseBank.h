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

/** count samples of a staircase from the squares of its four octaves, top first: the weighted sum,
    formed octave by octave, over minus the weights of the octaves in it; silence without any. */
void sumStaircase(float* out, const float* const* octaves, float weightSum, int count);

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
        for (int j = 0; j < ToneGenerator::octavesPerStaircase && octave - j >= 0; ++j)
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
        for (int pc = 0; pc < ToneGenerator::numPitchClasses; ++pc)
            if (staircaseMask[pc] != 0)
                generator.previewPhases(pc, count, phases[pc]);
        generator.advanceBy(count);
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
        // An octave at or above the Nyquist frequency is left out of the sum; its place reads
        // silence, whose products add nothing.
        const float* octaves[ToneGenerator::octavesPerStaircase] = {silence, silence, silence, silence};
        float weightSum = 0.0f;
        for (int j = 0; j < ToneGenerator::octavesPerStaircase && k - j >= 0; ++j)
        {
            if (!belowNyquist[pc][k - j])
                continue;
            octaves[j] = squares[pc][k - j];
            weightSum += ToneGenerator::octaveWeights[j];
        }
        sumStaircase(staircases[pc][k], octaves, weightSum, count);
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
