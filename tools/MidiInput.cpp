#include "MidiInput.h"

#include "CommandLine.h"

#include <algorithm>
#include <limits>

namespace cli
{
std::vector<TimedMessage> readMidiFile(const juce::File& file, double sampleRate)
{
    const auto path = quoted(file.getFullPathName());
    if (!file.existsAsFile())
        fail("cannot read MIDI file " + path + ": no such file");

    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        fail("cannot read MIDI file " + path + ": " + stream.getStatus().getErrorMessage());

    // The reader's defaults matter: they pair every note-on with a note-off and order a note-off
    // before a note-on of the same key at the same time.
    juce::MidiFile midiFile;
    if (!midiFile.readFrom(stream))
        fail(path + " is not a valid MIDI file");
    midiFile.convertTimestampTicksToSeconds();

    std::vector<TimedMessage> messages;
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        for (const auto* holder : *midiFile.getTrack(track))
        {
            const auto& message = holder->message;
            if (message.isMetaEvent() || message.isSysEx())
                continue;
            const double position = message.getTimeStamp() * sampleRate;
            if (!(position < static_cast<double>(std::numeric_limits<int>::max())))
                fail(path + " is too long to render at " + juce::String(sampleRate) + " Hz");
            messages.push_back({juce::roundToInt(position), message});
        }
    }

    std::stable_sort(messages.begin(), messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.position < b.position; });
    return messages;
}
} // namespace cli
