#include "ui/PanelPrint.h"

#include "ui/KnobGeometry.h"
#include "ui/Panel.h"
#include "ui/PanelLayout.h"
#include "ui/StringFonts.h"

#include <algorithm>
#include <cmath>

namespace PanelArtwork
{
namespace
{
constexpr float legendKerning = 0.07f;
/** Name legends are 16 units high, centred on their line. */
constexpr float nameHeight = 16.0f;
constexpr float nameSize = 13.5f;
/** Each scale has eleven ticks, the first, middle and last of them long. */
constexpr int scaleSteps = 10;

juce::Rectangle<float> toRectangle(PanelLayout::Bounds b)
{
    return juce::Rectangle<int>(b.x, b.y, b.width, b.height).toFloat();
}

/** The one way every legend is printed: the label face at a size, with its own kerning. */
void text(juce::Graphics& g, const juce::String& string, juce::Rectangle<float> area, float size,
          juce::Justification justification, juce::Colour colour, float kerning = legendKerning)
{
    auto font = StringFonts::get().label(size);
    font.setExtraKerningFactor(kerning);
    g.setFont(font);
    g.setColour(colour);
    g.drawText(string, area, justification, false);
}

/** A name centred on a line, as under the registers, knobs and faders. */
void name(juce::Graphics& g, const juce::String& string, float centreX, float line, float width,
          float size = nameSize)
{
    text(g, string, {centreX - width / 2.0f, line - nameHeight / 2.0f, width, nameHeight}, size,
         juce::Justification::centred, Panel::legend);
}

bool isMajorTick(int k)
{
    return k % 5 == 0;
}

/** Eleven ticks round the knob's arc, its end legends below the ends of the arc, and its name either
    on nameLine or, when that is not above 0, below the knob. */
void drawKnobScale(juce::Graphics& g, const ControlMarks& knob, const juce::String& startLegend,
                   const juce::String& endLegend, float nameLine)
{
    const auto bounds = knob.bounds.toFloat();
    const auto knobFrame =
        KnobGeometry::of(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
    const auto r = knobFrame.radius, cx = knobFrame.centreX, cy = knobFrame.centreY;
    const auto ri = r + 5.0f;
    const auto halfArc = PanelLayout::knobHalfArc;

    g.setColour(Panel::legend);
    for (int k = 0; k <= scaleSteps; ++k)
    {
        const auto a = -halfArc + 2.0f * halfArc * static_cast<float>(k) / static_cast<float>(scaleSteps);
        const auto major = isMajorTick(k);
        const auto ro = ri + (major ? 8.0f : 5.0f);
        g.drawLine(cx + ri * std::sin(a), cy - ri * std::cos(a), cx + ro * std::sin(a), cy - ro * std::cos(a),
                   major ? 1.6f : 1.0f);
    }

    const auto rl = r + 20.0f;
    const auto legendY = cy - rl * std::cos(halfArc) + 3.0f - 7.0f;
    const auto printEndLegend = [&](const juce::String& legend, float side)
    {
        if (legend.isNotEmpty())
            text(g, legend, {cx + side * rl * std::sin(halfArc) - 20.0f, legendY, 40.0f, 14.0f}, 12.0f,
                 juce::Justification::centred, Panel::legend);
    };
    printEndLegend(startLegend, -1.0f);
    printEndLegend(endLegend, 1.0f);

    const auto onLine = nameLine > 0.0f;
    name(g, knob.label, cx, onLine ? nameLine : cy + r + 30.0f, 100.0f, onLine ? nameSize : 14.0f);
}

/** Eleven ticks from the fader's minimum to its maximum position, numbered 0, 5 and 10, and its name. */
void drawFaderScale(juce::Graphics& g, const ControlMarks& fader)
{
    const auto bounds = fader.bounds.toFloat();
    const auto x0 = bounds.getX() + fader.minPosition;
    const auto x1 = bounds.getX() + fader.maxPosition;
    const auto t = bounds.getY() + bounds.getHeight() / 2.0f + 26.0f;

    for (int k = 0; k <= scaleSteps; ++k)
    {
        const auto tickX = x0 + (x1 - x0) * static_cast<float>(k) / static_cast<float>(scaleSteps);
        const auto major = isMajorTick(k);
        g.setColour(Panel::legend.withAlpha(0.85f));
        g.fillRect(juce::Rectangle<float>(tickX - 0.6f, t, 1.2f, major ? 7.0f : 4.0f));
        if (major)
            text(g, juce::String(k), {tickX - 10.0f, t + 8.0f, 20.0f, 12.0f}, 10.5f,
                 juce::Justification::centred, Panel::legend.withAlpha(0.8f));
    }

    name(g, fader.label, bounds.getCentreX(), bounds.getBottom() + 12.0f, 180.0f);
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
    const auto left = static_cast<float>(PanelLayout::logoCentreX) - boxWidth / 2.0f;
    const auto top = static_cast<float>(PanelLayout::logoTop);
    const auto height = static_cast<float>(PanelLayout::logoHeight);

    // Each word's text box is as high as the logo's box, raised a little to sit the letters in it.
    g.setColour(Panel::legend);
    g.drawRect(juce::Rectangle<float>(left, top, boxWidth, height), 2.2f);
    g.setFont(word);
    g.drawText(wordText, juce::Rectangle<float>(left + 22.0f, top - 1.0f, w, height),
               juce::Justification::centredLeft, true);
    g.setFont(script);
    g.drawText(scriptText, juce::Rectangle<float>(left + 22.0f + w + 20.0f, top - 4.0f, s + 10.0f, height),
               juce::Justification::centredLeft, true);
}

void drawRegisterNames(juce::Graphics& g, const PanelMarks& marks)
{
    // Centred under each lamp, which sits two units left of its switch's centre.
    for (const auto& reg : marks.registers)
    {
        const auto b = reg.bounds.toFloat();
        text(
            g, reg.name,
            {b.getX() + b.getWidth() / 2.0f - 2.0f - 55.0f, b.getBottom() - 13.0f - 8.0f, 110.0f, nameHeight},
            nameSize, juce::Justification::centred, Panel::legend);
    }
}

void drawColourSwitchLegends(juce::Graphics& g, juce::Rectangle<int> colourSwitch)
{
    const auto sw = colourSwitch.toFloat();
    text(g, "COLOR", {sw.getX() + sw.getWidth() / 2.0f - 35.0f, sw.getY() - 12.0f - 7.0f, 70.0f, 14.0f},
         12.0f, juce::Justification::centred, Panel::legend);
    text(g, "SOFT", {sw.getRight() + 3.0f, sw.getY() + 2.0f, 40.0f, 12.0f}, 10.5f,
         juce::Justification::centredLeft, Panel::legend);
    text(g, "DEEP", {sw.getRight() + 3.0f, sw.getBottom() - 14.0f, 40.0f, 12.0f}, 10.5f,
         juce::Justification::centredLeft, Panel::legend);
}

void drawDividers(juce::Graphics& g)
{
    g.setColour(Panel::legend.withAlpha(0.8f));
    for (const auto x : PanelLayout::dividerX)
        g.fillRect(juce::Rectangle<float>(static_cast<float>(x), static_cast<float>(PanelLayout::dividerTop),
                                          1.6f, static_cast<float>(PanelLayout::dividerHeight)));
}
} // namespace

void drawPrint(juce::Graphics& g, const PanelMarks& marks)
{
    text(g, "PROGRAM", toRectangle(PanelLayout::programLegend), 11.5f, juce::Justification::centredLeft,
         Panel::legend);
    drawLogo(g);
    text(g, "STRING MACHINE  .  QS-81", toRectangle(PanelLayout::modelLegend), 13.0f,
         juce::Justification::centredRight, Panel::legend.withAlpha(0.75f), 0.2f);

    // The cutoff and resonance names share the register names' line.
    const auto nameLine = static_cast<float>(marks.registers[0].bounds.getBottom()) - 13.0f;
    drawKnobScale(g, marks.cutoff, {}, {}, nameLine);
    drawKnobScale(g, marks.resonance, {}, {}, nameLine);
    drawKnobScale(g, marks.rate, "SLOW", "FAST", -1.0f);

    drawRegisterNames(g, marks);
    drawColourSwitchLegends(g, marks.colourSwitch);
    drawDividers(g);

    for (const auto& fader : marks.faders)
        drawFaderScale(g, fader);
}
} // namespace PanelArtwork
