/*
 * Turns pointer and wheel input into parameter and program changes on `sound`, and tells which
 * picture frame a control shows. A table built at compile time from PanelLayout describes the
 * controls; its order is also the stacking order, later entries lying on top. press() finds the
 * control and remembers the starting point and value, drag() works from those, and release() or
 * cancel() closes the gesture that press() opened. Slider changes pass through setFromProportion()
 * or doubleClick(), which write only when the value that would be stored differs from the current
 * one.
 */
#include "ui/PanelModel.h"

#include "params/FactoryPrograms.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace panel
{
namespace
{
using PanelLayout::Bounds;
using PanelLayout::Slot;

/** Pixels of drag that cover a knob's whole range. */
constexpr int knobDragPixels = 240;
/** The editor's faders keep the framework's own sensitivity. */
constexpr int faderDragPixels = 250;
/** A wheel delta of 1 moves a knob or fader by this much of its travel, as the framework does. */
constexpr double wheelProportion = 0.15;

/** The phaser lamp glows between 35 % and 100 % with the sweep. */
constexpr float phaserLampFloor = 0.35f;
constexpr float phaserLampSweep = 1.0f - phaserLampFloor;

// Shifts panel coordinates past the left cheek: the cutoff knob at panel x 18 lands at editor x 18
// + 38 = 56.
constexpr Bounds inEditor(Bounds b)
{
    return {b.x + PanelLayout::cheekWidth, b.y, b.width, b.height};
}

// A hit area is measured from the control's own top left corner, so one that covers the whole
// control starts at (0, 0).
constexpr Bounds whole(Bounds b)
{
    return {0, 0, b.width, b.height};
}

/** The knobs and faders, in the editor's order of its children. */
struct SliderRow
{
    Slot slot;
    Kind kind;
    const char* legend;
};

// These rows become the first seven entries of the table, so reordering them changes the control
// numbers that findControl() and controlAt() return.
constexpr std::array<SliderRow, 7> sliderRows{{
    {Slot::cutoffKnob, Kind::knob, "CUTOFF"},
    {Slot::resonanceKnob, Kind::knob, "RESONANCE"},
    {Slot::rateKnob, Kind::knob, "RATE"},
    {Slot::bassVolumeFader, Kind::fader, "VOLUME BASS"},
    {Slot::crescendoFader, Kind::fader, "CRESCENDO"},
    {Slot::sustainFader, Kind::fader, "SUSTAIN LENGTH"},
    {Slot::volumeFader, Kind::fader, "VOLUME"},
}};

/** The lamps' names, "<ID>-lamp", kept here so the table can point at them. */
constexpr std::array<std::array<char, 32>, PanelLayout::registers.size()> makeLampNames()
{
    // The zero fill supplies the closing zero of each name. With 32 characters a row, an ID may
    // have at most 26: 26 + 5 for the suffix + 1.
    std::array<std::array<char, 32>, PanelLayout::registers.size()> names{};
    constexpr char suffix[] = "-lamp";
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const char* id = params::spec(PanelLayout::registers[i].parameter).id;
        std::size_t n = 0;
        for (; id[n] != '\0'; ++n)
            names[i][n] = id[n];
        for (std::size_t k = 0; suffix[k] != '\0'; ++k)
            names[i][n + k] = suffix[k];
    }
    return names;
}

// Static storage keeps the characters alive for as long as the table's name pointers refer to
// them.
constexpr auto lampNames = makeLampNames();

/** The brass pair: switching one on by hand switches the other off. */
constexpr int interlockedWith(params::Index parameter)
{
    if (parameter == params::trumpet)
        return params::horn;
    if (parameter == params::horn)
        return params::trumpet;
    return noParameter;
}

constexpr std::array<Control, numControls> makeControls()
{
    // The entries must follow the order in which the children are stacked, because controlAt()
    // searches from the back. They come to 7 sliders, 8 switches with 8 lamps, the slide switch,
    // the program box and 2 step keys: 26 + 1 = 27.
    std::array<Control, numControls> table{};
    std::size_t n = 0;
    for (const auto& row : sliderRows)
    {
        const auto parameter = PanelLayout::parameterOf(row.slot);
        const auto bounds = inEditor(PanelLayout::boundsOf(row.slot));
        const bool knob = row.kind == Kind::knob;
        // The framework's attachment returns every slider to its parameter's default on a double-click.
        table[n++] = {row.kind,
                      params::spec(parameter).id,
                      row.legend,
                      bounds,
                      whole(bounds),
                      parameter,
                      knob ? knobFrames : faderFrames,
                      knob ? knobDragPixels : faderDragPixels,
                      params::spec(parameter).defaultValue,
                      0,
                      noParameter};
    }
    for (std::size_t i = 0; i < PanelLayout::registers.size(); ++i)
    {
        const auto& reg = PanelLayout::registers[i];
        const auto button = inEditor(PanelLayout::registerSwitch(reg.centreX));
        const auto lamp = inEditor(PanelLayout::registerLamp(reg.centreX));
        // Contrabass and cello stand 82 pixels apart but their boxes are 112 wide, so the boxes
        // overlap by 30; the cap, not the box, is therefore the hit area.
        table[n++] = {Kind::registerSwitch,
                      params::spec(reg.parameter).id,
                      reg.name,
                      button,
                      switchCapOf(button.width, button.height),
                      reg.parameter,
                      registerFrames,
                      0,
                      0.0f,
                      0,
                      interlockedWith(reg.parameter)};
        // Added after its switch, the lamp lies over the switch's top edge.
        table[n++] = {Kind::lamp,    lampNames[i].data(), "", lamp, whole(lamp),
                      reg.parameter, lampFrames,          0,  0.0f, 0,
                      noParameter};
    }
    const auto slide = inEditor(PanelLayout::boundsOf(Slot::colourSwitch));
    table[n++] = {Kind::slideSwitch,
                  params::spec(PanelLayout::parameterOf(Slot::colourSwitch)).id,
                  "",
                  slide,
                  whole(slide),
                  PanelLayout::parameterOf(Slot::colourSwitch),
                  2,
                  0,
                  0.0f,
                  0,
                  noParameter};
    const auto box = inEditor(PanelLayout::boundsOf(Slot::programBox));
    table[n++] = {Kind::programBox, "program", "",   box, whole(box), noParameter,
                  programBoxFrames, 0,         0.0f, 0,   noParameter};
    const auto prev = inEditor(PanelLayout::boundsOf(Slot::prevButton));
    table[n++] = {Kind::stepButton, "previous", "", prev, whole(prev), noParameter, 2, 0, 0.0f, -1,
                  noParameter};
    const auto next = inEditor(PanelLayout::boundsOf(Slot::nextButton));
    table[n++] = {Kind::stepButton, "next", "", next, whole(next), noParameter, 2, 0, 0.0f, +1, noParameter};
    // During constant evaluation a throw is a compile error, so a wrong `numControls` stops the
    // build instead of leaving blank entries.
    if (n != table.size())
        throw "the panel's table has a control too few or too many";
    return table;
}

// Being constexpr forces makeControls() to run at compile time, which is what turns its throw, and
// those in PanelLayout's lookups, into build errors.
constexpr std::array<Control, numControls> table = makeControls();

/** The point, rounded to whole pixels as the framework's hit test takes it, lies in the control's
    hit area. */
bool reaches(const Control& c, float x, float y)
{
    // Halves round up: with the cutoff knob's left edge at 56, an x of 55.5 becomes 56 and hits,
    // while 55.4 becomes 55 and misses.
    const auto px = static_cast<int>(std::floor(x + 0.5f)) - c.bounds.x;
    const auto py = static_cast<int>(std::floor(y + 0.5f)) - c.bounds.y;
    return px >= 0 && py >= 0 && px < c.bounds.width && py < c.bounds.height && c.hitArea.contains(px, py);
}

// Valid just for controls that have a parameter; the program box and the step keys hold
// `noParameter` here.
params::Index parameterOf(const Control& c)
{
    return static_cast<params::Index>(c.parameter);
}

// The parameters' mapping between plain values and the travel, in single precision as the
// framework's range computes it, so every face lands on the same float.
bool same(float a, float b)
{
    // The comparison is exact, without tolerance, so even a change in the last bit counts as a new
    // value.
    return std::equal_to<float>()(a, b);
}

float clampUnit(float p)
{
    return p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
}

// The travel is the value's linear share of the range raised to the skew: with a skew of 0.5, a
// value a quarter of the way up sits at 0.25^0.5 = 0.5. The maximum must differ from the minimum,
// or this divides by zero.
float toProportion(const params::Spec& spec, float value)
{
    const auto p = clampUnit((value - spec.minimum) / (spec.maximum - spec.minimum));
    return same(spec.skew, 1.0f) ? p : std::pow(p, spec.skew);
}

// Undoes toProportion() by taking p to the power 1 / skew: with a skew of 0.5, halfway along the
// travel gives 0.25 of the range. Zero skips the logarithm, which has no finite value there, and
// so maps straight to the minimum.
float fromProportion(const params::Spec& spec, float proportion)
{
    auto p = clampUnit(proportion);
    if (!same(spec.skew, 1.0f) && p > 0.0f)
        p = std::exp(std::log(p) / spec.skew);
    return spec.minimum + (spec.maximum - spec.minimum) * p;
}

float withinRange(const params::Spec& spec, float value)
{
    return value < spec.minimum ? spec.minimum : (value > spec.maximum ? spec.maximum : value);
}

/** What the parameter stores for a slider's value: it passes through the parameter's normalised
    value on its way to the host. */
float stored(const params::Spec& spec, double value)
{
    const auto plain = withinRange(spec, static_cast<float>(value));
    // The outer clamp catches a round trip whose rounding lands just past an end of the range.
    return withinRange(spec, fromProportion(spec, toProportion(spec, plain)));
}

/** The program a number means, wrapped into the list; the current program may be any int a
    restored state gave it, so this works in 64 bits and never goes negative. */
int wrapProgram(std::int64_t program)
{
    const auto n = static_cast<std::int64_t>(params::numPrograms);
    // The remainder keeps the sign of the dividend, hence the added n: for −1 it is −1, and −1 + n
    // is the last program; n itself gives 0.
    return static_cast<int>(((program % n) + n) % n);
}
} // namespace

const std::array<Control, numControls>& controls()
{
    return table;
}

// Compares characters, not pointers, and returns the first match, so names in the table have to be
// unique for each control to be found.
int findControl(std::string_view name)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (name == table[i].name)
            return static_cast<int>(i);
    return noControl;
}

// Takes and returns doubles but computes in float, so results carry single precision; values
// outside the range give 0 or 1.
double proportionOf(params::Index parameter, double value)
{
    return toProportion(params::spec(parameter), static_cast<float>(value));
}

double valueAt(params::Index parameter, double proportion)
{
    return fromProportion(params::spec(parameter), static_cast<float>(proportion));
}

std::string programListText(int program)
{
    if (program < 0 || program >= params::numPrograms)
        return {};
    const auto number = program + 1;
    // Numbers count from 1 and have at least two digits: program 4 is listed as "05", program 99
    // as "100" through the branch below.
    std::string text{static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10)};
    if (number >= 100)
        text = std::to_string(number);
    text += ' ';
    // Only a to z are raised, by plain arithmetic, so the result does not depend on the locale and
    // other characters pass unchanged.
    for (const char* c = params::kPresets[static_cast<std::size_t>(program)].name; *c != '\0'; ++c)
        text += (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
    return text;
}

float lampLevel(params::Index parameter, float value, float phaserDisplay)
{
    // Written as a negation so that a NaN also leaves the lamp dark.
    if (!(value > 0.5f))
        return 0.0f;
    // With the sweep at 0.5 the phaser lamp gets 0.35 + 0.65 × 0.5 = 0.675; the other registers'
    // lamps ignore the sweep.
    return parameter == params::phaser ? phaserLampFloor + phaserLampSweep * phaserDisplay : 1.0f;
}

// Searches from the last entry to the first, so where two hit areas overlap the control on top
// wins. A lamp thus takes the clicks on its square away from the switch beneath it.
int Model::controlAt(float x, float y)
{
    for (auto i = static_cast<int>(table.size()) - 1; i >= 0; --i)
        if (reaches(table[static_cast<std::size_t>(i)], x, y))
            return i;
    return noControl;
}

void Model::setFromProportion(const Control& control, double proportion)
{
    const auto parameter = parameterOf(control);
    const auto& spec = params::spec(parameter);
    const auto p = proportion < 0.0 ? 0.0 : (proportion > 1.0 ? 1.0 : proportion);
    // The value is put through stored() before the comparison, so what is compared is exactly what
    // would be written. A drag that keeps pushing past the end of the travel then sends nothing
    // more.
    const auto value = stored(spec, fromProportion(spec, static_cast<float>(p)));
    if (!same(value, sound.value(parameter)))
        sound.setValue(parameter, value);
}

Model::Response Model::press(float x, float y, bool altAlone)
{
    // Closes a gesture still open from a press that saw no release; otherwise its beginGesture()
    // would stay unpaired.
    cancel();
    const auto index = controlAt(x, y);
    if (index == noControl)
        return Response::nothing;
    const auto& c = table[static_cast<std::size_t>(index)];
    pressed = index;
    pressX = x;
    pressY = y;
    switch (c.kind)
    {
    case Kind::knob:
    case Kind::fader:
        if (altAlone)
        {
            // The framework's single-click modifier: the double-click value, and no drag.
            pressed = noControl;
            doubleClick(x, y);
            // The slider now counts as held but not dragged: drag() ignores movement, wheel()
            // changes nothing, and release() has no gesture to end.
            pressed = index;
            return Response::nothing;
        }
        // drag() measures from this value, not from the current one.
        valueOnPress = sound.value(parameterOf(c));
        dragging = true;
        sound.beginGesture(parameterOf(c));
        // The press is a drag of no distance: the value settles on the travel.
        setFromProportion(c, proportionOf(parameterOf(c), valueOnPress));
        return Response::nothing;
    case Kind::registerSwitch:
    {
        // Uses the same 0.5 threshold as frameOf(), so a click always flips the state that is
        // shown.
        const bool nowOn = !(sound.value(parameterOf(c)) > 0.5f);
        sound.beginGesture(parameterOf(c));
        sound.setValue(parameterOf(c), nowOn ? 1.0f : 0.0f);
        sound.endGesture(parameterOf(c));
        // Only a hand that switches one brass register on switches the other off; programs, the
        // host and states may keep both on.
        if (nowOn && c.turnsOff != noParameter && sound.value(static_cast<params::Index>(c.turnsOff)) > 0.5f)
        {
            // The second register gets a gesture of its own after the first has closed. Switching
            // trumpet on with horn at 1 sends trumpet 1, then horn 0; switching trumpet off leaves
            // horn as it is.
            const auto other = static_cast<params::Index>(c.turnsOff);
            sound.beginGesture(other);
            sound.setValue(other, 0.0f);
            sound.endGesture(other);
        }
        return Response::nothing;
    }
    case Kind::slideSwitch:
    {
        const bool nowOn = !(sound.value(parameterOf(c)) > 0.5f);
        sound.beginGesture(parameterOf(c));
        sound.setValue(parameterOf(c), nowOn ? 1.0f : 0.0f);
        sound.endGesture(parameterOf(c));
        return Response::nothing;
    }
    case Kind::programBox:
        // The box stays `pressed` until release() or cancel(), and the wheel does nothing in the
        // meantime.
        return Response::openProgramList;
    case Kind::lamp:
    // A step key acts in release(); the press just marks it as held, which shows its pressed
    // frame.
    case Kind::stepButton:
        return Response::nothing;
    }
    return Response::nothing;
}

// Works from the total distance since the press, so rounding does not add up and returning to the
// starting point restores the starting value. Only sliders set `dragging`, which keeps the zero
// `dragPixels` of the other controls out of the division.
void Model::drag(float x, float y)
{
    if (!dragging || pressed == noControl)
        return;
    const auto& c = table[static_cast<std::size_t>(pressed)];
    // A knob follows right and up together, a fader only right.
    const double moved = c.kind == Kind::knob
                             ? static_cast<double>(x - pressX) + static_cast<double>(pressY - y)
                             : static_cast<double>(x - pressX);
    // A knob pressed at 0.5 and dragged 30 right and 30 up moves by 60 / 240 to 0.75; a fader
    // dragged 50 right moves by 50 / 250 = 0.2.
    setFromProportion(c, proportionOf(parameterOf(c), valueOnPress) + moved * (1.0 / c.dragPixels));
}

void Model::release(float x, float y)
{
    if (pressed == noControl)
        return;
    const auto& c = table[static_cast<std::size_t>(pressed)];
    // A step key pressed, dragged off and released there is abandoned.
    const bool steps = c.kind == Kind::stepButton && reaches(c, x, y);
    // Comes after `steps` is worked out and before the program changes, so the key is already up
    // when `sound` gets the new program. `c` refers to the constant table and stays valid.
    cancel();
    if (steps)
        stepProgram(c.step);
}

// Harmless when nothing is held, so press() can call it first without checking.
void Model::cancel()
{
    if (dragging && pressed != noControl)
        sound.endGesture(parameterOf(table[static_cast<std::size_t>(pressed)]));
    dragging = false;
    pressed = noControl;
}

void Model::doubleClick(float x, float y)
{
    const auto index = controlAt(x, y);
    if (index == noControl)
        return;
    const auto& c = table[static_cast<std::size_t>(index)];
    if (!isSlider(c))
        return;
    const auto parameter = parameterOf(c);
    const auto& spec = params::spec(parameter);
    // When the slider is already being dragged, its open gesture carries the reset; opening
    // another would nest two gestures on one parameter.
    const bool inGesture = dragging && pressed == index;
    if (!inGesture)
        sound.beginGesture(parameter);
    const auto value = stored(spec, c.doubleClickValue);
    if (!same(value, sound.value(parameter)))
        sound.setValue(parameter, value);
    if (!inGesture)
        sound.endGesture(parameter);
}

// Returns whether the pointer is over a knob or fader, not whether the value changed.
bool Model::wheel(float x, float y, float deltaX, float deltaY, bool reversed)
{
    const auto index = controlAt(x, y);
    if (index == noControl || !isSlider(table[static_cast<std::size_t>(index)]))
        return false;
    // While a control is held the wheel is swallowed, so it cannot open a second gesture inside a
    // drag.
    if (pressed != noControl)
        return true;
    const auto& c = table[static_cast<std::size_t>(index)];
    const auto parameter = parameterOf(c);
    // The axis with the larger movement counts, the vertical one on a tie, and horizontal movement
    // is negated: deltas of 0.2 across and 0.1 down the other axis give −0.2, or −0.03 of the
    // travel.
    const auto amount = (std::abs(deltaX) > std::abs(deltaY) ? -deltaX : deltaY) * (reversed ? -1.0f : 1.0f);
    const auto from = proportionOf(parameter, sound.value(parameter));
    const auto to = from + static_cast<double>(amount) * wheelProportion;
    // A wheel event without movement must not reach the host as an empty gesture.
    if (std::equal_to<double>()(to, from))
        return true;
    sound.beginGesture(parameter);
    setFromProportion(c, to);
    sound.endGesture(parameter);
    return true;
}

// A number outside the list is ignored here, whereas stepProgram() wraps round.
void Model::chooseProgram(int program)
{
    if (program >= 0 && program < params::numPrograms)
        sound.setProgram(program);
}

void Model::stepProgram(int delta)
{
    // Widening before the addition keeps a step from the largest int from overflowing.
    sound.setProgram(wrapProgram(static_cast<std::int64_t>(sound.program()) + delta));
}

int Model::frameOf(int control, float phaserDisplay) const
{
    if (control < 0 || control >= numControls)
        return 0;
    const auto& c = table[static_cast<std::size_t>(control)];
    // Frames count from 0, so full travel maps to the last one: with 101 frames, a proportion of
    // 0.5 gives frame 50.
    const auto last = static_cast<double>(c.frames - 1);
    switch (c.kind)
    {
    case Kind::knob:
    case Kind::fader:
        return static_cast<int>(
            std::lround(proportionOf(parameterOf(c), sound.value(parameterOf(c))) * last));
    case Kind::registerSwitch:
        // Being on outranks being held: a press that switches the register on shows frame 1 at
        // once, one that switches it off shows frame 2 until the release.
        return sound.value(parameterOf(c)) > 0.5f ? 1 : (pressed == control ? 2 : 0);
    case Kind::lamp:
    {
        const auto level = lampLevel(parameterOf(c), sound.value(parameterOf(c)), phaserDisplay);
        return static_cast<int>(std::lround(static_cast<double>(clampUnit(level)) * last));
    }
    case Kind::slideSwitch:
        return sound.value(parameterOf(c)) > 0.5f ? 1 : 0;
    case Kind::programBox:
    {
        const auto program = sound.program();
        // Frame 0 is kept for a program number outside the list, so program 0 shows frame 1 and
        // the box needs one frame more than there are programs.
        return program >= 0 && program < params::numPrograms ? program + 1 : 0;
    }
    case Kind::stepButton:
        return pressed == control ? 1 : 0;
    }
    return 0;
}
} // namespace panel
