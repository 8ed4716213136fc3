#include "CommandLine.h"
#include "Commands.h"
#include "OutputFile.h"
#include "PluginEditor.h"
#include "params/ParameterTable.h"
#include "ui/PanelLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>
#include <vector>

namespace cli
{
namespace
{
const char* const usage = "quorvel-strings web-assets FOLDER";

/** Frames of a knob or fader, spread evenly over its travel: enough that a frame is never more than
    a fraction of a pixel from where the panel would draw the control. */
constexpr int knobFrames = 256;
constexpr int faderFrames = 192;
/** Lamp brightness in twentieths, so the phaser lamp's floor of 35 % is a frame of its own. */
constexpr int lampFrames = 21;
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

void writePng(const juce::File& file, const juce::Image& image)
{
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, encoded))
        fail("cannot write " + quoted(file.getFullPathName()) + ": PNG encoding failed");
    writeFile(file, encoded.getMemoryBlock());
}

/** The component alone on a clear image, in its own pixels times the scale. */
juce::Image picture(juce::Component& component, int scale)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, static_cast<float>(scale));
}

/** The frames of a component as a sheet, row by row, each drawn after `show(frame)` set it up. */
void writeSheet(const juce::File& file, juce::Component& component, int frames, int scale,
                const std::function<void(int)>& show)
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
    writePng(file, sheet);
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

/** The fader's slot (its left half with the cap at the right end, its right half with the cap at the
    left end) and the sheet of its windows; fails if any frame differs from the slot outside its
    window, which would show as a mark the page never draws. */
void writeFader(const juce::File& folder, const juce::String& name, juce::Slider& slider, int frames,
                int scale, const std::vector<int>& offsets, const std::function<void(int)>& show)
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
    writePng(folder.getChildFile(name + "-slot.png"), slot);

    const int window = faderWindow * scale;
    const int columns = juce::jmin(frames, sheetColumns);
    const int rows = (frames + columns - 1) / columns;
    juce::Image sheet(juce::Image::ARGB, window * columns, h * rows, true);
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
    writePng(folder.getChildFile(name + ".png"), sheet);
}

/** The editor's child at these panel bounds; the layout places exactly one there. */
template <typename Type> Type& childAt(juce::Component& editor, PanelLayout::Bounds bounds)
{
    const juce::Rectangle<int> wanted(bounds.x + PanelLayout::cheekWidth, bounds.y, bounds.width,
                                      bounds.height);
    for (auto* c : editor.getChildren())
        if (auto* typed = dynamic_cast<Type*>(c); typed != nullptr && c->getBounds() == wanted)
            return *typed;
    fail("the panel has no control at " + wanted.toString());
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

juce::String slotName(PanelLayout::Slot slot)
{
    using Slot = PanelLayout::Slot;
    if (slot == Slot::programBox)
        return "program";
    if (slot == Slot::prevButton)
        return "previous";
    if (slot == Slot::nextButton)
        return "next";
    return params::spec(PanelLayout::parameterOf(slot)).id;
}

void runWebAssets(const juce::ArgumentList& list)
{
    const Arguments arguments(list, 1, {{"--help", false, false}});
    arguments.expectPositionals(1, usage);
    const auto folder = resolveFile(arguments.positionals()[0]);
    if (folder.existsAsFile() || !folder.createDirectory())
        fail("cannot write " + quoted(folder.getFullPathName()) + ": not a folder that can be made");

    QuorvelStringsProcessor processor;
    QuorvelStringsEditor editor(processor);
    editor.pollProcessor();

    using Slot = PanelLayout::Slot;
    juce::Array<juce::var> controls;
    for (const auto& placement : PanelLayout::placements)
    {
        auto* o = new juce::DynamicObject;
        const auto name = slotName(placement.slot);
        o->setProperty("name", name);
        o->setProperty("image", name + ".png");
        juce::Component* component = nullptr;
        juce::Slider* fader = nullptr;
        std::function<void(int)> show;
        int frames = 1;
        if (placement.slot == Slot::programBox)
        {
            auto& box = childAt<juce::ComboBox>(editor, placement.bounds);
            component = &box;
            o->setProperty("kind", "program");
            // Frame 0 shows no program, as the box does for a number outside the list.
            frames = processor.getNumPrograms() + 1;
            show = [&box](int frame) { box.setSelectedId(frame, juce::dontSendNotification); };
        }
        else if (placement.slot == Slot::prevButton || placement.slot == Slot::nextButton)
        {
            auto& button = childAt<StepButton>(editor, placement.bounds);
            component = &button;
            o->setProperty("kind", "step");
            o->setProperty("step", button.next ? 1 : -1);
            frames = 2; // up, pressed
            show = [&button](int frame) { button.pressed = frame == 1; };
        }
        else if (placement.slot == Slot::colourSwitch)
        {
            auto& slide = childAt<MiniSlide>(editor, placement.bounds);
            component = &slide;
            o->setProperty("kind", "slide");
            frames = 2; // off (up), on (down)
            show = [&slide](int frame) { slide.on = frame == 1; };
        }
        else
        {
            auto& slider = childAt<juce::Slider>(editor, placement.bounds);
            component = &slider;
            const bool knob = slider.isRotary();
            o->setProperty("kind", knob ? "knob" : "fader");
            frames = knob ? knobFrames : faderFrames;
            // Pixels of drag for the whole range: right and up raise a knob, right raises a fader.
            o->setProperty("dragPixels", slider.getMouseDragSensitivity());
            o->setProperty("doubleClick", slider.isDoubleClickReturnEnabled()
                                              ? juce::var(slider.getDoubleClickReturnValue())
                                              : juce::var());
            show = [&slider, frames](int frame)
            {
                slider.setValue(slider.proportionOfLengthToValue(static_cast<double>(frame) / (frames - 1)),
                                juce::dontSendNotification);
            };
            if (!knob)
                fader = &slider;
        }
        if (placement.slot != Slot::programBox && placement.slot != Slot::prevButton &&
            placement.slot != Slot::nextButton)
            o->setProperty("parameter", static_cast<int>(PanelLayout::parameterOf(placement.slot)));
        o->setProperty("bounds", boundsOf(*component));
        o->setProperty("frames", frames);
        o->setProperty("columns", juce::jmin(frames, sheetColumns));
        std::vector<int> offsets;
        if (fader != nullptr)
        {
            offsets = faderOffsets(*fader, frames, show);
            o->setProperty("slot", name + "-slot.png");
            o->setProperty("window", faderWindow);
            juce::Array<juce::var> offsetList;
            for (const auto offset : offsets)
                offsetList.add(offset);
            o->setProperty("offsets", offsetList);
        }
        for (const auto scale : scales)
        {
            const auto sub = folder.getChildFile(juce::String(scale) + "x");
            sub.createDirectory();
            if (fader != nullptr)
                writeFader(sub, name, *fader, frames, scale, offsets, show);
            else
                writeSheet(sub.getChildFile(name + ".png"), *component, frames, scale, show);
        }
        controls.add(juce::var(o));
    }

    for (size_t i = 0; i < PanelLayout::registers.size(); ++i)
    {
        const auto& entry = PanelLayout::registers[i];
        auto& button = childAt<RedButton>(editor, PanelLayout::registerSwitch(entry.centreX));
        auto& lamp = childAt<PanelLed>(editor, PanelLayout::registerLamp(entry.centreX));
        const juce::String name = params::spec(entry.parameter).id;
        auto* o = new juce::DynamicObject;
        o->setProperty("kind", "register");
        o->setProperty("name", name);
        o->setProperty("parameter", static_cast<int>(entry.parameter));
        o->setProperty("image", name + ".png");
        o->setProperty("bounds", boundsOf(button));
        o->setProperty("frames", 3); // off, on, pressed while off
        o->setProperty("columns", 3);
        // The cap with its margin, as the switch's hit test takes it.
        juce::Array<juce::var> hit;
        for (int y = 0; y < button.getHeight(); ++y)
            for (int x = 0; x < button.getWidth(); ++x)
                if (button.hitTest(x, y) && hit.isEmpty())
                    hit.add(x, y);
        for (int y = button.getHeight() - 1; y >= 0 && hit.size() == 2; --y)
            for (int x = button.getWidth() - 1; x >= 0; --x)
                if (button.hitTest(x, y))
                {
                    hit.add(x + 1, y + 1);
                    break;
                }
        o->setProperty("hit", hit);
        // Switching one brass register on by hand switches the other off.
        if (i == PanelLayout::trumpetRegister || i == PanelLayout::hornRegister)
            o->setProperty(
                "turnsOff",
                static_cast<int>(
                    PanelLayout::registers[i == PanelLayout::trumpetRegister ? PanelLayout::hornRegister
                                                                             : PanelLayout::trumpetRegister]
                        .parameter));
        if (i == PanelLayout::phaserRegister)
        {
            // How bright the editor lights the phaser's lamp when the sweep stands at its start.
            const auto wasOn = button.on;
            button.on = true;
            editor.pollProcessor();
            o->setProperty("lampFloor", lamp.level);
            button.on = wasOn;
            editor.pollProcessor();
        }
        auto* l = new juce::DynamicObject;
        l->setProperty("image", name + "-lamp.png");
        l->setProperty("bounds", boundsOf(lamp));
        l->setProperty("frames", lampFrames);
        l->setProperty("columns", sheetColumns);
        o->setProperty("lamp", juce::var(l));
        for (const auto scale : scales)
        {
            const auto sub = folder.getChildFile(juce::String(scale) + "x");
            writeSheet(sub.getChildFile(name + ".png"), button, 3, scale,
                       [&button](int frame)
                       {
                           button.on = frame == 1;
                           button.pressed = frame == 2;
                       });
            writeSheet(sub.getChildFile(name + "-lamp.png"), lamp, lampFrames, scale,
                       [&lamp](int frame)
                       { lamp.level = static_cast<float>(frame) / static_cast<float>(lampFrames - 1); });
        }
        controls.add(juce::var(o));
    }

    // The background is the editor with every control hidden.
    for (auto* c : editor.getChildren())
        c->setVisible(false);
    for (const auto scale : scales)
        writePng(folder.getChildFile(juce::String(scale) + "x").getChildFile("background.png"),
                 picture(editor, scale));

    juce::Array<juce::var> parameters;
    for (const auto& spec : params::specs)
    {
        auto* p = new juce::DynamicObject;
        p->setProperty("id", spec.id);
        p->setProperty("minimum", spec.minimum);
        p->setProperty("maximum", spec.maximum);
        p->setProperty("skew", spec.skew);
        p->setProperty("defaultValue", spec.defaultValue);
        parameters.add(juce::var(p));
    }
    juce::Array<juce::var> programs;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        programs.add(QuorvelStringsEditor::programListText(i, processor.getProgramName(i)));

    auto* layout = new juce::DynamicObject;
    layout->setProperty("width", editor.getWidth());
    layout->setProperty("height", editor.getHeight());
    juce::Array<juce::var> scaleList;
    for (const auto scale : scales)
        scaleList.add(scale);
    layout->setProperty("scales", scaleList);
    layout->setProperty("background", "background.png");
    layout->setProperty("parameters", parameters);
    layout->setProperty("programs", programs);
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
display for every program) at scales 1 and 2 into FOLDER/1x and FOLDER/2x, and the layout with the
parameters and programs as FOLDER/panel.json. The web page composes its panel from them.

Exit status: 0 on success, 2 for any error, 128 plus the signal's number when interrupted.)",
                     nullptr},
                    runWebAssets);
}
} // namespace cli
