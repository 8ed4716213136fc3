#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace cli
{
/** A saved-state file as the standalone application saves and loads it: the bytes of
    getStateInformation, unchanged. */
struct StateFile
{
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::XmlElement> document;

    /** Reads and checks a file, which may also be a pipe; fails with the reason when it cannot be read,
        is not a saved state within the limits every state is held to, or holds a tuning the
        dividers cannot play. */
    static StateFile read(const juce::File& file);
};
} // namespace cli
