#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "params/FactoryPrograms.h"
#include "params/HostWrite.h"
#include "shell/ProcessorCreationWatch.h"
#include "state/SavedState.h"
#include "state/StateDocument.h"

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
}

void QuorvelStringsProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    buffer.clear();

    if (qs::TopOctave tuning; tuningHandover.take(tuning, tuningTaken))
        engine.setTuning(tuning);

    qs::ParameterValues values;
    for (int i = 0; i < params::numParameters; ++i)
        values[static_cast<size_t>(i)] = rawValues[i]->load();
    engine.setParameters(values);

    const int channels = buffer.getNumChannels();
    engine.process(channels > 0 ? buffer.getWritePointer(0) : nullptr,
                   channels > 1 ? buffer.getWritePointer(1) : nullptr, n, midi);
    phaserDisplay.store(engine.getPhaserDisplay());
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

void QuorvelStringsProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (const auto document = state::capture(apvts, currentProgram.load()))
    {
        state::addTuning(*document, getTuning());
        state::write(*document, destData);
    }
}

void QuorvelStringsProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Projects are shared between users: whatever is not a state within its limits is refused
    // before the framework's XML reader sees it.
    const auto reading = state::read(data, static_cast<size_t>(std::max(sizeInBytes, 0)), stateType);
    if (reading.document == nullptr)
        return;
    auto saved = state::takeTuning(*reading.document);
    if (const auto program = state::restore(apvts, *reading.document))
    {
        currentProgram.store(*program);
        // A state without a tuning, or with one that cannot be played, plays the divider tuning.
        setTuning(std::move(saved.tuning));
        const std::lock_guard<std::mutex> lock(tuningLock);
        stateTuningProblem = saved.problem;
    }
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
