/*
 * Holds the command-line tool to its exit statuses, its printed text and the bytes of its files.
 * Tests that check messages go through runTool(), which starts the tool twice, so a command must
 * give the same exit status when its output already exists; sound tests go through the fixture's
 * render(), which adds phrase.mid and a 0.5 s tail, and then readWav(). Expected values come
 * partly from the processor, parameter tables and panel model linked into this test, and partly
 * from literals that pin those tables down. ASSERT guards values that later lines index or depend
 * on, EXPECT the rest.
 */
#include "CliSupport.h"
#include "PluginProcessor.h"
#include "params/FactoryPrograms.h"
#include "params/Parameters.h"
#include "ui/PanelModel.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

// These tests run the built quorvel-strings tool as users do and read back what it writes.

using namespace cli_test;

namespace
{
// Compares bit for bit in effect, with no tolerance, so it suits renders that should be identical
// rather than merely alike. Buffers of different lengths are unequal, and two empty ones are
// equal; a caller that must rule out an empty render checks the length itself. The channel numbers
// are not checked here, so they have to exist in their buffers.
bool channelsEqual(const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b,
                   int channelB)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (!juce::exactlyEqual(a.getSample(channelA, i), b.getSample(channelB, i)))
            return false;
    return true;
}

/** The first sample index at which two renders differ in any channel, or -1. */
int firstDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Samples form the outer loop and channels the inner one, so the index returned is the
    // earliest in time and not the earliest in the first channel. Only the length both buffers
    // share is compared, and b needs at least as many channels as a.
    for (int i = 0; i < std::min(a.getNumSamples(), b.getNumSamples()); ++i)
        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (!juce::exactlyEqual(a.getSample(channel, i), b.getSample(channel, i)))
                return i;
    return -1;
}

// Root mean square over all channels together, giving one loudness figure per render. Two channels
// holding a constant 0.5 give 0.5, the same as one such channel would, because the sum is divided
// by channels times samples.
double rms(const juce::AudioBuffer<float>& buffer)
{
    // Summed in double, since a render of 72000 samples in two channels adds 144000 small squares,
    // and a float total would lose the low bits of the later ones.
    double sum = 0.0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += static_cast<double>(buffer.getSample(channel, i)) * buffer.getSample(channel, i);
    // The lower bound of 1 keeps an empty buffer from dividing by zero; its result is then 0.
    return std::sqrt(sum / std::max(1, buffer.getNumChannels() * buffer.getNumSamples()));
}

// Each case builds its own command line instead of using render(), because that helper adds
// "--tail 0.5" and the first case is there to show the default tail. Every case writes the same
// out.wav, and runTool() writes it twice, so replacing an existing file is exercised along the
// way.
TEST_F(CliTest, RenderHasTheDocumentedLengthChannelsAndFormat)
{
    struct Case
    {
        juce::StringArray options;
        double rate;
        int channels;
        int bits;
        bool isFloat;
        // Samples per channel, worked out from the times: the default is 1 s of music plus a 3 s
        // tail, 192000 at 48 kHz; "--length 0.75" at 44100 Hz is 33075 and "--length 1.5" at 48
        // kHz is 72000. The last case also shows that neither a block size of 0 in the pattern nor
        // uneven blocks change the length.
        int length;
    };
    // The last event is the chord's note-off at 1 s; without --length the tail follows it.
    const Case cases[] = {
        {{}, 48000.0, 2, 32, true, 48000 + 3 * 48000},
        {{"--format", "s24", "--tail", "0.5"}, 48000.0, 2, 24, false, 48000 + 24000},
        {{"--format=s16", "--mono", "--rate", "44100", "--tail", "1"}, 44100.0, 1, 16, false, 2 * 44100},
        {{"--length", "0.75", "--rate", "44100"}, 44100.0, 2, 32, true, 33075},
        {{"--length", "1.5", "--block", "100", "--block-pattern", "7,0,1000"}, 48000.0, 2, 32, true, 72000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options.joinIntoString(" "));
        const auto out = file("out.wav");
        juce::StringArray arguments{"render", phrase().getFullPathName(), out.getFullPathName()};
        arguments.addArray(c.options);
        const auto run = runTool(arguments);
        // Stops the test here on failure and prints the tool's own message, as the checks on the
        // WAV file would only fail again with less to say.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.out.startsWith("rendered ")) << run.out;
        EXPECT_TRUE(run.out.contains("dBFS")) << run.out;
        EXPECT_TRUE(run.out.contains("x real time")) << run.out;
        EXPECT_TRUE(run.err.isEmpty()) << "no progress bar without a terminal: " << run.err;

        const auto wav = readWav(out);
        EXPECT_DOUBLE_EQ(wav.sampleRate, c.rate);
        EXPECT_EQ(wav.samples.getNumChannels(), c.channels);
        EXPECT_EQ(wav.bitsPerSample, c.bits);
        EXPECT_EQ(wav.isFloat, c.isFloat);
        EXPECT_EQ(wav.samples.getNumSamples(), c.length);
        // A file of the right shape could still be silent, so the peak over all channels must be
        // clearly above zero.
        EXPECT_GT(wav.samples.getMagnitude(0, wav.samples.getNumSamples()), 0.05f);
        // Only the finished file is left in the folder.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"),
                  2);
        // The count above skips hidden files and expects phrase.mid and out.wav. Names starting
        // with a dot are counted separately here, so a temporary file left under a hidden name is
        // noticed as well.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, ".*"), 0);
    }
}

// Whole files are compared, header included, so nothing that varies from run to run, such as a
// clock time or a random start, may reach the output. The two names differ so that the second
// render cannot overwrite the first.
TEST_F(CliTest, SameCommandGivesIdenticalBytes)
{
    const juce::StringArray options{"--program", "2", "--set", "phaserRate=3"};
    const auto first = render("first.wav", options);
    const auto second = render("second.wav", options);
    // render() reports a bad exit status without ending the test, so the file's existence is
    // settled before its content is compared.
    ASSERT_TRUE(first.existsAsFile());
    EXPECT_TRUE(first.hasIdenticalContentTo(second));
}

TEST_F(CliTest, MonoIsTheLeftChannelOfStereo)
{
    // Program 1 has the ensemble and the phaser on, so the two channels really differ.
    const auto stereo = readWav(render("stereo.wav", {"--program", "1"}));
    const auto mono = readWav(render("mono.wav", {"--program", "1", "--mono"}));
    // channelsEqual() takes channel numbers on trust, so the counts have to be certain before
    // channels 0 and 1 are read.
    ASSERT_EQ(stereo.samples.getNumChannels(), 2);
    ASSERT_EQ(mono.samples.getNumChannels(), 1);
    // Without this check the next one would prove little: if left and right were the same, a mono
    // file made from the right channel or from a mix of both would pass too.
    EXPECT_FALSE(channelsEqual(stereo.samples, 0, stereo.samples, 1));
    EXPECT_TRUE(channelsEqual(mono.samples, 0, stereo.samples, 0));
}

// Every case is rendered with the same phrase and tail as the plain render, so a difference in
// sound comes from the options alone. The plain render also serves as the loudness reference for
// the quieter cases.
TEST_F(CliTest, SettingsAndProgramsChangeTheSoundAsTheirParametersSay)
{
    const auto plain = readWav(render("plain.wav", {}));
    ASSERT_GT(plain.samples.getNumSamples(), 0);
    // With the default settings the ensemble spreads the sound: the channels differ.
    EXPECT_FALSE(channelsEqual(plain.samples, 0, plain.samples, 1));

    // What a case must show: exact digital silence, sound that is identical left and right,
    // channels that differ, or an overall level below 0.3 of the plain render, which is about 10.5
    // dB down.
    enum class Expect
    {
        silent,
        sameInBothChannels,
        spread,
        muchQuieter
    };
    struct Case
    {
        juce::StringArray options;
        Expect expect;
    };
    const Case cases[] = {
        {{"--set", "volume=0"}, Expect::silent},
        {{"--set", "contrabass=off", "--set", "cello=0", "--set", "viola=false", "--set", "violin=OFF"},
         Expect::silent},
        {{"--set", "ensemble=off"}, Expect::sameInBothChannels},
        {{"--program", "17"}, Expect::sameInBothChannels},             // Dry Machine: no ensemble
        {{"--program", "44"}, Expect::sameInBothChannels},             // Squelch Brass: no ensemble
        {{"--set", "ensemble=on", "--program", "17"}, Expect::spread}, // settings go after programs
        {{"--set", "cutoff=100"}, Expect::muchQuieter},
        {{"--set", "volume=0.2"}, Expect::muchQuieter},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options.joinIntoString(" "));
        const auto wav = readWav(render("changed.wav", c.options));
        // Also rules out an unreadable file: readWav() returns an empty buffer then, whose peak of
        // 0 would satisfy the silent cases.
        ASSERT_EQ(wav.samples.getNumSamples(), plain.samples.getNumSamples());
        switch (c.expect)
        {
        case Expect::silent:
            EXPECT_EQ(wav.samples.getMagnitude(0, wav.samples.getNumSamples()), 0.0f);
            break;
        case Expect::sameInBothChannels:
            // Silence is the same in both channels as well, so a minimum level is required before
            // equality counts for anything.
            EXPECT_GT(rms(wav.samples), 0.01);
            EXPECT_TRUE(channelsEqual(wav.samples, 0, wav.samples, 1));
            break;
        case Expect::spread:
            EXPECT_FALSE(channelsEqual(wav.samples, 0, wav.samples, 1));
            break;
        case Expect::muchQuieter:
            EXPECT_LT(rms(wav.samples), 0.3 * rms(plain.samples));
            break;
        }
    }
}

// Each case renders the phrase twice with the same block options, once plain and once with the
// timed change, and looks for the first sample that differs. That sample has to be the start of
// the first block at or after the requested time, since changes are applied between blocks and not
// inside them.
TEST_F(CliTest, TimedChangeTakesEffectAtTheFirstBlockStartingAtOrAfterItsTime)
{
    struct Case
    {
        juce::StringArray blocks;
        juce::String change;
        // For the default blocks, the block at 46 x 512 = 23552 starts before sample 24000, so the
        // change waits for 47 x 512 = 24064. The pattern 1000,0,333 repeats every 1333 samples: 18
        // rounds end at 23994, just short of 24000, and the next start is 1000 later, at 24994.
        int expectedBlockStart;
    };
    // 0.5 s is sample 24000 at 48 kHz; 0.25 s is sample 11025 at 44.1 kHz.
    const Case cases[] = {
        {{}, "--set=volume=0@0.5", 24064},                                     // 47 x 512
        {{"--block", "256", "--rate", "44100"}, "--set=volume=0@0.25", 11264}, // 44 x 256
        {{"--block-pattern", "1000,0,333"}, "--set=volume=0@0.5", 24994},      // 18 x 1333 + 1000
        {{"--block", "24000"}, "--set=volume=0@0.5", 24000},                   // exactly at a block start
        {{}, "--program=17@0.5", 24064},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change + " " + c.blocks.joinIntoString(" "));
        const auto plain = readWav(render("plain.wav", c.blocks));
        auto options = c.blocks;
        options.add(c.change);
        const auto changed = readWav(render("changed.wav", options));
        // Exact equality asks for two things at once: nothing before the block start may differ,
        // and the first sample of the block must already differ. A change without effect gives -1
        // and fails too.
        EXPECT_EQ(firstDifference(plain.samples, changed.samples), c.expectedBlockStart);
    }

    // Changes due at the same block go in command-line order, whatever their times within it. At
    // 44.1 kHz both of these come due at the block starting at 70656 (138 x 512): 1.5975 s is sample
    // 70450 and 1.598 s sample 70472.
    const juce::StringArray rate{"--rate", "44100", "--block", "512", "--length", "2"};
    // Plain render for the order cases, with the phaser as the default settings leave it. The
    // renders below that end with the phaser off must match it from start to end.
    const auto plain = readWav(render("plain.wav", rate));
    struct OrderCase
    {
        juce::StringArray changes;
        // Picks the expected result: 70656 if the phaser is left on from that block, or -1 if on
        // and off cancel out before the block is rendered. In the first case 1.598 s is listed
        // first and 1.5975 s second; both fall due at the same block, so the later option wins
        // although its time is earlier.
        bool phaserOnAtTheEnd;
    };
    const OrderCase orders[] = {
        {{"--set", "phaser=1@1.598", "--set", "phaser=0@1.5975"}, false},
        {{"--set", "phaser=0@1.5975", "--set", "phaser=1@1.598"}, true},
        // In different blocks, time decides: 0.5 s comes before 1.598 s.
        {{"--set", "phaser=1@1.598", "--set", "phaser=0@0.5"}, true},
    };
    for (const auto& c : orders)
    {
        SCOPED_TRACE(c.changes.joinIntoString(" "));
        auto options = rate;
        options.addArray(c.changes);
        const auto changed = readWav(render("ordered.wav", options));
        EXPECT_EQ(firstDifference(plain.samples, changed.samples), c.phaserOnAtTheEnd ? 70656 : -1);
    }

    // After the change the output gain falls to zero within 0.05 s and stays there.
    const auto fadedFile = render("faded.wav", {"--set", "volume=0@0.5"});
    const auto wav = readWav(fadedFile);
    // 0.05 s at 48 kHz is 2400 samples, so silence is required from sample 26464 to the end. The
    // fade itself, between 24064 and 26464, is left unchecked.
    const int silentFrom = 24064 + 2400;
    EXPECT_GT(wav.samples.getMagnitude(0, 24064), 0.05f);
    // Compared with exactly zero: a gain that only approaches zero, or a tail added after the
    // output gain, would fail here.
    EXPECT_EQ(wav.samples.getMagnitude(silentFrom, wav.samples.getNumSamples() - silentFrom), 0.0f);
}

// The loop compares the list with the table the tool is built from, while the literal count and
// the two literal names catch a change to the table itself. Renumbering programs breaks saved
// commands that use --program, so such a change should be a deliberate one.
TEST_F(CliTest, ProgramsListsTheFiftyProgramsByTheNumbersProgramTakes)
{
    const auto run = runTool({"programs"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The final newline is trimmed first, because splitting would otherwise yield one more, empty
    // line and the count would be 51.
    const auto lines = juce::StringArray::fromLines(run.out.trimEnd());
    ASSERT_EQ(lines.size(), 50);
    for (int i = 0; i < params::numPrograms; ++i)
        EXPECT_EQ(lines[i], juce::String(i) + " " + params::kPresets[static_cast<size_t>(i)].name);
    EXPECT_EQ(lines[0], "0 Seventies Strings");
    EXPECT_EQ(lines[49], "49 Velvet Ensemble");
}

// Checks the JSON against the preset table value by value. The values of a row stand in the order
// of params::specs, so the index p serves both for the ID to look up and for the number to expect.
TEST_F(CliTest, ProgramsJsonHoldsEveryValueOfEveryProgram)
{
    const auto run = runTool({"programs", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto json = juce::JSON::parse(run.out);
    ASSERT_TRUE(json.isArray());
    ASSERT_EQ(json.size(), params::numPrograms);

    for (int i = 0; i < params::numPrograms; ++i)
    {
        const auto& program = json[i];
        const auto& row = params::kPresets[static_cast<size_t>(i)];
        EXPECT_EQ(static_cast<int>(program["index"]), i);
        EXPECT_EQ(program["name"].toString(), juce::String(row.name));
        const auto* values = program["values"].getDynamicObject();
        ASSERT_NE(values, nullptr);
        // Together with the lookup of each ID below, the count shows that no parameter is left out
        // and no unknown one is added.
        EXPECT_EQ(values->getProperties().size(), params::numParameters);
        for (size_t p = 0; p < params::specs.size(); ++p)
            EXPECT_NEAR(static_cast<double>(values->getProperty(params::specs[p].id)), row.values[p], 1.0e-6)
                << row.name << " " << params::specs[p].id;
    }
    // Program 13 detunes by -18 cents: "tune" is in semitones, as --set takes it.
    EXPECT_DOUBLE_EQ(static_cast<double>(json[13]["values"]["tune"]), -0.18);
    // These literal checks are much tighter than the 1e-6 above. The -0.18 for "tune" has to be
    // printed as the short decimal: a float widened to double would read -0.18000000715 and fail.
    EXPECT_DOUBLE_EQ(static_cast<double>(json[44]["values"]["cutoff"]), 900.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(json[44]["values"]["ensemble"]), 0.0);
}

// Reads the table as a person would, cutting each line at the columns where the headings begin, so
// the widths may change as long as headings and values stay aligned. The expected values come from
// params::specs in its own order.
TEST_F(CliTest, ParametersListsEveryIdWithItsRangeDefaultAndName)
{
    const auto run = runTool({"parameters"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = juce::StringArray::fromLines(run.out.trimEnd());
    ASSERT_EQ(lines.size(), params::numParameters + 1);

    // The columns start where their headings do.
    const auto& heading = lines[0];
    ASSERT_TRUE(heading.startsWith("ID "));
    const int rangeAt = heading.indexOf("RANGE");
    const int defaultAt = heading.indexOf("DEFAULT");
    const int nameAt = heading.indexOf("NAME");
    // indexOf() gives -1 for a missing heading, and this chain then fails, before the positions
    // are used to cut the lines.
    ASSERT_TRUE(0 < rangeAt && rangeAt < defaultAt && defaultAt < nameAt) << heading;

    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& spec = params::specs[static_cast<size_t>(i)];
        const auto& line = lines[i + 1];
        SCOPED_TRACE(line);
        EXPECT_EQ(line.substring(0, rangeAt).trim(), juce::String(spec.id));
        // Not trimmed, unlike the other columns: the name must start exactly under its heading and
        // have nothing after it.
        EXPECT_EQ(line.substring(nameAt), juce::String(spec.name));
        EXPECT_FLOAT_EQ(line.substring(defaultAt, nameAt).trim().getFloatValue(), spec.defaultValue);

        const auto range = line.substring(rangeAt, defaultAt).trim();
        if (spec.kind == params::Spec::Kind::toggle)
        {
            EXPECT_EQ(range, "0 or 1 (switch)");
            continue;
        }
        // "40 to 20000 Hz" splits into four words and "0 to 1" into three, so at least three are
        // needed and the unit is optional. The loop checks the numbers; the literal cases further
        // down check the units.
        const auto words = juce::StringArray::fromTokens(range, " ", "");
        ASSERT_GE(words.size(), 3);
        EXPECT_EQ(words[1], "to");
        EXPECT_FLOAT_EQ(words[0].getFloatValue(), spec.minimum);
        EXPECT_FLOAT_EQ(words[2].getFloatValue(), spec.maximum);
    }

    // The units are those of the plain values that --set takes, not of the texts hosts show.
    struct Case
    {
        int line;
        const char* range;
    };
    for (const auto& c : {Case{1, "-1 to 1 semitones"}, Case{2, "40 to 20000 Hz"}, Case{3, "0 to 1"},
                          Case{5, "0.005 to 4 s"}, Case{17, "0.03 to 8 Hz"}})
        EXPECT_EQ(lines[c.line].substring(rangeAt, defaultAt).trim(), c.range) << lines[c.line];
}

// Ties three views of one state together: the bytes the processor itself saves, the text "state
// show" prints, and the sound of a render that loads it. Program 13 suits this because it is
// detuned, so a lost "tune" value would be heard.
TEST_F(CliTest, StateMadeWithAProgramShowsItAndRendersLikeIt)
{
    const auto state = file("detuned.state");
    const auto made = runTool({"state", "make", state.getFullPathName(), "--program", "13"});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    // The file holds exactly what the processor's getStateInformation gives for that program.
    QuorvelStringsProcessor processor;
    processor.setCurrentProgram(13);
    juce::MemoryBlock expected;
    processor.getStateInformation(expected);
    juce::MemoryBlock written;
    ASSERT_TRUE(state.loadFileAsData(written));
    // Equal bytes mean that a state made by the tool and one saved by the plug-in are
    // interchangeable, with no format of the tool's own.
    EXPECT_EQ(written, expected);

    const auto shown = runTool({"state", "show", state.getFullPathName()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(shown.out.contains("<QuorvelStrings81")) << shown.out;
    EXPECT_TRUE(shown.out.contains("id=\"tune\"")) << shown.out;
    EXPECT_TRUE(shown.out.contains("program 13: Detuned Dream")) << shown.out;

    const auto fromState = render("state.wav", {"--state", state.getFullPathName()});
    const auto fromProgram = render("program.wav", {"--program", "13"});
    // Loading the state must lead to the same sound as choosing the program directly, down to the
    // last byte of the file.
    EXPECT_TRUE(fromState.hasIdenticalContentTo(fromProgram));
}

TEST_F(CliTest, StateMakeAppliesSettingsAfterTheProgram)
{
    const auto state = file("custom.state");
    // Program 44 brings a cutoff of 900 and the ensemble off. The settings then go on top in the
    // order given: cutoff 500, the ensemble on, and cutoff 99999, which is limited to the range's
    // maximum of 20000.
    const auto made = runTool({"state", "make", state.getFullPathName(), "--set", "cutoff=500", "--program",
                               "44", "--set", "ensemble=on", "--set", "cutoff=99999"});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    juce::MemoryBlock bytes;
    ASSERT_TRUE(state.loadFileAsData(bytes));
    QuorvelStringsProcessor processor;
    processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
    // The program number survives although two of its values were changed, and the resonance,
    // which no option names, keeps the program's 0.75.
    EXPECT_EQ(processor.getCurrentProgram(), 44);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("cutoff")->load(), 20000.0f); // clamped, last wins
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("ensemble")->load(), 1.0f);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("resonance")->load(), 0.75f);

    // A state made by a host-side save of an unknown program still shows its number.
    auto xml = juce::AudioProcessor::getXmlFromBinary(bytes.getData(), static_cast<int>(bytes.getSize()));
    ASSERT_NE(xml, nullptr);
    // Edits the number inside the XML and wraps it again with the header that marks a saved state,
    // without which the tool would refuse the file. An unknown number is fine to show, although
    // "--program 99" is an error.
    xml->setAttribute("program", 99);
    juce::MemoryBlock odd;
    juce::AudioProcessor::copyXmlToBinary(*xml, odd);
    ASSERT_TRUE(file("odd.state").replaceWithData(odd.getData(), odd.getSize()));
    const auto shown = runTool({"state", "show", file("odd.state").getFullPathName()});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_TRUE(shown.out.contains("program 99: (not a factory program)")) << shown.out;
}

// Follows a scale file through the table printed by "tuning", a render with --scale, and a saved
// state. For these commands --scale names a tuning file; for "snapshot" the same option is a
// picture size.
TEST_F(CliTest, TuningsAreShownRenderedAndKeptInStates)
{
    const auto examples = juce::File(QS_SOURCE_DIR).getChildFile("examples");
    const auto just = examples.getChildFile("just-intonation-5-limit-c.scl").getFullPathName();

    const auto shown = runTool({"tuning", just});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(shown.out.startsWith("5-limit just intonation on C\n")) << shown.out;
    // The just major third is 13.686 cents below the tempered one; A is 15.641 below the table's 7040 Hz.
    EXPECT_TRUE(shown.out.contains("\n112  E8    5232.511306     -13.686  ")) << shown.out;
    // A is the ratio 5/3 above C, 884.359 cents where the tempered A is 900, hence -15.641; 7040
    // Hz lowered by that much is about 6976.68 Hz. The leading newline ties the match to the start
    // of a row.
    EXPECT_TRUE(shown.out.contains("\n117  A8    6976.681741     -15.641                       -15.641\n"))
        << shown.out;
    const auto mapped =
        runTool({"tuning", examples.getChildFile("19-tone-equal-temperament.scl").getFullPathName(),
                 examples.getChildFile("19-tone-equal-temperament-12-keys.kbm").getFullPathName()});
    EXPECT_EQ(mapped.exitCode, 0) << mapped.err;
    EXPECT_TRUE(mapped.out.contains("\n117  A8    7040.000000     0.000 ")) << mapped.out;

    const auto refused =
        runTool({"tuning", examples.getChildFile("bohlen-pierce-refused.scl").getFullPathName()});
    // Keys twelve apart must be exactly 1200 cents apart, and this scale puts them 1747.537 apart,
    // so it is refused with the key and the distance named.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(
        refused.err.startsWith("quorvel-strings: bohlen-pierce-refused.scl: key 12 (C0) is 1747.537 cents"))
        << refused.err;
    EXPECT_TRUE(refused.out.isEmpty());

    // A state made with the scale renders as --scale does, and unlike the divider tuning.
    const auto state = file("just.state");
    ASSERT_EQ(runTool({"state", "make", state.getFullPathName(), "--program", "5", "--scale", just}).exitCode,
              0);
    const auto withScale = render("scale.wav", {"--program", "5", "--scale", just});
    EXPECT_TRUE(render("state.wav", {"--state", state.getFullPathName()}).hasIdenticalContentTo(withScale));
    // Gives the match above its meaning: if --scale were ignored everywhere, the state and the
    // scale render would still agree with each other, but then they would agree with this one too.
    EXPECT_FALSE(render("plain.wav", {"--program", "5"}).hasIdenticalContentTo(withScale));
    EXPECT_TRUE(runTool({"state", "show", state.getFullPathName()})
                    .out.contains("\ntuning: 5-limit just intonation on C\n"));
    const auto plain = file("plain.state");
    ASSERT_EQ(runTool({"state", "make", plain.getFullPathName()}).exitCode, 0);
    EXPECT_TRUE(runTool({"state", "show", plain.getFullPathName()})
                    .out.contains("\ntuning: Divider Tuning (Default)\n"));

    // The file passed as a mapping is really a scale, yet the complaint is about the missing
    // --scale, and no state file may be left behind.
    const auto noScale = runTool({"state", "make", file("x.state").getFullPathName(), "--mapping", just});
    EXPECT_EQ(noScale.exitCode, 2);
    EXPECT_TRUE(noScale.err.contains("--mapping needs --scale")) << noScale.err;
    EXPECT_FALSE(file("x.state").exists());
}

namespace
{
// Twelve-tone equal temperament as Scala scale text: a description, the number of pitches, then
// the pitches. A number with a dot is in cents, and 2/1 is a ratio, the octave that closes the
// scale.
const juce::String equalScale =
    "Equal\n12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n1100.\n2/1\n";
// The matching Scala keyboard mapping: 12 keys per repeat, keys 0 to 127, the pattern starting at
// key 60, key 69 tuned to 440 Hz, scale degree 12 as the octave, and then the degree for each of
// the 12 keys.
const juce::String equalMapping = "12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
} // namespace

// Writes each bad tuning straight into a state and passes it to the three commands that load one.
// All must refuse it with status 2 and a one-line reason, and must leave an existing output file
// untouched.
TEST_F(CliTest, AStateWhoseTuningCannotBePlayedIsRefusedByEveryCommandThatReadsIt)
{
    const struct
    {
        const char* what;
        // The reasons can be checked by hand. "d, 3, 9/8" promises three pitches and ends after
        // one. A scale of the single step 3/1 makes each key 1901.955 cents, so twelve keys span
        // 22823.460. The large scale is equalScale behind a long "!" comment line, so its size is
        // the one thing wrong with it.
        juce::String scale, mapping, reason;
    } cases[] = {
        {"garbage", "d\n3\n9/8\n", "", "the saved scale: the file ends after line 3; expected pitch 2 of 3"},
        {"not octave-repeating", "d\n1\n3/1\n", "",
         "the saved scale: key 12 (C0) is 22823.460 cents above key 0 (C-1), where the dividers make every "
         "key "
         "exactly an octave"},
        {"over 64 KiB", "! " + juce::String::repeatedString("a", 65536) + "\n" + equalScale, "",
         "the saved scale: " + juce::String(2 + 65536 + 1 + equalScale.length()) +
             " bytes, more than the 65536 a tuning file may have"},
        {"a mapping without a scale", "", equalMapping,
         "the saved tuning has a keyboard mapping but no scale"},
    };
    const auto out = file("out");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built attribute by attribute in the layout the processor loads, so the scale and mapping
        // texts can be anything at all, even ones that cannot be played.
        juce::XmlElement document("QuorvelStrings81");
        document.setAttribute("program", 3);
        auto* element = document.createNewChildElement("TUNING");
        element->setAttribute("name", "Mine");
        element->setAttribute("scale", c.scale);
        element->setAttribute("mapping", c.mapping);
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary(document, bytes);
        const auto state = file("unplayable.state");
        ASSERT_TRUE(state.replaceWithData(bytes.getData(), bytes.getSize()));

        // A plug-in opens it with the divider tuning; the tool would play that without a word.
        QuorvelStringsProcessor plugIn;
        plugIn.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
        EXPECT_TRUE(plugIn.getTuning().isDividerTuning());
        // Shows that the plug-in read the rest of the state: only the tuning falls back, while the
        // program number is kept.
        EXPECT_EQ(plugIn.getCurrentProgram(), 3);

        for (const auto& command : std::vector<juce::StringArray>{
                 {"state", "show", state.getFullPathName()},
                 {"render", phrase().getFullPathName(), out.getFullPathName(), "--state",
                  state.getFullPathName()},
                 {"snapshot", out.getFullPathName(), "--state", state.getFullPathName()}})
        {
            SCOPED_TRACE(command[0].toStdString());
            // Renewed before each command, so that a file damaged by one command is not blamed on
            // the next.
            ASSERT_TRUE(out.replaceWithText("earlier"));
            const auto run = runTool(command);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_TRUE(run.err.contains(" holds a tuning the dividers cannot play (" + c.reason)) << run.err;
            EXPECT_EQ(juce::StringArray::fromLines(run.err.trimEnd()).size(), 1) << run.err;
            EXPECT_TRUE(run.out.isEmpty()) << run.out;
            EXPECT_EQ(out.loadFileAsString(), "earlier");
        }
    }
}

// The name is made of the scale's description and the mapping's file name, and is limited to 1024
// bytes of UTF-8. This test makes both too long to fit together and puts control characters in the
// file name, then expects the same cleaned, shortened name from "state show" and "tuning".
TEST_F(CliTest, ATuningWithALongOrUnprintableNameIsKeptAndNamedOnOneLine)
{
    // 950 characters of description and a 200-character mapping file name that would forge a line.
    const auto scale = file("long.scl");
    // Swaps the description "Equal" for 950 letters and keeps everything from the first newline
    // on, so the scale itself is unchanged.
    ASSERT_TRUE(scale.replaceWithText(juce::String::repeatedString("d", 950) +
                                      equalScale.fromFirstOccurrenceOf("\n", true, false)));
    // An escape sequence and a newline: printed raw, the newline would begin a line reading
    // "tuning: forged...", which looks like the tool's own. These are 20 characters, so 176
    // letters and ".kbm" bring the file name to 200.
    const juce::String forged = "m\x1B[2J\ntuning: forged";
    const auto mappingName = forged + juce::String::repeatedString("m", 196 - forged.length()) + ".kbm";
    const auto mapping = file(mappingName);
    ASSERT_TRUE(mapping.replaceWithText(equalMapping));
    const juce::String replacement = juce::CharPointer_UTF8("\xEF\xBF\xBD");
    // The scale's part is shortened to leave room for the mapping's, whose controls take three bytes each.
    const auto suffix = " (" + mappingName.replace("\x1B", replacement).replace("\n", replacement) + ")";
    const auto ellipsis = juce::String(juce::CharPointer_UTF8("\xE2\x80\xA6"));
    // Counted in bytes, not characters. The suffix has 3 bytes of space and brackets, 198 plain
    // characters and two replacement characters of 3 bytes each, 207 in all; with 3 more for the
    // ellipsis, 1024 - 207 - 3 leaves 814 letters of the description.
    const auto name = juce::String::repeatedString("d", 1024 - static_cast<int>(suffix.getNumBytesAsUTF8()) -
                                                            static_cast<int>(ellipsis.getNumBytesAsUTF8())) +
                      ellipsis + suffix;

    const auto state = file("long.state");
    const juce::StringArray tuningOptions{"--scale", scale.getFullPathName(), "--mapping",
                                          mapping.getFullPathName()};
    juce::StringArray make{"state", "make", state.getFullPathName()};
    make.addArray(tuningOptions);
    ASSERT_EQ(runTool(make).exitCode, 0);

    const auto shown = runTool({"state", "show", state.getFullPathName()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_FALSE(shown.out.containsChar(0x1B));
    const auto lines = juce::StringArray::fromLines(shown.out.trimEnd());
    EXPECT_NE(lines.indexOf("tuning: " + name), -1) << shown.out;
    // This is the line that would appear if the newline in the file name were printed as it is.
    EXPECT_EQ(
        lines.indexOf("tuning: forged" + juce::String::repeatedString("m", 196 - forged.length()) + ".kbm)"),
        -1);

    const auto printed = runTool({"tuning", scale.getFullPathName(), mapping.getFullPathName()});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_TRUE(printed.out.startsWith(name + "\n")) << printed.out;
    // The count is exact, so a name that broke into two lines would show up as a fifteenth.
    EXPECT_EQ(juce::StringArray::fromLines(printed.out.trimEnd()).size(), 14);

    // The state plays the tuning it was made with.
    EXPECT_TRUE(render("state.wav", {"--state", state.getFullPathName()})
                    .hasIdenticalContentTo(render("scale.wav", tuningOptions)));
}

TEST_F(CliTest, ALatin1ScaleIsHeldToItsOwnSize)
{
    // 40 KB of Latin-1 is 80 KB as UTF-8; the limit is the file's.
    const auto scale = file("latin1.scl");
    // The byte E9 is an accented letter in Latin-1, and a run of them is not valid UTF-8. As text
    // each takes two bytes, 80000 in all and more than the 65536 allowed, while the file itself
    // stays well below that. They sit in a "!" comment line, so the description is still "Equal".
    const std::string text = "! " + std::string(40000, '\xE9') + "\n" + equalScale.toStdString();
    ASSERT_TRUE(scale.replaceWithData(text.data(), text.size()));
    const auto shown = runTool({"tuning", scale.getFullPathName()});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(shown.out.startsWith("Equal\n")) << shown.out;
}

// One table of wrong commands, all checked in the same way: status 2, nothing on standard output,
// a single line on standard error that starts with the tool's name, and an output folder that
// looks as it did before. A new error message belongs here as a further row.
TEST_F(CliTest, EveryErrorIsOneLineWithStatusTwoAndLeavesNoFile)
{
    // Two unusable MIDI inputs. The first has no MIDI header at all. The second is well formed up
    // to its second track, which waits 0x60 ticks and then gives 60 and 0 with no status byte
    // before them; a running status does not carry over from one track to the next, so they belong
    // to no message.
    ASSERT_TRUE(file("not-midi.mid").replaceWithText("this is not a MIDI file"));
    // Format 1, two tracks; the second starts with data bytes, as if the first's status ran on.
    // clang-format off
    const unsigned char runningOn[]{
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
        'M', 'T', 'r', 'k', 0, 0, 0, 8, 0, 0x90, 60, 100, 0, 0xFF, 0x2F, 0,
        'M', 'T', 'r', 'k', 0, 0, 0, 7, 0x60, 60, 0, 0, 0xFF, 0x2F, 0};
    // clang-format on
    ASSERT_TRUE(file("running-on.mid").replaceWithData(runningOn, sizeof(runningOn)));
    ASSERT_TRUE(file("sub").createDirectory());
    const auto midi = phrase().getFullPathName();
    const auto outFolder = folder.getChildFile("out");

    struct Case
    {
        juce::StringArray arguments; // "OUT" stands for a file in an empty output folder
        // A part of the expected line, not the whole, so paths and wording around it may vary.
        juce::String message;
    };
    const Case cases[] = {
        {{"render", file("missing.mid").getFullPathName(), "OUT"}, "cannot read MIDI file"},
        {{"render", file("not-midi.mid").getFullPathName(), "OUT"},
         "not-midi.mid\" is not a valid MIDI file"},
        {{"render", file("running-on.mid").getFullPathName(), "OUT"},
         "running-on.mid\" is not a valid MIDI file: track 2 has data bytes before its first status byte"},
        {{"render", midi, file("no-folder/out.wav").getFullPathName()}, "no-folder\" does not exist"},
        {{"render", midi, file("sub").getFullPathName()}, "sub\": it is a folder"},
        {{"render", midi, "OUT", "--set", "loudness=1"},
         "unknown parameter ID \"loudness\"; valid IDs: tune, cutoff, resonance, bassVolume"},
        {{"render", midi, "OUT", "--set", "cutoff=bright"},
         "value \"bright\" for \"cutoff\" is not a number"},
        {{"render", midi, "OUT", "--set", "cutoff"}, "--set \"cutoff\" is not ID=VALUE"},
        {{"render", midi, "OUT", "--set", "ensemble=maybe"}, "value \"maybe\" for switch \"ensemble\""},
        {{"render", midi, "OUT", "--set", "volume=0@soon"}, "time \"soon\""},
        {{"render", midi, "OUT", "--program", "50"},
         "program 50 is out of range; factory programs are 0 to 49"},
        {{"render", midi, "OUT", "--program", "-1"}, "program -1 is out of range"},
        {{"render", midi, "OUT", "--program", "five"}, "--program \"five\" is not a program number"},
        {{"render", midi, "OUT", "--state", midi}, "phrase.mid\" is not a saved state"},
        {{"render", midi, "OUT", "--state", file("missing.state").getFullPathName()},
         "cannot read state file"},
        {{"render", midi, "OUT", "--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"render", midi, "OUT", "--format", "f64"}, "--format \"f64\" is not one of f32, s24, s16"},
        {{"render", midi, "OUT", "--rate", "0"}, "--rate \"0\""},
        {{"render", midi, "OUT", "--block", "-4"}, "--block \"-4\""},
        {{"render", midi, "OUT", "--block-pattern", "0,0"}, "needs at least one size above 0"},
        {{"render", midi, "OUT", "--tail", "-1"}, "--tail \"-1\""},
        {{"render", midi, "OUT", "--mono=yes"}, "option --mono takes no value"},
        {{"render", midi, "OUT", "--rate"}, "option --rate needs a value"},
        {{"render", midi}, "missing arguments"},
        {{"state", "show", midi}, "is not a saved state (no state header)"},
        {{"state", "make", "OUT", "--program", "99"}, "program 99 is out of range"},
        {{"state", "make", "OUT", "--set", "volume=1@2"}, "a time (@SECONDS) is not allowed here"},
        {{"state", "sing"}, "unknown state command \"sing\""},
        {{"snapshot", "OUT", "--scale", "3"}, "--scale \"3\" is not 1 or 2"},
        {{"snapshot", "OUT", "--program", "50"}, "program 50 is out of range"},
        {{"web-assets", "OUT"}, "not a folder that can be made"},
        {{"sing"}, "unknown command \"sing\""},
        {{}, "no command given"},
    };
    for (const auto& c : cases)
    {
        // Made afresh for each case, because the previous round deleted it; the count of entries
        // at the end therefore concerns this case alone.
        ASSERT_TRUE(outFolder.createDirectory());
        // An earlier file of the same name is left as it was.
        const auto out = outFolder.getChildFile("result");
        // An existing file is the harder case: a tool that opened its output before checking its
        // arguments would already have emptied it. For "web-assets" it also causes the error
        // itself, as a file stands where the folder should go.
        ASSERT_TRUE(out.replaceWithText("earlier"));
        // A copy, since the table is constant and the placeholder has to be replaced by a real
        // path. Only an argument that is exactly "OUT" is replaced.
        auto arguments = c.arguments;
        for (auto& argument : arguments)
            if (argument == "OUT")
                argument = out.getFullPathName();
        SCOPED_TRACE(arguments.joinIntoString(" "));

        const auto run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty()) << run.out;
        EXPECT_TRUE(run.err.startsWith("quorvel-strings: ")) << run.err;
        EXPECT_TRUE(run.err.contains(c.message)) << run.err;
        EXPECT_EQ(juce::StringArray::fromLines(run.err.trimEnd()).size(), 1) << run.err;
        EXPECT_EQ(out.loadFileAsString(), "earlier");
        // Counts folders as well as files, so a temporary file or a half-made folder beside the
        // earlier file fails the case.
        EXPECT_EQ(outFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
        ASSERT_TRUE(outFolder.deleteRecursively());
    }
}

// The commands are listed twice, once for their own help and once for the general help; a new
// command has to be added to both lists to be covered.
TEST_F(CliTest, EveryCommandHasHelp)
{
    for (const auto* command :
         {"render", "programs", "parameters", "state", "snapshot", "tuning", "web-assets"})
    {
        SCOPED_TRACE(command);
        const auto run = runTool({command, "--help"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.contains(juce::String("quorvel-strings ") + command)) << run.out;
    }
    const auto run = runTool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const auto* command :
         {"render", "programs", "parameters", "state", "snapshot", "tuning", "web-assets"})
        EXPECT_TRUE(run.out.contains(juce::String("quorvel-strings ") + command)) << run.out;
    // The manual page takes the exit statuses from here.
    EXPECT_TRUE(run.out.contains("Exit status:\n  0  ")) << run.out;
    EXPECT_TRUE(run.out.contains("\n  2  ")) << run.out;
}

// Here --scale multiplies the picture size: the panel is 1236 x 470, so scale 2 gives 2472 x 940.
// The second case adds a program to show that the two options work together.
TEST_F(CliTest, SnapshotWritesThePanelAtEitherScale)
{
    struct Case
    {
        juce::StringArray options;
        int width;
        int height;
    };
    const Case cases[] = {
        {{}, 1236, 470},
        {{"--scale", "2", "--program", "44"}, 2472, 940},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options.joinIntoString(" "));
        const auto out = file("panel.png");
        juce::StringArray arguments{"snapshot", out.getFullPathName()};
        arguments.addArray(c.options);
        const auto run = runTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;

        juce::PNGImageFormat png;
        juce::FileInputStream stream(out);
        ASSERT_TRUE(stream.openedOk());
        ASSERT_TRUE(png.canUnderstand(stream));
        // canUnderstand() has read the first bytes of the stream, and decoding has to start from
        // the signature again.
        stream.setPosition(0);
        const auto image = png.decodeImage(stream);
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
    }
}

// The layout file is checked against the panel model first, then each picture against the layout,
// once per scale. What the page relies on is that sizes, frame counts and file names in the layout
// agree with the pictures beside it.
TEST_F(CliTest, WebAssetsHoldEveryPictureTheLayoutNames)
{
    const auto out = file("web");
    const auto run = runTool({"web-assets", out.getFullPathName()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto layout = juce::JSON::parse(out.getChildFile("panel.json"));
    ASSERT_EQ(static_cast<int>(layout["width"]), 1236);
    ASSERT_EQ(static_cast<int>(layout["height"]), 470);
    // The pictures in the panel model's order of its controls, which the page draws them in and
    // asks the model about them by.
    const auto* controls = layout["controls"].getArray();
    ASSERT_NE(controls, nullptr);
    // Has to hold before the loop, which uses one index for both the layout and the panel model.
    ASSERT_EQ(controls->size(), panel::numControls);
    for (int i = 0; i < panel::numControls; ++i)
    {
        const auto& c = panel::controls()[static_cast<size_t>(i)];
        EXPECT_EQ((*controls)[i]["name"].toString(), juce::String(c.name));
        EXPECT_EQ(static_cast<int>((*controls)[i]["frames"]), c.frames) << c.name;
        EXPECT_EQ(static_cast<int>((*controls)[i]["bounds"]["x"]), c.bounds.x) << c.name;
        EXPECT_EQ(static_cast<int>((*controls)[i]["bounds"]["y"]), c.bounds.y) << c.name;
    }

    // A file that cannot be opened gives a null image, whose width and height are 0, so the size
    // checks report it as a plain failure.
    const auto decode = [](const juce::File& picture)
    {
        juce::FileInputStream stream(picture);
        juce::PNGImageFormat png;
        return stream.openedOk() ? png.decodeImage(stream) : juce::Image();
    };
    // Every knob, fader, switch, lamp, step key and the display: each sheet holds its frames at the
    // control's size times the scale, and every parameter but "tune" has a control.
    for (const auto scale : {1, 2})
    {
        const auto scaled = out.getChildFile(juce::String(scale) + "x");
        const auto background = decode(scaled.getChildFile("background.png"));
        EXPECT_EQ(background.getWidth(), 1236 * scale);
        EXPECT_EQ(background.getHeight(), 470 * scale);
        for (const auto& sheet : *controls)
        {
            SCOPED_TRACE(sheet["image"].toString().toStdString());
            const int frames = sheet["frames"];
            const int columns = sheet["columns"];
            const auto picture = decode(scaled.getChildFile(sheet["image"].toString()));
            // A fader's sheet holds a window round its cap, drawn over its slot.
            const int width = sheet.hasProperty("window") ? static_cast<int>(sheet["window"])
                                                          : static_cast<int>(sheet["bounds"]["width"]);
            EXPECT_EQ(picture.getWidth(), width * scale * columns);
            // For a fader the moving cap and the fixed slot are separate pictures: the sheet is as
            // wide as the window, the slot as wide as the whole control. Each frame also needs an
            // offset, which tells where its window lies.
            if (sheet.hasProperty("slot"))
            {
                const auto slot = decode(scaled.getChildFile(sheet["slot"].toString()));
                EXPECT_EQ(slot.getWidth(), static_cast<int>(sheet["bounds"]["width"]) * scale);
                EXPECT_EQ(sheet["offsets"].size(), frames);
            }
            // Frames fill rows of the given number of columns, and the last row may be partly
            // empty, so the division rounds up: 10 frames in 4 columns give (10 + 3) / 4 = 3 rows.
            EXPECT_EQ(picture.getHeight(), static_cast<int>(sheet["bounds"]["height"]) * scale *
                                               ((frames + columns - 1) / columns));
        }

        // Each picture is written once: controls that look alike (the register switches, their
        // lamps) name one file, and the folder holds only files the layout names.
        juce::StringArray named{layout["background"].toString()};
        for (const auto& sheet : *controls)
            for (const auto* property : {"image", "slot"})
                if (sheet.hasProperty(property))
                    named.addIfNotAlreadyThere(sheet[property].toString());
        // Holds the full bytes of each file; insert() reports false if the same bytes are already
        // there. The set is new for each scale, so only pictures of one size are compared with
        // each other.
        std::set<std::string> contents;
        const auto files = scaled.findChildFiles(juce::File::findFiles, false);
        for (const auto& f : files)
        {
            EXPECT_TRUE(named.contains(f.getFileName())) << f.getFileName();
            juce::MemoryBlock bytes;
            ASSERT_TRUE(f.loadFileAsData(bytes));
            EXPECT_TRUE(
                contents.insert(std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()))
                    .second)
                << f.getFileName() << " holds the same picture as another file";
        }
        // All files found are named in the layout and the names are distinct, so equal counts mean
        // that no named picture is missing.
        EXPECT_EQ(files.size(), named.size());
    }
    int registerLamps = 0;
    juce::StringArray lampImages;
    for (const auto& sheet : *controls)
        if (sheet["kind"].toString() == "lamp")
        {
            ++registerLamps;
            lampImages.addIfNotAlreadyThere(sheet["image"].toString());
        }
    // More than one lamp is needed for the next check to say anything, as a single lamp would have
    // a single picture in any case.
    EXPECT_GT(registerLamps, 1);
    EXPECT_EQ(lampImages.size(), 1);
}
} // namespace
