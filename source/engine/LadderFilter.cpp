#include "engine/LadderFilter.h"
#include "engine/Maths.h"
#include "engine/VectorMaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>

namespace qs
{
void LadderFilter::prepare(double newSampleRate, const VectorMaths& newMaths)
{
    maths = newMaths;
    sampleRate = static_cast<float>(newSampleRate);
    reset();
    cutoff = 20000.0f;
    cutoffTarget = 20000.0f;
    resonance = 0.0f;
    cachedCutoff = -1.0f;
}

void LadderFilter::reset()
{
    std::fill(std::begin(stage), std::end(stage), 0.0f);
    previousInput = 0.0f;
}

bool LadderFilter::memoriesAreClear() const
{
    for (float s : stage)
        if (!isExactZero(s))
            return false;
    return isExactZero(previousInput);
}

float LadderFilter::warpedCorner(float smoothedCutoff) const
{
    const float m = smoothedCutoff / 20000.0f;
    const float fc = smoothedCutoff * (1.0f + 1.2f * (m * m * m * m));
    return std::min(fc, 0.9f * sampleRate);
}

Rest LadderFilter::process(float* samples, int n, Rest in)
{
    if (in.isZero())
        return processSilence(samples, n);
    run(samples, n);
    return Rest::moving();
}

void LadderFilter::setMemories(const Memories& memories)
{
    std::copy(std::begin(memories.stages), std::end(memories.stages), std::begin(stage));
    previousInput = memories.previousInput;
}

void LadderFilter::glideAhead(Glides& glides, int count)
{
    // At rest the cutoff keeps its corner; while it moves, the corners' tangents go through
    // vector lanes a run at a time.
    float smoothedCutoff = cutoff;
    float smoothedResonance = resonance;
    bool cornerMoves = false;
    for (int i = 0; i < count; ++i)
    {
        glide(smoothedCutoff, cutoffTarget);
        glide(smoothedResonance, resonanceTarget);
        glides.cutoffs[i] = smoothedCutoff;
        glides.resonances[i] = smoothedResonance;
        cornerMoves = cornerMoves || !std::equal_to<float>()(smoothedCutoff, cachedCutoff);
    }
    if (cornerMoves)
    {
        stageGains(glides.cutoffs, glides.gains, count);
        cachedCutoff = glides.cutoffs[count - 1];
        cachedG = glides.gains[count - 1];
    }
    else
        std::fill(glides.gains, glides.gains + count, cachedG);
    cutoff = smoothedCutoff;
    resonance = smoothedResonance;
}

void LadderFilter::run(float* samples, int n)
{
    Memories memories = getMemories();
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min(chunk, n - start);
        Glides glides;
        glideAhead(glides, count);
        float* chunkSamples = samples + start;
        for (int i = 0; i < count; ++i)
            chunkSamples[i] = step(memories, glides, i, chunkSamples[i]);
    }
    setMemories(memories);
}

float LadderFilter::stageGain(float smoothedCutoff) const
{
    float gain = 0.0f;
    stageGains(&smoothedCutoff, &gain, 1);
    return gain;
}

void LadderFilter::stageGains(const float* cutoffs, float* gains, int n) const
{
    for (int i = 0; i < n; ++i)
        gains[i] = pi * warpedCorner(cutoffs[i]) / (2.0f * sampleRate);
    maths.tan(gains, gains, n);
    for (int i = 0; i < n; ++i)
        gains[i] = gains[i] / (1.0f + gains[i]);
}

bool LadderFilter::glidesAtRest() const
{
    float c = cutoff;
    float r = resonance;
    glide(c, cutoffTarget);
    glide(r, resonanceTarget);
    return std::equal_to<float>()(c, cutoff) && std::equal_to<float>()(r, resonance);
}

Rest LadderFilter::processSilence(float* samples, int n)
{
    // Zero in with zero memories gives exactly zero out and leaves them zero: only the glides move.
    if (memoriesAreClear())
    {
        for (int i = 0; i < n && !glidesAtRest(); ++i)
        {
            glide(cutoff, cutoffTarget);
            glide(resonance, resonanceTarget);
        }
        std::fill(samples, samples + n, 0.0f);
        return Rest::zero();
    }

    // Memories far below audibility still matter (a later resonance raise grows them into a
    // self-oscillation), so they are never cleared. But once the glides rest, silent samples may
    // carry them round a cycle, as the resting points of the flushed arithmetic do.
    if (n > 0 && glidesAtRest() && isExactZero(previousInput))
    {
        // The settings hold still, so every silent sample takes the same ones.
        Glides held;
        held.cutoffs[0] = cutoff;
        held.resonances[0] = resonance;
        held.gains[0] = std::equal_to<float>()(cachedCutoff, cutoff) ? cachedG : stageGain(cutoff);
        Memories memories = getMemories();
        float* const outs[1] = {samples};
        const Rest rest = restingCycle(
            memories, outs, n, [&](Memories& m, float(&out)[1]) { out[0] = step(m, held, 0, 0.0f); },
            [](const Memories& a, const Memories& b)
            { return std::memcmp(a.stages, b.stages, sizeof a.stages) == 0; });
        if (!rest.isMoving())
        {
            // The previous input stays the zero it was.
            std::copy(std::begin(memories.stages), std::end(memories.stages), std::begin(stage));
            return rest;
        }
    }
    run(samples, n);
    return Rest::moving();
}
} // namespace qs
