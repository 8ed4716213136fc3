#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace params
{
/** Whether the framework's XML reader may be handed this saved-state text. Its own checks let
    through text that makes it read past the end or never return; such text is no state. The text
    ends at its first zero byte, as the reader's does. */
bool isReadableStateText(std::string_view text);

/** Whether the element or one inside it repeats an attribute name. XML forbids it, but the
    framework's reader keeps both copies: a parameter would bind to its child by the first "id"
    while the saved text keeps the last, and the saved state would no longer restore the value. */
bool repeatsAnAttribute(const juce::XmlElement& element);
} // namespace params
