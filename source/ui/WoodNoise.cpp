/*
 * Computes value noise one pixel row at a time, with the work split by how often it changes. The
 * constructor fixes each column's lattice cell and smoothed x fraction for each octave. compute()
 * then sums the octaves for a row and calls enterRow() only when the row falls into another
 * lattice cell than the cached one, so rows are cheapest when asked for in order. The result lives
 * in the object and is overwritten by the next compute().
 */
#include "ui/WoodNoise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace PanelArtwork
{
namespace
{
constexpr std::uint32_t hashStepX = 0x165667b1u;
constexpr std::uint32_t hashStepY = 0x27d4eb2fu;
constexpr std::uint32_t hashStepSeed = 0x85ebca77u;
constexpr float octaveGain = woodOctaveGain;
constexpr int octaveSeedStep = woodOctaveSeedStep;

// Negative coordinates wrap modulo 2^32, which keeps the hash in unsigned arithmetic, where
// overflow is defined.
inline std::uint32_t lattice(int value) noexcept
{
    return static_cast<std::uint32_t>(value);
}

/** The mixing half of woodHash, applied to the summed lattice terms. */
inline float finishHash(std::uint32_t h) noexcept
{
    h ^= h >> 13;
    h *= 0x4bf19f61u;
    h ^= h >> 16;
    // The low 16 bits run from 0 to 65535, so both 0 and 1 can come out.
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

inline float smooth(float t) noexcept
{
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

float woodHash(int x, int y, int seed) noexcept
{
    return finishHash(lattice(x) * hashStepX + lattice(y) * hashStepY + lattice(seed) * hashStepSeed);
}

RowNoise::RowNoise(NoiseField fieldToUse, int width, int offset)
    : field(fieldToUse), seed(offset + field.seedOffset)
{
    // The width must be at least 1, since front() and back() below need a column.
    const auto columns = static_cast<size_t>(width);
    values.resize(columns);
    for (auto& octave : octaves)
    {
        octave.cell.resize(columns);
        octave.sx.resize(columns);
        octave.base.resize(columns);
        octave.ySlope.resize(columns);
        octave.cross.resize(columns);
    }

    for (size_t px = 0; px < columns; ++px)
    {
        // Two pixels make one unit: column 3 lies at 1.5 before scaling.
        auto x = field.scaleX * (static_cast<float>(px) * 0.5f);
        for (auto& octave : octaves)
        {
            const auto xi = std::floor(x);
            octave.cell[px] = static_cast<int>(xi);
            octave.sx[px] = smooth(x - xi);
            x *= octaveGain;
        }
    }
    for (auto& octave : octaves)
    {
        // x grows with the column, so the first and last columns span the cells.
        octave.firstCell = octave.cell.front();
        // The last column also needs the corner to its right: cells 4 to 7 use the hashes 4 to 8,
        // and 7 - 4 + 2 = 5.
        const auto cells = static_cast<size_t>(octave.cell.back() - octave.firstCell + 2);
        octave.lowerHashes.resize(cells);
        octave.upperHashes.resize(cells);
    }
}

const float* RowNoise::compute(float fy) noexcept
{
    std::fill(values.begin(), values.end(), 0.0f);
    auto y = field.scaleY * fy;
    auto amplitude = 0.5f;
    const auto columns = values.size();
    for (int o = 0; o < octaveCount; ++o)
    {
        auto& octave = octaves[static_cast<size_t>(o)];
        const auto yi = std::floor(y);
        const auto sy = smooth(y - yi);
        const auto cellY = static_cast<int>(yi);
        // The valid flag forces the first fill, as the initial cellY of 0 could match a real row.
        if (!octave.valid || octave.cellY != cellY)
            enterRow(octave, cellY, seed + octaveSeedStep * o);

        const auto* base = octave.base.data();
        const auto* ySlope = octave.ySlope.data();
        const auto* cross = octave.cross.data();
        auto* out = values.data();
        for (size_t px = 0; px < columns; ++px)
            out[px] += amplitude * (base[px] + ySlope[px] * sy + cross[px] * sy);

        // The five amplitudes, 0.5 down to 0.03125, add up to 0.96875, which keeps the sum below
        // 1.
        amplitude *= 0.5f;
        y *= octaveGain;
    }
    return values.data();
}

// Refills one octave's cache for a new lattice row. The hashes come first, once per cell, so that
// the columns sharing a cell only look them up.
void RowNoise::enterRow(Octave& octave, int cellY, int octaveSeed) noexcept
{
    for (size_t c = 0; c < octave.lowerHashes.size(); ++c)
    {
        const auto cellX = octave.firstCell + static_cast<int>(c);
        octave.lowerHashes[c] = woodHash(cellX, cellY, octaveSeed);
        octave.upperHashes[c] = woodHash(cellX, cellY + 1, octaveSeed);
    }
    for (size_t px = 0; px < values.size(); ++px)
    {
        const auto c = static_cast<size_t>(octave.cell[px] - octave.firstCell);
        const auto h00 = octave.lowerHashes[c], h10 = octave.lowerHashes[c + 1];
        const auto h01 = octave.upperHashes[c], h11 = octave.upperHashes[c + 1];
        const auto sx = octave.sx[px];
        octave.base[px] = h00 + (h10 - h00) * sx;
        octave.ySlope[px] = h01 - h00;
        octave.cross[px] = (h00 - h10 - h01 + h11) * sx;
    }
    octave.cellY = cellY;
    octave.valid = true;
}
} // namespace PanelArtwork
