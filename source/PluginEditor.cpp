#include "PluginEditor.h"

#include "ui/PanelLayout.h"
#include "ui/TuningMenuText.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace
{
constexpr int timerIntervalMs = 33;
constexpr int bubbleHoverTimeoutMs = 2000;

/** A change of the lamp level this small is not worth a repaint. */
constexpr float lampThreshold = 0.01f;

/** A control's bounds on the panel, left of which lies the cheek the artwork is drawn beside. */
juce::Rectangle<int> panelBounds(const panel::Control& control)
{
    const auto b = control.bounds;
    return {b.x - PanelLayout::cheekWidth, b.y, b.width, b.height};
}
} // namespace

QuorvelStringsEditor::QuorvelStringsEditor(QuorvelStringsProcessor& owner)
    : AudioProcessorEditor(owner), processorRef(owner)
{
    setLookAndFeel(&lookAndFeel);

    // Made and added in the table's order, so that where two controls overlap the later one is on
    // top, for the picture and for the mouse: a lamp over its switch's top edge, a switch over the
    // knob beside it.
    const auto& table = panel::controls();
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        controls[i] = makeControl(table[i]);
        if (panel::isSlider(table[i]))
        {
            auto& slider = controlAt<juce::Slider>(i);
            sliderAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
                processorRef.apvts, params::spec(static_cast<params::Index>(table[i].parameter)).id, slider);
            slider.setDoubleClickReturnValue(true, table[i].doubleClickValue);
        }
        addAndMakeVisible(*controls[i]);
    }

    // Switching one brass register on by hand switches the other off, as one gesture the host can
    // see. Only clicks do this: programs, automation and states that set both keep both.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind == panel::Kind::registerSwitch && table[i].turnsOff != panel::noParameter)
        {
            auto& other = switchOf(table[i].turnsOff);
            controlAt<RedButton>(i).onToggle = [&other](bool nowOn)
            {
                if (nowOn && other.on)
                    other.attachment.setValueAsCompleteGesture(0.0f);
            };
        }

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

std::unique_ptr<juce::Component> QuorvelStringsEditor::makeControl(const panel::Control& control)
{
    const auto bound = [&control] { return static_cast<params::Index>(control.parameter); };
    switch (control.kind)
    {
    case panel::Kind::knob:
    case panel::Kind::fader:
        return makeSlider(control);
    case panel::Kind::registerSwitch:
        return std::make_unique<RedButton>(parameter(bound()));
    case panel::Kind::lamp:
        return std::make_unique<PanelLed>();
    case panel::Kind::slideSwitch:
        return std::make_unique<MiniSlide>(parameter(bound()));
    case panel::Kind::programBox:
    {
        auto box = std::make_unique<juce::ComboBox>();
        for (int i = 0; i < processorRef.getNumPrograms(); ++i)
            box->addItem(panel::programListText(i), i + 1);
        box->setSelectedId(currentProgramId(), juce::dontSendNotification);
        box->onChange = [this, &b = *box]
        {
            model.chooseProgram(b.getSelectedId() - 1);
            b.repaint();
        };
        return box;
    }
    case panel::Kind::stepButton:
    {
        auto button = std::make_unique<StepButton>(control.step > 0);
        button->onClick = [this, step = control.step]
        {
            model.stepProgram(step);
            showCurrentProgram();
        };
        return button;
    }
    }
    return std::make_unique<juce::Component>();
}

std::unique_ptr<juce::Component> QuorvelStringsEditor::makeSlider(const panel::Control& control)
{
    auto slider = std::make_unique<juce::Slider>();
    slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    if (control.kind == panel::Kind::knob)
    {
        slider->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        // Symmetric about the top; the printed scale uses the same arc.
        slider->setRotaryParameters(juce::MathConstants<float>::twoPi - PanelLayout::knobHalfArc,
                                    juce::MathConstants<float>::twoPi + PanelLayout::knobHalfArc, true);
    }
    else
    {
        slider->setSliderStyle(juce::Slider::LinearHorizontal);
        // A click on the track must not make the cap jump; only a drag moves it.
        slider->setSliderSnapsToMousePosition(false);
    }
    slider->setMouseDragSensitivity(control.dragPixels);
    slider->setPopupDisplayEnabled(true, true, this, bubbleHoverTimeoutMs);
    return slider;
}

RedButton& QuorvelStringsEditor::switchOf(int parameterIndex) const
{
    const auto& table = panel::controls();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind == panel::Kind::registerSwitch && table[i].parameter == parameterIndex)
            return controlAt<RedButton>(i);
    jassertfalse;
    return controlAt<RedButton>(0);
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
    for (std::size_t i = 0; i < panel::controls().size(); ++i)
        if (panel::controls()[i].kind == panel::Kind::programBox)
        {
            auto& box = controlAt<juce::ComboBox>(i);
            box.setSelectedId(currentProgramId(), juce::dontSendNotification);
            box.repaint();
        }
}

void QuorvelStringsEditor::resized()
{
    // Every child is placed absolutely in panel coordinates, so a second layout gives the same bounds.
    const auto& table = panel::controls();
    for (std::size_t i = 0; i < table.size(); ++i)
        controls[i]->setBounds(panelBounds(table[i]));

    bakeBackground();

    // The panel starts right of the left wooden cheek.
    for (auto& control : controls)
        control->setTopLeftPosition(control->getX() + PanelLayout::cheekWidth, control->getY());
}

void QuorvelStringsEditor::bakeBackground()
{
    PanelArtwork::PanelMarks marks;
    // The artwork's marks in the table's order of the knobs and of the faders.
    std::array<PanelArtwork::ControlMarks*, 3> knobMarks{&marks.cutoff, &marks.resonance, &marks.rate};
    std::size_t knobs = 0, faders = 0, registers = 0;
    const auto& table = panel::controls();
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const auto& control = table[i];
        switch (control.kind)
        {
        case panel::Kind::knob:
            *knobMarks.at(knobs++) = {controls[i]->getBounds(), control.legend};
            break;
        case panel::Kind::fader:
        {
            const auto& slider = controlAt<juce::Slider>(i);
            marks.faders.at(faders++) = {slider.getBounds(), control.legend,
                                         static_cast<float>(slider.getPositionOfValue(slider.getMinimum())),
                                         static_cast<float>(slider.getPositionOfValue(slider.getMaximum()))};
            break;
        }
        case panel::Kind::registerSwitch:
            marks.registers.at(registers++) = {controls[i]->getBounds(), control.legend};
            break;
        case panel::Kind::slideSwitch:
            marks.colourSwitch = controls[i]->getBounds();
            break;
        case panel::Kind::lamp:
        case panel::Kind::programBox:
        case panel::Kind::stepButton:
            break;
        }
    }
    background = PanelArtwork::bakeBackground(marks);
}

void QuorvelStringsEditor::paint(juce::Graphics& g)
{
    if (background.isValid())
        g.drawImage(background, getLocalBounds().toFloat());
}

void QuorvelStringsEditor::pollProcessor()
{
    const auto display = processorRef.phaserDisplay.load();
    const auto& table = panel::controls();
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        if (table[i].kind != panel::Kind::lamp)
            continue;
        // A lamp follows its switch as the switch shows its parameter.
        const auto parameterIndex = static_cast<params::Index>(table[i].parameter);
        const auto level =
            panel::lampLevel(parameterIndex, switchOf(parameterIndex).on ? 1.0f : 0.0f, display);
        auto& lamp = controlAt<PanelLed>(i);
        if (std::abs(level - lamp.level) > lampThreshold)
        {
            lamp.level = level;
            lamp.repaint();
        }
    }

    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind == panel::Kind::programBox &&
            controlAt<juce::ComboBox>(i).getSelectedId() != currentProgramId())
            showCurrentProgram();
}

float QuorvelStringsEditor::ProcessorSound::value(params::Index parameter) const
{
    return editor.processorRef.apvts.getRawParameterValue(params::spec(parameter).id)->load();
}

int QuorvelStringsEditor::ProcessorSound::program() const
{
    return editor.processorRef.getCurrentProgram();
}

void QuorvelStringsEditor::ProcessorSound::beginGesture(params::Index parameter)
{
    editor.parameter(parameter).beginChangeGesture();
}

void QuorvelStringsEditor::ProcessorSound::setValue(params::Index parameter, float value)
{
    auto& p = editor.parameter(parameter);
    p.setValueNotifyingHost(p.convertTo0to1(value));
}

void QuorvelStringsEditor::ProcessorSound::endGesture(params::Index parameter)
{
    editor.parameter(parameter).endChangeGesture();
}

void QuorvelStringsEditor::ProcessorSound::setProgram(int program)
{
    editor.processorRef.setCurrentProgram(program);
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
    menu.addItem(loadScaleItem, panel::tuningMenu::loadScaleText);
    menu.addItem(loadMappingItem, panel::tuningMenu::loadMappingText, !current.isDividerTuning());
    menu.addSeparator();
    menu.addItem(dividerTuningItem, tuning::dividerTuningName, true, current.isDividerTuning());
    if (!current.isDividerTuning())
        menu.addItem(currentTuningItem,
                     juce::String::fromUTF8(current.name.data(), static_cast<int>(current.name.size())), true,
                     true);
    // The host opened a state whose tuning the dividers cannot play: the player hears the divider
    // tuning and learns why here, where tunings are chosen. A menu item is one line, so the reason
    // is wrapped into several.
    if (const auto lines =
            panel::tuningMenu::stateTuningProblemLines(processorRef.getStateTuningProblem().toStdString());
        !lines.empty())
    {
        menu.addSeparator();
        for (const auto& line : lines)
            menu.addItem(stateTuningProblemItem,
                         juce::String::fromUTF8(line.data(), static_cast<int>(line.size())), false, false);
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
