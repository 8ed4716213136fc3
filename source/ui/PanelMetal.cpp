/*
 * Paints the panel's dark metal: bodyPath() yields the outline that drawBody() fills and clips to
 * and that drawBodyOutline() strokes, and drawScrews() adds the fittings. Positions come from
 * PanelLayout, mostly through the shared `body` rectangle. Hairlines and screws take their
 * variation from the caller's juce::Random, so for a given seed the number and order of the draws
 * decide the picture: one extra draw shifts whatever is drawn after it.
 */
#include "ui/PanelMetal.h"

#include "ui/ArtworkPaint.h"
#include "ui/PanelLayout.h"

#include <algorithm>
#include <cmath>

namespace PanelArtwork
{
namespace
{
using namespace paint;

// In float coordinates this runs from (3, 3) to (1157, 467); surface, lights and outline share it
// so that they line up.
const auto body = []
{
    const auto b = PanelLayout::body;
    return juce::Rectangle<int>(b.x, b.y, b.width, b.height).toFloat();
}();

constexpr int hairlineCount = 9000;
/** Hairlines start up to this far left of the body, so that the brushing runs on past its left end. */
constexpr float hairlineLeadIn = 50.0f;

/** A horizontal band of light across the body, brightest along its middle. */
struct Sheen
{
    float alpha, halfHeight, centreY;
};
// The bands cover y 30 to 270 and y 270 to 450, so they meet without overlapping.
constexpr Sheen sheens[]{{0.075f, 120.0f, 150.0f}, {0.045f, 90.0f, 360.0f}};

/** The light along the top edge reaches down to the top groove's highlight; the one along the bottom
    edge rises this far. */
constexpr float bottomLightHeight = 30.0f;

void drawHairlines(juce::Graphics& g, juce::Random& random)
{
    for (int line = 0; line < hairlineCount; ++line)
    {
        // The draws stand in separate statements to fix their order; as arguments of one call
        // their order would be up to the compiler.
        const auto y = body.getY() + body.getHeight() * random.nextFloat();
        const auto x =
            (body.getX() - hairlineLeadIn) + (body.getWidth() + hairlineLeadIn) * random.nextFloat();
        const auto spread = random.nextFloat();
        // Squaring favours short lines: a spread of 0.5 gives 30 + 700 × 0.25 = 205 pixels rather
        // than 380.
        const auto length = 30.0f + 700.0f * (spread * spread);
        const auto light = random.nextFloat() < 0.55f;
        // Light lines get an alpha of 0.018 to 0.048, dark ones 0.05 to 0.08.
        const auto alpha = 0.03f * random.nextFloat() + (light ? 0.018f : 0.05f);
        const auto height = 0.5f + 0.5f * random.nextFloat();
        g.setColour((light ? juce::Colours::white : juce::Colours::black).withAlpha(alpha));
        g.fillRect(juce::Rectangle<float>(x, y, length, height));
    }
}

void drawLight(juce::Graphics& g)
{
    for (const auto sheen : sheens)
    {
        const auto top = sheen.centreY - sheen.halfHeight;
        auto band =
            linear(transparentWhite, 0.0f, top, transparentWhite, 0.0f, sheen.centreY + sheen.halfHeight);
        band.addColour(0.5, white(sheen.alpha));
        fillWithGradient(g, band,
                         {body.getX(), top, body.getWidth(), std::max(2.0f * sheen.halfHeight, 0.0f)});
    }

    // The vignette's radial gradient ends at the body's corner, about 622 pixels from the centre,
    // so the darkening reaches its full strength just there.
    fillWithGradient(g,
                     juce::ColourGradient(juce::Colours::transparentBlack,
                                          static_cast<float>(PanelLayout::panelCentreX),
                                          static_cast<float>(PanelLayout::panelCentreY), black(0.45f),
                                          body.getX(), body.getY(), true),
                     body);

    const auto topLightEnd = static_cast<float>(PanelLayout::topGrooveY + 1);
    fillWithGradient(g, linear(white(0.2f), 0.0f, body.getY(), transparentWhite, 0.0f, topLightEnd),
                     body.withBottom(topLightEnd));
    const auto bottomLightStart = body.getBottom() - bottomLightHeight;
    fillWithGradient(g,
                     linear(transparentWhite, 0.0f, bottomLightStart, white(0.08f), 0.0f, body.getBottom()),
                     body.withTop(bottomLightStart));
}

void drawGrooves(juce::Graphics& g)
{
    const auto groove = [](int y)
    { return juce::Rectangle<float>(body.getX(), static_cast<float>(y), body.getWidth(), 1.0f); };
    // The grooves come after the lights, which would otherwise brighten the dark lines.
    g.setColour(black(0.7f));
    g.fillRect(groove(PanelLayout::topGrooveY));
    g.fillRect(groove(PanelLayout::bottomGrooveY));
    // Each groove's lower lip catches the light.
    g.setColour(white(0.09f));
    g.fillRect(groove(PanelLayout::topGrooveY + 1));
    g.fillRect(groove(PanelLayout::bottomGrooveY + 1));
}

void drawScrew(juce::Graphics& g, juce::Random& random, juce::Point<float> centre, float r)
{
    const auto cx = centre.x, cy = centre.y;
    // The black well reaches 1 pixel above the head but 2.6 below it, so the screw looks sunk and
    // lit from above.
    g.setColour(juce::Colours::black);
    g.fillEllipse(cx - r - 1.5f, cy - r - 1.0f, 2.0f * r + 3.0f, 2.0f * r + 3.6f);

    g.setGradientFill(
        linear(juce::Colour(0xff6d6d6b), cx - r, cy - r, juce::Colour(0xff1d1d1c), cx + r, cy + r));
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);

    // A cross head at a random turn.
    const auto a0 = juce::MathConstants<float>::halfPi * random.nextFloat();
    // A four-armed cross looks the same after a quarter turn, so one draw below half pi covers its
    // whole range of angles.
    for (const auto a : {a0, a0 + juce::MathConstants<float>::halfPi})
    {
        const auto d = juce::Point<float>(std::cos(a), std::sin(a)) * (0.62f * r);
        const juce::Point<float> shift(0.5f, 0.7f);
        // The light copy, shifted down and right, goes first; the black bar then covers all but a
        // thin lit edge.
        g.setColour(white(0.2f));
        g.drawLine(juce::Line<float>(centre - d + shift, centre + d + shift), 1.4f);
        g.setColour(juce::Colours::black);
        g.drawLine(juce::Line<float>(centre - d, centre + d), 1.7f);
    }
}
} // namespace

juce::Path bodyPath()
{
    juce::Path path;
    path.addRoundedRectangle(body.getX(), body.getY(), body.getWidth(), body.getHeight(),
                             PanelLayout::bodyCorner, PanelLayout::bodyCorner, true, true, true, true);
    return path;
}

void drawBody(juce::Graphics& g, juce::Random& random, const juce::Path& path)
{
    g.setGradientFill(linear(juce::Colour(0xff2b2b2d), body.getX(), body.getY(), juce::Colour(0xff111112),
                             body.getX(), body.getBottom()));
    g.fillPath(path);

    // Hairlines may start left of the body and run past its right end, so the clip cuts them at
    // the rounded outline; restoring the state keeps that clip from later drawing.
    g.saveState();
    g.reduceClipRegion(path);
    drawHairlines(g, random);
    drawLight(g);
    drawGrooves(g);
    g.restoreState();
}

void drawBodyOutline(juce::Graphics& g, const juce::Path& path)
{
    g.setColour(juce::Colours::black);
    // The stroke is centred on the path, so one of its 2 pixels falls outside the body and would
    // be lost under drawBody()'s clip.
    g.strokePath(path, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void drawScrews(juce::Graphics& g, juce::Random& random)
{
    for (const auto screw : PanelLayout::screws)
        drawScrew(g, random, {static_cast<float>(screw.x), static_cast<float>(screw.y)},
                  PanelLayout::screwRadius);
}
} // namespace PanelArtwork
