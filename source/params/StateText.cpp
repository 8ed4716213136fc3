#include "params/StateText.h"

#include <algorithm>
#include <vector>

namespace params
{
namespace
{
/** The framework's UTF-8 check accepts a lead byte followed by another lead byte, and its decoder
    then counts such a character as one byte but steps over it as two, past the end of the text. */
bool leadBytesHaveTheirContinuations(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int continuations = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        for (int c = 0; c < continuations; ++c)
            if (++i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                return false;
    }
    return true;
}

/** The framework's XML reader never returns from an element whose content has a processing
    instruction followed by text ("<a><?x?>text"): it skips the instruction, sees text, steps back to
    before the instruction and starts again. Only the declaration at the start is ever written. */
bool hasTextAfterAnInstruction(std::string_view text)
{
    for (auto start = text.find("<?"); start != std::string_view::npos; start = text.find("<?", start))
    {
        const auto close = text.find("?>", start + 2);
        if (close == std::string_view::npos)
            return false;
        // Skip what the reader skips before it looks at the next character.
        auto next = close + 2;
        for (;;)
        {
            next = text.find_first_not_of(" \t\r\n", next);
            if (next == std::string_view::npos)
                return false;
            if (text.compare(next, 4, "<!--") != 0)
                break;
            const auto endOfComment = text.find("-->", next + 4);
            if (endOfComment == std::string_view::npos)
                return false;
            next = endOfComment + 3;
        }
        if (text[next] != '<')
            return true;
        start = next;
    }
    return false;
}
} // namespace

bool isReadableStateText(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    return juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size())) &&
           leadBytesHaveTheirContinuations(text) && !hasTextAfterAnInstruction(text);
}

bool repeatsAnAttribute(const juce::XmlElement& element)
{
    std::vector<juce::String> names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.push_back(element.getAttributeName(i));
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end())
        return true;
    for (const auto* child : element.getChildIterator())
        if (repeatsAnAttribute(*child))
            return true;
    return false;
}
} // namespace params
