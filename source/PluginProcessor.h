#pragma once

#include "engine/Ensemble.h"
#include "engine/LadderFilter.h"
#include "engine/Phaser.h"
#include "engine/StaircaseBank.h"
#include "engine/ToneGenerator.h"
#include "engine/Voice.h"
#include "engine/VoiceLanes.h"
#include "params/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** The instrument: parameters, programs, saved state and the whole sound engine. */
class QuorvelStringsProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numVoices = 24;
    static_assert(numVoices % qs::VoiceLanes::width == 0, "voices render in whole groups of lanes");
    /** Covers the longest release: "sustain" at 6 s stretched by the slowest key's factor of 1.14. */
    static constexpr double tailSeconds = 10.0;
    static constexpr const char* stateType = "QuorvelStrings81";

    QuorvelStringsProcessor();
    ~QuorvelStringsProcessor() override = default;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return tailSeconds; }

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** Note handling, called from the event loop of processBlock. */
    void handleNoteOn(int note);
    void handleNoteOff(int note);
    void releaseAllNotes();

    /** Renders count samples of the voice mix into the scratch buffer from position start. */
    void renderVoices(int start, int count);

    /** The per-key factor on attack and release times, 0.86 to 1.14. */
    static float timeFactor(int note);

    const qs::Voice& getVoice(int index) const { return voices[index]; }
    const qs::ToneGenerator& getToneGenerator() const { return toneGenerator; }
    const EnsembleCore& getEnsemble() const { return ensemble; }
    const LadderFilter& getFilter() const { return filter; }
    const PhaserCore& getPhaserCore(int channel) const { return channel == 0 ? phaserLeft : phaserRight; }
    const PhaserLfo& getPhaserLfo() const { return phaserLfo; }
    int getScratchCapacity() const { return scratch.getNumSamples(); }
    int countActiveVoices() const;

    juce::AudioProcessorValueTreeState apvts;

    /** Left phaser sweep of the last sample of the latest block, 0 while the phaser is off. */
    std::atomic<float> phaserDisplay{0.0f};

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** A parameter's plain value; a non-finite write from a host leaves the last finite value in force. */
    float readParameter(int index);
    bool readSwitch(int index) { return readParameter(index) > 0.5f; }
    void handleMidiEvent(const juce::uint8* data, int numBytes);

    juce::MidiKeyboardState keyboardState;
    qs::Voice voices[numVoices];
    std::uint64_t noteCounter = 0;
    qs::ToneGenerator toneGenerator;
    qs::Registers registers;
    qs::StaircaseBank staircases;
    EnsembleCore ensemble;
    PhaserLfo phaserLfo;
    SweepShaper shaperLeft, shaperRight;
    PhaserCore phaserLeft, phaserRight;
    juce::AudioBuffer<float> scratch;
    LadderFilter filter;
    Smoother ensembleMix, phaserMix, outputGain;
    double sampleRate = 44100.0;

    // The right channel of a mono bus is computed and dropped here, sized in prepareToPlay.
    juce::AudioBuffer<float> droppedChannels;
    std::atomic<float>* rawValues[params::numParameters]{};
    float lastFinite[params::numParameters]{};

    std::atomic<int> currentProgram{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvelStringsProcessor)
};
