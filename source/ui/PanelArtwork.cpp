#include "ui/PanelArtwork.h"

#include "ui/Panel.h"
#include "ui/PanelLayout.h"
#include "ui/StringFonts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

namespace PanelArtwork
{
namespace
{
// ---------------------------------------------------------------------------------------------
// Wood

constexpr std::uint32_t hashStepX = 0x165667b1u;
constexpr std::uint32_t hashStepY = 0x27d4eb2fu;
constexpr std::uint32_t hashStepSeed = 0x85ebca77u;
constexpr int noiseOctaves = 5;
constexpr float octaveGain = 2.03f;

inline std::uint32_t lattice(int value) noexcept
{
    return static_cast<std::uint32_t>(value);
}

/** The mixing half of woodHash, applied to the summed lattice terms. */
inline float finishHash(std::uint32_t h) noexcept
{
    h ^= h >> 13;
    h *= 0x4bf19f61u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

inline float smooth(float t) noexcept
{
    return t * t * (3.0f - 2.0f * t);
}

inline float blend(float h00, float h10, float h01, float h11, float sx, float sy) noexcept
{
    return h00 + (h10 - h00) * sx + (h01 - h00) * sy + (h00 - h10 - h01 + h11) * sx * sy;
}

/** One woodNoise call of the wood, as its x and y scales and its seed offset. */
struct NoiseField
{
    float scaleX, scaleY;
    int seedOffset;
};

// The four noise fields of one wood pixel: the warp, the ring wobble, the fine fibres, the tint.
constexpr NoiseField warpField{0.035f, 0.006f, 0};
constexpr NoiseField ringField{0.08f, 0.02f, 3};
constexpr NoiseField fibreField{0.2f, 0.03f, 5};
constexpr NoiseField tintField{0.06f, 0.012f, 9};
constexpr int fleckSeedOffset = 31;

/** woodNoise for a whole row of pixels at once, with the same arithmetic term for term, so the
    values are identical to calling woodNoise pixel by pixel.

    Per octave, a column's lattice cell and smoothed x fraction never change, and a row's lattice
    cell changes only every few rows. So while a row stays in the same cell, the terms of the blend
    that do not depend on y (h00 + (h10 - h00) sx, h01 - h00 and (h00 - h10 - h01 + h11) sx) are kept
    per column, and the hashes are worked out once per lattice cell when a row enters new cells. */
class RowNoise
{
public:
    RowNoise(NoiseField fieldToUse, int width, int offset)
        : field(fieldToUse), seed(offset + field.seedOffset)
    {
        const auto columns = static_cast<size_t>(width);
        values.resize(columns);
        for (auto& octave : octaves)
        {
            octave.cell.resize(columns);
            octave.sx.resize(columns);
            octave.base.resize(columns);
            octave.ySlope.resize(columns);
            octave.cross.resize(columns);
        }

        for (size_t px = 0; px < columns; ++px)
        {
            auto x = field.scaleX * (static_cast<float>(px) * 0.5f);
            for (auto& octave : octaves)
            {
                const auto xi = std::floor(x);
                octave.cell[px] = static_cast<int>(xi);
                octave.sx[px] = smooth(x - xi);
                x *= octaveGain;
            }
        }
        for (auto& octave : octaves)
        {
            // x grows with the column, so the first and last columns span the cells.
            octave.firstCell = octave.cell.front();
            const auto cells = static_cast<size_t>(octave.cell.back() - octave.firstCell + 2);
            octave.lowerHashes.resize(cells);
            octave.upperHashes.resize(cells);
        }
    }

    /** woodNoise(scaleX x fx, scaleY x fy, seed) for every column of the row fy. */
    const float* compute(float fy) noexcept
    {
        std::fill(values.begin(), values.end(), 0.0f);
        auto y = field.scaleY * fy;
        auto amplitude = 0.5f;
        const auto columns = values.size();
        for (int o = 0; o < noiseOctaves; ++o)
        {
            auto& octave = octaves[static_cast<size_t>(o)];
            const auto yi = std::floor(y);
            const auto sy = smooth(y - yi);
            const auto cellY = static_cast<int>(yi);
            if (!octave.valid || octave.cellY != cellY)
                enterRow(octave, cellY, seed + 17 * o);

            const auto* base = octave.base.data();
            const auto* ySlope = octave.ySlope.data();
            const auto* cross = octave.cross.data();
            auto* out = values.data();
            for (size_t px = 0; px < columns; ++px)
                out[px] += amplitude * (base[px] + ySlope[px] * sy + cross[px] * sy);

            amplitude *= 0.5f;
            y *= octaveGain;
        }
        return values.data();
    }

private:
    struct Octave
    {
        std::vector<int> cell;
        std::vector<float> sx;
        // h00 + (h10 - h00) sx, h01 - h00 and (h00 - h10 - h01 + h11) sx of each column's cell.
        std::vector<float> base, ySlope, cross;
        std::vector<float> lowerHashes, upperHashes;
        int firstCell = 0;
        int cellY = 0;
        bool valid = false;
    };

    void enterRow(Octave& octave, int cellY, int octaveSeed) noexcept
    {
        for (size_t c = 0; c < octave.lowerHashes.size(); ++c)
        {
            const auto cellX = octave.firstCell + static_cast<int>(c);
            octave.lowerHashes[c] = woodHash(cellX, cellY, octaveSeed);
            octave.upperHashes[c] = woodHash(cellX, cellY + 1, octaveSeed);
        }
        for (size_t px = 0; px < values.size(); ++px)
        {
            const auto c = static_cast<size_t>(octave.cell[px] - octave.firstCell);
            const auto h00 = octave.lowerHashes[c], h10 = octave.lowerHashes[c + 1];
            const auto h01 = octave.upperHashes[c], h11 = octave.upperHashes[c + 1];
            const auto sx = octave.sx[px];
            octave.base[px] = h00 + (h10 - h00) * sx;
            octave.ySlope[px] = h01 - h00;
            octave.cross[px] = (h00 - h10 - h01 + h11) * sx;
        }
        octave.cellY = cellY;
        octave.valid = true;
    }

    NoiseField field;
    int seed;
    std::array<Octave, noiseOctaves> octaves;
    std::vector<float> values;
};

inline float squared(float v) noexcept
{
    return v * v;
}
} // namespace

namespace
{
/** Writes the wood's rows firstRow to endRow - 1 into an RGB image of width x height. */
void renderWoodRows(juce::Image& wood, int offset, int firstRow, int endRow)
{
    const auto width = wood.getWidth();
    const juce::Image::BitmapData pixels(wood, juce::Image::BitmapData::writeOnly);

    RowNoise warpNoise(warpField, width, offset), ringNoise(ringField, width, offset),
        fibreNoise(fibreField, width, offset), tintNoise(tintField, width, offset);

    const juce::Colour light(0xff5e3519), lighter(0xff8a5634), dark(0xff2c160a);
    const auto seedShift = static_cast<float>(offset);

    for (int py = std::max(firstRow, 0); py < std::min(endRow, wood.getHeight()); ++py)
    {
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
            const auto warp = 22.0f * q1[i] + 6.0f * sway + fx;
            const auto grain = 0.55f * warp;

            const auto ringWave = 0.5f + 0.5f * std::sin(grain + 2.5f * ring[i]);
            const auto rings = squared(squared(squared(ringWave))) * ringWave;
            const auto fineWave = 0.5f + 0.5f * std::sin(6.0f * fibre[i] + 3.3f * grain);
            const auto fine4 = squared(squared(fineWave));
            const auto fine = squared(fine4) * fine4 * squared(fineWave);

            const auto p1 = std::clamp(
                1.2f * q4[i] - 0.15f + 0.25f * squared(0.5f + 0.5f * std::sin(0.27f * grain)), 0.0f, 1.0f);
            auto colour = light.interpolatedWith(lighter, p1);
            const auto p2 = std::clamp(0.28f * fine + 0.75f * rings + 0.18f * (1.0f - q4[i]), 0.0f, 1.0f);
            colour = colour.interpolatedWith(dark, p2);
            if (woodHash(static_cast<int>(3.0f * warp), fleckRow, offset + fleckSeedOffset) > 0.965f)
                colour = colour.interpolatedWith(dark, 0.35f);

            reinterpret_cast<juce::PixelRGB*>(line + px * pixels.pixelStride)->set(colour.getPixelARGB());
        }
    }
}
} // namespace

juce::Image renderWood(int width, int height, int offset)
{
    if (width <= 0 || height <= 0)
        return {};
    juce::Image wood(juce::Image::RGB, width, height, false);
    renderWoodRows(wood, offset, 0, height);
    return wood;
}

namespace
{
// ---------------------------------------------------------------------------------------------
// Legends, scales, screws

const juce::Colour transparentWhite(0x00ffffff);

juce::Colour black(float alpha)
{
    return juce::Colours::black.withAlpha(alpha);
}
juce::Colour white(float alpha)
{
    return juce::Colours::white.withAlpha(alpha);
}

void fillWithGradient(juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area)
{
    g.setGradientFill(gradient);
    g.fillRect(area);
}

juce::ColourGradient linear(juce::Colour from, float x1, float y1, juce::Colour to, float x2, float y2)
{
    return juce::ColourGradient(from, x1, y1, to, x2, y2, false);
}

/** The one way every legend is printed: the label face at a size, with its own kerning. */
void text(juce::Graphics& g, const juce::String& string, juce::Rectangle<float> area, float size,
          juce::Justification justification, juce::Colour colour, float kerning)
{
    auto font = StringFonts::get().label(size);
    font.setExtraKerningFactor(kerning);
    g.setFont(font);
    g.setColour(colour);
    g.drawText(string, area, justification, false);
}

constexpr float legendKerning = 0.07f;

void drawKnobScale(juce::Graphics& g, const ControlMarks& knob, const juce::String& startLegend,
                   const juce::String& endLegend, float labelLine)
{
    const auto bounds = knob.bounds.toFloat();
    const auto r = std::min(bounds.getWidth(), bounds.getHeight()) / 2.0f - 12.0f;
    const auto cx = bounds.getX() + bounds.getWidth() / 2.0f - 1.0f;
    const auto cy = bounds.getY() + bounds.getHeight() / 2.0f - 0.12f * r;
    const auto ri = r + 5.0f;

    g.setColour(Panel::legend);
    for (int k = 0; k <= 10; ++k)
    {
        const auto a =
            -PanelLayout::knobHalfArc + 2.0f * PanelLayout::knobHalfArc * static_cast<float>(k) / 10.0f;
        const auto major = k % 5 == 0;
        const auto ro = ri + (major ? 8.0f : 5.0f);
        g.drawLine(cx + ri * std::sin(a), cy - ri * std::cos(a), cx + ro * std::sin(a), cy - ro * std::cos(a),
                   major ? 1.6f : 1.0f);
    }

    const auto rl = r + 20.0f;
    const auto legendY = cy - rl * std::cos(PanelLayout::knobHalfArc) + 3.0f - 7.0f;
    if (startLegend.isNotEmpty())
        text(g, startLegend, {cx - rl * std::sin(PanelLayout::knobHalfArc) - 20.0f, legendY, 40.0f, 14.0f},
             12.0f, juce::Justification::centred, Panel::legend, legendKerning);
    if (endLegend.isNotEmpty())
        text(g, endLegend, {cx + rl * std::sin(PanelLayout::knobHalfArc) - 20.0f, legendY, 40.0f, 14.0f},
             12.0f, juce::Justification::centred, Panel::legend, legendKerning);

    const auto onLine = labelLine > 0.0f;
    text(g, knob.label, {cx - 50.0f, (onLine ? labelLine : cy + r + 30.0f) - 8.0f, 100.0f, 16.0f},
         onLine ? 13.5f : 14.0f, juce::Justification::centred, Panel::legend, legendKerning);
}

void drawFaderScale(juce::Graphics& g, const ControlMarks& fader)
{
    const auto bounds = fader.bounds.toFloat();
    const auto x0 = bounds.getX() + fader.minPosition;
    const auto x1 = bounds.getX() + fader.maxPosition;
    const auto t = bounds.getY() + bounds.getHeight() / 2.0f + 26.0f;

    for (int k = 0; k <= 10; ++k)
    {
        const auto tickX = x0 + (x1 - x0) * static_cast<float>(k) / 10.0f;
        const auto major = k % 5 == 0;
        g.setColour(Panel::legend.withAlpha(0.85f));
        g.fillRect(juce::Rectangle<float>(tickX - 0.6f, t, 1.2f, major ? 7.0f : 4.0f));
        if (major)
            text(g, juce::String(k), {tickX - 10.0f, t + 8.0f, 20.0f, 12.0f}, 10.5f,
                 juce::Justification::centred, Panel::legend.withAlpha(0.8f), legendKerning);
    }

    text(g, fader.label,
         {bounds.getX() + bounds.getWidth() / 2.0f - 90.0f, bounds.getBottom() + 12.0f - 8.0f, 180.0f, 16.0f},
         13.5f, juce::Justification::centred, Panel::legend, legendKerning);
}

void drawScrew(juce::Graphics& g, juce::Random& random, juce::Point<float> centre, float r)
{
    const auto cx = centre.x, cy = centre.y;
    g.setColour(juce::Colours::black);
    g.fillEllipse(cx - r - 1.5f, cy - r - 1.0f, 2.0f * r + 3.0f, 2.0f * r + 3.6f);

    g.setGradientFill(
        linear(juce::Colour(0xff6d6d6b), cx - r, cy - r, juce::Colour(0xff1d1d1c), cx + r, cy + r));
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);

    const auto a0 = juce::MathConstants<float>::halfPi * random.nextFloat();
    for (const auto a : {a0, a0 + juce::MathConstants<float>::halfPi})
    {
        const auto d = juce::Point<float>(std::cos(a), std::sin(a)) * (0.62f * r);
        const juce::Point<float> shift(0.5f, 0.7f);
        g.setColour(white(0.2f));
        g.drawLine(juce::Line<float>(centre - d + shift, centre + d + shift), 1.4f);
        g.setColour(juce::Colours::black);
        g.drawLine(juce::Line<float>(centre - d, centre + d), 1.7f);
    }
}

// ---------------------------------------------------------------------------------------------
// The bake's steps

constexpr float cheekWidth = static_cast<float>(PanelLayout::cheekWidth);
constexpr float editorWidth = static_cast<float>(PanelLayout::editorWidth);
constexpr float editorHeight = static_cast<float>(PanelLayout::editorHeight);

void drawWoodImage(juce::Graphics& g, const juce::Image& wood, juce::Rectangle<float> area);

void drawCheek(juce::Graphics& g, const juce::Image& wood, float x0, bool isLeft)
{
    juce::Path outline;
    outline.addRoundedRectangle(x0 + 0.5f, 0.5f, cheekWidth - 1.0f, editorHeight - 1.0f, 7.0f, 7.0f, true,
                                true, true, true);
    const juce::Rectangle<float> area(x0, 0.0f, cheekWidth, editorHeight);

    g.saveState();
    g.reduceClipRegion(outline);
    drawWoodImage(g, wood, area);

    auto cross = linear(black(0.45f), x0, 0.0f, black(0.6f), x0 + cheekWidth, 0.0f);
    cross.addColour(0.25, juce::Colours::transparentBlack);
    cross.addColour(0.6, juce::Colours::transparentBlack);
    fillWithGradient(g, cross, area);
    fillWithGradient(g, linear(black(0.45f), 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, 16.0f),
                     {x0, 0.0f, cheekWidth, 16.0f});
    fillWithGradient(g, linear(juce::Colours::transparentBlack, 0.0f, 448.0f, black(0.55f), 0.0f, 470.0f),
                     {x0, 448.0f, cheekWidth, 22.0f});

    // The edge that meets the panel is darkened from the panel's side inwards.
    const auto edge = isLeft ? cheekWidth : editorWidth - cheekWidth;
    const auto fade = isLeft ? edge - 9.0f : edge + 9.0f;
    fillWithGradient(g, linear(black(0.6f), edge, 0.0f, juce::Colours::transparentBlack, fade, 0.0f), area);
    g.restoreState();

    g.setColour(black(0.75f));
    g.strokePath(outline,
                 juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void drawSurface(juce::Graphics& g, juce::Random& random, const juce::Path& panel)
{
    g.saveState();
    g.reduceClipRegion(panel);

    for (int line = 0; line < 9000; ++line)
    {
        const auto y = 3.0f + 464.0f * random.nextFloat();
        const auto x = -47.0f + 1204.0f * random.nextFloat();
        const auto length = 30.0f + 700.0f * squared(random.nextFloat());
        const auto light = random.nextFloat() < 0.55f;
        const auto alpha = 0.03f * random.nextFloat() + (light ? 0.018f : 0.05f);
        const auto height = 0.5f + 0.5f * random.nextFloat();
        g.setColour((light ? juce::Colours::white : juce::Colours::black).withAlpha(alpha));
        g.fillRect(juce::Rectangle<float>(x, y, length, height));
    }

    struct Sheen
    {
        float alpha, halfHeight, centreY;
    };
    for (const auto sheen : {Sheen{0.075f, 120.0f, 150.0f}, Sheen{0.045f, 90.0f, 360.0f}})
    {
        const auto top = sheen.centreY - sheen.halfHeight;
        auto band =
            linear(transparentWhite, 0.0f, top, transparentWhite, 0.0f, sheen.centreY + sheen.halfHeight);
        band.addColour(0.5, white(sheen.alpha));
        fillWithGradient(g, band, {3.0f, top, 1154.0f, std::max(2.0f * sheen.halfHeight, 0.0f)});
    }

    fillWithGradient(
        g,
        juce::ColourGradient(juce::Colours::transparentBlack, 580.0f, 235.0f, black(0.45f), 3.0f, 3.0f, true),
        {3.0f, 3.0f, 1154.0f, 464.0f});
    fillWithGradient(g, linear(white(0.2f), 0.0f, 3.0f, transparentWhite, 0.0f, 25.0f),
                     {3.0f, 3.0f, 1154.0f, 22.0f});
    fillWithGradient(g, linear(transparentWhite, 0.0f, 437.0f, white(0.08f), 0.0f, 467.0f),
                     {3.0f, 437.0f, 1154.0f, 30.0f});

    g.setColour(black(0.7f));
    g.fillRect(juce::Rectangle<float>(3.0f, 24.0f, 1154.0f, 1.0f));
    g.fillRect(juce::Rectangle<float>(3.0f, 442.0f, 1154.0f, 1.0f));
    g.setColour(white(0.09f));
    g.fillRect(juce::Rectangle<float>(3.0f, 25.0f, 1154.0f, 1.0f));
    g.fillRect(juce::Rectangle<float>(3.0f, 443.0f, 1154.0f, 1.0f));

    g.restoreState();
}

void drawLogo(juce::Graphics& g)
{
    const auto& fonts = StringFonts::get();
    const auto word = fonts.logo(30.0f);
    const auto script = fonts.script(44.0f);
    const juce::String wordText("quorvel"), scriptText("Strings 81");
    const auto w = juce::GlyphArrangement::getStringWidth(word, wordText);
    const auto s = juce::GlyphArrangement::getStringWidth(script, scriptText);
    const auto boxWidth = w + 22.0f + 20.0f + s + 22.0f;
    const auto left = 640.0f - boxWidth / 2.0f;

    g.setColour(Panel::legend);
    g.drawRect(juce::Rectangle<float>(left, 30.0f, boxWidth, 56.0f), 2.2f);
    g.setFont(word);
    g.drawText(wordText, juce::Rectangle<float>(left + 22.0f, 29.0f, w, 56.0f),
               juce::Justification::centredLeft, true);
    g.setFont(script);
    g.drawText(scriptText, juce::Rectangle<float>(left + 22.0f + w + 20.0f, 26.0f, s + 10.0f, 56.0f),
               juce::Justification::centredLeft, true);
}

void drawLegends(juce::Graphics& g, const PanelMarks& marks)
{
    text(g, "PROGRAM", {82.0f, 21.0f, 120.0f, 14.0f}, 11.5f, juce::Justification::centredLeft, Panel::legend,
         legendKerning);
    drawLogo(g);
    text(g, "STRING MACHINE  .  QS-81", {860.0f, 46.0f, 250.0f, 18.0f}, 13.0f,
         juce::Justification::centredRight, Panel::legend.withAlpha(0.75f), 0.2f);

    // The cutoff and resonance names share the register names' line.
    const auto nameLine = static_cast<float>(marks.registers[0].bounds.getBottom()) - 13.0f;
    drawKnobScale(g, marks.cutoff, {}, {}, nameLine);
    drawKnobScale(g, marks.resonance, {}, {}, nameLine);
    drawKnobScale(g, marks.rate, "SLOW", "FAST", -1.0f);

    for (const auto& reg : marks.registers)
    {
        const auto b = reg.bounds.toFloat();
        text(g, reg.name,
             {b.getX() + b.getWidth() / 2.0f - 2.0f - 55.0f, b.getBottom() - 13.0f - 8.0f, 110.0f, 16.0f},
             13.5f, juce::Justification::centred, Panel::legend, legendKerning);
    }

    const auto sw = marks.colourSwitch.toFloat();
    text(g, "COLOR", {sw.getX() + sw.getWidth() / 2.0f - 35.0f, sw.getY() - 12.0f - 7.0f, 70.0f, 14.0f},
         12.0f, juce::Justification::centred, Panel::legend, legendKerning);
    text(g, "SOFT", {sw.getRight() + 3.0f, sw.getY() + 2.0f, 40.0f, 12.0f}, 10.5f,
         juce::Justification::centredLeft, Panel::legend, legendKerning);
    text(g, "DEEP", {sw.getRight() + 3.0f, sw.getBottom() - 14.0f, 40.0f, 12.0f}, 10.5f,
         juce::Justification::centredLeft, Panel::legend, legendKerning);

    g.setColour(Panel::legend.withAlpha(0.8f));
    for (const auto x : {352.0f, 700.0f, 802.0f})
        g.fillRect(juce::Rectangle<float>(x, 172.0f, 1.6f, 40.0f));

    for (const auto& fader : marks.faders)
        drawFaderScale(g, fader);
}

/** The rendered grain at full resolution, then its sheen and warm tint. */
void drawWoodImage(juce::Graphics& g, const juce::Image& wood, juce::Rectangle<float> area)
{
    g.setOpacity(1.0f);
    g.drawImageTransformed(wood, juce::AffineTransform::scale(0.5f).translated(area.getX(), area.getY()));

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

juce::Image renderWoodFor(juce::Rectangle<float> area, int offset)
{
    return renderWood(static_cast<int>(area.getWidth() * 2.0f), static_cast<int>(area.getHeight() * 2.0f),
                      offset);
}

/** Everything from the panel body on is drawn in panel coordinates. */
juce::AffineTransform panelTransform()
{
    return juce::AffineTransform::translation(cheekWidth, 0.0f);
}

/** The random numbers and cheek offsets the bake has drawn before it reaches the surface. */
struct BaseInputs
{
    int leftOffset, rightOffset;
    juce::Random surfaceRandom;
};

const juce::Rectangle<float> leftCheek{0.0f, 0.0f, cheekWidth, editorHeight};
const juce::Rectangle<float> rightCheek{editorWidth - cheekWidth, 0.0f, cheekWidth, editorHeight};

juce::Path panelPath()
{
    juce::Path panel;
    panel.addRoundedRectangle(3.0f, 3.0f, 1154.0f, 464.0f, 6.0f, 6.0f, true, true, true, true);
    return panel;
}

/** The surround, the cheeks, the panel body and its brushed surface, restricted to the image rows
    firstRow to endRow - 1. Every pixel of those rows comes out as if the whole image were drawn in one pass:
   the same calls run with the same coordinates and random numbers, only the clip is narrower. Returns the
   random generator as the surface left it. */
juce::Random drawBaseRows(juce::Image& image, const BaseInputs& inputs, int firstRow, int endRow)
{
    // The wood is rendered only where it will be seen, with a row to spare either side.
    const auto woodRows = [&](juce::Rectangle<float> cheek, int offset)
    {
        juce::Image wood(juce::Image::RGB, static_cast<int>(cheek.getWidth() * 2.0f),
                         static_cast<int>(cheek.getHeight() * 2.0f), false);
        renderWoodRows(wood, offset, firstRow - 1, endRow + 1);
        return wood;
    };
    const auto leftWood = woodRows(leftCheek, inputs.leftOffset);
    const auto rightWood = woodRows(rightCheek, inputs.rightOffset);

    juce::Graphics g(image);
    g.reduceClipRegion(0, firstRow, image.getWidth(), endRow - firstRow);
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(imageScale)));

    g.fillAll(juce::Colour(0xff050505));
    drawCheek(g, leftWood, leftCheek.getX(), true);
    drawCheek(g, rightWood, rightCheek.getX(), false);

    g.addTransform(panelTransform());
    const auto panel = panelPath();
    g.setGradientFill(linear(juce::Colour(0xff2b2b2d), 3.0f, 3.0f, juce::Colour(0xff111112), 3.0f, 467.0f));
    g.fillPath(panel);

    auto random = inputs.surfaceRandom;
    drawSurface(g, random, panel);
    return random;
}

void copyRows(const juce::Image& source, juce::Image& target, int firstRow, int endRow)
{
    const juce::Image::BitmapData from(source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(target, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = static_cast<size_t>(source.getWidth() * from.pixelStride);
    for (int y = firstRow; y < endRow; ++y)
        std::memcpy(to.getLinePointer(y), from.getLinePointer(y), rowBytes);
}

/** Runs a task on a thread of its own, or, when no thread can be started, when its result is asked for. */
template <typename Task> auto startTask(Task&& task)
{
    try
    {
        return std::async(std::launch::async, task);
    }
    catch (const std::system_error&)
    {
        return std::async(std::launch::deferred, task);
    }
}
} // namespace

float woodHash(int x, int y, int seed) noexcept
{
    return finishHash(lattice(x) * hashStepX + lattice(y) * hashStepY + lattice(seed) * hashStepSeed);
}

float woodNoise(float x, float y, int seed) noexcept
{
    auto sum = 0.0f;
    auto amplitude = 0.5f;
    for (int o = 0; o < noiseOctaves; ++o)
    {
        const auto xi = std::floor(x);
        const auto yi = std::floor(y);
        const auto sx = smooth(x - xi);
        const auto sy = smooth(y - yi);
        const auto ix = static_cast<int>(xi);
        const auto iy = static_cast<int>(yi);
        const auto s = seed + 17 * o;
        sum += amplitude * blend(woodHash(ix, iy, s), woodHash(ix + 1, iy, s), woodHash(ix, iy + 1, s),
                                 woodHash(ix + 1, iy + 1, s), sx, sy);
        amplitude *= 0.5f;
        x *= octaveGain;
        y *= octaveGain;
    }
    return sum;
}

void drawCheekWood(juce::Graphics& g, juce::Random& random, juce::Rectangle<float> area)
{
    const auto offset = random.nextInt(10000);
    drawWoodImage(g, renderWoodFor(area, offset), area);
}

juce::Image bakeBackground(const PanelMarks& marks)
{
    const auto width = PanelLayout::editorWidth * imageScale;
    const auto height = PanelLayout::editorHeight * imageScale;
    juce::Image image(juce::Image::ARGB, width, height, true);

    // Each cheek's wood takes one number, the left one first; the hairlines take theirs next.
    juce::Random random(1974);
    const auto leftOffset = random.nextInt(10000);
    const auto rightOffset = random.nextInt(10000);
    const BaseInputs inputs{leftOffset, rightOffset, random};

    // Everything up to the surface is most of the work and gives each row the same pixels whatever
    // other rows are drawn, so the lower half of the image is drawn on a second thread, into an image of its
    // own with the same coordinates, and copied back.
    const auto splitRow = height / 2;
    juce::Image lowerImage(juce::Image::ARGB, width, height, false);
    auto lowerHalf = startTask([&lowerImage, &inputs, splitRow, height]
                               { return drawBaseRows(lowerImage, inputs, splitRow, height); });
    random = drawBaseRows(image, inputs, 0, splitRow);
    lowerHalf.get();
    copyRows(lowerImage, image, splitRow, height);

    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(imageScale)));
    g.saveState();
    g.addTransform(panelTransform());

    g.setColour(juce::Colours::black);
    g.strokePath(panelPath(),
                 juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    drawLegends(g, marks);

    const juce::Point<float> screws[]{{380.0f, 13.0f}, {780.0f, 13.0f},  {380.0f, 456.0f}, {780.0f, 456.0f},
                                      {14.0f, 13.0f},  {1146.0f, 13.0f}, {14.0f, 456.0f},  {1146.0f, 456.0f}};
    for (const auto centre : screws)
        drawScrew(g, random, centre, 5.5f);

    g.restoreState();
    return image;
}
} // namespace PanelArtwork
