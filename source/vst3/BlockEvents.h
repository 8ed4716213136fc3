#pragma once

#include "engine/Engine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vst3
{
/** A block's MIDI, gathered from the host's events and its MIDI-controller parameters, in the order
    the framework's MIDI buffer keeps it: by sample position, and at one position in the order added.
    Its room is reserved once; events beyond it are dropped, since the audio thread may not allocate. */
class BlockEvents
{
public:
    /** Events a block may carry. Hosts send a few dozen; a full controller sweep on all channels
        stays far below this. */
    static constexpr std::size_t capacity = 4096;

    BlockEvents();

    void clear();
    /** Adds a message of one to three bytes at a sample position. */
    void add(int samplePosition, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int numBytes);
    /** Sorts the events and returns them as the engine reads them; valid until the next clear(). */
    const std::vector<qs::MidiEvent>& sorted();

private:
    struct Stored
    {
        std::uint8_t bytes[3];
        int numBytes;
        int samplePosition;
    };

    std::vector<Stored> stored;
    std::vector<std::size_t> order;
    std::vector<qs::MidiEvent> events;
};
} // namespace vst3
