#pragma once

#include "engine/Rest.h"
#include "engine/VectorMaths.h"

namespace qs
{
/** Four-pole low-pass ladder with tanh-limited resonance, run at twice the sample rate. */
class LadderFilter
{
public:
    /** Stores the rate and the maths, clears the stages and restarts the glides from the open setting. */
    void prepare(double newSampleRate, const VectorMaths& newMaths = VectorMaths::chosen());

    /** Clears the stages and the previous input; the glides stay where they are. */
    void reset();

    /** Once per block, from "cutoff" (Hz) and "resonance" (0 to 1). */
    void setTargets(float cutoffHz, float newResonance)
    {
        cutoffTarget = cutoffHz;
        resonanceTarget = newResonance;
    }

    /** In place over n samples whose input rests as in says. Where it is exact zero and the
        memories have come to rest (all zero, or cycling through restingPeriod samples or fewer, bit
        for bit, while the glides rest), the block is written without running the ladder. Returns
        how the output rests. */
    Rest process(float* samples, int n, Rest in = Rest::moving());

    float getCutoff() const { return cutoff; }
    float getResonance() const { return resonance; }
    float getSampleRate() const { return sampleRate; }

    /** The warped, limited corner at the doubled rate for a smoothed cutoff. */
    float warpedCorner(float smoothedCutoff) const;

    /** True while the stages and the previous input are exactly zero. */
    bool memoriesAreClear() const;

private:
    /** The ladder run over every sample. */
    void run(float* samples, int n);
    /** process() of exact silence. */
    Rest processSilence(float* samples, int n);
    /** One step at the doubled rate through the four stages. */
    inline float ladderStep(float* stages, float u, float G, float k) const;
    /** The stage coefficient G at the doubled rate for a smoothed cutoff. */
    float stageGain(float smoothedCutoff) const;
    /** stageGain() of a run of cutoffs. */
    void stageGains(const float* cutoffs, float* gains, int n) const;
    /** How far the output is the filtered signal rather than the input, 0 to 1. */
    static inline float wetAmount(float smoothedCutoff, float smoothedResonance);
    /** The output for input x and the ladder's y: the wet signal, lifted against the resonance's
        loss, mixed in by w. Silent samples take it with x zero, as the block does. */
    static float output(float x, float y, float k, float w) { return x + (y * (1.0f + 0.4f * k) - x) * w; }
    /** True when one more sample's glides would leave both settings as they are. */
    bool glidesAtRest() const;
    /** One sample's glide of a setting towards its target. */
    static void glide(float& value, float target) { value += (target - value) * 0.004f; }

    VectorMaths maths;
    float sampleRate = 48000.0f;
    float stage[4]{};
    float previousInput = 0.0f;
    float cutoff = 20000.0f;
    float cutoffTarget = 20000.0f;
    float resonance = 0.0f;
    float resonanceTarget = 0.0f;
    float cachedCutoff = -1.0f; // the cutoff that cachedG belongs to
    float cachedG = 0.0f;
};
} // namespace qs
