#pragma once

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

    /** One sixteen-step staircase sample, the normalised sum of four adjacent octaves of squares. */
    float staircase(int pitchClass, int octave) const;

    /** Frequency in hertz of a pitch class at octave k, for tests and displays. */
    double frequency(int pitchClass, int octave) const;

    double getPhase(int pitchClass) const { return phase[pitchClass]; }
    double getIncrement(int pitchClass) const { return increment[pitchClass]; }
    void setPhase(int pitchClass, double value) { phase[pitchClass] = value; }

private:
    void computeIncrements(float semitones);

    double sampleRate = 44100.0;
    float lastTune = 1.0e9f;
    double phase[numPitchClasses]{};
    double increment[numPitchClasses]{};
};
} // namespace qs
