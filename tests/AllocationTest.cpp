/*
 * Replaces the global operator new and delete so that heap use inside processBlock can be counted.
 * allocationsDuring clears the counter, arms it for one call and returns what was counted. The
 * test feeds a prepared processor 200 crowded blocks in stereo and again in mono, and expects a
 * count of 0 for each.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts heap allocations made on the current thread while armed, to prove the audio path makes none.
namespace
{
// One flag and one counter per thread, so allocations on other threads do not disturb the count
// and no locking is needed.
thread_local bool armed = false;
thread_local long allocations = 0;

void* allocate(std::size_t size)
{
    if (armed)
        ++allocations;
    // malloc may return null for a size of 0, which operator new must not, so one byte is asked
    // for instead.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
// Counts for itself instead of calling allocate, whose exception would end the program in a
// noexcept function.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed)
        ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed)
        ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept
{
    // Matches malloc, from which the replaced forms of new take their memory.
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace testing_helpers;

namespace
{
long allocationsDuring(QuorvelStringsProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    allocations = 0;
    armed = true;
    processor.processBlock(buffer, midi);
    armed = false;
    return allocations;
}

TEST(AudioThread, ProcessBlockNeverAllocatesAfterPrepare)
{
    for (const bool mono : {false, true})
    {
        auto processor = makeProcessor(48000.0, 512, mono);
        for (const char* id : {"contrabass", "trumpet", "horn", "phaser", "phaserColor"})
            setParameter(processor->apvts, id, 1.0f);
        setParameter(processor->apvts, "cutoff", 900.0f);
        juce::AudioBuffer<float> buffer(mono ? 1 : 2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        for (int block = 0; block < 200; ++block)
        {
            midi.clear();
            // Steals, releases, controllers and every block size up to the prepared one.
            for (int e = 0; e < 30; ++e)
                midi.addEvent(juce::MidiMessage::noteOn(1, (block * 7 + e * 5) % 128, static_cast<juce::uint8>(90)),
                              (e * 17) % 512);
            midi.addEvent(juce::MidiMessage::noteOff(1, (block * 3) % 128), 300);
            // Controller 123 is MIDI's All Notes Off; it comes in blocks 49, 99, 149 and 199.
            if (block % 50 == 49)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), 100);
            if (block % 10 == 0)
                setParameter(processor->apvts, "sustain", 0.1f + 0.01f * static_cast<float>(block % 7));
            // Sizes jump about: block 0 has 1 sample, block 1 has 38 and block 83 the full 512.
            // The last argument keeps the storage when the buffer shrinks.
            buffer.setSize(mono ? 1 : 2, 1 + (block * 37) % 512, false, false, true);
            ASSERT_EQ(allocationsDuring(*processor, buffer, midi), 0) << "block " << block << " mono " << mono;
        }
    }
}
} // namespace
