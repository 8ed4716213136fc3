#include "engine/Ensemble.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.28318530717958647692f;
constexpr int numTaps = 3;
constexpr int chunkSize = EnsembleCore::mixChunk;

/** One chunk of the three taps, laid out tap by tap so that the loops over samples run in vector lanes. */
struct TapChunk
{
    int position[chunkSize]; // write position of each sample
    float delayMs[numTaps][chunkSize];
    int index[numTaps][chunkSize]; // storage index of the first of the four neighbours
    float fraction[numTaps][chunkSize];
    float neighbours[numTaps][4][chunkSize];
    float value[numTaps][chunkSize];
};

/** Where each tap reads: the longest delay is far shorter than the line, so one wrap brings the
    read position into it. */
QS_WIDE_CLONES
void locateTaps(TapChunk& taps, int length, float samplesPerMs, int count)
{
    const float lineLength = static_cast<float>(length);
    for (int j = 0; j < numTaps; ++j)
        for (int c = 0; c < count; ++c)
        {
            const float r0 = static_cast<float>(taps.position[c]) - samplesPerMs * taps.delayMs[j][c];
            const float r = qs::select(r0 < 0.0f, r0 + lineLength, r0);
            const int i = static_cast<int>(r);
            taps.index[j][c] = i;
            taps.fraction[j][c] = r - static_cast<float>(i);
        }
}

/** Cubic interpolation between the second and third of each tap's four neighbours. */
QS_WIDE_CLONES
void interpolateTaps(TapChunk& taps, int count)
{
    for (int j = 0; j < numTaps; ++j)
    {
        const float* p0 = taps.neighbours[j][0];
        const float* p1 = taps.neighbours[j][1];
        const float* p2 = taps.neighbours[j][2];
        const float* p3 = taps.neighbours[j][3];
        const float* t = taps.fraction[j];
        for (int c = 0; c < count; ++c)
            taps.value[j][c] =
                p1[c] + t[c] * (0.5f * (p2[c] - p0[c]) +
                                t[c] * (p0[c] - 2.5f * p1[c] + 2.0f * p2[c] - 0.5f * p3[c] +
                                        t[c] * (1.5f * (p1[c] - p2[c]) + 0.5f * (p3[c] - p0[c]))));
    }
}
} // namespace

void EnsembleCore::prepare(float newSampleRate)
{
    sampleRate = newSampleRate;
    length = static_cast<int>(sampleRate * 0.05f) + 8;
    delay.assign(static_cast<size_t>(1 + length + wrapCopies), 0.0f);
    writePosition = 0;
    zeroRun = length;
    slowIncrement = 0.6f / sampleRate;
    fastIncrement = 6.0f / sampleRate;
    for (auto* sections : {&firstSections, &secondSections})
        sections->prepare(12000.0f, damping, sampleRate);
}

void EnsembleCore::process(const float* input, float* left, float* right, int n, MixSmoother& mix)
{
    if (length == 0)
        return;
    const float* line = delay.data();
    const float samplesPerMs = sampleRate * 0.001f;
    // Local copies: the outputs and the line cannot alias them, so they stay in registers.
    StereoSvf first = firstSections;
    StereoSvf second = secondSections;

    for (int chunkStart = 0; chunkStart < n; chunkStart += mixChunk)
    {
        const int chunkLength = std::min(mixChunk, n - chunkStart);
        const float m = mix.getNextValue();
        mix.skip(chunkLength - 1);

        // The calls come first, each in a loop of its own; then the line and its taps, in loops
        // that run in vector lanes apart from the writes and reads of the line; then the
        // filters, which keep their memories in registers.
        float written[mixChunk];
        float slowAngle[mixChunk];
        float fastAngle[mixChunk];
        for (int c = 0; c < chunkLength; ++c)
        {
            slowAngle[c] = twoPi * slowPhase;
            fastAngle[c] = twoPi * fastPhase;
            advanceLfos();
        }
        TapChunk taps;
        for (int j = 0; j < numTaps; ++j)
        {
            const float theta = twoPi * static_cast<float>(j) / 3.0f;
            float slow[mixChunk];
            float fast[mixChunk];
            for (int c = 0; c < chunkLength; ++c)
                slow[c] = std::sin(slowAngle[c] + theta);
            for (int c = 0; c < chunkLength; ++c)
                fast[c] = std::sin(fastAngle[c] + theta);
            for (int c = 0; c < chunkLength; ++c)
                taps.delayMs[j][c] = 4.5f + 1.7f * slow[c] + 0.24f * fast[c];
        }
        for (int c = 0; c < chunkLength; ++c)
            written[c] = std::tanh(1.2f * input[chunkStart + c]) / 1.2f;

        for (int c = 0; c < chunkLength; ++c)
        {
            taps.position[c] = writePosition;
            if (++writePosition == length)
                writePosition = 0;
        }
        locateTaps(taps, length, samplesPerMs, chunkLength);

        // Each sample is written before its taps read, as the line runs one sample at a time.
        for (int c = 0; c < chunkLength; ++c)
        {
            write(taps.position[c], written[c]);
            zeroRun = std::abs(written[c]) > 0.0f ? 0 : std::min(zeroRun + 1, length);
            for (int j = 0; j < numTaps; ++j)
            {
                const float* neighbours = line + taps.index[j][c];
                for (int k = 0; k < 4; ++k)
                    taps.neighbours[j][k][c] = neighbours[k];
            }
        }
        interpolateTaps(taps, chunkLength);

        float wetLeft[mixChunk];
        float wetRight[mixChunk];
        for (int c = 0; c < chunkLength; ++c)
        {
            wetLeft[c] = 0.66f * taps.value[0][c] + 0.34f * taps.value[1][c];
            wetRight[c] = 0.34f * taps.value[1][c] + 0.66f * taps.value[2][c];
        }

        for (int c = 0; c < chunkLength; ++c)
        {
            const int s = chunkStart + c;
            const float x = input[s];
            const qs::LanePair wet = second.process(first.process(qs::LanePair{wetLeft[c], wetRight[c]}));
            left[s] = x + (1.2f * wet[0] - x) * m;
            right[s] = x + (1.2f * wet[1] - x) * m;
        }
    }
    firstSections = first;
    secondSections = second;
}

bool EnsembleCore::processSilence(const float* input, float* left, float* right, int n, MixSmoother& mix)
{
    constexpr float ringOut = 1.0e-20f;
    bool quiet = length > 0 && zeroRun >= length;
    for (const auto* sections : {&firstSections, &secondSections})
        for (int channel = 0; channel < 2; ++channel)
            quiet = quiet && std::abs(sections->ic1[channel]) <= ringOut &&
                    std::abs(sections->ic2[channel]) <= ringOut;
    if (!quiet)
    {
        process(input, left, right, n, mix);
        return false;
    }
    for (auto* sections : {&firstSections, &secondSections})
        sections->reset();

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
