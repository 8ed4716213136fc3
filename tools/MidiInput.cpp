#include "MidiInput.h"

#include "CommandLine.h"
#include "FileAccess.h"

#include <algorithm>
#include <array>
#include <limits>

// The file is read as the framework's MidiFile reads it with its defaults (a note-off ordered before a
// note-on of the same key at the same tick, a note-off added before a note-on that repeats a sounding
// key, tempo changes from every track) and gives the same events at the same times. Its own reader
// does several of these steps by searching the whole track or tempo map once per event, which takes
// hours on a file of a million events at one tick; here each step is one pass or one sort.

namespace cli
{
namespace
{
struct TickEvent
{
    double time; // in ticks, then in seconds
    juce::MidiMessage message;
};

using Track = std::vector<TickEvent>;

/** A note's channel and key byte. The key byte is taken whole, as the framework's reader pairs
    notes: a file may hold bytes above 127 there. */
constexpr size_t numKeys = 16 * 256;

size_t keyOf(const juce::MidiMessage& message)
{
    return static_cast<size_t>(message.getChannel() - 1) * 256 + static_cast<size_t>(message.getNoteNumber());
}

juce::uint32 readBigEndian(const juce::uint8*& data, size_t& remaining, size_t bytes, bool& ok)
{
    if (remaining < bytes)
    {
        ok = false;
        return 0;
    }
    juce::uint32 value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = (value << 8) | data[i];
    data += bytes;
    remaining -= bytes;
    return value;
}

constexpr juce::uint32 chunkName(const char (&name)[5])
{
    return (static_cast<juce::uint32>(static_cast<juce::uint8>(name[0])) << 24) |
           (static_cast<juce::uint32>(static_cast<juce::uint8>(name[1])) << 16) |
           (static_cast<juce::uint32>(static_cast<juce::uint8>(name[2])) << 8) |
           static_cast<juce::uint32>(static_cast<juce::uint8>(name[3]));
}

/** The events of one track; empty when the track has data bytes before its first status byte.
    Running status never reaches into a track from the one before, so such bytes belong to no
    message, and the framework's reader would drop the rest of the track without a word, note-offs
    and all. */
std::optional<Track> readTrack(const juce::uint8* data, int size)
{
    Track track;
    double time = 0;
    juce::uint8 lastStatusByte = 0;
    while (size > 0)
    {
        const auto delay = juce::MidiMessage::readVariableLengthValue(data, size);
        if (!delay.isValid())
            break;
        data += delay.bytesUsed;
        size -= delay.bytesUsed;
        time += delay.value;
        if (size <= 0)
            break;
        if (lastStatusByte == 0 && *data < 0x80)
            return std::nullopt;
        int used = 0;
        const juce::MidiMessage message(data, size, used, lastStatusByte, time);
        if (used <= 0)
            break;
        size -= used;
        data += used;
        track.push_back({time, message});
        if ((message.getRawData()[0] & 0xF0) != 0xF0)
            lastStatusByte = message.getRawData()[0];
    }
    return track;
}

/** Within one tick: each note-on, in turn, trades places with the last note-off of its key after it,
    until a note-on finds none. Every key keeps its note-offs' places in order, so the last one is at
    hand and a note-off that has moved forward is behind every later search. */
struct NoteOffPlaces
{
    std::array<std::vector<size_t>, numKeys> byKey;
    std::vector<size_t> keysInUse;
};

void orderNoteOffsFirst(Track& track, size_t begin, size_t end, NoteOffPlaces& noteOffs)
{
    for (size_t i = begin; i < end; ++i)
    {
        if (!track[i].message.isNoteOff())
            continue;
        const auto key = keyOf(track[i].message);
        if (noteOffs.byKey[key].empty())
            noteOffs.keysInUse.push_back(key);
        noteOffs.byKey[key].push_back(i);
    }

    for (size_t next = begin; next < end; ++next)
    {
        if (!track[next].message.isNoteOn())
            continue;
        auto& places = noteOffs.byKey[keyOf(track[next].message)];
        if (places.empty() || places.back() <= next)
            break;
        std::swap(track[next], track[places.back()]);
        places.pop_back();
    }

    for (const auto key : noteOffs.keysInUse)
        noteOffs.byKey[key].clear();
    noteOffs.keysInUse.clear();
}

/** A note-on whose key sounds again before it is released gets a note-off just before the next
    note-on of that key. */
Track addMissingNoteOffs(const Track& track)
{
    Track paired;
    paired.reserve(track.size());
    std::array<bool, numKeys> sounding{};
    for (const auto& event : track)
    {
        const auto& message = event.message;
        if (message.isNoteOn() || message.isNoteOff())
        {
            const auto key = keyOf(message);
            if (message.isNoteOn() && sounding[key])
            {
                auto noteOff = juce::MidiMessage::noteOff(message.getChannel(), message.getNoteNumber());
                paired.push_back({event.time, noteOff});
            }
            sounding[key] = message.isNoteOn();
        }
        paired.push_back(event);
    }
    return paired;
}

/** Ticks to seconds for every event at once: the events of all tracks and the tempo map are walked
    together in order of time, with the framework's arithmetic, so each time is the same to the bit. */
void convertTicksToSeconds(std::vector<Track>& tracks, int timeFormat)
{
    std::vector<TickEvent*> all;
    std::vector<const TickEvent*> tempoMap;
    for (auto& track : tracks)
        for (auto& event : track)
            all.push_back(&event);
    for (const auto isWanted :
         {&juce::MidiMessage::isTempoMetaEvent, &juce::MidiMessage::isTimeSignatureMetaEvent})
        for (const auto* event : all)
            if ((event->message.*isWanted)())
                tempoMap.push_back(event);
    const auto earlier = [](const TickEvent* a, const TickEvent* b) { return a->time < b->time; };
    std::stable_sort(tempoMap.begin(), tempoMap.end(), earlier);
    std::stable_sort(all.begin(), all.end(), earlier);

    // The converted times are written after the walk, as the map is read in ticks.
    std::vector<double> seconds(all.size());
    if (timeFormat < 0)
    {
        for (size_t i = 0; i < all.size(); ++i)
            seconds[i] = all[i]->time / (-(timeFormat >> 8) * (timeFormat & 0xff));
    }
    else
    {
        double lastTime = 0, correctedTime = 0;
        const double tickLen = 1.0 / (timeFormat & 0x7fff);
        double secsPerTick = 0.5 * tickLen;
        size_t next = 0;
        for (size_t e = 0; e < all.size(); ++e)
        {
            const double time = all[e]->time;
            while (next < tempoMap.size() && tempoMap[next]->time < time)
            {
                const auto& m = tempoMap[next]->message;
                const double eventTime = tempoMap[next]->time;
                correctedTime += (eventTime - lastTime) * secsPerTick;
                lastTime = eventTime;
                if (m.isTempoMetaEvent())
                    secsPerTick = tickLen * m.getTempoSecondsPerQuarterNote();
                while (next + 1 < tempoMap.size())
                {
                    const auto& m2 = tempoMap[next + 1]->message;
                    if (!juce::approximatelyEqual(tempoMap[next + 1]->time, eventTime))
                        break;
                    if (m2.isTempoMetaEvent())
                        secsPerTick = tickLen * m2.getTempoSecondsPerQuarterNote();
                    ++next;
                }
                ++next;
            }
            seconds[e] = correctedTime + (time - lastTime) * secsPerTick;
        }
    }
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->time = seconds[i];
}
} // namespace

MidiReading readMidiEvents(const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const juce::uint8*>(bytes.getData());
    size_t remaining = bytes.getSize();
    bool ok = true;

    // The header, also inside a RIFF wrapping.
    auto chunk = readBigEndian(data, remaining, 4, ok);
    if (ok && chunk != chunkName("MThd"))
    {
        bool found = false;
        for (int i = 0; i < 8 && ok && !found && chunk == chunkName("RIFF"); ++i)
            found = readBigEndian(data, remaining, 4, ok) == chunkName("MThd");
        ok = ok && found;
    }
    const auto headerLength = readBigEndian(data, remaining, 4, ok);
    ok = ok && headerLength <= remaining;
    const auto fileType = readBigEndian(data, remaining, 2, ok);
    // The count is unsigned: read as a signed number, a header of 32768 tracks or more would promise
    // none and pass with its tracks missing.
    const auto numTracks = readBigEndian(data, remaining, 2, ok);
    const auto timeFormat = static_cast<short>(readBigEndian(data, remaining, 2, ok));
    if (!ok || fileType > 2 || (fileType == 0 && numTracks != 1))
        return {};

    std::vector<Track> tracks;
    auto noteOffs = std::make_unique<NoteOffPlaces>();
    for (juce::uint32 i = 0; i < numTracks; ++i)
    {
        const auto type = readBigEndian(data, remaining, 4, ok);
        const auto size = readBigEndian(data, remaining, 4, ok);
        if (!ok || remaining < size)
            return {};
        if (type == chunkName("MTrk"))
        {
            auto read = readTrack(data, static_cast<int>(size));
            if (!read)
                return {std::nullopt, "track " + juce::String(tracks.size() + 1) +
                                          " has data bytes before its first status byte"};
            auto& track = *read;
            for (size_t begin = 0; begin < track.size();)
            {
                size_t end = begin + 1;
                while (end < track.size() && juce::exactlyEqual(track[end].time, track[begin].time))
                    ++end;
                orderNoteOffsFirst(track, begin, end, *noteOffs);
                begin = end;
            }
            tracks.push_back(addMissingNoteOffs(track));
        }
        remaining -= size;
        data += size;
    }
    if (remaining != 0)
        return {};

    if (timeFormat != 0)
        convertTicksToSeconds(tracks, timeFormat);

    MidiEvents events;
    events.timeFormat = timeFormat;
    for (const auto& track : tracks)
        for (const auto& event : track)
            events.messages.push_back(event.message.withTimeStamp(event.time));
    return {std::move(events), {}};
}

std::vector<TimedMessage> readMidiFile(const juce::File& file, double sampleRate,
                                       std::optional<juce::int64> keepBefore)
{
    const auto path = quoted(file.getFullPathName());
    const auto reading = readMidiEvents(readInput(file, "MIDI file", maxMidiFileBytes));
    if (!reading.events)
        fail(path + " is not a valid MIDI file" + (reading.problem.isEmpty() ? "" : ": " + reading.problem));
    const auto& midi = reading.events;

    // Ticks per quarter note, or frames per second (high byte, negated) and ticks per frame (low
    // byte). A zero in either makes every tick take no time or forever.
    const int division = midi->timeFormat;
    if (division == 0 || (division < 0 && (division & 0xFF) == 0))
        fail(path + " has a time division of 0 ticks");

    std::vector<TimedMessage> messages;
    for (const auto& message : midi->messages)
    {
        if (message.isMetaEvent() || message.isSysEx())
            continue;
        const double exact = message.getTimeStamp() * sampleRate;
        if (!(exact < static_cast<double>(std::numeric_limits<int>::max())))
        {
            if (keepBefore)
                continue;
            fail(path + " is too long to render at " + juce::String(sampleRate) +
                 " Hz; --length renders a part of it");
        }
        const int position = juce::roundToInt(exact);
        if (keepBefore && position >= *keepBefore)
            continue;
        messages.push_back({position, message});
    }

    std::stable_sort(messages.begin(), messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.position < b.position; });
    return messages;
}
} // namespace cli
