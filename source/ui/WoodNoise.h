#pragma once

#include <array>
#include <vector>

namespace PanelArtwork
{
/** Five octaves of value noise, 0 to just under 1. */
float woodNoise(float x, float y, int seed) noexcept;

/** Lattice hash of a point and a seed, 0 to 1. */
float woodHash(int x, int y, int seed) noexcept;

/** One woodNoise call of the wood, as its x and y scales and its seed offset. */
struct NoiseField
{
    float scaleX, scaleY;
    int seedOffset;
};

/** woodNoise for a whole row of pixels at once, with the same arithmetic term for term, so the
    values are identical to calling woodNoise pixel by pixel.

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

    /** woodNoise(scaleX x fx, scaleY x fy, seed) for every column of the row fy. */
    const float* compute(float fy) noexcept;

    static constexpr int octaveCount = 5;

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
