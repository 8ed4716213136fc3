#pragma once

#include "tuning/Tuning.h"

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

/** The element a state keeps its tuning in: its name and both files' text as attributes. */
inline constexpr const char* tuningTag = "TUNING";

/** Adds the tuning to a state document; the divider tuning is written as no element at all, so
    that such a state is the one earlier versions wrote. */
void addTuning(juce::XmlElement& document, const tuning::Tuning& tuning);

/** The tuning a checked document holds, or the reason it cannot be played (then the divider tuning). */
struct TuningReading
{
    tuning::Tuning tuning = tuning::dividerTuning();
    juce::String problem;
};

/** Takes the tuning element out of a checked document, so that the parameters' restore never sees
    it, and reads it as the tuning module reads files. A document without one (every state from
    before tunings) gives the divider tuning. */
TuningReading takeTuning(juce::XmlElement& document);

/** Restores the parameters from a document that read() accepted, every value cleaned into its
    range; a parameter the document does not mention keeps its value. Returns the document's program,
    or nothing (and changes nothing) when the document is no parameter tree. */
std::optional<int> restore(juce::AudioProcessorValueTreeState& apvts, juce::XmlElement& document);
} // namespace state
