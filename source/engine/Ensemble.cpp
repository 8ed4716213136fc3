#include "engine/Ensemble.h"
#include "engine/Denormals.h"
#include "engine/Maths.h"
#include "engine/VectorMaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qs
{
namespace
{
constexpr int numTaps = Ensemble::numTaps;
/** The mix ramps in and out over this long. */
constexpr double mixRampSeconds = 0.15;

using Chunk = Ensemble::Chunk;
using Quad = Ensemble::Quad;

/** Where each tap reads: the longest delay is far shorter than the line, so one wrap brings the
    read position into it. The whole samples and the fraction come from the delay, never from the
    read position itself: a float position far along the line would keep only a few bits of the
    fraction, and the last bit of the LFO's sine, which differs between maths libraries, would
    then move the output by far more than a bit. Both parts are exact. */
void locateTaps(Chunk& taps, int length, float samplesPerMs, int count)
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
void interpolateTaps(Chunk& taps, int count)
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
    sections.prepare(12000.0f, damping, sampleRate);
    // The sections' memories run on across a prepare; only the line starts afresh.
    writePosition = 0;
    zeroRun = length;
}

void Ensemble::reset()
{
    std::fill(delay.begin(), delay.end(), 0.0f);
    writePosition = 0;
    zeroRun = length;
    sections.reset();
}

bool Ensemble::memoriesAreClear() const
{
    bool clear = length > 0 && zeroRun >= length;
    for (std::size_t lane = 0; lane < Quad::size; ++lane)
        clear = clear && isExactZero(sections.ic1.get(lane)) && isExactZero(sections.ic2.get(lane));
    return clear;
}

Ensemble::Quad Ensemble::stepInOrder(QuadSvf& cascade, float leftSample, float rightSample)
{
    alignas(Quad::arch_type::alignment())
        const float input[Quad::size] = {leftSample, rightSample, 0.0f, 0.0f};
    const Quad first = stepWhere(cascade, firstLanes(), Quad::load_aligned(input));
    return stepWhere(cascade, !firstLanes(), firstOutputs(first));
}

Rest Ensemble::process(const float* input, float* left, float* right, int n, Rest in)
{
    Rest out = Rest::moving();
    if (in.isZero())
        out = processSilence(input, left, right, n);
    else
        run(input, left, right, n);
    finishBlock();
    return out;
}

void Ensemble::finishBlock()
{
    if constexpr (!flushesDenormals)
        for (Quad* memory : {&sections.ic1, &sections.ic2})
        {
            alignas(Quad::arch_type::alignment()) float lanes[Quad::size];
            memory->store_aligned(lanes);
            for (float& lane : lanes)
                clearDenormal(lane);
            *memory = Quad::load_aligned(lanes);
        }
}

void Ensemble::locate(Chunk& taps, int count)
{
    taps.count = count;
    taps.mix = mix.getNextValue();
    mix.skip(count - 1);

    // The calls come first, each in a loop of its own; then the locations, in loops that run in
    // vector lanes.
    float slowAngle[mixChunk];
    float fastAngle[mixChunk];
    for (int c = 0; c < count; ++c)
    {
        slowAngle[c] = twoPi * slowPhase;
        fastAngle[c] = twoPi * fastPhase;
        advanceLfos();
    }
    for (int j = 0; j < numTaps; ++j)
    {
        const float theta = twoPi * static_cast<float>(j) / 3.0f;
        float slow[mixChunk];
        float fast[mixChunk];
        for (int c = 0; c < count; ++c)
        {
            slow[c] = slowAngle[c] + theta;
            fast[c] = fastAngle[c] + theta;
        }
        maths.sin(slow, slow, count);
        maths.sin(fast, fast, count);
        for (int c = 0; c < count; ++c)
            taps.delayMs[j][c] = 4.5f + 1.7f * slow[c] + 0.24f * fast[c];
    }
    for (int c = 0; c < count; ++c)
    {
        taps.position[c] = writePosition;
        if (++writePosition == length)
            writePosition = 0;
    }
    locateTaps(taps, length, sampleRate * 0.001f, count);
}

void Ensemble::read(Chunk& taps, const float* input)
{
    const int count = taps.count;
    const float* line = delay.data();
    float written[mixChunk]{};
    for (int c = 0; c < count; ++c)
        written[c] = 1.2f * input[c];
    maths.tanh(written, written, count);
    for (int c = 0; c < count; ++c)
        written[c] /= 1.2f;

    // Each sample is written before its taps read, as the line runs one sample at a time.
    for (int c = 0; c < count; ++c)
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
    interpolateTaps(taps, count);
    for (int c = 0; c < count; ++c)
    {
        taps.wet[c][0] = 0.66f * taps.value[0][c] + 0.34f * taps.value[1][c];
        taps.wet[c][1] = 0.34f * taps.value[1][c] + 0.66f * taps.value[2][c];
        taps.wet[c][2] = 0.0f;
        taps.wet[c][3] = 0.0f;
    }
}

void Ensemble::run(const float* input, float* left, float* right, int n)
{
    if (length == 0 || n < 1)
        return;
    Cascade cascade = getCascade();
    for (int chunkStart = 0; chunkStart < n; chunkStart += mixChunk)
    {
        Chunk taps;
        locate(taps, std::min(mixChunk, n - chunkStart));
        read(taps, input + chunkStart);
        // Each step gives the sample before's outputs.
        int c = 0;
        if (chunkStart == 0)
            stepFirst(cascade, taps, c++, input[0]);
        for (; c < taps.count; ++c)
        {
            const int s = chunkStart + c;
            step(cascade, taps, c, input[s], left[s - 1], right[s - 1]);
        }
    }
    stepLast(cascade, left[n - 1], right[n - 1]);
    setCascade(cascade);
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
        float* const outs[2] = {left, right};
        rest = restingCycle(
            sections, outs, n,
            [m](QuadSvf& cascade, float(&out)[2])
            {
                alignas(Quad::arch_type::alignment()) float wet[Quad::size];
                stepInOrder(cascade, 0.0f, 0.0f).store_aligned(wet);
                out[0] = mixed(0.0f, wet[2], m);
                out[1] = mixed(0.0f, wet[3], m);
            },
            [](const QuadSvf& a, const QuadSvf& b) {
                return std::memcmp(&a.ic1, &b.ic1, sizeof a.ic1) == 0 &&
                       std::memcmp(&a.ic2, &b.ic2, sizeof a.ic2) == 0;
            });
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
