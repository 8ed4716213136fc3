// The tool's MIDI reader and block filling against the framework's own, which they replace because
// the framework's take time in the square of the events at one instant.

#include "MidiInput.h"
#include "RenderSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
/** The framework's reader with its defaults: every track's messages, times converted to seconds. */
std::vector<juce::MidiMessage> frameworkRead(const juce::MemoryBlock& bytes, bool& read)
{
    juce::MidiFile file;
    juce::MemoryInputStream stream(bytes, false);
    read = file.readFrom(stream);
    std::vector<juce::MidiMessage> messages;
    if (!read)
        return messages;
    file.convertTimestampTicksToSeconds();
    for (int track = 0; track < file.getNumTracks(); ++track)
        for (const auto* holder : *file.getTrack(track))
            messages.push_back(holder->message);
    return messages;
}

/** A MIDI file written by the framework from random tracks: few ticks, so many events share one;
    notes repeated without release, released twice, and released at the tick they start; controllers
    whose number is a sounding note; tempo and time signature changes in every track. */
juce::MemoryBlock randomFile(juce::Random& random, short timeFormat)
{
    // The framework's setSmpteTimeFormat() shifts a negative number, so the division is written
    // into the header after the file: the tracks' tick counts read the same either way.
    juce::MidiFile file;
    file.setTicksPerQuarterNote(timeFormat > 0 ? timeFormat : 96);
    const int tracks = 1 + random.nextInt(3);
    for (int t = 0; t < tracks; ++t)
    {
        juce::MidiMessageSequence sequence;
        for (int i = 0; i < 300; ++i)
        {
            const double tick = random.nextInt(12) * 60.0;
            const int channel = 1 + random.nextInt(2);
            const int note = 60 + random.nextInt(4);
            switch (random.nextInt(7))
            {
            case 0:
            case 1:
                sequence.addEvent(juce::MidiMessage::noteOn(
                                      channel, note, static_cast<juce::uint8>(1 + random.nextInt(127))),
                                  tick);
                break;
            case 2:
            case 3:
                sequence.addEvent(juce::MidiMessage::noteOff(channel, note), tick);
                break;
            case 4:
                sequence.addEvent(juce::MidiMessage::controllerEvent(channel, note, 5), tick);
                break;
            case 5:
                sequence.addEvent(juce::MidiMessage::tempoMetaEvent(200000 + random.nextInt(800000)), tick);
                break;
            default:
                sequence.addEvent(juce::MidiMessage::timeSignatureMetaEvent(3 + random.nextInt(3), 4), tick);
                break;
            }
        }
        sequence.sort();
        file.addTrack(sequence);
    }
    juce::MemoryOutputStream out;
    file.writeTo(out);
    auto bytes = out.getMemoryBlock();
    // The header's division, big-endian, after the tag, the header length, the format and the track count.
    constexpr size_t divisionAt = 12;
    bytes[divisionAt] = static_cast<char>((static_cast<unsigned short>(timeFormat) >> 8) & 0xFF);
    bytes[divisionAt + 1] = static_cast<char>(static_cast<unsigned short>(timeFormat) & 0xFF);
    return bytes;
}

TEST(ToolMidiReader, GivesTheFrameworksEventsAndTimesExactly)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> files;
    for (const auto& seed : juce::File(QS_SOURCE_DIR)
                                .getChildFile("fuzz/corpus/fuzz_midifile")
                                .findChildFiles(juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(seed.loadFileAsData(bytes));
        files.emplace_back(seed.getFileName(), bytes);
    }
    juce::Random random(81);
    for (int i = 0; i < 60; ++i)
        files.emplace_back("random " + juce::String(i),
                           randomFile(random, i % 3 == 0 ? short(0xE728) : short(96)));
    // Broken files: cut short anywhere, and a header that promises more tracks than there are.
    const auto whole = files.back().second;
    for (size_t cut : {size_t(3), size_t(13), size_t(20), whole.getSize() / 2, whole.getSize() - 1})
        files.emplace_back("cut at " + juce::String(static_cast<juce::int64>(cut)),
                           juce::MemoryBlock(whole.getData(), cut));

    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE(name);
        bool frameworkReadIt = false;
        const auto expected = frameworkRead(bytes, frameworkReadIt);
        const auto& events = cli::readMidiEvents(bytes).events;
        ASSERT_EQ(events.has_value(), frameworkReadIt);
        if (!events)
            continue;
        ASSERT_EQ(events->messages.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& a = events->messages[i];
            const auto& b = expected[i];
            ASSERT_EQ(a.getRawDataSize(), b.getRawDataSize()) << i;
            EXPECT_EQ(std::memcmp(a.getRawData(), b.getRawData(), static_cast<size_t>(a.getRawDataSize())), 0)
                << i;
            EXPECT_EQ(a.getTimeStamp(), b.getTimeStamp()) << i;
        }
    }
}

/** A format-1 file at 96 ticks per quarter note with these tracks' event bytes. */
juce::MemoryBlock formatOneFile(const std::vector<std::vector<juce::uint8>>& tracks)
{
    juce::MemoryOutputStream out;
    out.write("MThd", 4);
    out.writeIntBigEndian(6);
    out.writeShortBigEndian(1);
    out.writeShortBigEndian(static_cast<short>(tracks.size()));
    out.writeShortBigEndian(96);
    for (const auto& track : tracks)
    {
        out.write("MTrk", 4);
        out.writeIntBigEndian(static_cast<int>(track.size()));
        out.write(track.data(), track.size());
    }
    return out.getMemoryBlock();
}

// Running status lasts to the end of its track: a track that starts with data bytes, which a reader
// carrying the status over from the track before would take as notes, is refused by its number.
TEST(ToolMidiReader, RunningStatusDoesNotCrossATracksStart)
{
    const std::vector<juce::uint8> noteOnAndOff{0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    const std::vector<juce::uint8> endOfTrack{0x00, 0xFF, 0x2F, 0x00};
    const std::vector<juce::uint8> startsWithData{0x00, 64, 100, 0x60, 0x80, 64, 0, 0x00, 0xFF, 0x2F, 0x00};
    // A track name, then data bytes: still no status of its own.
    const std::vector<juce::uint8> dataAfterMeta{0x00, 0xFF, 0x03, 0x01, 'a',  0x00,
                                                 64,   100,  0x00, 0xFF, 0x2F, 0x00};
    struct Case
    {
        const char* name;
        std::vector<std::vector<juce::uint8>> tracks;
        const char* problem; // nullptr: read
        size_t messages;
    };
    const Case cases[]{
        {"running status inside a track", {noteOnAndOff, endOfTrack}, nullptr, 4},
        {"the second track starts with data bytes",
         {noteOnAndOff, startsWithData},
         "track 2 has data bytes",
         0},
        {"the first track starts with data bytes",
         {startsWithData, noteOnAndOff},
         "track 1 has data bytes",
         0},
        {"data bytes after a meta event",
         {noteOnAndOff, endOfTrack, dataAfterMeta},
         "track 3 has data bytes",
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto reading = cli::readMidiEvents(formatOneFile(c.tracks));
        if (c.problem == nullptr)
        {
            ASSERT_TRUE(reading.events.has_value());
            EXPECT_EQ(reading.events->messages.size(), c.messages);
            EXPECT_TRUE(reading.events->messages[1].isNoteOff()) << "velocity 0 under running status";
            continue;
        }
        EXPECT_FALSE(reading.events.has_value());
        EXPECT_TRUE(reading.problem.startsWith(c.problem)) << reading.problem;
        EXPECT_TRUE(reading.problem.endsWith("before its first status byte")) << reading.problem;
    }
}

TEST(ToolBlockEvents, FillTheBufferExactlyAsItsOwnInsertionDoes)
{
    const std::vector<cli::TimedMessage> events = {
        {100, juce::MidiMessage::noteOn(1, 60, 0.5f)},
        {100, juce::MidiMessage::noteOff(1, 60)},
        {100, juce::MidiMessage::programChange(3, 9)},
        {101, juce::MidiMessage::channelPressureChange(2, 40)},
        {101, juce::MidiMessage::controllerEvent(16, 123, 0)},
        {150, juce::MidiMessage::pitchWheel(1, 9000)},
        {150, juce::MidiMessage(0xF8)},
        {150, juce::MidiMessage::createSysExMessage("\x01\x02", 2)},
        {170, juce::MidiMessage(0x90, 64)}, // shorter than its status says
        {199, juce::MidiMessage::noteOn(5, 127, 1.0f)},
    };
    juce::MidiBuffer expected;
    for (const auto& event : events)
        expected.addEvent(event.message, event.position - 100);
    juce::MidiBuffer filled;
    filled.addEvent(juce::MidiMessage::noteOn(1, 1, 0.1f), 0); // cleared first, as a block's buffer is
    filled.clear();
    cli::appendInOrder(filled, events.data(), events.data() + events.size(), 100);

    ASSERT_EQ(filled.data.size(), expected.data.size());
    EXPECT_EQ(
        std::memcmp(filled.data.begin(), expected.data.begin(), static_cast<size_t>(expected.data.size())),
        0);
    EXPECT_EQ(filled.getNumEvents(), expected.getNumEvents());
}
} // namespace
