/*
 * Scales two channels by a ramped gain and saturates them through tanh, in place. A block at rest
 * under a still gain is worked out for one cycle and repeated; otherwise the gain steps sample by
 * sample before the saturators run. Until prepare() gives the ramp a length, volume changes jump.
 */
#include "engine/OutputStage.h"

#include <algorithm>

namespace qs
{
namespace
{
/** The gain is this times "volume" squared. */
constexpr float gainAtFullVolume = 1.6f;
constexpr double gainRampSeconds = 0.05;
} // namespace

void OutputStage::prepare(double sampleRate, const VectorMaths& newMaths)
{
    maths = newMaths;
    gain.reset(sampleRate, gainRampSeconds);
}

void OutputStage::setVolume(float volume)
{
    // Volume 0.5 gives 1.6 * 0.25 = 0.4.
    gain.setTargetValue(gainAtFullVolume * volume * volume);
}

Rest OutputStage::process(float* left, float* right, int n, Rest in)
{
    if (n < 1)
        return in;
    if (!in.isMoving() && !gain.isSmoothing())
    {
        // tanh of a zero is that zero: silence stands as it came.
        if (in.isZero())
            return in;
        const int period = std::min(in.getPeriod(), n);
        const float g = gain.getTargetValue();
        for (int i = 0; i < period; ++i)
        {
            left[i] *= g;
            right[i] *= g;
        }
        maths.tanh(left, left, period);
        maths.tanh(right, right, period);
        fillRepeating(left, left, period, n);
        fillRepeating(right, right, period, n);
        // At volume 0 the gain is 0, so a resting cycle of finite nonzero samples becomes zeros
        // here.
        const bool zeros =
            std::all_of(left, left + period, isExactZero) && std::all_of(right, right + period, isExactZero);
        return zeros ? Rest::zero() : in;
    }

    for (int i = 0; i < n; ++i)
        stepGain(left[i], right[i]);
    saturate(left, right, n);
    return Rest::moving();
}
} // namespace qs
