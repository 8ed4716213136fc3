/*
 * Gathers a block's MIDI messages and returns them by position: add() stores them, sorted() orders
 * indices and copies the events out, and clear() has to run before the next block's first add().
 */
#include "vst3/BlockEvents.h"

namespace vst3
{
BlockEvents::BlockEvents()
{
    stored.reserve(capacity);
    order.reserve(capacity);
    events.reserve(capacity);
}

void BlockEvents::clear()
{
    stored.clear();
    order.clear();
    events.clear();
}

void BlockEvents::add(int samplePosition, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                      int numBytes)
{
    if (stored.size() == capacity)
        return;
    stored.push_back({{status, data1, data2}, numBytes, samplePosition});
}

const std::vector<qs::MidiEvent>& BlockEvents::sorted()
{
    // An insertion sort, stable and without allocation; hosts send their events nearly in order.
    order.clear();
    for (std::size_t i = 0; i < stored.size(); ++i)
    {
        std::size_t j = order.size();
        order.push_back(i);
        // The strict comparison stops at an equal position and so keeps the order added: positions
        // 5, 3, 5 give the indices 1, 0, 2.
        while (j > 0 && stored[order[j - 1]].samplePosition > stored[i].samplePosition)
        {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = i;
    }
    events.clear();
    for (const auto i : order)
        events.push_back({stored[i].bytes, stored[i].numBytes, stored[i].samplePosition});
    return events;
}
} // namespace vst3
