#pragma once

#include "PluginProcessor.h"
#include "ui/PanelArtwork.h"
#include "ui/PanelControls.h"
#include "ui/PanelLayout.h"
#include "ui/PanelModel.h"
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

private:
    /** The processor's parameters and programs as the panel model reads and sets them. */
    class ProcessorSound final : public panel::Sound
    {
    public:
        explicit ProcessorSound(QuorvelStringsEditor& owner) : editor(owner) {}
        float value(params::Index parameter) const override;
        int program() const override;
        void beginGesture(params::Index parameter) override;
        void setValue(params::Index parameter, float value) override;
        void endGesture(params::Index parameter) override;
        void setProgram(int program) override;

    private:
        QuorvelStringsEditor& editor;
    };

    /** The processor's parameter at that place of the table. */
    juce::RangedAudioParameter& parameter(params::Index index);
    /** Makes the component of one control of the panel's table, bound to its parameter. */
    std::unique_ptr<juce::Component> makeControl(const panel::Control& control);
    /** A knob or fader, bound to its parameter. */
    std::unique_ptr<juce::Component> makeSlider(const panel::Control& control);
    /** The component of the control at that place of the panel's table, as the type its kind makes. */
    template <typename Type> Type& controlAt(std::size_t index) const
    {
        return static_cast<Type&>(*controls[index]);
    }
    /** The register switch of a parameter. */
    RedButton& switchOf(int parameterIndex) const;
    /** The box's item ID of the processor's current program; 0, no item, for a number outside the list. */
    int currentProgramId();
    void showCurrentProgram();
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
    /** Every control of the panel, in the table's order, which is also the order of the children. */
    std::array<std::unique_ptr<juce::Component>, panel::numControls> controls;
    /** The knobs' and faders' bindings, each destroyed before its slider. */
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, panel::numControls>
        sliderAttachments;
    ProcessorSound sound{*this};
    /** Steps and chooses programs as every face of the panel does. */
    panel::Model model{sound};
    juce::Image background;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::ScopedMessageBox refusalBox;
    juce::String lastTuningRefusal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvelStringsEditor)
};
