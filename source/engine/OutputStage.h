#pragma once

#include "engine/Ramp.h"
#include "engine/Rest.h"
#include "engine/VectorMaths.h"

namespace qs
{
/** The output stage: the volume's gain, ramped, into a tanh saturator on each channel. */
class OutputStage
{
public:
    /** Stores the maths and sets the gain ramp's length; the gain runs on. */
    void prepare(double sampleRate, const VectorMaths& newMaths = VectorMaths::chosen());

    /** Once per block, from "volume" (0 to 1): the gain ramps to it, squared. */
    void setVolume(float volume);

    /** Both channels in place over n samples resting as in says; returns how the outputs rest.
        The stage has no memory, so while the gain holds still a resting input gives a resting
        output, worked out for one cycle. */
    Rest process(float* left, float* right, int n, Rest in);

    /** One sample's gain on both channels, before the saturators, which then take a run of
        samples at once through saturate(). */
    QS_STEP_INLINE void stepGain(float& left, float& right)
    {
        const float g = gain.getNextValue();
        left *= g;
        right *= g;
    }
    /** The saturators, over n samples of both channels in place. */
    void saturate(float* left, float* right, int n) const
    {
        maths.tanh(left, left, n);
        maths.tanh(right, right, n);
    }

private:
    VectorMaths maths;
    LinearRamp gain;
};
} // namespace qs
