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
constexpr int chunkSize = Ensemble::mixChunk;
/** The mix ramps in and out over this long. */
constexpr double mixRampSeconds = 0.15;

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

void Ensemble::prepare(double newSampleRate, const VectorMaths& newMaths)
{
    maths = newMaths;
    sampleRate = static_cast<float>(newSampleRate);
    mix.reset(newSampleRate, mixRampSeconds);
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

void Ensemble::reset()
{
    std::fill(delay.begin(), delay.end(), 0.0f);
    writePosition = 0;
    zeroRun = length;
    firstSections.reset();
    secondSections.reset();
}

bool Ensemble::memoriesAreClear() const
{
    bool clear = length > 0 && zeroRun >= length;
    for (const auto* sections : {&firstSections, &secondSections})
        for (int channel = 0; channel < 2; ++channel)
            clear = clear && std::abs(sections->ic1.get(static_cast<std::size_t>(channel))) <= 0.0f &&
                    std::abs(sections->ic2.get(static_cast<std::size_t>(channel))) <= 0.0f;
    return clear;
}

Rest Ensemble::process(const float* input, float* left, float* right, int n, Rest in)
{
    if (in.isZero())
        return processSilence(input, left, right, n);
    run(input, left, right, n);
    return Rest::moving();
}

void Ensemble::run(const float* input, float* left, float* right, int n)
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

Rest Ensemble::processSilence(const float* input, float* left, float* right, int n)
{
    // With only zeros in the line and coming in, every tap reads exactly zero, so the output
    // sections see zeros. Their memories are kept however small: the outputs follow without
    // running the line only where the sections are exactly zero, or where silent samples cycle
    // them back onto themselves bit for bit while the mix holds still.
    const bool lineIsClear = length > 0 && zeroRun >= length;
    Rest rest = Rest::moving();
    if (lineIsClear && memoriesAreClear())
    {
        rest = Rest::zero();
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
    }
    else if (lineIsClear && !mix.isSmoothing())
    {
        const float m = mix.getTargetValue();
        struct Memories
        {
            StereoSvf first, second;
        } memories{firstSections, secondSections};
        float* const outs[2] = {left, right};
        rest = restingCycle(
            memories, outs, n,
            [m](Memories& sections, float(&out)[2])
            {
                alignas(StereoLanes::arch_type::alignment()) float wet[StereoLanes::size];
                sections.second.process(sections.first.process(pairOf(0.0f, 0.0f))).store_aligned(wet);
                // As run() mixes a zero input with the wet signal.
                out[0] = 0.0f + (1.2f * wet[0] - 0.0f) * m;
                out[1] = 0.0f + (1.2f * wet[1] - 0.0f) * m;
            },
            [](const Memories& a, const Memories& b)
            {
                const auto same = [](const StereoSvf& x, const StereoSvf& y) {
                    return std::memcmp(&x.ic1, &y.ic1, sizeof x.ic1) == 0 &&
                           std::memcmp(&x.ic2, &y.ic2, sizeof x.ic2) == 0;
                };
                return same(a.first, b.first) && same(a.second, b.second);
            });
        firstSections = memories.first;
        secondSections = memories.second;
    }
    if (rest.isMoving())
    {
        run(input, left, right, n);
        return rest;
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
    return rest;
}
} // namespace qs
