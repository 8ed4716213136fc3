/*
 * Drives the whole processor the way a host does, with blocks of audio and MIDI, and checks the
 * frame around the engine: bus layouts, event timing, block sizes, stale buffers, ignored messages
 * and the decay to silence. Many tests render two processors that differ in one respect and
 * require identical samples, which relies on rendering being deterministic. Such comparisons would
 * also pass on silence, so several tests add a check that something is heard. State carries over
 * between blocks, so the order of the render calls matters.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
TEST(ProcessorFrame, ReportsItsCapabilities)
{
    QuorvelStringsProcessor processor;
    EXPECT_EQ(processor.getName(), juce::String("Quorvel Strings 81"));
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());
    // Longest release: 6 s of sustain (60 dB) stretched by the slowest key's factor, down to the
    // idle threshold 80 dB below full level.
    EXPECT_GE(processor.getTailLengthSeconds(), 6.0 * 1.14 * 80.0 / 60.0);
    EXPECT_EQ(processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), juce::String("Output"));

    juce::AudioProcessor::BusesLayout layout;
    for (const auto& [set, supported] : {std::pair{juce::AudioChannelSet::stereo(), true},
                                         std::pair{juce::AudioChannelSet::mono(), true},
                                         std::pair{juce::AudioChannelSet::create5point1(), false},
                                         std::pair{juce::AudioChannelSet::disabled(), false}})
    {
        // The layout object is reused, so the previous output set has to go before the next is
        // added; otherwise the second pass would ask about two output buses.
        layout.outputBuses.clear();
        layout.outputBuses.add(set);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), supported) << set.getDescription();
    }
}

TEST(ProcessorFrame, EmptyBlockRendersNothing)
{
    auto processor = makeProcessor();
    setParameter(processor->apvts, "phaser", 1.0f);
    renderBlock(*processor, 256, {{0, noteOn(60)}});
    // Shows that the display value has moved away from zero, without which the zero expected after
    // the empty block would prove nothing.
    EXPECT_NE(processor->phaserDisplay.load(), 0.0f);

    const double phaseBefore = processor->getEngine().getToneGenerator().getPhase(0);
    const auto lfoBefore = processor->getEngine().getPhaserLfo().getPhase();
    // A block of no samples resets the display value but must not advance the oscillator or the
    // phaser LFO, so their phases are compared exactly.
    renderBlock(*processor, 0);
    EXPECT_EQ(processor->phaserDisplay.load(), 0.0f);
    EXPECT_EQ(processor->getEngine().getToneGenerator().getPhase(0), phaseBefore);
    EXPECT_EQ(processor->getEngine().getPhaserLfo().getPhase(), lfoBefore);
}

TEST(ProcessorFrame, EventsAtOrBeyondTheBlockEndAreHeardNextBlock)
{
    // A block of 512 samples has positions 0 to 511, so 512 is the first one past its end.
    for (const int position : {512, 600, 100000})
    {
        auto processor = makeProcessor();
        const auto first = renderBlock(*processor, 512, {{position, noteOn(60)}});
        EXPECT_EQ(first.getMagnitude(0, 512), 0.0f) << position;
        // The note has already taken a voice although the block is silent: the late event is
        // handled after the last sample, not dropped or queued.
        EXPECT_EQ(processor->getEngine().getVoices().countActive(), 1);
        // No event is passed here, so the sound must come from the note given to the first block.
        const auto second = renderBlock(*processor, 512);
        EXPECT_GT(second.getMagnitude(0, 0, 512), 0.0f) << position;
    }
}

TEST(ProcessorFrame, NegativePositionsPlayFromSampleZero)
{
    auto atZero = makeProcessor();
    auto negative = makeProcessor();
    const auto a = renderBlock(*atZero, 512, {{0, noteOn(64)}});
    const auto b = renderBlock(*negative, 512, {{-40, noteOn(64)}});
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(a.getSample(0, i), b.getSample(0, i)) << i;
    // Rules out that the two blocks match only because both are silent.
    EXPECT_NE(a.getSample(0, 1), 0.0f);
}

TEST(ProcessorFrame, NotesStartAtTheirExactSample)
{
    auto processor = makeProcessor();
    // Switched off so that the onset is judged without the ensemble effect.
    setParameter(processor->apvts, "ensemble", 0.0f);
    const auto block = renderBlock(*processor, 512, {{300, noteOn(64)}});
    // Samples 0 to 299 must be exactly zero. The check after the loop looks at 301, which leaves
    // the value of the onset sample itself open.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(block.getSample(0, i), 0.0f) << i;
    EXPECT_NE(block.getSample(0, 301), 0.0f);
}

TEST(ProcessorFrame, NoteOnAndOffAtTheSamePositionReleaseAtOnce)
{
    // At the block's end both are handled after the last sample, so the voice is seen untouched.
    auto processor = makeProcessor();
    // Events at one position are handled in the order they were added, so the note-on must come
    // first; the other way round the gate would stay open.
    renderBlock(*processor, 512, {{512, noteOn(60)}, {512, noteOff(60)}});
    ASSERT_EQ(processor->getEngine().getVoices().countActive(), 1);
    EXPECT_FALSE(processor->getEngine().getVoices()[0].isGateOn());
    EXPECT_EQ(processor->getEngine().getVoices()[0].getStringsLevel(), 0.0f);
    // Released from level 0, it goes idle on its first sample.
    renderBlock(*processor, 1);
    EXPECT_EQ(processor->getEngine().getVoices().countActive(), 0);
}

TEST(ProcessorFrame, MonoBusCarriesTheLeftChannel)
{
    auto stereo = makeProcessor();
    auto mono = makeProcessor(48000.0, 512, true);
    ASSERT_EQ(mono->getTotalNumOutputChannels(), 1);
    // The phaser is switched on in both, so the comparison covers that effect as well as the plain
    // sound.
    for (auto* p : {stereo.get(), mono.get()})
        setParameter(p->apvts, "phaser", 1.0f);
    const std::vector<Event> chord{{0, noteOn(48)}, {10, noteOn(55)}, {20, noteOn(64)}};
    const auto s = renderBlock(*stereo, 512, chord, 2);
    const auto m = renderBlock(*mono, 512, chord, 1);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(m.getSample(0, i), s.getSample(0, i)) << i;
    // Left and right have to differ somewhere, or the loop could not tell the left channel from
    // the right one or from a mix of both.
    EXPECT_NE(s.getSample(0, 400), s.getSample(1, 400));
}

// Hosts hand over buffers holding whatever was there before: the processor does not clear the
// channels the engine writes, so each of their samples must be the engine's own, idle or playing,
// and every channel beyond them silent.
TEST(ProcessorFrame, NothingTheHostBufferHeldIsHeard)
{
    constexpr float stale = 0.25f;
    const std::vector<Event> chord{{0, noteOn(48)}, {100, noteOn(55)}, {300, noteOn(64)}};
    // One channel uses the mono layout. Two and four use the stereo one, so with four the buffer
    // has two channels beyond the processor's outputs.
    for (const int channels : {1, 2, 4})
        for (const bool playing : {false, true})
        {
            auto clean = makeProcessor(48000.0, 512, channels == 1);
            auto reused = makeProcessor(48000.0, 512, channels == 1);
            for (int block = 0; block < 3; ++block)
            {
                // The chord enters in the first of three blocks; the later ones check that notes
                // already sounding overwrite the stale samples too.
                const auto events = playing && block == 0 ? chord : std::vector<Event>{};
                const auto expected = renderBlock(*clean, 512, events, std::min(channels, 2));

                // A new buffer is filled for each block, because a reused one would hold the
                // previous output instead of the stale value.
                juce::AudioBuffer<float> buffer(channels, 512);
                for (int c = 0; c < channels; ++c)
                    juce::FloatVectorOperations::fill(buffer.getWritePointer(c), stale, 512);
                juce::MidiBuffer midi;
                for (const auto& e : events)
                    midi.addEvent(e.message, e.position);
                reused->processBlock(buffer, midi);

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < 512; ++i)
                        ASSERT_EQ(buffer.getSample(c, i), c < 2 ? expected.getSample(c, i) : 0.0f)
                            << channels << " channels, " << (playing ? "playing" : "idle") << ", block "
                            << block << ", channel " << c << ", sample " << i;
            }
        }
}

// Before the host prepares it the engine has no delay line to write its outputs from; what the
// host's buffer held is still not heard.
TEST(ProcessorFrame, AnUnpreparedProcessorWritesSilenceOverTheBuffer)
{
    // Built directly and given no prepareToPlay call before processBlock.
    QuorvelStringsProcessor processor;
    juce::AudioBuffer<float> buffer(2, 256);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.25f, 256);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
}

TEST(ProcessorFrame, BlockLongerThanPreparedIsProcessedWhole)
{
    // Prepared for 64 samples but handed 4096, so the scratch buffers must grow. The second note
    // at 3000 lies far beyond the prepared size, and its timing and sound must match those of the
    // processor prepared for the full length.
    auto small = makeProcessor(48000.0, 64);
    auto large = makeProcessor(48000.0, 4096);
    const std::vector<Event> events{{0, noteOn(60)}, {3000, noteOn(67)}};
    const auto a = renderBlock(*small, 4096, events);
    const auto b = renderBlock(*large, 4096, events);
    EXPECT_GE(small->getEngine().getScratchCapacity(), 4096);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << i;
}

TEST(ProcessorFrame, VolumeZeroFadesToExactSilence)
{
    auto processor = makeProcessor();
    renderBlock(*processor, 512, {{0, noteOn(60)}, {0, noteOn(64)}});
    // Lets the notes sound for a tenth of a second at 48 kHz before the volume changes.
    renderSpan(*processor, 4800);
    setParameter(processor->apvts, "volume", 0.0f);
    const auto out = renderSpan(*processor, 4800, 512, 0);
    // The fade may last 50 ms, which is 2400 samples at 48 kHz. Sample 10 must still be audible,
    // so the volume may not jump to zero, and from sample 2400 on the output must be exactly zero.
    const int fade = static_cast<int>(0.05 * 48000.0);
    EXPECT_GT(std::abs(out[10]), 0.0f);
    for (size_t i = static_cast<size_t>(fade); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(ProcessorFrame, IgnoredMidiChangesNothing)
{
    auto plain = makeProcessor();
    auto noisy = makeProcessor();
    const std::vector<Event> notes{{0, noteOn(60)}};
    std::vector<Event> withNoise = notes;
    const juce::uint8 sysex[] = {0x7E, 0x7F, 0x09, 0x01};
    // Includes a sustain pedal press and a note-off for key 61, which is not held; neither may
    // alter the sounding note 60. The messages land at sample 200, inside the compared block, so
    // an effect on the sound would show in the samples after it.
    for (const auto& message :
         {juce::MidiMessage::pitchWheel(1, 12000), juce::MidiMessage::controllerEvent(1, 64, 127),
          juce::MidiMessage::controllerEvent(1, 1, 90), juce::MidiMessage::programChange(1, 5),
          juce::MidiMessage::aftertouchChange(1, 60, 50), juce::MidiMessage::channelPressureChange(1, 70),
          juce::MidiMessage::createSysExMessage(sysex, 4), juce::MidiMessage::midiClock(),
          juce::MidiMessage::noteOff(1, 61)})
        withNoise.push_back({200, message});

    const auto a = renderBlock(*plain, 512, notes);
    const auto b = renderBlock(*noisy, 512, withNoise);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i));
}

TEST(ProcessorFrame, AllNotesOffAndAllSoundOffReleaseEveryVoice)
{
    for (const int controller : {123, 120})
    {
        auto processor = makeProcessor();
        renderBlock(*processor, 512, {{0, noteOn(40)}, {0, noteOn(52)}, {0, noteOn(76)}});
        // Sent on channel 5. Both controllers are expected to release the voices rather than cut
        // them: a voice stays active while its gate is off.
        renderBlock(*processor, 512, {{10, juce::MidiMessage::controllerEvent(5, controller, 0)}});
        for (int v = 0; v < 3; ++v)
        {
            EXPECT_TRUE(processor->getEngine().getVoices()[v].isActive());
            EXPECT_FALSE(processor->getEngine().getVoices()[v].isGateOn());
        }
    }
}

TEST(ProcessorFrame, HeldChordSoundsAndDecaysToSilence)
{
    auto processor = makeProcessor();
    setParameter(processor->apvts, "sustain", 0.3f);
    std::vector<Event> chord;
    for (int note : {36, 48, 55, 60, 64, 67, 72, 79})
        chord.push_back({0, noteOn(note)});
    auto block = renderBlock(*processor, 512, chord);
    float loudest = 0.0f;
    // 100 blocks of 512 are 51200 samples, a little over a second at 48 kHz. Throughout, the
    // eight-note chord must stay finite and within full scale.
    for (int b = 0; b < 100; ++b)
    {
        block = renderBlock(*processor, 512);
        ASSERT_TRUE(allFinite(block));
        loudest = std::max(loudest, block.getMagnitude(0, 512));
        ASSERT_LE(block.getMagnitude(0, 512), 1.0f);
    }
    // The upper limit above would also hold for silence, so the chord must reach a clear level at
    // least once.
    EXPECT_GT(loudest, 0.05f);

    std::vector<Event> release;
    // Built from the chord list, so the released notes stay in step with the ones played.
    for (const auto& e : chord)
        release.push_back({0, noteOff(e.message.getNoteNumber())});
    renderBlock(*processor, 512, release);
    int blocks = 0;
    // The cap of 2000 blocks, about 21 seconds at 48 kHz, makes a voice that does not go idle fail
    // the check below instead of hanging the test.
    while (processor->getEngine().getVoices().countActive() > 0 && blocks < 2000)
    {
        renderBlock(*processor, 512);
        ++blocks;
    }
    EXPECT_EQ(processor->getEngine().getVoices().countActive(), 0);
    // With the ensemble line flushed, what remains lies far below anything audible.
    renderSpan(*processor, 48000);
    const auto tail = renderBlock(*processor, 512);
    EXPECT_LT(tail.getMagnitude(0, 512), 1.0e-30f);
    // Covers the whole voice array, including voices the chord did not use.
    for (int v = 0; v < QuorvelStringsProcessor::numVoices; ++v)
        EXPECT_TRUE(processor->getEngine().getVoices()[v].memoriesAreClear());
}
} // namespace
