#include "WavHeader.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace cli
{
namespace
{
class LittleEndian
{
public:
    explicit LittleEndian(juce::MemoryBlock& bytes) : out(bytes) {}

    void tag(const char (&name)[5]) { out.append(name, 4); }
    void u16(std::uint32_t value) { unsigned_(value, 2); }
    void u32(std::uint64_t value) { unsigned_(value, 4); }
    void u64(std::uint64_t value) { unsigned_(value, 8); }
    void zeros(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            unsigned_(0, 1);
    }

private:
    void unsigned_(std::uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
        {
            const auto byte = static_cast<char>((value >> (8 * i)) & 0xFF);
            out.append(&byte, 1);
        }
    }

    juce::MemoryBlock& out;
};

// The chunks around the filler: "RIFF" size "WAVE", the fmt and fact chunks,
// the data chunk's header.
constexpr std::size_t chunkHeaderBytes = 8;
constexpr std::size_t riffBytes = 12;
constexpr std::size_t extensibleFmtBytes = 40;
constexpr std::size_t floatFmtBytes = 18;
constexpr std::size_t factBytes = 4;
constexpr std::size_t dataHeaderBytes = chunkHeaderBytes;
constexpr std::size_t ds64Bytes = chunkHeaderBytes + 28;

// KSDATAFORMAT_SUBTYPE_PCM after its first field, 1.
constexpr std::uint8_t pcmSubFormatTail[] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                             0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint32_t pcmFormat = 1;
constexpr std::uint32_t floatFormat = 3;
constexpr std::uint32_t extensibleFormat = 0xFFFE;
constexpr std::uint32_t frontCentre = 0x4;
constexpr std::uint32_t frontLeftAndRight = 0x1 | 0x2;
} // namespace

std::optional<juce::MemoryBlock> wavHeader(const WavLayout& layout, std::size_t size)
{
    if (layout.channels < 1 || layout.channels > 2 || layout.frames < 0 || layout.sampleRate <= 0 ||
        (layout.bitsPerSample != 16 && layout.bitsPerSample != 24 && layout.bitsPerSample != 32))
        return std::nullopt;

    const auto blockAlign = static_cast<std::uint64_t>(layout.channels * layout.bitsPerSample / 8);
    const auto dataBytes = blockAlign * static_cast<std::uint64_t>(layout.frames);
    // Everything after the RIFF chunk's own header, with the pad byte of an odd data chunk.
    const auto riffSize = size - 8 + dataBytes + (dataBytes & 1);
    const bool rf64 = riffSize > std::numeric_limits<std::uint32_t>::max();

    // Float takes the plain IEEE-float form: strict readers expect a second size field after an
    // extensible header whose sub-format is not PCM, and warn when there is none.
    const bool isFloat = layout.bitsPerSample == 32;
    const auto fmtBytes = isFloat ? floatFmtBytes : extensibleFmtBytes;
    // An integer file past 4 GB has no room left for a fact chunk beside its ds64 chunk, which holds
    // the frame count anyway.
    const bool withFact = isFloat || !rf64;
    const auto fixed = riffBytes + chunkHeaderBytes + fmtBytes +
                       (withFact ? chunkHeaderBytes + factBytes : 0) + dataHeaderBytes +
                       (rf64 ? ds64Bytes : 0);
    // The filler is a chunk of its own (at least its header, an even length), or nothing at all.
    if (size < fixed || ((size - fixed) != 0 && (size - fixed < chunkHeaderBytes || (size - fixed) % 2 != 0)))
        return std::nullopt;
    const auto junk = size - fixed;
    constexpr std::uint32_t unknown = std::numeric_limits<std::uint32_t>::max();

    juce::MemoryBlock header;
    LittleEndian out(header);
    out.tag(rf64 ? "RF64" : "RIFF");
    out.u32(rf64 ? unknown : riffSize);
    out.tag("WAVE");
    if (rf64)
    {
        out.tag("ds64");
        out.u32(28);
        out.u64(riffSize);
        out.u64(dataBytes);
        out.u64(static_cast<std::uint64_t>(layout.frames));
        out.u32(0); // no table of other chunks' sizes
    }
    if (junk > 0)
    {
        out.tag("JUNK");
        out.u32(junk - chunkHeaderBytes);
        out.zeros(junk - chunkHeaderBytes);
    }

    out.tag("fmt ");
    out.u32(fmtBytes);
    out.u16(isFloat ? floatFormat : extensibleFormat);
    out.u16(static_cast<std::uint32_t>(layout.channels));
    out.u32(static_cast<std::uint32_t>(layout.sampleRate));
    out.u32(static_cast<std::uint32_t>(layout.sampleRate) * blockAlign);
    out.u16(static_cast<std::uint32_t>(blockAlign));
    out.u16(static_cast<std::uint32_t>(layout.bitsPerSample));
    if (isFloat)
        out.u16(0); // no extension
    else
    {
        out.u16(extensibleFmtBytes - floatFmtBytes); // the extension's size
        out.u16(static_cast<std::uint32_t>(layout.bitsPerSample));
        out.u32(layout.channels == 1 ? frontCentre : frontLeftAndRight);
        out.u32(pcmFormat);
        header.append(pcmSubFormatTail, sizeof pcmSubFormatTail);
    }
    // Every format but plain PCM carries a fact chunk, and some readers count the extensible one
    // among them. It holds the frames per channel; an RF64 file's ds64 chunk holds a larger count.
    if (withFact)
    {
        out.tag("fact");
        out.u32(factBytes);
        out.u32(std::min<std::uint64_t>(static_cast<std::uint64_t>(layout.frames), unknown));
    }

    out.tag("data");
    out.u32(rf64 ? unknown : dataBytes);
    jassert(header.getSize() == size);
    return header;
}
} // namespace cli
