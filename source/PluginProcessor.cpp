#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "params/FactoryPrograms.h"
#include "params/HostValue.h"
#include "params/HostWrite.h"
#include "shell/ProcessorCreationWatch.h"

#include <algorithm>

QuorvelStringsProcessor::QuorvelStringsProcessor()
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, stateType, params::createLayout())
{
    for (int i = 0; i < params::numParameters; ++i)
        rawValues[i] = apvts.getRawParameterValue(params::specs[static_cast<size_t>(i)].id);
}

bool QuorvelStringsProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

void QuorvelStringsProcessor::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    engine.prepare(newSampleRate, samplesPerBlock);
    enginePrepared = true;
}

void QuorvelStringsProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    // A prepared engine writes every sample of the two channels it plays into, so clearing them
    // first would only cost a pass over the block; any channel beyond them stays silent.
    const int written = enginePrepared ? std::min(buffer.getNumChannels(), engineChannels) : 0;
    for (int channel = written; channel < buffer.getNumChannels(); ++channel)
        buffer.clear(channel, 0, n);

    engineFeed.beginBlock(engine, tuningHandover, [this](int i) { return rawValues[i]->load(); });

    const int channels = buffer.getNumChannels();
    engine.process(channels > 0 ? buffer.getWritePointer(0) : nullptr,
                   channels > 1 ? buffer.getWritePointer(1) : nullptr, n, midi);
    phaserDisplay.store(engine.getPhaserDisplay());
    // The instrument sends no MIDI. What came in is not handed back: the framework's LV2 layer would
    // write it to an output that carries parameter reports only.
    midi.clear();
}

int QuorvelStringsProcessor::getNumPrograms()
{
    return params::numPrograms;
}

void QuorvelStringsProcessor::setCurrentProgram(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumPrograms()))
        return;
    currentProgram.store(index);
    const auto& program = params::kPresets[static_cast<size_t>(index)];
    for (const auto parameter : params::programWriteOrder)
        params::writeAsHost(apvts, parameter, program[parameter]);
}

const juce::String QuorvelStringsProcessor::getProgramName(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumPrograms()))
        return {};
    return params::kPresets[static_cast<size_t>(index)].name;
}

void QuorvelStringsProcessor::setTuning(tuning::Tuning newTuning)
{
    const std::lock_guard<std::mutex> lock(tuningLock);
    tuningHandover.publish(newTuning.topOctave);
    currentTuning = std::move(newTuning);
    // A tuning chosen after a state whose tuning was refused answers that refusal.
    stateTuningProblem.clear();
}

tuning::Tuning QuorvelStringsProcessor::getTuning() const
{
    const std::lock_guard<std::mutex> lock(tuningLock);
    return currentTuning;
}

juce::String QuorvelStringsProcessor::getStateTuningProblem() const
{
    const std::lock_guard<std::mutex> lock(tuningLock);
    return stateTuningProblem;
}

state::Values QuorvelStringsProcessor::hostValues() const
{
    state::Values values{};
    for (int i = 0; i < params::numParameters; ++i)
        values[static_cast<size_t>(i)] = rawValues[i]->load();
    return values;
}

void QuorvelStringsProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto values = hostValues();
    const auto tuning = getTuning();
    const std::lock_guard<std::mutex> lock(documentLock);
    const auto bytes = document.save(values, currentProgram.load(), tuning);
    destData.replaceAll(bytes.data(), bytes.size());
}

void QuorvelStringsProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Projects are shared between users: whatever is not a state within its limits is refused
    // before anything reads it, and the instrument keeps its sound.
    state::Restored restored;
    {
        const std::lock_guard<std::mutex> lock(documentLock);
        if (!document.restore(data, static_cast<size_t>(std::max(sizeInBytes, 0)), hostValues(), restored)
                 .empty())
            return;
    }
    currentProgram.store(restored.program);
    // The parameters take the state's values through the host's path, so the host and the editor
    // hear of each of them.
    for (const auto& write : restored.writes)
    {
        const auto i = static_cast<size_t>(write.parameter);
        auto* parameter = apvts.getParameter(params::specs[i].id);
        if (write.rebinding && params::approximatelyEqual(write.value, rawValues[write.parameter]->load()))
            continue;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(write.value));
    }
    // A state without a tuning, or with one that cannot be played, plays the divider tuning.
    setTuning(std::move(restored.tuning));
    const std::lock_guard<std::mutex> lock(tuningLock);
    stateTuningProblem = juce::String::fromUTF8(restored.tuningProblem.data(),
                                                static_cast<int>(restored.tuningProblem.size()));
}

juce::AudioProcessorEditor* QuorvelStringsProcessor::createEditor()
{
    return new QuorvelStringsEditor(*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new QuorvelStringsProcessor();
    shell::ProcessorCreationWatch::note(*processor);
    return processor;
}
