// A bounded reader of standard MIDI files: every length is checked against the bytes that are
// left, so a damaged or hostile file ends the reading with a reason rather than a crash.

#include "MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace vst3host
{
namespace
{
// Turns a standard MIDI file into a list of channel events in time order, each with its sample
// position at a given rate. readMidiFile loads the file, checks the header and hands each track to
// readTrack through the Reader declared here, which walks over bytes it does not own. The tracks
// add to one shared list of events in ticks and one shared map of tempos. Ticks can become seconds
// only after the last track is read, because a tempo in one track applies to them all. On failure
// why is set and the returned list is empty.
class Reader
{
public:
    Reader(const std::uint8_t* begin, std::size_t size) : data(begin), left(size) {}

    bool empty() const { return left == 0; }
    std::size_t remaining() const { return left; }

    bool byte(std::uint8_t& out)
    {
        if (left == 0)
            return false;
        out = *data++;
        --left;
        return true;
    }

    // Puts the most significant byte first: 01 E0 gives 1 * 256 + 224 = 480. At most four bytes
    // fit the result, and a failure part of the way leaves the bytes already read consumed.
    bool bigEndian(int bytes, std::uint32_t& out)
    {
        out = 0;
        for (int i = 0; i < bytes; ++i)
        {
            std::uint8_t b = 0;
            if (!byte(b))
                return false;
            out = (out << 8) | b;
        }
        return true;
    }

    /** A variable-length quantity: at most four bytes, as the format allows. */
    bool variable(std::uint32_t& out)
    {
        out = 0;
        for (int i = 0; i < 4; ++i)
        {
            std::uint8_t b = 0;
            if (!byte(b))
                return false;
            // Each byte adds seven bits, and its high bit says that another follows: 81 48 gives 1
            // * 128 + 72 = 200.
            out = (out << 7) | (b & 0x7Fu);
            if ((b & 0x80u) == 0)
                return true;
        }
        // The fourth byte still asked for another, so the quantity is malformed.
        return false;
    }

    bool skip(std::size_t count)
    {
        if (count > left)
            return false;
        data += count;
        left -= count;
        return true;
    }

    // Cuts off the next bytes as a reader of their own and moves this one past them. However much
    // of a track is read, the file then stands at the next chunk.
    Reader take(std::size_t count)
    {
        Reader part(data, std::min(count, left));
        skip(part.left);
        return part;
    }

    const std::uint8_t* data;
    std::size_t left;
};

// An event at its absolute tick. The sum needs 64 bits: one delta can reach 268435455, so 17 of
// them already exceed 32 bits.
struct TickedEvent
{
    std::uint64_t tick;
    MidiEvent event;
};

/** Data bytes that follow each status's high nibble, 0x80 to 0xE0. */
constexpr int dataBytes[] = {2, 2, 2, 2, 1, 1, 2};

// Adds one track's channel events and tempos to the shared lists. The ticks start from 0 in each
// track, since the tracks run side by side.
bool readTrack(Reader track, std::vector<TickedEvent>& events, std::map<std::uint64_t, std::uint32_t>& tempos,
               std::string& why)
{
    // Far more events than any phrase has, and few enough to hold in memory.
    constexpr std::size_t maxEvents = 1 << 20;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!track.empty())
    {
        std::uint32_t delta = 0;
        std::uint8_t status = 0;
        if (!track.variable(delta) || !track.byte(status))
            return why = "a track ends inside an event", false;
        // Added for every kind of event, as the time before a skipped one still counts for those
        // after it.
        tick += delta;
        if (status == 0xFF)
        {
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            if (!track.byte(type) || !track.variable(length) || length > track.remaining())
                return why = "a meta event runs past its track", false;
            // The length was checked above, so reading the three bytes cannot fail. A tempo event
            // of another length is skipped like other meta events.
            if (type == 0x51 && length == 3)
            {
                std::uint32_t microseconds = 0;
                track.bigEndian(3, microseconds);
                if (microseconds == 0)
                    return why = "a tempo of zero microseconds per quarter note", false;
                // A later tempo at the same tick replaces the earlier one, including the default
                // at tick 0.
                tempos[tick] = microseconds;
            }
            else
                track.skip(length);
            // The end-of-track event stops the reading even if bytes are left in the chunk.
            if (type == 0x2F)
                return true;
            continue;
        }
        if (status == 0xF0 || status == 0xF7)
        {
            std::uint32_t length = 0;
            if (!track.variable(length) || !track.skip(length))
                return why = "a system-exclusive message runs past its track", false;
            continue;
        }
        std::uint8_t first = 0;
        // Running status: a byte below 0x80 here is the first data byte of an event that repeats
        // the last status. After 90 3C 64, a delta and 3E 64 make another note-on, for pitch 62.
        if ((status & 0x80u) == 0)
        {
            if (running == 0)
                return why = "a data byte with no status before it", false;
            first = status;
            status = running;
        }
        else
        {
            // 0xF0, 0xF7 and 0xFF were handled above, so the rest of this range is refused. That
            // keeps running between 0x80 and 0xEF, which the table lookup below relies on.
            if (status >= 0xF0)
                return why = "a system message inside a track", false;
            running = status;
            if (!track.byte(first))
                return why = "a track ends inside an event", false;
        }
        std::uint8_t second = 0;
        // Status 0x93 gives index 9 - 8 = 1 and two data bytes; 0xC0 gives index 4 and one, and
        // second then stays 0.
        if (dataBytes[(status >> 4) - 8] == 2 && !track.byte(second))
            return why = "a track ends inside an event", false;
        // The list is shared, so the limit holds for all tracks together.
        if (events.size() >= maxEvents)
            return why = "more than " + std::to_string(maxEvents) + " events", false;
        // The sample position stays 0 until readMidiFile knows every tempo. The masks keep both
        // data bytes within 0 to 127.
        events.push_back({tick,
                          {0, status, static_cast<std::uint8_t>(first & 0x7Fu),
                           static_cast<std::uint8_t>(second & 0x7Fu)}});
    }
    // A track that ends between two events is accepted without an end-of-track event.
    return true;
}
} // namespace

std::vector<MidiEvent> readMidiFile(const std::string& path, double rate, std::string& why)
{
    std::vector<std::uint8_t> bytes;
    if (auto* file = std::fopen(path.c_str(), "rb"))
    {
        // One byte more than the limit, so that a file that is too large can be told from one that
        // fits exactly.
        bytes.resize(maxMidiFileBytes + 1);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    else
        return why = "cannot open " + path, std::vector<MidiEvent>{};
    if (bytes.size() > maxMidiFileBytes)
        return why = path + " is larger than " + std::to_string(maxMidiFileBytes) + " bytes",
               std::vector<MidiEvent>{};

    Reader file(bytes.data(), bytes.size());
    std::uint32_t magic = 0, headerLength = 0, format = 0, trackCount = 0, division = 0;
    // The order matters: the length is known to be at least 6 before 6 is subtracted from it, so
    // the unsigned result cannot wrap. A longer header is accepted and its extra bytes are
    // skipped.
    if (!file.bigEndian(4, magic) || magic != 0x4D546864 || !file.bigEndian(4, headerLength) ||
        headerLength < 6 || !file.bigEndian(2, format) || !file.bigEndian(2, trackCount) ||
        !file.bigEndian(2, division) || !file.skip(headerLength - 6))
        return why = path + " is no standard MIDI file", std::vector<MidiEvent>{};
    // Formats 0 and 1 describe one timeline. Format 2 holds independent sequences, which cannot be
    // merged by tick.
    if (format > 1)
        return why = path + ": format " + std::to_string(format) + " is not read", std::vector<MidiEvent>{};
    // The high bit marks time in SMPTE frames. Zero must be refused because the tick conversion
    // divides by this value.
    if (division == 0 || (division & 0x8000u) != 0)
        return why = path + ": only ticks per quarter note are read as time", std::vector<MidiEvent>{};

    std::vector<TickedEvent> events;
    // 120 beats per minute until the file says otherwise.
    std::map<std::uint64_t, std::uint32_t> tempos{{0, 500000}};
    for (std::uint32_t t = 0; t < trackCount; ++t)
    {
        std::uint32_t chunk = 0, length = 0;
        if (!file.bigEndian(4, chunk) || !file.bigEndian(4, length) || length > file.remaining())
            return why = path + ": track " + std::to_string(t) + " runs past the file",
                   std::vector<MidiEvent>{};
        // Chunks of another type are stepped over by their length.
        if (chunk != 0x4D54726B)
        {
            file.skip(length);
            continue;
        }
        if (!readTrack(file.take(length), events, tempos, why))
            return why = path + ": " + why, std::vector<MidiEvent>{};
    }
    // Stable, so events at the same tick keep the order of tracks and of the file; a note-off
    // written before a note-on of the same pitch stays before it.
    std::stable_sort(events.begin(), events.end(),
                     [](const TickedEvent& a, const TickedEvent& b) { return a.tick < b.tick; });

    // Seconds at each tempo change, then each event's seconds from the change before it.
    std::vector<MidiEvent> result;
    result.reserve(events.size());
    // The map always has an entry at tick 0, so there is a tempo for the first event.
    auto tempo = tempos.begin();
    double tempoSeconds = 0.0;
    for (const auto& ticked : events)
    {
        // Moves on to the last tempo at or before the event and adds the time spent in each one
        // passed; as the events are sorted, each is added once. With 480 ticks to the quarter at
        // 500000 microseconds and a change to 250000 at tick 960, the change lies at 1 second and
        // an event at tick 1440 at 1.25.
        for (auto next = std::next(tempo); next != tempos.end() && next->first <= ticked.tick; tempo = next++)
            tempoSeconds +=
                static_cast<double>(next->first - tempo->first) * tempo->second / 1.0e6 / division;
        const double seconds =
            tempoSeconds + static_cast<double>(ticked.tick - tempo->first) * tempo->second / 1.0e6 / division;
        auto event = ticked.event;
        // Rounded to the nearest sample from the absolute time, so rounding errors do not add up:
        // 1.25 seconds at 48000 Hz is sample 60000.
        event.sample = std::llround(seconds * rate);
        result.push_back(event);
    }
    return result;
}
} // namespace vst3host
