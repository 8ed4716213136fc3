#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

// The message loop's own step; this build has no modal loops, so there is no public way to run the
// loop for a while.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

using namespace testing_helpers;

namespace
{
void deliverPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

/** Lets real windows open on a bare X server. The framework asks for the window manager's atoms
    only if they exist, and without a window manager they do not: setting a window's type then
    fails, and Xlib's own error handler ends the process. The application installs the framework's
    handlers, which log such an error and go on; a test process has none, so it gets one that does
    the same. */
void surviveXErrors()
{
    using Handler = int (*)(void*, void*);
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY);
    ASSERT_NE(x11, nullptr);
    const auto setHandler = reinterpret_cast<Handler (*)(Handler)>(dlsym(x11, "XSetErrorHandler"));
    ASSERT_NE(setHandler, nullptr);
    setHandler([](void*, void*) { return 0; });
}

juce::File example(const char* name)
{
    return juce::File(QS_SOURCE_DIR).getChildFile("examples").getChildFile(name);
}

/** The menu's items as text, a tick marked "*" and a greyed item "-" before it. */
juce::StringArray itemsOf(const juce::PopupMenu& menu)
{
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        items.add(juce::String(item.isTicked ? "*" : "") + (item.isEnabled ? "" : "-") + item.text);
    }
    return items;
}

/** The alert windows on the screen. */
std::vector<juce::AlertWindow*> alerts()
{
    std::vector<juce::AlertWindow*> found;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            found.push_back(alert);
    return found;
}

juce::MouseEvent rightClickAt(juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, position, now, 1, false);
}
} // namespace

TEST(TuningMenu, RightClickOnThePanelOpensTheMenuAndItsItemsLoadAndChooseTunings)
{
    if (const auto reason = uitest::whyNoWindows(); reason.isNotEmpty())
        GTEST_SKIP() << reason;
    surviveXErrors();
    auto processor = makeProcessor();
    QuorvelStringsEditor editor(*processor);
    editor.addToDesktop(0);
    editor.setVisible(true);

    EXPECT_EQ(itemsOf(editor.makeTuningMenu()),
              juce::StringArray(
                  {"Load Scale (.scl)...", "-Load Keyboard Mapping (.kbm)...", "*Divider Tuning (Default)"}));

    // A right-click on the background, between the controls, opens it on the screen. Without a
    // pointer on the display, the open menu soon closes itself, so it is looked for at once.
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    editor.mouseDown(rightClickAt(editor, {20.0f, 20.0f}));
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windowsBefore + 1);
    EXPECT_TRUE(juce::Desktop::getInstance().getComponent(windowsBefore)->isShowing());
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    deliverPendingMessages();
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windowsBefore);

    // The divider tuning chosen from the menu plays exactly what the instrument plays without it.
    editor.chooseTuningMenuItem(QuorvelStringsEditor::dividerTuningItem);
    EXPECT_TRUE(processor->getTuning().isDividerTuning());
    auto untouched = makeProcessor();
    const auto chord = [](QuorvelStringsProcessor& p)
    {
        renderBlock(
            p, 64,
            {{0, juce::MidiMessage::noteOn(1, 62, 0.8f)}, {0, juce::MidiMessage::noteOn(1, 69, 0.8f)}});
        return renderSpan(p, 24000);
    };
    EXPECT_EQ(chord(*processor), chord(*untouched));

    editor.loadScaleFile(example("just-intonation-5-limit-c.scl"));
    EXPECT_EQ(processor->getTuning().name, "5-limit just intonation on C");
    EXPECT_EQ(itemsOf(editor.makeTuningMenu()),
              juce::StringArray({"Load Scale (.scl)...", "Load Keyboard Mapping (.kbm)...",
                                 "Divider Tuning (Default)", "*5-limit just intonation on C"}));

    editor.loadScaleFile(example("19-tone-equal-temperament.scl"));
    deliverPendingMessages();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->getName(), "Tuning Not Loaded");
    EXPECT_TRUE(alerts()[0]->isShowing());
    EXPECT_TRUE(editor.getLastTuningRefusal().startsWith("19-tone-equal-temperament.scl: key 12 (C0) is "));
    EXPECT_EQ(processor->getTuning().name, "5-limit just intonation on C");

    // A refused mapping leaves the tuning too; a playable one takes it over.
    editor.loadMappingFile(example("19-tone-equal-temperament-12-keys.kbm"));
    EXPECT_TRUE(editor.getLastTuningRefusal().contains("The mapping's formal octave, degree 19 of the scale"))
        << editor.getLastTuningRefusal();
    editor.loadScaleFile(example("19-tone-equal-temperament.scl").getSiblingFile("missing.scl"));
    EXPECT_TRUE(editor.getLastTuningRefusal().startsWith("missing.scl: cannot be read"));
    // A named pipe with no writer, or a device, would hold the message thread in the open or the read.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("qs-tuning-folder", "", false);
    ASSERT_TRUE(folder.createDirectory());
    const auto pipe = folder.getChildFile("pipe.scl");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& unreadable : {pipe, juce::File("/dev/zero")})
    {
        editor.loadScaleFile(unreadable);
        EXPECT_EQ(editor.getLastTuningRefusal(),
                  unreadable.getFileName() + ": cannot be read (not a regular file)");
    }
    editor.loadMappingFile(folder);
    EXPECT_EQ(editor.getLastTuningRefusal(), folder.getFileName() + ": cannot be read (a folder)");
    EXPECT_EQ(processor->getTuning().name, "5-limit just intonation on C");
    folder.deleteRecursively();

    editor.chooseTuningMenuItem(QuorvelStringsEditor::dividerTuningItem);
    EXPECT_TRUE(processor->getTuning().isDividerTuning());
    renderBlock(*processor, 16);
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_EQ(processor->getEngine().getToneGenerator().getIncrement(pc),
                  untouched->getEngine().getToneGenerator().getIncrement(pc));

    editor.removeFromDesktop();
    deliverPendingMessages();
}

TEST(TuningMenu, AStateWhoseTuningCannotBePlayedSaysWhyUntilATuningIsChosen)
{
    auto processor = makeProcessor();
    QuorvelStringsEditor editor(*processor);
    const juce::StringArray plain{"Load Scale (.scl)...", "-Load Keyboard Mapping (.kbm)...",
                                  "*Divider Tuning (Default)"};

    // A state from elsewhere whose scale repeats at the tritave: the host opens it all the same.
    juce::XmlElement document("QuorvelStrings81");
    document.setAttribute("program", 2);
    auto* element = document.createNewChildElement("TUNING");
    element->setAttribute("name", "Tritaves");
    element->setAttribute("scale", "Tritaves\n1\n3/1\n");
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary(document, bytes);
    const auto restore = [&]
    { processor->setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize())); };
    restore();
    ASSERT_TRUE(processor->getTuning().isDividerTuning());
    const auto problem = processor->getStateTuningProblem();
    ASSERT_TRUE(problem.startsWith("the saved scale: key 12 (C0) is ")) << problem;

    // The reason follows the divider tuning, greyed, in lines no wider than the menu's other items.
    const auto items = itemsOf(editor.makeTuningMenu());
    ASSERT_GT(items.size(), plain.size() + 1);
    juce::StringArray reason;
    for (int i = 0; i < items.size(); ++i)
    {
        if (i < plain.size())
        {
            EXPECT_EQ(items[i], plain[i]);
            continue;
        }
        EXPECT_TRUE(items[i].startsWith("-")) << items[i];
        EXPECT_LE(items[i].length(), 1 + 60) << items[i];
        reason.add(items[i].substring(1));
    }
    EXPECT_EQ(reason.joinIntoString(" "), "The saved tuning is not played: " + problem);

    // Choosing a tuning answers it, the divider tuning as much as a scale.
    editor.chooseTuningMenuItem(QuorvelStringsEditor::dividerTuningItem);
    EXPECT_EQ(itemsOf(editor.makeTuningMenu()), plain);
    restore();
    editor.loadScaleFile(example("just-intonation-5-limit-c.scl"));
    EXPECT_EQ(itemsOf(editor.makeTuningMenu()).size(), 4);
    EXPECT_TRUE(processor->getStateTuningProblem().isEmpty());
}
