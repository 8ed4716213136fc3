#include "engine/Phaser.h"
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
    riseCoefficient = 1.0f - std::exp(-1.0f / ((amount * 0.006f + 0.0005f) * sampleRate));
    fallCoefficient = 1.0f - std::exp(-1.0f / ((amount * 0.06f + 0.0008f) * sampleRate));
}

void SweepShaper::setAmount(float newAmount)
{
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
    coefficientSet = false;
}

bool PhaserCore::memoriesAreClear() const
{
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
    for (int i = 0; i < n; ++i)
        targets[i] = pi * std::min(lowestCorner * targets[i], 0.45f * sampleRate) / sampleRate;
    maths.tan(targets, targets, n);
    for (int i = 0; i < n; ++i)
        targets[i] = (targets[i] - 1.0f) / (targets[i] + 1.0f);
}

float PhaserCore::process(float x, float position)
{
    return process(x, targetCoefficient(position), maths.tanh(feedbackDrive()));
}

float PhaserCore::process(float x, float target, float saturatedFeedback)
{
    const float c = glideCoefficient(target);

    float u = x + saturatedFeedback;
    for (int s = 0; s < stages; ++s)
    {
        const float y = c * u + inputMemory[s] - c * outputMemory[s];
        inputMemory[s] = u;
        outputMemory[s] = y;
        u = y;
    }
    feedbackMemory = u;

    if (!std::isfinite(u))
    {
        reset();
        // The faulty sample passes dry, so one bad input never reaches the output as noise.
        return std::isfinite(x) ? x : 0.0f;
    }
    return x + ((x + u) / 2.0f - x) * mix;
}
} // namespace qs
