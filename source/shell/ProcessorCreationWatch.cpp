/*
 * Links each thread's live watches into a stack, innermost first, so they must be destroyed in
 * reverse order of creation.
 */
#include "ProcessorCreationWatch.h"

namespace shell
{
namespace
{
thread_local ProcessorCreationWatch* current = nullptr;
}

ProcessorCreationWatch::ProcessorCreationWatch() : outer(current)
{
    current = this;
}

ProcessorCreationWatch::~ProcessorCreationWatch()
{
    current = outer;
}

void ProcessorCreationWatch::note(juce::AudioProcessor& made)
{
    if (current != nullptr)
        current->processor = &made;
}
} // namespace shell
