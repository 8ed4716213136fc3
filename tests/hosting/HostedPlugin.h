#pragma once

#include "BundleUnderTest.h"
#include "HostingPaths.h"
#include "Phrase.h"
#include "params/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>

/** Loading the built bundles through the framework's own plug-in hosting, as a host does. */
namespace hosting
{
inline constexpr double sampleRate = phrase::sampleRate;
inline constexpr int blockSize = phrase::blockSize;

enum class Format
{
    vst3,
    lv2
};

inline std::ostream& operator<<(std::ostream& out, Format format)
{
    return out << (format == Format::vst3 ? "VST3" : "LV2");
}

inline juce::String bundlePath(Format format)
{
    return format == Format::vst3 ? underTest::vst3Bundle() : underTest::lv2Bundle();
}

/** One plug-in format with the description it reads from the bundle. The format outlives every
    instance created from it, as in a host. */
class Host
{
public:
    explicit Host(Format formatToUse) : kind(formatToUse)
    {
        if (kind == Format::vst3)
            format = std::make_unique<juce::VST3PluginFormat>();
        else
            format = std::make_unique<juce::LV2PluginFormat>();

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, bundlePath(kind));
        numFound = found.size();
        if (!found.isEmpty())
            description = *found.getFirst();
    }

    /** A new instance, prepared for playing at the tests' rate and block size. */
    std::unique_ptr<juce::AudioPluginInstance> instantiate() const
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription(description, sampleRate, blockSize, error);
        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
            instance->prepareToPlay(sampleRate, blockSize);
        }
        return instance;
    }

    Format kind;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    int numFound = 0;
};

/** The parameter a host sees under the given parameter ID, or nullptr. */
inline juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance,
                                                    const juce::String& id)
{
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            if (hosted->getParameterID() == id)
                return parameter;
    return nullptr;
}

/** The parameter a host sees under the given name, or nullptr. */
inline juce::AudioProcessorParameter* findParameterNamed(juce::AudioPluginInstance& instance,
                                                         const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}

/** The hosted parameter for the instrument's parameter at index: VST3 hosts keep the instrument's
    order, while LV2 properties have none, so an LV2 host's list is searched by name. */
inline juce::AudioProcessorParameter* hostedParameter(juce::AudioPluginInstance& instance, Format format,
                                                      int index)
{
    if (format == Format::vst3)
        return index < instance.getParameters().size() ? instance.getParameters()[index] : nullptr;
    return findParameterNamed(instance, params::specs[static_cast<size_t>(index)].name);
}

/** The normalised value a host shows for a plain value: VST3 hosts use the instrument's own
    mapping, while LV2 hosts only know the plain range and map it linearly. */
inline float hostNormalised(Format format, const juce::RangedAudioParameter& parameter, float plain)
{
    if (format == Format::vst3)
        return parameter.convertTo0to1(plain);
    const auto& range = parameter.getNormalisableRange();
    return (range.snapToLegalValue(plain) - range.start) / (range.end - range.start);
}

/** The index under which the host lists the program with the given name, or -1. */
inline int hostedProgramIndex(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName(i) == name)
            return i;
    return -1;
}

/** The identifier under which a VST3 host stores a parameter: the 31-bit hash of its ID string. */
inline juce::uint32 vst3ParameterId(const char* id)
{
    juce::uint32 h = 0;
    for (const char* c = id; *c != 0; ++c)
        h = h * 31u + static_cast<juce::uint8>(*c);
    return h & 0x7FFFFFFFu;
}

/** The instrument's own parameter objects, built from its layout, owned the way the processor
    owns them. They give the texts and defaults that a host must see. */
class DeclaredParameters final : public juce::AudioProcessor
{
public:
    DeclaredParameters() : tree(*this, nullptr, "QuorvelStrings81", params::createLayout()) {}

    juce::RangedAudioParameter& get(const char* id) { return *tree.getParameter(id); }

    const juce::String getName() const override { return {}; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    juce::AudioProcessorValueTreeState tree;
};
} // namespace hosting
