#pragma once

#include "params/FactoryPrograms.h"
#include "params/ParameterTable.h"
#include "ui/PanelLayout.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

/** The panel's controls and how they answer the mouse, free of any framework. The editor, the page's
    module and the Windows view build their controls from this one table and hand their mouse events
    to one Model, so a gesture sets the same values in every face.

    Points and bounds are in the editor's pixels at 1x, measured from the window's top left (the
    left cheek included), as floats: a view drawn at 2x divides its mouse positions by 2 first. */
namespace panel
{
/** What a control is: how it answers the mouse and what its frames show. */
enum class Kind
{
    /** Turned by dragging right and up together. */
    knob,
    /** Moved by dragging right; a click on its track does not move it. */
    fader,
    /** A register's push switch: toggles on the press, only within its cap. */
    registerSwitch,
    /** A register's lamp, over the top edge of its switch: it takes clicks and does nothing. */
    lamp,
    /** The two-position slide switch: toggles on the press. */
    slideSwitch,
    /** The program display: a press opens the face's program list. */
    programBox,
    /** A program step key: steps when released over it. */
    stepButton
};

inline constexpr int noParameter = -1;
inline constexpr int noControl = -1;

/** A register switch takes presses on its cap with a margin of 3 pixels, relative to its bounds'
    top left; presses elsewhere reach whatever lies below. */
constexpr PanelLayout::Bounds switchCapOf(int width, int height)
{
    return {width / 2 - 30, height / 2 - 29, 56, 52};
}

/** One control of the panel. Fields that do not apply to its kind are 0 (or noParameter). */
struct Control
{
    Kind kind;
    /** Its name in the pictures and the tests: the parameter's ID; "<ID>-lamp" for a lamp;
        "program", "previous" or "next". */
    const char* name;
    /** The legend the artwork prints for it; empty where it prints none here. */
    const char* legend;
    /** In the editor's pixels (panel bounds moved right by the cheek). */
    PanelLayout::Bounds bounds;
    /** Where within the bounds a press reaches the control, relative to the bounds' top left, right
        and bottom exclusive; the whole bounds but for a register switch, which takes only its cap. */
    PanelLayout::Bounds hitArea;
    /** The parameter (a params::Index) it shows and sets; noParameter for the program box and keys. */
    int parameter;
    /** How many pictures it has; frameOf picks one. */
    int frames;
    /** Knobs and faders: pixels of drag across the whole range. */
    int dragPixels;
    /** Knobs and faders: the plain value a double-click, or a press with Alt alone held, sets. */
    float doubleClickValue;
    /** Step keys: -1 (previous) or +1 (next). */
    int step;
    /** Register switches: the parameter that switching this one on by hand switches off (the brass
        interlock), or noParameter. */
    int turnsOff;
};

/** Whether a control is a knob or a fader: the controls that drags, double-clicks and the wheel move. */
constexpr bool isSlider(const Control& control)
{
    return control.kind == Kind::knob || control.kind == Kind::fader;
}

/** Frames of the controls' pictures. Knobs and faders spread theirs evenly over the travel, enough
    that a frame is never more than a fraction of a pixel from where the editor draws the control. */
inline constexpr int knobFrames = 256;
inline constexpr int faderFrames = 192;
/** Lamp brightness in twentieths, so the phaser lamp's floor of 35 % is a frame of its own. */
inline constexpr int lampFrames = 21;
/** Off, on, and pressed while off (pressed while on looks on). */
inline constexpr int registerFrames = 3;
/** Frame 0 shows no program (a number outside the list), frame p + 1 program p. */
inline constexpr int programBoxFrames = params::numPrograms + 1;

/** Seven knobs and faders, a switch and a lamp per register, the slide switch, the program box and
    the two step keys. */
inline constexpr int numControls = 7 + 2 * static_cast<int>(PanelLayout::registers.size()) + 4;

/** Every control in stacking order, bottom first: where two overlap, the later one is drawn over
    the earlier and takes the mouse. */
const std::array<Control, numControls>& controls();

/** The index of the control with that name, or noControl. */
int findControl(std::string_view name);

/** Where a plain value sits along a knob's or fader's travel, 0 to 1, as the editor maps it (the
    parameter's skew); and the plain value at a place of the travel. */
double proportionOf(params::Index parameter, double value);
double valueAt(params::Index parameter, double proportion);

/** A program as the program list shows it: its number from 01, a blank, its name in capitals. */
std::string programListText(int program);

/** The lamp's brightness, 0 to 1, for a register's value; the phaser's lamp glows with the sweep
    (phaserDisplay, 0 to 1) between 35 % and 100 %. */
float lampLevel(params::Index parameter, float value, float phaserDisplay);

/** What the model reads and sets: the face's parameters and program. Values are plain (in the
    parameters' own units). The model only calls these from press, drag, release, doubleClick, wheel,
    chooseProgram and stepProgram. */
class Sound
{
public:
    virtual ~Sound() = default;
    virtual float value(params::Index parameter) const = 0;
    /** The current program; any int a restored state gave it. */
    virtual int program() const = 0;

    /** A drag or click changes a parameter between these two, as hosts want it told. */
    virtual void beginGesture(params::Index parameter) = 0;
    /** The value the parameter stores: already within its range and as its skew maps it. */
    virtual void setValue(params::Index parameter, float value) = 0;
    virtual void endGesture(params::Index parameter) = 0;

    /** Selects a program in 0 to params::numPrograms - 1. */
    virtual void setProgram(int program) = 0;
};

/** The panel's mouse gestures over a Sound. A face forwards its primary button's press, moves while
    pressed, release and double-click; a double-click comes after the press it completes (the
    editor's order; a browser's dblclick after the release is fine too). A Win32 view with
    CS_DBLCLKS calls press and then doubleClick for WM_LBUTTONDBLCLK, which stands in for the second
    WM_LBUTTONDOWN, and captures the mouse from a press to its release. The secondary button is the
    face's own: over the background (controlAt gives noControl) it opens the tuning menu. Nothing
    here allocates. */
class Model
{
public:
    explicit Model(Sound& soundToPlay) : sound(soundToPlay) {}

    /** The topmost control that takes a press at the point, or noControl for the background. */
    static int controlAt(float x, float y);

    /** What a face does after a press, beyond drawing the panel again. */
    enum class Response
    {
        nothing,
        /** The program box was pressed: open (or, if open, close) the program list. */
        openProgramList
    };

    /** A press of the primary button. altAlone: the Alt key and no other modifier is held, which
        sets a knob or fader to its double-click value. */
    Response press(float x, float y, bool altAlone = false);
    /** The mouse moved with the button held; only a knob or fader pressed follows it. */
    void drag(float x, float y);
    /** The button was released (anywhere: a face captures the mouse while pressed). */
    void release(float x, float y);
    /** The face lost the mouse mid-gesture: ends any drag, steps nothing. */
    void cancel();
    /** A double-click: a knob or fader under the point goes to its double-click value. */
    void doubleClick(float x, float y);
    /** A wheel turn over a knob or fader moves it by 0.15 of its travel per unit of delta; true
        when a control took it. Units as the editor's framework has them: deltaY positive away from
        the user; see wheelDeltaOfWindows. Ignored while the button is held. */
    bool wheel(float x, float y, float deltaX, float deltaY, bool reversed = false);

    /** A program chosen from the face's list, 0-based; a number outside the list is ignored. */
    void chooseProgram(int program);
    /** Steps the program by delta, wrapping round the list. */
    void stepProgram(int delta);

    /** The control being pressed or dragged, or noControl. */
    int pressedControl() const { return pressed; }
    /** The picture a control shows now. phaserDisplay (0 to 1) lights the phaser's lamp. */
    int frameOf(int control, float phaserDisplay = 0.0f) const;

private:
    void setFromProportion(const Control& control, double proportion);

    Sound& sound;
    int pressed = noControl;
    float pressX = 0.0f, pressY = 0.0f;
    /** A knob's or fader's value when it was pressed, which a drag moves from. */
    double valueOnPress = 0.0;
    bool dragging = false;
};

/** A Windows WM_MOUSEWHEEL delta (120 a notch) as Model::wheel's deltaY, as the editor's framework
    converts it; a WM_MOUSEHWHEEL delta gives deltaX = -wheelDeltaOfWindows(delta). */
constexpr float wheelDeltaOfWindows(int delta)
{
    const float amount = 0.5f * static_cast<float>(static_cast<short>(delta));
    return (amount < -1000.0f ? -1000.0f : (amount > 1000.0f ? 1000.0f : amount)) / 256.0f;
}
} // namespace panel
