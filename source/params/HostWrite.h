#pragma once

#include "params/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace params
{
/** Sets a plain value the way a host does: a change gesture around one notifying write of the
    normalised value, so that the host records the change and every attachment follows it. */
void writeAsHost(juce::RangedAudioParameter& parameter, float plainValue);

/** The same for the tree's parameter of that ID; writes nothing and returns false when there is none. */
bool writeAsHost(juce::AudioProcessorValueTreeState& tree, juce::StringRef id, float plainValue);

/** The same for the tree's parameter at that place of the table. */
bool writeAsHost(juce::AudioProcessorValueTreeState& tree, Index index, float plainValue);
} // namespace params
