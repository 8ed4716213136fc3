#pragma once

#include "engine/Denormals.h"
#include "engine/Ensemble.h"
#include "engine/LadderFilter.h"
#include "engine/OutputStage.h"
#include "engine/Phaser.h"
#include "engine/StageChain.h"
#include "engine/StaircaseBank.h"
#include "engine/ToneGenerator.h"
#include "engine/VoiceAllocator.h"
#include "params/ParameterTable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace qs
{
/** Plain values of the parameters, in table order. */
using ParameterValues = std::array<float, params::numParameters>;

/** One MIDI message at a sample of the block: the shape the engine reads events in. */
struct MidiEvent
{
    const std::uint8_t* data = nullptr;
    int numBytes = 0;
    int samplePosition = 0;
};

/** The whole instrument as sound: tone generator, voices, filter, ensemble, phaser and output
    stage, driven by parameter values and MIDI, block by block. */
class Engine
{
public:
    static constexpr int numVoices = VoiceAllocator::numVoices;

    Engine();

    /** Sizes the buffers for blocks of up to maxBlockSize and restarts every stage; voices go idle.
        The maths functions and the lanes they run on are chosen here, once, for every stage. */
    void prepare(double sampleRate, int maxBlockSize, const VectorMaths& chosenMaths = VectorMaths::chosen());

    /** Silences the instrument at once: every voice idle and every stage's memory cleared; the
        settings, the rate and the oscillators' phases stay. */
    void reset();

    /** Takes the values the next block plays with. */
    void setParameters(const ParameterValues& values) { parameters = values; }

    /** Plays another tuning from the next block; the phases run on and sounding voices keep going. */
    void setTuning(const TopOctave& tuning) { toneGenerator.setTuning(tuning); }

    /** Key events between blocks, as a MIDI event at a block's first sample would give them. A key
        of a pitch class the tuning leaves unmapped takes no note-on. */
    void noteOn(int note)
    {
        if (note >= 0 && toneGenerator.isMapped(note % ToneGenerator::numPitchClasses))
            voices.noteOn(note);
    }
    void noteOff(int note) { voices.noteOff(note); }
    void allNotesOff() { voices.releaseAll(); }

    /** Note on (velocity ignored), note off, and controllers 123 and 120, on any channel. */
    void handleMidi(const std::uint8_t* data, int numBytes);

    /** n samples into left and right (right may be null for a mono output). Every event takes
        effect at its sample, clamped into the block; events must come in time order, as any
        range with samplePosition, data and numBytes members gives them. */
    template <typename Events> void process(float* left, float* right, int n, const Events& events)
    {
        const ScopedFlushDenormals flushDenormals;
        beginBlock(n);
        int start = 0;
        for (const auto& event : events)
        {
            const int position = event.samplePosition < 0 ? 0 : std::min(event.samplePosition, n);
            renderVoices(start, position - start);
            start = position;
            handleMidi(event.data, event.numBytes);
            voicesSound = voicesSound || voices.countActive() > 0;
        }
        renderVoices(start, n - start);
        finishBlock(left, right, n);
    }

    /** Left phaser sweep of the last sample of the latest block, 0 while the phaser is off. */
    float getPhaserDisplay() const { return phaser.getDisplay(); }

    /** Off, every stage runs its full arithmetic on silence too: the reference that the silent
        paths must match sample for sample. */
    void setSilenceShortcuts(bool enabled) { silenceShortcuts = enabled; }

    /** Whether the stages had come to rest in the last block, so that it was rendered as held values. */
    bool wasHeld() const { return lastBlockHeld; }

    const VoiceAllocator& getVoices() const { return voices; }
    const ToneGenerator& getToneGenerator() const { return toneGenerator; }
    const Ensemble& getEnsemble() const { return ensemble; }
    const LadderFilter& getFilter() const { return filter; }
    const PhaserCore& getPhaserCore(int channel) const { return phaser.getCore(channel); }
    const PhaserLfo& getPhaserLfo() const { return phaser.getLfo(); }
    int getScratchCapacity() const { return static_cast<int>(scratch.size()); }

private:
    float value(params::Index index) const { return parameters[static_cast<size_t>(index)]; }
    bool isOn(params::Index index) const { return value(index) > 0.5f; }

    /** Reads the block's settings into the voices and the generator, and clears the mix. */
    void beginBlock(int n);
    /** Renders count samples of the voice mix into the scratch buffer from position start. */
    void renderVoices(int start, int count);
    /** Filter, ensemble, phaser and output stage over the whole block. */
    void finishBlock(float* left, float* right, int n);

    VectorMaths maths;
    ParameterValues parameters{};
    VoiceAllocator voices;
    ToneGenerator toneGenerator;
    Registers registers;
    StaircaseBank staircases;
    LadderFilter filter;
    Ensemble ensemble;
    StereoPhaser phaser;
    OutputStage output;

    std::vector<float> scratch;
    // The outputs a mono bus does not take are computed and dropped here.
    std::vector<float> droppedLeft, droppedRight;
    bool voicesSound = false;
    bool silenceShortcuts = true;
    bool lastBlockHeld = false;
};
} // namespace qs
