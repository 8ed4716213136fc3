#pragma once

#include "engine/Lanes.h"
#include "engine/Maths.h"

#include <algorithm>
#include <cmath>

namespace qs
{
/** Prewarped gain of a trapezoidal section; corners are held below 0.45 × the rate. */
inline float sectionGain(float cornerHz, float sampleRate)
{
    return std::tan(pi * std::min(cornerHz, 0.45f * sampleRate) / sampleRate);
}

/** One-pole low-pass in trapezoidal (zero-delay) form; x minus its output is the matching high-pass.
    Sample is a float, or lanes of floats when several voices run side by side. */
template <typename Sample> struct OnePoleSection
{
    Sample state{};
    float G = 0.0f;

    void prepare(float cornerHz, float sampleRate)
    {
        const float g = sectionGain(cornerHz, sampleRate);
        G = g / (1.0f + g);
    }

    void reset() { state = Sample{}; }

    QS_LANE_INLINE Sample process(Sample x)
    {
        const Sample v = (x - state) * G;
        const Sample y = v + state;
        state = y + v;
        return y;
    }
};

/** Two-pole state-variable low-pass in trapezoidal form; damping k = 1/Q. */
template <typename Sample> struct SvfSection
{
    Sample ic1{};
    Sample ic2{};
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;

    void prepare(float cornerHz, float damping, float sampleRate)
    {
        const float g = sectionGain(cornerHz, sampleRate);
        a1 = 1.0f / (1.0f + g * (g + damping));
        a2 = g * a1;
        a3 = g * a2;
    }

    void reset()
    {
        ic1 = Sample{};
        ic2 = Sample{};
    }

    QS_LANE_INLINE Sample process(Sample x)
    {
        const Sample t = x - ic2;
        const Sample b = a1 * ic1 + a2 * t;
        const Sample l = ic2 + a2 * ic1 + a3 * t;
        ic1 = 2.0f * b - ic1;
        ic2 = 2.0f * l - ic2;
        return l;
    }
};

using OnePoleLowpass = OnePoleSection<float>;
using SvfLowpass = SvfSection<float>;
} // namespace qs
