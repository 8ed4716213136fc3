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

/** The instrument's panel: every control bound to its parameter, lamps and program display polled
    on a timer, and a background rendered once per layout. */
class QuorvelStringsEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit QuorvelStringsEditor(QuorvelStringsProcessor& owner);
    ~QuorvelStringsEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The rendered panel image, twice the editor's size; null before the first layout. */
    const juce::Image& getBackground() const noexcept { return background; }

    /** Brings what the panel polls up to date: the register lamps, the phaser lamp's glow and the
        program display. The timer does this every 33 ms; a picture of the panel needs it first. */
    void pollProcessor();

    /** One tick of the polling. */
    void timerCallback() override { pollProcessor(); }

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvelStringsEditor)
};
