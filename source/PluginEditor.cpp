#include "PluginEditor.h"

#include "ui/PanelLayout.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace
{
constexpr int timerIntervalMs = 33;
constexpr int bubbleHoverTimeoutMs = 2000;
/** Pixels of drag that cover a knob's whole range. */
constexpr int knobDragPixels = 240;

/** A change of the lamp level this small is not worth a repaint. */
constexpr float lampThreshold = 0.01f;
/** The phaser lamp glows between 35 % and 100 % with the sweep. */
constexpr float phaserLampFloor = 0.35f;
constexpr float phaserLampSweep = 0.65f;

/** The program that a program number means, wrapped into 0 to count - 1. The processor's current
    program may be any int a restored state gave it, so this works in 64 bits and never goes negative. */
int wrapProgram(std::int64_t program, int count)
{
    if (count <= 0)
        return 0;
    const auto n = static_cast<std::int64_t>(count);
    return static_cast<int>(((program % n) + n) % n);
}

juce::Rectangle<int> toRectangle(PanelLayout::Bounds b)
{
    return {b.x, b.y, b.width, b.height};
}

/** Characters of a line of text in the tuning menu, about as wide as its widest item. */
constexpr int tuningMenuLineLength = 60;

/** The text in lines of at most maxLength characters, broken between words; a longer word has a
    line of its own. */
juce::StringArray wrapWords(const juce::String& text, int maxLength)
{
    juce::StringArray lines;
    juce::String line;
    for (const auto& word : juce::StringArray::fromTokens(text, " ", ""))
    {
        if (word.isEmpty())
            continue;
        if (line.isNotEmpty() && line.length() + 1 + word.length() > maxLength)
        {
            lines.add(line);
            line.clear();
        }
        line += (line.isEmpty() ? "" : " ") + word;
    }
    if (line.isNotEmpty())
        lines.add(line);
    return lines;
}
} // namespace

QuorvelStringsEditor::QuorvelStringsEditor(QuorvelStringsProcessor& owner)
    : AudioProcessorEditor(owner), processorRef(owner)
{
    setLookAndFeel(&lookAndFeel);

    using Slot = PanelLayout::Slot;
    setupKnob(cutoffKnob, Slot::cutoffKnob, "CUTOFF");
    setupKnob(resonanceKnob, Slot::resonanceKnob, "RESONANCE");
    cutoffKnob.slider.setDoubleClickReturnValue(true, 20000.0);
    resonanceKnob.slider.setDoubleClickReturnValue(true, 0.0);

    setupKnob(rateKnob, Slot::rateKnob, "RATE");
    setupFader(bassVolumeFader, Slot::bassVolumeFader, "VOLUME BASS");
    setupFader(crescendoFader, Slot::crescendoFader, "CRESCENDO");
    setupFader(sustainFader, Slot::sustainFader, "SUSTAIN LENGTH");
    setupFader(volumeFader, Slot::volumeFader, "VOLUME");

    for (size_t i = 0; i < registers.size(); ++i)
    {
        auto& reg = registers[i];
        const auto& entry = PanelLayout::registers[i];
        reg.button = std::make_unique<RedButton>(parameter(entry.parameter));
        reg.name = entry.name;
        addAndMakeVisible(*reg.button);
        // Added after its switch, the lamp is drawn over the switch's top edge.
        addAndMakeVisible(reg.led);
    }

    // Switching one brass register on by hand switches the other off, as one gesture the host can
    // see. Only clicks do this: programs, automation and states that set both keep both.
    const std::pair<size_t, size_t> brassPairs[]{{PanelLayout::trumpetRegister, PanelLayout::hornRegister},
                                                 {PanelLayout::hornRegister, PanelLayout::trumpetRegister}};
    for (const auto& [clicked, other] : brassPairs)
    {
        auto& otherButton = *registers[other].button;
        registers[clicked].button->onToggle = [&otherButton](bool nowOn)
        {
            if (nowOn && otherButton.on)
                otherButton.attachment.setValueAsCompleteGesture(0.0f);
        };
    }

    colourSwitch = std::make_unique<MiniSlide>(parameter(PanelLayout::parameterOf(Slot::colourSwitch)));
    addAndMakeVisible(*colourSwitch);

    for (int i = 0; i < processorRef.getNumPrograms(); ++i)
        programBox.addItem(programListText(i, processorRef.getProgramName(i)), i + 1);
    programBox.setSelectedId(currentProgramId(), juce::dontSendNotification);
    programBox.onChange = [this]
    {
        processorRef.setCurrentProgram(programBox.getSelectedId() - 1);
        programBox.repaint();
    };
    addAndMakeVisible(programBox);

    prevButton.onClick = [this] { stepProgram(-1); };
    nextButton.onClick = [this] { stepProgram(+1); };
    addAndMakeVisible(prevButton);
    addAndMakeVisible(nextButton);

    setSize(PanelLayout::editorWidth, PanelLayout::editorHeight);
    startTimer(timerIntervalMs);
}

QuorvelStringsEditor::~QuorvelStringsEditor()
{
    stopTimer();
    setLookAndFeel(nullptr);
}

juce::RangedAudioParameter& QuorvelStringsEditor::parameter(params::Index index)
{
    return *processorRef.apvts.getParameter(params::spec(index).id);
}

void QuorvelStringsEditor::setupKnob(Control& control, PanelLayout::Slot slot, const juce::String& label)
{
    control.label = label;
    auto& slider = control.slider;
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // Symmetric about the top; the printed scale uses the same arc.
    slider.setRotaryParameters(juce::MathConstants<float>::twoPi - PanelLayout::knobHalfArc,
                               juce::MathConstants<float>::twoPi + PanelLayout::knobHalfArc, true);
    slider.setMouseDragSensitivity(knobDragPixels);
    slider.setPopupDisplayEnabled(true, true, this, bubbleHoverTimeoutMs);
    attach(control, PanelLayout::parameterOf(slot));
}

void QuorvelStringsEditor::setupFader(Control& control, PanelLayout::Slot slot, const juce::String& label)
{
    control.label = label;
    auto& slider = control.slider;
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setPopupDisplayEnabled(true, true, this, bubbleHoverTimeoutMs);
    // A click on the track must not make the cap jump; only a drag moves it.
    slider.setSliderSnapsToMousePosition(false);
    attach(control, PanelLayout::parameterOf(slot));
}

void QuorvelStringsEditor::attach(Control& control, params::Index parameterIndex)
{
    control.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        processorRef.apvts, params::spec(parameterIndex).id, control.slider);
    addAndMakeVisible(control.slider);
}

int QuorvelStringsEditor::currentProgramId()
{
    // A restored state may hold any int as its program; one outside the list selects nothing and
    // the display shows "--". Compared, never offset, so no value can overflow.
    const int program = processorRef.getCurrentProgram();
    return program >= 0 && program < processorRef.getNumPrograms() ? program + 1 : 0;
}

void QuorvelStringsEditor::showCurrentProgram()
{
    programBox.setSelectedId(currentProgramId(), juce::dontSendNotification);
    programBox.repaint();
}

void QuorvelStringsEditor::stepProgram(int delta)
{
    const auto count = processorRef.getNumPrograms();
    if (count <= 0)
        return;
    processorRef.setCurrentProgram(
        wrapProgram(static_cast<std::int64_t>(processorRef.getCurrentProgram()) + delta, count));
    showCurrentProgram();
}

juce::Component& QuorvelStringsEditor::child(PanelLayout::Slot slot)
{
    using Slot = PanelLayout::Slot;
    switch (slot)
    {
    case Slot::programBox:
        return programBox;
    case Slot::prevButton:
        return prevButton;
    case Slot::nextButton:
        return nextButton;
    case Slot::cutoffKnob:
        return cutoffKnob.slider;
    case Slot::resonanceKnob:
        return resonanceKnob.slider;
    case Slot::colourSwitch:
        return *colourSwitch;
    case Slot::rateKnob:
        return rateKnob.slider;
    case Slot::bassVolumeFader:
        return bassVolumeFader.slider;
    case Slot::crescendoFader:
        return crescendoFader.slider;
    case Slot::sustainFader:
        return sustainFader.slider;
    case Slot::volumeFader:
        return volumeFader.slider;
    }
    return programBox;
}

void QuorvelStringsEditor::resized()
{
    // Every child is placed absolutely in panel coordinates, so a second layout gives the same bounds.
    for (const auto& placement : PanelLayout::placements)
    {
        child(placement.slot).setBounds(toRectangle(placement.bounds));
        if (placement.slot == PanelLayout::Slot::resonanceKnob)
        {
            for (size_t i = 0; i < registers.size(); ++i)
            {
                const auto centreX = PanelLayout::registers[i].centreX;
                registers[i].button->setBounds(toRectangle(PanelLayout::registerSwitch(centreX)));
                registers[i].led.setBounds(toRectangle(PanelLayout::registerLamp(centreX)));
            }
        }
    }

    bakeBackground();

    // The panel starts right of the left wooden cheek.
    const auto shift = [](juce::Component& c)
    { c.setTopLeftPosition(c.getX() + PanelLayout::cheekWidth, c.getY()); };
    for (const auto& placement : PanelLayout::placements)
        shift(child(placement.slot));
    for (auto& reg : registers)
    {
        shift(*reg.button);
        shift(reg.led);
    }
}

void QuorvelStringsEditor::bakeBackground()
{
    const auto knobMarks = [](const Control& control) {
        return PanelArtwork::ControlMarks{control.slider.getBounds(), control.label};
    };
    const auto faderMarks = [](const Control& control)
    {
        const auto& slider = control.slider;
        return PanelArtwork::ControlMarks{slider.getBounds(), control.label,
                                          slider.getPositionOfValue(slider.getMinimum()),
                                          slider.getPositionOfValue(slider.getMaximum())};
    };

    PanelArtwork::PanelMarks marks;
    marks.cutoff = knobMarks(cutoffKnob);
    marks.resonance = knobMarks(resonanceKnob);
    marks.rate = knobMarks(rateKnob);
    marks.faders = {faderMarks(bassVolumeFader), faderMarks(crescendoFader), faderMarks(sustainFader),
                    faderMarks(volumeFader)};
    for (size_t i = 0; i < registers.size(); ++i)
        marks.registers[i] = {registers[i].button->getBounds(), registers[i].name};
    marks.colourSwitch = colourSwitch->getBounds();

    background = PanelArtwork::bakeBackground(marks);
}

void QuorvelStringsEditor::paint(juce::Graphics& g)
{
    if (background.isValid())
        g.drawImage(background, getLocalBounds().toFloat());
}

void QuorvelStringsEditor::pollProcessor()
{
    for (size_t i = 0; i < registers.size(); ++i)
    {
        auto& reg = registers[i];
        auto level = reg.button->on ? 1.0f : 0.0f;
        if (i == PanelLayout::phaserRegister && reg.button->on)
            level = phaserLampFloor + phaserLampSweep * processorRef.phaserDisplay.load();
        if (std::abs(level - reg.led.level) > lampThreshold)
        {
            reg.led.level = level;
            reg.led.repaint();
        }
    }

    if (programBox.getSelectedId() != currentProgramId())
        showCurrentProgram();
}

void QuorvelStringsEditor::mouseDown(const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        showTuningMenu();
}

juce::PopupMenu QuorvelStringsEditor::makeTuningMenu()
{
    const auto current = processorRef.getTuning();
    juce::PopupMenu menu;
    menu.addItem(loadScaleItem, "Load Scale (.scl)...");
    menu.addItem(loadMappingItem, "Load Keyboard Mapping (.kbm)...", !current.isDividerTuning());
    menu.addSeparator();
    menu.addItem(dividerTuningItem, tuning::dividerTuningName, true, current.isDividerTuning());
    if (!current.isDividerTuning())
        menu.addItem(currentTuningItem,
                     juce::String::fromUTF8(current.name.data(), static_cast<int>(current.name.size())), true,
                     true);
    // The host opened a state whose tuning the dividers cannot play: the player hears the divider
    // tuning and learns why here, where tunings are chosen. A menu item is one line, so the reason
    // is wrapped into several.
    if (const auto problem = processorRef.getStateTuningProblem(); problem.isNotEmpty())
    {
        menu.addSeparator();
        for (const auto& line : wrapWords("The saved tuning is not played: " + problem, tuningMenuLineLength))
            menu.addItem(stateTuningProblemItem, line, false, false);
    }
    return menu;
}

void QuorvelStringsEditor::showTuningMenu()
{
    juce::Component::SafePointer<QuorvelStringsEditor> editor(this);
    makeTuningMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMousePosition(),
                                   [editor](int itemId)
                                   {
                                       if (editor != nullptr)
                                           editor->chooseTuningMenuItem(itemId);
                                   });
}

void QuorvelStringsEditor::chooseTuningMenuItem(int itemId)
{
    switch (itemId)
    {
    case loadScaleItem:
        chooseFile("Load Scale", "*.scl", &QuorvelStringsEditor::loadScaleFile);
        break;
    case loadMappingItem:
        chooseFile("Load Keyboard Mapping", "*.kbm", &QuorvelStringsEditor::loadMappingFile);
        break;
    case dividerTuningItem:
        processorRef.setTuning(tuning::dividerTuning());
        break;
    default:
        break;
    }
}

void QuorvelStringsEditor::chooseFile(const juce::String& title, const juce::String& patterns,
                                      void (QuorvelStringsEditor::*load)(const juce::File&))
{
    fileChooser = std::make_unique<juce::FileChooser>(title, juce::File(), patterns);
    juce::Component::SafePointer<QuorvelStringsEditor> editor(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode |
                                 juce::FileBrowserComponent::canSelectFiles,
                             [editor, load](const juce::FileChooser& chooser)
                             {
                                 const auto file = chooser.getResult();
                                 if (editor != nullptr && file != juce::File())
                                     (editor->*load)(file);
                             });
}

std::optional<std::string> QuorvelStringsEditor::readTuningFile(const juce::File& file)
{
    // Only a regular file: opening or reading a named pipe or a terminal waits for a writer, and
    // this runs on the message thread.
    std::error_code error;
    const auto type =
        std::filesystem::status(std::filesystem::u8path(file.getFullPathName().toStdString()), error).type();
    const bool exists = type != std::filesystem::file_type::not_found && !error;
    if (exists && type != std::filesystem::file_type::regular)
    {
        refuseTuning(file.getFileName() + ": cannot be read (" +
                     (type == std::filesystem::file_type::directory ? "a folder" : "not a regular file") +
                     ")");
        return std::nullopt;
    }
    // At most one byte more than a tuning file may have, so an outsized file is refused by the
    // tuning module's own check without being read whole.
    juce::FileInputStream in(file);
    if (!in.openedOk())
    {
        refuseTuning(file.getFileName() + ": cannot be read (" + in.getStatus().getErrorMessage() + ")");
        return std::nullopt;
    }
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes, static_cast<juce::pointer_sized_int>(tuning::Limits::maxFileBytes + 1));
    // An empty block has no data at all.
    return bytes.isEmpty() ? std::string()
                           : std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

void QuorvelStringsEditor::refuseTuning(const juce::String& reason)
{
    lastTuningRefusal = reason;
    refusalBox = juce::AlertWindow::showScopedAsync(
        juce::MessageBoxOptions::makeOptionsOk(juce::MessageBoxIconType::WarningIcon, "Tuning Not Loaded",
                                               reason, {}, this),
        nullptr);
}

void QuorvelStringsEditor::loadScaleFile(const juce::File& file)
{
    const auto text = readTuningFile(file);
    if (!text)
        return;
    const auto name = file.getFileName().toStdString();
    take(tuning::read({name, *text}));
}

void QuorvelStringsEditor::take(tuning::Reading reading)
{
    if (!reading.tuning)
    {
        refuseTuning(
            juce::String::fromUTF8(reading.problem.data(), static_cast<int>(reading.problem.size())));
        return;
    }
    processorRef.setTuning(std::move(*reading.tuning));
}

void QuorvelStringsEditor::loadMappingFile(const juce::File& file)
{
    const auto current = processorRef.getTuning();
    const auto name = file.getFileName().toStdString();
    // A mapping for the divider tuning is refused before its file is read.
    if (current.isDividerTuning())
    {
        take(tuning::readMapping(current, {name, {}}));
        return;
    }
    const auto text = readTuningFile(file);
    if (!text)
        return;
    take(tuning::readMapping(current, {name, *text}));
}
