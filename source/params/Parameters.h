#pragma once

#include "params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace params
{
/** The layout that the processor's parameter tree is built from. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** Display text of a plain value, as hosts and value bubbles show it. */
juce::String percentText(float value, int maximumLength);
juce::String timeText(float value, int maximumLength);
juce::String centsText(float value, int maximumLength);
juce::String frequencyText(float value, int maximumLength);
} // namespace params
