#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A register switch: a square red push cap in a black socket that toggles its parameter between 0
    and 1; when on, the cap sits lower and glows. */
class RedButton : public juce::Component
{
public:
    /** Binds the switch to a 0/1 parameter and shows its value at once. */
    explicit RedButton(juce::RangedAudioParameter& parameter);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    /** Called after every click with the state after the click; never for program, host or state changes. */
    std::function<void(bool)> onToggle;
    /** True when the parameter's value is above 0.5. */
    bool on = false;
    /** True while a mouse button is held down on the switch. */
    bool pressed = false;
    /** Writes clicks as complete gestures and brings every change of the parameter back to `on`. */
    juce::ParameterAttachment attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RedButton)
};

/** A small two-position slide switch that toggles its parameter between 0 (knob up) and 1 (down). */
class MiniSlide : public juce::Component
{
public:
    explicit MiniSlide(juce::RangedAudioParameter& parameter);

    /** Toggles on the press, not the release. */
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    /** True when the parameter's value is above 0.5. */
    bool on = false;
    juce::ParameterAttachment attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MiniSlide)
};

/** A small black key with an arrow that steps the program. */
class StepButton : public juce::Component
{
public:
    /** next: the arrow points right (next program) rather than left. */
    explicit StepButton(bool next);

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    /** Clicks only when released inside the button. */
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    /** Called on a completed click. */
    std::function<void()> onClick;
    const bool next;
    /** True while a mouse button is held down on the button. */
    bool pressed = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StepButton)
};

/** A round red lamp; whoever sets `level` repaints it. */
class PanelLed : public juce::Component
{
public:
    PanelLed() = default;

    void paint(juce::Graphics& g) override;

    /** Brightness from 0 (dark) to 1 (fully lit); above 0.05 the lamp also glows around its bezel. */
    float level = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PanelLed)
};
