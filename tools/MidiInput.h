#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace cli
{
/** A MIDI message at its sample position in the render. */
struct TimedMessage
{
    int position;
    juce::MidiMessage message;
};

/** The messages of a standard MIDI file, every track's in turn, with their times in seconds (in ticks
    for a time division of 0), and the file's time division. */
struct MidiEvents
{
    int timeFormat = 0;
    std::vector<juce::MidiMessage> messages;
};

/** The events of a MIDI file, or none when it is refused, with the reason where there is more to say
    than that the bytes are no MIDI file. */
struct MidiReading
{
    std::optional<MidiEvents> events;
    juce::String problem;
};

/** Reads the bytes of a standard MIDI file as the framework's MidiFile::readFrom with its defaults and
    convertTimestampTicksToSeconds would, in time that grows no faster than n log n; refuses the bytes
    when they are no MIDI file, and a file with a track whose first message lacks its status byte,
    which that reader would cut short. */
MidiReading readMidiEvents(const juce::MemoryBlock& bytes);

/** The largest MIDI file read: four times the size of the largest files in common use, and small
    enough that its events fit in memory several times over. */
inline constexpr std::size_t maxMidiFileBytes = 16 * 1024 * 1024;

/** Reads a standard MIDI file, which may also be a pipe, for a render at the given rate: all tracks
    merged, meta events and system-exclusive messages left out, sorted by position with the reader's
    order kept for equal positions. Events at or after keepBefore, when given, are left out, as a
    render of that length never plays them. Fails with a clear message when the file cannot be read,
    is not a MIDI file, has no usable time division, or has events beyond what can be rendered. */
std::vector<TimedMessage> readMidiFile(const juce::File& file, double sampleRate,
                                       std::optional<juce::int64> keepBefore = std::nullopt);
} // namespace cli
