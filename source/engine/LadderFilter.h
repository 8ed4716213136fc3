#pragma once

#include "engine/Rest.h"
#include "engine/VectorMaths.h"

#include <algorithm>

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

    /** Samples worked out ahead of a run of them. */
    static constexpr int chunk = 64;

    /** The glides and the stage coefficients of a run of up to chunk samples, worked out ahead of
        them so that the corners' tangents go through vector lanes. */
    struct Glides
    {
        float cutoffs[chunk];
        float resonances[chunk];
        float gains[chunk];
    };

    /** What one sample hands the next. A loop steps a local copy, which stays in registers where
        the members would go through memory after every sample written. */
    struct Memories
    {
        float stages[4];
        float previousInput;
    };

    /** Moves the glides on by count samples, 1 to chunk, and works out their settings. */
    void glideAhead(Glides& glides, int count);
    Memories getMemories() const { return {{stage[0], stage[1], stage[2], stage[3]}, previousInput}; }
    void setMemories(const Memories& memories);

    /** Sample i of a run that glideAhead() worked out: x in, the output out. */
    QS_STEP_INLINE float step(Memories& memories, const Glides& glides, int i, float x) const
    {
        const float k = 4.1f * glides.resonances[i];
        const float G = glides.gains[i];
        ladderStep(memories.stages, (x + memories.previousInput) / 2.0f, G, k);
        const float y = ladderStep(memories.stages, x, G, k);
        memories.previousInput = x;
        return output(x, y, k, wetAmount(glides.cutoffs[i], glides.resonances[i]));
    }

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
    QS_STEP_INLINE float ladderStep(float* stages, float u, float G, float k) const
    {
        float a = u;
        // Without feedback the estimate is multiplied by zero: skipping it changes no sample.
        if (k > 0.0f || k < 0.0f)
        {
            const float G2 = G * G;
            const float G3 = G2 * G;
            const float G4 = G3 * G;
            const float e =
                (G4 * u + (1.0f - G) * (G3 * stages[0] + G2 * stages[1] + G * stages[2] + stages[3])) /
                (1.0f + k * G4);
            a = u - k * maths.tanh(e);
        }
        for (int i = 0; i < 4; ++i)
        {
            float& s = stages[i];
            const float v = (a - s) * G;
            const float y = v + s;
            s = y + v;
            a = y;
        }
        return a;
    }
    /** The stage coefficient G at the doubled rate for a smoothed cutoff. */
    float stageGain(float smoothedCutoff) const;
    /** stageGain() of a run of cutoffs. */
    void stageGains(const float* cutoffs, float* gains, int n) const;
    /** How far the output is the filtered signal rather than the input, 0 to 1. */
    QS_STEP_INLINE static float wetAmount(float smoothedCutoff, float smoothedResonance)
    {
        return std::clamp(std::max(40.0f * smoothedResonance, (20000.0f - smoothedCutoff) / 1500.0f), 0.0f,
                          1.0f);
    }
    /** The output for input x and the ladder's y: the wet signal, lifted against the resonance's
        loss, mixed in by w. Silent samples take it with x zero, as the block does. */
    QS_STEP_INLINE static float output(float x, float y, float k, float w)
    {
        return x + (y * (1.0f + 0.4f * k) - x) * w;
    }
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
