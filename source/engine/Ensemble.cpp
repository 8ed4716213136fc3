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
/** Each tap's delay: the centre, swung by the slow LFO and the fast one. */
constexpr float centreDelayMs = 4.5f;
constexpr float slowDepthMs = 1.7f;
constexpr float fastDepthMs = 0.24f;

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

/** Cubic interpolation between p1 and p2 at fraction t; p and t are floats or lanes of them. */
template <typename Value> QS_LANE_INLINE Value interpolate(Value p0, Value p1, Value p2, Value p3, Value t)
{
    return p1 + t * (0.5f * (p2 - p0) + t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 +
                                             t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
}

/** Each tap's value from the line: a group of samples' four neighbours are read as rows of lanes
    and turned into one group per neighbour, so the interpolation runs in lanes. */
void interpolateTaps(Chunk& taps, const float* line, int count)
{
    constexpr int width = static_cast<int>(Quad::size);
    const int whole = count - count % width;
    for (int j = 0; j < numTaps; ++j)
    {
        for (int c = 0; c < whole; c += width)
        {
            const Quad r0 = Quad::load_unaligned(line + taps.index[j][c]);
            const Quad r1 = Quad::load_unaligned(line + taps.index[j][c + 1]);
            const Quad r2 = Quad::load_unaligned(line + taps.index[j][c + 2]);
            const Quad r3 = Quad::load_unaligned(line + taps.index[j][c + 3]);
            using Pairs = xsimd::batch<double, Quad::arch_type>;
            const auto pairs = [](Quad x) { return xsimd::bitwise_cast<Pairs>(x); };
            const auto quad = [](Pairs x) { return xsimd::bitwise_cast<Quad>(x); };
            const Quad low01 = xsimd::zip_lo(r0, r1);
            const Quad high01 = xsimd::zip_hi(r0, r1);
            const Quad low23 = xsimd::zip_lo(r2, r3);
            const Quad high23 = xsimd::zip_hi(r2, r3);
            const Quad p0 = quad(xsimd::zip_lo(pairs(low01), pairs(low23)));
            const Quad p1 = quad(xsimd::zip_hi(pairs(low01), pairs(low23)));
            const Quad p2 = quad(xsimd::zip_lo(pairs(high01), pairs(high23)));
            const Quad p3 = quad(xsimd::zip_hi(pairs(high01), pairs(high23)));
            interpolate(p0, p1, p2, p3, Quad::load_unaligned(taps.fraction[j] + c))
                .store_unaligned(taps.value[j] + c);
        }
        for (int c = whole; c < count; ++c)
        {
            const float* p = line + taps.index[j][c];
            taps.value[j][c] = interpolate(p[0], p[1], p[2], p[3], taps.fraction[j][c]);
        }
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
    // A run may go into the line before its taps read where every tap reads three samples back or
    // more, and the line is longer than a run and the longest delay together with room to spare.
    const float samplesPerMs = sampleRate * 0.001f;
    writesRunFirst = samplesPerMs * (centreDelayMs - slowDepthMs - fastDepthMs) >= 3.0f &&
                     static_cast<float>(length) >
                         samplesPerMs * (centreDelayMs + slowDepthMs + fastDepthMs) + mixChunk + 8.0f;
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
    // Every tap's angles, slow then fast, one after another, through one call.
    float angles[2 * numTaps * mixChunk]{};
    for (int j = 0; j < numTaps; ++j)
    {
        const float theta = twoPi * static_cast<float>(j) / 3.0f;
        float* slow = angles + 2 * j * count;
        float* fast = slow + count;
        for (int c = 0; c < count; ++c)
        {
            slow[c] = slowAngle[c] + theta;
            fast[c] = fastAngle[c] + theta;
        }
    }
    maths.sin(angles, angles, 2 * numTaps * count);
    for (int j = 0; j < numTaps; ++j)
    {
        const float* slow = angles + 2 * j * count;
        const float* fast = slow + count;
        for (int c = 0; c < count; ++c)
            taps.delayMs[j][c] = centreDelayMs + slowDepthMs * slow[c] + fastDepthMs * fast[c];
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

    // The line runs one sample at a time, each written before its taps read. Writing the whole
    // run first reads the same values where a tap reads no later than its own sample and no later
    // sample of the run writes where an earlier one reads (writesRunFirst); otherwise each sample
    // is written and read in turn.
    const auto writeSample = [&](int c)
    {
        write(taps.position[c], written[c]);
        zeroRun = std::abs(written[c]) > 0.0f ? 0 : std::min(zeroRun + 1, length);
    };
    if (writesRunFirst)
    {
        for (int c = 0; c < count; ++c)
            writeSample(c);
        interpolateTaps(taps, line, count);
    }
    else
        for (int c = 0; c < count; ++c)
        {
            writeSample(c);
            for (int j = 0; j < numTaps; ++j)
            {
                const float* p = line + taps.index[j][c];
                taps.value[j][c] = interpolate(p[0], p[1], p[2], p[3], taps.fraction[j][c]);
            }
        }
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
