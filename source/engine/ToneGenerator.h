#pragma once

#include <cstdint>

namespace qs
{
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

    /** Moves every phase on by one sample. */
    void advance()
    {
        for (int i = 0; i < numPitchClasses; ++i)
        {
            phase[i] += increment[i];
            if (phase[i] >= phaseWrap)
                phase[i] -= phaseWrap;
        }
    }

    /** One band-limited square sample of a pitch class at octave k (0 = top octave). */
    float square(int pitchClass, int octave) const;

    /** The band-limited square for a divided phase p (cycles, non-negative) and its step dt. */
    static float squareAt(double p, float dt)
    {
        // p is never negative, so truncation is the floor, without a library call.
        const auto t = static_cast<float>(p - static_cast<double>(static_cast<std::int64_t>(p)));
        const float naive = t < 0.5f ? 1.0f : -1.0f;
        float t2 = t + 0.5f;
        if (t2 >= 1.0f)
            t2 -= 1.0f;
        return naive + blep(t, dt) - blep(t2, dt);
    }

    /** Polynomial band-limited step correction near the edges of a cycle. */
    static float blep(float x, float dt)
    {
        if (x < dt)
        {
            const float u = x / dt;
            return 2.0f * u - u * u - 1.0f;
        }
        if (x > 1.0f - dt)
        {
            const float u = (x - 1.0f) / dt;
            return u * u + 2.0f * u + 1.0f;
        }
        return 0.0f;
    }

    /** 2^-k for an octave a voice can read. */
    static double octaveDivider(int octave) { return ldexpTable[octave]; }

    /** One sixteen-step staircase sample, the normalised sum of four adjacent octaves of squares. */
    float staircase(int pitchClass, int octave) const;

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

    /** Advances every phase by count samples, one sample at a time as advance() does. */
    void advanceBy(int count)
    {
        for (int s = 0; s < count; ++s)
            advance();
    }

    static constexpr int maxOctave = 10;

private:
    void computeIncrements(float semitones);

    // 2^-k for every octave a voice can read, so the per-sample division is a multiplication.
    static constexpr double ldexpTable[maxOctave + 1] = {1.0,          0.5,           0.25,        0.125,
                                                          0.0625,       0.03125,       0.015625,    0.0078125,
                                                          0.00390625,   0.001953125,   0.0009765625};

    double sampleRate = 44100.0;
    float lastTune = 1.0e9f;
    double phase[numPitchClasses]{};
    double increment[numPitchClasses]{};
};
} // namespace qs
