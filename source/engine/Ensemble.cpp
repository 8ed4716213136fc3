#include "engine/Ensemble.h"
#include "engine/Maths.h"
#include "engine/VectorMaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qs
{
namespace
{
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
    read position into it. The whole samples and the fraction come from the delay, never from the
    read position itself: a float position far along the line would keep only a few bits of the
    fraction, and the last bit of the LFO's sine, which differs between maths libraries, would
    then move the output by far more than a bit. Both parts are exact. */
void locateTaps(TapChunk& taps, int length, float samplesPerMs, int count)
{
    for (int j = 0; j < numTaps; ++j)
        for (int c = 0; c < count; ++c)
        {
            const float delay = samplesPerMs * taps.delayMs[j][c]; // at least a sample
            const int whole = static_cast<int>(delay);
            const float part = delay - static_cast<float>(whole);
            // position - delay = (position - whole - 1) + (1 - part), or position - whole on a sample.
            const bool onSample = !(part > 0.0f);
            const int i0 = taps.position[c] - whole - (onSample ? 0 : 1);
            taps.index[j][c] = i0 < 0 ? i0 + length : i0;
            taps.fraction[j][c] = select(onSample, 0.0f, 1.0f - part);
        }
}

/** Cubic interpolation between the second and third of each tap's four neighbours. */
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

void EnsembleCore::prepare(float newSampleRate, const VectorMaths& newMaths)
{
    maths = newMaths;
    sampleRate = newSampleRate;
    length = static_cast<int>(sampleRate * 0.05f) + 8;
    delay.assign(static_cast<size_t>(1 + length + wrapCopies), 0.0f);
    slowIncrement = 0.6f / sampleRate;
    fastIncrement = 6.0f / sampleRate;
    for (auto* sections : {&firstSections, &secondSections})
        sections->prepare(12000.0f, damping, sampleRate);
    // The sections' memories run on across a prepare; only the line starts afresh.
    writePosition = 0;
    zeroRun = length;
}

void EnsembleCore::reset()
{
    std::fill(delay.begin(), delay.end(), 0.0f);
    writePosition = 0;
    zeroRun = length;
    firstSections.reset();
    secondSections.reset();
}

bool EnsembleCore::memoriesAreClear() const
{
    bool clear = length > 0 && zeroRun >= length;
    for (const auto* sections : {&firstSections, &secondSections})
        for (int channel = 0; channel < 2; ++channel)
            clear = clear && std::abs(sections->ic1.get(static_cast<std::size_t>(channel))) <= 0.0f &&
                    std::abs(sections->ic2.get(static_cast<std::size_t>(channel))) <= 0.0f;
    return clear;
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
            {
                slow[c] = slowAngle[c] + theta;
                fast[c] = fastAngle[c] + theta;
            }
            maths.sin(slow, slow, chunkLength);
            maths.sin(fast, fast, chunkLength);
            for (int c = 0; c < chunkLength; ++c)
                taps.delayMs[j][c] = 4.5f + 1.7f * slow[c] + 0.24f * fast[c];
        }
        for (int c = 0; c < chunkLength; ++c)
            written[c] = 1.2f * input[chunkStart + c];
        maths.tanh(written, written, chunkLength);
        for (int c = 0; c < chunkLength; ++c)
            written[c] /= 1.2f;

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
            alignas(StereoLanes::arch_type::alignment()) float wet[StereoLanes::size];
            second.process(first.process(pairOf(wetLeft[c], wetRight[c]))).store_aligned(wet);
            left[s] = x + (1.2f * wet[0] - x) * m;
            right[s] = x + (1.2f * wet[1] - x) * m;
        }
    }
    firstSections = first;
    secondSections = second;
}

int EnsembleCore::processSilence(const float* input, float* left, float* right, int n, MixSmoother& mix)
{
    // With only zeros in the line and coming in, every tap reads exactly zero, so the output
    // sections see zeros. Their memories are kept however small: the outputs follow without
    // running the line only where the sections are exactly zero, or where silent samples cycle
    // them back onto themselves bit for bit while the mix holds still.
    const bool lineIsClear = length > 0 && zeroRun >= length;
    int period = 0;
    if (lineIsClear && memoriesAreClear())
    {
        period = 1;
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
    }
    else if (lineIsClear && !mix.isSmoothing())
        period = restingCycle(left, right, n, mix.getTargetValue());
    if (period == 0)
    {
        process(input, left, right, n, mix);
        return 0;
    }
    for (int chunkStart = 0; chunkStart < n; chunkStart += mixChunk)
    {
        const int chunkLength = std::min(mixChunk, n - chunkStart);
        mix.getNextValue();
        mix.skip(chunkLength - 1);
    }
    for (int s = 0; s < n; ++s)
        advanceLfos();
    writePosition = (writePosition + n) % length;
    return period;
}

int EnsembleCore::restingCycle(float* left, float* right, int n, float m)
{
    const auto same = [](const StereoSvf& a, const StereoSvf& b) {
        return std::memcmp(&a.ic1, &b.ic1, sizeof a.ic1) == 0 &&
               std::memcmp(&a.ic2, &b.ic2, sizeof a.ic2) == 0;
    };
    StereoSvf first[restingPeriod + 1] = {firstSections};
    StereoSvf second[restingPeriod + 1] = {secondSections};
    float outLeft[restingPeriod];
    float outRight[restingPeriod];
    for (int p = 0; p < restingPeriod; ++p)
    {
        first[p + 1] = first[p];
        second[p + 1] = second[p];
        alignas(StereoLanes::arch_type::alignment()) float wet[StereoLanes::size];
        second[p + 1].process(first[p + 1].process(pairOf(0.0f, 0.0f))).store_aligned(wet);
        // As process() mixes a zero input with the wet signal.
        outLeft[p] = 0.0f + (1.2f * wet[0] - 0.0f) * m;
        outRight[p] = 0.0f + (1.2f * wet[1] - 0.0f) * m;
        if (same(first[p + 1], firstSections) && same(second[p + 1], secondSections))
        {
            const int period = p + 1;
            fillRepeating(left, outLeft, period, n);
            fillRepeating(right, outRight, period, n);
            firstSections = first[n % period];
            secondSections = second[n % period];
            return period;
        }
    }
    return 0;
}
} // namespace qs
