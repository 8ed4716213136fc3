#include "HostedPlugin.h"

#include <gtest/gtest.h>

using namespace hosting;

namespace
{
class HostedIdentity : public testing::TestWithParam<Format>
{
protected:
    Host host{GetParam()};
};

TEST_P(HostedIdentity, TheBundleDescribesOneInstrument)
{
    ASSERT_EQ(host.numFound, 1);
    const auto& description = host.description;
    EXPECT_EQ(description.name, "Quorvel Strings 81");
    EXPECT_EQ(description.manufacturerName, "Osterlynn");
    EXPECT_TRUE(description.isInstrument);

    if (GetParam() == Format::vst3)
    {
        // The bundle under test, not another copy that a host's search found first.
        EXPECT_EQ(juce::File(description.fileOrIdentifier), juce::File(bundlePath(Format::vst3)));
        // Read from the bundle's module information, as scanners do before loading the module.
        EXPECT_EQ(description.version, "1.2.0");
        EXPECT_EQ(description.category, "Instrument|Synth");
    }
    else
    {
        // Projects store the URI; it never changes.
        EXPECT_EQ(description.fileOrIdentifier, "urn:osterlynn:quorvelstrings81");
        EXPECT_EQ(description.category, "Instrument Plugin");
        EXPECT_EQ(description.numInputChannels, 0);
        EXPECT_EQ(description.numOutputChannels, 2);
    }
}

TEST_P(HostedIdentity, AnInstanceHasOneStereoOutputAndTakesMidi)
{
    const auto instance = host.instantiate();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getName(), "Quorvel Strings 81");
    const auto description = instance->getPluginDescription();
    EXPECT_EQ(description.manufacturerName, "Osterlynn");
    EXPECT_EQ(description.numInputChannels, 0);
    EXPECT_EQ(description.numOutputChannels, 2);
    EXPECT_EQ(instance->getBusCount(true), 0);
    EXPECT_EQ(instance->getTotalNumInputChannels(), 0);
    ASSERT_EQ(instance->getBusCount(false), 1);
    EXPECT_EQ(instance->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ(instance->getBus(false, 0)->getName(), "Output");
    }
    EXPECT_TRUE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    EXPECT_TRUE(instance->hasEditor());
}

TEST_P(HostedIdentity, TheSeventeenParametersHaveTheirNamesAndDefaults)
{
    const auto instance = host.instantiate();
    ASSERT_NE(instance, nullptr);

    DeclaredParameters declared;
    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& spec = params::specs[static_cast<size_t>(i)];
        SCOPED_TRACE(spec.id);
        auto* hosted = hostedParameter(*instance, GetParam(), i);
        ASSERT_NE(hosted, nullptr);
        auto& expected = declared.get(spec.id);

        EXPECT_EQ(hosted->getName(1024), juce::String(spec.name));
        const float normalisedDefault = hostNormalised(GetParam(), expected, spec.defaultValue);
        EXPECT_NEAR(hosted->getDefaultValue(), normalisedDefault, 1.0e-6);
        EXPECT_NEAR(hosted->getValue(), normalisedDefault, 1.0e-6);
        EXPECT_TRUE(hosted->isAutomatable());
        // LV2 hosts store values under the property's URI, made from the ID string.
        if (GetParam() == Format::lv2)
        {
            auto* property = dynamic_cast<juce::HostedAudioProcessorParameter*>(hosted);
            ASSERT_NE(property, nullptr);
            EXPECT_EQ(property->getParameterID().fromFirstOccurrenceOf("urn:", true, false),
                      "urn:osterlynn:quorvelstrings81:" + juce::String(spec.id));
        }
    }
}

// VST3 hosts ask the plug-in for every text, so they see the instrument's own value texts, and its
// ranges through the texts of the ends and of a point between them.
TEST(HostedVst3, ParameterTextsRangesAndStepsAreTheInstruments)
{
    const Host host{Format::vst3};
    const auto instance = host.instantiate();
    ASSERT_NE(instance, nullptr);

    DeclaredParameters declared;
    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& spec = params::specs[static_cast<size_t>(i)];
        SCOPED_TRACE(spec.id);
        auto* hosted = instance->getParameters()[i];
        auto& expected = declared.get(spec.id);

        EXPECT_EQ(hosted->getLabel(), expected.getLabel());
        EXPECT_EQ(hosted->getNumSteps(), expected.getNumSteps());
        for (const float value : {0.0f, 0.37f, 1.0f, expected.getDefaultValue()})
            EXPECT_EQ(hosted->getText(value, 1024), expected.getText(value, 1024)) << "at " << value;
    }

    EXPECT_EQ(instance->getParameters()[1]->getText(1.0f, 1024), "20.0 kHz");
    EXPECT_EQ(instance->getParameters()[1]->getText(0.0f, 1024), "40 Hz");
}

TEST(HostedVst3, ParameterIdentifiersAreTheHashesOfTheIdStrings)
{
    const Host host{Format::vst3};
    const auto instance = host.instantiate();
    ASSERT_NE(instance, nullptr);

    // Worked out separately for one ID whose hash has the top bit set, so the helper is checked too.
    EXPECT_EQ(vst3ParameterId("cutoff"), 798419949u); // 2945903597 before the mask

    std::set<juce::String> seen;
    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& spec = params::specs[static_cast<size_t>(i)];
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(instance->getParameters()[i]);
        ASSERT_NE(hosted, nullptr);
        EXPECT_EQ(hosted->getParameterID(), juce::String(vst3ParameterId(spec.id))) << spec.id;
        seen.insert(hosted->getParameterID());
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(params::numParameters));

    // The identifier depends on the ID string alone: looking it up finds the same parameter.
    EXPECT_EQ(findParameter(*instance, juce::String(vst3ParameterId("cutoff"))),
              instance->getParameters()[1]);
}

TEST(HostedVst3, TheWrapperAddsBypassAndProgramAfterTheInstrumentsParameters)
{
    const Host host{Format::vst3};
    const auto instance = host.instantiate();
    ASSERT_NE(instance, nullptr);

    auto* bypass = findParameterNamed(*instance, "Bypass");
    auto* program = findParameterNamed(*instance, "Program");
    ASSERT_NE(bypass, nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_GE(bypass->getParameterIndex(), params::numParameters);
    EXPECT_GE(program->getParameterIndex(), params::numParameters);
    EXPECT_EQ(instance->getBypassParameter(), bypass);
    // One step per factory program.
    EXPECT_EQ(program->getNumSteps(), 50);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedIdentity, testing::Values(Format::vst3, Format::lv2),
                         testing::PrintToStringParamName());
} // namespace
