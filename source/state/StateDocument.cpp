#include "state/StateDocument.h"

#include "state/StateCheck.h"

#include <cmath>
#include <limits>
#include <string>

namespace state
{
int readInteger(const juce::String& text)
{
    return readIntegerText(text.toStdString());
}

double readNumber(const juce::String& text)
{
    return readNumberText(text.toStdString());
}

std::unique_ptr<juce::XmlElement> capture(juce::AudioProcessorValueTreeState& apvts, int program)
{
    auto tree = apvts.copyState();
    // A host may have written a NaN into a parameter, and the framework cannot turn a NaN into text
    // (it converts it to an int first). A value that is no number restores as 0, so save that.
    for (auto child : tree)
    {
        const auto* value = child.getPropertyPointer("value");
        if (value != nullptr && value->isDouble() && std::isnan(static_cast<double>(*value)))
            child.setProperty("value", 0.0, nullptr);
    }
    tree.setProperty("program", program, nullptr);
    return tree.createXml();
}

std::optional<int> restore(juce::AudioProcessorValueTreeState& apvts, juce::XmlElement& document)
{
    // Every stored value of a parameter is rewritten as its plain number inside the range, so
    // what the tree rebinds from is always a number the parameter can take.
    for (auto* child : document.getChildIterator())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(
                apvts.getParameter(child->getStringAttribute("id"))))
            if (child->hasAttribute("value"))
            {
                const auto value = readNumber(child->getStringAttribute("value"));
                const auto& range = ranged->getNormalisableRange();
                const auto clamped =
                    std::isnan(value) ? 0.0 : juce::jlimit<double>(range.start, range.end, value);
                child->setAttribute("value", clamped);
            }

    auto tree = juce::ValueTree::fromXml(document);
    if (!tree.isValid())
        return std::nullopt;
    const int program = readInteger(document.getStringAttribute("program", "0"));

    // A parameter the document does not mention (a state saved before it existed) keeps its value:
    // give it a child with that value, since the tree would otherwise rebind it to its default.
    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (!tree.getChildWithProperty("id", ranged->getParameterID()).isValid())
            {
                juce::ValueTree child("PARAM");
                child.setProperty("id", ranged->getParameterID(), nullptr);
                child.setProperty("value", ranged->convertFrom0to1(ranged->getValue()), nullptr);
                tree.appendChild(child, nullptr);
            }

    apvts.replaceState(tree);

    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        const auto child = apvts.state.getChildWithProperty("id", ranged->getParameterID());
        if (!child.isValid() || !child.hasProperty("value"))
            continue;
        const auto value = static_cast<float>(readNumber(child.getProperty("value").toString()));
        ranged->setValueNotifyingHost(ranged->convertTo0to1(std::isnan(value) ? 0.0f : value));
    }
    return program;
}
void addTuning(juce::XmlElement& document, const tuning::Tuning& tuning)
{
    if (tuning.isDividerTuning())
        return;
    auto* element = document.createNewChildElement(tuningTag);
    const auto text = [](const std::string& utf8)
    { return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size())); };
    element->setAttribute("name", text(tuning.name));
    element->setAttribute("scale", text(tuning.scaleText));
    if (!tuning.mappingText.empty())
        element->setAttribute("mapping", text(tuning.mappingText));
}

TuningReading takeTuning(juce::XmlElement& document)
{
    TuningReading reading;
    auto* element = document.getChildByName(tuningTag);
    if (element == nullptr)
        return reading;
    const auto name = element->getStringAttribute("name").toStdString();
    const auto scale = element->getStringAttribute("scale").toStdString();
    const auto mapping = element->getStringAttribute("mapping").toStdString();
    // Only the first element counts; any others go too, so that none reaches the parameter tree.
    while (auto* tuningElement = document.getChildByName(tuningTag))
        document.removeChildElement(tuningElement, true);

    auto saved = tuning::fromSaved(name, scale, mapping);
    if (saved.tuning)
        reading.tuning = std::move(*saved.tuning);
    else
        reading.problem =
            juce::String::fromUTF8(saved.problem.data(), static_cast<int>(saved.problem.size()));
    return reading;
}
} // namespace state
