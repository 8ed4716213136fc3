/*
 * Runs text, files and wrapped state blocks through the checks in StateCheck, and turns their
 * reasons into framework strings. An empty reason means accepted. Only a block that passes is
 * parsed, and its root tag is compared last.
 */
#include "state/SavedState.h"

#include <string>
#include <utility>

namespace state
{
juce::String whyNotReadable(std::string_view text)
{
    const auto problem = whyNotReadableText(text);
    return juce::String::fromUTF8(problem.data(), static_cast<int>(problem.size()));
}

juce::String whyFileNotReadable(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};
    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return {};
    // The one byte beyond the limit makes an oversized file fail the size check, while a file of
    // exactly maxTextBytes still passes it.
    std::string text(Limits::maxTextBytes + 1, '\0');
    std::size_t size = 0;
    while (size < text.size())
    {
        const auto got = in.read(text.data() + size, static_cast<int>(text.size() - size));
        if (got <= 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    text.resize(size);
    return whyNotReadable(text);
}

Reading read(const void* data, std::size_t size, const char* rootTag)
{
    std::string_view text;
    if (const auto problem = whyNotUnwrappable(data, size, text); !problem.empty())
        return {nullptr, juce::String::fromUTF8(problem.data(), static_cast<int>(problem.size()))};

    // The checks stopped at the first zero byte, so anything after it is unchecked and must not
    // reach the parser.
    text = text.substr(0, text.find('\0'));
    auto document = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    if (document == nullptr)
        return {nullptr, "not an XML document"};
    if (!document->getTagName().equalsIgnoreCase(rootTag))
        return {nullptr, "document is <" + document->getTagName() + ">, not <" + rootTag + ">"};
    return {std::move(document), {}};
}
} // namespace state
