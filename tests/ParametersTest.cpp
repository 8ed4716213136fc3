/*
 * Compares what a host sees of the plug-in's parameters with the params::specs table: texts,
 * order, identifiers, defaults, ranges and the handling of unusable values. The text cases call
 * the formatting functions directly, while the other tests build a processor and reach its
 * parameters through getParameters or apvts. The NaN and infinity test runs two processors side by
 * side, feeds the bad value to one, and compares the value, the sound and the saved state. A
 * changed default also needs its literal in NormalisedDefaults changed.
 */
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "params/Parameters.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct TextCase
{
    // The int is the maximum text length a host may ask for.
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

// The edge cases fix the rounding rules. 0.125 is exactly 12.5 percent and reads 12%, so this half
// is not rounded up. The unit is picked before rounding: 0.9996 s is below one second and becomes
// 999.6 ms, shown as 1000 ms, and 999.7 Hz likewise stays in Hz. -0.001 is -0.1 cents, which
// rounds to 0 ct without a sign, whereas exactly 0 gives +0 ct.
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
    // Stops the test on a mismatch, because the loop below indexes both lists with the same i.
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
        // Comparing the two booleans checks both directions: a toggle must be an
        // AudioParameterBool, and a parameter of another kind must not be one.
        const bool isSwitch = spec.kind == params::Spec::Kind::toggle;
        EXPECT_EQ(dynamic_cast<juce::AudioParameterBool*>(p) != nullptr, isSwitch) << spec.id;
    }
    EXPECT_EQ(processor.apvts.getParameter("phaserRate")->getLabel(), juce::String("Hz"));
    // The cutoff's own text already carries its unit, as in 20.0 kHz, so a label would repeat it.
    EXPECT_EQ(processor.apvts.getParameter("cutoff")->getLabel(), juce::String());
}

TEST(ParameterSet, NormalisedDefaults)
{
    QuorvelStringsProcessor processor;
    using namespace params;
    // Written as literals rather than derived from the specs, so an accidental change of default,
    // range or skew shows up here. The values have three decimals, hence the tolerance of half a
    // thousandth: 0.370 accepts roughly 0.3695 to 0.3705.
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
        // An interval of zero means the range is continuous, with no snapping to steps.
        EXPECT_FLOAT_EQ(range.interval, 0.0f) << spec.id;
        EXPECT_FALSE(range.symmetricSkew) << spec.id;
        // Takes the default to normalised form and back, so the skew must invert without moving
        // it.
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), spec.defaultValue) << spec.id;
    }
    EXPECT_EQ(processor.apvts.getParameter("cutoff")->getText(1.0f, 100), juce::String("20.0 kHz"));
}
/** A value that is no number, handed over the way one kind of host does. */
struct NonFiniteWrite
{
    const char* how;
    // A plain function pointer is enough because the lambdas below capture nothing; they can name
    // the two constants since those live at namespace scope.
    void (*write)(juce::RangedAudioParameter&);
};

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The first entry skips convertTo0to1 and the others go through it, so both the conversion and the
// setter have to cope. An infinity counts as no number too: it must leave the parameter alone, not
// clamp to an end of the range as a large finite value does.
const NonFiniteWrite nonFiniteWrites[]{
    {"a normalised NaN, as a VST3 host sends it", [](auto& p) { p.setValueNotifyingHost(notANumber); }},
    {"a plain NaN, as an LV2 patch:Set carries it",
     [](auto& p) { p.setValueNotifyingHost(p.convertTo0to1(notANumber)); }},
    {"a plain infinity", [](auto& p) { p.setValueNotifyingHost(p.convertTo0to1(infinity)); }},
    {"a plain minus infinity", [](auto& p) { p.setValueNotifyingHost(p.convertTo0to1(-infinity)); }},
};

/** Plays a chord for a few blocks and returns the left channel. */
std::vector<float> playChord(QuorvelStringsProcessor& processor)
{
    using testing_helpers::renderBlock;
    // The notes enter with the first block, and the 2048 samples after it are rendered without new
    // events, giving 2560 samples in total.
    const auto first = renderBlock(processor, 512,
                                   {{0, juce::MidiMessage::noteOn(1, 48, 1.0f)},
                                    {0, juce::MidiMessage::noteOn(1, 60, 1.0f)},
                                    {0, juce::MidiMessage::noteOn(1, 67, 1.0f)}});
    std::vector<float> left(first.getReadPointer(0), first.getReadPointer(0) + 512);
    const auto rest = testing_helpers::renderSpan(processor, 4 * 512);
    left.insert(left.end(), rest.begin(), rest.end());
    return left;
}

// Every parameter, every way: the value stays as it was, and what plays, what is reported and what
// is saved are that value.
TEST(ParameterSet, AValueThatIsNoNumberLeavesTheParameterAsItWas)
{
    for (const auto& spec : params::specs)
        for (const auto& write : nonFiniteWrites)
        {
            SCOPED_TRACE(std::string(spec.id) + ", " + write.how);
            // Fresh processors for each combination keep one bad write from affecting the next.
            // The untouched twin gets the same held value and supplies the reference sound.
            auto poisoned = testing_helpers::makeProcessor();
            auto untouched = testing_helpers::makeProcessor();
            auto& parameter = *poisoned->apvts.getParameter(spec.id);
            // A value that is neither the default nor an end of the range.
            const float held = spec.kind == params::Spec::Kind::toggle
                                   ? (spec.defaultValue > 0.5f ? 0.0f : 1.0f)
                                   : parameter.convertFrom0to1(0.25f);
            // A switch has no middle value, so it is held opposite to its default: one that
            // defaults to 1 is held at 0. A fall back to the default would then be noticed.
            testing_helpers::setParameter(poisoned->apvts, spec.id, held);
            testing_helpers::setParameter(untouched->apvts, spec.id, held);

            write.write(parameter);

            EXPECT_FLOAT_EQ(parameter.convertFrom0to1(parameter.getValue()), held) << "reported";
            EXPECT_FLOAT_EQ(testing_helpers::plainValue(poisoned->apvts, spec.id), held) << "played";
            // The samples must match exactly. A NaN in the output fails as well, since NaN does
            // not compare equal even to itself.
            EXPECT_EQ(playChord(*poisoned), playChord(*untouched)) << "played";

            juce::MemoryBlock saved;
            poisoned->getStateInformation(saved);
            // A new processor starts from its defaults, so the held value can reach it only
            // through the saved state.
            QuorvelStringsProcessor restored;
            restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            EXPECT_FLOAT_EQ(testing_helpers::plainValue(restored.apvts, spec.id), held) << "saved";
        }
}

// Finite values keep the framework's snapping: the ends of the range, and switches to off or on.
TEST(ParameterSet, FiniteValuesSnapAsBefore)
{
    QuorvelStringsProcessor processor;
    for (const auto& spec : params::specs)
    {
        auto& parameter = *processor.apvts.getParameter(spec.id);
        // Doubling and adding one gives a value above the maximum even when that is zero: a switch
        // is tried with 3, a maximum of 20000 with 40001.
        EXPECT_FLOAT_EQ(parameter.convertFrom0to1(parameter.convertTo0to1(spec.maximum * 2.0f + 1.0f)),
                        spec.maximum)
            << spec.id;
        EXPECT_FLOAT_EQ(parameter.convertFrom0to1(parameter.convertTo0to1(spec.minimum - 1.0f)), spec.minimum)
            << spec.id;
        if (spec.kind == params::Spec::Kind::toggle)
        {
            // Values between the two states go to the nearer one; the midpoint 0.5 is left open.
            EXPECT_FLOAT_EQ(parameter.convertTo0to1(0.4f), 0.0f) << spec.id;
            EXPECT_FLOAT_EQ(parameter.convertTo0to1(0.6f), 1.0f) << spec.id;
        }
    }
}
} // namespace
