/*
 * Prints the parameters of params::specs to standard output as aligned columns, one row each, in
 * the order of that array. runParameters builds each row from rangeOf, which joins the limits
 * written by shortest with the unit chosen by unitOf. Ranges and defaults are plain values, the
 * same scale that --set takes.
 */
#include "CommandLine.h"
#include "Commands.h"

#include "params/Parameters.h"

#include <charconv>
#include <iostream>

namespace cli
{
namespace
{
/** The float as its shortest decimal, so that 0.005f is written 0.005. */
juce::String shortest(float value)
{
    // The buffer is longer than the shortest form of a float can be, so to_chars cannot run out of
    // room. It writes no terminator; the length comes from written.ptr.
    char text[32] = {};
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    return juce::String(text, static_cast<size_t>(written.ptr - text));
}

/** The unit of the plain value that --set takes, which is not always the unit that hosts display. */
juce::String unitOf(const params::Spec& spec)
{
    switch (spec.text)
    {
    case params::Spec::Text::cents:
        return "semitones";
    case params::Spec::Text::frequency:
        return "Hz";
    case params::Spec::Text::time:
        return "s";
    // These kinds have no unit of their own here and take spec.label, which may be empty.
    case params::Spec::Text::percent:
    case params::Spec::Text::none:
        break;
    }
    return spec.label;
}

juce::String rangeOf(const params::Spec& spec)
{
    if (spec.kind == params::Spec::Kind::toggle)
        return "0 or 1 (switch)";
    // An empty unit adds no trailing space: limits 0 and 1 give "0 to 1".
    const auto unit = unitOf(spec);
    return shortest(spec.minimum) + " to " + shortest(spec.maximum) + (unit.isEmpty() ? "" : " " + unit);
}

void runParameters(const juce::ArgumentList& list)
{
    const Arguments arguments(list, 1, {{"--help", false, false}});
    arguments.expectPositionals(0, "quorvel-strings parameters");

    // Padding never cuts, so an entry wider than its column pushes the rest of its row right.
    const auto row = [](const juce::String& id, const juce::String& range, const juce::String& fallback,
                        const juce::String& name)
    { return id.paddedRight(' ', 13) + range.paddedRight(' ', 23) + fallback.paddedRight(' ', 9) + name; };

    std::cout << row("ID", "RANGE", "DEFAULT", "NAME").trimEnd() << "\n";
    for (const auto& spec : params::specs)
        std::cout << row(spec.id, rangeOf(spec), shortest(spec.defaultValue), spec.name) << "\n";
    std::cout << std::flush;
}
} // namespace

juce::ConsoleApplication::Command parametersCommand()
{
    return withHelp(
        {"parameters", "parameters", "Lists the seventeen parameters that --set takes",
         R"(Prints every parameter in host order: the ID that --set takes, the range of its plain value,
its default and the name that hosts show. "tune" is in semitones (hosts show cents), times are in
seconds, levels and mixes are factors from 0 to 1 (hosts show percent), and a switch is off at 0
and on at 1.)",
         nullptr},
        runParameters);
}
} // namespace cli
