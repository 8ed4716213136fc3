#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace cli
{
/** What a rendered WAV file holds: interleaved frames of 16- or 24-bit integers or 32-bit floats. */
struct WavLayout
{
    int channels = 2;
    int sampleRate = 48000;
    int bitsPerSample = 32;
    juce::int64 frames = 0;
};

/** The complete header of such a file, exactly size bytes long so that the framework's writer, whose
    own header has that length, goes on with the samples straight after it.

    Samples wider than 16 bits take the extensible format (a fmt chunk of 40 bytes with its
    sub-format and speaker mask), which every reader takes without a warning, where the framework
    writes a plain 16-byte fmt chunk for mono and stereo; 16-bit samples take it too, so that every
    integer file has one form. Float takes the plain IEEE-float form (format 3, an 18-byte fmt chunk
    with an empty extension), since some readers warn on an extensible float header. Each has the
    fact chunk of a file that is not plain PCM, which some readers miss in an extensible one. The room left over is a "JUNK" chunk, or the "ds64" chunk of
    an RF64 file when the data passes 4 GB. Empty when size leaves no room for that. */
std::optional<juce::MemoryBlock> wavHeader(const WavLayout& layout, std::size_t size);
} // namespace cli
