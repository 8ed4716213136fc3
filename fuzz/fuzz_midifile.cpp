// Any bytes as the MIDI file of the command-line tool's render command, read by the tool's own
// reader at the lowest, a common and the highest rate the tool accepts.
#include "FuzzSupport.h"
#include "MidiInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{
// The reader takes a file; one per process keeps parallel fuzzing jobs apart.
const juce::File& inputFile()
{
    static const juce::File file =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("qs-fuzz-" + juce::String(juce::Random().nextInt64()) + ".mid");
    return file;
}

std::string readAt(double sampleRate)
{
    std::vector<cli::TimedMessage> events;
    try
    {
        events = cli::readMidiFile(inputFile(), sampleRate);
    }
    catch (...)
    {
        // The tool's failure type is private to the framework; a refused file is a clean outcome.
        return {};
    }

    int previous = 0;
    for (const auto& event : events)
    {
        // Positions are offsets into the render: never negative, in order.
        if (event.position < previous)
            return "position " + std::to_string(event.position) + " after " + std::to_string(previous) +
                   " at " + std::to_string(sampleRate) + " Hz";
        previous = event.position;
        if (event.message.getRawDataSize() < 1 || event.message.isMetaEvent() || event.message.isSysEx())
            return "an event the render would not play was kept";
    }
    return {};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Made before the handler is registered, so that it is destroyed after the handler has run.
    inputFile();
    std::atexit([] { inputFile().deleteFile(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!inputFile().replaceWithData(data, size))
        return 0;
    for (const double rate : {8000.0, 48000.0, 384000.0})
        qsfuzz::abortOnFailure(readAt(rate));
    return 0;
}
