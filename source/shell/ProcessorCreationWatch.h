#pragma once

namespace juce
{
class AudioProcessor;
}

namespace shell
{
/** While one of these lives on a thread, it keeps the processor that the plug-in's creation function
    makes on that thread. The LV2 shell wraps the framework's plug-in instance, which keeps its
    processor to itself, and reads the parameters' values through this. */
class ProcessorCreationWatch
{
public:
    ProcessorCreationWatch();
    ~ProcessorCreationWatch();
    ProcessorCreationWatch(const ProcessorCreationWatch&) = delete;
    ProcessorCreationWatch& operator=(const ProcessorCreationWatch&) = delete;

    /** The last processor made on this thread since this watch began, or nullptr. */
    juce::AudioProcessor* created() const { return processor; }

    /** Called by the creation function with every processor it makes. */
    static void note(juce::AudioProcessor& made);

private:
    juce::AudioProcessor* processor = nullptr;
    ProcessorCreationWatch* outer;
};
} // namespace shell
