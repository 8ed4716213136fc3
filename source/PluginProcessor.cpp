#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "params/FactoryPrograms.h"
#include "params/HostWrite.h"
#include "state/SavedState.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

namespace
{
// A saved state comes from files that users share. The framework's own number parsing overflows
// on some digit strings, so numbers are read here, locale-free, and only tame text reaches it.

/** The leading integer of a text as the framework reads one, wrapping modulo 2^32 without overflow. */
int readInteger(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    juce::uint32 value = 0;
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        value = value * 10u + static_cast<juce::uint32>(c - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

/** The leading decimal number of a text; 0 when it starts with none. */
double readNumber(const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const char* first = utf8.c_str();
    const char* last = first + utf8.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large a magnitude reads as an infinity, too small a one as zero.
        const auto exponent = utf8.find_first_of("eE");
        const bool tiny =
            exponent != std::string::npos && exponent + 1 < utf8.size() && utf8[exponent + 1] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return *first == '-' ? -magnitude : magnitude;
    }
    return result.ec == std::errc() ? value : 0.0;
}
} // namespace

QuorvelStringsProcessor::QuorvelStringsProcessor()
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, stateType, params::createLayout())
{
    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& spec = params::specs[static_cast<size_t>(i)];
        rawValues[i] = apvts.getRawParameterValue(spec.id);
        lastFinite[i] = spec.defaultValue;
    }
}

bool QuorvelStringsProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

float QuorvelStringsProcessor::readParameter(int index)
{
    const float value = rawValues[index]->load();
    if (std::isfinite(value))
        lastFinite[index] = value;
    return lastFinite[index];
}

void QuorvelStringsProcessor::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    engine.prepare(newSampleRate, samplesPerBlock);
    keyboardState.reset();
}

void QuorvelStringsProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    buffer.clear();

    keyboardState.processNextMidiBuffer(midi, 0, n, true);

    qs::ParameterValues values;
    for (int i = 0; i < params::numParameters; ++i)
        values[static_cast<size_t>(i)] = readParameter(i);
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

void QuorvelStringsProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    // A host may have written a NaN into a parameter, and the framework cannot turn a NaN into text
    // (it converts it to an int first). A value that is no number restores as 0, so save that.
    for (auto child : state)
    {
        const auto* value = child.getPropertyPointer("value");
        if (value != nullptr && value->isDouble() && std::isnan(static_cast<double>(*value)))
            child.setProperty("value", 0.0, nullptr);
    }
    state.setProperty("program", currentProgram.load(), nullptr);
    if (auto xml = state.createXml())
        state::write(*xml, destData);
}

void QuorvelStringsProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Projects are shared between users: whatever is not a state within its limits is refused
    // before the framework's XML reader sees it.
    const auto reading = state::read(data, static_cast<size_t>(std::max(sizeInBytes, 0)), stateType);
    if (reading.document == nullptr)
        return;
    const auto& xml = reading.document;

    // Every stored value of a parameter is rewritten as its plain number inside the range, so
    // what the tree rebinds from is always a number the parameter can take.
    for (auto* child : xml->getChildIterator())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(
                apvts.getParameter(child->getStringAttribute("id"))))
            if (child->hasAttribute("value"))
            {
                const auto value = readNumber(child->getStringAttribute("value"));
                const auto& range = ranged->getNormalisableRange();
                const auto clamped =
                    std::isnan(value) ? 0.0 : juce::jlimit<double>(range.start, range.end, value);
                child->setAttribute("value", clamped);
            }

    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return;

    currentProgram.store(readInteger(xml->getStringAttribute("program", "0")));

    // A parameter the document does not mention (a state saved before it existed) keeps its value:
    // give it a child with that value, since the tree would otherwise rebind it to its default.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (!tree.getChildWithProperty("id", ranged->getParameterID()).isValid())
            {
                juce::ValueTree child("PARAM");
                child.setProperty("id", ranged->getParameterID(), nullptr);
                child.setProperty("value", ranged->convertFrom0to1(ranged->getValue()), nullptr);
                tree.appendChild(child, nullptr);
            }

    apvts.replaceState(tree);

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        const auto child = apvts.state.getChildWithProperty("id", ranged->getParameterID());
        if (!child.isValid() || !child.hasProperty("value"))
            continue;
        const auto value = static_cast<float>(readNumber(child.getProperty("value").toString()));
        ranged->setValueNotifyingHost(ranged->convertTo0to1(std::isnan(value) ? 0.0f : value));
    }
}

juce::AudioProcessorEditor* QuorvelStringsProcessor::createEditor()
{
    return new QuorvelStringsEditor(*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvelStringsProcessor();
}
