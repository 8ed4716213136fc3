#pragma once

// The bodies of the staircase bank's loops, included only by the files that build them for one
// architecture.

#include "engine/StaircaseBank.h"

namespace qs
{
template <typename Arch>
void renderSquaresOn(Arch, float* out, const double* phase, double divider, float dt, int count)
{
    if (dt < ToneGenerator::narrowStep)
        for (int i = 0; i < count; ++i)
            out[i] = ToneGenerator::narrowSquareAt(phase[i] * divider, dt);
    else
        for (int i = 0; i < count; ++i)
            out[i] = ToneGenerator::squareAt(phase[i] * divider, dt);
}

/** count samples of a staircase from the squares of its four octaves, top first: the weighted sum,
    formed octave by octave, over minus the weights of the octaves in it; silence without any. */
template <typename Arch>
QS_LANE_INLINE void sumStaircaseOn(Arch, float* out, const float* const* octaves, float weightSum, int count)
{
    if (!(weightSum > 0.0f))
    {
        for (int i = 0; i < count; ++i)
            out[i] = 0.0f;
        return;
    }
    const float* a = octaves[0];
    const float* b = octaves[1];
    const float* c = octaves[2];
    const float* d = octaves[3];
    for (int i = 0; i < count; ++i)
        out[i] = ToneGenerator::staircaseFrom(a[i], b[i], c[i], d[i], weightSum);
}

template <typename Arch> void StaircaseBank::renderOn(Arch arch, ToneGenerator& generator, int count)
{
    // The twelve phases step side by side, each sample's kept; the pitch classes read take theirs.
    double after[maxRun][ToneGenerator::numPitchClasses];
    generator.advanceByOn(arch, count, after);
    for (int pc = 0; pc < ToneGenerator::numPitchClasses; ++pc)
        if (staircaseMask[pc] != 0)
            for (int s = 0; s < count; ++s)
                phases[pc][s] = after[s][pc];
    for (int pc = 0; pc < ToneGenerator::numPitchClasses; ++pc)
    {
        if (staircaseMask[pc] == 0)
            continue;
        for (int k = 0; k < numOctaves; ++k)
            if ((squareMask[pc] >> k) & 1u)
                renderSquare(arch, pc, k, count);
        for (int k = 0; k < numOctaves; ++k)
            if ((staircaseMask[pc] >> k) & 1u)
                renderStaircase(arch, pc, k, count);
    }
}

template <typename Arch> QS_LANE_INLINE void StaircaseBank::renderSquare(Arch arch, int pc, int k, int count)
{
    float* out = squares[pc][k];
    const float dt = steps[pc][k];
    if (dt >= 0.5f)
    {
        for (int i = 0; i < count; ++i)
            out[i] = 0.0f;
        return;
    }
    renderSquaresOn(arch, out, phases[pc], ToneGenerator::octaveDivider(k), dt, count);
}

template <typename Arch>
QS_LANE_INLINE void StaircaseBank::renderStaircase(Arch arch, int pc, int k, int count)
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
    sumStaircaseOn(arch, staircases[pc][k], octaves, weightSum, count);
}
} // namespace qs
