#include "ui/PanelArtwork.h"

#include "ui/Panel.h"
#include "ui/PanelLayout.h"
#include "ui/StringFonts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

inline std::uint32_t lattice(int value) noexcept { return static_cast<std::uint32_t>(value); }

/** The mixing half of woodHash, applied to the summed lattice terms. */
inline float finishHash(std::uint32_t h) noexcept
{
    h ^= h >> 13;
    h *= 0x4bf19f61u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

inline float smooth(float t) noexcept { return t * t * (3.0f - 2.0f * t); }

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

/** woodNoise for a whole row at once. Value noise separates into a per-column and a per-row part
    (lattice cell, smoothed fraction and the hash's linear terms), so the columns' part is worked out
    once per cheek and each row only adds its own; the arithmetic is the same as woodNoise's, term
    for term, so the result is identical. */
class RowNoise
{
public:
    RowNoise(NoiseField fieldToUse, int width, int offset) : field(fieldToUse), seed(offset + field.seedOffset)
    {
        const auto columns = static_cast<size_t>(width);
        for (int o = 0; o < noiseOctaves; ++o)
        {
            columnHash[o].resize(columns);
            columnSmooth[o].resize(columns);
        }
        values.resize(columns);

        for (size_t px = 0; px < columns; ++px)
        {
            auto x = field.scaleX * (static_cast<float>(px) * 0.5f);
            for (int o = 0; o < noiseOctaves; ++o)
            {
                const auto xi = std::floor(x);
                columnHash[o][px] = lattice(static_cast<int>(xi)) * hashStepX;
                columnSmooth[o][px] = smooth(x - xi);
                x *= octaveGain;
            }
        }
    }

    /** Fills values with woodNoise(scaleX × fx, scaleY × fy, seed) for every column of the row fy. */
    const float* compute(float fy) noexcept
    {
        std::fill(values.begin(), values.end(), 0.0f);
        auto y = field.scaleY * fy;
        auto amplitude = 0.5f;
        const auto columns = values.size();
        for (int o = 0; o < noiseOctaves; ++o)
        {
            const auto yi = std::floor(y);
            const auto sy = smooth(y - yi);
            const auto rowHash = lattice(static_cast<int>(yi)) * hashStepY + lattice(seed + 17 * o) * hashStepSeed;
            const auto* hashes = columnHash[o].data();
            const auto* sxs = columnSmooth[o].data();
            auto* out = values.data();
            for (size_t px = 0; px < columns; ++px)
            {
                const auto h = hashes[px] + rowHash;
                const auto value = blend(finishHash(h), finishHash(h + hashStepX), finishHash(h + hashStepY),
                                         finishHash(h + hashStepX + hashStepY), sxs[px], sy);
                out[px] += amplitude * value;
            }
            amplitude *= 0.5f;
            y *= octaveGain;
        }
        return values.data();
    }

private:
    NoiseField field;
    int seed;
    std::vector<std::uint32_t> columnHash[noiseOctaves];
    std::vector<float> columnSmooth[noiseOctaves];
    std::vector<float> values;
};

inline float squared(float v) noexcept { return v * v; }
} // namespace

juce::Image renderWood(int width, int height, int offset)
{
    juce::Image wood(juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData pixels(wood, juce::Image::BitmapData::writeOnly);

    RowNoise warpNoise(warpField, width, offset), ringNoise(ringField, width, offset),
        fibreNoise(fibreField, width, offset), tintNoise(tintField, width, offset);

    const juce::Colour light(0xff5e3519), lighter(0xff8a5634), dark(0xff2c160a);
    const auto seedShift = static_cast<float>(offset);

    for (int py = 0; py < height; ++py)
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

            const auto p1 = std::clamp(1.2f * q4[i] - 0.15f + 0.25f * squared(0.5f + 0.5f * std::sin(0.27f * grain)),
                                       0.0f, 1.0f);
            auto colour = light.interpolatedWith(lighter, p1);
            const auto p2 = std::clamp(0.28f * fine + 0.75f * rings + 0.18f * (1.0f - q4[i]), 0.0f, 1.0f);
            colour = colour.interpolatedWith(dark, p2);
            if (woodHash(static_cast<int>(3.0f * warp), fleckRow, offset + fleckSeedOffset) > 0.965f)
                colour = colour.interpolatedWith(dark, 0.35f);

            reinterpret_cast<juce::PixelRGB*>(line + px * pixels.pixelStride)->set(colour.getPixelARGB());
        }
    }
    return wood;
}

namespace
{
// ---------------------------------------------------------------------------------------------
// Legends, scales, screws

const juce::Colour transparentWhite(0x00ffffff);

juce::Colour black(float alpha) { return juce::Colours::black.withAlpha(alpha); }
juce::Colour white(float alpha) { return juce::Colours::white.withAlpha(alpha); }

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

constexpr float knobHalfArc = 2.36f;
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
        const auto a = -knobHalfArc + 2.0f * knobHalfArc * static_cast<float>(k) / 10.0f;
        const auto major = k % 5 == 0;
        const auto ro = ri + (major ? 8.0f : 5.0f);
        g.drawLine(cx + ri * std::sin(a), cy - ri * std::cos(a), cx + ro * std::sin(a), cy - ro * std::cos(a),
                   major ? 1.6f : 1.0f);
    }

    const auto rl = r + 20.0f;
    const auto legendY = cy - rl * std::cos(knobHalfArc) + 3.0f - 7.0f;
    if (startLegend.isNotEmpty())
        text(g, startLegend, {cx - rl * std::sin(knobHalfArc) - 20.0f, legendY, 40.0f, 14.0f}, 12.0f,
             juce::Justification::centred, Panel::legend, legendKerning);
    if (endLegend.isNotEmpty())
        text(g, endLegend, {cx + rl * std::sin(knobHalfArc) - 20.0f, legendY, 40.0f, 14.0f}, 12.0f,
             juce::Justification::centred, Panel::legend, legendKerning);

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
            text(g, juce::String(k), {tickX - 10.0f, t + 8.0f, 20.0f, 12.0f}, 10.5f, juce::Justification::centred,
                 Panel::legend.withAlpha(0.8f), legendKerning);
    }

    text(g, fader.label,
         {bounds.getX() + bounds.getWidth() / 2.0f - 90.0f, bounds.getBottom() + 12.0f - 8.0f, 180.0f, 16.0f}, 13.5f,
         juce::Justification::centred, Panel::legend, legendKerning);
}

void drawScrew(juce::Graphics& g, juce::Random& random, juce::Point<float> centre, float r)
{
    const auto cx = centre.x, cy = centre.y;
    g.setColour(juce::Colours::black);
    g.fillEllipse(cx - r - 1.5f, cy - r - 1.0f, 2.0f * r + 3.0f, 2.0f * r + 3.6f);

    g.setGradientFill(linear(juce::Colour(0xff6d6d6b), cx - r, cy - r, juce::Colour(0xff1d1d1c), cx + r, cy + r));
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

void drawCheek(juce::Graphics& g, juce::Random& random, float x0, bool isLeft)
{
    juce::Path outline;
    outline.addRoundedRectangle(x0 + 0.5f, 0.5f, cheekWidth - 1.0f, editorHeight - 1.0f, 7.0f, 7.0f, true, true,
                                true, true);
    const juce::Rectangle<float> area(x0, 0.0f, cheekWidth, editorHeight);

    g.saveState();
    g.reduceClipRegion(outline);
    drawCheekWood(g, random, area);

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
    g.strokePath(outline, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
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
        auto band = linear(transparentWhite, 0.0f, top, transparentWhite, 0.0f, sheen.centreY + sheen.halfHeight);
        band.addColour(0.5, white(sheen.alpha));
        fillWithGradient(g, band, {3.0f, top, 1154.0f, std::max(2.0f * sheen.halfHeight, 0.0f)});
    }

    fillWithGradient(g, juce::ColourGradient(juce::Colours::transparentBlack, 580.0f, 235.0f, black(0.45f), 3.0f, 3.0f, true),
                     {3.0f, 3.0f, 1154.0f, 464.0f});
    fillWithGradient(g, linear(white(0.2f), 0.0f, 3.0f, transparentWhite, 0.0f, 25.0f), {3.0f, 3.0f, 1154.0f, 22.0f});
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
    g.drawText(wordText, juce::Rectangle<float>(left + 22.0f, 29.0f, w, 56.0f), juce::Justification::centredLeft,
               true);
    g.setFont(script);
    g.drawText(scriptText, juce::Rectangle<float>(left + 22.0f + w + 20.0f, 26.0f, s + 10.0f, 56.0f),
               juce::Justification::centredLeft, true);
}

void drawLegends(juce::Graphics& g, const PanelMarks& marks)
{
    text(g, "PROGRAM", {82.0f, 21.0f, 120.0f, 14.0f}, 11.5f, juce::Justification::centredLeft, Panel::legend,
         legendKerning);
    drawLogo(g);
    text(g, "STRING MACHINE  .  QS-81", {860.0f, 46.0f, 250.0f, 18.0f}, 13.0f, juce::Justification::centredRight,
         Panel::legend.withAlpha(0.75f), 0.2f);

    // The cutoff and resonance names share the register names' line.
    const auto nameLine = static_cast<float>(marks.registers[0].bounds.getBottom()) - 13.0f;
    drawKnobScale(g, marks.cutoff, {}, {}, nameLine);
    drawKnobScale(g, marks.resonance, {}, {}, nameLine);
    drawKnobScale(g, marks.rate, "SLOW", "FAST", -1.0f);

    for (const auto& reg : marks.registers)
    {
        const auto b = reg.bounds.toFloat();
        text(g, reg.name, {b.getX() + b.getWidth() / 2.0f - 2.0f - 55.0f, b.getBottom() - 13.0f - 8.0f, 110.0f, 16.0f},
             13.5f, juce::Justification::centred, Panel::legend, legendKerning);
    }

    const auto sw = marks.colourSwitch.toFloat();
    text(g, "COLOR", {sw.getX() + sw.getWidth() / 2.0f - 35.0f, sw.getY() - 12.0f - 7.0f, 70.0f, 14.0f}, 12.0f,
         juce::Justification::centred, Panel::legend, legendKerning);
    text(g, "SOFT", {sw.getRight() + 3.0f, sw.getY() + 2.0f, 40.0f, 12.0f}, 10.5f, juce::Justification::centredLeft,
         Panel::legend, legendKerning);
    text(g, "DEEP", {sw.getRight() + 3.0f, sw.getBottom() - 14.0f, 40.0f, 12.0f}, 10.5f,
         juce::Justification::centredLeft, Panel::legend, legendKerning);

    g.setColour(Panel::legend.withAlpha(0.8f));
    for (const auto x : {352.0f, 700.0f, 802.0f})
        g.fillRect(juce::Rectangle<float>(x, 172.0f, 1.6f, 40.0f));

    for (const auto& fader : marks.faders)
        drawFaderScale(g, fader);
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
    const auto width = static_cast<int>(area.getWidth() * 2.0f);
    const auto height = static_cast<int>(area.getHeight() * 2.0f);
    const auto offset = random.nextInt(10000);

    g.setOpacity(1.0f);
    g.drawImageTransformed(renderWood(width, height, offset),
                           juce::AffineTransform::scale(0.5f).translated(area.getX(), area.getY()));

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

juce::Image bakeBackground(const PanelMarks& marks)
{
    juce::Image image(juce::Image::ARGB, PanelLayout::editorWidth * imageScale, PanelLayout::editorHeight * imageScale,
                      true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(imageScale)));
    juce::Random random(1974);

    g.fillAll(juce::Colour(0xff050505));
    drawCheek(g, random, 0.0f, true);
    drawCheek(g, random, editorWidth - cheekWidth, false);

    g.saveState();
    g.addTransform(juce::AffineTransform::translation(cheekWidth, 0.0f));

    juce::Path panel;
    panel.addRoundedRectangle(3.0f, 3.0f, 1154.0f, 464.0f, 6.0f, 6.0f, true, true, true, true);
    g.setGradientFill(linear(juce::Colour(0xff2b2b2d), 3.0f, 3.0f, juce::Colour(0xff111112), 3.0f, 467.0f));
    g.fillPath(panel);

    drawSurface(g, random, panel);

    g.setColour(juce::Colours::black);
    g.strokePath(panel, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    drawLegends(g, marks);

    const juce::Point<float> screws[]{{380.0f, 13.0f}, {780.0f, 13.0f}, {380.0f, 456.0f}, {780.0f, 456.0f},
                                      {14.0f, 13.0f},  {1146.0f, 13.0f}, {14.0f, 456.0f},  {1146.0f, 456.0f}};
    for (const auto centre : screws)
        drawScrew(g, random, centre, 5.5f);

    g.restoreState();
    return image;
}
} // namespace PanelArtwork
