#include "engine/LadderFilter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

void LadderFilter::prepare(float newSampleRate)
{
    sampleRate = newSampleRate;
    std::fill(std::begin(stage), std::end(stage), 0.0f);
    previousInput = 0.0f;
    cutoff = 20000.0f;
    cutoffTarget = 20000.0f;
    resonance = 0.0f;
    cachedCutoff = -1.0f;
}

bool LadderFilter::stagesAreClear() const
{
    for (float s : stage)
        if (std::abs(s) > 0.0f)
            return false;
    return true;
}

float LadderFilter::warpedCorner(float smoothedCutoff) const
{
    const float m = smoothedCutoff / 20000.0f;
    const float fc = smoothedCutoff * (1.0f + 1.2f * (m * m * m * m));
    return std::min(fc, 0.9f * sampleRate);
}

float LadderFilter::ladderStep(float (&stage)[4], float u, float G, float k)
{
    float a = u;
    // Without feedback the estimate is multiplied by zero: skipping it changes no sample.
    if (k > 0.0f || k < 0.0f)
    {
        const float G2 = G * G;
        const float G3 = G2 * G;
        const float G4 = G3 * G;
        const float e = (G4 * u + (1.0f - G) * (G3 * stage[0] + G2 * stage[1] + G * stage[2] + stage[3])) /
                        (1.0f + k * G4);
        a = u - k * std::tanh(e);
    }
    for (float& s : stage)
    {
        const float v = (a - s) * G;
        const float y = v + s;
        s = y + v;
        a = y;
    }
    return a;
}

void LadderFilter::process(float* samples, int n)
{
    constexpr float pi = 3.14159265358979323846f;
    // Local copies: the samples cannot alias them, so the memories stay in registers rather
    // than going through memory after every sample written.
    float stages[4] = {stage[0], stage[1], stage[2], stage[3]};
    float smoothedCutoff = cutoff;
    float smoothedResonance = resonance;
    float previous = previousInput;
    float cornerCutoff = cachedCutoff;
    float G = cachedG;
    for (int i = 0; i < n; ++i)
    {
        glide(smoothedCutoff, cutoffTarget);
        glide(smoothedResonance, resonanceTarget);

        // The corner only needs a new tan while the cutoff glides.
        if (!std::equal_to<float>()(smoothedCutoff, cornerCutoff))
        {
            cornerCutoff = smoothedCutoff;
            const float fc = warpedCorner(smoothedCutoff);
            const float g = std::tan(pi * fc / (2.0f * sampleRate));
            G = g / (1.0f + g);
        }
        const float k = 4.1f * smoothedResonance;

        const float x = samples[i];
        ladderStep(stages, (x + previous) / 2.0f, G, k);
        const float y = ladderStep(stages, x, G, k);
        previous = x;

        const float w = std::clamp(std::max(40.0f * smoothedResonance, (20000.0f - smoothedCutoff) / 1500.0f),
                                   0.0f, 1.0f);
        samples[i] = x + (y * (1.0f + 0.4f * k) - x) * w;
    }
    std::copy(std::begin(stages), std::end(stages), std::begin(stage));
    cutoff = smoothedCutoff;
    resonance = smoothedResonance;
    previousInput = previous;
    cachedCutoff = cornerCutoff;
    cachedG = G;
}

bool LadderFilter::processSilence(float* samples, int n)
{
    // A resonant ladder with no input settles into a limit cycle hundreds of decibels down;
    // clearing it there is what lets a silent filter cost nothing.
    constexpr float ringOut = 1.0e-20f;
    bool quiet = std::abs(previousInput) <= ringOut;
    for (float s : stage)
        quiet = quiet && std::abs(s) <= ringOut;
    if (!quiet)
    {
        process(samples, n);
        return false;
    }
    std::fill(std::begin(stage), std::end(stage), 0.0f);
    previousInput = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float before = cutoff;
        const float resonanceBefore = resonance;
        glide(cutoff, cutoffTarget);
        glide(resonance, resonanceTarget);
        // A glide that has come to rest stays at rest.
        if (std::equal_to<float>()(before, cutoff) && std::equal_to<float>()(resonanceBefore, resonance))
            break;
    }
    return true;
}
