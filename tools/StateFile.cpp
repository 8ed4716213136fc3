#include "StateFile.h"

#include "CommandLine.h"
#include "FileAccess.h"
#include "PluginProcessor.h"
#include "state/SavedState.h"

namespace cli
{
StateFile StateFile::read(const juce::File& file)
{
    StateFile state;
    state.bytes = readInput(file, "state file", state::maxStateBytes);

    auto reading =
        state::read(state.bytes.getData(), state.bytes.getSize(), QuorvelStringsProcessor::stateType);
    if (reading.document == nullptr)
        fail(quoted(file.getFullPathName()) + " is not a saved state (" + reading.problem + ")");
    state.document = std::move(reading.document);

    // A host opens a state whose tuning the dividers cannot play with the divider tuning, so that
    // the project still opens; the tool refuses it, as it would play another tuning than the
    // state's without a word.
    QuorvelStringsProcessor probe;
    probe.setStateInformation(state.bytes.getData(), static_cast<int>(state.bytes.getSize()));
    if (const auto problem = probe.getStateTuningProblem(); problem.isNotEmpty())
        fail(quoted(file.getFullPathName()) + " holds a tuning the dividers cannot play (" + problem + ")");
    return state;
}
} // namespace cli
