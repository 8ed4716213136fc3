#include "CommandLine.h"
#include "Commands.h"
#include "OutputFile.h"
#include "PluginEditor.h"
#include "ui/PanelModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <iostream>
#include <vector>

namespace cli
{
namespace
{
const char* const usage = "quorvel-strings web-assets FOLDER";

/** Frames per row of a sheet; a long strip would pass the size a browser decodes. */
constexpr int sheetColumns = 16;
constexpr int scales[]{1, 2};

/** Writes a file whole, as every output of the tool is written: a failed or interrupted run leaves
    no half-written asset and no temporary behind. */
void writeFile(const juce::File& file, const juce::MemoryBlock& bytes)
{
    OutputFile output(file.getFullPathName(), {});
    output.write(bytes);
    output.commit();
}

juce::MemoryBlock encodePng(const juce::Image& image, const juce::String& name)
{
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, encoded))
        fail("cannot write " + quoted(name) + ": PNG encoding failed");
    return encoded.getMemoryBlock();
}

/** The pictures at every scale, written into a folder of each scale's. A picture the same as an
    earlier one at every scale (the eight register switches, their lamps, faders alike) is written
    once, under the earlier name, so the page loads it and the Windows module holds it only once. */
class PictureFiles
{
public:
    explicit PictureFiles(const juce::File& folder) : root(folder) {}

    using Scaled = std::array<juce::Image, std::size(scales)>;

    /** The file name the layout gives for the pictures: name, or that of an earlier same picture. */
    juce::String add(const juce::String& name, const Scaled& images)
    {
        Written entry{name, {}};
        for (std::size_t i = 0; i < images.size(); ++i)
            entry.bytes[i] = encodePng(images[i], name);
        for (const auto& earlier : written)
            if (earlier.bytes == entry.bytes)
                return earlier.name;
        for (std::size_t i = 0; i < images.size(); ++i)
        {
            const auto sub = root.getChildFile(juce::String(scales[i]) + "x");
            sub.createDirectory();
            writeFile(sub.getChildFile(name), entry.bytes[i]);
        }
        written.push_back(std::move(entry));
        return name;
    }

private:
    struct Written
    {
        juce::String name;
        std::array<juce::MemoryBlock, std::size(scales)> bytes;
    };
    juce::File root;
    std::vector<Written> written;
};

/** The component alone on a clear image, in its own pixels times the scale. */
juce::Image picture(juce::Component& component, int scale)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, static_cast<float>(scale));
}

/** The frames of a component as a sheet, row by row, each drawn after `show(frame)` set it up. */
juce::Image drawSheet(juce::Component& component, int frames, int scale, const std::function<void(int)>& show)
{
    const int columns = juce::jmin(frames, sheetColumns);
    const int rows = (frames + columns - 1) / columns;
    const int w = component.getWidth() * scale;
    const int h = component.getHeight() * scale;
    juce::Image sheet(juce::Image::ARGB, w * columns, h * rows, true);
    {
        juce::Graphics g(sheet);
        for (int frame = 0; frame < frames; ++frame)
        {
            show(frame);
            g.drawImageAt(picture(component, scale), frame % columns * w, frame / columns * h);
        }
    }
    return sheet;
}

/** A fader's cap moves over a slot that stays as it is, so its sheet holds only a window round the
    cap for each frame, drawn over the slot alone: a window from the cap's centre less this far. */
constexpr int faderWindow = 84;
constexpr int faderWindowLeft = 38;

/** Where each frame's window starts, in the fader's own pixels. */
std::vector<int> faderOffsets(juce::Slider& slider, int frames, const std::function<void(int)>& show)
{
    std::vector<int> offsets;
    for (int frame = 0; frame < frames; ++frame)
    {
        show(frame);
        const auto centre = juce::roundToInt(slider.getPositionOfValue(slider.getValue()));
        offsets.push_back(juce::jlimit(0, slider.getWidth() - faderWindow, centre - faderWindowLeft));
    }
    return offsets;
}

struct FaderPictures
{
    juce::Image slot, sheet;
};

/** The fader's slot (its left half with the cap at the right end, its right half with the cap at the
    left end) and the sheet of its windows; fails if any frame differs from the slot outside its
    window, which would show as a mark the page never draws. */
FaderPictures drawFader(const juce::String& name, juce::Slider& slider, int frames, int scale,
                        const std::vector<int>& offsets, const std::function<void(int)>& show)
{
    const int w = slider.getWidth() * scale;
    const int h = slider.getHeight() * scale;
    show(0);
    const auto atMinimum = picture(slider, scale);
    show(frames - 1);
    const auto atMaximum = picture(slider, scale);
    juce::Image slot(juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g(slot);
        g.drawImageAt(atMaximum.getClippedImage({0, 0, w / 2, h}), 0, 0);
        g.drawImageAt(atMinimum.getClippedImage({w / 2, 0, w - w / 2, h}), w / 2, 0);
    }

    const int window = faderWindow * scale;
    const int columns = juce::jmin(frames, sheetColumns);
    const int rows = (frames + columns - 1) / columns;
    juce::Image sheet(juce::Image::ARGB, window * columns, h * rows, true);
    {
        juce::Graphics g(sheet);
        const juce::Image::BitmapData slotPixels(slot, juce::Image::BitmapData::readOnly);
        for (int frame = 0; frame < frames; ++frame)
        {
            show(frame);
            const auto image = picture(slider, scale);
            const int left = offsets[static_cast<size_t>(frame)] * scale;
            const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((x < left || x >= left + window) &&
                        pixels.getPixelColour(x, y).getARGB() != slotPixels.getPixelColour(x, y).getARGB())
                        fail("the " + name + " fader's cap reaches past its window at frame " +
                             juce::String(frame));
            g.drawImageAt(image.getClippedImage({left, 0, window, h}), frame % columns * window,
                          frame / columns * h);
        }
    }
    return {slot, sheet};
}

juce::var boundsOf(const juce::Component& c)
{
    auto* o = new juce::DynamicObject;
    o->setProperty("x", c.getX());
    o->setProperty("y", c.getY());
    o->setProperty("width", c.getWidth());
    o->setProperty("height", c.getHeight());
    return juce::var(o);
}

void runWebAssets(const juce::ArgumentList& list)
{
    const Arguments arguments(list, 1, {{"--help", false, false}});
    arguments.expectPositionals(1, usage);
    const auto folder = resolveFile(arguments.positionals()[0]);
    if (folder.existsAsFile() || !folder.createDirectory())
        fail("cannot write " + quoted(folder.getFullPathName()) + ": not a folder that can be made");

    PictureFiles pictures(folder);
    QuorvelStringsProcessor processor;
    QuorvelStringsEditor editor(processor);
    editor.pollProcessor();

    // Every control of the panel's table, in its order, which is the order the page draws them in:
    // the editor's children are made in that order too.
    const juce::StringArray kinds{"knob", "fader", "register", "lamp", "slide", "program", "step"};
    juce::Array<juce::var> controls;
    const auto& table = panel::controls();
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const auto& control = table[i];
        auto& component = *editor.getChildComponent(static_cast<int>(i));
        const juce::String name = control.name;
        const auto frames = control.frames;
        auto* o = new juce::DynamicObject;
        o->setProperty("name", name);
        o->setProperty("kind", kinds[static_cast<int>(control.kind)]);
        o->setProperty("bounds", boundsOf(component));
        o->setProperty("frames", frames);
        o->setProperty("columns", juce::jmin(frames, sheetColumns));

        // How the component looks in each frame that the panel model picks for it.
        std::function<void(int)> show;
        juce::Slider* fader = nullptr;
        switch (control.kind)
        {
        case panel::Kind::knob:
        case panel::Kind::fader:
        {
            auto& slider = dynamic_cast<juce::Slider&>(component);
            show = [&slider, frames](int frame)
            {
                slider.setValue(slider.proportionOfLengthToValue(static_cast<double>(frame) / (frames - 1)),
                                juce::dontSendNotification);
            };
            if (control.kind == panel::Kind::fader)
                fader = &slider;
            break;
        }
        case panel::Kind::registerSwitch:
        {
            auto& button = dynamic_cast<RedButton&>(component);
            show = [&button](int frame)
            {
                button.on = frame == 1;
                button.pressed = frame == 2;
            };
            break;
        }
        case panel::Kind::lamp:
        {
            auto& lamp = dynamic_cast<PanelLed&>(component);
            show = [&lamp, frames](int frame)
            { lamp.level = static_cast<float>(frame) / static_cast<float>(frames - 1); };
            break;
        }
        case panel::Kind::slideSwitch:
        {
            auto& slide = dynamic_cast<MiniSlide&>(component);
            show = [&slide](int frame) { slide.on = frame == 1; };
            break;
        }
        case panel::Kind::programBox:
        {
            auto& box = dynamic_cast<juce::ComboBox&>(component);
            // Frame 0 shows no program, as the box does for a number outside the list.
            show = [&box](int frame) { box.setSelectedId(frame, juce::dontSendNotification); };
            break;
        }
        case panel::Kind::stepButton:
        {
            auto& button = dynamic_cast<StepButton&>(component);
            show = [&button](int frame) { button.pressed = frame == 1; };
            break;
        }
        }

        std::vector<int> offsets;
        if (fader != nullptr)
        {
            offsets = faderOffsets(*fader, frames, show);
            o->setProperty("window", faderWindow);
            juce::Array<juce::var> offsetList;
            for (const auto offset : offsets)
                offsetList.add(offset);
            o->setProperty("offsets", offsetList);
        }
        PictureFiles::Scaled sheets, slots;
        for (std::size_t s = 0; s < std::size(scales); ++s)
        {
            if (fader != nullptr)
            {
                auto drawn = drawFader(name, *fader, frames, scales[s], offsets, show);
                slots[s] = drawn.slot;
                sheets[s] = drawn.sheet;
            }
            else
                sheets[s] = drawSheet(component, frames, scales[s], show);
        }
        o->setProperty("image", pictures.add(name + ".png", sheets));
        if (fader != nullptr)
            o->setProperty("slot", pictures.add(name + "-slot.png", slots));
        controls.add(juce::var(o));
    }
    // The pictures were drawn with the controls set by hand; the background needs none of them.

    // The background is the editor with every control hidden.
    for (auto* c : editor.getChildren())
        c->setVisible(false);
    PictureFiles::Scaled backgrounds;
    for (std::size_t i = 0; i < std::size(scales); ++i)
        backgrounds[i] = picture(editor, scales[i]);

    auto* layout = new juce::DynamicObject;
    layout->setProperty("width", editor.getWidth());
    layout->setProperty("height", editor.getHeight());
    juce::Array<juce::var> scaleList;
    for (const auto scale : scales)
        scaleList.add(scale);
    layout->setProperty("scales", scaleList);
    layout->setProperty("background", pictures.add("background.png", backgrounds));
    layout->setProperty("controls", controls);
    const auto json = juce::JSON::toString(juce::var(layout), false);
    juce::MemoryBlock bytes(json.toRawUTF8(), json.getNumBytesAsUTF8());
    writeFile(folder.getChildFile("panel.json"), bytes);
    std::cout << "wrote the panel's assets to " << folder.getFullPathName() << std::endl;
}
} // namespace

juce::ConsoleApplication::Command webAssetsCommand()
{
    return withHelp({"web-assets", "web-assets FOLDER",
                     "Writes the panel's pictures and layout for the web page",
                     R"(Draws the panel's background without its controls, every control's frames as sheets
(knobs, faders, register switches and lamps, the colour switch, the step buttons, the program
display for every program) at scales 1 and 2 into FOLDER/1x and FOLDER/2x, and where they go as
FOLDER/panel.json. The web page composes its panel from them.

Exit status: 0 on success, 2 for any error, 128 plus the signal's number when interrupted.)",
                     nullptr},
                    runWebAssets);
}
} // namespace cli
