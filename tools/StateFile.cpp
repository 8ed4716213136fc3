#include "StateFile.h"

#include "CommandLine.h"
#include "PluginProcessor.h"

namespace cli
{
namespace
{
/** Why the bytes are not a saved state, or an empty string when they are one. */
juce::String whyNotAState(const juce::MemoryBlock& bytes)
{
    const auto size = bytes.getSize();
    if (size <= 8)
        return "too short";
    // The wrapping of copyXmlToBinary: magic "VC2!", the text length, the UTF-8 text, a zero byte.
    if (juce::ByteOrder::littleEndianInt(bytes.getData()) != 0x21324356u)
        return "no state header";
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes.begin() + 4));
    if (length <= 0)
        return "empty document";
    const auto textLength = std::min(static_cast<int>(size) - 8, length);
    if (!juce::CharPointer_UTF8::isValidString(bytes.begin() + 8, textLength))
        return "text is not UTF-8";
    const auto xml = juce::AudioProcessor::getXmlFromBinary(bytes.getData(), static_cast<int>(size));
    if (xml == nullptr)
        return "not an XML document";
    if (!xml->getTagName().equalsIgnoreCase(QuorvelStringsProcessor::stateType))
        return "document is <" + xml->getTagName() + ">, not <" + QuorvelStringsProcessor::stateType + ">";
    return {};
}
} // namespace

StateFile StateFile::read(const juce::File& file)
{
    if (!file.existsAsFile())
        fail("cannot read state file " + quoted(file.getFullPathName()) + ": no such file");

    StateFile state;
    if (!file.loadFileAsData(state.bytes))
        fail("cannot read state file " + quoted(file.getFullPathName()));

    const auto problem = whyNotAState(state.bytes);
    if (problem.isNotEmpty())
        fail(quoted(file.getFullPathName()) + " is not a saved state (" + problem + ")");

    state.document = juce::AudioProcessor::getXmlFromBinary(state.bytes.getData(),
                                                            static_cast<int>(state.bytes.getSize()));
    return state;
}
} // namespace cli
