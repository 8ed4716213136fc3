#include "engine/Ensemble.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.28318530717958647692f;
}

void EnsembleCore::prepare(float newSampleRate)
{
    sampleRate = newSampleRate;
    const auto length = static_cast<size_t>(static_cast<int>(sampleRate * 0.05f) + 8);
    delay.assign(length, 0.0f);
    writePosition = 0;
    zeroRun = static_cast<int>(length);
    slowIncrement = 0.6f / sampleRate;
    fastIncrement = 6.0f / sampleRate;
    for (auto* section : {&leftFirst, &leftSecond, &rightFirst, &rightSecond})
        section->prepare(12000.0f, damping, sampleRate);
}

void EnsembleCore::process(const float* input, float* left, float* right, int n, MixSmoother& mix)
{
    const int length = static_cast<int>(delay.size());
    if (length == 0)
        return;
    float* line = delay.data();
    // Tap indices stay within one line length of the line, so a wrap is one add or subtract.
    const auto wrap = [length](int a) { return a < 0 ? a + length : (a >= length ? a - length : a); };
    const float samplesPerMs = sampleRate * 0.001f;
    // Local copies: the outputs and the line cannot alias them, so they stay in registers.
    qs::SvfLowpass firstLeft = leftFirst, secondLeft = leftSecond, firstRight = rightFirst,
                   secondRight = rightSecond;

    for (int chunkStart = 0; chunkStart < n; chunkStart += mixChunk)
    {
        const int chunkLength = std::min(mixChunk, n - chunkStart);
        const float m = mix.getNextValue();
        mix.skip(chunkLength - 1);

        // The calls come first, so the loop that runs the line and the filters keeps its
        // memories in registers.
        float written[mixChunk];
        float delayMs[mixChunk][3];
        for (int s = 0; s < chunkLength; ++s)
        {
            written[s] = std::tanh(1.2f * input[chunkStart + s]) / 1.2f;
            for (int j = 0; j < 3; ++j)
            {
                const float theta = twoPi * static_cast<float>(j) / 3.0f;
                delayMs[s][j] = 4.5f + 1.7f * std::sin(twoPi * slowPhase + theta) +
                                0.24f * std::sin(twoPi * fastPhase + theta);
            }
            advanceLfos();
        }

        for (int c = 0; c < chunkLength; ++c)
        {
            const int s = chunkStart + c;
            const float x = input[s];
            line[writePosition] = written[c];
            zeroRun = std::abs(written[c]) > 0.0f ? 0 : std::min(zeroRun + 1, length);

            float taps[3];
            for (int j = 0; j < 3; ++j)
            {
                float r = static_cast<float>(writePosition) - samplesPerMs * delayMs[c][j];
                while (r < 0.0f)
                    r += static_cast<float>(length);
                const int i = static_cast<int>(r);
                const float t = r - static_cast<float>(i);
                const float p0 = line[wrap(i - 1)];
                const float p1 = line[wrap(i)];
                const float p2 = line[wrap(i + 1)];
                const float p3 = line[wrap(i + 2)];
                taps[j] = p1 + t * (0.5f * (p2 - p0) + t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 +
                                                            t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
            }

            const float wetLeft = secondLeft.process(firstLeft.process(0.66f * taps[0] + 0.34f * taps[1]));
            const float wetRight = secondRight.process(firstRight.process(0.34f * taps[1] + 0.66f * taps[2]));
            left[s] = x + (1.2f * wetLeft - x) * m;
            right[s] = x + (1.2f * wetRight - x) * m;

            if (++writePosition == length)
                writePosition = 0;
        }
    }
    leftFirst = firstLeft;
    leftSecond = secondLeft;
    rightFirst = firstRight;
    rightSecond = secondRight;
}

bool EnsembleCore::processSilence(const float* input, float* left, float* right, int n, MixSmoother& mix)
{
    constexpr float ringOut = 1.0e-20f;
    const int length = static_cast<int>(delay.size());
    bool quiet = length > 0 && zeroRun >= length;
    for (const auto* section : {&leftFirst, &leftSecond, &rightFirst, &rightSecond})
        quiet = quiet && std::abs(section->ic1) <= ringOut && std::abs(section->ic2) <= ringOut;
    if (!quiet)
    {
        process(input, left, right, n, mix);
        return false;
    }
    for (auto* section : {&leftFirst, &leftSecond, &rightFirst, &rightSecond})
        section->reset();

    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    for (int chunkStart = 0; chunkStart < n; chunkStart += mixChunk)
    {
        const int chunkLength = std::min(mixChunk, n - chunkStart);
        mix.getNextValue();
        mix.skip(chunkLength - 1);
    }
    for (int s = 0; s < n; ++s)
        advanceLfos();
    writePosition = (writePosition + n) % length;
    return true;
}
