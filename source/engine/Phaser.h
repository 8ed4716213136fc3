#pragma once

#include "engine/Ramp.h"
#include "engine/Rest.h"
#include "engine/VectorMaths.h"

#include <cmath>
#include <cstddef>

namespace qs
{
/** Triangle LFO shared by both phaser channels. */
class PhaserLfo
{
public:
    void prepare(float newSampleRate)
    {
        sampleRate = newSampleRate;
        reset();
    }

    void reset() { phase = 0.0f; }

    /** Takes "phaserRate" in hertz, held inside 0.001 to 40 Hz. */
    void setRate(float hz);

    /** The triangle for this sample (0 to 1 and back), then the phase moves on. */
    float process()
    {
        const float d = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return d;
    }

    float getPhase() const { return phase; }
    float getIncrement() const { return increment; }

private:
    float sampleRate = 44100.0f;
    float phase = 0.0f;
    float increment = 0.0f;
};

/** Slews a channel's sweep (fast up, slow down) and bends its curve. */
class SweepShaper
{
public:
    void prepare(float newSampleRate, const VectorMaths& newMaths = VectorMaths::chosen());
    void reset() { state = 0.0f; }
    void setAmount(float newAmount);
    float process(float target) { return advance(target), shape(); }

    /** The slew alone: the shaped position is only computed where something reads it. */
    void advance(float target)
    {
        state += (target - state) * (target > state ? riseCoefficient : fallCoefficient);
    }

    /** The shaped sweep position for the current state. */
    float shape() const;
    /** The shaped sweep positions for a run of states, as shape() gives each; the two arrays
        are apart. */
    void shape(const float* states, float* positions, int n) const;

    float getState() const { return state; }

private:
    void computeCoefficients();

    VectorMaths maths;
    float sampleRate = 44100.0f;
    float state = 0.0f;
    float amount = -1.0f;
    float riseCoefficient = 1.0f;
    float fallCoefficient = 1.0f;
};

/** One channel's chain of first-order all-pass sections with feedback. */
class PhaserCore
{
public:
    static constexpr int maxStages = 12;

    void prepare(float newSampleRate, const VectorMaths& newMaths = VectorMaths::chosen());

    /** Gentle (6 sections, feedback 0.22) or deep (12, 0.62); takes effect at once. */
    void setColour(bool deep)
    {
        stages = deep ? 12 : 6;
        feedback = deep ? 0.62f : 0.22f;
    }

    /** One sample; position 0 to 1 sweeps the corner from 120 Hz to 6500 Hz. */
    float process(float x, float position);
    /** One sample with the target coefficient for its position and the tanh of feedbackDrive()
        worked out beforehand, so that runs of them and both channels' go through vector lanes. */
    QS_STEP_INLINE float process(float x, float target, float saturatedFeedback)
    {
        PhaserCore* const cores[1] = {this};
        float samples[1] = {x};
        processSideBySide(cores, samples, {target}, {saturatedFeedback});
        return samples[0];
    }
    /** process() of one sample on each of several cores with the same number of sections, whose
        chains step side by side, section by section: each chain's arithmetic is what it is alone,
        and the processor overlaps the chains. Each sample becomes its core's output. */
    template <std::size_t count>
    QS_STEP_INLINE static void processSideBySide(PhaserCore* const (&cores)[count], float (&samples)[count],
                                                 const float (&targets)[count],
                                                 const float (&saturatedFeedbacks)[count])
    {
        float c[count];
        float u[count];
        for (std::size_t k = 0; k < count; ++k)
        {
            c[k] = cores[k]->glideCoefficient(targets[k]);
            u[k] = samples[k] + saturatedFeedbacks[k];
        }
        const int stages = cores[0]->stages;
        for (int s = 0; s < stages; ++s)
            for (std::size_t k = 0; k < count; ++k)
            {
                PhaserCore& core = *cores[k];
                const float y = c[k] * u[k] + core.inputMemory[s] - c[k] * core.outputMemory[s];
                core.inputMemory[s] = u[k];
                core.outputMemory[s] = y;
                u[k] = y;
            }
        for (std::size_t k = 0; k < count; ++k)
        {
            cores[k]->feedbackMemory = u[k];
            const float x = samples[k];
            samples[k] = std::isfinite(u[k]) ? x + ((x + u[k]) / 2.0f - x) : cores[k]->faulted(x);
        }
    }
    /** What the feedback saturator takes this sample. */
    QS_STEP_INLINE float feedbackDrive() const { return feedbackMemory * feedback; }

    int getStages() const { return stages; }
    float getFeedback() const { return feedback; }
    float getCoefficient() const { return coefficient; }
    bool hasCoefficient() const { return coefficientSet; }
    bool memoriesAreClear() const;
    /** clearDenormal() of every memory, at the end of a block. */
    void clearDenormalMemories();

    /** One sample of exact silence while memoriesAreClear(): the chain maps zeros onto zeros, so
        only the coefficient moves, exactly as process(0, target, 0) would move it. */
    void processSilence(float target) { glideCoefficient(target); }

    /** The all-pass coefficient for a sweep position, before the glide. */
    float targetCoefficient(float position) const;
    /** targetCoefficient() of a run of positions, which may be the targets' own array. */
    void targetCoefficients(const float* positions, float* targets, int n) const;

    /** Clears the memories and leaves the coefficient unset: only a prepare and a non-finite
        output do this, so a core that merely rests keeps gliding from where it was. */
    void reset();

private:
    /** Clears a chain whose output is not finite; what the faulty sample gives. */
    float faulted(float x);

    QS_STEP_INLINE float glideCoefficient(float target)
    {
        if (!coefficientSet)
        {
            coefficient = target;
            coefficientSet = true;
        }
        coefficient += (target - coefficient) * 0.35f;
        return coefficient;
    }

    VectorMaths maths;
    float sampleRate = 44100.0f;
    int stages = 6;
    float feedback = 0.0f;
    float feedbackMemory = 0.0f;
    float coefficient = -1.0f;
    // Valid all-pass coefficients span (-1, 1), so "unset" needs its own flag rather than a sentinel value.
    bool coefficientSet = false;
    float inputMemory[maxStages]{};
    float outputMemory[maxStages]{};
};

/** The stereo phaser: one LFO sweeps the two channels' chains in opposite directions, and the
    wet signal is mixed in and out with a ramp. */
class StereoPhaser
{
public:
    /** Stores the rate and the maths and clears every memory; the mix runs on. */
    void prepare(double sampleRate, const VectorMaths& newMaths = VectorMaths::chosen());

    /** Restarts the sweep and clears the chains; the mix runs on. */
    void reset();

    /** Once per block, from "phaser": the mix ramps in or out. */
    void setEnabled(bool on);
    /** Once per block, from "phaserRate" in hertz. */
    void setRate(float hz) { lfo.setRate(hz); }
    /** Once per block, from "phaserColor": the deep chains or the gentle ones. */
    void setDeep(bool deep)
    {
        left.setColour(deep);
        right.setColour(deep);
    }

    /** Samples worked out ahead of a run of them. */
    static constexpr int chunk = 64;

    /** The sweep and the mix of a run of up to chunk samples, worked out ahead of them so that
        the sweep's curves and corners go through vector lanes. */
    struct Sweep
    {
        float mixes[chunk];
        float targetsLeft[chunk];
        float targetsRight[chunk];
        bool in; // whether the mix of any of its samples is in
    };

    /** True while the mix rests out: the samples pass dry and only the sweep moves. */
    bool isOut() const { return !mix.isSmoothing() && mix.getCurrentValue() <= mixThreshold; }
    /** Moves the sweep and the mix on by count samples, 1 to chunk, and, where the mix is in,
        works out the chains' coefficients. */
    void sweepAhead(Sweep& sweep, int count);
    /** The sweep alone, for n samples while isOut(). */
    void moveSweepBy(int n)
    {
        for (int i = 0; i < n; ++i)
            moveSweep();
    }

    /** Sample i of a run that sweepAhead() worked out, in place on both channels. */
    QS_STEP_INLINE void step(const Sweep& sweep, int i, float& l, float& r)
    {
        const float m = sweep.mixes[i];
        if (m <= mixThreshold)
            return;
        const auto feedback = maths.tanh(VectorMaths::Pair{left.feedbackDrive(), right.feedbackDrive()});
        float wet[2] = {l, r};
        if (left.getStages() == right.getStages())
        {
            PhaserCore* const cores[2] = {&left, &right};
            PhaserCore::processSideBySide(cores, wet, {sweep.targetsLeft[i], sweep.targetsRight[i]},
                                          {feedback.first, feedback.second});
        }
        else
        {
            wet[0] = left.process(l, sweep.targetsLeft[i], feedback.first);
            wet[1] = right.process(r, sweep.targetsRight[i], feedback.second);
        }
        l = l + m * (wet[0] - l);
        r = r + m * (wet[1] - r);
    }

    /** What a block of n samples must do after its last: the display, and, where the chains ran,
        their memories' denormals. */
    void finishBlock(int n, bool chainsRan);

    /** Both channels in place over n samples resting as in says. The sweep always moves; where
        the mix is out, or exact silence meets chains at rest, the samples pass as they are and
        keep their rest. Returns how the outputs rest. */
    Rest process(float* leftSamples, float* rightSamples, int n, Rest in);

    /** The left sweep's position after the latest block, 0 while the phaser is off. */
    float getDisplay() const { return display; }

    const PhaserCore& getCore(int channel) const { return channel == 0 ? left : right; }
    const PhaserLfo& getLfo() const { return lfo; }

private:
    /** The two channels sweep in opposite directions, between these ends. */
    static constexpr float sweepLow = 0.15f;
    static constexpr float sweepHigh = 0.85f;
    static constexpr float sweepDepth = 0.7f;
    /** A mix at or below this leaves the signal dry and the chains at rest. */
    static constexpr float mixThreshold = 1.0e-4f;

    /** One sample's move of the sweep: every sample makes it, so it stays inline. */
    void moveSweep()
    {
        const float d = lfo.process();
        shaperLeft.advance(sweepLow + sweepDepth * d);
        shaperRight.advance(sweepHigh - sweepDepth * d);
    }

    VectorMaths maths;
    PhaserLfo lfo;
    SweepShaper shaperLeft, shaperRight;
    PhaserCore left, right;
    LinearRamp mix;
    bool enabled = false;
    float display = 0.0f;
};
} // namespace qs
