/*
 * Draws the instrument's panel into an image and writes it as a PNG or JPEG file. The options, the
 * state file and the output name are checked before the processor is built, so a mistake in them
 * costs no drawing. After that the settings go in, the editor paints, the image is encoded in
 * memory, and the finished bytes go to the output, which commit() completes.
 */
#include "CommandLine.h"
#include "Commands.h"
#include "OutputFile.h"
#include "PluginEditor.h"
#include "Settings.h"
#include "StateFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <optional>
#include <sys/stat.h>

namespace cli
{
namespace
{
const char* const usage =
    "quorvel-strings snapshot OUT.png|OUT.jpg [--program N] [--state FILE] [--scale 1|2]";

/** The picture format that the output's name asks for; PNG for standard output, devices and pipes. */
std::unique_ptr<juce::ImageFileFormat> formatFor(const juce::String& path)
{
    const auto file = resolveFile(path);
    // Lower case lets "OUT.PNG" through as well. The extension is looked at before the kind of
    // file, so a named pipe called "x.jpg" gets JPEG.
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".jpg" || extension == ".jpeg")
    {
        auto jpeg = std::make_unique<juce::JPEGImageFormat>();
        jpeg->setQuality(0.92f);
        return jpeg;
    }
    struct stat info
    {
    };
    // stat() succeeds only for something that exists, so a new name without an extension is not
    // taken for a stream and is refused below. Regular files and folders are excluded, which
    // leaves devices, pipes and the like.
    const bool streamed = path == "-" || (::stat(file.getFullPathName().toRawUTF8(), &info) == 0 &&
                                          !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
    if (extension == ".png" || streamed)
        return std::make_unique<juce::PNGImageFormat>();
    fail("cannot write " + quoted(file.getFullPathName()) + ": name a .png, .jpg or .jpeg file");
}

void runSnapshot(const juce::ArgumentList& list)
{
    const Arguments arguments(list, 1,
                              {{"--help", false, false},
                               {"--program", true, false},
                               {"--state", true, false},
                               {"--scale", true, false}});
    arguments.expectPositionals(1, usage);

    // The value is compared as text, so "2.0" is refused although it equals 2.
    const auto scaleText = arguments.value("--scale", "1");
    if (scaleText != "1" && scaleText != "2")
        fail("--scale " + quoted(scaleText) + " is not 1 or 2");
    const float scale = scaleText == "2" ? 2.0f : 1.0f;

    std::vector<Change> changes;
    // No time is allowed, as a single picture has no timeline: "5@2" fails.
    if (arguments.has("--program"))
        changes.push_back(parseProgram(arguments.value("--program"), false));
    std::optional<StateFile> state;
    juce::Array<juce::File> inputs;
    // The path is also kept in inputs, since OutputFile is told which files the command reads.
    if (arguments.has("--state"))
    {
        inputs.add(resolveFile(arguments.value("--state")));
        state = StateFile::read(inputs.getLast());
    }

    OutputFile output(arguments.positionals()[0], inputs);
    const auto format = formatFor(arguments.positionals()[0]);

    QuorvelStringsProcessor processor;
    configure(processor, state ? &state->bytes : nullptr, changes);

    // The image is declared outside the block so that it outlasts the editor, which is destroyed
    // before the processor it shows.
    juce::Image image;
    {
        // The panel is never put on screen: it paints straight into an image, so no window or
        // display connection is needed. What it polls (lamps, program display) is brought up to
        // date first, as its first tick would.
        QuorvelStringsEditor editor(processor);
        editor.pollProcessor();
        // The scale multiplies the pixels and not the layout: 1236 x 470 becomes 2472 x 940 at
        // scale 2.
        image = editor.createComponentSnapshot(editor.getLocalBounds(), true, scale);
    }

    // Encoding into memory first means that a failure here sends no part of a picture to a pipe or
    // standard output.
    juce::MemoryOutputStream encoded;
    if (!format->writeImageToStream(image, encoded))
        fail("cannot write " + quoted(output.getName()) + ": " + format->getFormatName() +
             " encoding failed");
    output.write(encoded.getMemoryBlock());
    // The message after this goes to standard error when the picture itself went to standard
    // output, where text would spoil the image data.
    output.commit();
    (output.isStandardOutput() ? std::cerr : std::cout)
        << "wrote " << output.getName() << " (" << image.getWidth() << " x " << image.getHeight() << ")"
        << std::endl;
}
} // namespace

// The picture size and the program range in this help are plain text, so they have to be edited by
// hand when the panel or the program table changes.
juce::ConsoleApplication::Command snapshotCommand()
{
    return withHelp(
        {"snapshot", "snapshot OUT.png|OUT.jpg [--program N] [--state FILE] [--scale 1|2]",
         "Draws the instrument's panel into a PNG or JPEG file",
         R"(Creates the instrument and its panel without a window or audio device and writes the panel
as a picture, 1236 x 470 pixels, or twice that with --scale 2: PNG for a .png name, JPEG for .jpg
or .jpeg. OUT may also be "-" for standard output, a device or a named pipe, which get PNG.

  --program N      factory program 0-49 or its name to show
  --state FILE     a saved state to show; a --program is selected after it; one whose tuning
                   the dividers cannot play is refused
  --scale 1|2      pixel scale, default 1

Exit status: 0 on success, 2 for any error, 128 plus the signal's number when interrupted.)",
         nullptr},
        runSnapshot);
}
} // namespace cli
