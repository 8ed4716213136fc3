// Runs the built standalone application in a fresh home folder and closes its window the way a
// window manager's close button does.

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HostingPaths.h"
#include "WindowCloser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
const juce::String appName = "Quorvel Strings 81";

/** A saved state holding only two values and a program, as an older or hand-written file might. */
juce::MemoryBlock partialState()
{
    juce::XmlElement state("QuorvelStrings81");
    state.setAttribute("program", 7);
    for (const auto& [id, value] : {std::pair{"volume", 0.25}, {"horn", 1.0}})
    {
        auto* child = state.createNewChildElement("PARAM");
        child->setAttribute("id", id);
        child->setAttribute("value", value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = appName;
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

/** The processor's state that the application saved in its settings file, or null. */
std::unique_ptr<juce::XmlElement> savedState(const juce::File& settingsFile)
{
    juce::PropertiesFile settings(settingsFile, settingsOptions());
    juce::MemoryBlock saved;
    if (!saved.fromBase64Encoding(settings.getValue("filterState")))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
}

/** Holds a lock file for as long as it lives. The tests find the application's window by its title
    on a shared display, so two of them running side by side would close each other's windows. */
class SerialRun
{
public:
    explicit SerialRun(const juce::File& lockFile)
        // Close-on-exec, so that the application started under the lock does not inherit it.
        : descriptor(::open(lockFile.getFullPathName().toRawUTF8(), O_CREAT | O_RDWR | O_CLOEXEC, 0644))
    {
        if (descriptor >= 0)
            ::flock(descriptor, LOCK_EX);
    }
    ~SerialRun()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    SerialRun(const SerialRun&) = delete;
    SerialRun& operator=(const SerialRun&) = delete;

private:
    int descriptor;
};

class Standalone : public testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "the standalone application needs a display (run the tests under xvfb-run)";
        serial =
            std::make_unique<SerialRun>(juce::File(paths::outputDir).getChildFile("standalone-tests.lock"));
        // One home per test, so that tests running side by side keep their settings apart.
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        home = juce::File(paths::outputDir).getChildFile(juce::String("home-") + test->name());
        home.deleteRecursively();
        ASSERT_TRUE(home.createDirectory());
        // The application finds its settings through the home folder, which the child inherits.
        ASSERT_EQ(setenv("HOME", home.getFullPathName().toRawUTF8(), 1), 0);
    }

    /** Starts the application, waits for its window and closes it; true when it quit by itself.
        What it printed on its error stream is added to errors, when given. */
    static bool runAndClose(juce::String* errors = nullptr)
    {
        // Under a loaded X server a start now and then ends before its window maps; such a start
        // proves nothing either way, so it is tried again, a few times at most.
        for (int start = 0; start < 3; ++start)
        {
            bool shown = false;
            const bool quit = runOnce(shown, errors);
            if (shown || quit)
                return quit;
        }
        return false;
    }

    static bool runOnce(bool& shown, juce::String* errors)
    {
        WindowCloser closer;
        juce::ChildProcess app;
        if (!closer.isConnected() || !app.start(juce::StringArray{paths::standalone},
                                                errors != nullptr ? juce::ChildProcess::wantStdErr : 0))
            return false;
        // The state is restored before the window opens, so the window may be closed once it shows.
        // Looking often sends the close request while the application is still starting up, where a
        // request that arrives while it waits for the X server must still be handled. A loaded
        // machine can take a while to bring up the audio devices and the window.
        const auto giveUp = juce::Time::getMillisecondCounter() + 90000;
        while (!shown && app.isRunning() && juce::Time::getMillisecondCounter() < giveUp)
        {
            juce::Thread::sleep(5);
            shown = closer.closeWindowsNamed(appName);
        }
        if (!shown)
            std::cerr << "standalone ended before its window showed, exit code " << app.getExitCode() << "\n";
        const bool quit = shown && app.waitForProcessToFinish(30000) && app.getExitCode() == 0;
        if (app.isRunning())
            app.kill();
        if (errors != nullptr)
            *errors += app.readAllProcessOutput();
        return quit;
    }

    std::unique_ptr<SerialRun> serial;
    juce::File home;
};

TEST_F(Standalone, RestoresItsStateAtStartAndSavesItAtQuitInItsSettingsFile)
{
    // JUCE puts a file without a folder name into a hidden folder named after the application.
    const auto settingsFile = home.getChildFile("." + appName).getChildFile(appName + ".settings");
    {
        juce::PropertiesFile seed(settingsFile, settingsOptions());
        seed.setValue("filterState", partialState().toBase64Encoding());
        ASSERT_TRUE(seed.save());
    }

    ASSERT_TRUE(runAndClose());

    const auto document = juce::parseXML(settingsFile);
    ASSERT_NE(document, nullptr) << "the settings file is XML";
    EXPECT_TRUE(document->hasTagName("PROPERTIES"));
    EXPECT_FALSE(home.getChildFile(".config").getChildFile(appName + ".settings").exists());

    juce::PropertiesFile settings(settingsFile, settingsOptions());
    EXPECT_TRUE(settings.containsKey("windowX"));
    const auto state = savedState(settings.getFile());
    ASSERT_NE(state, nullptr);

    // The processor wrote the whole state back: every parameter, with the two restored values.
    EXPECT_EQ(state->getIntAttribute("program", -1), 7);
    EXPECT_EQ(state->getNumChildElements(), 17);
    const auto valueOf = [&](const char* id)
    {
        auto* child = state->getChildByAttribute("id", id);
        return child != nullptr ? child->getDoubleAttribute("value", -1.0) : -1.0;
    };
    EXPECT_NEAR(valueOf("volume"), 0.25, 1.0e-6);
    EXPECT_NEAR(valueOf("horn"), 1.0, 1.0e-6);
    EXPECT_NEAR(valueOf("cutoff"), 20000.0, 1.0e-3);
}

TEST_F(Standalone, KeepsItsTuningAcrossARestart)
{
    const auto settingsFile = home.getChildFile("." + appName).getChildFile(appName + ".settings");
    const juce::String scale = "Pythagorean\n12\n2187/2048\n9/8\n32/27\n81/64\n4/3\n729/512\n3/2\n6561/4096\n"
                               "27/16\n16/9\n243/128\n2/1\n";
    {
        juce::XmlElement document("QuorvelStrings81");
        auto* element = document.createNewChildElement("TUNING");
        element->setAttribute("name", "Pythagorean");
        element->setAttribute("scale", scale);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(document, block);
        juce::PropertiesFile seed(settingsFile, settingsOptions());
        seed.setValue("filterState", block.toBase64Encoding());
        ASSERT_TRUE(seed.save());
    }

    // Twice: the state the first run saves at its quit is the one the second run starts from.
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE(runAndClose()) << run;
        const auto state = savedState(settingsFile);
        ASSERT_NE(state, nullptr);
        const auto* element = state->getChildByName("TUNING");
        ASSERT_NE(element, nullptr) << run;
        EXPECT_EQ(element->getStringAttribute("name"), "Pythagorean");
        EXPECT_EQ(element->getStringAttribute("scale"), scale);
        EXPECT_EQ(state->getNumChildElements(), 18);
    }
}

TEST_F(Standalone, WithoutSettingsItStartsAndWritesThem)
{
    ASSERT_TRUE(runAndClose());
    const auto state = savedState(home.getChildFile("." + appName).getChildFile(appName + ".settings"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getIntAttribute("program", -1), 0);
}

// A desktop session that logs out, or a system that shuts down, sends SIGTERM; Ctrl-C in the terminal
// that started it sends SIGINT. Either way the application quits as if the user had, and the sound
// restored at start is saved back, whole, into the settings.
TEST_F(Standalone, SavesItsStateAndQuitsOnTerminationSignals)
{
    const auto settingsFile = home.getChildFile("." + appName).getChildFile(appName + ".settings");
    for (const int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal);
        {
            juce::PropertiesFile seed(settingsFile, settingsOptions());
            seed.setValue("filterState", partialState().toBase64Encoding());
            ASSERT_TRUE(seed.save());
        }

        WindowCloser watcher;
        ASSERT_TRUE(watcher.isConnected());
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::execl(paths::standalone, paths::standalone, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        // The state is restored before the window opens.
        int status = 0;
        bool ended = false;
        const auto giveUp = juce::Time::getMillisecondCounter() + 90000;
        while (!watcher.showsWindowNamed(appName) && juce::Time::getMillisecondCounter() < giveUp)
        {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (ended)
                break;
            juce::Thread::sleep(20);
        }
        ASSERT_FALSE(ended) << "the application ended before its window showed";
        ::kill(pid, signal);
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (!ended && juce::Time::getMillisecondCounter() < deadline)
        {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            juce::Thread::sleep(20);
        }
        if (!ended)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended) << "the application did not quit";
        EXPECT_TRUE(WIFEXITED(status)) << "it quit by itself rather than being ended by the signal";
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);

        const auto state = savedState(settingsFile);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->getIntAttribute("program", -1), 7);
        EXPECT_EQ(state->getNumChildElements(), 17) << "the processor's whole state was saved at quit";
    }
}

// A state that nests thousands of levels deep, as a shared project or an edited settings file may
// hold, crashed the application at every start. It is refused: the application starts with its
// default sound and saves that at quit.
TEST_F(Standalone, StartsWithItsDefaultSoundWhenTheSavedStateIsOutsized)
{
    const auto settingsFile = home.getChildFile("." + appName).getChildFile(appName + ".settings");
    {
        juce::String text = R"(<?xml version="1.0"?><QuorvelStrings81 program="3">)";
        text << juce::String::repeatedString("<a>", 40000) << juce::String::repeatedString("</a>", 40000)
             << "</QuorvelStrings81>";
        juce::MemoryOutputStream out;
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(text.getNumBytesAsUTF8()));
        out << text;
        out.writeByte(0);
        juce::PropertiesFile seed(settingsFile, settingsOptions());
        seed.setValue("filterState", out.getMemoryBlock().toBase64Encoding());
        ASSERT_TRUE(seed.save());
    }

    ASSERT_TRUE(runAndClose());

    const auto state = savedState(settingsFile);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getIntAttribute("program", -1), 0);
    EXPECT_EQ(state->getNumChildElements(), 17);
}

// The settings file is the application's own, but other programs or a broken disk may write it: one
// nested 30,000 levels deep crashed the application at every start, so it could never be opened
// again. It is read with a saved state's limits: the application starts with its defaults, keeps the
// bad file beside the new one under another name, and says so once.
TEST_F(Standalone, StartsWithDefaultsAndKeepsASettingsFileNestedTooDeepBesideIt)
{
    const auto settingsFile = home.getChildFile("." + appName).getChildFile(appName + ".settings");
    ASSERT_TRUE(settingsFile.getParentDirectory().createDirectory());
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" +
                      juce::String::repeatedString("<a>", 30000) +
                      juce::String::repeatedString("</a>", 30000) + "</PROPERTIES>\n";
    const juce::MemoryBlock bytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
    ASSERT_TRUE(settingsFile.replaceWithData(bytes.getData(), bytes.getSize()));

    juce::String errors;
    ASSERT_TRUE(runAndClose(&errors));
    const auto kept = settingsFile.getSiblingFile(appName + ".settings.unreadable");
    juce::MemoryBlock keptBytes;
    ASSERT_TRUE(kept.loadFileAsData(keptBytes));
    EXPECT_TRUE(keptBytes == bytes) << "the bad file is kept as it was";
    EXPECT_TRUE(errors.contains("could not be read (elements nested more than 32 levels deep")) << errors;
    EXPECT_TRUE(errors.contains(kept.getFullPathName())) << errors;
    EXPECT_EQ(errors.indexOf("could not be read"), errors.lastIndexOf("could not be read")) << errors;
    const auto state = savedState(settingsFile);
    ASSERT_NE(state, nullptr) << "new settings were written";
    EXPECT_EQ(state->getIntAttribute("program", -1), 0);

    // The next start reads the new settings and has nothing more to say.
    errors.clear();
    ASSERT_TRUE(runAndClose(&errors));
    EXPECT_FALSE(errors.contains("could not be read")) << errors;
    EXPECT_EQ(settingsFile.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*.unreadable*"),
              1);
}

// JACK is opened at run time, so only the name of its library shows that the support is built in.
TEST(StandaloneBuild, CarriesJackSupport)
{
    juce::MemoryBlock binary;
    ASSERT_TRUE(juce::File(paths::standalone).loadFileAsData(binary));
    const juce::String needle = "libjack.so.0";
    const auto* begin = static_cast<const char*>(binary.getData());
    const auto* end = begin + binary.getSize();
    EXPECT_NE(std::search(begin, end, needle.toRawUTF8(), needle.toRawUTF8() + needle.length()), end);
}
} // namespace
