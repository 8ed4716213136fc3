#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "PendingWindowEvents.h"
#include "QuitOnSignals.h"
#include "state/SavedState.h"

#include <iostream>

namespace
{
/** The settings file of the standalone application, the same on every platform. */
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    return options;
}

/** Checks the settings file before the framework reads it, whole and recursively, with the limits a
    saved state is held to: one nested thousands of levels deep would overflow the stack at every
    start, so the application could never be opened again. A file beyond them is moved aside, kept
    for the user under another name, and the application starts with its defaults. Returns what to
    tell the user, or an empty string when the file was fine. The file is gone from its place
    afterwards, so this is said once. */
juce::String setAsideUnreadableSettings(const juce::File& settings)
{
    const auto problem = state::whyFileNotReadable(settings);
    if (problem.isEmpty())
        return {};
    const auto kept =
        settings.getSiblingFile(settings.getFileName() + ".unreadable").getNonexistentSibling(false);
    const bool moved = settings.moveFileTo(kept);
    return "The settings file " + settings.getFullPathName() + " could not be read (" + problem + "). " +
           (moved ? "It was kept as " + kept.getFullPathName() + ", and the application"
                  : "It could not be moved aside, and the application") +
           " starts with its default settings.";
}
} // namespace

/** The framework's standalone application, with the instrument's own settings file. It keeps the
    framework's behaviour otherwise: the state is restored at start and saved when the user quits. */
class QuorvelStringsStandaloneApp final : public juce::JUCEApplication
{
public:
    QuorvelStringsStandaloneApp() { appProperties.setStorageParameters(settingsOptions()); }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        // A session logging out or a system shutting down ends the application with SIGTERM: it
        // quits as if the user had, so the current sound is saved.
        quitOnSignals = std::make_unique<QuitOnSignals>([this] { systemRequestedQuit(); });

        // Before anything asks for the settings, which loads them.
        const auto settingsProblem = setAsideUnreadableSettings(settingsOptions().getDefaultFile());
        if (settingsProblem.isNotEmpty())
            std::cerr << JucePlugin_Name << ": " << settingsProblem << std::endl;

        // Without a display there is no window; the holder alone still runs the audio.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            pluginHolder = createPluginHolder();
            return;
        }

        mainWindow = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            createPluginHolder());
        mainWindow->setVisible(true);
        // Showing the window waits for the X server, which may leave a close request unread.
        windowEvents = std::make_unique<PendingWindowEvents>();
        if (settingsProblem.isNotEmpty())
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Settings not read",
                                                   settingsProblem, {}, mainWindow.get());
    }

    void shutdown() override
    {
        quitOnSignals = nullptr;
        windowEvents = nullptr;
        pluginHolder = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (pluginHolder != nullptr)
            pluginHolder->savePluginState();
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        }
        else
        {
            quit();
        }
    }

private:
    /** No preferred device or channel configuration: the device setup starts from the framework's defaults.
     */
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder()
    {
        return std::make_unique<juce::StandalonePluginHolder>(appProperties.getUserSettings(), false);
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<PendingWindowEvents> windowEvents;
    std::unique_ptr<QuitOnSignals> quitOnSignals;
};

START_JUCE_APPLICATION(QuorvelStringsStandaloneApp)
