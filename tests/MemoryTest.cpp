#include "PluginEditor.h"
#include "TestHelpers.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator reports its own count; GCC ships no header declaring it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

// The message loop's own step; this build has no modal loops, so there is no public way to run the
// loop for a while.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

// Leaks themselves are found at exit, by LeakSanitizer and by the framework's leak detector (on in
// the sanitizer build). These tests make the thousand lifecycles and watch the heap meanwhile: an
// object kept alive by a cache or a listener list is no leak at exit, but it grows with every round.
namespace
{
constexpr int rounds = 1000;
constexpr int settledRound = 100;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
/** Growth allowed from the settled round to the last, about 70 bytes a round: the sanitizers count
    exactly the bytes handed out, and caches that fill lazily are full by the settled round. */
constexpr std::ptrdiff_t allowedGrowth = 64 << 10;

/** Bytes the program holds on the heap now. */
std::ptrdiff_t heapInUse()
{
    return static_cast<std::ptrdiff_t>(__sanitizer_get_current_allocated_bytes());
}
#else
/** Growth allowed from the settled round to the last, about 1 KB a round: the C library counts the
    blocks its per-thread caches keep for reuse as in use, a few hundred kilobytes at most, and those
    caches fill slowly over the rounds. */
constexpr std::ptrdiff_t allowedGrowth = 1 << 20;

std::ptrdiff_t heapInUse()
{
    const auto info = mallinfo2();
    return static_cast<std::ptrdiff_t>(info.uordblks + info.hblkhd);
}
#endif

void deliverPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

/** Runs the rounds and returns the heap's growth from the settled round to the last. */
std::ptrdiff_t growthOverRounds(const std::function<void(int)>& round)
{
    std::ptrdiff_t settled = 0;
    for (int i = 0; i < rounds; ++i)
    {
        round(i);
        if (i + 1 == settledRound)
            settled = heapInUse();
    }
    return heapInUse() - settled;
}

// As a host opens and closes the panel: in a window, with the message loop running between, while
// the processor stays. A bare X server cannot make a real window, so a windowless one stands in.
TEST(Memory, ThousandEditorsOnOneProcessor)
{
    auto processor = testing_helpers::makeProcessor(48000.0, 512);
    const auto growth = growthOverRounds(
        [&processor](int)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
            ASSERT_NE(editor, nullptr);
            {
                const uitest::WindowlessHost window(*editor, editor->getWidth(), editor->getHeight());
                deliverPendingMessages();
            }
            processor->editorBeingDeleted(editor.get());
            editor.reset();
            deliverPendingMessages();
        });
    EXPECT_LT(growth, allowedGrowth);
    EXPECT_EQ(processor->getActiveEditor(), nullptr);
}

// As a host loads, prepares, plays and removes instances.
TEST(Memory, ThousandProcessorsPreparedAndPlayed)
{
    const auto growth = growthOverRounds(
        [](int i)
        {
            auto processor = testing_helpers::makeProcessor(i % 2 == 0 ? 48000.0 : 44100.0, 512);
            processor->setCurrentProgram(i % processor->getNumPrograms());
            const auto buffer = testing_helpers::renderBlock(*processor, 512,
                                                             {{0, juce::MidiMessage::noteOn(1, 48, 0.8f)},
                                                              {0, juce::MidiMessage::noteOn(1, 55, 0.8f)},
                                                              {0, juce::MidiMessage::noteOn(1, 64, 0.8f)}});
            ASSERT_GT(buffer.getMagnitude(0, 512), 0.0f);
            processor->releaseResources();
        });
    EXPECT_LT(growth, allowedGrowth);
}
} // namespace
