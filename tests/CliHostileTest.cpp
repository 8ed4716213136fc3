// The tool against what users and hostile testers hand it: outsized states, endless and piped inputs,
// devices, pipes, links, read-only files and inputs as outputs. Nothing may crash or hang, no file
// may be destroyed or left behind, and every refusal says what was wrong.

#include "CliSupport.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "params/Parameters.h"
#include "state/SavedState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace cli_test;

namespace
{
/** A state in the framework's wrapping around any text, written as given. */
juce::MemoryBlock wrapText(const std::string& text)
{
    juce::MemoryOutputStream out;
    // The length counts the text without its closing zero byte, so the wrapping adds 4 + 4 + 1 = 9
    // bytes to the text.
    out.writeInt(static_cast<int>(state::magic));
    out.writeInt(static_cast<int>(text.size()));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

/** The nesting that overflowed the framework's reader: <a> many levels deep inside a state's root. */
std::string deepNesting(int levels)
{
    // The root is a level of its own, so 32 here makes 33 levels. Each inner level costs 7 bytes,
    // which is how 40000 of them come to 280 kB.
    return R"(<?xml version="1.0"?><QuorvelStrings81 program="3">)" + repeated("<a>", levels) +
           repeated("</a>", levels) + "</QuorvelStrings81>";
}

/** The root with many attributes, which the reader compared pair by pair. */
std::string manyAttributes(int count)
{
    // The names are numbered because XML forbids repeating an attribute within an element. The
    // program attribute comes on top of the count.
    std::string text = "<QuorvelStrings81 program=\"3\"";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"1\"";
    return text + "/>";
}

mode_t modeOf(const juce::File& file)
{
    struct stat info
    {
    };
    // lstat describes a link itself, not its target, so a test can tell that a link is still a
    // link. A file that is not there gives 0, which matches no file type.
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode : 0;
}

/** Hidden files in a folder: what a temporary output would leave behind. */
int hiddenFiles(const juce::File& folder)
{
    // The pattern picks names that begin with a dot. A file found by both searches would count
    // twice, which does no harm because the tests only compare the sum with 0.
    return folder.getNumberOfChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, ".*") +
           folder.getNumberOfChildFiles(juce::File::findFiles, ".*");
}

/** Writes bytes into a named pipe from a thread, as another program feeding the tool would. */
class PipeWriter
{
public:
    // Opening a named pipe for writing waits until someone opens it for reading, so it has to
    // happen on a thread of its own, started before the tool runs. The lambda owns its copy of the
    // path and the bytes, so nothing it uses depends on the caller's variables.
    PipeWriter(const juce::File& pipe, juce::MemoryBlock bytes)
        : thread(
              [path = pipe.getFullPathName().toStdString(), data = std::move(bytes)]
              {
                  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                  if (descriptor < 0)
                      return;
                  const auto* p = static_cast<const char*>(data.getData());
                  // A pipe holds only a limited amount, so one write may take just part of the
                  // data; the loop goes on from where it stopped.
                  for (size_t left = data.getSize(); left > 0;)
                  {
                      const auto written = ::write(descriptor, p, left);
                      if (written <= 0)
                          break;
                      p += written;
                      left -= static_cast<size_t>(written);
                  }
                  ::close(descriptor);
              })
    {
    }
    // Waits for the writer to end, so the pipe must have found a reader by the time the enclosing
    // block closes.
    ~PipeWriter() { thread.join(); }

private:
    std::thread thread;
};

juce::File makePipe(const juce::File& file)
{
    // Fails when the name is already taken, so a test that makes the same pipe again has to delete
    // it first. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0644), 0);
    return file;
}

// Runs the tool as a separate process and judges it by its exit code, its two output streams and
// what it leaves on disk. Where a test needs a reference it makes one in this process, with the
// processor or the editor itself.
class ToolHostile : public CliTest
{
protected:
    /** A state file of the instrument's own making. */
    juce::File makeState(const juce::String& name, int program)
    {
        QuorvelStringsProcessor processor;
        processor.setCurrentProgram(program);
        juce::MemoryBlock bytes;
        processor.getStateInformation(bytes);
        const auto state = file(name);
        EXPECT_TRUE(state.replaceWithData(bytes.getData(), bytes.getSize()));
        return state;
    }

    /** Runs the tool with its standard output kept as bytes; fails the test when it does not end. */
    ToolProcess::Ending run(const juce::StringArray& arguments, bool unprivileged = false)
    {
        // The unprivileged flag is for the tests about file permissions; the others leave the tool
        // with the rights of the test itself.
        ToolProcess tool(arguments, unprivileged);
        EXPECT_TRUE(tool.started());
        auto ending = tool.wait(300000);
        EXPECT_TRUE(ending.finished) << arguments.joinIntoString(" ") << ": did not end";
        return ending;
    }
};

TEST_F(ToolHostile, StatesBeyondTheLimitsOrUnreadableAreRefusedWithTheReason)
{
    // Made before the cases run, because the folder case only names it.
    ASSERT_TRUE(file("folder.state").createDirectory());
    struct Case
    {
        const char* name;
        // A function rather than a file, so that each input is written when its turn comes and not
        // while the table is built.
        std::function<juce::File()> make;
        const char* reason;
    };
    const auto written = [this](const char* name, const std::string& text)
    {
        const auto bytes = wrapText(text);
        EXPECT_TRUE(file(name).replaceWithData(bytes.getData(), bytes.getSize()));
        return file(name);
    };
    const Case cases[] = {
        // 280 kB: the framework's reader overflowed its stack on it.
        {"40000 levels", [&] { return written("deep.state", deepNesting(40000)); },
         "nested more than 32 levels deep"},
        {"33 levels", [&] { return written("deeper.state", deepNesting(32)); },
         "nested more than 32 levels deep"},
        // Compared pair by pair, these took seconds and minutes.
        {"20000 attributes", [&] { return written("attrs.state", manyAttributes(20000)); },
         "with more than 64 attributes"},
        {"200000 attributes", [&] { return written("attrs2.state", manyAttributes(200000)); },
         "larger than the 1048585 bytes"},
        {"5000 elements",
         [&] {
             // These elements take 8 bytes each, 40000 in all, and sit just below the root, so
             // neither the size nor the nesting limit can be what refuses them.
             return written("wide.state",
                            "<QuorvelStrings81>" + repeated("<PARAM/>", 5000) + "</QuorvelStrings81>");
         },
         "more than 4096 elements"},
        {"endless input", [] { return juce::File("/dev/zero"); }, "larger than the 1048585 bytes"},
        {"entity from a document type",
         [&]
         {
             // The entity stands for an element that the text itself does not show where it is
             // used. The reason expected is the document type as such, not what the entity holds.
             return written("dtd.state",
                            R"(<!DOCTYPE x [<!ENTITY e "<a/>">]><QuorvelStrings81>&e;</QuorvelStrings81>)");
         },
         "a document type"},
        {"missing", [this] { return file("missing.state"); }, "cannot read state file"},
        {"folder", [this] { return file("folder.state"); }, "it is a folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto state = c.make();
        const auto shown = run({"state", "show", state.getFullPathName()});
        EXPECT_EQ(shown.exitCode, 2);
        EXPECT_TRUE(shown.err.contains(c.reason)) << shown.err;
        // The refusal must be a single line, so a second message or a trace would fail here.
        EXPECT_EQ(juce::StringArray::fromLines(shown.err.trimEnd()).size(), 1) << shown.err;

        // A render given the state refuses it before anything is written.
        const auto out = file("out.wav");
        // Written afresh for each case. If the tool opened its output before it had checked the
        // state, this text would be gone.
        ASSERT_TRUE(out.replaceWithText("earlier"));
        const auto rendered = run({"render", phrase().getFullPathName(), out.getFullPathName(), "--state",
                                   state.getFullPathName()});
        EXPECT_EQ(rendered.exitCode, 2);
        EXPECT_EQ(out.loadFileAsString(), "earlier");
        EXPECT_EQ(hiddenFiles(folder), 0);
    }
    // The missing file's reason is the system's own.
    EXPECT_TRUE(run({"state", "show", file("missing.state").getFullPathName()}).err.contains("no such file"));
}

TEST_F(ToolHostile, StateAndMidiFileMayComeFromAPipe)
{
    const auto made = makeState("made.state", 13);
    juce::MemoryBlock stateBytes, midiBytes;
    ASSERT_TRUE(made.loadFileAsData(stateBytes));
    ASSERT_TRUE(phrase().loadFileAsData(midiBytes));

    const auto statePipe = makePipe(file("state.pipe"));
    {
        // The writer must exist before the tool starts, or the tool would wait for a pipe that
        // nobody feeds. Leaving the block joins the thread.
        PipeWriter writer(statePipe, stateBytes);
        const auto shown = run({"state", "show", statePipe.getFullPathName()});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_TRUE(juce::String(shown.out).contains("program 13: Detuned Dream")) << shown.out;
    }

    const auto midiPipe = makePipe(file("midi.pipe"));
    const auto fromPipe = file("from-pipe.wav");
    {
        PipeWriter writer(midiPipe, midiBytes);
        const auto rendered =
            run({"render", midiPipe.getFullPathName(), fromPipe.getFullPathName(), "--tail", "0.5"});
        EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
    }
    const auto fromFile = render("from-file.wav", {});
    // Byte for byte the same, so reading the notes from a pipe, which has no size and cannot be
    // rewound, must change nothing in the render.
    EXPECT_TRUE(fromPipe.hasIdenticalContentTo(fromFile));
}

/** Every command's output into a device, a named pipe and standard output: written straight in, the
    node left as it was, and the bytes those of a regular file. */
TEST_F(ToolHostile, DevicesPipesAndStandardOutputAreWrittenStraightInto)
{
    const auto regular = file("regular");
    struct Command
    {
        const char* name;
        juce::StringArray arguments; // OUT marks the output
    };
    const Command commands[] = {
        {"render", {"render", phrase().getFullPathName(), "OUT", "--tail", "0.3", "--format", "s24"}},
        {"render, mono and odd",
         {"render", phrase().getFullPathName(), "OUT", "--length", "0.10001", "--mono", "--format", "s24"}},
        {"state make", {"state", "make", "OUT", "--program", "7"}},
        {"snapshot", {"snapshot", "OUT", "--program", "1"}},
    };
    // Takes the arguments by value, so the table keeps its OUT mark for the next kind of output.
    const auto withOutput = [](juce::StringArray arguments, const juce::String& output)
    {
        for (auto& argument : arguments)
            if (argument == "OUT")
                argument = output;
        return arguments;
    };

    // A private null device, as /dev/null is; the machine's own is never put at risk.
    const auto device = file("null-device");
    // Major 1, minor 3 is the null device on Linux. Making a node takes privileges the test may
    // not have, so failure is remembered and the device part is skipped.
    const bool haveDevice = ::mknod(device.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    for (const auto& command : commands)
    {
        SCOPED_TRACE(command.name);
        // The snapshot names its format by the file name's extension.
        const auto regularName =
            regular.getFullPathName() + (juce::String(command.name) == "snapshot" ? ".png" : "");
        // The regular file comes first, because its bytes are the measure for standard output and
        // the named pipe below.
        const auto wrote = run(withOutput(command.arguments, regularName));
        ASSERT_EQ(wrote.exitCode, 0) << wrote.err;
        juce::MemoryBlock expected;
        ASSERT_TRUE(juce::File(regularName).loadFileAsData(expected));

        const auto toStandardOutput = run(withOutput(command.arguments, "-"));
        EXPECT_EQ(toStandardOutput.exitCode, 0) << toStandardOutput.err;
        // Here the output bytes have standard output to themselves; a report mixed in with them
        // would break this comparison.
        EXPECT_EQ(juce::MemoryBlock(toStandardOutput.out.data(), toStandardOutput.out.size()), expected)
            << "a pipe gets the same bytes, the WAV header complete";
        EXPECT_TRUE(toStandardOutput.err.startsWith("wrote ") || toStandardOutput.err.startsWith("rendered "))
            << "the report goes to the error stream: " << toStandardOutput.err;

        const auto pipe = makePipe(file("out.pipe"));
        {
            // A writer of the test's own holds the pipe open, so that the reader sees its end only
            // once the tool has written and gone.
            const int reading = ::open(pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reading, 0);
            // The order of the two opens matters: without waiting, a pipe can be opened for
            // reading with no writer there, but opening it for writing fails until there is a
            // reader.
            const int holding = ::open(pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(holding, 0);
            ::fcntl(reading, F_SETFL, 0);
            // Reading now waits for data again, since the flags were just cleared. It has to run
            // alongside the tool, which would otherwise stall once the pipe is full.
            PipeReader reader(reading);
            const auto toPipe = run(withOutput(command.arguments, pipe.getFullPathName()));
            ::close(holding);
            EXPECT_EQ(toPipe.exitCode, 0) << toPipe.err;
            // Standard output is free when the data goes to a named pipe, so the report appears
            // there and not on the error stream.
            EXPECT_TRUE(juce::String(toPipe.out).isNotEmpty());
            // Joined only after the test's own write end is closed; while that was open, the
            // reader would not see the end of the data.
            const auto& bytes = reader.join();
            EXPECT_EQ(juce::MemoryBlock(bytes.data(), bytes.size()), expected);
        }
        EXPECT_TRUE(S_ISFIFO(modeOf(pipe))) << "the pipe is still a pipe";
        // Clears the name, so that the next command can make its pipe under it.
        ASSERT_TRUE(pipe.deleteFile());

        if (haveDevice)
        {
            const auto toDevice = run(withOutput(command.arguments, device.getFullPathName()));
            EXPECT_EQ(toDevice.exitCode, 0) << toDevice.err;
            // A tool that wrote a temporary file and renamed it over the output would have left a
            // regular file here.
            EXPECT_TRUE(S_ISCHR(modeOf(device))) << "the device is still a device";
        }
        EXPECT_EQ(hiddenFiles(folder), 0);
    }
}

TEST_F(ToolHostile, AnOutputThatIsAnInputIsRefusedHoweverItIsSpelt)
{
    const auto midi = phrase();
    const auto state = makeState("input.state", 3);
    // Has to exist, because a path through sub/.. resolves only when sub is there.
    ASSERT_TRUE(file("sub").createDirectory());
    // A hard link is a second name for the same file, so comparing paths cannot reveal it, not
    // even after links are resolved.
    ASSERT_EQ(::link(midi.getFullPathName().toRawUTF8(), file("hard.mid").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE(midi.createSymbolicLink(file("soft.mid"), false));
    juce::MemoryBlock midiBefore, stateBefore;
    ASSERT_TRUE(midi.loadFileAsData(midiBefore));
    ASSERT_TRUE(state.loadFileAsData(stateBefore));

    const auto m = midi.getFullPathName();
    const auto s = state.getFullPathName();
    // The last case names an output without a picture's extension. The expected reason is still
    // the input file, so that check has to come before the one on the format.
    const juce::StringArray cases[] = {
        {"render", m, m},
        {"render", m, folder.getFullPathName() + "/sub/../phrase.mid"},
        {"render", m, file("hard.mid").getFullPathName()},
        {"render", m, file("soft.mid").getFullPathName()},
        {"render", m, s, "--state", s},
        {"snapshot", s, "--state", s},
    };
    for (const auto& arguments : cases)
    {
        SCOPED_TRACE(arguments.joinIntoString(" "));
        const auto refused = run(arguments);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.contains("it is the input file")) << refused.err;
        // Read again after every attempt, so a damaged input is blamed on the command that did it.
        juce::MemoryBlock midiAfter, stateAfter;
        ASSERT_TRUE(midi.loadFileAsData(midiAfter));
        ASSERT_TRUE(state.loadFileAsData(stateAfter));
        EXPECT_EQ(midiAfter, midiBefore);
        EXPECT_EQ(stateAfter, stateBefore);
        EXPECT_EQ(hiddenFiles(folder), 0);
    }
}

TEST_F(ToolHostile, LinksAreWrittenThroughAndPermissionsKept)
{
    const auto target = file("target.state");
    ASSERT_TRUE(target.replaceWithText("earlier"));
    // The mode is set by hand to 0640, so that the check at the end compares against a known value
    // and not against whatever the system gives new files.
    ASSERT_EQ(::chmod(target.getFullPathName().toRawUTF8(), 0640), 0);
    const auto link = file("link.state");
    ASSERT_TRUE(target.createSymbolicLink(link, false));
    // A link to a file not there yet makes that file, as the shell's redirection does.
    const auto dangling = file("dangling.state");
    // The target does not exist at this point, so the link leads nowhere until the tool writes
    // through it.
    ASSERT_TRUE(file("new.state").createSymbolicLink(dangling, false));

    for (const auto& out : {link, dangling})
    {
        SCOPED_TRACE(out.getFileName());
        const auto made = run({"state", "make", out.getFullPathName(), "--program", "5"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        EXPECT_TRUE(S_ISLNK(modeOf(out))) << "the link stays a link";
        QuorvelStringsProcessor processor;
        juce::MemoryBlock bytes;
        // Reads the target and not the link, then loads it into a fresh processor. That proves a
        // usable state arrived where the link points, not just that some file is there.
        ASSERT_TRUE(out.getLinkedTarget().loadFileAsData(bytes));
        processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
        EXPECT_EQ(processor.getCurrentProgram(), 5);
    }
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(modeOf(target) & 07777, 0640u) << "the replaced file keeps its permissions";
    EXPECT_EQ(hiddenFiles(folder), 0);
}

TEST_F(ToolHostile, AFileTheUserMayNotWriteIsRefused)
{
    // The folder is open to all, so only the file's own permissions stand in the way.
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0777), 0);
    // Readable by everyone, so that the unprivileged tool gets past its input and fails on the
    // output alone.
    ASSERT_EQ(::chmod(phrase().getFullPathName().toRawUTF8(), 0644), 0);
    const auto readOnly = file("read-only.wav");
    ASSERT_TRUE(readOnly.replaceWithText("earlier"));
    ASSERT_EQ(::chmod(readOnly.getFullPathName().toRawUTF8(), 0444), 0);

    const juce::StringArray cases[] = {
        {"render", phrase().getFullPathName(), readOnly.getFullPathName(), "--length", "0.1"},
        {"state", "make", readOnly.getFullPathName()},
    };
    for (const auto& arguments : cases)
    {
        SCOPED_TRACE(arguments.joinIntoString(" "));
        // Run without privileges, because root may write a file whatever its permission bits say.
        const auto refused = run(arguments, true);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.contains("permission denied")) << refused.err;
        EXPECT_EQ(readOnly.loadFileAsString(), "earlier");
        EXPECT_EQ(modeOf(readOnly) & 07777, 0444u);
        EXPECT_EQ(hiddenFiles(folder), 0);
    }
}

/** A standard MIDI file of one track holding these events, each a delta time and its bytes. */
juce::MemoryBlock midiFile(int division,
                           const std::vector<std::pair<juce::uint32, std::vector<juce::uint8>>>& events)
{
    // The track is built on its own first, since its length has to stand in front of it in the
    // file.
    juce::MemoryOutputStream track;
    for (const auto& [delta, bytes] : events)
    {
        // Variable-length delta time.
        juce::uint8 groups[5];
        // Five groups are enough for any 32-bit delta, at 7 bits each.
        int n = 0;
        auto value = delta;
        // Runs at least once, so a delta of 0 still yields its one byte.
        do
        {
            groups[n++] = static_cast<juce::uint8>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        // The groups were stored lowest first and go out highest first, each but the last with its
        // top bit set. 960 is 7 * 128 + 64 and becomes 0x87 0x40.
        while (n-- > 0)
            track.writeByte(static_cast<char>(groups[n] | (n > 0 ? 0x80 : 0)));
        track.write(bytes.data(), bytes.size());
    }
    // The end-of-track event that closes a track, with a delta of 0.
    const juce::uint8 end[] = {0x00, 0xFF, 0x2F, 0x00};
    track.write(end, sizeof end);

    juce::MemoryOutputStream out;
    out.write("MThd", 4);
    // The header's six bytes are three 16-bit numbers: format 0, one track and the time division.
    out.writeIntBigEndian(6);
    out.writeShortBigEndian(0);
    out.writeShortBigEndian(1);
    out.writeShortBigEndian(static_cast<short>(division));
    out.write("MTrk", 4);
    out.writeIntBigEndian(static_cast<int>(track.getDataSize()));
    out << track.getMemoryBlock();
    return out.getMemoryBlock();
}

TEST_F(ToolHostile, ManyEventsAtOneInstantRenderInLinearTime)
{
    // A million events (4 MB) at the first tick: with a search per event for its place in the block,
    // this took longer than any test may run.
    std::vector<std::pair<juce::uint32, std::vector<juce::uint8>>> events;
    // Each pass adds a note-on and its note-off with a delta of 0, at 4 bytes per event. The notes
    // run from 36 to 83 and then start over.
    for (int i = 0; i < 500000; ++i)
    {
        const auto note = static_cast<juce::uint8>(36 + i % 48);
        events.push_back({0, {0x90, note, 100}});
        events.push_back({0, {0x80, note, 0}});
    }
    const auto bytes = midiFile(480, events);
    ASSERT_TRUE(file("crowd.mid").replaceWithData(bytes.getData(), bytes.getSize()));

    const auto rendered = run({"render", file("crowd.mid").getFullPathName(),
                               file("crowd.wav").getFullPathName(), "--length", "0.5"});
    EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
    // Half a second at 48000 samples a second: the crowd of events must not change the length.
    EXPECT_EQ(readWav(file("crowd.wav")).samples.getNumSamples(), 24000);
}

/** The blocks' buffers are filled straight in their layout: exactly what the buffer's own insertion
    builds, positions, lengths and bytes, for every kind of message a render holds. */
TEST_F(ToolHostile, LengthCapsALongMidiFileAndADivisionOfZeroIsRefused)
{
    // A note 13 hours in at 120 bpm with 480 ticks per quarter: 13 * 3600 * 960 ticks.
    const juce::uint32 thirteenHours = 13u * 3600u * 960u;
    // Deltas count from the event before. The first note lasts 960 ticks, one second, and the late
    // one starts thirteen hours after that.
    const std::vector<std::pair<juce::uint32, std::vector<juce::uint8>>> late = {
        {0, {0x90, 60, 100}}, {960, {0x80, 60, 0}}, {thirteenHours, {0x90, 62, 100}}, {960, {0x80, 62, 0}}};
    const auto lateBytes = midiFile(480, late);
    ASSERT_TRUE(file("late.mid").replaceWithData(lateBytes.getData(), lateBytes.getSize()));

    const auto capped = run({"render", file("late.mid").getFullPathName(),
                             file("capped.wav").getFullPathName(), "--length", "2"});
    EXPECT_EQ(capped.exitCode, 0) << capped.err;
    const auto wav = readWav(file("capped.wav"));
    // Two seconds at 48000, so the late note does not stretch a render whose length is given.
    EXPECT_EQ(wav.samples.getNumSamples(), 96000);
    EXPECT_GT(wav.samples.getMagnitude(0, 96000), 0.05f) << "the early note is played";

    const auto whole =
        run({"render", file("late.mid").getFullPathName(), file("whole.wav").getFullPathName()});
    // Without a length the file's own end decides, and that is refused instead of rendering for
    // hours.
    EXPECT_EQ(whole.exitCode, 2);
    EXPECT_TRUE(whole.err.contains("too long to render")) << whole.err;

    struct Division
    {
        int value;
        const char* name;
    };
    // A division with its top bit set counts frames instead of quarter notes: 0xE7 is -25 as a
    // signed byte, for 25 frames a second, and the low byte is the ticks per frame. Both cases
    // leave zero ticks to divide by.
    for (const auto& division : {Division{0, "zero ticks per quarter note"},
                                 Division{static_cast<int>(0xE700), "25 frames of zero ticks"}})
    {
        SCOPED_TRACE(division.name);
        const auto bytes = midiFile(division.value, {{0, {0x90, 60, 100}}, {100, {0x80, 60, 0}}});
        ASSERT_TRUE(file("zero.mid").replaceWithData(bytes.getData(), bytes.getSize()));
        const auto refused =
            run({"render", file("zero.mid").getFullPathName(), file("zero.wav").getFullPathName()});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.contains("time division of 0")) << refused.err;
        EXPECT_FALSE(file("zero.wav").exists());
    }
}

TEST_F(ToolHostile, SnapshotWritesTheFormatItsNameAsksFor)
{
    struct Case
    {
        const char* name;
        int exitCode;
        // The first bytes of the format, so the content is checked and not just the name. It stays
        // empty for the case that is refused.
        std::vector<juce::uint8> magic;
    };
    const Case cases[] = {
        {"panel.png", 0, {0x89, 'P', 'N', 'G'}},
        {"panel.JPG", 0, {0xFF, 0xD8, 0xFF}},
        {"panel.jpeg", 0, {0xFF, 0xD8, 0xFF}},
        {"panel.gif", 2, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto out = file(c.name);
        const auto made = run({"snapshot", out.getFullPathName()});
        EXPECT_EQ(made.exitCode, c.exitCode) << made.err;
        juce::MemoryBlock bytes;
        if (c.exitCode != 0)
        {
            EXPECT_TRUE(made.err.contains("name a .png, .jpg or .jpeg file")) << made.err;
            EXPECT_FALSE(out.exists());
            continue;
        }
        ASSERT_TRUE(out.loadFileAsData(bytes));
        // Checked first, so that the comparison below does not read past the end of a short file.
        ASSERT_GE(bytes.getSize(), c.magic.size());
        EXPECT_EQ(std::memcmp(bytes.getData(), c.magic.data(), c.magic.size()), 0);
    }
}

TEST_F(ToolHostile, SnapshotLightsTheLampsAsTheLivePanelDoes)
{
    // Program 1 switches registers and the phaser on: their lamps are lit on the live panel.
    const auto out = file("panel.png");
    ASSERT_EQ(run({"snapshot", out.getFullPathName(), "--program", "1"}).exitCode, 0);
    juce::FileInputStream stream(out);
    ASSERT_TRUE(stream.openedOk());
    const auto written = juce::PNGImageFormat().decodeImage(stream);
    ASSERT_TRUE(written.isValid());

    QuorvelStringsProcessor processor;
    processor.setCurrentProgram(1);
    QuorvelStringsEditor editor(processor);
    // Taken before the editor has polled the processor, so the lamps do not show the program yet.
    // The difference from the second picture is what the lamps add.
    const auto dark = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    editor.pollProcessor();
    const auto lit = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);

    const auto differences = [](const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        // Walks the first picture's size, so both must be equally large, as two snapshots of one
        // editor are.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        return count;
    };
    // Guards the comparison that follows: if polling changed nothing, a tool that forgot the lamps
    // would pass as well.
    ASSERT_GT(differences(dark, lit), 0) << "the lamps change the picture";
    EXPECT_EQ(differences(written, lit), 0);
}

TEST_F(ToolHostile, ProgramNumbersAreTheOnesProgramTakes)
{
    const auto listed = run({"programs"});
    ASSERT_EQ(listed.exitCode, 0);
    const auto lines = juce::StringArray::fromLines(juce::String(listed.out).trimEnd());
    ASSERT_EQ(lines.size(), 50);
    // The first, one from the middle and the last of the 50 lines; numbering that began at 1 would
    // show at once.
    for (const int index : {0, 23, 49})
    {
        SCOPED_TRACE(index);
        // Splits at the first space only, because a name may hold spaces of its own.
        const auto number = lines[index].upToFirstOccurrenceOf(" ", false, false);
        const auto name = lines[index].fromFirstOccurrenceOf(" ", false, false);
        // What the list says is what --program takes, by number or by name in any case.
        for (const auto& program : {number, name.toUpperCase()})
        {
            const auto state = file("listed.state");
            // Writes the same file in each round, so this also replaces the state made before.
            ASSERT_EQ(run({"state", "make", state.getFullPathName(), "--program", program}).exitCode, 0);
            const auto shown = run({"state", "show", state.getFullPathName()});
            EXPECT_TRUE(juce::String(shown.out).contains("program " + juce::String(index) + ": " + name))
                << shown.out;
        }
    }
    EXPECT_EQ(lines[23], "23 Quorvel Ensemble");
}

TEST_F(ToolHostile, HelpListsTheParametersAndTheExitStatuses)
{
    const auto help = run({"render", "--help"});
    ASSERT_EQ(help.exitCode, 0);
    const juce::String text(help.out);
    // The spacing is part of the text looked for, so a change to the help's columns means a change
    // here.
    for (const auto& line :
         {"cutoff        40 to 20000 Hz", "tune          -1 to 1 semitones", "sustain       0.05 to 6 s",
          "phaserRate    0.03 to 8 Hz", "horn          switch", "Exit status: 0", "128 plus"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text;
    // The line break and indent tie the id to the start of a line, and the space after it keeps
    // "phaserRate" from passing for "phaser". A parameter added to the table is covered without
    // touching this test.
    for (const auto& spec : params::specs)
        EXPECT_TRUE(text.contains("\n  " + juce::String(spec.id) + " ")) << spec.id;
}
} // namespace
