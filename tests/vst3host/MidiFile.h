#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vst3host
{
/** A channel message (note, controller, pitch bend...) at the sample where a host plays it. */
struct MidiEvent
{
    std::int64_t sample;
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
};

/** The largest file read; the phrases the checks play are a few hundred bytes. */
inline constexpr std::size_t maxMidiFileBytes = 1024 * 1024;

/** Reads a standard MIDI file (format 0 or 1, ticks per quarter note, tempo changes in any track)
    into its channel messages at rate, every track's merged in order of time, the file's order kept
    for equal times; each time in seconds rounded to the nearest sample. Meta events and system
    exclusive messages are left out. Empty with why set when the file is no such file. */
std::vector<MidiEvent> readMidiFile(const std::string& path, double rate, std::string& why);
} // namespace vst3host
