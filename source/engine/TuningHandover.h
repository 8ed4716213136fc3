#pragma once

#include "engine/ToneGenerator.h"

#include <atomic>
#include <cstdint>

namespace qs
{
/** Hands a tuning from the thread that loads it to the audio thread without a lock or an
    allocation there. One thread publishes at a time (the publisher serialises its own callers);
    the audio thread takes the latest tuning at the start of a block. A take that meets a publish
    in progress finds nothing new and looks again at the next block. */
class TuningHandover
{
public:
    TuningHandover() { publish(ToneGenerator::dividerTable()); }

    /** Makes a tuning the one the next take() finds. */
    void publish(const TopOctave& tuning)
    {
        // An odd sequence marks the fields as being written.
        const auto start = sequence.load(std::memory_order_relaxed) + 1;
        sequence.store(start, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (int i = 0; i < ToneGenerator::numPitchClasses; ++i)
            frequency[i].store(tuning.frequency[i], std::memory_order_relaxed);
        mapped.store(tuning.mapped, std::memory_order_relaxed);
        sequence.store(start + 1, std::memory_order_release);
    }

    /** Copies the tuning into out and returns true when one was published since the last take
        that returned true; seen is the taker's own record of that. */
    bool take(TopOctave& out, std::uint32_t& seen) const
    {
        const auto before = sequence.load(std::memory_order_acquire);
        if (before == seen || (before & 1u) != 0)
            return false;
        TopOctave copy;
        for (int i = 0; i < ToneGenerator::numPitchClasses; ++i)
            copy.frequency[i] = frequency[i].load(std::memory_order_relaxed);
        copy.mapped = mapped.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) != before)
            return false;
        out = copy;
        seen = before;
        return true;
    }

private:
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<double> frequency[ToneGenerator::numPitchClasses]{};
    std::atomic<std::uint16_t> mapped{TopOctave::allMapped};
};
} // namespace qs
