#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The framework's VST3 wrapper stores a component's state as the processor's own state followed by
// the wrapper's private data: eight zero bytes, a serialised value tree "JUCEPrivateData" holding
// the bypass switch, the tree's size as eight bytes, and the identifier "JUCEPrivateData" again as
// the last bytes. Projects hold these bytes, so this shell writes and reads them the same way.
namespace vst3::framing
{
/** Appends the wrapper's private data with the bypass switch to a processor state. */
void appendPrivateData(std::vector<std::uint8_t>& state, bool bypassed);

/** A component state split into the processor's state and the wrapper's data. */
struct Split
{
    /** The processor's state: the first stateSize bytes. */
    std::size_t stateSize = 0;
    /** The stored bypass switch, when there is private data. */
    std::optional<bool> bypassed;
    /** Whether the private data's size points outside the state: then nothing may be read from it. */
    bool malformed = false;
};

/** Splits a component state. A state without the private data's identifier at its end (one written
    by an earlier wrapper, or the processor's bytes alone) is the processor's state whole. */
Split split(const std::uint8_t* data, std::size_t size);
} // namespace vst3::framing
