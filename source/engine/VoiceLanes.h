#pragma once

#include "engine/Lanes.h"
#include "engine/StaircaseBank.h"
#include "engine/Voice.h"

namespace qs
{
/** A group of voices rendered side by side, one per vector lane.

    Every lane runs the arithmetic of Voice::tick on its own voice's memories, so the samples are
    the ones the voices would give one at a time; the filter corners are the same for every voice,
    so only the memories and the envelopes differ between lanes. */
class VoiceLanes
{
public:
    static constexpr int width = laneWidth;

    /** Adds the next count samples (at most the bank's run) of voices[0] to voices[width - 1] to sum, voice
       by voice in index order, as the voices ticked one by one would. */
    static void render(Voice* voices, const StaircaseBank& bank, const Registers& registers, float* sum,
                       int count);
};
} // namespace qs
