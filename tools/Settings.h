#pragma once

#include "CommandLine.h"
#include "PluginProcessor.h"

#include <optional>
#include <vector>

namespace cli
{
/** One --program or --set of the command line, applied before rendering or at a time into it. */
struct Change
{
    enum class Kind
    {
        program,
        parameter
    };

    Kind kind = Kind::program;
    int program = 0;
    juce::String id;
    float value = 0.0f;
    /** Seconds into the render, for "@SECONDS" changes; empty for changes made before the first block. */
    std::optional<double> at;
};

/** Parses "N" or "N@SECONDS", where N is a program's index or its name (ignoring case); fails on
    anything that is not a program or a time. */
Change parseProgram(const juce::String& text, bool allowTime);

/** Parses "ID=VALUE" or "ID=VALUE@SECONDS"; fails on an unknown ID, a value that is not a number
    (or not a switch word for switches) and a bad time. */
Change parseSetting(const juce::String& text, bool allowTime);

/** Applies a change as a host would: setCurrentProgram, or a complete gesture on the parameter. */
void apply(QuorvelStringsProcessor& processor, const Change& change);

/** Brings a fresh processor to the settings of the command line, in the order a session loads them:
    the saved state, then the programs, then the parameter settings, each in command-line order. */
void configure(QuorvelStringsProcessor& processor, const juce::MemoryBlock* state,
               const std::vector<Change>& untimedChanges);

/** Every --program and --set of the arguments, parsed, in command-line order. */
std::vector<Change> parseChanges(const Arguments& arguments, bool allowTime);
} // namespace cli
