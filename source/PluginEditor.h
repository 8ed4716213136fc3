#pragma once

#include "PluginProcessor.h"
#include "ui/PanelArtwork.h"
#include "ui/PanelControls.h"
#include "ui/PanelLayout.h"
#include "ui/StringsLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

/** The instrument's panel: every control bound to its parameter, lamps and program display polled
    on a timer, and a background rendered once per layout. */
class QuorvelStringsEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit QuorvelStringsEditor(QuorvelStringsProcessor& owner);
    ~QuorvelStringsEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** A program as the program list shows it: its number from 01, then its name in capitals. */
    static juce::String programListText(int program, const juce::String& name)
    {
        return juce::String(program + 1).paddedLeft('0', 2) + " " + name.toUpperCase();
    }

    /** The rendered panel image, twice the editor's size; null before the first layout. */
    const juce::Image& getBackground() const noexcept { return background; }

    /** Brings what the panel polls up to date: the register lamps, the phaser lamp's glow and the
        program display. The timer does this every 33 ms; a picture of the panel needs it first. */
    void pollProcessor();

    /** One tick of the polling. */
    void timerCallback() override { pollProcessor(); }

    /** A right-click (or the system's context-menu gesture) on the panel's background opens the
        tuning menu. */
    void mouseDown(const juce::MouseEvent& event) override;

    /** The tuning menu's items, by their IDs in the menu. */
    enum TuningMenuItem
    {
        loadScaleItem = 1,
        loadMappingItem,
        dividerTuningItem,
        currentTuningItem,
        /** The lines, greyed, of why the restored state's tuning is not played. */
        stateTuningProblemItem
    };

    /** The tuning menu as it stands: the loaders, the divider tuning, and the current tuning's
        name, ticked, when it is another; after a state whose tuning could not be played, why not. */
    juce::PopupMenu makeTuningMenu();
    /** Opens the tuning menu at the mouse, as the right-click does. */
    void showTuningMenu();
    /** What choosing an item does; the loaders first ask for a file. */
    void chooseTuningMenuItem(int itemId);

    /** Loads a scale (with the default mapping) or a mapping for the current scale; a file the
        dividers cannot play, or one that is not a tuning file, is refused in an alert with the
        reason, and the tuning stays as it was. */
    void loadScaleFile(const juce::File& file);
    void loadMappingFile(const juce::File& file);

    /** The reason of the latest refusal shown, empty when none has been. */
    const juce::String& getLastTuningRefusal() const { return lastTuningRefusal; }

    /** One knob or fader with the legend the artwork prints for it. */
    struct Control
    {
        juce::Slider slider;
        juce::String label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    /** One register switch with its lamp and printed name. */
    struct Register
    {
        std::unique_ptr<RedButton> button;
        PanelLed led;
        juce::String name;
    };

private:
    /** The processor's parameter at that place of the table. */
    juce::RangedAudioParameter& parameter(params::Index index);
    /** Set up the knob or fader of a slot, bound to the slot's parameter. */
    void setupKnob(Control& control, PanelLayout::Slot slot, const juce::String& label);
    void setupFader(Control& control, PanelLayout::Slot slot, const juce::String& label);
    /** Binds a set-up slider to its parameter and shows it. */
    void attach(Control& control, params::Index parameterIndex);
    void stepProgram(int delta);
    /** The box's item ID of the processor's current program; 0, no item, for a number outside the list. */
    int currentProgramId();
    void showCurrentProgram();
    juce::Component& child(PanelLayout::Slot slot);
    void bakeBackground();
    /** Reads a tuning file the user chose, no more than the tuning module takes; empty and an
        alert shown when it cannot be read. */
    std::optional<std::string> readTuningFile(const juce::File& file);
    void refuseTuning(const juce::String& reason);
    /** Plays the tuning read, or shows why it was refused. */
    void take(tuning::Reading reading);
    void chooseFile(const juce::String& title, const juce::String& patterns,
                    void (QuorvelStringsEditor::*load)(const juce::File&));

    QuorvelStringsProcessor& processorRef;
    StringsLookAndFeel lookAndFeel;
    Control cutoffKnob;
    Control resonanceKnob;
    Control rateKnob;
    Control bassVolumeFader;
    Control crescendoFader;
    Control sustainFader;
    Control volumeFader;
    std::array<Register, PanelLayout::registers.size()> registers;
    std::unique_ptr<MiniSlide> colourSwitch;
    juce::ComboBox programBox;
    StepButton prevButton{false};
    StepButton nextButton{true};
    juce::Image background;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::ScopedMessageBox refusalBox;
    juce::String lastTuningRefusal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvelStringsEditor)
};
