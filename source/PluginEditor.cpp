#include "PluginEditor.h"

QuorvelStringsEditor::QuorvelStringsEditor(QuorvelStringsProcessor& owner)
    : AudioProcessorEditor(owner), processorRef(owner)
{
    setSize(1236, 470);
}

void QuorvelStringsEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c1c1c));
}
