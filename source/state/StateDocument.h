#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

/** The saved state's document and the instrument's parameters: what a save writes into it and how a
    checked document is restored. */
namespace state
{
/** The leading integer of a text as the framework reads one, wrapping modulo 2^32 without overflow. */
int readInteger(const juce::String& text);

/** The leading decimal number of a text; 0 when it starts with none. */
double readNumber(const juce::String& text);

/** The parameters and the current program as a state document. */
std::unique_ptr<juce::XmlElement> capture(juce::AudioProcessorValueTreeState& apvts, int program);

/** Restores the parameters from a document that read() accepted, every value cleaned into its
    range; a parameter the document does not mention keeps its value. Returns the document's program,
    or nothing (and changes nothing) when the document is no parameter tree. */
std::optional<int> restore(juce::AudioProcessorValueTreeState& apvts, juce::XmlElement& document);
} // namespace state
