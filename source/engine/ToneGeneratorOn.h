/*
 * Steps the twelve phases in lane groups held in local batches, writing them back once the whole
 * run is done.
 */
#pragma once

// The body of ToneGenerator::advancePhasesOn, included only by the files that build it for one
// architecture.

#include "engine/ToneGenerator.h"

namespace qs
{
template <typename Arch>
void ToneGenerator::advancePhasesOn(Arch, double* phase, const double* increment, int count,
                                    double (*after)[numPitchClasses])
{
    using Phases = xsimd::batch<double, Arch>;
    // Four lanes make three groups and two lanes make six; eight would leave four phases over,
    // which the assertion below refuses to build.
    constexpr std::size_t width = Phases::size;
    constexpr std::size_t groups = numPitchClasses / width;
    static_assert(numPitchClasses % width == 0, "the pitch classes fill whole groups of lanes");
    Phases p[groups];
    Phases step[groups];
    for (std::size_t g = 0; g < groups; ++g)
    {
        p[g] = Phases::load_unaligned(phase + g * width);
        step[g] = Phases::load_unaligned(increment + g * width);
    }
    for (int s = 0; s < count; ++s)
        for (std::size_t g = 0; g < groups; ++g)
        {
            p[g] = nextPhase(p[g], step[g]);
            if (after != nullptr)
                p[g].store_unaligned(after[s] + g * width);
        }
    // Only here does the phase array change; a count of zero gives it back the values it held.
    for (std::size_t g = 0; g < groups; ++g)
        p[g].store_unaligned(phase + g * width);
}
} // namespace qs
