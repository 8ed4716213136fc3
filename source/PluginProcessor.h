#pragma once

#include "engine/Engine.h"
#include "engine/TuningHandover.h"
#include "params/Parameters.h"
#include "shell/EngineFeed.h"
#include "state/StateDocument.h"
#include "tuning/Tuning.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

/** The instrument: parameters, programs, saved state and the whole sound engine. */
class QuorvelStringsProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numVoices = qs::Engine::numVoices;
    static constexpr double tailSeconds = shell::tailSeconds;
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

    /** Plays a tuning from the next block on and keeps it in the saved state. Called from any thread
        but the audio thread; programs leave it as it is. */
    void setTuning(tuning::Tuning newTuning);
    /** The tuning in force, with its name and files' text. */
    tuning::Tuning getTuning() const;
    /** Why the last state's tuning was refused (that state then plays the divider tuning); empty
        when it was not, or when a tuning has been set since. */
    juce::String getStateTuningProblem() const;

    /** The sound engine, for tests and tools that look inside it. */
    const qs::Engine& getEngine() const { return engine; }
    /** Off, the engine runs every stage in full on silence too (see qs::Engine). */
    void setSilenceShortcuts(bool enabled) { engine.setSilenceShortcuts(enabled); }

    juce::AudioProcessorValueTreeState apvts;

    /** Left phaser sweep of the last sample of the latest block, 0 while the phaser is off. */
    std::atomic<float> phaserDisplay{0.0f};

private:
    /** Every parameter's plain value as the host's side holds it. */
    state::Values hostValues() const;

    qs::Engine engine;
    /** The engine plays into the first two channels of a block: left and right. */
    static constexpr int engineChannels = 2;
    // Until prepared, the engine may leave its outputs as it found them.
    bool enginePrepared = false;
    // The parameters keep a value that is no number from ever standing (see params::createLayout).
    std::atomic<float>* rawValues[params::numParameters]{};
    shell::EngineFeed engineFeed;

    std::atomic<int> currentProgram{0};

    // The tuning as the user gave it, for the state and the editor; the audio thread takes only
    // the twelve frequencies, through the handover.
    mutable std::mutex tuningLock;
    // The saved state's tree (its order and unknown children), which hosts may save and restore from
    // any thread.
    std::mutex documentLock;
    state::Document document;
    tuning::Tuning currentTuning = tuning::dividerTuning();
    juce::String stateTuningProblem;
    qs::TuningHandover tuningHandover;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvelStringsProcessor)
};
