#include "EngineTestSupport.h"
#include "engine/TuningHandover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace engine_testing;

namespace
{
TEST(Engine, ResetSilencesAtOnceAndPlaysOnAfterwards)
{
    EngineSession session;
    session.set("resonance", 0.9f);
    session.set("cutoff", 900.0f);
    session.renderBlock(4096, {noteOn(48), noteOn(55)});
    ASSERT_GT(peak(session.left), 0.01f);

    session.engine.reset();
    EXPECT_EQ(session.engine.getVoices().countActive(), 0);
    EXPECT_TRUE(session.engine.getFilter().memoriesAreClear());
    EXPECT_TRUE(session.engine.getEnsemble().memoriesAreClear());
    session.renderBlock(512);
    EXPECT_EQ(peak(session.left), 0.0f);
    EXPECT_EQ(peak(session.right), 0.0f);

    session.renderBlock(4096, {noteOn(60)});
    EXPECT_GT(peak(session.left), 0.01f);
}

TEST(Engine, EventsTakeEffectAtTheirSampleAndAMonoOutputDropsTheRight)
{
    // The same key at sample 300 of a block, into stereo and into a left channel alone.
    EngineSession stereo;
    EngineSession mono;
    stereo.set("ensemble", 0.0f);
    mono.set("ensemble", 0.0f);
    stereo.renderBlock(512, {noteOn(69, 300)});

    std::vector<float> left(512, 1.0f);
    std::vector<qs::MidiEvent> events;
    const auto message = noteOn(69, 300);
    events.push_back({message.bytes, message.numBytes, message.samplePosition});
    mono.engine.setParameters(mono.values);
    mono.engine.process(left.data(), nullptr, 512, events);

    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(stereo.left[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_GT(peak(stereo.left), 0.0f);
    EXPECT_EQ(left, stereo.left);
}
} // namespace

TEST(Engine, KeysOfAnUnmappedPitchClassTakeNoNoteOn)
{
    EngineSession session;
    qs::TopOctave tuning = qs::ToneGenerator::dividerTable();
    tuning.mapped = qs::TopOctave::allMapped & ~(1u << 1); // C# unmapped
    session.engine.setTuning(tuning);

    session.renderBlock(64, {noteOn(61), noteOn(73, 10), noteOn(60, 20)});
    session.engine.noteOn(85);
    ASSERT_EQ(session.engine.getVoices().countActive(), 1);
    const auto& voices = session.engine.getVoices();
    for (int i = 0; i < qs::VoiceAllocator::numVoices; ++i)
        if (voices[i].isActive())
            EXPECT_EQ(voices[i].getNote(), 60);

    // A key that was sounding when its pitch class lost its mapping is still released by its note-off.
    session.engine.setTuning(qs::ToneGenerator::dividerTable());
    session.renderBlock(64, {noteOn(61)});
    session.engine.setTuning(tuning);
    session.renderBlock(64, {noteOff(61)});
    int gated = 0;
    for (int i = 0; i < qs::VoiceAllocator::numVoices; ++i)
        gated += voices[i].isActive() && voices[i].isGateOn() ? 1 : 0;
    EXPECT_EQ(gated, 1);
}

TEST(Engine, ATuningHandedOverIsTakenOnceAndWholeWhilePublishersKeepWriting)
{
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "this WebAssembly build has no threads to publish from";
#endif
    qs::TuningHandover handover;
    std::uint32_t seen = 0;
    qs::TopOctave taken;
    ASSERT_TRUE(handover.take(taken, seen));
    EXPECT_EQ(
        std::memcmp(taken.frequency, qs::ToneGenerator::dividerTable().frequency, sizeof taken.frequency), 0);
    EXPECT_FALSE(handover.take(taken, seen));

    // A publisher writes tunings whose twelve frequencies all equal their mapped bits; a take must
    // never see a mixture of two of them.
    std::atomic<bool> stop{false};
    std::thread publisher(
        [&]
        {
            for (std::uint16_t n = 1; !stop.load(); n = static_cast<std::uint16_t>(n % 4000 + 1))
            {
                qs::TopOctave t;
                for (double& f : t.frequency)
                    f = n;
                t.mapped = n;
                handover.publish(t);
                // A take that meets a publish in progress looks again later; on a loaded machine a
                // publisher that never paused could starve every take.
                std::this_thread::yield();
            }
        });
    // Until enough takes have met the publisher at work, or a generous time has passed.
    int takes = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (takes < 1000 && std::chrono::steady_clock::now() < giveUp)
    {
        if (!handover.take(taken, seen))
            continue;
        ++takes;
        for (double f : taken.frequency)
            ASSERT_EQ(f, static_cast<double>(taken.mapped));
    }
    stop.store(true);
    publisher.join();
    EXPECT_EQ(takes, 1000);
}
