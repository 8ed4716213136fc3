#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace cli
{
/** A MIDI message at its sample position in the render. */
struct TimedMessage
{
    int position;
    juce::MidiMessage message;
};

/** Reads a standard MIDI file for a render at the given rate: all tracks merged, meta events and
    system-exclusive messages left out, sorted by position with the reader's order kept for equal
    positions. Fails with a clear message when the file cannot be read or is not a MIDI file. */
std::vector<TimedMessage> readMidiFile(const juce::File& file, double sampleRate);
} // namespace cli
