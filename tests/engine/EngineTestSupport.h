#pragma once

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine_testing
{
/** The index of a parameter by its ID; an unknown ID is a fault of the test. */
inline params::Index indexOf(std::string_view id)
{
    const int index = params::indexOf(id);
    if (index < 0)
        throw std::invalid_argument("no parameter " + std::string(id));
    return static_cast<params::Index>(index);
}

/** A MIDI message held by value, at a sample of its block. */
struct Message
{
    int samplePosition = 0;
    std::uint8_t bytes[3]{};
    int numBytes = 3;
};

inline Message noteOn(int note, int at = 0)
{
    return {at, {0x90, static_cast<std::uint8_t>(note), 100}, 3};
}

inline Message noteOff(int note, int at = 0)
{
    return {at, {0x80, static_cast<std::uint8_t>(note), 0}, 3};
}

inline Message controller(int number, int at = 0)
{
    return {at, {0xB0, static_cast<std::uint8_t>(number), 0}, 3};
}

/** An engine prepared as a host would prepare the instrument, with the defaults of the table. */
class EngineSession
{
public:
    explicit EngineSession(double rate = 48000.0, int block = 512,
                           const qs::VectorMaths& maths = qs::VectorMaths::chosen())
        : blockSize(block)
    {
        engine.prepare(rate, block, maths);
        for (int i = 0; i < params::numParameters; ++i)
            values[static_cast<size_t>(i)] = params::specs[static_cast<size_t>(i)].defaultValue;
    }

    void set(std::string_view id, float value) { values[static_cast<size_t>(indexOf(id))] = value; }

    /** One block with the given events; the left and right outputs of it stay in left and right. */
    void renderBlock(int n, const std::vector<Message>& messages = {})
    {
        left.assign(static_cast<size_t>(n), 0.0f);
        right.assign(static_cast<size_t>(n), 0.0f);
        std::vector<qs::MidiEvent> events;
        for (const auto& m : messages)
            events.push_back({m.bytes, m.numBytes, m.samplePosition});
        engine.setParameters(values);
        engine.process(left.data(), right.data(), n, events);
    }

    /** Consecutive blocks; returns the left channel of the whole span. */
    std::vector<float> renderSpan(int totalSamples)
    {
        std::vector<float> out;
        for (int done = 0; done < totalSamples; done += blockSize)
        {
            renderBlock(std::min(blockSize, totalSamples - done));
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    }

    qs::Engine engine;
    qs::ParameterValues values{};
    std::vector<float> left, right;
    int blockSize;
};

/** The xsimd versions of the architectures in the list that this machine has. */
template <typename... Archs> std::vector<unsigned> machineArchitectures(xsimd::arch_list<Archs...>)
{
    std::vector<unsigned> versions;
    for (unsigned version : {Archs::version()...})
        if (version <= qs::lanes::bestArchitecture())
            versions.push_back(version);
    return versions;
}

/** The architectures the lanes are built for that this machine has. */
inline std::vector<unsigned> machineArchitectures()
{
    return machineArchitectures(qs::lanes::Architectures{});
}

inline float peak(const std::vector<float>& samples)
{
    float p = 0.0f;
    for (float s : samples)
        p = std::max(p, std::abs(s));
    return p;
}
} // namespace engine_testing
