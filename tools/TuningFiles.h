#pragma once

#include "CommandLine.h"
#include "tuning/Tuning.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace cli
{
/** The tuning of --scale FILE.scl [--mapping FILE.kbm], read and checked; fails with the tuning
    module's reason when the dividers cannot play it. Empty without --scale. The files join inputs,
    so that no output may overwrite them. */
std::optional<tuning::Tuning> readTuningOptions(const Arguments& arguments, juce::Array<juce::File>& inputs);

/** The options' lines of a command's help. */
inline constexpr const char* tuningOptionsHelp =
    R"(  --scale FILE.scl        a Scala scale the twelve dividers play in place of their own tuning;
                          without --mapping, key 60 plays its 1/1 at 261.6255653 Hz, every key
                          one degree (see quorvel-strings tuning)
  --mapping FILE.kbm      a Scala keyboard mapping for the scale)";
} // namespace cli
