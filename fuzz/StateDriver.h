#pragma once

#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "params/Parameters.h"

#include <cmath>
#include <functional>
#include <limits>

namespace qsfuzz
{
/** The first parameter outside its range or not finite, as text; empty when all are inside. */
inline std::string checkParameterRanges(QuorvelStringsProcessor& processor)
{
    for (const auto& spec : params::specs)
    {
        const auto* parameter = processor.apvts.getParameter(spec.id);
        if (parameter == nullptr)
            return std::string("no parameter ") + spec.id;
        const float normalised = parameter->getValue();
        if (!(normalised >= 0.0f && normalised <= 1.0f))
            return std::string(spec.id) + " has the normalised value " + std::to_string(normalised);
        // The engine reads the plain value; it has to be a number inside the declared range.
        const float plain = processor.apvts.getRawParameterValue(spec.id)->load();
        if (!(plain >= spec.minimum && plain <= spec.maximum))
            return std::string(spec.id) + " has the value " + std::to_string(plain);
    }
    return {};
}

inline std::string documentOf(const juce::MemoryBlock& state)
{
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    return xml != nullptr ? xml->toString().toStdString() : "(no document)";
}

/** Any bytes as a saved state: afterwards every parameter is inside its range, and the state the
    processor then saves restores to the same values and saves to the same bytes again. */
inline std::string runState(const std::uint8_t* data, std::size_t size)
{
    QuorvelStringsProcessor restored;
    const auto length =
        static_cast<int>(std::min(size, static_cast<std::size_t>(std::numeric_limits<int>::max())));
    restored.setStateInformation(data, length);
    if (auto failure = checkParameterRanges(restored); !failure.empty())
        return "after restoring the input: " + failure;
    // The program index is kept as read; asking for its name must still be safe.
    restored.getProgramName(restored.getCurrentProgram());

    juce::MemoryBlock saved;
    restored.getStateInformation(saved);
    QuorvelStringsProcessor copy;
    copy.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    if (auto failure = checkParameterRanges(copy); !failure.empty())
        return "after a round trip: " + failure;
    for (const auto& spec : params::specs)
    {
        const float before = restored.apvts.getRawParameterValue(spec.id)->load();
        const float after = copy.apvts.getRawParameterValue(spec.id)->load();
        if (std::not_equal_to<float>()(before, after))
            return std::string("a round trip changed ") + spec.id + " from " + std::to_string(before) +
                   " to " + std::to_string(after);
    }
    if (copy.getCurrentProgram() != restored.getCurrentProgram())
        return "a round trip changed the program from " + std::to_string(restored.getCurrentProgram()) +
               " to " + std::to_string(copy.getCurrentProgram());

    juce::MemoryBlock savedAgain;
    copy.getStateInformation(savedAgain);
    if (savedAgain != saved)
        return "a restored state saves different bytes:\n" + documentOf(saved) + "\nthen\n" +
               documentOf(savedAgain);
    return {};
}
} // namespace qsfuzz
