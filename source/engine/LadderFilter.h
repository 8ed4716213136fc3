#pragma once

/** Four-pole low-pass ladder with tanh-limited resonance, run at twice the sample rate. */
class LadderFilter
{
public:
    /** Stores the rate, clears the stages and restarts the glides from the open setting. */
    void prepare(float newSampleRate);

    /** Once per block, from "cutoff" (Hz) and "resonance" (0 to 1). */
    void setTargets(float cutoffHz, float newResonance)
    {
        cutoffTarget = cutoffHz;
        resonanceTarget = newResonance;
    }

    /** In place over n samples. */
    void process(float* samples, int n);

    /** The same over n samples known to be exactly zero: once the ladder has rung out, only the
        glides move, since zero in with zero memories gives exactly zero out. Returns true when the
        output is that exact silence. */
    bool processSilence(float* samples, int n);

    float getCutoff() const { return cutoff; }
    float getResonance() const { return resonance; }
    float getSampleRate() const { return sampleRate; }

    /** The warped, limited corner at the doubled rate for a smoothed cutoff. */
    float warpedCorner(float smoothedCutoff) const;

    bool stagesAreClear() const;

private:
    /** One step at the doubled rate through the four stages. */
    static float ladderStep(float (&stage)[4], float u, float G, float k);
    /** One sample's glide of a setting towards its target. */
    static void glide(float& value, float target) { value += (target - value) * 0.004f; }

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
