#include "params/Parameters.h"

#include "params/ParameterText.h"

namespace params
{
// The texts themselves live with the table, free of the framework, so that every shell shows the same.
juce::String percentText(float value, int)
{
    return params::percentText(value);
}

juce::String timeText(float value, int)
{
    return params::timeText(value);
}

juce::String centsText(float value, int)
{
    return params::centsText(value);
}

juce::String frequencyText(float value, int)
{
    return params::frequencyText(value);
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
