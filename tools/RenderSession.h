#pragma once

#include "MidiInput.h"
#include "PluginProcessor.h"
#include "Settings.h"

#include <functional>
#include <vector>

namespace cli
{
class Progress;

/** How the processor is driven: what a host would tell it before playing. */
struct RenderSetup
{
    double sampleRate = 48000.0;
    /** The block size given to prepareToPlay, and the size of every block without a pattern. */
    int blockSize = 512;
    /** Block sizes used in turn instead of blockSize, as hosts that vary their blocks do; 0 is allowed. */
    std::vector<int> blockPattern;
    bool mono = false;
};

/** Appends events, sorted by position, to a block's buffer at their positions less offset, exactly as
    the buffer's addEvent would place them. addEvent looks for each event's place from the start of the
    buffer, so a block of many events at one instant would take time in the square of their number;
    sorted events all belong at the end, where these are written straight into the buffer's layout. */
void appendInOrder(juce::MidiBuffer& buffer, const TimedMessage* first, const TimedMessage* last, int offset);

/** Drives one processor through a render, block by block, like a host playing a MIDI track. */
class RenderSession
{
public:
    using BlockSink = std::function<void(const juce::AudioBuffer<float>&)>;

    /** Gives the processor its output layout and prepares it; settings are applied after this. */
    RenderSession(QuorvelStringsProcessor& processor, const RenderSetup& setup);

    /** Renders length samples from sample 0, handing every block to sink.

        Each block gets the events inside it at their offsets from the block's start. A timed change
        is applied before the first block that starts at or after its position; changes due at the
        same block are applied in the order given. */
    void render(const std::vector<TimedMessage>& events, const std::vector<Change>& timedChanges, int length,
                const BlockSink& sink, Progress& progress);

    /** The largest magnitude of any rendered sample. */
    float getPeak() const { return peak; }

    int getNumChannels() const { return setup.mono ? 1 : 2; }

private:
    int nextBlockSize();

    QuorvelStringsProcessor& processor;
    const RenderSetup setup;
    size_t patternIndex = 0;
    float peak = 0.0f;
};
} // namespace cli
