/*
 * Paints the wooden cheeks at the panel's sides. A rendering pass builds each row of grain from
 * four noise fields and writes it to an RGB image at two pixels per editor unit. A drawing pass
 * scales that image down by half, lays a sheen and tint over it and, for a full cheek, adds
 * shading and an outline. The integer offset picks the piece of wood, so images or bands meant to
 * match need the same one.
 */
#include "ui/PanelWood.h"

#include "ui/ArtworkPaint.h"
#include "ui/WoodNoise.h"

#include <algorithm>
#include <cmath>

namespace PanelArtwork
{
namespace
{
using namespace paint;

// The four noise fields of one wood pixel: the warp, the ring wobble, the fine fibres, the tint.
constexpr NoiseField warpField{0.035f, 0.006f, 0};
constexpr NoiseField ringField{0.08f, 0.02f, 3};
constexpr NoiseField fibreField{0.2f, 0.03f, 5};
constexpr NoiseField tintField{0.06f, 0.012f, 9};
constexpr int fleckSeedOffset = 31;

/** The wood is rendered at twice the editor's resolution. */
constexpr float pixelsPerUnit = 2.0f;

/** A cheek's rounded corners, and the shading bands at its top and bottom ends. */
constexpr float cheekCorner = 7.0f;
constexpr float topShadeHeight = 16.0f;
constexpr float bottomShadeHeight = 22.0f;
/** How far the darkening of the edge that meets the panel reaches into the cheek. */
constexpr float innerEdgeReach = 9.0f;

inline float squared(float v) noexcept
{
    return v * v;
}

/** Writes the wood's rows firstRow to endRow - 1 into an RGB image of width x height. */
void renderRows(juce::Image& wood, int offset, int firstRow, int endRow)
{
    const auto width = wood.getWidth();
    const juce::Image::BitmapData pixels(wood, juce::Image::BitmapData::writeOnly);

    // Each field has its own row buffer, because the results of all four are read side by side for
    // every pixel.
    RowNoise warpNoise(warpField, width, offset), ringNoise(ringField, width, offset),
        fibreNoise(fibreField, width, offset), tintNoise(tintField, width, offset);

    const juce::Colour light(0xff5e3519), lighter(0xff8a5634), dark(0xff2c160a);
    const auto seedShift = static_cast<float>(offset);

    // Rows outside the image are dropped: -5 to 10 renders 0 to 9, and an empty range writes
    // nothing.
    for (int py = std::max(firstRow, 0); py < std::min(endRow, wood.getHeight()); ++py)
    {
        // Pixels become editor units here and in fx, so the 0.5 has to stay the inverse of
        // pixelsPerUnit.
        const auto fy = static_cast<float>(py) * 0.5f;
        const auto sway = std::sin(0.004f * fy + seedShift);
        const auto* q1 = warpNoise.compute(fy);
        const auto* ring = ringNoise.compute(fy);
        const auto* fibre = fibreNoise.compute(fy);
        const auto* q4 = tintNoise.compute(fy);
        const auto fleckRow = static_cast<int>(0.35f * fy);
        auto* line = pixels.getLinePointer(py);

        for (int px = 0; px < width; ++px)
        {
            const auto i = static_cast<size_t>(px);
            const auto fx = static_cast<float>(px) * 0.5f;
            // The horizontal position, bent by noise and the slow sway. Since grain is 0.55 of it,
            // undisturbed rings repeat about every 11.4 units (2 pi / 0.55).
            const auto warp = 22.0f * q1[i] + 6.0f * sway + fx;
            const auto grain = 0.55f * warp;

            const auto ringWave = 0.5f + 0.5f * std::sin(grain + 2.5f * ring[i]);
            // The ninth power thins the wave to narrow dark lines: 0.9 gives about 0.39, but 0.5
            // only 0.002. The fine lines below use the fourteenth power.
            const auto rings = squared(squared(squared(ringWave))) * ringWave;
            const auto fineWave = 0.5f + 0.5f * std::sin(6.0f * fibre[i] + 3.3f * grain);
            const auto fine4 = squared(squared(fineWave));
            const auto fine = squared(fine4) * fine4 * squared(fineWave);

            const auto p1 = std::clamp(
                1.2f * q4[i] - 0.15f + 0.25f * squared(0.5f + 0.5f * std::sin(0.27f * grain)), 0.0f, 1.0f);
            auto colour = light.interpolatedWith(lighter, p1);
            // Rings weigh most in the darkening. The weights can add up to 1.21, hence the clamp.
            const auto p2 = std::clamp(0.28f * fine + 0.75f * rings + 0.18f * (1.0f - q4[i]), 0.0f, 1.0f);
            colour = colour.interpolatedWith(dark, p2);
            // A fleck cell is a third of a unit across but almost three units tall (1 / 0.35), so
            // flecks come out as short upright streaks.
            if (woodHash(static_cast<int>(3.0f * warp), fleckRow, offset + fleckSeedOffset) > 0.965f)
                colour = colour.interpolatedWith(dark, 0.35f);

            // The cast relies on the image being RGB; the step uses pixelStride because a platform
            // may pad its pixels.
            reinterpret_cast<juce::PixelRGB*>(line + px * pixels.pixelStride)->set(colour.getPixelARGB());
        }
    }
}

// The pixels are left uncleared, so only rows rendered afterwards have defined content.
juce::Image emptyWood(juce::Rectangle<float> area)
{
    return juce::Image(juce::Image::RGB, static_cast<int>(area.getWidth() * pixelsPerUnit),
                       static_cast<int>(area.getHeight() * pixelsPerUnit), false);
}

/** The rendered grain at full resolution, then its sheen and warm tint. */
void drawWoodImage(juce::Graphics& g, const juce::Image& wood, juce::Rectangle<float> area)
{
    // Images are drawn with the context's current opacity, which an earlier translucent colour
    // would have lowered.
    g.setOpacity(1.0f);
    g.drawImageTransformed(
        wood, juce::AffineTransform::scale(1.0f / pixelsPerUnit).translated(area.getX(), area.getY()));

    g.saveState();
    g.reduceClipRegion(area.toNearestInt());
    auto sheen = linear(transparentWhite, area.getX(), 0.0f, transparentWhite, area.getRight(), 0.0f);
    sheen.addColour(0.3, white(0.16f));
    sheen.addColour(0.42, white(0.05f));
    fillWithGradient(g, sheen, area);
    g.setColour(juce::Colour(0x14ffb060));
    g.fillRect(area);
    g.restoreState();
}
} // namespace

juce::Image renderWood(int width, int height, int offset)
{
    if (width <= 0 || height <= 0)
        return {};
    juce::Image wood(juce::Image::RGB, width, height, false);
    renderRows(wood, offset, 0, height);
    return wood;
}

// The cheek is in editor units but the rows are image pixels: a cheek 300 high has rows 0 to 599.
// Each call returns a new image with just its own band filled.
juce::Image renderWoodRows(juce::Rectangle<float> cheek, int offset, int firstRow, int endRow)
{
    auto wood = emptyWood(cheek);
    renderRows(wood, offset, firstRow, endRow);
    return wood;
}

void drawCheekWood(juce::Graphics& g, juce::Random& random, juce::Rectangle<float> area)
{
    const auto offset = random.nextInt(10000);
    drawWoodImage(g,
                  renderWood(static_cast<int>(area.getWidth() * pixelsPerUnit),
                             static_cast<int>(area.getHeight() * pixelsPerUnit), offset),
                  area);
}

// The wood is not stretched to fit, so it should be twice the area's size.
void drawCheek(juce::Graphics& g, const juce::Image& wood, juce::Rectangle<float> area, bool isLeft)
{
    juce::Path outline;
    outline.addRoundedRectangle(area.getX() + 0.5f, area.getY() + 0.5f, area.getWidth() - 1.0f,
                                area.getHeight() - 1.0f, cheekCorner, cheekCorner, true, true, true, true);
    const auto x = area.getX();
    const auto width = area.getWidth();

    g.saveState();
    g.reduceClipRegion(outline);
    drawWoodImage(g, wood, area);

    auto cross = linear(black(0.45f), x, 0.0f, black(0.6f), x + width, 0.0f);
    cross.addColour(0.25, juce::Colours::transparentBlack);
    cross.addColour(0.6, juce::Colours::transparentBlack);
    fillWithGradient(g, cross, area);
    // This shade starts at y = 0, not at the area's top, so it expects a cheek that begins there.
    fillWithGradient(g,
                     linear(black(0.45f), 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, topShadeHeight),
                     {x, 0.0f, width, topShadeHeight});
    const auto bottomShade = area.getBottom() - bottomShadeHeight;
    fillWithGradient(
        g, linear(juce::Colours::transparentBlack, 0.0f, bottomShade, black(0.55f), 0.0f, area.getBottom()),
        {x, bottomShade, width, bottomShadeHeight});

    // The edge that meets the panel is darkened from the panel's side inwards.
    const auto edge = isLeft ? area.getRight() : area.getX();
    // A left cheek from 0 to 40 fades from 40 to 31, a right one from 900 to 940 fades from 900 to
    // 909.
    const auto fade = isLeft ? edge - innerEdgeReach : edge + innerEdgeReach;
    fillWithGradient(g, linear(black(0.6f), edge, 0.0f, juce::Colours::transparentBlack, fade, 0.0f), area);
    g.restoreState();

    // Stroked after the clip is restored, which would otherwise cut off the line's outer half.
    g.setColour(black(0.75f));
    g.strokePath(outline,
                 juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace PanelArtwork
