#pragma once

#include "engine/Lanes.h"
#include "engine/StaircaseBank.h"
#include "engine/VectorMaths.h"
#include "engine/Voice.h"

namespace qs
{
/** Groups of voices rendered side by side, one per vector lane.

    Every lane runs the arithmetic of Voice::tick on its own voice's memories, so the samples are
    the ones the voices would give one at a time; the filter corners are the same for every voice,
    so only the memories and the envelopes differ between lanes. */
class VoiceLanes
{
public:
    /** Voices come in whole groups of the widest architecture's lanes. */
    static constexpr int groupMultiple = lanes::maxWidth;

    /** Adds the next count samples (at most the bank's run) of voices[0] to voices[numVoices - 1]
        to sum, voice by voice in index order, as the voices ticked one by one would, so the sum
        does not depend on how many lanes the machine has. numVoices is a multiple of
        groupMultiple; groups without an active voice are skipped. */
    static void render(Voice* voices, int numVoices, const StaircaseBank& bank, const Registers& registers,
                       float* sum, int count, const VectorMaths& maths);

    /** render() on the lanes of one architecture; built in that architecture's own file. */
    template <typename Arch>
    static void renderOn(Arch, Voice* voices, int numVoices, const StaircaseBank& bank,
                         const Registers& registers, float* sum, int count, const VectorMaths& maths);
};
} // namespace qs
