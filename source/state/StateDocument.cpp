#include "state/StateDocument.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace state
{
// A saved state comes from files that users share. The framework's own number parsing overflows
// on some digit strings, so numbers are read here, locale-free, and only tame text reaches it.

int readInteger(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    juce::uint32 value = 0;
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        value = value * 10u + static_cast<juce::uint32>(c - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

double readNumber(const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const char* first = utf8.c_str();
    const char* last = first + utf8.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large a magnitude reads as an infinity, too small a one as zero.
        const auto exponent = utf8.find_first_of("eE");
        const bool tiny =
            exponent != std::string::npos && exponent + 1 < utf8.size() && utf8[exponent + 1] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return *first == '-' ? -magnitude : magnitude;
    }
    return result.ec == std::errc() ? value : 0.0;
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
