#include "CommandLine.h"
#include "Commands.h"
#include "SafeOutputFile.h"
#include "Settings.h"
#include "StateFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <optional>

namespace cli
{
namespace
{
const char* const usage = "quorvel-strings snapshot OUT.png [--program N] [--state FILE] [--scale 1|2]";

void runSnapshot(const juce::ArgumentList& list)
{
    const Arguments arguments(list, 1,
                              {{"--help", false, false},
                               {"--program", true, false},
                               {"--state", true, false},
                               {"--scale", true, false}});
    arguments.expectPositionals(1, usage);

    const auto scaleText = arguments.value("--scale", "1");
    if (scaleText != "1" && scaleText != "2")
        fail("--scale " + quoted(scaleText) + " is not 1 or 2");
    const float scale = scaleText == "2" ? 2.0f : 1.0f;

    std::vector<Change> changes;
    if (arguments.has("--program"))
        changes.push_back(parseProgram(arguments.value("--program"), false));
    std::optional<StateFile> state;
    if (arguments.has("--state"))
        state = StateFile::read(resolveFile(arguments.value("--state")));

    SafeOutputFile output(resolveFile(arguments.positionals()[0]));

    QuorvelStringsProcessor processor;
    configure(processor, state ? &state->bytes : nullptr, changes);

    // The editor is never put on screen: it paints straight into an image, so no window or
    // display connection is needed. It must go before the processor it refers to, which is told
    // first, as hosts do.
    const auto closeEditor = [&processor](juce::AudioProcessorEditor* panel)
    {
        processor.editorBeingDeleted(panel);
        delete panel;
    };
    std::unique_ptr<juce::AudioProcessorEditor, decltype(closeEditor)> editor(
        processor.createEditorIfNeeded(), closeEditor);
    if (editor == nullptr)
        fail("the instrument has no panel to draw");

    // What the panel polls (lamps, program display) is brought up to date as its first tick would.
    if (auto* timer = dynamic_cast<juce::Timer*>(editor.get()))
        timer->timerCallback();

    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, scale);
    {
        auto stream = output.openStream();
        juce::PNGImageFormat png;
        if (!png.writeImageToStream(image, *stream))
            fail("cannot write " + quoted(output.getTarget().getFullPathName()) + ": PNG encoding failed");
        stream->flush();
        if (stream->getStatus().failed())
            fail("cannot write " + quoted(output.getTarget().getFullPathName()) + ": " +
                 stream->getStatus().getErrorMessage());
    }
    output.commit();
    std::cout << "wrote " << output.getTarget().getFullPathName() << " (" << image.getWidth() << " x "
              << image.getHeight() << ")" << std::endl;
}
} // namespace

juce::ConsoleApplication::Command snapshotCommand()
{
    return withHelp({
        "snapshot", "snapshot OUT.png [--program N] [--state FILE] [--scale 1|2]",
        "Draws the instrument's panel into a PNG file",
        R"(Creates the instrument and its panel without a window or audio device and writes the panel
as a PNG picture, 1236 x 470 pixels, or twice that with --scale 2.

  --program N      factory program 0-49 to show
  --state FILE     a saved state to show; a --program is selected after it
  --scale 1|2      pixel scale, default 1)",
                     nullptr},
                    runSnapshot);
}
} // namespace cli
