#pragma once

// The body of VoiceBank::renderOn, included only by the files that build it for one architecture.

#include "engine/VoiceTick.h"

namespace qs
{
template <typename Arch>
void VoiceBank::renderOn(Arch, const StaircaseBank& bank, const Registers& registers, float* sum, int count,
                         const VectorMaths& maths)
{
    using Lanes = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Lanes::size);
    static_assert(groupMultiple % width == 0, "every architecture's lanes divide the groups");
    for (int first = 0; first < numVoices; first += width)
        renderGroup<Lanes, typename Lanes::batch_bool_type>(first, bank, registers, sum, count, maths);
}
} // namespace qs
