/*
 * Sweeps two chains of all-pass sections in opposite directions and blends them with the dry
 * signal. Each sample moves one triangle LFO, whose two mirrored values are slewed per channel,
 * bent into a position and turned into a coefficient. Blocks run in chunks: the sweep and mix move
 * first, the curves follow in array calls, and the chains step last, one sample at a time, because
 * their feedback needs the previous output. While the mix rests out, only the sweep moves.
 */
#include "engine/Phaser.h"
#include "engine/Denormals.h"
#include "engine/Maths.h"
#include "engine/Rest.h"
#include "engine/VectorMaths.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qs
{
void PhaserLfo::setRate(float hz)
{
    // The increment is fixed at the current sample rate and prepare() leaves it alone, so a new
    // rate needs another setRate(). The upper limit keeps it far below 1 at audio rates, as the
    // phase wraps by a single subtraction.
    increment = std::clamp(hz, 0.001f, 40.0f) / sampleRate;
}

void SweepShaper::prepare(float newSampleRate, const VectorMaths& newMaths)
{
    maths = newMaths;
    sampleRate = newSampleRate;
    reset();
    computeCoefficients();
}

void SweepShaper::computeCoefficients()
{
    // The time constants are in seconds: amount 0.7 rises in 4.7 ms and falls in 42.8 ms.
    riseCoefficient = 1.0f - std::exp(-1.0f / ((amount * 0.006f + 0.0005f) * sampleRate));
    fallCoefficient = 1.0f - std::exp(-1.0f / ((amount * 0.06f + 0.0008f) * sampleRate));
}

void SweepShaper::setAmount(float newAmount)
{
    // The amount starts at -1, so a first value from 0 to 1 gets through, even 0; repeats skip the
    // exponentials.
    if (std::abs(newAmount - amount) > 1.0e-4f)
    {
        amount = std::clamp(newAmount, 0.0f, 1.0f);
        computeCoefficients();
    }
}

float SweepShaper::shape() const
{
    float position = 0.0f;
    shape(&state, &position, 1);
    return position;
}

void SweepShaper::shape(const float* states, float* positions, int n) const
{
    for (int i = 0; i < n; ++i)
        positions[i] = 1.0f - states[i];
    maths.power(positions, 1.0f + 2.2f * amount, positions, n);
    // The ends 0 and 1 stay put and the middle is lifted: state 0.5 at amount 0.7 gives 1 -
    // 0.5^2.54 = 0.83, blended to about 0.73. The states are read again here, hence the separate
    // arrays.
    for (int i = 0; i < n; ++i)
        positions[i] = states[i] + (1.0f - positions[i] - states[i]) * amount;
}

void PhaserCore::prepare(float newSampleRate, const VectorMaths& newMaths)
{
    maths = newMaths;
    sampleRate = newSampleRate;
    reset();
}

void PhaserCore::reset()
{
    std::fill(std::begin(inputMemory), std::end(inputMemory), 0.0f);
    std::fill(std::begin(outputMemory), std::end(outputMemory), 0.0f);
    feedbackMemory = 0.0f;
    coefficient = -1.0f;
    // With the flag down, the next glide starts at its target instead of sweeping up from -1.
    coefficientSet = false;
}

void PhaserCore::clearDenormalMemories()
{
    for (int s = 0; s < maxStages; ++s)
    {
        clearDenormal(inputMemory[s]);
        clearDenormal(outputMemory[s]);
    }
    clearDenormal(feedbackMemory);
}

bool PhaserCore::memoriesAreClear() const
{
    // Tests every section, even those the gentle colour skips, since a switch to deep would bring
    // their old values back.
    for (int s = 0; s < maxStages; ++s)
        if (!isExactZero(inputMemory[s]) || !isExactZero(outputMemory[s]))
            return false;
    return isExactZero(feedbackMemory);
}

float PhaserCore::targetCoefficient(float position) const
{
    float target = 0.0f;
    targetCoefficients(&position, &target, 1);
    return target;
}

void PhaserCore::targetCoefficients(const float* positions, float* targets, int n) const
{
    constexpr float lowestCorner = 120.0f;
    constexpr float sweepRatio = 6500.0f / 120.0f;
    for (int i = 0; i < n; ++i)
        targets[i] = std::clamp(positions[i], 0.0f, 1.0f);
    maths.powOf(sweepRatio, targets, targets, n);
    // Position 0.5 gives 120 * sqrt(54.17), about 883 Hz. The cap keeps the tangent's argument
    // below pi / 2, where it would blow up.
    for (int i = 0; i < n; ++i)
        targets[i] = pi * std::min(lowestCorner * targets[i], 0.45f * sampleRate) / sampleRate;
    maths.tan(targets, targets, n);
    // At 44100 Hz, 883 Hz has a tangent of 0.063 and so a coefficient of about -0.88.
    for (int i = 0; i < n; ++i)
        targets[i] = (targets[i] - 1.0f) / (targets[i] + 1.0f);
}

float PhaserCore::process(float x, float position)
{
    return process(x, targetCoefficient(position), maths.tanh(feedbackDrive()));
}

float PhaserCore::faulted(float x)
{
    // A non-finite value would keep circulating through the memories and the feedback, so the
    // chain restarts empty.
    reset();
    // The faulty sample passes dry, so one bad input never reaches the output as noise.
    return std::isfinite(x) ? x : 0.0f;
}

namespace
{
constexpr double mixRampSeconds = 0.15;
constexpr float sweepShaping = 0.7f;
} // namespace

void StereoPhaser::prepare(double sampleRate, const VectorMaths& newMaths)
{
    maths = newMaths;
    const auto rate = static_cast<float>(sampleRate);
    lfo.prepare(rate);
    for (auto* shaper : {&shaperLeft, &shaperRight})
    {
        shaper->prepare(rate, maths);
        shaper->setAmount(sweepShaping);
    }
    left.prepare(rate, maths);
    right.prepare(rate, maths);
    mix.reset(sampleRate, mixRampSeconds);
}

void StereoPhaser::reset()
{
    lfo.reset();
    shaperLeft.reset();
    shaperRight.reset();
    left.reset();
    right.reset();
}

void StereoPhaser::setEnabled(bool on)
{
    enabled = on;
    mix.setTargetValue(on ? 1.0f : 0.0f);
}

void StereoPhaser::sweepAhead(Sweep& sweep, int count)
{
    // First the sweep and the mix, sample by sample; then the sweep's curves and corners in vector
    // lanes.
    float statesLeft[chunk];
    float statesRight[chunk];
    sweep.in = false;
    for (int i = 0; i < count; ++i)
    {
        moveSweep();
        statesLeft[i] = shaperLeft.getState();
        statesRight[i] = shaperRight.getState();
        sweep.mixes[i] = mix.getNextValue();
        sweep.in = sweep.in || sweep.mixes[i] > mixThreshold;
    }
    // The sweep and mix have already moved for these samples, so leaving early loses no time. The
    // targets stay unwritten; callers must check sweep.in first.
    if (!sweep.in)
        return;
    shaperLeft.shape(statesLeft, sweep.targetsLeft, count);
    shaperRight.shape(statesRight, sweep.targetsRight, count);
    left.targetCoefficients(sweep.targetsLeft, sweep.targetsLeft, count);
    right.targetCoefficients(sweep.targetsRight, sweep.targetsRight, count);
}

void StereoPhaser::finishBlock(int n, bool chainsRan)
{
    // Switching off zeroes the display at once, though the mix is still fading.
    display = enabled && n > 0 ? shaperLeft.shape() : 0.0f;
    if (!chainsRan)
        return;
    left.clearDenormalMemories();
    right.clearDenormalMemories();
}

Rest StereoPhaser::process(float* leftSamples, float* rightSamples, int n, Rest in)
{
    // Out of the mix, the samples pass dry and only the sweep moves, in a loop of its own, as
    // this is what every idle block runs.
    if (isOut())
    {
        moveSweepBy(n);
        finishBlock(n, false);
        return in;
    }

    // With exact silence arriving and every chain memory exactly zero, the chains map zeros onto
    // zeros: only their coefficients move.
    const bool chainsIdle = in.isZero() && left.memoriesAreClear() && right.memoriesAreClear();
    bool changed = false;
    for (int start = 0; start < n; start += chunk)
    {
        // A block of 150 samples runs as 64, 64 and 22.
        const int count = std::min(chunk, n - start);
        Sweep sweep;
        sweepAhead(sweep, count);
        if (!sweep.in)
            continue;
        float* l = leftSamples + start;
        float* r = rightSamples + start;
        // The mix can cross the threshold inside a chunk, so both branches test it per sample; the
        // silent one then glides the coefficients on just the samples step() would.
        for (int i = 0; i < count; ++i)
        {
            if (!chainsIdle)
                step(sweep, i, l[i], r[i]);
            else if (sweep.mixes[i] > mixThreshold)
            {
                left.processSilence(sweep.targetsLeft[i]);
                right.processSilence(sweep.targetsRight[i]);
            }
        }
        // Stays false if every chunk was out or the chains idled, so the input's rest still
        // describes the untouched samples.
        changed = changed || !chainsIdle;
    }
    finishBlock(n, true);
    return changed ? Rest::moving() : in;
}
} // namespace qs
