/*
 * Gives the tests short ways to set and read parameters, prepare a processor and render audio from
 * it. Parameter helpers work in plain units on the processor's value tree. For sound,
 * makeProcessor comes first, then renderBlock feeds events in and renderSpan continues without
 * any; the processor carries its notes and tails from one call to the next.
 */
#pragma once

#include "PluginProcessor.h"
#include "engine/EngineTestSupport.h"
#include "params/HostWrite.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

namespace testing_helpers
{
/** Writes a parameter the way a host does: gesture, notifying write of the normalised value, gesture. */
inline void setParameter(juce::AudioProcessorValueTreeState& apvts, const char* id, float plainValue)
{
    // id must name an existing parameter: getParameter returns null for an unknown one, and the
    // result is dereferenced.
    params::writeAsHost(*apvts.getParameter(id), plainValue);
}

// Reads the atomic that the framework keeps in the parameter's own units, so a cutoff reads as
// 3000, not as a fraction. An unknown id gives a null pointer here as well.
inline float plainValue(juce::AudioProcessorValueTreeState& apvts, const char* id)
{
    return apvts.getRawParameterValue(id)->load();
}

/** A processor prepared like a host would, with the chosen output layout. */
inline std::unique_ptr<QuorvelStringsProcessor> makeProcessor(double rate = 48000.0, int block = 512,
                                                              bool mono = false)
{
    auto processor = std::make_unique<QuorvelStringsProcessor>();
    if (mono)
    {
        // The layout is changed before prepareToPlay, so that preparation already sees the final
        // channel count. Rendering such a processor calls for channels = 1, as the render helpers
        // default to 2.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(juce::AudioChannelSet::mono());
        processor->setBusesLayout(layout);
    }
    processor->setRateAndBufferSizeDetails(rate, block);
    processor->prepareToPlay(rate, block);
    return processor;
}

// position is a sample offset within the block being rendered, from 0 to samples - 1.
struct Event
{
    int position;
    juce::MidiMessage message;
};

/** Renders one block with the given events and returns the output buffer. */
inline juce::AudioBuffer<float> renderBlock(QuorvelStringsProcessor& processor, int samples,
                                            const std::vector<Event>& events = {}, int channels = 2)
{
    // The buffer is not cleared, so the result holds only what processBlock writes. Events may be
    // given in any order, as MidiBuffer sorts them by position.
    juce::AudioBuffer<float> buffer(channels, samples);
    juce::MidiBuffer midi;
    for (const auto& e : events)
        midi.addEvent(e.message, e.position);
    processor.processBlock(buffer, midi);
    return buffer;
}

/** Renders consecutive blocks and returns one channel of the whole span. */
inline std::vector<float> renderSpan(QuorvelStringsProcessor& processor, int totalSamples, int block = 512,
                                     int channel = 0, int channels = 2)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(totalSamples));
    for (int done = 0; done < totalSamples; done += block)
    {
        // The last block is cut to fit: 1000 samples in blocks of 512 render as 512 and 488. block
        // must be above zero or the loop would not advance.
        const int n = std::min(block, totalSamples - done);
        const auto buffer = renderBlock(processor, n, {}, channels);
        for (int i = 0; i < n; ++i)
            out.push_back(buffer.getSample(channel, i));
    }
    return out;
}

using engine_testing::peak;

inline bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

inline juce::MidiMessage noteOn(int note, int channel = 1)
{
    // The cast selects the overload with a velocity of 0 to 127; the float one expects 0 to 1. The
    // framework takes the channel, 1 to 16, before the note, the reverse of this helper.
    return juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(100));
}

inline juce::MidiMessage noteOff(int note, int channel = 1)
{
    return juce::MidiMessage::noteOff(channel, note);
}
} // namespace testing_helpers
