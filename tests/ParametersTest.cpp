#include "PluginProcessor.h"
#include "params/Parameters.h"

#include <gtest/gtest.h>

namespace
{
struct TextCase
{
    juce::String (*function)(float, int);
    float value;
    const char* expected;
};

class ParameterText : public testing::TestWithParam<TextCase>
{
};

TEST_P(ParameterText, MatchesPanelAndHostText)
{
    const auto& c = GetParam();
    EXPECT_EQ(c.function(c.value, 100), juce::String(c.expected));
    // The host's length limit never shortens the text.
    EXPECT_EQ(c.function(c.value, 2), juce::String(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParameterText,
    testing::Values(TextCase{params::percentText, 0.7f, "70%"}, TextCase{params::percentText, 0.125f, "12%"},
                    TextCase{params::percentText, 0.0f, "0%"}, TextCase{params::percentText, 1.0f, "100%"},
                    TextCase{params::timeText, 0.15f, "150 ms"}, TextCase{params::timeText, 0.005f, "5 ms"},
                    TextCase{params::timeText, 0.9996f, "1000 ms"}, TextCase{params::timeText, 1.0f, "1.00 s"},
                    TextCase{params::timeText, 1.2f, "1.20 s"}, TextCase{params::timeText, 4.0f, "4.00 s"},
                    TextCase{params::centsText, 0.0f, "+0 ct"}, TextCase{params::centsText, 0.06f, "+6 ct"},
                    TextCase{params::centsText, -0.18f, "-18 ct"}, TextCase{params::centsText, -1.0f, "-100 ct"},
                    TextCase{params::centsText, -0.001f, "0 ct"}, TextCase{params::centsText, 1.0f, "+100 ct"},
                    TextCase{params::frequencyText, 20000.0f, "20.0 kHz"},
                    TextCase{params::frequencyText, 1000.0f, "1.0 kHz"},
                    TextCase{params::frequencyText, 999.7f, "1000 Hz"},
                    TextCase{params::frequencyText, 440.0f, "440 Hz"},
                    TextCase{params::frequencyText, 40.0f, "40 Hz"}));

TEST(ParameterSet, HostOrderNamesAndKinds)
{
    QuorvelStringsProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), params::numParameters);
    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& spec = params::specs[static_cast<size_t>(i)];
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), juce::String(spec.id));
        EXPECT_EQ(p->getName(100), juce::String(spec.name));
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_TRUE(p->isAutomatable());
        const bool isSwitch = spec.kind == params::Spec::Kind::toggle;
        EXPECT_EQ(dynamic_cast<juce::AudioParameterBool*>(p) != nullptr, isSwitch) << spec.id;
    }
    EXPECT_EQ(processor.apvts.getParameter("phaserRate")->getLabel(), juce::String("Hz"));
    EXPECT_EQ(processor.apvts.getParameter("cutoff")->getLabel(), juce::String());
}

TEST(ParameterSet, NormalisedDefaults)
{
    QuorvelStringsProcessor processor;
    using namespace params;
    const std::pair<Index, float> expected[] = {{cutoff, 1.0f},       {crescendo, 0.370f}, {sustain, 0.563f},
                                                {phaserRate, 0.285f}, {tune, 0.5f},        {bassVolume, 0.7f},
                                                {volume, 0.7f},       {resonance, 0.0f},   {contrabass, 0},
                                                {cello, 1},           {viola, 1},          {violin, 1},
                                                {trumpet, 0},         {horn, 0},           {ensemble, 1},
                                                {phaser, 0},          {phaserColor, 0}};
    for (const auto& [index, value] : expected)
        EXPECT_NEAR(processor.apvts.getParameter(spec(index).id)->getDefaultValue(), value, 0.0005f)
            << spec(index).id;
}

TEST(ParameterSet, RangesAndSkews)
{
    QuorvelStringsProcessor processor;
    for (const auto& spec : params::specs)
    {
        if (spec.kind != params::Spec::Kind::floating)
            continue;
        auto* p = processor.apvts.getParameter(spec.id);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, spec.minimum) << spec.id;
        EXPECT_FLOAT_EQ(range.end, spec.maximum) << spec.id;
        EXPECT_FLOAT_EQ(range.skew, spec.skew) << spec.id;
        EXPECT_FLOAT_EQ(range.interval, 0.0f) << spec.id;
        EXPECT_FALSE(range.symmetricSkew) << spec.id;
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), spec.defaultValue) << spec.id;
    }
    EXPECT_EQ(processor.apvts.getParameter("cutoff")->getText(1.0f, 100), juce::String("20.0 kHz"));
}
} // namespace
