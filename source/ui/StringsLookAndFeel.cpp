/*
 * Paints the panel's sliders, program box, bubbles and menus in place of JUCE's default look. JUCE
 * calls the overrides with a component's bounds and slider position, and each one builds its
 * picture from simple shapes, back to front, so the order of the fills is part of the drawing. The
 * helpers at the top supply fluted outlines, gradients and the metal finish for the knob. Shadows,
 * fonts and the segment display are delegated to their own modules. No paint leaves state behind
 * for the next.
 */
#include "StringsLookAndFeel.h"

#include "KnobGeometry.h"
#include "Panel.h"
#include "SegmentDisplay.h"
#include "SoftShadow.h"
#include "StringFonts.h"

#include <cmath>

namespace
{
using juce::Colour;
using juce::MathConstants;
using juce::Path;
using juce::Point;
using juce::Rectangle;

/** Crests of the knob's fluted edge. */
constexpr int numFlutes = 11;
/** Points on a fluted outline; the last repeats the first. */
constexpr int outlineSteps = 220;
/** Turned grooves round the knob's base. */
constexpr int numBaseGrooves = 10;

/** The point at a clockwise angle from 12 o'clock and a distance from a centre. */
Point<float> pointAt(Point<float> centre, float angle, float distance)
{
    // The y axis points down, so the cosine is subtracted: angle 0 is straight up and a quarter
    // turn is to the right.
    return {centre.x + distance * std::sin(angle), centre.y - distance * std::cos(angle)};
}

/** A circle of radius r with eleven shallow flutes whose crests sit at theta + 2 pi k / 11. Raising the
    cosine to 0.6 flattens the crests and keeps the valleys narrow. */
Path knobOutline(Point<float> centre, float r, float theta)
{
    Path p;
    for (int i = 0; i <= outlineSteps; ++i)
    {
        // 220 steps over 11 flutes give 20 points to each, so all flutes get the same shape at any
        // theta.
        const auto a = static_cast<float>(i) * MathConstants<float>::twoPi / static_cast<float>(outlineSteps);
        // The absolute value doubles the cosine's rate to one crest per flute and keeps pow away
        // from a negative base, which would give NaN. A crest has m = 1 and radius r, a valley m =
        // 0 and radius 0.935 r; halfway between them m is about 0.81 and the radius about 0.988 r.
        const auto m = std::pow(std::abs(std::cos((a - theta) * static_cast<float>(numFlutes) * 0.5f)), 0.6f);
        const auto point = pointAt(centre, a, (0.935f + 0.065f * m) * r);
        if (i == 0)
            p.startNewSubPath(point);
        else
            p.lineTo(point);
    }
    p.closeSubPath();
    return p;
}

Path roundedRectangle(Rectangle<float> area, float corner)
{
    Path p;
    p.addRoundedRectangle(area, corner);
    return p;
}

Path ellipse(Rectangle<float> area)
{
    Path p;
    p.addEllipse(area);
    return p;
}

// Takes each point before its colour, unlike JUCE's constructor. Only the direction from one point
// to the other matters, so equal y values give vertical bands.
juce::ColourGradient linear(Point<float> from, Colour c1, Point<float> to, Colour c2)
{
    return juce::ColourGradient(c1, from, c2, to, false);
}

// The distance from centre to outer is the radius at which outerColour is reached.
juce::ColourGradient radial(Point<float> centre, Colour inner, Point<float> outer, Colour outerColour)
{
    return juce::ColourGradient(inner, centre, outerColour, outer, true);
}

/** One wedge of the spun-metal reflection on the knob's centre disc. */
struct SheenSector
{
    juce::uint32 colour;
    float alpha;
    float halfWidth;
    // In radians, clockwise from 12 o'clock, as addPieSegment expects; -0.75 points to the upper
    // left. The wedge reaches halfWidth to either side, here from -1.30 to -0.20 for the wide one.
    float centreAngle;
};

/** Two bright wedges opposite each other (a wide soft one under a narrow bright one) and two dark ones at
    right angles to them. */
constexpr SheenSector sheenSectors[] = {
    {0xffffffff, 0.34f, 0.55f, -0.75f},
    {0xffffffff, 0.40f, 0.18f, -0.75f},
    {0xffffffff, 0.34f, 0.55f, MathConstants<float>::pi - 0.75f},
    {0xffffffff, 0.40f, 0.18f, MathConstants<float>::pi - 0.75f},
    {0xff000000, 0.22f, 0.70f, MathConstants<float>::halfPi - 0.75f},
    {0xff000000, 0.22f, 0.70f, -(MathConstants<float>::halfPi + 0.75f)},
};

/** Sheen wedges and machined rings of the centre disc, inside its clip. */
void drawDiscFinish(juce::Graphics& g, Point<float> centre, float rc)
{
    // No knob angle comes in, so the reflection stays still while the knob turns, as it would
    // under a fixed lamp.
    const auto disc = Rectangle<float>(centre.x - rc, centre.y - rc, 2.0f * rc, 2.0f * rc);
    for (const auto& sector : sheenSectors)
    {
        Path wedge;
        wedge.addPieSegment(disc, sector.centreAngle - sector.halfWidth,
                            sector.centreAngle + sector.halfWidth, 0.0f);
        g.setColour(Colour(sector.colour).withAlpha(sector.alpha));
        g.fillPath(wedge);
    }

    // Rings 0.8 apart whose shade cycles irregularly, like the tool marks of a lathe.
    for (int n = 0;; ++n)
    {
        // The first ring has radius 1, so a disc of radius 1 or less gets none.
        const auto u = 1.0f + 0.8f * static_cast<float>(n);
        if (u >= rc)
            break;
        // Picks one of five shades from the radius: u = 1.0 gives 4 (stronger black), 1.8 gives 7
        // % 5 = 2 (faint black), 2.6 gives 11 % 5 = 1 (faint white).
        const auto k = static_cast<int>(u * 4.3f) % 5;
        g.setColour((k < 2 ? juce::Colours::white : juce::Colours::black).withAlpha(k == 4 ? 0.08f : 0.04f));
        g.drawEllipse(centre.x - u, centre.y - u, 2.0f * u, 2.0f * u, 0.5f);
    }
}
} // namespace

// Runs after the base class has set its own scheme, so these values replace the defaults. A
// component that sets a colour itself still takes precedence.
StringsLookAndFeel::StringsLookAndFeel()
{
    setColour(juce::PopupMenu::backgroundColourId, Panel::black);
    setColour(juce::PopupMenu::textColourId, Colour(0xffff4a36));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, Panel::red);
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour(juce::ComboBox::textColourId, juce::Colours::white);
    // The slider's value bubble draws its text in the tooltip colour.
    setColour(juce::TooltipWindow::textColourId, Panel::legend);
}

void StringsLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const Point<float>&,
                                    const Rectangle<float>& body)
{
    // The tip is ignored, so the bubble is a plain box without an arrow.
    g.setColour(Panel::black);
    g.fillRoundedRectangle(body, 4.0f);
    g.setColour(Panel::red);
    // Half a pixel inwards keeps the whole 1 pixel outline inside the body.
    g.drawRoundedRectangle(body.reduced(0.5f), 4.0f, 1.0f);
}

void StringsLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(Panel::black);
    g.setColour(Panel::red);
    g.drawRect(0, 0, width, height, 1);
}

juce::Font StringsLookAndFeel::getPopupMenuFont()
{
    // The factor replaces the 0.07 set by label; it is not added to it.
    return StringFonts::get().label(16.0f).withExtraKerningFactor(0.12f);
}

void StringsLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    // The button area is ignored, so no arrow is drawn and the display fills the whole box.
    SegmentDisplay::draw(g, width, height, box.getText());
}

juce::Font StringsLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return StringFonts::get().label(15.0f).withExtraKerningFactor(0.16f);
}

void StringsLookAndFeel::positionComboBoxText(juce::ComboBox&, juce::Label& label)
{
    // The segment display is the box's only text.
    label.setBounds(0, 0, 0, 0);
}

// Draws a horizontal fader whatever the style argument says. sliderPos is the x coordinate of the
// cap's centre in pixels, not a proportion. The cap has a fixed size of 28 x 50 with a 10 pixel
// apron below it, so only the slot follows the slider's width.
void StringsLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float, float, juce::Slider::SliderStyle,
                                          juce::Slider&)
{
    const auto fx = static_cast<float>(x);
    const auto fw = static_cast<float>(width);

    // The slot reaches 6 pixels beyond both ends of the travel.
    const auto sx = fx - 6.0f;
    // The slot is 10 high and starts 9 above the middle. For y = 0 and height 80 that gives sy =
    // 31, a cap from 4 to 54 and an apron down to 64.
    const auto sy = static_cast<float>(y) + static_cast<float>(height) * 0.5f - 9.0f;
    const auto sw = fw + 12.0f;

    // Half the cap's width of 28.
    const auto l = sliderPos - 14.0f;
    const auto t = sy - 27.0f;
    const auto b = t + 50.0f;

    // Mostly covered by the slot; what remains is a light rim along its lower edge.
    g.setColour(Colour(0x29ffffff));
    g.drawRoundedRectangle(sx - 0.6f, sy + 0.8f, juce::jmax(0.0f, sw + 1.2f), 11.2f, 5.0f, 1.0f);
    g.setColour(Colour(0xff010101));
    g.fillRoundedRectangle(sx, sy, sw, 10.0f, 5.0f);
    g.setColour(Colour(0x59000000));
    // The outlines move down faster than they shrink, which gathers the shadow under the slot's
    // upper edge.
    for (int i = 0; i < 4; ++i)
    {
        const auto fi = static_cast<float>(i);
        g.drawRoundedRectangle(sx + 0.5f * fi, sy + 1.1f * fi, juce::jmax(0.0f, sw - fi),
                               juce::jmax(0.0f, 10.0f - fi), 5.0f, 1.0f);
    }
    // The rail in the middle of the slot spans just the travel, without the 6 pixels added at each
    // end.
    g.setColour(Colour(0xff2c2c2c));
    g.fillRect(fx, sy + 3.8f, juce::jmax(0.0f, fw), 2.4f);

    // The cap and its apron cast one shadow.
    const auto capAndApron = Rectangle<float>(l, t, 28.0f, 60.0f);
    drawSoftShadow(g, roundedRectangle(capAndApron, 3.5f), Shadows::faderCap);
    // A tight, darker contact shadow on top of the soft one.
    g.setColour(Colour(0xbf000000));
    g.fillRoundedRectangle(l + 1.5f, t + 2.5f, 28.0f, 60.0f, 3.5f);

    // The apron starts 3 pixels above the cap's lower edge, so the cap painted next hides its
    // rounded upper corners and no gap shows. It ends at b + 10, the bottom of capAndApron.
    g.setGradientFill(linear({l, b - 3.0f}, Colour(0xff8a1416), {l, b + 10.0f}, Colour(0xff3a0708)));
    g.fillRoundedRectangle(l, b - 3.0f, 28.0f, 13.0f, 3.0f);
    g.setGradientFill(linear({l, 0.0f}, Colour(0x2effffff), {l + 8.0f, 0.0f}, Colour(0x00ffffff)));
    g.fillRect(l, b - 1.0f, 8.0f, 9.0f);

    auto body = linear({l, t}, Colour(0xffe8433f), {l + 28.0f, b}, Colour(0xff8e1517));
    body.addColour(0.45, Panel::red);
    g.setGradientFill(body);
    g.fillRoundedRectangle(l, t, 28.0f, 50.0f, 3.0f);

    // Darkest in the middle and gone 14 pixels out, which makes the grip look hollowed.
    g.setGradientFill(radial({l + 14.0f, t + 25.0f}, Colour(0x47000000), {l, t + 25.0f}, Colour(0x00000000)));
    g.fillRect(l + 3.0f, t + 6.0f, 22.0f, 38.0f);

    // Grip ridges at t + 11, 18, 32 and 39; without 0 the centre stays free. Each is a dark line
    // with a thin light one just above it.
    for (const int k : {-2, -1, 1, 2})
    {
        const auto yk = t + 25.0f + 7.0f * static_cast<float>(k);
        g.setColour(Colour(0x73000000));
        g.drawLine(l + 4.0f, yk + 0.8f, l + 24.0f, yk + 0.8f, 1.4f);
        g.setColour(Colour(0x47ffffff));
        g.drawLine(l + 4.0f, yk - 0.5f, l + 24.0f, yk - 0.5f, 0.8f);
    }

    g.setColour(Colour(0x66000000));
    g.drawLine(l + 14.8f, t + 4.0f, l + 14.8f, b - 4.0f, 2.4f);
    g.setColour(Colour(0xfff4ece2));
    g.drawLine(l + 14.0f, t + 4.0f, l + 14.0f, b - 4.0f, 1.8f);

    g.setColour(Colour(0x80ffffff));
    g.drawLine(l + 3.0f, t + 1.2f, l + 25.0f, t + 1.2f, 1.2f);
    g.setColour(Colour(0x33ffffff));
    g.drawLine(l + 1.2f, t + 3.0f, l + 1.2f, b - 3.0f, 1.0f);

    g.setColour(Colour(0xd9000000));
    // Traces the same rectangle as the shadow, so cap and apron read as one part; the line at b
    // then separates them.
    g.drawRoundedRectangle(capAndApron, 3.5f, 1.0f);
    g.setColour(Colour(0x99000000));
    g.drawLine(l + 1.0f, b, l + 27.0f, b, 1.0f);
}

int StringsLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    // Lists the styles without a default, so that a compiler checking enum switches can report one
    // that is missing.
    switch (slider.getSliderStyle())
    {
    case juce::Slider::LinearHorizontal:
    case juce::Slider::LinearBar:
    case juce::Slider::TwoValueHorizontal:
    case juce::Slider::ThreeValueHorizontal:
        // Also insets the faders' travel by this much at both ends.
        return 16;
    case juce::Slider::LinearVertical:
    case juce::Slider::LinearBarVertical:
    case juce::Slider::Rotary:
    case juce::Slider::RotaryHorizontalDrag:
    case juce::Slider::RotaryVerticalDrag:
    case juce::Slider::RotaryHorizontalVerticalDrag:
    case juce::Slider::IncDecButtons:
    case juce::Slider::TwoValueVertical:
    case juce::Slider::ThreeValueVertical:
        break;
    }
    // Half the width, at most 12: a slider 20 wide gets 10, one 60 wide gets 12.
    return juce::jmin(12, static_cast<int>(static_cast<float>(slider.getWidth()) * 0.5f));
}

// Shows the knob from above and slightly in front: lower parts are the same circles moved down the
// screen, by D for the cap's lower edge and by D + E for the base. Each part is painted over the
// one beneath it, so base, cap side, face, disc and dot must keep this order.
void StringsLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                          juce::Slider&)
{
    const auto knob = KnobGeometry::of(static_cast<float>(x), static_cast<float>(y),
                                       static_cast<float>(width), static_cast<float>(height));
    const auto R = knob.radius;
    const auto cx = knob.centreX;
    const auto cy = knob.centreY;
    const auto D = 0.12f * R; // height of the cap's side
    const auto E = 0.22f * R; // height of the base's side
    // Here sliderPos is a proportion from 0 to 1. From 1.25 pi to 2.75 pi, a position of 0.5 gives
    // 2 pi, which points straight up.
    const auto theta = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto rc = 0.62f * R; // centre disc
    const auto rb = 0.96f * R; // base
    const Point<float> top{cx, cy};

    const auto baseCircle = Rectangle<float>(cx - rb, cy + D + E - rb, 2.0f * rb, 2.0f * rb);

    // Both outlines go into one path, so each translucent shadow layer is filled once instead of
    // doubling where they overlap.
    Path shadow;
    shadow.addEllipse(baseCircle);
    shadow.addPath(knobOutline(top, R, theta));
    drawSoftShadow(g, shadow, Shadows::knob);

    // Base: a turned aluminium drum whose side reaches up to the cap's lower edge.
    Path base;
    base.addEllipse(baseCircle);
    // Fills the straight side between the circle's upper and lower positions; the ellipse alone
    // would leave notches at the left and right.
    base.addRectangle(cx - rb, cy + D, 2.0f * rb, E);
    // The bands run across only and ignore theta, so the metal's reflections stay in place while
    // the grooves move.
    auto bands = linear({cx - rb, cy + D}, Colour(0xff4a4a49), {cx + rb, cy + D}, Colour(0xff1a1a1a));
    bands.addColour(0.12, Colour(0xffe6e6e3));
    bands.addColour(0.24, Colour(0xffffffff));
    bands.addColour(0.40, Colour(0xff8a8a87));
    bands.addColour(0.56, Colour(0xff3c3c3b));
    bands.addColour(0.70, Colour(0xffc8c8c4));
    bands.addColour(0.86, Colour(0xff4a4a48));
    g.setGradientFill(bands);
    g.fillPath(base);
    {
        // The saved state ends the clip at the closing brace; otherwise it would cut off
        // everything painted later.
        const juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(base);
        g.setColour(Colour(0xff050505));
        for (int i = 0; i < numBaseGrooves; ++i)
        {
            // Adding theta turns the grooves with the knob. The half step puts the first one 18
            // degrees past the pointer.
            const auto a = (static_cast<float>(i) + 0.5f) * MathConstants<float>::twoPi /
                               static_cast<float>(numBaseGrooves) +
                           theta;
            const auto s = std::sin(a);
            // c is 1 at the front, 0 at the sides and negative at the back.
            const auto c = -std::cos(a);
            if (c < 0.15f) // facing away
                continue;
            // Narrows the grooves towards the sides, as on a real cylinder: q is 0.13 rb at c = 1
            // and half that at c = 0.25. The check above also keeps the root's argument positive.
            const auto q = std::sqrt(c) * 0.13f * rb;
            g.fillEllipse(cx + 0.98f * rb * s - q, cy + D + rb * c + 0.175f * E, 2.0f * q, 0.55f * E);
        }
        // Comes after the grooves so that it darkens them too towards the bottom.
        g.setGradientFill(
            linear({cx, cy + D + 0.7f * rb}, Colour(0x00000000), {cx, cy + D + rb + E}, Colour(0x73000000)));
        g.fillPath(base);
    }
    g.setColour(Colour(0xe6000000));
    g.strokePath(base, juce::PathStrokeType(1.0f));

    // Cap side: the fluted cylinder between the top face and the cap's lower edge.
    auto side = knobOutline({cx, cy + D}, R, theta);
    side.addRectangle(cx - R, cy, 2.0f * R, D);
    g.setColour(Colour(0xff0b0b0b));
    g.fillPath(side);
    {
        const juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(side);
        for (int j = 0; j < numFlutes; ++j)
        {
            // The same angles as the crests in knobOutline, so every highlight sits on a crest and
            // turns with it.
            const auto a =
                static_cast<float>(j) * MathConstants<float>::twoPi / static_cast<float>(numFlutes) + theta;
            const auto s = std::sin(a);
            const auto c = -std::cos(a);
            if (c < 0.0f)
                continue;
            // Brighter on the left and towards the front.
            g.setColour(juce::Colours::white.withAlpha((0.5f - 0.5f * s) * 0.28f * c + 0.1f));
            // From 2.8 wide at the front to 0.4 at the sides. The 2 pixels above the edge are
            // covered by the top face painted later.
            g.fillRect(cx + R * s - 1.2f * c, cy + R * c - 2.0f, 2.4f * c + 0.4f, D + 2.0f);
        }
    }
    g.setColour(juce::Colours::black);
    g.strokePath(side, juce::PathStrokeType(1.0f));

    // Top face, lit from the upper left.
    const auto face = knobOutline(top, R, theta);
    g.setGradientFill(radial({cx - 0.7f * R, cy - 0.8f * R}, Colour(0xff3a3a3a),
                             {cx + 0.5f * R, cy + 0.7f * R}, Colour(0xff060606)));
    g.fillPath(face);
    {
        // The clip keeps only the inner part of two shifted outlines: the light one, moved right
        // and down, shows inside the upper left edge, and the dark one inside the lower right
        // edge. Together they form a bevel.
        const juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(face);
        g.setColour(Colour(0x29ffffff));
        g.strokePath(face, juce::PathStrokeType(2.2f), juce::AffineTransform::translation(1.2f, 1.6f));
        g.setColour(Colour(0xb2000000));
        g.strokePath(face, juce::PathStrokeType(2.0f), juce::AffineTransform::translation(-1.0f, -1.4f));
    }
    // This black is also the colour of the recess filled below, so changing it affects both.
    g.setColour(juce::Colours::black);
    g.strokePath(face, juce::PathStrokeType(1.0f));

    // Recess and centre disc.
    g.fillEllipse(cx - rc - 1.5f, cy - rc - 1.5f, 2.0f * rc + 3.0f, 2.0f * rc + 3.0f);
    g.setColour(Colour(0x26ffffff));
    g.drawEllipse(cx - rc - 1.2f, cy - rc - 0.6f, 2.0f * rc + 2.4f, 2.0f * rc + 2.4f, 0.8f);

    const auto disc = Rectangle<float>(cx - rc, cy - rc, 2.0f * rc, 2.0f * rc);
    g.setGradientFill(linear({cx - 0.6f * rc, cy - 0.7f * rc}, Colour(0xffd4d4d0),
                             {cx + 0.8f * rc, cy + 0.9f * rc}, Colour(0xff8c8c89)));
    g.fillEllipse(disc);
    {
        const juce::Graphics::ScopedSaveState clip(g);
        // Keeps the stroke of the outermost ring from spilling over the disc's edge.
        g.reduceClipRegion(ellipse(disc));
        drawDiscFinish(g, top, rc);
    }

    // Pointer dot, halfway between the disc and the cap's edge.
    const auto rp = 0.085f * R;
    // The distance is (0.94 + 0.62) / 2 = 0.78 R. With a radius of 0.085 R the dot spans 0.695 R
    // to 0.865 R, clear of the disc and of the flute valleys at 0.935 R.
    const auto p = pointAt(top, theta, (0.94f * R + rc) * 0.5f);
    // A dark ring, 0.6 wider than the dot, sets it off from the face.
    g.setColour(Colour(0x99000000));
    g.fillEllipse(p.x - rp - 0.6f, p.y - rp - 0.6f, 2.0f * rp + 1.2f, 2.0f * rp + 1.2f);
    g.setGradientFill(radial({p.x - 0.4f * rp, p.y - 0.4f * rp}, Colour(0xffffffff), {p.x + rp, p.y + rp},
                             Colour(0xffc8ccd0)));
    g.fillEllipse(p.x - rp, p.y - rp, 2.0f * rp, 2.0f * rp);
}

juce::Font StringsLookAndFeel::getSliderPopupFont(juce::Slider&)
{
    return StringFonts::get().label(15.0f);
}
