// Renders a MIDI file through the instrument in this process, block by block as a host would,
// into a 32-bit float WAV file: the reference that hosted plug-ins are compared with.
//
// qs_reference_render IN.mid OUT.wav [--rate=48000] [--block=512] [--length=SECONDS]
//                     [--program=N] [--set=ID=VALUE ...] [--preroll=SAMPLES]
// qs_reference_render --write-phrase=OUT.mid      writes the phrase that the hosting tests play
// qs_reference_render --events=IN.mid [--rate=R]  lists the file's events as "sample byte byte byte"

#include "Phrase.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
int fail(const juce::String& message)
{
    std::cerr << "qs_reference_render: " << message << std::endl;
    return 1;
}

bool setParameter(QuorvelStringsProcessor& processor, const juce::String& assignment)
{
    auto* parameter = processor.apvts.getParameter(assignment.upToFirstOccurrenceOf("=", false, false));
    if (parameter == nullptr || !assignment.containsChar('='))
        return false;
    const auto value = assignment.fromFirstOccurrenceOf("=", false, false).getFloatValue();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    return true;
}
bool readMidiFile(const juce::File& input, juce::MidiFile& file)
{
    juce::FileInputStream stream(input);
    return stream.openedOk() && file.readFrom(stream);
}

/** The file's events at the samples where the renderer plays them, for hosts fed by a script. */
int listEvents(const juce::File& input, double rate)
{
    juce::MidiFile file;
    if (!readMidiFile(input, file))
        return fail("cannot read " + input.getFullPathName());
    for (const auto& event : phrase::eventsAtSamples(file, rate))
    {
        std::cout << event.sample;
        for (int i = 0; i < event.message.getRawDataSize(); ++i)
            std::cout << ' ' << static_cast<int>(event.message.getRawData()[i]);
        std::cout << '\n';
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::ArgumentList args(argc, argv);
    const auto option = [&](const char* name, const juce::String& fallback)
    { return args.containsOption(name) ? args.getValueForOption(name) : fallback; };
    const auto fileFor = [](const juce::String& path)
    { return juce::File::getCurrentWorkingDirectory().getChildFile(path); };
    const double rate = option("--rate", "48000").getDoubleValue();

    if (args.containsOption("--events"))
        return listEvents(fileFor(args.getValueForOption("--events")), rate);
    if (args.containsOption("--write-phrase"))
    {
        const auto path = args.getValueForOption("--write-phrase");
        juce::FileOutputStream out(fileFor(path));
        if (!out.openedOk() || !out.setPosition(0) || !out.truncate().wasOk() ||
            !phrase::makeFile().writeTo(out))
            return fail("cannot write " + path);
        return 0;
    }
    if (args.size() < 2)
        return fail("usage: qs_reference_render IN.mid OUT.wav [--rate=R] [--block=N] [--length=SECONDS] "
                    "[--program=N] [--set=ID=VALUE ...]");

    const auto input = args[0].resolveAsFile();
    const auto output = args[1].resolveAsFile();
    const int block = option("--block", "512").getIntValue();

    juce::MidiFile file;
    if (!readMidiFile(input, file))
        return fail("cannot read " + input.getFullPathName());
    const auto events = phrase::eventsAtSamples(file, rate);
    file.convertTimestampTicksToSeconds();
    const double seconds = option("--length", juce::String(file.getLastTimestamp() + 2.0)).getDoubleValue();

    QuorvelStringsProcessor processor;
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
    if (args.containsOption("--program"))
        processor.setCurrentProgram(args.getValueForOption("--program").getIntValue());
    for (int i = 0; i < args.size(); ++i)
    {
        // Both "--set=ID=VALUE" and "--set ID=VALUE".
        if (!args[i].isLongOption("--set"))
            continue;
        if (!args[i].text.containsChar('=') && i + 1 >= args.size())
            return fail("--set needs ID=VALUE");
        const auto assignment =
            args[i].text.containsChar('=') ? args[i].getLongOptionValue() : args[++i].text;
        if (!setParameter(processor, assignment))
            return fail("unknown parameter in --set " + assignment);
    }

    const int total = static_cast<int>(std::ceil(seconds * rate));
    juce::AudioBuffer<float> result(2, total);
    juce::AudioBuffer<float> buffer(2, block);

    // A host runs the instrument before the song starts; its oscillators run on meanwhile.
    for (int done = 0, preroll = option("--preroll", "0").getIntValue(); done < preroll; done += block)
    {
        buffer.setSize(2, std::min(block, preroll - done), false, false, true);
        juce::MidiBuffer none;
        processor.processBlock(buffer, none);
    }
    for (int start = 0; start < total; start += block)
    {
        const int count = std::min(block, total - start);
        buffer.setSize(2, count, false, false, true);
        auto midi = phrase::blockEvents(events, start, count);
        processor.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            result.copyFrom(channel, start, buffer, channel, 0, count);
    }

    output.deleteFile();
    auto out = output.createOutputStream();
    if (out == nullptr)
        return fail("cannot write " + output.getFullPathName());
    // 32 bits per sample makes the framework write IEEE floats, so the file holds the samples exactly.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return fail("cannot write " + output.getFullPathName());
    out.release();
    if (!writer->writeFromAudioSampleBuffer(result, 0, total))
        return fail("cannot write " + output.getFullPathName());
    return 0;
}
