#pragma once

#include "engine/FilterSections.h"
#include "engine/Lanes.h"

#include "engine/Ramp.h"
#include "engine/Rest.h"
#include "engine/VectorMaths.h"

#include <vector>

namespace qs
{
/** Three modulated delay taps that turn the mono voice mix into the stereo string ensemble, mixed
    in and out with a ramp. */
class Ensemble
{
public:
    /** Resizes and zeroes the delay line and sets the ramp's length; the LFO phases, the low-pass
        memories and the mix run on. */
    void prepare(double newSampleRate, const VectorMaths& newMaths = VectorMaths::chosen());

    /** Zeroes the line and the output sections' memories; the LFO phases and the mix run on. */
    void reset();

    /** Once per block, from "ensemble": the mix ramps to fully wet or to dry. */
    void setEnabled(bool on) { mix.setTargetValue(on ? 1.0f : 0.0f); }

    /** True while the line holds only zeros and the output sections' memories are exactly zero. */
    bool memoriesAreClear() const;

    /** n samples from the mono input, resting as in says, into both outputs, the mix stepping
        every 32 samples. With exact silence coming in, once the line holds only zeros and the
        output sections have come to rest (all zero, or cycling through restingPeriod samples or
        fewer, bit for bit, while the mix holds still), the outputs are written as that cycle and
        only the LFOs, the write position and the mix move on. Returns how the outputs rest. */
    Rest process(const float* input, float* left, float* right, int n, Rest in = Rest::moving());

    const LinearRamp& getMix() const { return mix; }

    int getDelayLength() const { return length; }
    /** The line's storage, with the copies of its ends that spare the taps a wrap. */
    const std::vector<float>& getDelayLine() const { return delay; }
    float getSlowPhase() const { return slowPhase; }
    float getFastPhase() const { return fastPhase; }

    static constexpr int mixChunk = 32;
    static constexpr float damping = 1.6129032f;
    static constexpr int numTaps = 3;

    // Both channels' two output sections share their corner, so they run side by side in the four
    // lanes of the machine's baseline vector: the first sections of left and right, then the
    // second sections. In a block the second sections run a sample behind the first, on the
    // output the first gave the step before, so one step of the vector advances the whole cascade.
    using Quad = xsimd::batch<float, xsimd::default_arch>;
    static_assert(Quad::size == 4, "the baseline vector holds both sections of both channels");
    using QuadSvf = SvfSection<Quad>;

    /** A run of up to mixChunk samples at one mix: its taps are located ahead of its input and
        read once the input is in, laid out tap by tap so that the loops over samples run in
        vector lanes. */
    struct Chunk
    {
        int count;
        float mix;
        int position[mixChunk]; // write position of each sample
        float delayMs[numTaps][mixChunk];
        int index[numTaps][mixChunk]; // storage index of the first of the four neighbours
        float fraction[numTaps][mixChunk];
        float value[numTaps][mixChunk];
        // The taps' mixes for the first sections' lanes of each sample.
        alignas(Quad::arch_type::alignment()) float wet[mixChunk][Quad::size];
    };

    /** Moves the mix, the LFOs and the write position on by count samples, 1 to mixChunk, and
        locates their taps. */
    void locate(Chunk& chunk, int count);
    /** Writes the run's count input samples into the line and reads its taps. */
    void read(Chunk& chunk, const float* input);

    /** What one sample hands the next: the output sections, their latest outputs, whose lanes 2
        and 3 are the wet signal of the sample before, and that sample's input and mix. A loop
        steps a local copy, which stays in registers. */
    struct Cascade
    {
        QuadSvf sections;
        Quad outputs;
        float heldInput;
        float heldMix;
    };
    Cascade getCascade() const { return {sections, Quad(0.0f), 0.0f, 0.0f}; }
    void setCascade(const Cascade& cascade) { sections = cascade.sections; }

    /** A block's first sample, sample c of its run with input x: it has no first output behind it
        for the second sections, and gives no output. */
    QS_STEP_INLINE void stepFirst(Cascade& cascade, const Chunk& chunk, int c, float x) const
    {
        cascade.outputs = stepWhere(cascade.sections, firstLanes(), firstInputs(chunk, c, cascade.outputs));
        hold(cascade, chunk, x);
    }
    /** Sample c of its run with input x: writes the output of the sample before it. */
    QS_STEP_INLINE void step(Cascade& cascade, const Chunk& chunk, int c, float x, float& left,
                             float& right) const
    {
        cascade.outputs = cascade.sections.process(firstInputs(chunk, c, cascade.outputs));
        heldOutputs(cascade, left, right);
        hold(cascade, chunk, x);
    }
    /** After a block's last step: the second sections catch up with its last sample. */
    QS_STEP_INLINE void stepLast(Cascade& cascade, float& left, float& right) const
    {
        cascade.outputs = stepWhere(cascade.sections, !firstLanes(), firstOutputs(cascade.outputs));
        heldOutputs(cascade, left, right);
    }
    /** What a block must do after its last sample. */
    void finishBlock();

private:
    /** The dry input x and the output sections' wet signal, with the wet gain, mixed by m. Silent
        samples take it with x zero, as the block does. */
    QS_STEP_INLINE static float mixed(float x, float wet, float m) { return x + (1.2f * wet - x) * m; }
    /** The line, its taps and the output sections run over every sample. */
    void run(const float* input, float* left, float* right, int n);
    /** process() of exact silence. */
    Rest processSilence(const float* input, float* left, float* right, int n);

    void advanceLfos()
    {
        slowPhase += slowIncrement;
        if (slowPhase >= 1.0f)
            slowPhase -= 1.0f;
        fastPhase += fastIncrement;
        if (fastPhase >= 1.0f)
            fastPhase -= 1.0f;
    }

    /** Stores x at position q of the line. Position q of the line sits at delay[q + 1], and the
        positions either side of the ends are stored again past them, so a tap reads its four
        neighbours delay[i .. i + 3] for any i from 0 to the length without a wrap. */
    void write(int q, float x)
    {
        float* line = delay.data();
        line[q + 1] = x;
        if (q == length - 1)
            line[0] = x;
        if (q < wrapCopies)
            line[q + 1 + length] = x;
    }

    static constexpr int wrapCopies = 3;

    /** The lanes of the first sections. */
    QS_STEP_INLINE static xsimd::batch_bool<float, xsimd::default_arch> firstLanes()
    {
        const bool lanes[Quad::size] = {true, true, false, false};
        return xsimd::batch_bool<float, xsimd::default_arch>::load_unaligned(lanes);
    }
    /** The first sections' outputs, in lanes 0 and 1, moved to the second sections' lanes. */
    QS_STEP_INLINE static Quad firstOutputs(Quad y)
    {
        using Indices = xsimd::batch<std::uint32_t, xsimd::default_arch>;
        return xsimd::swizzle(y, xsimd::batch_constant<Indices, 0, 1, 0, 1>{});
    }
    /** Sample c's taps for the first sections, the first sections' outputs of the step before for
        the second. */
    QS_STEP_INLINE static Quad firstInputs(const Chunk& chunk, int c, Quad outputs)
    {
        return xsimd::select(firstLanes(), Quad::load_aligned(chunk.wet[c]), firstOutputs(outputs));
    }
    QS_STEP_INLINE static void hold(Cascade& cascade, const Chunk& chunk, float x)
    {
        cascade.heldInput = x;
        cascade.heldMix = chunk.mix;
    }
    QS_STEP_INLINE static void heldOutputs(const Cascade& cascade, float& left, float& right)
    {
        alignas(Quad::arch_type::alignment()) float lanes[Quad::size];
        cascade.outputs.store_aligned(lanes);
        left = mixed(cascade.heldInput, lanes[2], cascade.heldMix);
        right = mixed(cascade.heldInput, lanes[3], cascade.heldMix);
    }

    VectorMaths maths;
    float sampleRate = 44100.0f;
    std::vector<float> delay;
    int length = 0;
    int writePosition = 0;
    int zeroRun = 0;             // consecutive zeros written, up to the line's length
    bool writesRunFirst = false; // whether a run may go into the line before its taps read

    float slowPhase = 0.0f;
    float fastPhase = 0.0f;
    float slowIncrement = 0.0f;
    float fastIncrement = 0.0f;
    /** One step of the sections whose lanes the mask sets; the others keep their memories. */
    template <typename Mask> QS_STEP_INLINE static Quad stepWhere(QuadSvf& cascade, Mask lanes, Quad x)
    {
        const Quad ic1 = cascade.ic1;
        const Quad ic2 = cascade.ic2;
        const Quad y = cascade.process(x);
        cascade.ic1 = xsimd::select(lanes, cascade.ic1, ic1);
        cascade.ic2 = xsimd::select(lanes, cascade.ic2, ic2);
        return y;
    }
    /** One sample of left and right through both sections in order, as a block gives it; the
        output is in lanes 2 and 3. */
    static Quad stepInOrder(QuadSvf& sections, float left, float right);
    QuadSvf sections;
    LinearRamp mix;
};
} // namespace qs
