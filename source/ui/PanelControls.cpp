/*
 * Paints the panel's push and slide switches, step keys and lamp in code, and turns mouse presses
 * into parameter changes or callbacks. The two parameter switches never flip their own state on a
 * click: they send the opposite value through their attachment, and its callback sets `on` and
 * asks for a repaint, so clicks and changes from elsewhere take the same path. Step keys hold no
 * parameter and just report a completed click. Painting reads the current size and state flags
 * each time, layering from the back forwards, so the order of the drawing calls matters.
 */
#include "PanelControls.h"

#include "Panel.h"
#include "PanelModel.h"
#include "SoftShadow.h"

namespace
{
using juce::Colour;
using juce::Rectangle;

juce::Path roundedRectangle(Rectangle<float> area, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(area, corner);
    return p;
}

/** The frosted surface of a lit cap: faint light and dark grains. The seed depends only on the cap's
    position, so every switch of one size shows the same grain. */
void drawSpeckle(juce::Graphics& g, float fl, float ft)
{
    // Reseeding on each paint keeps the grain still between repaints. A 60-pixel-wide button has
    // fl = 3, which gives seed 93.
    juce::Random random(static_cast<juce::int64>(fl * 31.0f));
    for (int i = 0; i < 220; ++i)
    {
        // Each grain takes its numbers in the order x, y, shade; changing that order changes the
        // pattern. A grain near the right or bottom edge can stick out by up to a pixel, so the
        // caller clips to the face first.
        const auto x = fl + 50.0f * random.nextFloat();
        const auto y = ft + 46.0f * random.nextFloat();
        const auto light = random.nextBool();
        g.setColour(
            (light ? juce::Colours::white : Colour(0xff7a0a04)).withAlpha(static_cast<juce::uint8>(0x0f)));
        g.fillRect(x, y, 1.0f, 1.0f);
    }
}
} // namespace

//==============================================================================
RedButton::RedButton(juce::RangedAudioParameter& parameter)
    : attachment(parameter,
                 [this](float value)
                 {
                     // A value of exactly 0.5 counts as off.
                     on = value > 0.5f;
                     repaint();
                 })
{
    // Runs the callback with the parameter's present value, so `on` is right before the first
    // paint.
    attachment.sendInitialUpdate();
}

// The switch acts on the press, not on the release.
void RedButton::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    // The attachment's callback sets `on` before this returns, so onToggle sees the new state.
    attachment.setValueAsCompleteGesture(on ? 0.0f : 1.0f);
    if (onToggle)
        onToggle(on);
    repaint();
}

void RedButton::mouseUp(const juce::MouseEvent&)
{
    // When switching off, the cap stays sunk until this point: `on` is already false, but
    // `pressed` still holds it 2 pixels down.
    pressed = false;
    repaint();
}

bool RedButton::hitTest(int x, int y)
{
    // Limits clicks to the cap, so the glow and the space around it don't react.
    return panel::switchCapOf(getWidth(), getHeight()).contains(x, y);
}

void RedButton::paint(juce::Graphics& g)
{
    // The cap is 50 wide and, with its side, 52 high. It is centred vertically and sits 2 pixels
    // left of the middle: in a 60 by 60 button, fl is 3 and ft0 is 4.
    const auto fl = static_cast<float>(getWidth()) * 0.5f - 27.0f;
    const auto ft0 = static_cast<float>(getHeight()) * 0.5f - 26.0f;
    const auto d = on || pressed ? 2.0f : 0.0f; // the cap sinks
    const auto ft = ft0 + d;
    // What the face sinks by is taken off the side, so the bottom edge stays at ft0 + 52 whether
    // the cap is up (46 + 6) or down (2 + 46 + 4).
    const auto sd = 6.0f - d; // visible height of the cap's side
    const auto face = Rectangle<float>(fl, ft, 50.0f, 46.0f);
    const auto fx = fl + 25.0f;
    const auto fy = ft + 23.0f;
    const auto body = Rectangle<float>(fl, ft, 50.0f, 46.0f + sd);

    if (on)
    {
        // The gradient reaches zero alpha at radius 52, the edge of the circle filled below, so
        // the glow ends without a visible rim.
        juce::ColourGradient glow(Colour(0xf2ff2a12), fx, fy, Colour(0x00ff2a12), fx + 52.0f, fy, true);
        glow.addColour(0.45, Colour(0x8cff2a12));
        glow.addColour(0.66, Colour(0x38ff2a12));
        glow.addColour(0.85, Colour(0x0fff2a12));
        g.setGradientFill(glow);
        g.fillEllipse(fx - 52.0f, fy - 52.0f, 104.0f, 104.0f);
    }

    // Placed from ft0 rather than ft, so the recess stays still while the cap moves in it.
    g.setColour(Colour(0xff050505));
    g.fillRoundedRectangle(fl - 2.5f, ft0 - 2.5f, 55.0f, 57.0f, 3.0f);

    if (on)
    {
        g.setColour(Colour(0xbfff4a2a));
        g.drawRoundedRectangle(fl - 1.7f, ft0 - 1.7f, 53.4f, 55.4f, 3.0f, 1.3f);
        g.setColour(Colour(0x59ffa070));
        g.drawRoundedRectangle(fl - 1.1f, ft0 - 1.1f, 52.2f, 54.2f, 2.5f, 0.7f);
    }
    else
    {
        drawSoftShadow(g, roundedRectangle(body, 2.5f), Shadows::redButtonCap);
    }

    // The gradient spans just the side, below the face. The whole body is filled with it, and the
    // face then covers the top 46 pixels.
    g.setGradientFill(juce::ColourGradient(Colour(on ? 0xffe0220e : 0xff4c0b0c), fl, ft + 46.0f,
                                           Colour(on ? 0xff8c1008 : 0xff2a0607), fl, ft + 46.0f + sd, false));
    g.fillRoundedRectangle(body, 2.5f);

    const auto facePath = roundedRectangle(face, 2.5f);
    if (on)
    {
        // A lit diffuser, hottest just below the middle.
        juce::ColourGradient lit(Colour(0xffffe6c8), fx, fy + 1.84f, Colour(0xffc8180a), fx + 39.0f,
                                 fy + 1.84f, true);
        // The gradient's radius of 39 is larger than the face's half width of 25, so the side
        // edges fall at about 0.64, near the 0.62 stop, and the darkest red is not quite reached
        // even in the corners.
        lit.addColour(0.16, Colour(0xffffc49a));
        lit.addColour(0.38, Colour(0xffff7446));
        lit.addColour(0.62, Colour(0xffff3e20));
        lit.addColour(0.85, Colour(0xffe8240f));
        g.setGradientFill(lit);
        g.fillPath(facePath);

        // Keeps the outlines and grains inside the rounded face; the clip ends with this block, so
        // later drawing is not cut.
        const juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(facePath);
        g.setColour(Colour(0x217a0a04));
        // Outlines 1.2 wide, stepped inwards by 1.1, overlap slightly and so shade a continuous
        // rim about 5.5 pixels deep.
        for (int i = 0; i < 5; ++i)
        {
            const auto e = 0.5f + 1.1f * static_cast<float>(i);
            g.drawRoundedRectangle(fl + e, ft + e, juce::jmax(0.0f, 50.0f - 2.0f * e),
                                   juce::jmax(0.0f, 46.0f - 2.0f * e), 2.5f, 1.2f);
        }
        drawSpeckle(g, fl, ft);
    }
    else
    {
        g.setGradientFill(juce::ColourGradient(Colour(0xff8a1618), fl, ft, Colour(0xff4a0a0c), fl + 50.0f,
                                               ft + 46.0f, false));
        g.fillPath(facePath);
        g.setGradientFill(juce::ColourGradient(Colour(0x8c9a2224), fx, fy + 1.84f, Colour(0x009a2224),
                                               fx + 21.0f, fy + 1.84f, true));
        g.fillEllipse(fl + 4.0f, ft + 4.0f, 42.0f, 38.0f);
    }

    {
        // The gloss fades to nothing exactly at the bottom of its rectangle, leaving no edge, and
        // the clip rounds its top corners.
        const juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(facePath);
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(on ? 0.22f : 0.20f), fl, ft,
                                               juce::Colours::white.withAlpha(0.0f), fl, ft + 17.48f, false));
        g.fillRect(fl, ft, 50.0f, 17.48f);
    }

    g.setColour(juce::Colours::white.withAlpha(on ? 0.55f : 0.32f));
    g.drawLine(fl + 3.0f, ft + 1.0f, fl + 47.0f, ft + 1.0f, 1.0f);
    g.setColour(juce::Colours::black.withAlpha(on ? 0.45f : 0.8f));
    g.drawRoundedRectangle(body, 2.5f, 1.0f);
}

//==============================================================================
MiniSlide::MiniSlide(juce::RangedAudioParameter& parameter)
    : attachment(parameter,
                 [this](float value)
                 {
                     on = value > 0.5f;
                     repaint();
                 })
{
    attachment.sendInitialUpdate();
}

void MiniSlide::mouseDown(const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture(on ? 0.0f : 1.0f);
}

void MiniSlide::paint(juce::Graphics& g)
{
    // Sizes are held at zero or above, so a very small component gives empty shapes rather than
    // negative ones.
    const auto sw = juce::jmax(0.0f, static_cast<float>(getWidth()) - 6.0f);
    const auto sh = juce::jmax(0.0f, static_cast<float>(getHeight()) - 6.0f);
    const auto kw = juce::jmax(0.0f, sw - 5.0f);
    const auto kh = juce::jmax(0.0f, sh * 0.48f);
    const auto kx = 5.5f;
    // Both positions leave 2.5 pixels between knob and slot. At a height of 46, sh is 40 and kh
    // 19.2, so ky is 5.5 when off and 21.3 when on, where the knob ends at 40.5 and the slot at
    // 43.
    const auto ky = on ? 3.0f + sh - 2.5f - kh : 5.5f; // down when on, up when off

    g.setColour(Colour(0x1fffffff));
    g.drawRoundedRectangle(3.6f, 4.0f, sw, sh, 3.0f, 1.0f);
    g.setColour(Colour(0xff020202));
    g.fillRoundedRectangle(3.0f, 3.0f, sw, sh, 3.0f);

    const auto knob = Rectangle<float>(kx, ky, kw, kh);
    drawSoftShadow(g, roundedRectangle(knob, 2.0f), Shadows::miniSlideKnob);
    g.setGradientFill(
        juce::ColourGradient(Colour(0xff6a6a68), kx, ky, Colour(0xff1c1c1b), kx + kw, ky + kh, false));
    g.fillRoundedRectangle(knob, 2.0f);

    // Ridges run every 3 pixels until one would come within 3 pixels of the knob's bottom. With kh
    // = 19.2 and ky = 5.5 they fall at 9.5, 12.5, 15.5, 18.5 and 21.5; a knob 7 pixels high or
    // less gets none.
    for (int ridge = 0;; ++ridge)
    {
        const auto y = ky + 4.0f + 3.0f * static_cast<float>(ridge);
        if (y >= ky + kh - 3.0f)
            break;
        g.setColour(Colour(0x99000000));
        g.drawLine(7.5f, y + 1.0f, kx + kw - 2.0f, y + 1.0f, 0.9f);
        g.setColour(Colour(0x2effffff));
        g.drawLine(7.5f, y, kx + kw - 2.0f, y, 0.7f);
    }

    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(knob, 2.0f, 1.0f);
}

//==============================================================================
StepButton::StepButton(bool nextProgram) : next(nextProgram)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void StepButton::mouseEnter(const juce::MouseEvent&)
{
    // No hover flag is kept: paint() asks isMouseOver() for the arrow's brightness, so entering
    // and leaving need only a repaint.
    repaint();
}

void StepButton::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void StepButton::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void StepButton::mouseUp(const juce::MouseEvent& e)
{
    // Cleared before onClick runs, so the key is already up when the handler is called.
    pressed = false;
    repaint();
    // A press dragged out of the button and released there is abandoned.
    if (contains(e.position) && onClick)
        onClick();
}

void StepButton::paint(juce::Graphics& g)
{
    const auto bw = juce::jmax(0.0f, static_cast<float>(getWidth()) - 6.0f);
    const auto bh = juce::jmax(0.0f, static_cast<float>(getHeight()) - 6.0f);
    const auto kw = juce::jmax(0.0f, bw - 6.0f);
    const auto kh = juce::jmax(0.0f, bh - 6.0f);
    const auto kx = 6.0f;
    // A pressed key moves down a pixel at unchanged height, and also loses its shadow and darkens.
    const auto ky = pressed ? 7.0f : 6.0f;

    g.setColour(Colour(0x1affffff));
    g.drawRoundedRectangle(2.2f, 3.4f, juce::jmax(0.0f, bw + 1.6f), juce::jmax(0.0f, bh + 1.6f), 4.0f, 1.0f);
    g.setColour(Colour(0xff030303));
    g.fillRoundedRectangle(3.0f, 3.0f, bw, bh, 4.0f);

    const auto key = Rectangle<float>(kx, ky, kw, kh);
    if (!pressed)
        drawSoftShadow(g, roundedRectangle(key, 3.0f), Shadows::stepButtonKey);
    g.setGradientFill(juce::ColourGradient(Colour(pressed ? 0xff1a1a1a : 0xff3c3c3c), kx, ky,
                                           Colour(0xff0a0a0a), kx, ky + kh, false));
    g.fillRoundedRectangle(key, 3.0f);

    g.setColour(Colour(0x2effffff));
    g.drawLine(8.0f, ky + 0.8f, kx + kw - 2.0f, ky + 0.8f, 0.8f);

    const auto s = 0.24f * kh;
    const auto ax = kx + 0.5f * kw;
    const auto ay = ky + 0.5f * kh;
    // The sign mirrors the arrow about the key's centre. With kh = 20, s is 4.8: the tip lies 4.8
    // pixels to the right for next, or to the left otherwise, and the flat back 3.84 pixels on the
    // other side.
    const auto q = next ? 1.0f : -1.0f;
    juce::Path arrow;
    arrow.addTriangle(ax + q * s, ay, ax - 0.8f * q * s, ay - s, ax - 0.8f * q * s, ay + s);
    g.setColour(Panel::legend.withAlpha(isMouseOver() ? 1.0f : 0.85f));
    g.fillPath(arrow);
}

//==============================================================================
void PanelLed::paint(juce::Graphics& g)
{
    const auto cx = static_cast<float>(getWidth()) * 0.5f;
    const auto cy = static_cast<float>(getHeight()) * 0.5f;
    const auto L = level;

    // The halo is skipped when the lamp is almost dark, where its alpha would be below 0.03.
    if (L > 0.05f)
    {
        g.setGradientFill(juce::ColourGradient(Panel::ledRed.withAlpha(0.55f * L), cx, cy,
                                               Panel::ledRed.withAlpha(0.0f), cx + 16.8f, cy, true));
        g.fillEllipse(cx - 16.8f, cy - 16.8f, 33.6f, 33.6f);
    }

    g.setColour(juce::Colours::black);
    g.fillEllipse(cx - 5.7f, cy - 5.7f, 11.4f, 11.4f);

    // Level 0 gives the unlit dark red and 1 the full lamp red, with levels between blended, so
    // the lamp can fade. The alphas here suit a level from 0 to 1.
    const auto c = Colour(0xff3d0d08).interpolatedWith(Panel::ledRed, L);
    g.setGradientFill(juce::ColourGradient(c.brighter(0.3f + 0.7f * L), cx - 1.26f, cy - 1.68f,
                                           c.darker(0.5f), cx + 4.2f, cy + 4.2f, true));
    g.fillEllipse(cx - 4.2f, cy - 4.2f, 8.4f, 8.4f);

    // The glint keeps an alpha of 0.4 at level 0, so an unlit lamp still looks like glass.
    g.setColour(juce::Colours::white.withAlpha(0.4f + 0.4f * L));
    g.fillEllipse(cx - 2.31f, cy - 2.73f, 2.52f, 1.89f);
}
