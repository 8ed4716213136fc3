#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace qs
{
/** A value that moves to each new target in equal steps over a fixed number of samples: the
    mixes and the output gain, which must never jump. */
class LinearRamp
{
public:
    /** The ramp takes floor(seconds × rate) samples; a ramp under way ends at its target. */
    void reset(double sampleRate, double seconds)
    {
        steps = static_cast<int>(std::floor(seconds * sampleRate));
        setCurrentAndTargetValue(target);
    }

    void setCurrentAndTargetValue(float value)
    {
        target = current = value;
        countdown = 0;
    }

    /** Starts a ramp from the current value; a target within rounding of the last one starts none. */
    void setTargetValue(float value)
    {
        if (nearlyEqual(value, target))
            return;
        if (steps <= 0)
        {
            setCurrentAndTargetValue(value);
            return;
        }
        target = value;
        countdown = steps;
        step = (target - current) / static_cast<float>(countdown);
    }

    /** The value of the next sample; the last step lands on the target exactly. */
    float getNextValue()
    {
        if (!isSmoothing())
            return target;
        --countdown;
        if (isSmoothing())
            current += step;
        else
            current = target;
        return current;
    }

    /** The same as count calls of getNextValue(), in one step. */
    float skip(int count)
    {
        if (count >= countdown)
        {
            setCurrentAndTargetValue(target);
            return target;
        }
        current += step * static_cast<float>(count);
        countdown -= count;
        return current;
    }

    bool isSmoothing() const { return countdown > 0; }
    float getCurrentValue() const { return current; }
    float getTargetValue() const { return target; }

private:
    static bool nearlyEqual(float a, float b)
    {
        if (!(std::isfinite(a) && std::isfinite(b)))
            return std::equal_to<float>()(a, b);
        const float difference = std::abs(a - b);
        return difference <= std::numeric_limits<float>::min() ||
               difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
    }

    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int steps = 0;
};
} // namespace qs
