#include "params/Parameters.h"

namespace params
{
juce::String percentText(float value, int)
{
    return juce::String(juce::roundToInt(value * 100.0f)) + "%";
}

juce::String timeText(float value, int)
{
    if (value < 1.0f)
        return juce::String(juce::roundToInt(value * 1000.0f)) + " ms";
    return juce::String(value, 2) + " s";
}

juce::String centsText(float value, int)
{
    // The sign follows the value, not the rounded count, so -0.001 reads "0 ct".
    return juce::String(value >= 0.0f ? "+" : "") + juce::String(juce::roundToInt(value * 100.0f)) + " ct";
}

juce::String frequencyText(float value, int)
{
    if (value >= 1000.0f)
        return juce::String(value / 1000.0f, 1) + " kHz";
    return juce::String(juce::roundToInt(value)) + " Hz";
}

namespace
{
using TextFunction = juce::String (*)(float, int);

TextFunction textFunction(Spec::Text text)
{
    static constexpr std::array<TextFunction, 5> functions{nullptr, percentText, timeText, centsText,
                                                           frequencyText};
    return functions[static_cast<size_t>(text)];
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const Spec& spec)
{
    const juce::ParameterID id{spec.id, versionHint};
    if (spec.kind == Spec::Kind::toggle)
        return std::make_unique<juce::AudioParameterBool>(id, spec.name, spec.defaultValue > 0.5f);

    auto attributes = juce::AudioParameterFloatAttributes{}.withLabel(spec.label);
    if (auto function = textFunction(spec.text))
        attributes = attributes.withStringFromValueFunction(function);

    return std::make_unique<juce::AudioParameterFloat>(
        id, spec.name, juce::NormalisableRange<float>{spec.minimum, spec.maximum, 0.0f, spec.skew, false},
        spec.defaultValue, attributes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : specs)
        layout.add(makeParameter(spec));
    return layout;
}
} // namespace params
