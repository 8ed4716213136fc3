/*
 * Checks the panel's switches, step keys and lamp by calling their mouse handlers directly,
 * painting them into images and reading single pixels. The two switches are attached to a
 * parameter of a real processor, and a listener writes down gestures and value changes as a host
 * would receive them. The red button's callback writes to the same list, so one comparison covers
 * the order across both. Widgets get their size before they are drawn or clicked, because the
 * sampled points are fixed pixels for that size.
 */
#include "ui/PanelControls.h"
#include "PluginProcessor.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using testing::ElementsAre;

/** What the host sees of one parameter: gestures and value changes, in order. */
struct HostLog : juce::AudioProcessorParameter::Listener
{
    // The value arrives normalised to 0 to 1, whatever the parameter's own range is, so a switch
    // going on is logged as "value 1".
    void parameterValueChanged(int, float value) override
    {
        events.push_back("value " + juce::String(value));
    }
    void parameterGestureChanged(int, bool starting) override
    {
        events.push_back(starting ? "begin" : "end");
    }

    std::vector<juce::String> events;
};

/** A processor's switch parameter watched as a host would watch it. */
class SwitchFixture : public testing::Test
{
protected:
    explicit SwitchFixture(const char* parameterID) : parameter(*processor.apvts.getParameter(parameterID))
    {
        parameter.addListener(&log);
    }
    // The widget under test belongs to the derived fixture and is destroyed before this runs,
    // while the parameter still exists. The listener must go here because log is destroyed before
    // the processor that owns the parameter.
    ~SwitchFixture() override { parameter.removeListener(&log); }

    /** Sets the switch as host automation or a program does. */
    void setFromHost(float value) { parameter.setValueNotifyingHost(parameter.convertTo0to1(value)); }

    // The order of these members matters: parameter is a reference into processor, so processor
    // has to be constructed first and destroyed last.
    QuorvelStringsProcessor processor;
    juce::RangedAudioParameter& parameter;
    HostLog log;
};

//==============================================================================
class RedButtonTest : public SwitchFixture
{
protected:
    RedButtonTest() : SwitchFixture("contrabass")
    {
        button = std::make_unique<RedButton>(parameter);
        button->setSize(112, 108); // the panel's register switch
        // Toggles go into the same list as the host's events, so a test can tell whether the
        // callback came before or after the end of the gesture.
        button->onToggle = [this](bool state)
        { log.events.push_back("toggle " + juce::String(state ? 1 : 0)); };
    }

    void click()
    {
        // The point lies on the cap, which spans 26 to 81 across and 25 to 76 down. Calling the
        // handlers directly skips JUCE's own search for the component under the mouse.
        const auto e = uitest::mouseAt(*button, {54.0f, 50.0f});
        button->mouseDown(e);
        button->mouseUp(e);
    }

    std::unique_ptr<RedButton> button;
};

TEST_F(RedButtonTest, ShowsTheParameterAtOnce)
{
    // The value is set before the second button exists, so that button gets no change message for
    // it and has to read the parameter while it is constructed.
    setFromHost(1.0f);
    RedButton second(parameter);
    EXPECT_TRUE(second.on);
    EXPECT_FALSE(second.pressed);
    EXPECT_FALSE(static_cast<bool>(second.onToggle));
}

TEST_F(RedButtonTest, ClickTogglesAsOneGestureThenCallsOnToggle)
{
    ASSERT_FALSE(button->on);
    click();
    EXPECT_TRUE(button->on);
    EXPECT_FLOAT_EQ(parameter.convertFrom0to1(parameter.getValue()), 1.0f);
    // ElementsAre accepts this exact sequence and nothing more: a second value, a missing end or a
    // callback inside the gesture would fail.
    EXPECT_THAT(log.events, ElementsAre("begin", "value 1", "end", "toggle 1"));

    log.events.clear();
    click();
    EXPECT_FALSE(button->on);
    EXPECT_THAT(log.events, ElementsAre("begin", "value 0", "end", "toggle 0"));
}

TEST_F(RedButtonTest, PressedOnlyWhileTheMouseIsDown)
{
    const auto e = uitest::mouseAt(*button, {54.0f, 50.0f});
    button->mouseDown(e);
    EXPECT_TRUE(button->pressed);
    button->mouseUp(e);
    EXPECT_FALSE(button->pressed);
}

TEST_F(RedButtonTest, HostAndProgramChangesReachOnWithoutOnToggle)
{
    setFromHost(1.0f);
    EXPECT_TRUE(button->on);
    setFromHost(0.0f);
    EXPECT_FALSE(button->on);

    processor.setCurrentProgram(0);
    // The test does not need to know how program 0 sets the switch. It compares the button with
    // the parameter itself, using the halfway point as the border between off and on.
    EXPECT_EQ(button->on, parameter.getValue() > 0.5f);

    for (const auto& event : log.events)
        EXPECT_FALSE(event.startsWith("toggle")) << event;
}

TEST_F(RedButtonTest, HitAreaIsTheCapWithAMargin)
{
    struct Case
    {
        int x, y;
        bool hit;
    };
    // Each edge is tested from both sides: columns 26 and 81 hit while 25 and 82 miss, and rows 25
    // and 76 hit while 24 and 77 miss. Two corners show that the area is a full rectangle there,
    // not rounded.
    const Case cases[] = {
        {26, 50, true}, {81, 50, true},  {25, 50, false}, {82, 50, false}, {50, 25, true},
        {50, 76, true}, {50, 24, false}, {50, 77, false}, {26, 25, true},  {81, 76, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(button->hitTest(c.x, c.y), c.hit) << c.x << ", " << c.y;

    // Counting over the whole component catches stray hits that the sample points miss. Columns 26
    // to 81 are 56 and rows 25 to 76 are 52, so 2912 pixels must answer.
    int hits = 0;
    for (int y = 0; y < 108; ++y)
        for (int x = 0; x < 112; ++x)
            hits += button->hitTest(x, y) ? 1 : 0;
    EXPECT_EQ(hits, 56 * 52);
}

TEST_F(RedButtonTest, DrawingFollowsOnAndPressed)
{
    const auto off = uitest::render(*button);
    // Two paints of one state must match exactly, otherwise the picture comparisons below could
    // differ for reasons unrelated to the state.
    EXPECT_TRUE(uitest::samePixels(off, uitest::render(*button)));

    // Below and right of the socket only the drop shadow of an off cap can reach.
    auto shadow = [](juce::Colour c) { return c.getAlpha() > 0 && c.getRed() == 0; };
    EXPECT_TRUE(shadow(off.getPixelAt(81, 84)));

    // While held, an off cap sinks by 2 pixels and keeps its shadow.
    button->pressed = true;
    const auto held = uitest::render(*button);
    EXPECT_FALSE(uitest::samePixels(off, held));
    EXPECT_TRUE(shadow(held.getPixelAt(81, 84)));
    button->pressed = false;

    setFromHost(1.0f);
    const auto lit = uitest::render(*button);
    button->pressed = true;
    EXPECT_TRUE(uitest::samePixels(lit, uitest::render(*button))); // an on cap is already down
    button->pressed = false;

    // The glow spreads around the socket only when on, and replaces the shadow.
    for (const auto& p : {juce::Point<int>(15, 53), juce::Point<int>(54, 12), juce::Point<int>(93, 53),
                          juce::Point<int>(81, 84)})
    {
        // This point is left out of the check for empty pixels because the off cap's shadow
        // already reaches it, as tested above.
        if (p != juce::Point<int>(81, 84))
        {
            EXPECT_EQ(off.getPixelAt(p.x, p.y).getAlpha(), 0) << p.toString();
        }
        EXPECT_GT(lit.getPixelAt(p.x, p.y).getAlpha(), 15) << p.toString();
        // High red tells the glow from the shadow, whose red is 0, so this also shows that the
        // shadow is gone at the last point.
        EXPECT_GT(lit.getPixelAt(p.x, p.y).getRed(), 200) << p.toString();
    }

    // The lit face is bright in the middle, the dark one is not.
    EXPECT_GT(lit.getPixelAt(54, 55).getGreen(), 150);
    EXPECT_LT(off.getPixelAt(54, 55).getGreen(), 60);
}

TEST_F(RedButtonTest, SwitchesOfOneSizeShowTheSameSpeckle)
{
    setFromHost(1.0f);
    RedButton other(parameter);
    other.setSize(112, 108);
    // Both buttons follow the same parameter and are on. A speckle that varied from one instance
    // or one paint to the next would break the exact match.
    EXPECT_TRUE(uitest::samePixels(uitest::render(*button), uitest::render(other)));
}

//==============================================================================
class MiniSlideTest : public SwitchFixture
{
protected:
    MiniSlideTest() : SwitchFixture("phaserColor")
    {
        slide = std::make_unique<MiniSlide>(parameter);
        slide->setSize(22, 42); // the panel's colour switch
    }

    std::unique_ptr<MiniSlide> slide;
};

TEST_F(MiniSlideTest, PressTogglesAsOneGesture)
{
    ASSERT_FALSE(slide->on);
    // The slide changes on the press itself, and no release is sent in this test. The red button's
    // gesture, by contrast, is checked after a press and a release.
    slide->mouseDown(uitest::mouseAt(*slide, {11.0f, 20.0f}));
    EXPECT_TRUE(slide->on);
    EXPECT_THAT(log.events, ElementsAre("begin", "value 1", "end"));

    log.events.clear();
    slide->mouseDown(uitest::mouseAt(*slide, {11.0f, 20.0f}));
    EXPECT_FALSE(slide->on);
    EXPECT_THAT(log.events, ElementsAre("begin", "value 0", "end"));
}

TEST_F(MiniSlideTest, HostChangesMoveTheKnob)
{
    const auto up = uitest::render(*slide);
    setFromHost(1.0f);
    EXPECT_TRUE(slide->on);
    const auto down = uitest::render(*slide);
    // A single value with no gesture around it shows that the slide follows the host without
    // writing the value back.
    EXPECT_THAT(log.events, ElementsAre("value 1"));

    // The knob (grey) sits at the top of the slot when off and at the bottom when on.
    auto knob = [](juce::Colour c) { return c.getAlpha() == 255 && c.getBrightness() > 0.12f; };
    EXPECT_TRUE(knob(up.getPixelAt(10, 8)));
    EXPECT_FALSE(knob(up.getPixelAt(10, 35)));
    EXPECT_TRUE(knob(down.getPixelAt(10, 35)));
    EXPECT_FALSE(knob(down.getPixelAt(10, 8)));
    EXPECT_TRUE(uitest::samePixels(down, uitest::render(*slide)));
}

//==============================================================================
/** A step button in a window, where JUCE can tell whether a point lies inside it. */
class StepButtonTest : public testing::Test
{
protected:
    StepButtonTest()
    {
        button.onClick = [this] { ++clicks; };
    }

    StepButton button{true};
    // Declared after button, so the window is built around a finished button and is destroyed
    // before it.
    uitest::WindowlessHost window{button, 36, 36}; // the panel's step buttons
    int clicks = 0;
};

TEST_F(StepButtonTest, ReleaseInsideClicksOnce)
{
    EXPECT_EQ(button.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    button.mouseDown(uitest::mouseAt(button, {18.0f, 18.0f}));
    EXPECT_TRUE(button.pressed);
    EXPECT_EQ(clicks, 0);
    // The release is far from the press point but still within the 36 by 36 key, so the position
    // inside the key does not matter.
    button.mouseUp(uitest::mouseAt(button, {30.0f, 5.0f}));
    EXPECT_FALSE(button.pressed);
    EXPECT_EQ(clicks, 1);
}

TEST_F(StepButtonTest, PressDraggedOutAndReleasedOutsideDoesNothing)
{
    button.mouseDown(uitest::mouseAt(button, {18.0f, 18.0f}));
    // At x = 50 the pointer is outside the key, which is 36 wide.
    button.mouseDrag(uitest::mouseAt(button, {50.0f, 18.0f}));
    button.mouseUp(uitest::mouseAt(button, {50.0f, 18.0f}));
    EXPECT_FALSE(button.pressed);
    EXPECT_EQ(clicks, 0);
    // This release has no press before it and lies one pixel above the key, and it must not count
    // as a click either.
    button.mouseUp(uitest::mouseAt(button, {18.0f, -1.0f}));
    EXPECT_EQ(clicks, 0);
}

TEST(StepButton, KeySinksWhilePressedAndArrowsPointTheirWay)
{
    StepButton previous(false), next(true);
    previous.setSize(36, 36);
    next.setSize(36, 36);
    const auto left = uitest::render(previous);
    const auto right = uitest::render(next);
    EXPECT_TRUE(uitest::samePixels(right, uitest::render(next)));

    // The arrow's broad base is at the back: on the left for next, on the right for previous.
    auto cream = [](juce::Colour c) { return c.getRed() > 150 && c.getBlue() > 140; };
    // Row 13 crosses the arrow near its broad base but misses it towards the tip. Columns 14 and
    // 21 therefore swap colours between the two directions.
    EXPECT_TRUE(cream(right.getPixelAt(14, 13)));
    EXPECT_FALSE(cream(right.getPixelAt(21, 13)));
    EXPECT_TRUE(cream(left.getPixelAt(21, 13)));
    EXPECT_FALSE(cream(left.getPixelAt(14, 13)));

    next.pressed = true;
    const auto pressed = uitest::render(next);
    EXPECT_FALSE(uitest::samePixels(right, pressed));
    // With the key down, the arrow must cover row 14 and leave row 12 free, which fixes the height
    // it has sunk to.
    EXPECT_TRUE(cream(pressed.getPixelAt(14, 14)));
    EXPECT_FALSE(cream(pressed.getPixelAt(14, 12)));
}

//==============================================================================
TEST(PanelLed, GlowsAboveFivePercent)
{
    PanelLed led;
    led.setSize(30, 30);
    auto glowPixels = [&](float level)
    {
        led.level = level;
        const auto image = uitest::render(led);
        // Outside the bezel (radius 5.7) only the glow can draw.
        return uitest::countPixels(
            image,
            [](int x, int y, juce::Colour c)
            {
                // Adding 0.5 measures from the middle of each pixel. Roughly 746 of the 900 pixels
                // lie farther out than 7, so the limits of 300 and 500 below ask for a wide glow,
                // not a few stray pixels.
                return juce::Point<float>(15.0f, 15.0f).getDistanceFrom({x + 0.5f, y + 0.5f}) > 7.0f &&
                       c.getAlpha() > 0;
            });
    };
    EXPECT_EQ(glowPixels(0.0f), 0);
    // The limit itself still counts as dark: 0.05 draws no glow, and 0.06 must already fill more
    // than 300 pixels.
    EXPECT_EQ(glowPixels(0.05f), 0);
    EXPECT_GT(glowPixels(0.06f), 300);
    EXPECT_GT(glowPixels(1.0f), 500);
}

TEST(PanelLed, LensBrightensWithLevel)
{
    PanelLed led;
    led.setSize(30, 30);
    led.level = 0.0f;
    const auto dark = uitest::render(led);
    led.level = 1.0f;
    const auto lit = uitest::render(led);
    EXPECT_TRUE(uitest::samePixels(lit, uitest::render(led)));
    EXPECT_EQ(dark.getPixelAt(15, 15).getAlpha(), 255);
    EXPECT_GT(lit.getPixelAt(16, 16).getRed(), dark.getPixelAt(16, 16).getRed() + 100);
    // The middle of this pixel is about 4.5 from the lamp's centre, inside the bezel's radius of
    // 5.7.
    EXPECT_EQ(dark.getPixelAt(15, 10).getAlpha(), 255); // the bezel ring
    EXPECT_LT(dark.getPixelAt(15, 10).getRed(), 90);
}
} // namespace
