#pragma once

#include "params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace params
{
/** The layout that the processor's parameter tree is built from. Its parameters keep the value they
    have when a host hands them one that is no number. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** Display text of a plain value, as hosts and value bubbles show it. */
juce::String percentText(float value, int maximumLength);
juce::String timeText(float value, int maximumLength);
juce::String centsText(float value, int maximumLength);
juce::String frequencyText(float value, int maximumLength);
} // namespace params
