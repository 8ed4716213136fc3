/*
 * Runs one processor under simultaneous load for about two and a half seconds, then checks that
 * the sound stayed finite and within full scale. One worker thread renders blocks, one moves
 * parameters and one cycles programs and saved state, while the test's own thread builds, paints
 * and destroys editors. The threads meet in the processor and in three atomics: `running` ends the
 * worker loops, and the two counters are judged after the joins.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace testing_helpers;

namespace
{
// Hosts call from many threads at once: audio, automation, program changes, state saves and
// restores, and the editor coming and going on the message thread.
TEST(Concurrency, HostThreadsAtOnceKeepTheOutputBounded)
{
    auto processor = makeProcessor(48000.0, 256);
    std::atomic<bool> running{true};
    std::atomic<long> badSamples{0};
    std::atomic<long> blocks{0};

    std::thread audio([&] {
        juce::Random random(1);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize(2048);
        while (running.load())
        {
            midi.clear();
            // The limit is drawn again on each pass, so the loop ends at the first draw not above
            // e. That gives at most seven events, and small counts are the likeliest.
            for (int e = 0; e < random.nextInt(8); ++e)
            {
                const int note = random.nextInt(128);
                const auto message = random.nextBool()
                                         ? juce::MidiMessage::noteOn(1 + random.nextInt(16), note, static_cast<juce::uint8>(1 + random.nextInt(127)))
                                         : juce::MidiMessage::noteOff(1 + random.nextInt(16), note);
                // Positions run from -20 to 279, so some events lie before the block or past its
                // end.
                midi.addEvent(message, random.nextInt(300) - 20);
            }
            if (random.nextInt(200) == 0)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), 0);
            // The last argument keeps the allocation while the length varies from 1 to 256.
            // Nothing clears the old samples, so the processor cannot count on silent input.
            buffer.setSize(2, 1 + random.nextInt(256), false, false, true);
            processor->processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float v = buffer.getSample(c, i);
                    // The finite check is needed as well: a NaN compares false with 1.0f and would
                    // slip through.
                    if (!std::isfinite(v) || std::abs(v) > 1.0f)
                        badSamples.fetch_add(1);
                }
            blocks.fetch_add(1);
        }
    });

    std::thread automation([&] {
        juce::Random random(2);
        const auto& parameters = processor->getParameters();
        while (running.load())
        {
            auto* parameter = parameters[random.nextInt(parameters.size())];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(random.nextFloat());
            parameter->endChangeGesture();
        }
    });

    std::thread programsAndState([&] {
        juce::Random random(3);
        while (running.load())
        {
            processor->setCurrentProgram(random.nextInt(50));
            juce::MemoryBlock state;
            processor->getStateInformation(state);
            processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            juce::ignoreUnused(processor->getCurrentProgram(), processor->getProgramName(random.nextInt(60)));
        }
    });

    // The message thread opens and closes the editor meanwhile.
    const auto end = juce::Time::getMillisecondCounter() + 2500;
    int editors = 0;
    while (juce::Time::getMillisecondCounter() < end)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        juce::Image image(juce::Image::ARGB, 200, 100, true);
        juce::Graphics g(image);
        editor->paintEntireComponent(g, false);
        // Makes the processor forget this editor, so that the next createEditorIfNeeded builds a
        // new one instead of returning the old pointer.
        processor->editorBeingDeleted(editor.get());
        editor.reset();
        ++editors;
    }

    running.store(false);
    audio.join();
    automation.join();
    programsAndState.join();

    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_GT(blocks.load(), 10);
    EXPECT_GT(editors, 0);
}
} // namespace
