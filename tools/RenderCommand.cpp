#include "CommandLine.h"
#include "Commands.h"
#include "MidiInput.h"
#include "Progress.h"
#include "RenderSession.h"
#include "SafeOutputFile.h"
#include "Settings.h"
#include "StateFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <optional>

namespace cli
{
namespace
{
const char* const usage = "quorvel-strings render IN.mid OUT.wav [options]";

struct Format
{
    const char* name;
    int bitsPerSample;
};

// 32 bits is the WAV writer's floating-point format.
constexpr Format formats[] = {{"f32", 32}, {"s24", 24}, {"s16", 16}};

int bitsFor(const juce::String& name)
{
    for (const auto& format : formats)
        if (name == format.name)
            return format.bitsPerSample;
    fail("--format " + quoted(name) + " is not one of f32, s24, s16");
}

double positiveSeconds(const juce::String& option, const juce::String& text)
{
    const auto seconds = parseNumber(text);
    if (!seconds || *seconds < 0.0)
        fail(option + " " + quoted(text) + " is not a number of seconds >= 0");
    return *seconds;
}

int samplesFor(double seconds, double sampleRate, const juce::String& what)
{
    const double samples = seconds * sampleRate;
    if (!(samples < static_cast<double>(std::numeric_limits<int>::max())))
        fail(what + " is too long to render at " + juce::String(sampleRate) + " Hz");
    return juce::roundToInt(samples);
}

RenderSetup parseSetup(const Arguments& arguments)
{
    RenderSetup setup;

    const auto rateText = arguments.value("--rate", "48000");
    const auto rate = parseInteger(rateText);
    if (!rate || *rate < 8000 || *rate > 384000)
        fail("--rate " + quoted(rateText) + " is not a whole number of hertz from 8000 to 384000");
    setup.sampleRate = *rate;

    const auto blockText = arguments.value("--block", "512");
    const auto block = parseInteger(blockText);
    if (!block || *block < 1 || *block > 1048576)
        fail("--block " + quoted(blockText) + " is not a block size from 1 to 1048576");
    setup.blockSize = *block;

    if (arguments.has("--block-pattern"))
    {
        const auto patternText = arguments.value("--block-pattern");
        bool anyAboveZero = false;
        for (const auto& sizeText : juce::StringArray::fromTokens(patternText, ",", {}))
        {
            const auto size = parseInteger(sizeText.trim());
            if (!size || *size < 0 || *size > 1048576)
                fail("--block-pattern " + quoted(patternText) + ": " + quoted(sizeText) +
                     " is not a block size from 0 to 1048576");
            anyAboveZero = anyAboveZero || *size > 0;
            setup.blockPattern.push_back(*size);
        }
        if (!anyAboveZero)
            fail("--block-pattern " + quoted(patternText) + " needs at least one size above 0");
    }

    setup.mono = arguments.has("--mono");
    return setup;
}

juce::String decibelsText(float peak)
{
    if (peak <= 0.0f)
        return "-inf dBFS";
    return juce::String(juce::Decibels::gainToDecibels(peak, -1000.0f), 1) + " dBFS";
}

void runRender(const juce::ArgumentList& list)
{
    const Arguments arguments(list, 1,
                              {{"--help", false, false},
                               {"--program", true, true},
                               {"--state", true, false},
                               {"--set", true, true},
                               {"--rate", true, false},
                               {"--block", true, false},
                               {"--block-pattern", true, false},
                               {"--mono", false, false},
                               {"--length", true, false},
                               {"--tail", true, false},
                               {"--format", true, false}});
    arguments.expectPositionals(2, usage);

    // Everything the command line says is checked before any file is touched.
    const auto setup = parseSetup(arguments);
    const int bitsPerSample = bitsFor(arguments.value("--format", "f32"));
    const auto changes = parseChanges(arguments, true);
    const auto tail = positiveSeconds("--tail", arguments.value("--tail", "3"));
    std::optional<double> length;
    if (arguments.has("--length"))
        length = positiveSeconds("--length", arguments.value("--length"));

    std::optional<StateFile> state;
    if (arguments.has("--state"))
        state = StateFile::read(resolveFile(arguments.value("--state")));

    const auto inputFile = resolveFile(arguments.positionals()[0]);
    const auto outputFile = resolveFile(arguments.positionals()[1]);
    const auto events = readMidiFile(inputFile, setup.sampleRate);

    // Without --length the render runs the tail's length past the last event.
    const juce::int64 lastEvent = events.empty() ? 0 : events.back().position;
    const juce::int64 withTail = lastEvent + samplesFor(tail, setup.sampleRate, "--tail");
    if (withTail > std::numeric_limits<int>::max())
        fail(quoted(inputFile.getFullPathName()) + " with its tail is too long to render");
    const int totalSamples =
        length ? samplesFor(*length, setup.sampleRate, "--length") : static_cast<int>(withTail);

    SafeOutputFile output(outputFile);
    auto stream = output.openStream();

    QuorvelStringsProcessor processor;
    RenderSession session(processor, setup);

    std::vector<Change> timedChanges;
    for (const auto& change : changes)
        if (change.at)
            timedChanges.push_back(change);
    configure(processor, state ? &state->bytes : nullptr, changes);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), setup.sampleRate,
                            static_cast<unsigned int>(session.getNumChannels()), bitsPerSample, {}, 0));
    if (writer == nullptr)
        fail("cannot write " + quoted(outputFile.getFullPathName()) + ": the WAV writer refused the format");
    auto* fileStream = stream.release(); // the writer owns the stream now

    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    {
        Progress progress(totalSamples);
        session.render(
            events, timedChanges, totalSamples,
            [&](const juce::AudioBuffer<float>& block)
            {
                if (!writer->writeFromAudioSampleBuffer(block, 0, block.getNumSamples()))
                    fail("cannot write " + quoted(outputFile.getFullPathName()) + ": writing failed");
            },
            progress);
    }
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

    // The header is completed and the data flushed while the stream is still open, so that a
    // full disk shows up here as an error rather than as a short file.
    fileStream->flush();
    if (!writer->flush() || fileStream->getStatus().failed())
        fail("cannot write " + quoted(outputFile.getFullPathName()) + ": " +
             fileStream->getStatus().getErrorMessage());
    writer.reset();
    output.commit();

    const double seconds = totalSamples / setup.sampleRate;
    std::cout << "rendered " << juce::String(seconds, 2) << " s to " << outputFile.getFullPathName()
              << ": peak " << decibelsText(session.getPeak()) << ", "
              << juce::String(elapsed > 0.0 ? seconds / elapsed : 0.0, 1) << "x real time" << std::endl;
}
} // namespace

juce::ConsoleApplication::Command renderCommand()
{
    return withHelp({
        "render", "render IN.mid OUT.wav [options]",
        "Renders a MIDI file through the instrument into a WAV file",
        R"(The file is played as a host would play it: the processor is prepared, the saved state (--state),
the program (--program) and the parameter settings (--set) are applied in that order, and the
MIDI events of all tracks are played at their sample positions, block by block.

Options:
  --program N[@SECONDS]   factory program 0-49 (see "quorvel-strings programs", which numbers them
                          from 01); with @SECONDS it is selected during the render
  --state FILE            a saved state, as the standalone application saves it
  --set ID=VALUE[@SECONDS]
                          sets a parameter by ID, repeatable; switches take 0, 1, on, off, true, false;
                          values outside a parameter's range are clamped to it, as a host's are
  --rate HZ               sample rate, default 48000
  --block N               block size, default 512
  --block-pattern N,N,... block sizes used in turn (0 allowed); --block stays the prepared size
  --mono                  mono output: the left channel of the stereo render
  --length SECONDS        length of the render; default: the last MIDI event plus the tail
  --tail SECONDS          time after the last MIDI event, default 3
  --format f32|s24|s16    sample format, default f32 (32-bit float)

A change with @SECONDS is applied before the first block that starts at or after that time;
changes due at the same block are applied in command-line order. The output is written under a
temporary name and renamed when complete. The last line reports the seconds rendered, the peak
level and the speed against real time.)",
                     nullptr},
                    runRender);
}
} // namespace cli
