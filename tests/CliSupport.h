#pragma once

// Running the built quorvel-strings tool as users do, for the tests of the tool.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cli_test
{
inline juce::File toolBinary()
{
    // ctest names the build folder; a test binary started by hand finds it beside its output folder.
    const auto buildDir = juce::SystemStats::getEnvironmentVariable("QS_BUILD_DIR", {});
    const auto root =
        buildDir.isNotEmpty() ? juce::File(buildDir) : juce::File(QS_TEST_OUTPUT_DIR).getParentDirectory();
    return root.getChildFile("tools/quorvel-strings");
}

struct Run
{
    int exitCode = -1;
    juce::String out;
    juce::String err;
};

inline juce::String capture(const juce::StringArray& arguments, int stream, int& exitCode)
{
    juce::ChildProcess process;
    juce::StringArray command{toolBinary().getFullPathName()};
    command.addArray(arguments);
    if (!process.start(command, stream))
        return {};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    exitCode = static_cast<int>(process.getExitCode());
    return output;
}

/** Runs the tool once for its stdout and once for its stderr; it is deterministic, so both runs agree. */
inline Run runTool(const juce::StringArray& arguments)
{
    Run run;
    int errExit = -2;
    run.out = capture(arguments, juce::ChildProcess::wantStdOut, run.exitCode);
    run.err = capture(arguments, juce::ChildProcess::wantStdErr, errExit);
    EXPECT_EQ(run.exitCode, errExit);
    return run;
}

/** Runs the tool for its stdout only. */
inline Run runForOutput(const juce::StringArray& arguments)
{
    Run run;
    run.out = capture(arguments, juce::ChildProcess::wantStdOut, run.exitCode);
    return run;
}

struct Wav
{
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
    juce::AudioBuffer<float> samples;
};

inline Wav readWav(const juce::File& file)
{
    Wav wav;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::FileInputStream(file), true));
    if (reader == nullptr)
        return wav;
    wav.sampleRate = reader->sampleRate;
    wav.bitsPerSample = static_cast<int>(reader->bitsPerSample);
    wav.isFloat = reader->usesFloatingPointData;
    wav.samples.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&wav.samples, 0, wav.samples.getNumSamples(), 0, true, true);
    return wav;
}

class CliTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(toolBinary().existsAsFile()) << "build the quorvel-strings target first";
        folder =
            juce::File(QS_TEST_OUTPUT_DIR)
                .getChildFile("cli")
                .getNonexistentChildFile(testing::UnitTest::GetInstance()->current_test_info()->name(), "");
        ASSERT_TRUE(folder.createDirectory());
        writePhrase();
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** One second of a held chord at 120 bpm with a note on top from 0.25 s to 0.75 s. */
    void writePhrase()
    {
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0.0);
        for (const int note : {60, 64, 67})
        {
            track.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0.0);
            track.addEvent(juce::MidiMessage::noteOff(1, note), 960.0);
        }
        track.addEvent(juce::MidiMessage::noteOn(1, 72, 0.8f), 240.0);
        track.addEvent(juce::MidiMessage::noteOff(1, 72), 720.0);
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote(480);
        file.addTrack(track);
        juce::FileOutputStream stream(phrase());
        ASSERT_TRUE(stream.openedOk());
        ASSERT_TRUE(file.writeTo(stream));
    }

    juce::File phrase() const { return folder.getChildFile("phrase.mid"); }
    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }

    /** Renders the phrase with a short tail; returns the WAV file. */
    juce::File render(const juce::String& name, const juce::StringArray& options)
    {
        juce::StringArray arguments{"render", phrase().getFullPathName(), file(name).getFullPathName(),
                                    "--tail", "0.5"};
        arguments.addArray(options);
        const auto run = runForOutput(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments.joinIntoString(" ");
        return file(name);
    }

    juce::File folder;
};

/** Reads a descriptor to its end on a thread of its own, so that a child never blocks on a full pipe. */
class PipeReader
{
public:
    explicit PipeReader(int descriptor)
        : thread(
              [this, descriptor]
              {
                  char chunk[65536];
                  for (;;)
                  {
                      const auto got = ::read(descriptor, chunk, sizeof chunk);
                      if (got < 0 && errno == EINTR)
                          continue;
                      if (got <= 0)
                          break;
                      bytes.append(chunk, static_cast<size_t>(got));
                  }
                  ::close(descriptor);
              })
    {
    }
    ~PipeReader() { join(); }

    const std::string& join()
    {
        if (thread.joinable())
            thread.join();
        return bytes;
    }

private:
    std::string bytes;
    std::thread thread;
};

/** The tool started by hand, for what juce::ChildProcess cannot do: keep standard output as bytes,
    send a signal, run as an unprivileged user, and tell an exit status from a death by signal. */
class ToolProcess
{
public:
    struct Ending
    {
        bool finished = false;
        bool exited = false;
        int exitCode = -1;
        std::string out;
        juce::String err;
    };

    /** unprivileged: when the tests run as root, the tool runs as "nobody", for whom permissions hold. */
    explicit ToolProcess(const juce::StringArray& arguments, bool unprivileged = false)
        : ToolProcess(withTool(arguments), unprivileged)
    {
    }

    /** Any command, its program first, each argument exactly these bytes, started in folder when one
        is given: for names that are not UTF-8 text, and for a shell that redirects the tool's streams.
        With socketOut, standard output is a socket rather than a pipe. */
    explicit ToolProcess(std::vector<std::string> strings, bool unprivileged = false,
                         const std::string& folder = {}, bool socketOut = false)
    {
        // Everything the child needs is made before the fork; after it, only calls safe there.
        std::vector<char*> argv;
        for (auto& string : strings)
            argv.push_back(string.data());
        argv.push_back(nullptr);
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        const bool outOpen = socketOut ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) == 0
                                       : ::pipe2(out, O_CLOEXEC) == 0;
        if (!outOpen || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        const bool dropRoot = unprivileged && ::geteuid() == 0;

        pid = ::fork();
        if (pid == 0)
        {
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (!folder.empty() && ::chdir(folder.c_str()) != 0)
                ::_exit(125);
            if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        outReader = std::make_unique<PipeReader>(out[0]);
        errReader = std::make_unique<PipeReader>(err[0]);
    }

    static std::vector<std::string> withTool(const juce::StringArray& arguments)
    {
        std::vector<std::string> strings{toolBinary().getFullPathName().toStdString()};
        for (const auto& argument : arguments)
            strings.push_back(argument.toStdString());
        return strings;
    }

    ~ToolProcess()
    {
        if (pid > 0 && !ended)
        {
            ::kill(pid, SIGKILL);
            wait(60000);
        }
    }

    bool started() const { return pid > 0; }
    void sendSignal(int signal) const { ::kill(pid, signal); }

    /** Waits for the end, killing the tool after timeoutMs; finished is false then. */
    Ending wait(int timeoutMs)
    {
        Ending ending;
        int status = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const auto done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid)
            {
                ending.finished = true;
                break;
            }
            if (done < 0 || std::chrono::steady_clock::now() > giveUp)
            {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ended = true;
        ending.exited = WIFEXITED(status);
        ending.exitCode = ending.exited ? WEXITSTATUS(status) : -1;
        ending.out = outReader->join();
        ending.err = juce::String::fromUTF8(errReader->join().c_str());
        return ending;
    }

private:
    pid_t pid = -1;
    bool ended = false;
    std::unique_ptr<PipeReader> outReader, errReader;
};
} // namespace cli_test
