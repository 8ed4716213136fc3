#pragma once

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qsfuzz
{
/** Reads the fuzzer's bytes front to back; past the end every read gives 0. Reading in order keeps
    the seed files easy to write by hand and a mutation local to the step it changes. */
class ByteReader
{
public:
    ByteReader(const std::uint8_t* bytes, std::size_t size) : data(bytes), remaining(size) {}

    bool empty() const { return remaining == 0; }

    std::uint8_t u8()
    {
        if (remaining == 0)
            return 0;
        --remaining;
        return *data++;
    }

    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }

    std::uint32_t u32()
    {
        const std::uint32_t low = u16();
        return low | (static_cast<std::uint32_t>(u16()) << 16);
    }

    std::int32_t i32()
    {
        const std::uint32_t bits = u32();
        std::int32_t value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    /** Any float the bits can spell: NaNs, infinities and denormals included. */
    float f32()
    {
        const std::uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data;
    std::size_t remaining;
};

/** The processor's parameter tree expects the message manager. It is never shut down: at exit the
    framework's own statics may already be gone. */
inline void initialiseJuce()
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(juce);
}

/** Ends the run so that libFuzzer keeps the input: the drivers report a broken promise as text. */
inline int abortOnFailure(const std::string& failure)
{
    if (failure.empty())
        return 0;
    std::fprintf(stderr, "qsfuzz: %s\n", failure.c_str());
    std::abort();
}
} // namespace qsfuzz
