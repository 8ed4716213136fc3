#pragma once

#include "pluginterfaces/base/ibstream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vst3
{
/** The most bytes a component state is read from a host's stream: twice the largest saved state,
    leaving room for the wrapper's data. More is not a state of this plug-in. */
std::size_t maxComponentStateBytes();

/** Reads a host's stream from where it stands to its end. Returns false, with bytes emptied, when it
    holds more than maxComponentStateBytes() (some hosts report no size, so the stream is read in
    pieces and counted). */
bool readAll(Steinberg::IBStream& stream, std::vector<std::uint8_t>& bytes);
} // namespace vst3
