/*
 * Puts a help check in front of a command's action. The wrapped action scans the arguments first
 * and runs the real one only when no help flag stands ahead of a "--".
 */
#include "Commands.h"

namespace cli
{
bool printedHelp(const juce::ArgumentList& arguments, const juce::ConsoleApplication::Command& command)
{
    for (const auto& argument : arguments.arguments)
    {
        // After "--" every argument is an operand, a file that may be called "-h".
        if (argument.text == "--")
            return false;
        if (argument.text == "--help" || argument.text == "-h")
        {
            juce::ConsoleApplication().printCommandDetails(arguments, command);
            return true;
        }
    }
    return false;
}

juce::ConsoleApplication::Command withHelp(juce::ConsoleApplication::Command command,
                                           void (*run)(const juce::ArgumentList&))
{
    // The captures are made before the assignment, so the lambda keeps its own copy of the command
    // as it was passed in, and that copy outlives this call.
    command.command = [command, run](const juce::ArgumentList& arguments)
    {
        if (!printedHelp(arguments, command))
            run(arguments);
    };
    return command;
}
} // namespace cli
