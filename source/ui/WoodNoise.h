#pragma once

#include <array>
#include <vector>

namespace PanelArtwork
{
/** Lattice hash of a point and a seed, 0 to 1. */
float woodHash(int x, int y, int seed) noexcept;

/** The wood's value noise: octaves of lattice hashes, each octave at 2.03 times the frequency and
    half the amplitude of the one before, with a seed of its own. */
inline constexpr int woodOctaveCount = 5;
inline constexpr float woodOctaveGain = 2.03f;
inline constexpr int woodOctaveSeedStep = 17;

/** One woodNoise call of the wood, as its x and y scales and its seed offset. */
struct NoiseField
{
    float scaleX, scaleY;
    int seedOffset;
};

/** The wood's noise, 0 to just under 1, for a whole row of pixels at once: per octave, the four
    hashes of the point's lattice cell blended by its smoothed fractions sx and sy,
    h00 + (h10 - h00) sx + (h01 - h00) sy + (h00 - h10 - h01 + h11) sx sy.

    Per octave, a column's lattice cell and smoothed x fraction never change, and a row's lattice
    cell changes only every few rows. So while a row stays in the same cell, the terms of the blend
    that do not depend on y (h00 + (h10 - h00) sx, h01 - h00 and (h00 - h10 - h01 + h11) sx) are kept
    per column, and the hashes are worked out once per lattice cell when a row enters new cells. */
class RowNoise
{
public:
    /** Noise of the field for pixel columns 0 to width - 1, two to a unit, with the grain shifted by
        offset. */
    RowNoise(NoiseField field, int width, int offset);

    /** The noise at (scaleX x fx, scaleY x fy) for every column fx of the row fy. */
    const float* compute(float fy) noexcept;

    static constexpr int octaveCount = woodOctaveCount;

private:
    struct Octave
    {
        std::vector<int> cell;
        std::vector<float> sx;
        // h00 + (h10 - h00) sx, h01 - h00 and (h00 - h10 - h01 + h11) sx of each column's cell.
        std::vector<float> base, ySlope, cross;
        std::vector<float> lowerHashes, upperHashes;
        int firstCell = 0;
        int cellY = 0;
        bool valid = false;
    };

    void enterRow(Octave& octave, int cellY, int octaveSeed) noexcept;

    NoiseField field;
    int seed;
    std::array<Octave, octaveCount> octaves;
    std::vector<float> values;
};
} // namespace PanelArtwork
