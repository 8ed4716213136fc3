/*
 * Plays a processor through a fixed number of samples, feeding it sorted MIDI events and timed
 * setting changes and passing its non-empty blocks to the caller's sink. Construction comes first,
 * because it sets the bus layout and prepares the processor at the rate and block size that
 * render() relies on. In render(), one index into the events and one into the changes move forward
 * only, so neither list is searched again for a later block. The pattern position and the peak are
 * members and carry over from one render() call to the next.
 */
#include "RenderSession.h"

#include "CommandLine.h"
#include "Progress.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace cli
{
void appendInOrder(juce::MidiBuffer& buffer, const TimedMessage* first, const TimedMessage* last, int offset)
{
    for (const auto* event = first; event != last; ++event)
    {
        const auto* data = event->message.getRawData();
        const int size = event->message.getRawDataSize();
        const int position = event->position - offset;
        // System messages have lengths of their own; the render never holds them, and the buffer's
        // own method places them right.
        if (size < 1 || data[0] >= 0xF0)
        {
            buffer.addEvent(data, size, position);
            continue;
        }
        // Without a status byte in front there is no message length to look up, so such an event
        // is dropped.
        if (data[0] < 0x80)
            continue;
        // Bytes beyond what the status byte calls for are cut off: a note-on (0x90) given as 5
        // bytes is stored as 3.
        const auto length = static_cast<juce::uint16>(
            std::min(size, juce::MidiMessage::getMessageLengthFromFirstByte(data[0])));
        // The buffer's layout: the position, the length, the bytes.
        const int at = buffer.data.size();
        // Header and message are made room for in one step: a three-byte note takes 4 + 2 + 3 = 9
        // bytes.
        buffer.data.insertMultiple(at, 0,
                                   static_cast<int>(sizeof(juce::int32) + sizeof(juce::uint16)) + length);
        // The pointer is taken after the insertion, which may have moved the storage. Entries have
        // odd sizes too, so a header can fall on any address and needs the unaligned writes.
        auto* out = buffer.data.begin() + at;
        juce::writeUnaligned<juce::int32>(out, position);
        juce::writeUnaligned<juce::uint16>(out + sizeof(juce::int32), length);
        std::memcpy(out + sizeof(juce::int32) + sizeof(juce::uint16), data, length);
    }
}

RenderSession::RenderSession(QuorvelStringsProcessor& processorToUse, const RenderSetup& renderSetup)
    : processor(processorToUse), setup(renderSetup)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add(setup.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    if (!processor.setBusesLayout(layout))
        fail("the instrument does not accept a " + juce::String(setup.mono ? "mono" : "stereo") + " output");
    processor.setRateAndBufferSizeDetails(setup.sampleRate, setup.blockSize);
    processor.prepareToPlay(setup.sampleRate, setup.blockSize);
}

int RenderSession::nextBlockSize()
{
    if (setup.blockPattern.empty())
        return setup.blockSize;
    // The pattern repeats from its start: {64, 0, 128} gives 64, 0, 128, 64 and so on.
    const int size = setup.blockPattern[patternIndex];
    patternIndex = (patternIndex + 1) % setup.blockPattern.size();
    return size;
}

void RenderSession::render(const std::vector<TimedMessage>& events, const std::vector<Change>& timedChanges,
                           int length, const BlockSink& sink, Progress& progress)
{
    // The timed changes in the order they come due, walked once alongside the blocks; a position
    // beyond any sample never comes due.
    std::vector<std::pair<juce::int64, size_t>> due;
    due.reserve(timedChanges.size());
    for (size_t i = 0; i < timedChanges.size(); ++i)
    {
        // Every change passed in must carry a time, as it is read here without a check. At 48000
        // Hz, 0.5 seconds becomes sample 24000.
        const double position = *timedChanges[i].at * setup.sampleRate;
        due.emplace_back(position < static_cast<double>(std::numeric_limits<int>::max())
                             ? juce::roundToInt(position)
                             : std::numeric_limits<juce::int64>::max(),
                         i);
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t nextChange = 0;

    // One buffer of the largest size that can occur serves all the blocks, so none has to allocate
    // its own samples.
    int largestBlock = setup.blockSize;
    for (const int size : setup.blockPattern)
        largestBlock = std::max(largestBlock, size);
    juce::AudioBuffer<float> storage(getNumChannels(), largestBlock);
    juce::MidiBuffer midi;

    size_t nextEvent = 0;
    int start = 0;
    while (start < length)
    {
        // The last block is cut to what is left: 1000 samples in blocks of 512 come out as 512 and
        // 488.
        const int size = std::min(nextBlockSize(), length - start);

        // The changes due at this block go in command-line order, whatever their times within it.
        const auto firstDue = due.begin() + static_cast<std::ptrdiff_t>(nextChange);
        while (nextChange < due.size() && due[nextChange].first <= start)
            ++nextChange;
        const auto lastDue = due.begin() + static_cast<std::ptrdiff_t>(nextChange);
        // With blocks of 512, a first change at sample 400 and a second at 300 both come due at
        // 512, and the first is applied first. Only this finished range is reordered; the rest
        // stays sorted by position.
        std::sort(firstDue, lastDue, [](const auto& a, const auto& b) { return a.second < b.second; });
        for (auto change = firstDue; change != lastDue; ++change)
            apply(processor, timedChanges[change->second]);

        midi.clear();
        const auto firstEvent = nextEvent;
        // In a block of 512 from sample 512, an event at 1023 goes in at offset 511 and one at
        // 1024 waits for the next block. Events at or after length are never sent.
        while (nextEvent < events.size() && events[nextEvent].position < start + size)
            ++nextEvent;
        appendInOrder(midi, events.data() + firstEvent, events.data() + nextEvent, start);

        // A view of the first size samples of storage, not a copy; the sink has to take what it
        // needs before the next block overwrites them.
        juce::AudioBuffer<float> block(storage.getArrayOfWritePointers(), storage.getNumChannels(), size);
        processor.processBlock(block, midi);

        // An empty block still reaches the processor, with the changes due at it, but has nothing
        // to measure or hand on.
        if (size > 0)
        {
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                peak = std::max(peak, block.getMagnitude(channel, 0, size));
            sink(block);
        }

        start += size;
        progress.update(start);
    }
}
} // namespace cli
