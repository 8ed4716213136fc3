// The tool against the names and streams people hand it: names in any language and of any length the
// system accepts, names that are not text, names that look like options; standard output closed,
// opened for appending, reached as /dev/stdout, /dev/fd/N or a shell's >(...); every signal that ends
// a program and the file size limit. Nothing may hang, no file may be written under another name, no
// partial file may be left, no broken output may pass with status 0, and every refusal says why.

#include "CliSupport.h"
#include "WavHeader.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <set>
#include <sys/stat.h>

using namespace cli_test;

namespace
{
/** The names in a folder, as the bytes the system holds, hidden ones included. */
std::set<std::string> entries(const juce::File& folder)
{
    std::set<std::string> names;
    if (auto* dir = ::opendir(folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = ::readdir(dir))
        {
            const std::string name(entry->d_name);
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

std::string bytesOf(const std::string& path)
{
    juce::MemoryBlock block;
    if (!juce::File(juce::String::fromUTF8(path.c_str())).loadFileAsData(block))
        return {};
    return {static_cast<const char*>(block.getData()), block.getSize()};
}

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

juce::uint32 littleEndian(const std::string& bytes, size_t at, int size)
{
    juce::uint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

class ToolNamesAndStreams : public CliTest
{
protected:
    std::string path(const std::string& name) const
    {
        return folder.getFullPathName().toStdString() + "/" + name;
    }

    /** A file of the test's folder by its name in UTF-8. */
    juce::File named(const std::string& name) const
    {
        return juce::File(juce::String::fromUTF8(path(name).c_str()));
    }

    /** Runs the tool in the test's folder with these arguments, each exactly these bytes. */
    ToolProcess::Ending tool(const std::vector<std::string>& arguments, bool unprivileged = false)
    {
        std::vector<std::string> command{toolBinary().getFullPathName().toStdString()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return finish(ToolProcess(command, unprivileged, folder.getFullPathName().toStdString()));
    }

    /** Runs a shell script in the test's folder, as a user's command line: "$0" is the tool. */
    ToolProcess::Ending shell(const std::string& script)
    {
        return finish(ToolProcess({"/bin/bash", "-c", script, toolBinary().getFullPathName().toStdString()},
                                  false, folder.getFullPathName().toStdString()));
    }

    static ToolProcess::Ending finish(ToolProcess&& process)
    {
        EXPECT_TRUE(process.started());
        auto ending = process.wait(300000);
        EXPECT_TRUE(ending.finished) << "did not end";
        return ending;
    }

    void copyPhraseTo(const std::string& name) const
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(phrase().loadFileAsData(bytes));
        const int out = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0) << name;
        ASSERT_EQ(::write(out, bytes.getData(), bytes.getSize()), static_cast<ssize_t>(bytes.getSize()));
        ::close(out);
    }
};

TEST_F(ToolNamesAndStreams, NamesAreTheBytesTypedAndNeverBecomeOtherNames)
{
    ASSERT_EQ(::mkdir(path("Müller").c_str(), 0755), 0);
    for (const auto* name : {"café.mid", "弦楽器.mid", "-dash.mid", "Müller/take.mid", "caf\xE9.mid"})
        copyPhraseTo(name);
    ASSERT_TRUE(file("keep.wav").replaceWithText("earlier"));

    struct Case
    {
        const char* what;
        std::vector<std::string> arguments; // after "render --length 0.05"
        std::string made;                   // the one new name in the folder, or none
        const char* message;                // what a refusal says
    };
    const std::string longest = repeated("a", 251) + ".wav";          // 255 bytes, the most a name may have
    const std::string longestAccented = repeated("é", 125) + "x.wav"; // 255 bytes, 130 letters
    const Case cases[] = {
        {"accented", {"café.mid", "café.wav"}, "café.wav", nullptr},
        {"in a folder named Müller", {"Müller/take.mid", "Müller/take.wav"}, "Müller/take.wav", nullptr},
        {"CJK", {"弦楽器.mid", "弦楽器.wav"}, "弦楽器.wav", nullptr},
        {"trailing space beside a file without it", {"phrase.mid", "keep.wav "}, "keep.wav ", nullptr},
        {"a help option after --", {"phrase.mid", "--", "-h"}, "-h", nullptr},
        {"leading dashes after --", {"--", "-dash.mid", "-dash.wav"}, "-dash.wav", nullptr},
        {"255 bytes", {"phrase.mid", longest}, longest, nullptr},
        {"255 bytes of accented letters", {"phrase.mid", longestAccented}, longestAccented, nullptr},
        {"256 bytes", {"phrase.mid", "a" + longest}, "", "file name too long"},
        {"invalid UTF-8 output", {"phrase.mid", "caf\xE9.wav"}, "", "\"caf\\xE9.wav\" is not UTF-8 text"},
        {"invalid UTF-8 input", {"caf\xE9.mid", "out.wav"}, "", "\"caf\\xE9.mid\" is not UTF-8 text"},
        {"a lone lead byte", {"phrase.mid", "\xE9"}, "", "\"\\xE9\" is not UTF-8 text"},
        {"a surrogate", {"phrase.mid", "\xED\xA0\x80.wav"}, "", "is not UTF-8 text"},
        // An overlong form of "/": decoded leniently it would lead into another folder.
        {"overlong UTF-8",
         {"phrase.mid", "a\xC0\xAF"
                        "b.wav"},
         "",
         "is not UTF-8 text"},
        {"empty output", {"phrase.mid", ""}, "", "an empty argument is not a file name"},
        {"a leading dash without --", {"-dash.mid", "out.wav"}, "", "unknown option \"-dash.mid\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto before = entries(folder);
        const auto beforeInFolder = entries(named("Müller"));
        std::vector<std::string> arguments{"render", "--length", "0.05"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto ending = tool(arguments);

        auto added = entries(folder);
        for (const auto& name : before)
            added.erase(name);
        for (const auto& name : entries(named("Müller")))
            if (beforeInFolder.count(name) == 0)
                added.insert("Müller/" + name);

        if (c.made.empty())
        {
            EXPECT_EQ(ending.exitCode, 2);
            EXPECT_TRUE(ending.err.contains(c.message)) << ending.err;
            EXPECT_EQ(juce::StringArray::fromLines(ending.err.trimEnd()).size(), 1) << ending.err;
            EXPECT_TRUE(added.empty()) << *added.begin();
            continue;
        }
        EXPECT_EQ(ending.exitCode, 0) << ending.err;
        ASSERT_EQ(added, std::set<std::string>{c.made});
        EXPECT_EQ(readWav(juce::File(juce::String::fromUTF8(path(c.made).c_str()))).samples.getNumSamples(),
                  2400);
        EXPECT_EQ(::unlink(path(c.made).c_str()), 0);
    }
    EXPECT_EQ(file("keep.wav").loadFileAsString(), "earlier");
}

TEST_F(ToolNamesAndStreams, StandardOutputClosedAppendedOrReachedByItsNameIsWrittenWholeOrRefused)
{
    const std::string render = R"("$0" render phrase.mid --length 0.3 --format s24 )";
    ASSERT_EQ(shell(render + "regular.wav").exitCode, 0);
    const auto regular = bytesOf(path("regular.wav"));
    ASSERT_GT(regular.size(), 1000u);

    struct Case
    {
        const char* what;
        std::string script;
        const char* result; // the file that holds the WAV, or null for a refusal
        std::string before; // what that file held
        const char* message;
    };
    const Case cases[] = {
        {"closed standard output",
         render + "- >&-",
         nullptr,
         {},
         "standard output was closed when the tool started"},
        {"closed, state make", R"("$0" state make - >&-)", nullptr, {}, "standard output was closed"},
        {"closed, named /dev/stdout", render + "/dev/stdout >&-", nullptr, {}, "standard output was closed"},
        {"appended to a new file", render + "- >> new.wav", "new.wav", {}, nullptr},
        {"appended after other bytes", "printf earlier > old.wav; " + render + "- >> old.wav", "old.wav",
         "earlier", nullptr},
        {"/dev/stdout into a pipe",
         "set -o pipefail; " + render + "/dev/stdout | cat > piped.wav",
         "piped.wav",
         {},
         nullptr},
        {"/dev/stdout into a file", render + "/dev/stdout > file.wav", "file.wav", {}, nullptr},
        {"/dev/fd/3", render + "/dev/fd/3 3> fd.wav", "fd.wav", {}, nullptr},
        {"/proc/self/fd/3 appended", "printf earlier > fd2.wav; " + render + "/proc/self/fd/3 3>> fd2.wav",
         "fd2.wav", "earlier", nullptr},
        {"process substitution",
         render + ">(cat > sub.wav); status=$?; wait $!; exit $status",
         "sub.wav",
         {},
         nullptr},
        {"a descriptor not open",
         render + "/dev/fd/47",
         nullptr,
         {},
         "descriptor 47 was not open when the tool started"},
        {"a descriptor open for reading",
         render + "/dev/fd/3 3< regular.wav",
         nullptr,
         {},
         "descriptor 3 is open for reading only"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto before = entries(folder);
        const auto ending = shell(c.script);
        if (c.result == nullptr)
        {
            EXPECT_EQ(ending.exitCode, 2);
            EXPECT_TRUE(ending.err.contains(c.message)) << ending.err;
            EXPECT_EQ(entries(folder), before);
            continue;
        }
        EXPECT_EQ(ending.exitCode, 0) << ending.err;
        EXPECT_EQ(bytesOf(path(c.result)), c.before + regular) << "the whole WAV, its header complete";
        EXPECT_EQ(bytesOf(path("regular.wav")), regular);
        ASSERT_EQ(::unlink(path(c.result).c_str()), 0);
        EXPECT_EQ(entries(folder), before) << "no temporary file is left";
    }
}

TEST_F(ToolNamesAndStreams, DevStdoutIntoASocketIsWrittenWhole)
{
    const std::vector<std::string> render{toolBinary().getFullPathName().toStdString(),
                                          "render",
                                          "phrase.mid",
                                          "/dev/stdout",
                                          "--length",
                                          "0.3"};
    auto toPipe = render;
    toPipe[3] = "-";
    const auto regular = finish(ToolProcess(toPipe, false, folder.getFullPathName().toStdString()));
    ASSERT_EQ(regular.exitCode, 0) << regular.err;
    const auto toSocket = finish(ToolProcess(render, false, folder.getFullPathName().toStdString(), true));
    EXPECT_EQ(toSocket.exitCode, 0) << toSocket.err;
    EXPECT_GT(regular.out.size(), 1000u);
    EXPECT_TRUE(toSocket.out == regular.out);
}

/** What a program outside the project prints about a file, both streams together; empty with a note
    when the program is not installed. */
struct ReaderOutput
{
    bool installed = false;
    int exitCode = -1;
    juce::String text;
};

ReaderOutput readWith(const juce::StringArray& command, const juce::String& file)
{
    ReaderOutput output;
    juce::ChildProcess process;
    if (!juce::File("/usr/bin/" + command[0]).existsAsFile() ||
        !process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return output;
    output.installed = true;
    // The file's name is left out, since it may hold any word the checks look for.
    output.text = process.readAllProcessOutput().replace(file, "FILE");
    process.waitForProcessToFinish(60000);
    output.exitCode = static_cast<int>(process.getExitCode());
    return output;
}

/** Every WAV the tool writes has its final sizes and a form that strict readers open without a
    warning: the extensible format for integer samples and the plain IEEE-float format for float,
    each with a fact chunk. SoX and libsndfile read each file and must not complain. */
TEST_F(ToolNamesAndStreams, WavFilesHaveTheirFinalSizesAndStrictReadersTakeThemWithoutAWarning)
{
    struct Case
    {
        const char* format;
        bool mono;
        int bits;
        const char* soxEncoding;
        const char* sndfileFormat;
    };
    const Case cases[] = {
        {"f32", false, 32, "32-bit Floating Point PCM", "0x3 => WAVE_FORMAT_IEEE_FLOAT"},
        {"f32", true, 32, "32-bit Floating Point PCM", "0x3 => WAVE_FORMAT_IEEE_FLOAT"},
        {"s24", false, 24, "24-bit Signed Integer PCM", "0xFFFE => WAVE_FORMAT_EXTENSIBLE"},
        {"s24", true, 24, "24-bit Signed Integer PCM", "0xFFFE => WAVE_FORMAT_EXTENSIBLE"},
        {"s16", false, 16, "16-bit Signed Integer PCM", "0xFFFE => WAVE_FORMAT_EXTENSIBLE"},
        {"s16", true, 16, "16-bit Signed Integer PCM", "0xFFFE => WAVE_FORMAT_EXTENSIBLE"},
    };
    bool readersMissing = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.format) + (c.mono ? " mono" : " stereo"));
        const auto out = file("out.wav");
        juce::StringArray arguments{
            "render", phrase().getFullPathName(), out.getFullPathName(), "--length", "0.10001", "--format",
            c.format};
        if (c.mono)
            arguments.add("--mono");
        ASSERT_EQ(runForOutput(arguments).exitCode, 0);
        const auto bytes = bytesOf(path("out.wav"));
        ASSERT_GT(bytes.size(), 12u);
        ASSERT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(littleEndian(bytes, 4, 4), bytes.size() - 8);
        ASSERT_EQ(bytes.substr(8, 4), "WAVE");

        const int channels = c.mono ? 1 : 2;
        const juce::uint32 frames = 4800; // 0.10001 s at 48 kHz, rounded
        const auto align = static_cast<juce::uint32>(channels * c.bits / 8);
        const bool isFloat = c.bits == 32;
        std::vector<std::string> order;
        for (size_t at = 12; at < bytes.size();)
        {
            ASSERT_LE(at + 8, bytes.size());
            const auto id = bytes.substr(at, 4);
            const auto size = littleEndian(bytes, at + 4, 4);
            ASSERT_LE(at + 8 + size, bytes.size()) << id;
            order.push_back(id);
            const auto f = at + 8;
            if (id == "fmt ")
            {
                ASSERT_EQ(size, isFloat ? 18u : 40u);
                EXPECT_EQ(littleEndian(bytes, f, 2), isFloat ? 3u : 0xFFFEu);
                EXPECT_EQ(littleEndian(bytes, f + 2, 2), static_cast<juce::uint32>(channels));
                EXPECT_EQ(littleEndian(bytes, f + 4, 4), 48000u);
                EXPECT_EQ(littleEndian(bytes, f + 8, 4), 48000u * align);
                EXPECT_EQ(littleEndian(bytes, f + 12, 2), align);
                EXPECT_EQ(littleEndian(bytes, f + 14, 2), static_cast<juce::uint32>(c.bits));
                EXPECT_EQ(littleEndian(bytes, f + 16, 2), isFloat ? 0u : 22u);
                if (!isFloat)
                {
                    EXPECT_EQ(littleEndian(bytes, f + 18, 2), static_cast<juce::uint32>(c.bits));
                    EXPECT_EQ(littleEndian(bytes, f + 20, 4), c.mono ? 0x4u : 0x3u);
                    EXPECT_EQ(
                        bytes.substr(f + 24, 16),
                        std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16));
                }
            }
            if (id == "fact")
            {
                ASSERT_EQ(size, 4u);
                EXPECT_EQ(littleEndian(bytes, f, 4), frames);
            }
            if (id == "data")
            {
                EXPECT_EQ(size, frames * align);
            }
            at += 8 + size + (size & 1);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"JUNK", "fmt ", "fact", "data"}));

        const auto wav = readWav(out);
        EXPECT_EQ(wav.samples.getNumSamples(), static_cast<int>(frames));
        EXPECT_EQ(wav.bitsPerSample, c.bits);
        EXPECT_GT(wav.samples.getMagnitude(0, wav.samples.getNumSamples()), 0.05f);

        // SoX warns on its error stream and still exits 0, so its whole output is held to the lines
        // a clean file gives.
        const auto name = out.getFullPathName();
        const auto sox = readWith({"soxi", name}, name);
        const auto soxStat = readWith({"sox", name, "-n", "stat"}, name);
        const auto sndfile = readWith({"sndfile-info", name}, name);
        if (!sox.installed || !sndfile.installed)
        {
            readersMissing = true;
            continue;
        }
        EXPECT_EQ(sox.exitCode, 0) << sox.text;
        EXPECT_TRUE(sox.text.contains("Channels       : " + juce::String(channels))) << sox.text;
        EXPECT_TRUE(sox.text.contains("Duration       : 00:00:00.10 = 4800 samples")) << sox.text;
        EXPECT_TRUE(sox.text.contains("Sample Encoding: " + juce::String(c.soxEncoding))) << sox.text;
        for (const auto* reader : {&sox, &soxStat})
        {
            EXPECT_FALSE(reader->text.containsIgnoreCase("warn")) << reader->text;
            EXPECT_FALSE(reader->text.containsIgnoreCase("missing")) << reader->text;
        }
        EXPECT_EQ(soxStat.exitCode, 0) << soxStat.text;
        EXPECT_TRUE(soxStat.text.contains("Samples read:")) << soxStat.text;
        EXPECT_TRUE(soxStat.text.contains(juce::String(frames * static_cast<juce::uint32>(channels))))
            << soxStat.text;

        // libsndfile lists every chunk and says what it found odd in the same listing.
        EXPECT_EQ(sndfile.exitCode, 0) << sndfile.text;
        EXPECT_TRUE(sndfile.text.contains("Format        : " + juce::String(c.sndfileFormat)))
            << sndfile.text;
        EXPECT_TRUE(sndfile.text.contains("Frames      : 4800")) << sndfile.text;
        EXPECT_TRUE(sndfile.text.contains("Channels    : " + juce::String(channels))) << sndfile.text;
        for (const auto* complaint : {"warn", "error", "should", "bad", "unknown", "not ", "odd"})
            EXPECT_FALSE(sndfile.text.containsIgnoreCase(complaint)) << complaint << "\n" << sndfile.text;
    }
    if (readersMissing)
        GTEST_SKIP() << "soxi, sox or sndfile-info is not installed (scripts/setup.sh installs them); "
                        "the files were checked by their bytes and the framework's reader only";
}

TEST(ToolWavHeader, PastFourGigabytesItIsRf64AndItAlwaysHasTheWritersLength)
{
    // 17 GB of stereo float: the longest render there is.
    const cli::WavLayout huge{2, 48000, 32, 2147483647};
    const auto header = cli::wavHeader(huge, 104);
    ASSERT_TRUE(header.has_value());
    ASSERT_EQ(header->getSize(), 104u);
    const std::string bytes(static_cast<const char*>(header->getData()), header->getSize());
    EXPECT_EQ(bytes.substr(0, 4), "RF64");
    EXPECT_EQ(littleEndian(bytes, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(bytes.substr(12, 4), "ds64");
    const auto dataBytes = static_cast<juce::uint64>(2147483647) * 8;
    juce::uint64 riff =
        littleEndian(bytes, 20, 4) | (static_cast<juce::uint64>(littleEndian(bytes, 24, 4)) << 32);
    juce::uint64 data =
        littleEndian(bytes, 28, 4) | (static_cast<juce::uint64>(littleEndian(bytes, 32, 4)) << 32);
    EXPECT_EQ(riff, 104 - 8 + dataBytes);
    EXPECT_EQ(data, dataBytes);
    // The float form's fmt and fact chunks leave a small JUNK chunk before them.
    EXPECT_EQ(bytes.substr(48, 4), "JUNK");
    EXPECT_EQ(bytes.substr(58, 4), "fmt ");
    EXPECT_EQ(bytes.substr(84, 4), "fact");
    EXPECT_EQ(littleEndian(bytes, 92, 4), 2147483647u);
    EXPECT_EQ(bytes.substr(96, 4), "data");

    // 24-bit samples past 4 GB fill the header with the extensible fmt chunk, ds64 holding the count.
    const auto huge24 = cli::wavHeader({2, 48000, 24, 2147483647}, 104);
    ASSERT_TRUE(huge24.has_value());
    const std::string bytes24(static_cast<const char*>(huge24->getData()), huge24->getSize());
    EXPECT_EQ(bytes24.substr(48, 4), "fmt ");
    EXPECT_EQ(bytes24.substr(96, 4), "data");

    // Below 4 GB the spare room is a JUNK chunk; a writer's header too short for the extensible
    // format is refused rather than cut.
    const auto small = cli::wavHeader({1, 44100, 24, 3}, 104);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(std::string(static_cast<const char*>(small->getData()) + 12, 4), "JUNK");
    EXPECT_FALSE(cli::wavHeader({1, 44100, 24, 3}, 60).has_value());
    EXPECT_FALSE(cli::wavHeader({1, 44100, 24, 3}, 70).has_value());
}

TEST_F(ToolNamesAndStreams, EverySignalThatEndsTheToolRemovesItsPartialFileAndExitsWithItsStatus)
{
    const auto out = file("long.wav");
    // Ctrl-C, a kill, a closed terminal, and the other signals whose default action ends a process.
    for (const int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPIPE, SIGVTALRM, SIGRTMIN})
    {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(out.replaceWithText("earlier"));
        const auto before = entries(folder);
        ToolProcess tool({"render", phrase().getFullPathName(), out.getFullPathName(), "--length", "3000"});
        ASSERT_TRUE(tool.started());
        // The partial file appears once the render has begun.
        const auto giveUp = juce::Time::getMillisecondCounter() + 120000;
        while (entries(folder).size() == before.size() && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep(2);
        ASSERT_EQ(entries(folder).size(), before.size() + 1);
        juce::Thread::sleep(100);
        tool.sendSignal(signal);
        const auto ending = tool.wait(60000);
        ASSERT_TRUE(ending.finished);
        EXPECT_TRUE(ending.exited);
        EXPECT_EQ(ending.exitCode, 128 + signal);
        EXPECT_EQ(entries(folder), before) << "no partial file is left";
        EXPECT_EQ(out.loadFileAsString(), "earlier");
    }

    // The file size limit: the write past it fails, and the command says so.
    ASSERT_TRUE(out.replaceWithText("earlier"));
    const auto before = entries(folder);
    for (const auto& output : {std::string("long.wav"), std::string("- > streamed.wav")})
    {
        SCOPED_TRACE(output);
        const auto limited = shell(R"(ulimit -f 200; "$0" render phrase.mid --length 30 )" + output);
        EXPECT_EQ(limited.exitCode, 2);
        EXPECT_TRUE(limited.err.contains("file size limit reached")) << limited.err;
        EXPECT_EQ(out.loadFileAsString(), "earlier");
        ::unlink(path("streamed.wav").c_str());
        EXPECT_EQ(entries(folder), before) << "no partial file is left";
    }
}

TEST_F(ToolNamesAndStreams, AFileInAStickyFolderThatOnlyItsOwnerMayReplaceIsRefusedBeforeRendering)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file of another user: run as root, the tool then runs as nobody";
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ(::chmod(phrase().getFullPathName().toRawUTF8(), 0644), 0);
    const auto sticky = folder.getChildFile("shared");
    ASSERT_TRUE(sticky.createDirectory());
    ASSERT_EQ(::chmod(sticky.getFullPathName().toRawUTF8(), 01777), 0);
    // Root's file, which everyone may write into but only root may replace.
    const auto theirs = sticky.getChildFile("theirs.wav");
    ASSERT_TRUE(theirs.replaceWithText("earlier"));
    ASSERT_EQ(::chmod(theirs.getFullPathName().toRawUTF8(), 0666), 0);

    // Long enough that a refusal after the render would not come within the test's time.
    ToolProcess tool({"render", phrase().getFullPathName(), theirs.getFullPathName(), "--length", "40000"},
                     true);
    const auto ending = tool.wait(120000);
    ASSERT_TRUE(ending.finished);
    EXPECT_EQ(ending.exitCode, 2);
    EXPECT_TRUE(ending.err.contains("operation not permitted")) << ending.err;
    EXPECT_TRUE(ending.err.contains("sticky, only the file's owner may replace it")) << ending.err;
    EXPECT_EQ(theirs.loadFileAsString(), "earlier");
    EXPECT_EQ(entries(sticky), std::set<std::string>{"theirs.wav"});
}

TEST_F(ToolNamesAndStreams, AMidiHeaderPromisingMissingTracksIsRefusedHoweverManyItPromises)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE(phrase().loadFileAsData(bytes));
    for (const int tracks : {1, 2, 32767, 32768, 65535})
    {
        SCOPED_TRACE(tracks);
        // The phrase has one track; its header's count is bytes 10 and 11, big-endian.
        auto patched = bytes;
        static_cast<juce::uint8*>(patched.getData())[10] = static_cast<juce::uint8>(tracks >> 8);
        static_cast<juce::uint8*>(patched.getData())[11] = static_cast<juce::uint8>(tracks & 0xFF);
        ASSERT_TRUE(file("tracks.mid").replaceWithData(patched.getData(), patched.getSize()));
        const auto ending = tool({"render", "tracks.mid", "tracks.wav", "--length", "0.05"});
        if (tracks == 1)
        {
            EXPECT_EQ(ending.exitCode, 0) << ending.err;
            ASSERT_TRUE(file("tracks.wav").deleteFile());
            continue;
        }
        EXPECT_EQ(ending.exitCode, 2);
        EXPECT_TRUE(ending.err.contains("is not a valid MIDI file")) << ending.err;
        EXPECT_FALSE(file("tracks.wav").exists());
    }
}

TEST_F(ToolNamesAndStreams, FortyThousandTimedChangesApplyByBlockAndWithinABlockInCommandLineOrder)
{
    // A pair in the middle of each block of 16 samples: the second of each pair wins. Given newest
    // first, the pairs must still apply block by block, and each pair in its own order: the same
    // sound as the winners alone.
    constexpr int pairs = 20000;
    constexpr int block = 16;
    constexpr double rate = 48000.0;
    const auto length = juce::String(pairs * block / rate + 0.1, 3).toStdString();
    std::vector<std::string> reversed{"render", "phrase.mid", "reversed.wav",       "--length",
                                      length,   "--block",    std::to_string(block)};
    std::vector<std::string> winners{"render", "phrase.mid", "winners.wav",        "--length",
                                     length,   "--block",    std::to_string(block)};
    const auto at = [&](int i)
    { return "@" + juce::String((block * i + block / 2) / rate, 6).toStdString(); };
    const auto winner = [](int i) { return std::string(i % 2 == 0 ? "0.2" : "0.9"); };
    for (int i = pairs - 1; i >= 0; --i)
    {
        reversed.push_back("--set=volume=0" + at(i));
        reversed.push_back("--set=volume=" + winner(i) + at(i));
    }
    for (int i = 0; i < pairs; ++i)
        winners.push_back("--set=volume=" + winner(i) + at(i));
    ASSERT_EQ(tool(reversed).exitCode, 0);
    ASSERT_EQ(tool(winners).exitCode, 0);
    const auto a = bytesOf(path("reversed.wav"));
    EXPECT_GT(a.size(), 100000u);
    EXPECT_TRUE(a == bytesOf(path("winners.wav")));
}
} // namespace
