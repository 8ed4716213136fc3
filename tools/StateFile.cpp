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
    return state;
}
} // namespace cli
