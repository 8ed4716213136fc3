/*
 * Gathers a host's stream in memory, in pieces of at most 4096 bytes, and gives up once the total
 * would pass the limit.
 */
#include "vst3/StreamReading.h"

#include "state/StateCheck.h"

namespace vst3
{
std::size_t maxComponentStateBytes()
{
    return 2 * state::maxStateBytes;
}

bool readAll(Steinberg::IBStream& stream, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::uint8_t piece[4096];
    for (;;)
    {
        Steinberg::int32 read = 0;
        if (stream.read(piece, static_cast<Steinberg::int32>(sizeof piece), &read) != Steinberg::kResultOk ||
            read <= 0)
            return true;
        // Tested before the insert, so the vector never holds more than the limit.
        if (bytes.size() + static_cast<std::size_t>(read) > maxComponentStateBytes())
        {
            bytes.clear();
            return false;
        }
        bytes.insert(bytes.end(), piece, piece + read);
    }
}
} // namespace vst3
