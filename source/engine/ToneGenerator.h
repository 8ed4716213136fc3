#pragma once

#include "engine/Lanes.h"

#include <cstdint>

namespace qs
{
/** What the twelve dividers play: each pitch class's top-octave frequency (C to B, the octave
    from key 108) and which pitch classes sound at all. Every lower octave follows by division. */
struct TopOctave
{
    double frequency[12]{};
    /** Bit i set when pitch class i is mapped; keys of an unmapped pitch class take no note-on. */
    std::uint16_t mapped = allMapped;

    static constexpr std::uint16_t allMapped = 0xFFF;
    bool isMapped(int pitchClass) const { return ((mapped >> pitchClass) & 1) != 0; }
};

/** Twelve top-octave master oscillators; every lower octave is an exact phase division of its pitch class. */
class ToneGenerator
{
public:
    static constexpr int numPitchClasses = 12;
    /** Phases wrap here; a multiple of every octave divider, so divided phases never jump. */
    static constexpr double phaseWrap = 1048576.0;

    /** Stores the rate and recomputes every increment with tune 0; the phases run on. */
    void prepare(double newSampleRate);

    /** Applies "tune" in semitones; recomputes only on a change of at least 1e-6. */
    void setTune(float semitones);

    /** The divider table: the master clock's divisions, A at 7040 Hz, every pitch class mapped. */
    static const TopOctave& dividerTable();

    /** Plays another tuning from now on, with the current tune; the phases run on. */
    void setTuning(const TopOctave& tuning);
    const TopOctave& getTuning() const { return tuning; }
    bool isMapped(int pitchClass) const { return tuning.isMapped(pitchClass); }

    /** Moves every phase on by one sample. */
    void advance()
    {
        for (int i = 0; i < numPitchClasses; ++i)
            phase[i] = nextPhase(phase[i], increment[i]);
    }

    /** The band-limited square for a divided phase p (cycles, 0 <= p < 2^31) and its step dt.
        Written without branches or calls, so that a loop of them runs in vector lanes. */
    QS_LANE_INLINE static float squareAt(double p, float dt)
    {
        const float t = fraction(p);
        const float naive = t < 0.5f ? 1.0f : -1.0f;
        return naive + blep(t, dt) - blep(halfCycleOn(t), dt);
    }

    /** Steps below this are narrow: the two edges' corrections never overlap, even after rounding. */
    static constexpr float narrowStep = 0.2499f;

    /** squareAt() for a narrow step, with the same samples and half the work. Only one edge can be
        near, and the other's correction is exactly zero, so the correction of whichever edge is
        near (or of the falling edge, zero too, when neither is) is the only one worked out. */
    QS_LANE_INLINE static float narrowSquareAt(double p, float dt)
    {
        const float t = fraction(p);
        const float naive = t < 0.5f ? 1.0f : -1.0f;
        const float t2 = halfCycleOn(t);
        const bool risingNear = nearEdge(t, dt);
        const float correction = blep(select(risingNear, t, t2), dt);
        return select(risingNear, naive + correction, naive - correction);
    }

    /** The fraction of a cycle for a divided phase p (0 <= p < 2^31), as the squares take it. */
    QS_LANE_INLINE static float fraction(double p)
    {
        // p is never negative and phases wrap at 2^20, so truncation through int32 is the floor.
        return static_cast<float>(p - static_cast<double>(static_cast<std::int32_t>(p)));
    }

    /** Polynomial band-limited step correction near the edges of a cycle. With dt below a half
        at most one edge is near, so one division serves both; the polynomial of the other edge is
        worked out too and dropped, which keeps the function free of branches. */
    QS_LANE_INLINE static float blep(float x, float dt)
    {
        const bool rising = x < dt;
        const float u = select(rising, x, x - 1.0f) / dt;
        const float start = 2.0f * u - u * u - 1.0f;
        const float end = u * u + 2.0f * u + 1.0f;
        return select(rising, start, select(x > 1.0f - dt, end, 0.0f));
    }

    /** The fraction half a cycle on from t, where the falling edge's correction is read. */
    QS_LANE_INLINE static float halfCycleOn(float t)
    {
        const float half = t + 0.5f;
        return select(half >= 1.0f, half - 1.0f, half);
    }

    /** True where blep() corrects a fraction x: within dt of the rising edge, either side. */
    QS_LANE_INLINE static bool nearEdge(float x, float dt) { return (x < dt) | (x > 1.0f - dt); }

    /** 2^-k for an octave a voice can read. */
    QS_LANE_INLINE static double octaveDivider(int octave) { return ldexpTable[octave]; }

    /** A staircase sums four adjacent octaves of squares, each octave down at half the weight. */
    static constexpr int octavesPerStaircase = 4;
    static constexpr float octaveWeights[octavesPerStaircase] = {1.0f, 0.5f, 0.25f, 0.125f};

    /** One staircase sample from the squares of its four octaves, top first, where an octave left
        out reads zero: the weighted sum, formed octave by octave, over minus the weights in it.
        The sum starts at +0 and so never is -0: adding a silent octave's +0 leaves it exact. */
    QS_LANE_INLINE static float staircaseFrom(float a, float b, float c, float d, float weightSum)
    {
        const float sum =
            0.0f + octaveWeights[0] * a + octaveWeights[1] * b + octaveWeights[2] * c + octaveWeights[3] * d;
        return -sum / weightSum;
    }

    /** True when octave k of a pitch class lies below the Nyquist frequency. */
    bool isBelowNyquist(int pitchClass, int octave) const
    {
        return increment[pitchClass] * ldexpTable[octave] < 0.5;
    }

    /** Frequency in hertz of a pitch class at octave k, for tests and displays. */
    double frequency(int pitchClass, int octave) const;

    double getPhase(int pitchClass) const { return phase[pitchClass]; }
    double getIncrement(int pitchClass) const { return increment[pitchClass]; }
    void setPhase(int pitchClass, double value) { phase[pitchClass] = value; }

    /** One step of a phase: the increment added, and the sum wrapped. Phase is a double, or a group
        of them in lanes. */
    template <typename Phase> QS_LANE_INLINE static Phase nextPhase(Phase p, Phase step)
    {
        const Phase wrap(phaseWrap);
        const Phase next = p + step;
        return wrapped(next >= wrap, next - wrap, next);
    }

    /** The wrap of one phase: a plain choice, which a scalar loop takes as a conditional move. */
    static double wrapped(bool over, double wrappedPhase, double phase)
    {
        return over ? wrappedPhase : phase;
    }
    /** The wrap of a group of phases in lanes, chosen bit by bit. */
    template <typename Arch>
    QS_LANE_INLINE static xsimd::batch<double, Arch> wrapped(xsimd::batch_bool<double, Arch> over,
                                                             xsimd::batch<double, Arch> wrappedPhase,
                                                             xsimd::batch<double, Arch> phase)
    {
        return xsimd::select(over, wrappedPhase, phase);
    }

    /** Advances every phase by count samples, each step exactly as advance() takes it, on the
        lanes of the given architecture. */
    void advanceBy(int count, lanes::Architecture architecture);

    /** advanceBy() from code built for one architecture; where after is given, after[s] keeps
        every phase after step s. */
    template <typename Arch>
    void advanceByOn(Arch arch, int count, double (*after)[numPitchClasses] = nullptr)
    {
        advancePhasesOn(arch, phase, increment, count, after);
    }

    /** advanceBy() on the lanes of one architecture: the twelve phases are independent, so one
        sample's steps run side by side. Where after is given, after[s] keeps every phase after
        step s. Built in that architecture's own file. */
    template <typename Arch>
    static void advancePhasesOn(Arch, double* phase, const double* increment, int count,
                                double (*after)[numPitchClasses]);

    /** The phases one pitch class will have after each of the next count samples, worked out as
        advanceBy() steps them; the generator itself stays where it is. */
    void previewPhases(int pitchClass, int count, double* out) const
    {
        double p = phase[pitchClass];
        const double step = increment[pitchClass];
        for (int s = 0; s < count; ++s)
            out[s] = p = nextPhase(p, step);
    }

    static constexpr int maxOctave = 10;

private:
    void computeIncrements(float semitones);

    // 2^-k for every octave a voice can read, so the per-sample division is a multiplication.
    static constexpr double ldexpTable[maxOctave + 1] = {
        1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125, 0.00390625, 0.001953125, 0.0009765625};

    TopOctave tuning = dividerTable();
    double sampleRate = 44100.0;
    float lastTune = 1.0e9f;
    double phase[numPitchClasses]{};
    double increment[numPitchClasses]{};
};
} // namespace qs
