#pragma once

#include "state/StateCheck.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string_view>

/** The saved state as it comes from outside: the bytes a host keeps in a project, the standalone
    application keeps in its settings and a user keeps in a state file. Projects are shared between
    people, so every state is checked here, in one pass over its bytes, before the framework's XML
    reader sees it: that reader recurses once per level of nesting and compares every pair of an
    element's attributes, so an outsized document would overflow the stack or stall the host. */
namespace state
{
/** Why the framework's XML reader may not be handed this text, or an empty string when it may.

    The text ends at its first zero byte, as the reader's does, and must be UTF-8. It is read in one
    pass and accepted only as a plain document within the limits: an optional declaration, comments
    and processing instructions before the root, then elements with quoted attributes, text, comments
    and character-data sections, each element closed by its own name, and no attribute named twice.
    No document type, no entity but the five predefined ones and character references. */
juce::String whyNotReadable(std::string_view text);

/** The same checks for an XML file the framework would otherwise read whole and recursively, such as
    the standalone application's settings file, which other programs or a broken disk may write:
    why it may not be read, or an empty string when it may (or when there is no such file). At most
    Limits::maxTextBytes + 1 bytes are read. */
juce::String whyFileNotReadable(const juce::File& file);

/** A saved state read from outside: the document, or the reason there is none. */
struct Reading
{
    std::unique_ptr<juce::XmlElement> document;
    juce::String problem;
};

/** Unwraps and reads a saved state whose root element is rootTag (compared ignoring case). Refuses,
    with a reason, whatever the processor must ignore: too short, wrong magic, a length field of 0 or
    less, text that is not a readable document within the limits, and a root of another name. */
Reading read(const void* data, std::size_t size, const char* rootTag);
} // namespace state
