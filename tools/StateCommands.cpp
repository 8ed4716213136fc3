/*
 * Carries out the state command, whose second word chooses between printing a saved state and
 * writing a new one. Showing checks the file and loads its bytes into a processor, so the output
 * holds both the document as stored and the values the instrument makes of it. Making runs the
 * other way: the options become changes, a new processor takes them, and the bytes it gives back
 * go to the output. The two actions share no data, and each builds its own processor.
 */
#include "CommandLine.h"
#include "Commands.h"
#include "OutputFile.h"
#include "Settings.h"
#include "StateFile.h"
#include "TuningFiles.h"
#include "params/ParameterTable.h"
#include "state/SavedState.h"
#include "state/StateXml.h"

#include <iostream>

namespace cli
{
namespace
{
void runShow(const juce::ArgumentList& list)
{
    // Parsing starts at index 2, past the command word and its action, so the first positional is
    // FILE.
    const Arguments arguments(list, 2, {{"--help", false, false}});
    arguments.expectPositionals(1, "quorvel-strings state show FILE");
    const auto state = StateFile::read(resolveFile(arguments.positionals()[0]));

    // The processor reads the program number exactly as a host's restore would.
    QuorvelStringsProcessor processor;
    // No changes are passed, so what is printed comes from the file alone.
    configure(processor, &state.bytes, {});
    const int program = processor.getCurrentProgram();
    // The name is empty for a number without a factory program, and the output then says so in its
    // place.
    const auto name = processor.getProgramName(program);
    const auto tuning = processor.getTuning();
    const auto tuningProblem = processor.getStateTuningProblem();

    std::cout << state.document->toString() << "\n"
              << "program " << program << ": " << (name.isEmpty() ? "(not a factory program)" : name) << "\n"
              << "tuning: "
              << (tuningProblem.isNotEmpty()
                      ? "the divider tuning, since the state's tuning cannot be played (" + tuningProblem +
                            ")"
                      : juce::String::fromUTF8(tuning.name.data(), static_cast<int>(tuning.name.size())))
              << "\n";
    // What a plug-in plays from the state: each value after the restore's checks and clamping, as
    // the document would hold it.
    std::cout << "restored values:\n";
    // The loop follows the parameter table and not the document, so a parameter that the file
    // leaves out is listed too, with the value the processor holds for it.
    for (const auto& spec : params::specs)
        std::cout << "  " << spec.id << " "
                  << state::numberText(static_cast<double>(processor.apvts.getRawParameterValue(spec.id)->load()))
                  << "\n";
    std::cout << std::flush;
}

void runMake(const juce::ArgumentList& list)
{
    const Arguments arguments(list, 2,
                              {{"--help", false, false},
                               {"--program", true, true},
                               {"--set", true, true},
                               {"--scale", true, false},
                               {"--mapping", true, false}});
    arguments.expectPositionals(1, "quorvel-strings state make OUT [--program N] [--set ID=VALUE]... "
                                   "[--scale FILE.scl [--mapping FILE.kbm]]");
    // Times are refused, since a saved state holds one set of values and has no timeline.
    const auto changes = parseChanges(arguments, false);
    juce::Array<juce::File> inputs;
    // This call adds the scale and mapping files to inputs, so it has to come before OutputFile is
    // given that list.
    const auto scale = readTuningOptions(arguments, inputs);

    OutputFile output(arguments.positionals()[0], inputs);
    QuorvelStringsProcessor processor;
    // The null state means a new instrument; programs are applied before parameter settings, in
    // whatever order they were typed.
    configure(processor, nullptr, changes);
    // Without --scale the processor keeps the tuning it was built with. The tuning has to be set
    // before getStateInformation() below, or the bytes would not contain it.
    if (scale)
        processor.setTuning(*scale);

    juce::MemoryBlock bytes;
    processor.getStateInformation(bytes);
    output.write(bytes);
    // The message that follows moves to standard error when the state went to standard output, so
    // that a reader of the bytes gets nothing else.
    output.commit();
    (output.isStandardOutput() ? std::cerr : std::cout) << "wrote " << output.getName() << std::endl;
}

void runState(const juce::ArgumentList& arguments)
{
    // With "state" alone the list has one entry, and the empty action leads to the usage message
    // instead of an unknown command with an empty name.
    const auto action = arguments.size() > 1 ? arguments[1].text : juce::String();
    if (action == "show")
        runShow(arguments);
    else if (action == "make")
        runMake(arguments);
    else if (action.isEmpty())
        fail("state needs show or make; usage: quorvel-strings state show FILE | state make OUT [options]");
    else
        fail("unknown state command " + quoted(action) + "; use show or make");
}
} // namespace

juce::ConsoleApplication::Command stateCommand()
{
    // The four limits are joined in from state::Limits, so the help follows a change there. The
    // program range 0-49 is plain text and does not.
    return withHelp(
        {"state", "state show FILE | state make OUT [options]", "Shows or makes a saved-state file",
         juce::String(
             R"(Saved-state files are what the standalone application's "Save current state..." writes and
"Load a saved state..." reads; hosts keep the same bytes in their projects.

  state show FILE         checks that FILE is a saved state, prints its XML document, the
                          number and name of its program, its tuning's name and every
                          parameter's value as a plug-in restores it; FILE may be a named pipe
  state make OUT          writes the state of a fresh instrument with these settings:
    --program N           factory program 0-49 or its name, selected first
    --set ID=VALUE        parameter settings, repeatable, applied after the program
    --scale FILE.scl      the tuning the state keeps (the files' text goes into the state)
    --mapping FILE.kbm    its keyboard mapping; see quorvel-strings tuning --help
                          OUT may be "-" for standard output, a device or a named pipe

A state is refused, with the reason, when it is not one the instrument would load: a state holds at
most )") + juce::String(static_cast<juce::int64>(state::Limits::maxTextBytes)) +
             " bytes of XML, " + juce::String(state::Limits::maxElements) + " elements, " +
             juce::String(state::Limits::maxAttributes) + " attributes to an element, nested " +
             juce::String(state::Limits::maxDepth) + R"( levels deep at most.

Exit status: 0 on success, 2 for any error, 128 plus the signal's number when interrupted.)",
         nullptr},
        runState);
}
} // namespace cli
