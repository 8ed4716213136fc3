#pragma once

#include "engine/ToneGenerator.h"

#include <cstdint>

namespace qs
{
/** count band-limited squares of the phases times the divider, out[i] = squareAt(phase[i] * divider),
    on the lanes of the given architecture. */
void renderSquares(lanes::Architecture architecture, float* out, const double* phase, double divider,
                   float dt, int count);

/** renderSquares() on the lanes of one architecture; built in that architecture's own file. */
template <typename Arch>
void renderSquaresOn(Arch, float* out, const double* phase, double divider, float dt, int count);

/** A run of samples of every (pitch class, octave) staircase that some voice reads, each computed once.

    Squares and staircases depend only on pitch class and octave, so voices that share them (and
    staircases that share octaves) read the same values. The bank works a run at a time along the
    samples: each square's loop is free of branches and calls, so the compiler runs it in vector
    lanes with the generator's own arithmetic and the same results; it is built once per
    architecture (source/engine/arch) and the engine's choice of them runs. */
class StaircaseBank
{
public:
    static constexpr int numOctaves = 11;
    /** The longest run one render computes. */
    static constexpr int maxRun = 64;

    /** Forgets every request; call before collecting the staircases of a segment. */
    void clear()
    {
        for (auto& mask : staircaseMask)
            mask = 0;
        for (auto& mask : squareMask)
            mask = 0;
    }

    /** Marks a staircase as needed; octaves outside the generator's range read as silence.
        The increments hold still between blocks, so each square's step is worked out here. */
    void request(const ToneGenerator& generator, int pitchClass, int octave)
    {
        if (octave < 0 || octave >= numOctaves)
            return;
        staircaseMask[pitchClass] |= static_cast<std::uint16_t>(1u << octave);
        for (int j = 0; j < ToneGenerator::octavesPerStaircase && octave - j >= 0; ++j)
        {
            const int k = octave - j;
            squareMask[pitchClass] |= static_cast<std::uint16_t>(1u << k);
            const double step = generator.getIncrement(pitchClass) * ToneGenerator::octaveDivider(k);
            steps[pitchClass][k] = static_cast<float>(step);
            belowNyquist[pitchClass][k] = step < 0.5;
        }
    }

    /** Moves the generator on by count samples (at most maxRun) and computes the requested
        staircases of each of those samples, as the generator would after each step. */
    void render(ToneGenerator& generator, int count, lanes::Architecture architecture);

    /** render() on the lanes of one architecture; built in that architecture's own file. */
    template <typename Arch> void renderOn(Arch, ToneGenerator& generator, int count);

    /** The last run of a requested staircase; silence for an octave outside the generator's range. */
    const float* staircase(int pitchClass, int octave) const
    {
        return octave < 0 || octave >= numOctaves ? silence : staircases[pitchClass][octave];
    }

private:
    template <typename Arch> void renderSquare(Arch, int pc, int k, int count);
    template <typename Arch> void renderStaircase(Arch, int pc, int k, int count);

    std::uint16_t staircaseMask[ToneGenerator::numPitchClasses]{};
    std::uint16_t squareMask[ToneGenerator::numPitchClasses]{};
    float steps[ToneGenerator::numPitchClasses][numOctaves]{};
    bool belowNyquist[ToneGenerator::numPitchClasses][numOctaves]{};
    double phases[ToneGenerator::numPitchClasses][maxRun]{};
    float squares[ToneGenerator::numPitchClasses][numOctaves][maxRun]{};
    float staircases[ToneGenerator::numPitchClasses][numOctaves][maxRun]{};
    static constexpr float silence[maxRun]{};
};
} // namespace qs
