#pragma once

#include <juce_core/juce_core.h>

namespace cli
{
/** The subcommands. Each reads its arguments from index 1 on (index 0 is its name), fails with
    exit status 2 on bad input, and prints its own help for --help. */
juce::ConsoleApplication::Command renderCommand();
juce::ConsoleApplication::Command programsCommand();
juce::ConsoleApplication::Command parametersCommand();
juce::ConsoleApplication::Command stateCommand();
juce::ConsoleApplication::Command snapshotCommand();
juce::ConsoleApplication::Command tuningCommand();
juce::ConsoleApplication::Command webAssetsCommand();

/** Prints a command's help when --help or -h is among its arguments; true when it did. */
bool printedHelp(const juce::ArgumentList& arguments, const juce::ConsoleApplication::Command& command);

/** The command with its action: its help for --help, otherwise run. */
juce::ConsoleApplication::Command withHelp(juce::ConsoleApplication::Command command,
                                           void (*run)(const juce::ArgumentList&));
} // namespace cli
