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

inline float LadderFilter::ladderStep(float* stages, float u, float G, float k) const
{
    float a = u;
    // Without feedback the estimate is multiplied by zero: skipping it changes no sample.
    if (k > 0.0f || k < 0.0f)
    {
        const float G2 = G * G;
        const float G3 = G2 * G;
        const float G4 = G3 * G;
        const float e =
            (G4 * u + (1.0f - G) * (G3 * stages[0] + G2 * stages[1] + G * stages[2] + stages[3])) /
            (1.0f + k * G4);
        a = u - k * maths.tanh(e);
    }
    for (int i = 0; i < 4; ++i)
    {
        float& s = stages[i];
        const float v = (a - s) * G;
        const float y = v + s;
        s = y + v;
        a = y;
    }
    return a;
}

inline float LadderFilter::wetAmount(float smoothedCutoff, float smoothedResonance)
{
    return std::clamp(std::max(40.0f * smoothedResonance, (20000.0f - smoothedCutoff) / 1500.0f), 0.0f, 1.0f);
}

Rest LadderFilter::process(float* samples, int n, Rest in)
{
    if (in.isZero())
        return processSilence(samples, n);
    run(samples, n);
    return Rest::moving();
}

void LadderFilter::run(float* samples, int n)
{
    // Local copies: the samples cannot alias them, so the memories stay in registers rather
    // than going through memory after every sample written.
    float stages[4] = {stage[0], stage[1], stage[2], stage[3]};
    float smoothedCutoff = cutoff;
    float smoothedResonance = resonance;
    float previous = previousInput;
    float cornerCutoff = cachedCutoff;
    float G = cachedG;
    // A chunk at a time: the glides first, then the corners' tangents in vector lanes while the
    // cutoff moves (at rest it keeps its corner), then the ladder itself.
    constexpr int chunk = 64;
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min(chunk, n - start);
        float cutoffs[chunk];
        float resonances[chunk];
        float gains[chunk];
        bool cornerMoves = false;
        for (int i = 0; i < count; ++i)
        {
            glide(smoothedCutoff, cutoffTarget);
            glide(smoothedResonance, resonanceTarget);
            cutoffs[i] = smoothedCutoff;
            resonances[i] = smoothedResonance;
            cornerMoves = cornerMoves || !std::equal_to<float>()(smoothedCutoff, cornerCutoff);
        }
        if (cornerMoves)
        {
            stageGains(cutoffs, gains, count);
            cornerCutoff = cutoffs[count - 1];
            G = gains[count - 1];
        }
        else
            std::fill(gains, gains + count, G);

        float* chunkSamples = samples + start;
        for (int i = 0; i < count; ++i)
        {
            const float k = 4.1f * resonances[i];
            const float x = chunkSamples[i];
            ladderStep(stages, (x + previous) / 2.0f, gains[i], k);
            const float y = ladderStep(stages, x, gains[i], k);
            previous = x;
            chunkSamples[i] = output(x, y, k, wetAmount(cutoffs[i], resonances[i]));
        }
    }
    std::copy(std::begin(stages), std::end(stages), std::begin(stage));
    cutoff = smoothedCutoff;
    resonance = smoothedResonance;
    previousInput = previous;
    cachedCutoff = cornerCutoff;
    cachedG = G;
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
        const float G = std::equal_to<float>()(cachedCutoff, cutoff) ? cachedG : stageGain(cutoff);
        const float k = 4.1f * resonance;
        const float w = wetAmount(cutoff, resonance);
        struct Memories
        {
            float stages[4];
        } memories{};
        std::copy(std::begin(stage), std::end(stage), memories.stages);
        float* const outs[1] = {samples};
        const Rest rest = restingCycle(
            memories, outs, n,
            [&](Memories& m, float(&out)[1])
            {
                ladderStep(m.stages, 0.0f, G, k);
                const float y = ladderStep(m.stages, 0.0f, G, k);
                out[0] = output(0.0f, y, k, w);
            },
            [](const Memories& a, const Memories& b)
            { return std::memcmp(a.stages, b.stages, sizeof a.stages) == 0; });
        if (!rest.isMoving())
        {
            std::copy(std::begin(memories.stages), std::end(memories.stages), std::begin(stage));
            return rest;
        }
    }
    run(samples, n);
    return Rest::moving();
}
} // namespace qs
