/*
 * Funnels three ways of naming a parameter into one write: an index becomes its ID, the ID is
 * looked up in the tree, and the parameter found is set inside a gesture.
 */
#include "params/HostWrite.h"

namespace params
{
void writeAsHost(juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.beginChangeGesture();
    // On a linear range of -1 to 1, a plain 0.25 is sent as 0.625.
    parameter.setValueNotifyingHost(parameter.convertTo0to1(plainValue));
    parameter.endChangeGesture();
}

bool writeAsHost(juce::AudioProcessorValueTreeState& tree, juce::StringRef id, float plainValue)
{
    auto* parameter = tree.getParameter(id);
    if (parameter == nullptr)
        return false;
    writeAsHost(*parameter, plainValue);
    return true;
}

bool writeAsHost(juce::AudioProcessorValueTreeState& tree, Index index, float plainValue)
{
    return writeAsHost(tree, spec(index).id, plainValue);
}
} // namespace params
