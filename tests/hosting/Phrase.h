#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** The short MIDI phrase that every host renders, and the one way of placing it on samples. */
namespace phrase
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr int ticksPerQuarter = 960;
/** At the file's 120 bpm a tick is 1/1920 s, which is a whole number of samples at 48 kHz. */
inline constexpr int microsecondsPerQuarter = 500000;
inline constexpr double ticksPerSecond = ticksPerQuarter * 1000000.0 / microsecondsPerQuarter;
inline constexpr double lengthSeconds = 3.0;

struct Note
{
    int channel;
    int key;
    int startTick;
    int endTick;
};

/** A chord with a two-note line above it, on two channels, ending well before the tail. It starts
    at a quarter of a second, when a fresh instance has faded in its output and its ensemble. */
inline constexpr Note notes[] = {
    {1, 48, 480, 2688},  {1, 55, 480, 2688},  {1, 60, 480, 2688},  {1, 64, 480, 2688},
    {2, 72, 1536, 1920}, {2, 76, 1920, 2688}, {1, 79, 2304, 2496},
};

inline juce::MidiFile makeFile()
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(microsecondsPerQuarter), 0.0);
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4), 0.0);
    for (const auto& note : notes)
    {
        track.addEvent(juce::MidiMessage::noteOn(note.channel, note.key, static_cast<juce::uint8>(100)),
                       note.startTick);
        track.addEvent(juce::MidiMessage::noteOff(note.channel, note.key), note.endTick);
    }
    track.updateMatchedPairs();
    track.addEvent(juce::MidiMessage::endOfTrack(), lengthSeconds * ticksPerSecond);
    track.sort();

    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarter);
    file.addTrack(track);
    return file;
}

struct TimedEvent
{
    int sample;
    juce::MidiMessage message;
};

/** The file's channel events at the sample where a host running at rate plays them. */
inline std::vector<TimedEvent> eventsAtSamples(juce::MidiFile file, double rate)
{
    file.convertTimestampTicksToSeconds();
    std::vector<TimedEvent> events;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* holder : *file.getTrack(t))
            if (!holder->message.isMetaEvent() && !holder->message.isSysEx())
                events.push_back(
                    {static_cast<int>(std::lround(holder->message.getTimeStamp() * rate)), holder->message});
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.sample < b.sample; });
    return events;
}

/** The events that fall into the block starting at start, at positions within the block. */
inline juce::MidiBuffer blockEvents(const std::vector<TimedEvent>& events, int start, int count)
{
    juce::MidiBuffer midi;
    for (const auto& event : events)
        if (event.sample >= start && event.sample < start + count)
            midi.addEvent(event.message, event.sample - start);
    return midi;
}
} // namespace phrase
