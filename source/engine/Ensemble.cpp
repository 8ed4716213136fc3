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

using Quad = xsimd::batch<float, xsimd::default_arch>;
/** The lanes of the first sections. */
const xsimd::batch_bool<float, xsimd::default_arch> firstLanes = []
{
    const bool lanes[Quad::size] = {true, true, false, false};
    return xsimd::batch_bool<float, xsimd::default_arch>::load_unaligned(lanes);
}();

/** The first sections' outputs, in lanes 0 and 1, moved to the second sections' lanes. */
Quad firstOutputs(Quad y)
{
    using Indices = xsimd::batch<std::uint32_t, xsimd::default_arch>;
    return xsimd::swizzle(y, xsimd::batch_constant<Indices, 0, 1, 0, 1>{});
}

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

template <typename Mask> Ensemble::Quad Ensemble::stepWhere(QuadSvf& cascade, Mask lanes, Quad x)
{
    const Quad ic1 = cascade.ic1;
    const Quad ic2 = cascade.ic2;
    const Quad y = cascade.process(x);
    cascade.ic1 = xsimd::select(lanes, cascade.ic1, ic1);
    cascade.ic2 = xsimd::select(lanes, cascade.ic2, ic2);
    return y;
}

Ensemble::Quad Ensemble::stepInOrder(QuadSvf& cascade, float leftSample, float rightSample)
{
    alignas(Quad::arch_type::alignment())
        const float input[Quad::size] = {leftSample, rightSample, 0.0f, 0.0f};
    const Quad first = stepWhere(cascade, firstLanes, Quad::load_aligned(input));
    return stepWhere(cascade, !firstLanes, firstOutputs(first));
}

Rest Ensemble::process(const float* input, float* left, float* right, int n, Rest in)
{
    Rest out = Rest::moving();
    if (in.isZero())
        out = processSilence(input, left, right, n);
    else
        run(input, left, right, n);
    if constexpr (!flushesDenormals)
        for (Quad* memory : {&sections.ic1, &sections.ic2})
        {
            alignas(Quad::arch_type::alignment()) float lanes[Quad::size];
            memory->store_aligned(lanes);
            for (float& lane : lanes)
                clearDenormal(lane);
            *memory = Quad::load_aligned(lanes);
        }
    return out;
}

void Ensemble::run(const float* input, float* left, float* right, int n)
{
    if (length == 0)
        return;
    const float* line = delay.data();
    const float samplesPerMs = sampleRate * 0.001f;
    // A local copy: the outputs and the line cannot alias it, so it stays in registers.
    QuadSvf cascade = sections;
    Quad previous(0.0f); // the latest step's outputs
    float previousMix = 0.0f;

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

        // The taps' mixes for the first sections' lanes; the second sections' lanes take the first
        // sections' outputs of the step before.
        alignas(Quad::arch_type::alignment()) float wet[mixChunk][Quad::size]{};
        for (int c = 0; c < chunkLength; ++c)
        {
            wet[c][0] = 0.66f * taps.value[0][c] + 0.34f * taps.value[1][c];
            wet[c][1] = 0.34f * taps.value[1][c] + 0.66f * taps.value[2][c];
        }
        alignas(Quad::arch_type::alignment()) float steps[mixChunk][Quad::size];
        for (int c = 0; c < chunkLength; ++c)
        {
            const Quad x = xsimd::select(firstLanes, Quad::load_aligned(wet[c]), firstOutputs(previous));
            // The block's first sample has no first output behind it for the second sections.
            previous = chunkStart + c == 0 ? stepWhere(cascade, firstLanes, x) : cascade.process(x);
            previous.store_aligned(steps[c]);
        }

        // Each step's lanes 2 and 3 hold the sample before's outputs: the previous chunk's last
        // sample, with its mix, and then this chunk's own.
        const auto mixOut = [&](int s, const float* outputs, float mixOfSample)
        {
            const float x = input[s];
            left[s] = mixed(x, outputs[2], mixOfSample);
            right[s] = mixed(x, outputs[3], mixOfSample);
        };
        if (chunkStart > 0)
            mixOut(chunkStart - 1, steps[0], previousMix);
        for (int c = 1; c < chunkLength; ++c)
            mixOut(chunkStart + c - 1, steps[c], m);
        previousMix = m;
        if (chunkStart + chunkLength == n)
        {
            // The second sections catch up with the block's last sample.
            alignas(Quad::arch_type::alignment()) float last[Quad::size];
            stepWhere(cascade, !firstLanes, firstOutputs(previous)).store_aligned(last);
            mixOut(n - 1, last, m);
        }
    }
    sections = cascade;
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
