/*
 * Renders a MIDI file through the instrument into a WAV output. runRender checks the arguments,
 * reads the state, tuning and MIDI files, and settles the exact number of samples from --length or
 * from the last event plus the tail. That number must be known before the first byte goes out,
 * because finishedWavHeader puts the final sizes into the header. The processor is then configured
 * and rendered block by block into a JUCE writer whose stream leads into an OutputFile. The writer
 * has to be closed before the output is committed, and the report comes last.
 */
#include "CommandLine.h"
#include "Commands.h"
#include "MidiInput.h"
#include "OutputFile.h"
#include "Progress.h"
#include "RenderSession.h"
#include "Settings.h"
#include "StateFile.h"
#include "TuningFiles.h"
#include "WavHeader.h"
#include "params/Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <optional>

namespace cli
{
namespace
{
const char* const usage = "quorvel-strings render IN.mid OUT.wav [options]";

// Pairs a name that --format accepts with the sample size handed to the WAV writer.
struct Format
{
    const char* name;
    int bitsPerSample;
};

// 32 bits is the WAV writer's floating-point format.
constexpr Format formats[] = {{"f32", 32}, {"s24", 24}, {"s16", 16}};

// The comparison is exact, so "s24" gives 24 while "S24" is refused. The message spells out the
// names itself and has to be kept in step with the table.
int bitsFor(const juce::String& name)
{
    for (const auto& format : formats)
        if (name == format.name)
            return format.bitsPerSample;
    fail("--format " + quoted(name) + " is not one of f32, s24, s16");
}

// Zero is accepted despite the name: "--tail 0" ends the render at the last event.
double positiveSeconds(const juce::String& option, const juce::String& text)
{
    const auto seconds = parseNumber(text);
    if (!seconds || *seconds < 0.0)
        fail(option + " " + quoted(text) + " is not a number of seconds >= 0");
    return *seconds;
}

// Turns seconds into a whole number of samples, rounded to the nearest: 3 s at 48000 Hz is 144000.
// The parameter what opens the error message, so it should be the option the user typed.
int samplesFor(double seconds, double sampleRate, const juce::String& what)
{
    const double samples = seconds * sampleRate;
    // The limit is checked while the value is still a double, because converting one that does not
    // fit an int gives no usable result. The negated comparison refuses NaN as well. At 48000 Hz
    // the limit is about 44739 s.
    if (!(samples < static_cast<double>(std::numeric_limits<int>::max())))
        fail(what + " is too long to render at " + juce::String(sampleRate) + " Hz");
    return juce::roundToInt(samples);
}

// Collects the rate, block sizes and channel choice from the command line alone, touching no file.
// The defaults are given as text, so they pass through the same parsing and range checks as typed
// values.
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
        // A pattern made only of zeros would never move the render forward. This stays false for
        // such a pattern, and also for an empty one, which yields no tokens; both are refused
        // after the loop.
        bool anyAboveZero = false;
        for (const auto& sizeText : juce::StringArray::fromTokens(patternText, ",", {}))
        {
            // Spaces around a size are allowed: "256, 0, 64" gives 256, 0 and 64 in that order.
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

/** A stream that keeps the first bytes written to it and counts the rest. */
class FirstBytes final : public juce::OutputStream
{
public:
    // The block belongs to the caller and is held by reference, so it must outlive the stream.
    FirstBytes(juce::MemoryBlock& keptBytes, std::size_t limit) : kept(keptBytes), keep(limit) {}

    void flush() override {}
    juce::int64 getPosition() override { return position; }
    // Seeking has to work because the WAV writer goes back to its header when it closes.
    bool setPosition(juce::int64 newPosition) override
    {
        position = newPosition;
        return newPosition >= 0;
    }
    bool write(const void* data, std::size_t count) override
    {
        // Only the part below the limit is stored. With a limit of 4096, 10 bytes written at 4090
        // store 6 and move the position to 4100.
        const auto start = static_cast<std::size_t>(position);
        if (start < keep)
        {
            const auto n = std::min(count, keep - start);
            // The block grows but never shrinks here, and new bytes are zeroed, so a gap left by
            // seeking forward reads as zeros.
            if (kept.getSize() < start + n)
                kept.setSize(start + n, true);
            kept.copyFrom(data, static_cast<int>(start), n);
        }
        // Dropped bytes count too, so the writer sees the positions a full stream would report.
        position += static_cast<juce::int64>(count);
        return true;
    }

private:
    juce::MemoryBlock& kept;
    const std::size_t keep;
    juce::int64 position = 0;
};

/** The header the output starts with, complete from the start: the render knows its length before
    it begins, so the header is never gone back to, and a pipe, a device or a file opened for
    appending gets the same bytes as a regular file. Its length is that of the writer's own first
    header, which a stream keeping only its first bytes shows. */
juce::MemoryBlock finishedWavHeader(int channels, int sampleRate, int bitsPerSample, int samples)
{
    // Declared outside the inner scope because the stream refers to it until the writer has been
    // destroyed.
    juce::MemoryBlock probed;
    {
        auto probe = std::make_unique<FirstBytes>(probed, 4096);
        juce::WavAudioFormat wav;
        // Creating the writer already sends a header into the probe; no samples are needed.
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            probe.get(), sampleRate, static_cast<unsigned int>(channels), bitsPerSample, {}, 0));
        if (writer == nullptr)
            fail("the WAV writer refused the format");
        probe.release(); // the writer owns the stream now
        // The size is taken before the writer closes, since closing writes to the stream again.
        // Cutting the block back afterwards leaves just the length of the first header.
        const auto headerSize = probed.getSize();
        writer.reset();
        probed.setSize(headerSize);
    }
    // The finished header must be exactly as long as the one it replaces; otherwise the samples
    // after it would be overwritten or shifted.
    const auto header = wavHeader({channels, sampleRate, bitsPerSample, samples}, probed.getSize());
    if (!header)
        fail("the WAV writer's header of " + juce::String(static_cast<juce::int64>(probed.getSize())) +
             " bytes leaves no room for the format's chunks");
    return *header;
}

// Formats a linear peak with one decimal: 1.0 gives "0.0 dBFS" and 0.5 gives "-6.0 dBFS". Silence
// is handled apart, as zero has no logarithm.
juce::String decibelsText(float peak)
{
    if (peak <= 0.0f)
        return "-inf dBFS";
    // The floor of -1000 dB lies below what the smallest positive float reaches, so even a very
    // quiet peak shows its own level instead of JUCE's default floor of -100 dB.
    return juce::String(juce::Decibels::gainToDecibels(peak, -1000.0f), 1) + " dBFS";
}

// Runs the whole command. The order of the steps matters: all inputs are read before the output is
// opened, so an unreadable state or MIDI file is reported without the output having been touched.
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
                               {"--format", true, false},
                               {"--scale", true, false},
                               {"--mapping", true, false}});
    arguments.expectPositionals(2, usage);

    // Everything the command line says is checked before any file is touched.
    const auto setup = parseSetup(arguments);
    const int bitsPerSample = bitsFor(arguments.value("--format", "f32"));
    const auto changes = parseChanges(arguments, true);
    const auto tail = positiveSeconds("--tail", arguments.value("--tail", "3"));
    std::optional<double> lengthSeconds;
    if (arguments.has("--length"))
        lengthSeconds = positiveSeconds("--length", arguments.value("--length"));

    std::optional<StateFile> state;
    // Gathers the files the command reads, so that OutputFile can refuse an output that is one of
    // them. A new input option has to add its file here before the output is constructed.
    juce::Array<juce::File> inputs;
    if (arguments.has("--state"))
    {
        inputs.add(resolveFile(arguments.value("--state")));
        state = StateFile::read(inputs.getLast());
    }
    const auto scale = readTuningOptions(arguments, inputs);

    const auto inputFile = resolveFile(arguments.positionals()[0]);
    inputs.add(inputFile);
    // With --length the render ends there, and later events are never played.
    std::optional<int> length;
    if (lengthSeconds)
        length = samplesFor(*lengthSeconds, setup.sampleRate, "--length");
    const auto events = readMidiFile(inputFile, setup.sampleRate, length);

    // Without --length the render runs the tail's length past the last event.
    const juce::int64 lastEvent = events.empty() ? 0 : events.back().position;
    // The sum is 64 bits wide, so two values near the int limit cannot overflow before the check
    // below. A last event at sample 96000 with a 3 s tail at 48000 Hz gives 240000. The last event
    // is taken from the back of the list, which relies on the events being in time order.
    const juce::int64 withTail = lastEvent + samplesFor(tail, setup.sampleRate, "--tail");
    // With --length the sum is not used, so its size does not matter.
    if (!length && withTail > std::numeric_limits<int>::max())
        fail(quoted(inputFile.getFullPathName()) + " with its tail is too long to render");
    const int totalSamples = length ? *length : static_cast<int>(withTail);

    OutputFile output(arguments.positionals()[1], inputs);
    const int channels = setup.mono ? 1 : 2;
    // Set before the writer exists, because the writer sends its own header as soon as it is
    // created and these bytes take its place. Sample count, channels and format must match what is
    // rendered below.
    output.setLeadingBytes(
        finishedWavHeader(channels, static_cast<int>(setup.sampleRate), bitsPerSample, totalSamples));
    auto stream = output.openStream();

    QuorvelStringsProcessor processor;
    RenderSession session(processor, setup);

    // Changes that carry a time are copied, in command-line order, for the session to apply during
    // the render; configure is given the full list.
    std::vector<Change> timedChanges;
    for (const auto& change : changes)
        if (change.at)
            timedChanges.push_back(change);
    configure(processor, state ? &state->bytes : nullptr, changes);
    // Comes after configure because --scale replaces the tuning of a saved state; set earlier, it
    // could be overwritten by that state.
    if (scale)
        processor.setTuning(*scale);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), setup.sampleRate, static_cast<unsigned int>(channels), bitsPerSample, {}, 0));
    // The stream is still owned by the local pointer here, so a refusal does not leak it.
    // Releasing it before this check would.
    if (writer == nullptr)
        fail("cannot write " + quoted(output.getName()) + ": the WAV writer refused the format");
    stream.release(); // the writer owns the stream now

    // Timing starts after loading and setup, so the reported speed covers the rendering and the
    // writing of blocks.
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    {
        // The inner scope ends the bar's life before the report, so its destructor has blanked the
        // line by then.
        Progress progress(totalSamples);
        session.render(
            events, timedChanges, totalSamples,
            [&](const juce::AudioBuffer<float>& block)
            {
                if (!writer->writeFromAudioSampleBuffer(block, 0, block.getNumSamples()))
                {
                    // Asked first because the output knows the actual reason for a failed write;
                    // the general message follows only when it has none to give.
                    output.checkWritten();
                    fail("cannot write " + quoted(output.getName()) + ": writing failed");
                }
            },
            progress);
    }
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

    // The writer's last bytes (the pad byte of an odd data chunk) go out as it closes.
    writer.reset();
    // Closing the writer also destroyed the stream, which the output requires before this call. A
    // failed render never gets here, so a regular file already at the target keeps its contents.
    output.commit();

    const double seconds = totalSamples / setup.sampleRate;
    // The report never goes into the sound.
    auto& report = output.isStandardOutput() ? std::cerr : std::cout;
    // The speed is sound time over elapsed time: 5 s rendered in 0.5 s gives "10.0x". An elapsed
    // time of zero is reported as 0.0 instead of being divided by.
    report << "rendered " << juce::String(seconds, 2) << " s to " << output.getName() << ": peak "
           << decibelsText(session.getPeak()) << ", "
           << juce::String(elapsed > 0.0 ? seconds / elapsed : 0.0, 1) << "x real time" << std::endl;
}

/** The plain range and unit of every parameter, as --set takes them. */
juce::String parameterTable()
{
    // Each entry begins with a newline, so the table can follow directly on the heading in the
    // help text.
    juce::String table;
    for (const auto& spec : params::specs)
    {
        table << "\n  " << juce::String(spec.id).paddedRight(' ', 14);
        if (spec.kind == params::Spec::Kind::toggle)
        {
            // A switch has no range to show and its default is put in words, on above 0.5.
            table << "switch: 0 or 1 (off or on, false or true); default "
                  << (spec.defaultValue > 0.5f ? "on" : "off");
            continue;
        }
        const juce::String label(spec.label);
        // The text kind decides before the label does, since --set takes plain values: a parameter
        // shown in cents is set in semitones. Each unit brings its own leading space, so a
        // parameter without one gets no stray space.
        const auto unit = spec.text == params::Spec::Text::cents       ? juce::String(" semitones")
                          : spec.text == params::Spec::Text::frequency ? juce::String(" Hz")
                          : spec.text == params::Spec::Text::time      ? juce::String(" s")
                          : label.isNotEmpty()                         ? " " + label
                                                                       : juce::String();
        table << juce::String(spec.minimum) << " to " << juce::String(spec.maximum) << unit << "; default "
              << juce::String(spec.defaultValue);
    }
    return table;
}
} // namespace

// Builds the help and ties the command to runRender. Only the parameter table is generated from
// params::specs; the defaults and limits in the option list are plain text and must be changed
// together with parseSetup, bitsFor and runRender. The first literal is wrapped in a juce::String
// so that + joins text.
juce::ConsoleApplication::Command renderCommand()
{
    return withHelp(
        {"render", "render IN.mid OUT.wav [options]",
         "Renders a MIDI file through the instrument into a WAV file",
         juce::String(
             R"(The file is played as a host would play it: the processor is prepared, the saved state (--state),
the program (--program), the parameter settings (--set) and the tuning (--scale, which replaces
the state's) are applied in that order, and the MIDI events of all tracks are played at their
sample positions, block by block.

IN.mid may be a named pipe. OUT.wav may be "-" for standard output, as are /dev/stdout, /dev/fd/N
and a shell's >(...), a device or a named pipe, which are written straight into; standard output
may be a file opened for appending. A regular file is written under a temporary name and renamed
when complete, so an earlier file stays as it was when the render fails or is interrupted. Symbolic
links are written through; an output that is one of the input files is refused. Names are taken
as typed (UTF-8, spaces kept); after "--" every argument is a name, even one starting with a dash.
The WAV header is the plain IEEE-float one for f32 and the extensible one for s24 and s16, each
with a fact chunk, written once with the final sizes.

Options:
  --program N[@SECONDS]   factory program N (0 to 49, as "quorvel-strings programs" lists them) or
                          its name; with @SECONDS it is selected during the render
  --state FILE            a saved state, as the standalone application saves it; one whose tuning
                          the dividers cannot play is refused
  --set ID=VALUE[@SECONDS]
                          sets a parameter by ID, repeatable; values outside a parameter's range are
                          clamped to it, as a host's are
  --rate HZ               sample rate, default 48000
  --block N               block size, default 512
  --block-pattern N,N,... block sizes used in turn (0 allowed); --block stays the prepared size
  --mono                  mono output: the left channel of the stereo render
  --length SECONDS        length of the render; later events are left out. Default: the last MIDI
                          event plus the tail
  --tail SECONDS          time after the last MIDI event, default 3
  --format f32|s24|s16    sample format, default f32 (32-bit float)
)" + juce::String(tuningOptionsHelp) +
             R"(

Parameters for --set, with their plain ranges:)") +
             parameterTable() +
             R"(

A change with @SECONDS is applied before the first block that starts at or after that time;
changes due at the same block are applied in command-line order. The last line reports the
seconds rendered, the peak level and the speed against real time; it goes to the error stream
when the WAV goes to standard output.

Exit status: 0 when the render is complete, 2 for any error (the message says which), 128 plus
the signal's number when interrupted (130 for Ctrl-C, 143 for SIGTERM).)",
         nullptr},
        runRender);
}
} // namespace cli
