/*
 * Checks how the panel's controls look by painting them into images and reading single pixels,
 * counting pixels or comparing whole images. Fonts, colours, thumb radii, segment masks and cell
 * layouts are checked as plain values, without painting. Two fixtures hold a slider and a combo
 * box together with the look-and-feel that draws them, and their tests change the value or text
 * and render again. Many probe positions are worked out from the drawing's geometry, so a change
 * of proportions there has to be carried over here.
 */
#include "UiTestSupport.h"
#include "ui/Panel.h"
#include "ui/SegmentDisplay.h"
#include "ui/SoftShadow.h"
#include "ui/StringFonts.h"
#include "ui/StringsLookAndFeel.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// Angles run clockwise from the top, so the knob turns 2.36 radians, about 135 degrees, to either
// side of it. The full turn added to both ends keeps the start angle positive, as the slider
// requires, and puts the middle of the range at exactly one turn, pointing straight up.
constexpr float knobStart = juce::MathConstants<float>::twoPi - 2.36f;
constexpr float knobEnd = juce::MathConstants<float>::twoPi + 2.36f;

//==============================================================================
TEST(StringFonts, TypefacesComeFromTheEmbeddedFiles)
{
    const auto& fonts = StringFonts::get();
    ASSERT_NE(fonts.logoTypeface, nullptr);
    ASSERT_NE(fonts.labelTypeface, nullptr);
    ASSERT_NE(fonts.scriptTypeface, nullptr);
    EXPECT_EQ(fonts.logoTypeface->getName(), "Michroma");
    EXPECT_EQ(fonts.labelTypeface->getName(), "Fjalla One");
    EXPECT_EQ(fonts.scriptTypeface->getName(), "Yellowtail");
    EXPECT_EQ(&StringFonts::get(), &fonts);
}

TEST(StringFonts, FontsUseTheirTypefaceHeightAndKerning)
{
    const auto& fonts = StringFonts::get();
    StringsLookAndFeel lookAndFeel;
    juce::Slider slider;
    juce::ComboBox box;

    struct Case
    {
        const char* what;
        juce::Font font;
        juce::Typeface* typeface;
        float height;
        float kerning;
    };
    const Case cases[] = {
        {"label", fonts.label(13.0f), fonts.labelTypeface.get(), 13.0f, 0.07f},
        {"logo", fonts.logo(30.0f), fonts.logoTypeface.get(), 30.0f, 0.0f},
        {"script", fonts.script(44.0f), fonts.scriptTypeface.get(), 44.0f, 0.0f},
        {"menu", lookAndFeel.getPopupMenuFont(), fonts.labelTypeface.get(), 16.0f, 0.12f},
        {"box", lookAndFeel.getComboBoxFont(box), fonts.labelTypeface.get(), 15.0f, 0.16f},
        {"bubble", lookAndFeel.getSliderPopupFont(slider), fonts.labelTypeface.get(), 15.0f, 0.07f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Compares the typeface objects and not their names, so a font of the same name installed
        // on the system would not pass.
        EXPECT_EQ(c.font.getTypefacePtr().get(), c.typeface);
        EXPECT_FLOAT_EQ(c.font.getHeight(), c.height);
        EXPECT_FLOAT_EQ(c.font.getExtraKerningFactor(), c.kerning);
    }
}

//==============================================================================
TEST(SoftShadow, LayerAlphaOfEachShape)
{
    // The alpha is that of a single layer; where layers overlap, the shadow gets darker than this.
    const std::pair<SoftShadow, juce::uint8> cases[] = {
        {Shadows::knob, 37},          {Shadows::faderCap, 35},      {Shadows::redButtonCap, 51},
        {Shadows::miniSlideKnob, 95}, {Shadows::stepButtonKey, 82},
    };
    for (const auto& [shadow, alpha] : cases)
    {
        EXPECT_EQ(shadow.layerColour().getAlpha(), alpha) << shadow.layers << " layers";
        // With the alpha made opaque, only the red, green and blue are left to compare.
        EXPECT_EQ(shadow.layerColour().withAlpha(static_cast<juce::uint8>(255)), juce::Colours::black);
    }
}

TEST(SoftShadow, FewerThanOneLayerDrawsNothing)
{
    juce::Path square;
    square.addRectangle(4.0f, 4.0f, 10.0f, 10.0f);
    for (const int layers : {0, -1})
    {
        const auto image = uitest::paintToImage(
            30, 30, [&](juce::Graphics& g) { drawSoftShadow(g, square, 3.0f, 5.0f, layers, 0.8f); });
        EXPECT_EQ(uitest::countPixels(image, [](int, int, juce::Colour c) { return c.getAlpha() != 0; }), 0);
    }
}

TEST(SoftShadow, LayersStackTowardsTheShapeAndFadeTowardsTheOffset)
{
    // The square covers 4 to 14 both ways. An offset of (2.5, 3.2) with one layer moves it by (3,
    // 4), to 7 to 17 across and 8 to 18 down. Whole pixels leave no blended edges, so the alpha
    // inside is exactly 0.5 x 1.6 x 255 = 204.
    juce::Path square;
    square.addRectangle(4.0f, 4.0f, 10.0f, 10.0f);

    // One layer: the path itself moved by (dx + 0.5, dy + 0.8), at opacity x 1.6.
    const auto one = uitest::paintToImage(
        40, 40, [&](juce::Graphics& g) { drawSoftShadow(g, square, 2.5f, 3.2f, 1, 0.5f); });
    EXPECT_EQ(one.getPixelAt(10, 10).getAlpha(), 204);
    EXPECT_EQ(one.getPixelAt(16, 17).getAlpha(), 204); // inside the square moved by (3, 4)
    EXPECT_EQ(one.getPixelAt(5, 5).getAlpha(), 0);     // above and left of the moved square

    // Ten layers, as a knob casts: densest next to the shape, thinner towards the offset.
    const auto ten =
        uitest::paintToImage(40, 40, [&](juce::Graphics& g) { drawSoftShadow(g, square, Shadows::knob); });
    // This pixel lies just outside the square's lower right corner, where a layer moved by little
    // more than (0, 1) already reaches it. The far one is touched only by layers moved more than 5
    // right and 8 down, so fewer overlap there.
    const auto near = ten.getPixelAt(14, 15).getAlpha();
    const auto far = ten.getPixelAt(19, 22).getAlpha();
    EXPECT_GT(near, far);
    EXPECT_GT(far, 0);
    EXPECT_EQ(ten.getPixelAt(21, 24).getAlpha(), 0); // beyond the farthest layer
}

//==============================================================================
TEST(StringsLookAndFeel, ColoursOfMenusBoxAndBubbleText)
{
    StringsLookAndFeel lookAndFeel;
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId), Panel::black);
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::textColourId), juce::Colour(0xffff4a36));
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId), Panel::red);
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedTextColourId), juce::Colours::white);
    EXPECT_EQ(lookAndFeel.findColour(juce::ComboBox::textColourId), juce::Colours::white);
    EXPECT_EQ(lookAndFeel.findColour(juce::TooltipWindow::textColourId), Panel::legend);
}

TEST(StringsLookAndFeel, SliderThumbRadius)
{
    StringsLookAndFeel lookAndFeel;
    struct Case
    {
        juce::Slider::SliderStyle style;
        int width;
        int radius;
    };
    // The horizontal styles give 16 whatever the width, even at 10. The others give half the width
    // rounded down, but no more than 12: 21 gives 10, 1 gives 0, and 76 or 92 stop at 12.
    const Case cases[] = {
        {juce::Slider::LinearHorizontal, 220, 16},
        {juce::Slider::LinearBar, 220, 16},
        {juce::Slider::TwoValueHorizontal, 10, 16},
        {juce::Slider::ThreeValueHorizontal, 10, 16},
        {juce::Slider::RotaryHorizontalVerticalDrag, 76, 12},
        {juce::Slider::Rotary, 92, 12},
        {juce::Slider::RotaryVerticalDrag, 21, 10},
        {juce::Slider::LinearVertical, 15, 7},
        {juce::Slider::LinearBarVertical, 24, 12},
        {juce::Slider::IncDecButtons, 23, 11},
        {juce::Slider::TwoValueVertical, 1, 0},
    };
    for (const auto& c : cases)
    {
        juce::Slider slider(c.style, juce::Slider::NoTextBox);
        // The height is the same in all cases; only the width and the style decide the radius.
        slider.setSize(c.width, 40);
        EXPECT_EQ(lookAndFeel.getSliderThumbRadius(slider), c.radius)
            << "style " << c.style << ", width " << c.width;
    }
}

/** A bubble whose content is irrelevant: the look-and-feel draws only its body. */
struct PlainBubble : juce::BubbleComponent
{
    void getContentSize(int& w, int& h) override { w = h = 10; }
    void paintContent(juce::Graphics&, int, int) override {}
};

TEST(StringsLookAndFeel, BubbleIsABlackBodyWithARedBorderAndNoArrow)
{
    StringsLookAndFeel lookAndFeel;
    PlainBubble bubble;
    const juce::Rectangle<float> body(10.0f, 10.0f, 60.0f, 24.0f);
    // The tip is where a bubble's arrow would point. Tips below, above to the left and to the
    // right of the body must all give the same image, which an arrow would break.
    auto drawWithTip = [&](juce::Point<float> tip)
    {
        return uitest::paintToImage(80, 60,
                                    [&](juce::Graphics& g) { lookAndFeel.drawBubble(g, bubble, tip, body); });
    };
    const auto image = drawWithTip({40.0f, 50.0f});
    EXPECT_TRUE(uitest::samePixels(image, drawWithTip({0.0f, 0.0f})));
    EXPECT_TRUE(uitest::samePixels(image, drawWithTip({75.0f, 22.0f})));

    EXPECT_EQ(image.getPixelAt(40, 22), Panel::black);
    EXPECT_EQ(image.getPixelAt(40, 10), Panel::red); // the border, half a pixel inside the body
    EXPECT_EQ(image.getPixelAt(40, 9).getAlpha(), 0);
    // The body ends at y 34 and the first tip lies at y 50, so an arrow towards it would leave
    // pixels in these rows.
    EXPECT_EQ(
        uitest::countPixels(image, [&](int, int y, juce::Colour c) { return y >= 34 && c.getAlpha() != 0; }),
        0);
}

TEST(StringsLookAndFeel, PopupMenuBackgroundWithRedFrame)
{
    StringsLookAndFeel lookAndFeel;
    const auto image = uitest::paintToImage(
        120, 80, [&](juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground(g, 120, 80); });
    EXPECT_EQ(image.getPixelAt(60, 40), Panel::black);
    for (const auto& p : {juce::Point<int>(0, 40), juce::Point<int>(119, 40), juce::Point<int>(60, 0),
                          juce::Point<int>(60, 79)})
        EXPECT_EQ(image.getPixelAt(p.x, p.y), Panel::red) << p.toString();
    // One pixel further in is background again, so the frame is a single pixel wide.
    EXPECT_EQ(image.getPixelAt(1, 40), Panel::black);
}

//==============================================================================
/** A knob or fader as the panel sets one up, drawn by the panel's look-and-feel. */
class PanelSlider : public testing::Test
{
protected:
    // The slider is declared after the look-and-feel and so is destroyed before it. Letting go
    // here happens while both still exist, and the look-and-feel is never destroyed with a
    // component still using it.
    ~PanelSlider() override { slider.setLookAndFeel(nullptr); }

    // Can be called again with another size on the same slider, as the pointer test does.
    void makeKnob(int size)
    {
        slider.setLookAndFeel(&lookAndFeel);
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRotaryParameters(knobStart, knobEnd, true);
        slider.setRange(0.0, 1.0);
        slider.setSize(size, size);
    }

    void makeFader()
    {
        slider.setLookAndFeel(&lookAndFeel);
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(0.0, 1.0);
        slider.setSize(220, 92);
    }

    // Needs makeKnob() or makeFader() first, since they set the range that limits the value, the
    // size of the image and the look-and-feel that draws it.
    juce::Image renderAt(double value)
    {
        slider.setValue(value, juce::dontSendNotification);
        return uitest::render(slider);
    }

    // Must stay declared before the slider, which refers to it.
    StringsLookAndFeel lookAndFeel;
    juce::Slider slider;
};

// The other tests compare images pixel by pixel, which means something only if the same value
// gives the same image twice.
TEST_F(PanelSlider, KnobDrawingIsDeterministic)
{
    makeKnob(76);
    EXPECT_TRUE(uitest::samePixels(renderAt(0.3), renderAt(0.3)));
}

TEST_F(PanelSlider, KnobPointerTurnsWithTheValueWhileTheDiscSheenStays)
{
    for (const int size : {76, 92})
    {
        SCOPED_TRACE(size);
        makeKnob(size);
        const auto s = static_cast<float>(size);
        // Repeats the knob's geometry. At size 76, R is 26, the centre is (37, 34.88) and the
        // pointer is probed 20.28 from it, midway between the disc's edge at 0.62 R and 0.94 R.
        const auto R = s * 0.5f - 12.0f;
        const juce::Point<float> centre(s * 0.5f - 1.0f, s * 0.5f - 0.12f * R);
        const auto dotDistance = (0.94f * R + 0.62f * R) * 0.5f;
        // The pixel where the pointer of a value should be. At size 76, value 0 gives about (22.7,
        // 49.3), value 0.5 about (37, 14.6) straight above the centre, and value 1 about (51.3,
        // 49.3).
        auto dotAt = [&](double value)
        {
            const auto theta = knobStart + static_cast<float>(value) * (knobEnd - knobStart);
            return centre.getPointOnCircumference(dotDistance, theta).toInt();
        };

        const double values[] = {0.0, 0.5, 1.0};
        std::vector<juce::Image> images;
        for (const auto value : values)
            images.push_back(renderAt(value));

        // Looks at each image in all three pointer positions: bright red in its own and dark in
        // the other two, so a pointer that stays put or leaves a trace fails.
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j)
            {
                const auto dot = dotAt(values[j]);
                const auto red = images[i].getPixelAt(dot.x, dot.y).getRed();
                if (i == j)
                    EXPECT_GT(red, 200) << "the pointer of value " << values[i];
                else
                    EXPECT_LT(red, 110) << "value " << values[i] << " at the pointer of " << values[j];
            }

        // Inside the centre disc only the fixed sheen and rings are drawn.
        const auto rc = 0.62f * R;
        // Measures from the middle of each pixel and stops one pixel short of the disc's edge,
        // where blending with the turning part around it could differ.
        auto disc = [&](int x, int y) { return centre.getDistanceFrom({x + 0.5f, y + 0.5f}) < rc - 1.0f; };
        EXPECT_EQ(uitest::countPixels(images[0], [&](int x, int y, juce::Colour c)
                                      { return disc(x, y) && c != images[2].getPixelAt(x, y); }),
                  0);
        // The images do differ as a whole, so the unchanged disc is not the result of a knob that
        // never redraws.
        EXPECT_FALSE(uitest::samePixels(images[0], images[1]));
    }
}

TEST_F(PanelSlider, FaderCapTravelsFrom16To204AndTheSlotSpans10To210)
{
    // The thumb radius of a horizontal slider is 16, so a width of 220 leaves the travel from 16
    // to 220 - 16 = 204.
    makeFader();
    const auto atMinimum = renderAt(0.0);
    const auto atMaximum = renderAt(1.0);

    // The cap's cream index line sits on sliderPos; y 35 is mid-cap, between the grip grooves.
    auto cream = [](juce::Colour c) { return c.getGreen() > 170 && c.getBlue() > 150; };
    EXPECT_TRUE(cream(atMinimum.getPixelAt(16, 35)));
    EXPECT_FALSE(cream(atMinimum.getPixelAt(204, 35)));
    EXPECT_TRUE(cream(atMaximum.getPixelAt(204, 35)));
    EXPECT_FALSE(cream(atMaximum.getPixelAt(16, 35)));

    // The red cap covers p - 14 to p + 14.
    auto red = [](juce::Colour c) { return c.getRed() > 120 && c.getGreen() < 80; };
    // At the minimum p is 16, so the cap covers 2 to 30: pixels 4 and 28 are on it and 33 is past
    // it.
    EXPECT_TRUE(red(atMinimum.getPixelAt(4, 30)));
    EXPECT_TRUE(red(atMinimum.getPixelAt(28, 30)));
    EXPECT_FALSE(red(atMinimum.getPixelAt(33, 30)));

    // The slot runs 6 pixels beyond the travel at both ends; the cap is elsewhere.
    auto slot = [](juce::Colour c) { return c.getAlpha() == 255 && c.getBrightness() < 0.1f; };
    // The slot reaches from 16 - 6 = 10 to 204 + 6 = 210. Each end is probed with the cap at the
    // opposite one, a pixel or two inside and then outside, where nothing is drawn.
    EXPECT_TRUE(slot(atMaximum.getPixelAt(11, 42)));
    EXPECT_EQ(atMaximum.getPixelAt(7, 42).getAlpha(), 0);
    EXPECT_TRUE(slot(atMinimum.getPixelAt(208, 42)));
    EXPECT_EQ(atMinimum.getPixelAt(212, 42).getAlpha(), 0);
}

//==============================================================================
/** The lit segments of every character the display can show, as bit numbers. */
const std::map<char, std::vector<int>>& characterTable()
{
    // Written out apart from the display's own data, so a slip in either shows up as a difference.
    // A character missing here is expected to have no segments at all.
    static const std::map<char, std::vector<int>> table{
        {'&', {0, 3, 4, 6, 8, 10, 13}},
        {'\'', {10}},
        {'(', {10, 13}},
        {')', {8, 11}},
        {'-', {6, 7}},
        {'.', {3}},
        {'/', {10, 11}},
        {'0', {0, 1, 2, 3, 4, 5, 10, 11}},
        {'1', {1, 2, 10}},
        {'2', {0, 1, 3, 4, 6, 7}},
        {'3', {0, 1, 2, 3, 7}},
        {'4', {1, 2, 5, 6, 7}},
        {'5', {0, 2, 3, 5, 6, 7}},
        {'6', {0, 2, 3, 4, 5, 6, 7}},
        {'7', {0, 1, 2}},
        {'8', {0, 1, 2, 3, 4, 5, 6, 7}},
        {'9', {0, 1, 2, 3, 5, 6, 7}},
        {'A', {0, 1, 2, 4, 5, 6, 7}},
        {'B', {0, 1, 2, 3, 7, 9, 12}},
        {'C', {0, 3, 4, 5}},
        {'D', {0, 1, 2, 3, 9, 12}},
        {'E', {0, 3, 4, 5, 6}},
        {'F', {0, 4, 5, 6}},
        {'G', {0, 2, 3, 4, 5, 7}},
        {'H', {1, 2, 4, 5, 6, 7}},
        {'I', {0, 3, 9, 12}},
        {'J', {1, 2, 3, 4}},
        {'K', {4, 5, 6, 10, 13}},
        {'L', {3, 4, 5}},
        {'M', {1, 2, 4, 5, 8, 10}},
        {'N', {1, 2, 4, 5, 8, 13}},
        {'O', {0, 1, 2, 3, 4, 5}},
        {'P', {0, 1, 4, 5, 6, 7}},
        {'Q', {0, 1, 2, 3, 4, 5, 13}},
        {'R', {0, 1, 4, 5, 6, 7, 13}},
        {'S', {0, 2, 3, 5, 6, 7}},
        {'T', {0, 9, 12}},
        {'U', {1, 2, 3, 4, 5}},
        {'V', {4, 5, 10, 11}},
        {'W', {1, 2, 4, 5, 11, 13}},
        {'X', {8, 10, 11, 13}},
        {'Y', {8, 10, 12}},
        {'Z', {0, 3, 10, 11}},
    };
    return table;
}

TEST(SegmentDisplay, SegmentMaskOfEveryCharacter)
{
    const auto& table = characterTable();
    for (juce::juce_wchar c = 0; c < 0x250; ++c)
    {
        const auto upper = juce::CharacterFunctions::toUpperCase(c);
        // Each segment number sets one bit: '1' has segments 1, 2 and 10, which gives 2 + 4 + 1024
        // = 1030.
        int expected = 0;
        // Looks up the upper-case form, so small letters expect the segments of capitals, and so
        // does a character above 127 whose upper case is a plain letter. The limit also keeps the
        // cast to char from changing the character.
        if (upper < 128)
            if (const auto found = table.find(static_cast<char>(upper)); found != table.end())
                for (const int k : found->second)
                    expected |= 1 << k;
        EXPECT_EQ(SegmentDisplay::segmentMask(c), expected) << "character " << static_cast<int>(c);
    }
    EXPECT_EQ(SegmentDisplay::segmentMask('a'), SegmentDisplay::segmentMask('A'));
    EXPECT_EQ(SegmentDisplay::segmentMask(' '), 0);
    // The slash tells the zero from the letter O.
    EXPECT_EQ(SegmentDisplay::segmentMask('0'), SegmentDisplay::segmentMask('O') | (1 << 10) | (1 << 11));
}

TEST(SegmentDisplay, CellsOfThePanelsProgramBox)
{
    const auto empty = SegmentDisplay::displayText({});
    EXPECT_EQ(empty, "--");
    EXPECT_EQ(SegmentDisplay::displayText("07 brass & strings"), "07 BRASS & STRINGS");

    struct Case
    {
        int characters;
        float cellWidth;
        float firstCellX;
    };
    // A cell is 0.62 of the glyph height wide, 9.92, as long as the text fits into 220. 22 cells
    // take 218.24 and are centred, starting at 14.88; 23 would take 228.16, so they shrink to 220
    // / 23 and start at the left edge, 14.
    const Case cases[] = {
        {empty.length(), 9.92f, 14.0f + (220.0f - 2.0f * 9.92f) * 0.5f},
        {22, 9.92f, 14.0f + (220.0f - 22.0f * 9.92f) * 0.5f},
        {23, 220.0f / 23.0f, 14.0f},
        {40, 5.5f, 14.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.characters);
        // The window is 12 smaller than the box both ways, 236 by 30, and the glyphs are 14 lower
        // than the window, 16. Centred in the box's 42 they run from 13 to 29, less an inset of
        // 0.84 at either end.
        const auto layout = SegmentDisplay::Layout::forBox(248, 42, c.characters);
        EXPECT_FLOAT_EQ(layout.windowWidth, 236.0f);
        EXPECT_FLOAT_EQ(layout.windowHeight, 30.0f);
        EXPECT_FLOAT_EQ(layout.glyphHeight, 16.0f);
        EXPECT_NEAR(layout.cellWidth, c.cellWidth, 1e-4f);
        EXPECT_FLOAT_EQ(layout.segmentWidth, 1.4f);
        EXPECT_NEAR(layout.firstCellX, c.firstCellX, 1e-4f);
        EXPECT_FLOAT_EQ(layout.glyphTop, 13.0f + 0.84f);
        EXPECT_FLOAT_EQ(layout.glyphBottom, 29.0f - 0.84f);
    }

    // A wide cell thickens its segments; a tiny box clamps every size at 0.
    EXPECT_FLOAT_EQ(SegmentDisplay::Layout::forBox(248, 80, 2).segmentWidth, 0.13f * 0.62f * 54.0f);
    const auto tiny = SegmentDisplay::Layout::forBox(10, 10, 3);
    EXPECT_FLOAT_EQ(tiny.windowWidth, 0.0f);
    EXPECT_FLOAT_EQ(tiny.cellWidth, 0.0f);
    // The segment width keeps its minimum even where the cells have no width.
    EXPECT_FLOAT_EQ(tiny.segmentWidth, 1.4f);
}

/** The panel's program box with the panel's look-and-feel. */
class ProgramBox : public testing::Test
{
protected:
    ProgramBox()
    {
        box.setLookAndFeel(&lookAndFeel);
        box.setSize(248, 42);
    }
    // Detaches the box while both members exist, for the same reason as the slider's fixture does.
    ~ProgramBox() override { box.setLookAndFeel(nullptr); }

    // The box has no items, so the text is simply what it displays. Later calls replace it in the
    // same box, and images taken before can still be compared.
    juce::Image showing(const juce::String& text)
    {
        box.setText(text, juce::dontSendNotification);
        return uitest::render(box);
    }

    /** Lit segment pixels: bright red on the dark window. */
    static int litPixels(const juce::Image& image)
    {
        // The green limit keeps out white, the box's text colour, so ordinary text drawn by a
        // label would not count as lit segments.
        return uitest::countPixels(image, [](int, int, juce::Colour c)
                                   { return c.getRed() > 200 && c.getGreen() < 150; });
    }

    StringsLookAndFeel lookAndFeel;
    juce::ComboBox box;
};

TEST_F(ProgramBox, ShowsItsTextInSegmentsOnly)
{
    const auto text = showing("01 FULL STRINGS");
    EXPECT_TRUE(uitest::samePixels(text, showing("01 FULL STRINGS")));
    EXPECT_TRUE(uitest::samePixels(text, showing("01 full strings")));
    // Two blank windows would pass the comparisons above too, so the text must also light a good
    // number of pixels.
    EXPECT_GT(litPixels(text), 200);

    // JUCE's own label is hidden, whatever its font would draw.
    auto* label = dynamic_cast<juce::Label*>(box.getChildComponent(0));
    // Stops the test here if the first child is not the label, because the next line dereferences
    // it.
    ASSERT_NE(label, nullptr);
    // A component with empty bounds paints nothing, so the label cannot show through the segments.
    EXPECT_TRUE(label->getBounds().isEmpty());
}

TEST_F(ProgramBox, EmptyTextShowsDashesAndUnknownCharactersShowGhosts)
{
    EXPECT_TRUE(uitest::samePixels(showing(""), showing("--")));

    // A blank and a character without segments are the same cell of ghosts, and ghosts are never lit.
    EXPECT_TRUE(uitest::samePixels(showing("A B"), showing("A#B")));
    EXPECT_EQ(litPixels(showing("   ")), 0);
    EXPECT_EQ(litPixels(showing("#")), 0);
    // An 8 lights segments 0 to 7, a 1 only three, so the number of lit pixels follows the mask.
    EXPECT_GT(litPixels(showing("8")), litPixels(showing("1")));
}
} // namespace
