#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The instrument's panel. */
class QuorvelStringsEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuorvelStringsEditor(QuorvelStringsProcessor& owner);
    ~QuorvelStringsEditor() override = default;

    void paint(juce::Graphics& g) override;

private:
    QuorvelStringsProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvelStringsEditor)
};
