#include "CommandLine.h"
#include "Commands.h"

#include "params/FactoryPrograms.h"

#include <charconv>
#include <iostream>

namespace cli
{
namespace
{
/** A program as the list shows it: the number --program takes, then the name, "23 Quorvel Ensemble".
    The panel's display counts from 01 in capitals; the list keeps neither, so that its numbers are
    never taken for the display's. */
juce::String listText(int index)
{
    return juce::String(index) + " " + params::kPresets[static_cast<size_t>(index)].name;
}

/** The float as its shortest decimal, so that 0.68f is written 0.68 and not 0.680000007. */
juce::var shortestDecimal(float value)
{
    char text[32] = {};
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    double number = 0.0;
    std::from_chars(std::begin(text), written.ptr, number);
    return number;
}

juce::var programJson(int index)
{
    const auto& program = params::kPresets[static_cast<size_t>(index)];

    // Values in host order, each the plain value that selecting the program gives the parameter.
    auto* values = new juce::DynamicObject();
    for (size_t i = 0; i < params::specs.size(); ++i)
        values->setProperty(params::specs[i].id, shortestDecimal(program.values[i]));

    auto* object = new juce::DynamicObject();
    object->setProperty("index", index);
    object->setProperty("name", program.name);
    object->setProperty("values", juce::var(values));
    return juce::var(object);
}

void runPrograms(const juce::ArgumentList& list)
{
    const Arguments arguments(list, 1, {{"--help", false, false}, {"--json", false, false}});
    arguments.expectPositionals(0, "quorvel-strings programs [--json]");

    if (!arguments.has("--json"))
    {
        for (int i = 0; i < params::numPrograms; ++i)
            std::cout << listText(i) << "\n";
        std::cout << std::flush;
        return;
    }

    juce::Array<juce::var> programs;
    for (int i = 0; i < params::numPrograms; ++i)
        programs.add(programJson(i));
    std::cout << juce::JSON::toString(programs) << std::endl;
}
} // namespace

juce::ConsoleApplication::Command programsCommand()
{
    return withHelp(
        {"programs", "programs [--json]", "Lists the fifty factory programs",
         R"(Prints the factory programs, one a line: the number that --program takes (0 to 49), then the name.
The panel's program display counts from 01 instead: its "24 QUORVEL ENSEMBLE" is listed here as
"23 Quorvel Ensemble", and --program takes 23 or the name, "Quorvel Ensemble".

  --json   every program's index, name and the plain values of all seventeen parameters
           ("tune" in semitones, times in seconds, switches 0 or 1))",
         nullptr},
        runPrograms);
}
} // namespace cli
