#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <optional>
#include <vector>

namespace cli
{
/** Exit status of every usage and input error. */
inline constexpr int errorStatus = 2;

/** Ends the command: one line on stderr naming the problem, exit status 2. */
[[noreturn]] void fail(const juce::String& message);

/** Quotes a user-given value for an error message. */
juce::String quoted(const juce::String& text);

/** A path from the command line, relative to the working folder unless absolute, and otherwise the
    name exactly as given: no "~" is expanded, no ".." folded away, no space or slash dropped, so the
    system resolves it as every other program does. An empty name fails. */
juce::File resolveFile(const juce::String& path);

/** The arguments as the system gave them: every one kept, empty or not, untrimmed and read as UTF-8.
    Fails when one is not UTF-8, showing its bytes, since it could only be turned into another name. */
juce::ArgumentList readArguments(int argc, const char* const* argv);

/** A number in plain decimal or exponent form, nothing else around it; empty when the text is not one. */
std::optional<double> parseNumber(const juce::String& text);

/** A whole number in plain decimal; empty when the text is not one or does not fit an int. */
std::optional<int> parseInteger(const juce::String& text);

/** The options and positional arguments of one subcommand.

    Options are long ("--name VALUE" or "--name=VALUE"); "-h" is "--help". Anything that starts with
    a dash and is not declared fails as an unknown option, so a typo never passes as a file name.
    "-" is an operand (standard output where an output is named), and after "--" every argument is one, so a
   file whose name starts with a dash is reached as "-- -name". Each command declares its options as a table
   of Option rows; a new option is one more row. */
class Arguments
{
public:
    struct Option
    {
        const char* name;
        bool takesValue;
        bool repeatable;
    };

    struct Occurrence
    {
        juce::String name;
        juce::String value;
    };

    /** Reads the arguments from index first on; the ones before it name the subcommand. */
    Arguments(const juce::ArgumentList& list, int first, std::initializer_list<Option> options);

    bool has(const juce::String& name) const;

    /** The value of a single-use option, or fallback when it is absent. */
    juce::String value(const juce::String& name, const juce::String& fallback = {}) const;

    /** Every occurrence of the named options, in command-line order. */
    std::vector<Occurrence> occurrences(std::initializer_list<const char*> names) const;

    const juce::StringArray& positionals() const { return positional; }

    /** Fails unless there are exactly count positional arguments; usage names them. */
    void expectPositionals(int count, const juce::String& usage) const;

private:
    std::vector<Occurrence> given;
    juce::StringArray positional;
};
} // namespace cli
