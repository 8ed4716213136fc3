// Writes pictures of every panel control in each of its states, at twice the panel's size, so that a
// person can look at them. The checks only make sure every picture was drawn and written.
#include "PluginProcessor.h"
#include "UiTestSupport.h"
#include "ui/PanelControls.h"
#include "ui/StringsLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
constexpr float galleryScale = 2.0f;
/** A dark grey close to the panel's, so that shadows and glows show. */
const juce::Colour backdrop{0xff34302c};

class Gallery : public testing::Test
{
protected:
    // Members are initialised before this body runs, so the path is ready. The directory has to
    // exist before the first picture is written.
    Gallery() { directory.createDirectory(); }

    /** Draws the component over the backdrop and writes it as name.png. */
    void shoot(juce::Component& component, const juce::String& name)
    {
        const auto image = uitest::paintToImage(
            component.getWidth(), component.getHeight(),
            [&](juce::Graphics& g)
            {
                g.fillAll(backdrop);
                // Paints the component together with its children, without needing a window. The
                // backdrop must be filled first, since shadows and glows are partly transparent
                // and blend with what lies beneath.
                component.paintEntireComponent(g, false);
            },
            galleryScale);
        write(image, name);
    }

    void write(const juce::Image& image, const juce::String& name)
    {
        const auto file = directory.getChildFile(name + ".png");
        // A JUCE file stream opened on an existing file writes at its end, so an old picture has
        // to go first or the new data would follow it.
        file.deleteFile();
        {
            // The inner block closes the stream, and so flushes it, before the file is read back
            // below.
            juce::FileOutputStream stream(file);
            ASSERT_TRUE(stream.openedOk()) << file.getFullPathName();
            juce::PNGImageFormat png;
            // A failed ASSERT leaves write() but not the test that called it, so the remaining
            // pictures are still attempted.
            ASSERT_TRUE(png.writeImageToStream(image, stream));
        }
        // Reading the file back shows that it decodes as an image of the right size. The pixels
        // themselves are not compared.
        const auto reloaded = juce::ImageFileFormat::loadFrom(file);
        EXPECT_EQ(reloaded.getBounds(), image.getBounds()) << name;
    }

    const juce::File directory = juce::File(QS_TEST_OUTPUT_DIR).getChildFile("panel-gallery");
    StringsLookAndFeel lookAndFeel;
};

TEST_F(Gallery, KnobsAndFaders)
{
    juce::Slider slider;
    slider.setLookAndFeel(&lookAndFeel);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange(0.0, 1.0);

    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    // JUCE measures these angles clockwise from the top, so a full turn points straight up and
    // 2.36 radians is about 135 degrees to either side. The added turn keeps the start angle
    // positive, at about 3.92. A value of 0.5 therefore points upwards.
    slider.setRotaryParameters(juce::MathConstants<float>::twoPi - 2.36f,
                               juce::MathConstants<float>::twoPi + 2.36f, true);
    // Two sizes with four values each give eight pictures, for example knob-76-at-30 for 0.3.
    for (const int size : {76, 92})
        for (const double value : {0.0, 0.3, 0.5, 1.0})
        {
            slider.setSize(size, size);
            slider.setValue(value, juce::dontSendNotification);
            shoot(slider,
                  "knob-" + juce::String(size) + "-at-" + juce::String(juce::roundToInt(value * 100)));
        }

    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setSize(220, 92);
    for (const double value : {0.0, 0.7, 1.0})
    {
        slider.setValue(value, juce::dontSendNotification);
        shoot(slider, "fader-at-" + juce::String(juce::roundToInt(value * 100)));
    }
    // The slider does not own the look and feel, so it is detached once the last picture has been
    // taken.
    slider.setLookAndFeel(nullptr);
}

TEST_F(Gallery, ProgramBoxBubbleAndMenu)
{
    juce::ComboBox box;
    box.setLookAndFeel(&lookAndFeel);
    box.setSize(248, 42);
    const std::pair<const char*, const char*> texts[] = {
        {"", "empty"},
        {"01 full strings", "short"},
        {"0O 1I 2Z 5S 8B & ()-./'", "characters"},
        {"50 A PROGRAM NAME THAT IS TOO LONG", "long"},
    };
    for (const auto& [text, name] : texts)
    {
        // The box has no items. The text is set directly, which lets the empty and the overlong
        // case be drawn without a menu.
        box.setText(text, juce::dontSendNotification);
        shoot(box, juce::String("program-box-") + name);
    }
    box.setLookAndFeel(nullptr);

    // BubbleComponent is abstract, so both methods need a body. The object is never shown and
    // merely serves as an argument for drawBubble.
    struct Bubble : juce::BubbleComponent
    {
        void getContentSize(int& w, int& h) override { w = h = 10; }
        void paintContent(juce::Graphics&, int, int) override {}
    } bubble;
    auto image = uitest::paintToImage(
        90, 40,
        [&](juce::Graphics& g)
        {
            g.fillAll(backdrop);
            const juce::Rectangle<float> body(8.0f, 8.0f, 74.0f, 24.0f);
            // The body runs from x = 8 to 82 and ends at y = 32, so the tip at (45, 38) sits
            // centred, 6 pixels below it.
            lookAndFeel.drawBubble(g, bubble, {45.0f, 38.0f}, body);
            g.setColour(lookAndFeel.findColour(juce::TooltipWindow::textColourId));
            // Needed because the font is asked for on behalf of a slider.
            juce::Slider slider;
            g.setFont(lookAndFeel.getSliderPopupFont(slider));
            g.drawText("1.20 s", body, juce::Justification::centred);
        },
        galleryScale);
    write(image, "value-bubble");

    image = uitest::paintToImage(
        200, 74,
        [&](juce::Graphics& g)
        {
            // The menu is drawn by hand, without opening a real one. Its rows are 22 high and
            // start at 4, 26 and 48, so the last ends at 70 and leaves 4 pixels below, as above.
            lookAndFeel.drawPopupMenuBackground(g, 200, 74);
            g.setFont(lookAndFeel.getPopupMenuFont());
            g.setColour(lookAndFeel.findColour(juce::PopupMenu::textColourId));
            g.drawText("01 FULL STRINGS", 10, 4, 180, 22, juce::Justification::centredLeft);
            g.setColour(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId));
            // The highlight is filled before its text, which it would otherwise cover, and stops
            // one pixel short of each side.
            g.fillRect(1, 26, 198, 22);
            g.setColour(lookAndFeel.findColour(juce::PopupMenu::highlightedTextColourId));
            g.drawText("02 BRASS ENSEMBLE", 10, 26, 180, 22, juce::Justification::centredLeft);
            g.setColour(lookAndFeel.findColour(juce::PopupMenu::textColourId));
            g.drawText("03 SLOW VIOLINS", 10, 48, 180, 22, juce::Justification::centredLeft);
        },
        galleryScale);
    write(image, "popup-menu");
}

TEST_F(Gallery, SwitchesKeysAndLamps)
{
    // Declared first because the button and the slide refer to its parameters and must be
    // destroyed before it.
    QuorvelStringsProcessor processor;
    auto& registerParameter = *processor.apvts.getParameter("contrabass");
    auto& colourParameter = *processor.apvts.getParameter("phaserColor");
    auto setFromHost = [](juce::RangedAudioParameter& p, float v)
    { p.setValueNotifyingHost(p.convertTo0to1(v)); };

    RedButton button(registerParameter);
    button.setSize(112, 108);
    setFromHost(registerParameter, 0.0f);
    shoot(button, "red-button-off");
    button.pressed = true;
    shoot(button, "red-button-off-pressed");
    // Cleared so that the next picture shows the on state alone.
    button.pressed = false;
    setFromHost(registerParameter, 1.0f);
    shoot(button, "red-button-on");

    MiniSlide slide(colourParameter);
    slide.setSize(22, 42);
    setFromHost(colourParameter, 0.0f);
    shoot(slide, "mini-slide-off");
    setFromHost(colourParameter, 1.0f);
    shoot(slide, "mini-slide-on");

    for (const bool next : {false, true})
    {
        StepButton key(next);
        key.setSize(36, 36);
        const juce::String name = next ? "step-next" : "step-previous";
        shoot(key, name);
        key.pressed = true;
        shoot(key, name + "-pressed");
    }

    PanelLed led;
    led.setSize(30, 30);
    // The values 0.05 and 0.06 lie on either side of the point where the glow starts. Rounding in
    // the file name keeps a product just below a whole number from losing one.
    for (const float level : {0.0f, 0.05f, 0.06f, 0.35f, 1.0f})
    {
        led.level = level;
        shoot(led, "lamp-at-" + juce::String(juce::roundToInt(level * 100)));
    }
}
} // namespace
