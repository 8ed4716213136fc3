#include "params/Parameters.h"

#include "params/ParameterText.h"
#include <atomic>
#include <cmath>
#include <functional>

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

/** What a parameter does with a value that is no number (an LV2 patch:Set of NaN or an infinity, a
    VST3 host's normalised NaN): it keeps the value it has, so that what it reports and saves is what
    plays, and then tells the host that value, since a host's own copy (a VST3 controller's, for one)
    holds what the host sent until it is told otherwise. Only a host's bad value takes the message
    thread's turn; every other value passes untouched. */
class FiniteValueKeeper final : private juce::AsyncUpdater
{
public:
    explicit FiniteValueKeeper(juce::AudioProcessorParameter& parameterToKeep) : parameter(parameterToKeep) {}
    ~FiniteValueKeeper() override { cancelPendingUpdate(); }

    /** The range as given, except that a plain value that is no number snaps to the current one. */
    juce::NormalisableRange<float> holding(const juce::NormalisableRange<float>& given,
                                           std::function<float()> current)
    {
        // A finite value snaps as the framework's range snaps it, within the ends it is given.
        juce::NormalisableRange<float> range(
            given.start, given.end, nullptr, nullptr,
            [interval = given.interval, current, this](float start, float end, float value)
            {
                if (std::isfinite(value))
                    return juce::NormalisableRange<float>(start, end, interval).snapToLegalValue(value);
                refused();
                return current();
            });
        range.interval = given.interval;
        range.skew = given.skew;
        range.symmetricSkew = given.symmetricSkew;
        return range;
    }

    void refused() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost(parameter.getValue());
        parameter.endChangeGesture();
    }

    juce::AudioProcessorParameter& parameter;
};

class ContinuousParameter final : public juce::AudioParameterFloat
{
public:
    ContinuousParameter(const juce::ParameterID& id, const Spec& spec,
                        const juce::AudioParameterFloatAttributes& attributes)
        : AudioParameterFloat(
              id, spec.name,
              juce::NormalisableRange<float>{spec.minimum, spec.maximum, 0.0f, spec.skew, false},
              spec.defaultValue, attributes),
          keeper(*this)
    {
        // Every value in and out passes the range, a normalised NaN included.
        range = keeper.holding(range, [this] { return get(); });
    }

private:
    FiniteValueKeeper keeper;
};

class SwitchParameter final : public juce::AudioParameterBool
{
public:
    SwitchParameter(const juce::ParameterID& id, const Spec& spec)
        : AudioParameterBool(id, spec.name, spec.defaultValue > 0.5f), keeper(*this),
          holding(
              keeper.holding(AudioParameterBool::getNormalisableRange(), [this] { return normalised(); })),
          held(normalised())
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return holding; }

private:
    float normalised() const { return static_cast<const juce::AudioProcessorParameter&>(*this).getValue(); }

    // The framework's switch stores a normalised value as it comes, so one that is no number is put
    // back before anyone is told of the change.
    void valueChanged(bool) override
    {
        const float now = normalised();
        if (std::isfinite(now))
        {
            held = now;
            return;
        }
        static_cast<juce::AudioProcessorParameter&>(*this).setValue(held);
        keeper.refused();
    }

    FiniteValueKeeper keeper;
    juce::NormalisableRange<float> holding;
    std::atomic<float> held;
};

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const Spec& spec)
{
    const juce::ParameterID id{spec.id, versionHint};
    if (spec.kind == Spec::Kind::toggle)
        return std::make_unique<SwitchParameter>(id, spec);

    auto attributes = juce::AudioParameterFloatAttributes{}.withLabel(spec.label);
    if (auto function = textFunction(spec.text))
        attributes = attributes.withStringFromValueFunction(function);
    return std::make_unique<ContinuousParameter>(id, spec, attributes);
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
