#include "engine/LadderFilter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

void LadderFilter::prepare(float newSampleRate)
{
    sampleRate = newSampleRate;
    std::fill(std::begin(stage), std::end(stage), 0.0f);
    previousInput = 0.0f;
    cutoff = 20000.0f;
    cutoffTarget = 20000.0f;
    resonance = 0.0f;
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

float LadderFilter::ladderStep(float u, float G, float k)
{
    const float G2 = G * G;
    const float G3 = G2 * G;
    const float G4 = G3 * G;
    const float e = (G4 * u + (1.0f - G) * (G3 * stage[0] + G2 * stage[1] + G * stage[2] + stage[3])) /
                    (1.0f + k * G4);
    float a = u - k * std::tanh(e);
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
    for (int i = 0; i < n; ++i)
    {
        cutoff += (cutoffTarget - cutoff) * 0.004f;
        resonance += (resonanceTarget - resonance) * 0.004f;

        const float fc = warpedCorner(cutoff);
        const float g = std::tan(pi * fc / (2.0f * sampleRate));
        const float G = g / (1.0f + g);
        const float k = 4.1f * resonance;

        const float x = samples[i];
        ladderStep((x + previousInput) / 2.0f, G, k);
        const float y = ladderStep(x, G, k);
        previousInput = x;

        const float w = std::clamp(std::max(40.0f * resonance, (20000.0f - cutoff) / 1500.0f), 0.0f, 1.0f);
        samples[i] = x + (y * (1.0f + 0.4f * k) - x) * w;
    }
}
