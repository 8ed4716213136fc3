/*
 * Drives panel::Model with presses, drags, clicks and wheel turns in editor pixels, and checks
 * what it does to a sound held in a plain table. The table stands where a processor would: the
 * model calls it to begin a gesture, set a value, end the gesture or change the program, and it
 * records those gestures and checks their nesting as they come. The tests then compare the final
 * values, the recorded order and the picture frames the model picks. One test takes its gestures
 * from a JSON table, the others spell out limits, overlaps and wrap-around.
 */
#include "ui/PanelModel.h"
#include "params/FactoryPrograms.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{
/** A sound as a face keeps it: a factory program's values, and a log of what the model told it. */
class TableSound final : public panel::Sound
{
public:
    // Loading goes through setProgram, so programCalls is already 1 when a test gets the object.
    explicit TableSound(int program = 0) { setProgram(program); }

    // Values are in the parameter's own units, not 0 to 1; a cutoff, for instance, may be 20000.
    float value(params::Index parameter) const override { return values[static_cast<size_t>(parameter)]; }
    int program() const override { return current; }
    void beginGesture(params::Index parameter) override
    {
        // At most one gesture may be open at a time, for all parameters together. A model that
        // changes two parameters has to end the first gesture before it begins the second.
        EXPECT_EQ(open, -1) << "a gesture began inside another";
        open = parameter;
        log.push_back({'b', parameter, 0.0f});
    }
    void setValue(params::Index parameter, float value) override
    {
        // Catches a value sent before its gesture began, after it ended, or for another parameter
        // than the one being held.
        EXPECT_EQ(open, parameter) << "a value was set outside its gesture";
        values[static_cast<size_t>(parameter)] = value;
        log.push_back({'v', parameter, value});
    }
    void endGesture(params::Index parameter) override
    {
        EXPECT_EQ(open, parameter);
        open = -1;
        log.push_back({'e', parameter, 0.0f});
    }
    void setProgram(int program) override
    {
        // The number is kept even when it lies outside the list, while the values then stay as
        // they were. Tests use this to hold odd program numbers. No event is logged, since a
        // program change is not a gesture.
        current = program;
        ++programCalls;
        if (program >= 0 && program < params::numPrograms)
            values = params::kPresets[static_cast<size_t>(program)].values;
    }

    struct Event
    {
        char kind;
        int parameter;
        float value;
        bool operator==(const Event& other) const
        {
            // Values are compared exactly, which suits the switches whose logs are compared, as
            // they take just 0 and 1.
            return kind == other.kind && parameter == other.parameter && value == other.value;
        }
    };

    std::array<float, params::numParameters> values{};
    int current = 0;
    // Holds the parameter whose gesture is open, or -1 when there is none.
    int open = -1;
    int programCalls = 0;
    std::vector<Event> log;
};

const panel::Control& control(const char* name)
{
    const auto index = panel::findControl(name);
    EXPECT_NE(index, panel::noControl) << name;
    return panel::controls()[static_cast<size_t>(index)];
}

/** A point in a control's own pixels, in the editor's pixels. */
juce::Point<float> at(const panel::Control& c, float x, float y)
{
    return {static_cast<float>(c.bounds.x) + x, static_cast<float>(c.bounds.y) + y};
}

// The table of gestures that the editor's test and the page's test make too: the model must end at
// the same values, for the page's module and the Windows view hand it their mouse events.
TEST(PanelModelTest, GesturesTableSetsWhatTheEditorSets)
{
    const auto table = juce::JSON::parse(juce::File(QS_SOURCE_DIR "/tests/web/gestures.json"));
    const auto* gestures = table["gestures"].getArray();
    // A file that is absent or does not parse gives no array, and the test stops here. The next
    // line stops an empty table from passing without having checked anything.
    ASSERT_NE(gestures, nullptr);
    ASSERT_FALSE(gestures->isEmpty());
    for (const auto& g : *gestures)
    {
        const auto name = g["control"].toString();
        const auto gesture = g["gesture"].toString();
        SCOPED_TRACE((gesture + " on " + name).toStdString());
        // Each row starts with its own sound and model, so no row depends on what an earlier one
        // left behind.
        TableSound sound(static_cast<int>(g["program"]));
        panel::Model model(sound);
        const auto& c = control(name.toRawUTF8());
        const auto point = [&c](const juce::var& pair)
        { return at(c, static_cast<float>(pair[0]), static_cast<float>(pair[1])); };

        if (gesture == "drag")
        {
            const auto from = point(g["at"]);
            const auto to = point(g["to"]);
            model.press(from.x, from.y);
            // On the way, as a mouse moves.
            for (int step = 1; step <= 5; ++step)
            {
                // The steps lie at 0.2, 0.4, 0.6, 0.8 and 1.0 of the way, so the last one already
                // reaches the end point and the release adds no movement.
                const auto p = from + (to - from) * (static_cast<float>(step) / 5.0f);
                model.drag(p.x, p.y);
            }
            model.release(to.x, to.y);
        }
        else if (gesture == "doubleClick")
        {
            const auto p = point(g["at"]);
            model.press(p.x, p.y);
            model.release(p.x, p.y);
            model.press(p.x, p.y);
            // The double-click arrives while the second press is still held, so the model sees two
            // presses and two releases around it.
            model.doubleClick(p.x, p.y);
            model.release(p.x, p.y);
        }
        else if (gesture == "click")
        {
            const auto p = point(g["at"]);
            model.press(p.x, p.y);
            model.release(p.x, p.y);
        }
        else if (gesture == "altClick")
        {
            const auto p = point(g["at"]);
            // The third argument says that Alt is held.
            model.press(p.x, p.y, true);
            model.release(p.x, p.y);
        }
        else if (gesture == "wheel")
        {
            const auto p = point(g["at"]);
            // One notch of 120 is 60/256, or about 0.234, so a row with two notches sends about
            // 0.469.
            const auto notch = panel::wheelDeltaOfWindows(120);
            // Sideways to the right turns up, as the framework has it.
            model.wheel(p.x, p.y, -static_cast<float>(static_cast<int>(g["notches"][0])) * notch,
                        static_cast<float>(static_cast<int>(g["notches"][1])) * notch);
        }
        else if (gesture == "pick")
        {
            const auto box = at(c, 124.0f, 21.0f);
            // The model shows no list itself. It answers that one should be opened, and the choice
            // comes back later through chooseProgram.
            EXPECT_EQ(model.press(box.x, box.y), panel::Model::Response::openProgramList);
            model.release(box.x, box.y);
            // Items in the table count from 1 and programs from 0, so item 24 chooses program 23.
            model.chooseProgram(static_cast<int>(g["item"]) - 1);
        }
        else
        {
            // A misspelt gesture would otherwise do nothing, and its row could pass if it expected
            // unchanged values.
            FAIL() << "no such gesture";
        }

        EXPECT_EQ(sound.open, -1) << "a gesture was left open";
        const auto* expected = g["expect"].getDynamicObject();
        ASSERT_NE(expected, nullptr);
        for (const auto& [key, value] : expected->getProperties())
        {
            // This key stands for the program number. Any other key has to be a parameter's id.
            if (key.toString() == "program")
            {
                EXPECT_EQ(sound.current, static_cast<int>(value));
                continue;
            }
            const auto index = params::indexOf(key.toString().toStdString());
            ASSERT_GE(index, 0);
            const auto& spec = params::specs[static_cast<size_t>(index)];
            // The tolerance grows with the range: 0.00001 for a parameter from 0 to 1, but 0.2 for
            // one that spans 20000.
            EXPECT_NEAR(sound.values[static_cast<size_t>(index)], static_cast<double>(value),
                        1e-5 * (spec.maximum - spec.minimum))
                << key.toString();
        }
    }
}

TEST(PanelModelTest, EveryParameterButTuneHasOneControlThatSetsIt)
{
    std::array<int, params::numParameters> setters{};
    // Lamps are skipped because they show a parameter without setting it, and would be counted as
    // a second control for it.
    for (const auto& c : panel::controls())
        if (c.kind != panel::Kind::lamp && c.parameter != panel::noParameter)
            ++setters[static_cast<size_t>(c.parameter)];
    for (int i = 0; i < params::numParameters; ++i)
        EXPECT_EQ(setters[static_cast<size_t>(i)], i == params::tune ? 0 : 1)
            << params::specs[static_cast<size_t>(i)].id;
    for (const auto& c : panel::controls())
    {
        // The pointer difference is the control's own index. With a duplicate name the search
        // could match just one of the two indexes, so the other would fail here.
        EXPECT_EQ(panel::findControl(c.name), &c - panel::controls().data())
            << "names are unique: " << c.name;
        EXPECT_GE(c.bounds.x, PanelLayout::cheekWidth) << c.name;
        EXPECT_LE(c.bounds.right(), PanelLayout::editorWidth - PanelLayout::cheekWidth) << c.name;
    }
    EXPECT_EQ(panel::findControl("tune"), panel::noControl);
}

// Where controls overlap, the later in the table takes the press, and a switch only on its cap.
TEST(PanelModelTest, PressesReachTheTopmostControlThatTakesThem)
{
    const auto& resonance = control("resonance");
    const auto& contrabass = control("contrabass");
    const auto& lamp = control("contrabass-lamp");
    // The switch's bounds overlap the knob's; left of its cap the press falls through to the knob.
    ASSERT_GT(resonance.bounds.right(), contrabass.bounds.x);
    // Row 50 is within the cap's height, so the horizontal position alone decides who takes the
    // press. Column 2 is left of the cap, which starts at 26.
    const float y = static_cast<float>(contrabass.bounds.y + 50);
    EXPECT_EQ(panel::Model::controlAt(static_cast<float>(contrabass.bounds.x + 2), y),
              panel::findControl("resonance"));
    // The cap with its margin: 26 to 81 across and 25 to 76 down, both inclusive.
    const struct
    {
        int x, y;
        const char* expected;
    } cases[]{{26, 50, "contrabass"}, {81, 50, "contrabass"}, {50, 25, "contrabass"}, {50, 76, "contrabass"},
              {82, 50, nullptr},      {50, 77, nullptr},      {90, 100, nullptr}};
    for (const auto& c : cases)
    {
        const auto p = at(contrabass, static_cast<float>(c.x), static_cast<float>(c.y));
        const auto found = panel::Model::controlAt(p.x, p.y);
        EXPECT_EQ(found, c.expected == nullptr ? panel::noControl : panel::findControl(c.expected))
            << c.x << ", " << c.y;
    }
    // The lamp over the switch's top edge takes the press and does nothing.
    TableSound sound(23);
    panel::Model model(sound);
    // Copied so that the press can be shown to change no value. The empty log shows in addition
    // that no gesture was begun.
    const auto before = sound.values;
    const auto p = at(lamp, 15.0f, 15.0f);
    EXPECT_EQ(panel::Model::controlAt(p.x, p.y), panel::findControl("contrabass-lamp"));
    model.press(p.x, p.y);
    model.release(p.x, p.y);
    EXPECT_EQ(sound.values, before);
    EXPECT_TRUE(sound.log.empty());
    // Outside every control, on the cheek: the background.
    EXPECT_EQ(panel::Model::controlAt(10.0f, 200.0f), panel::noControl);
}

TEST(PanelModelTest, ADragIsOneGestureAndStopsAtTheEnds)
{
    TableSound sound(23);
    panel::Model model(sound);
    const auto& volume = control("volume");
    const auto p = at(volume, 110.0f, 46.0f);
    model.press(p.x, p.y);
    // The first two moves go far beyond the right end and must hold at 1. The third goes back past
    // the starting point and must reach 0 within the same press.
    model.drag(p.x + 1000.0f, p.y);
    model.drag(p.x + 2000.0f, p.y - 500.0f);
    EXPECT_EQ(sound.values[params::volume], 1.0f);
    model.drag(p.x - 1000.0f, p.y);
    EXPECT_EQ(sound.values[params::volume], 0.0f);
    model.release(p.x - 1000.0f, p.y);
    // A begin, a value and an end are the least a drag can log. Stopping here also keeps front()
    // and back() from being called on an empty log.
    ASSERT_GE(sound.log.size(), 3u);
    EXPECT_EQ(sound.log.front().kind, 'b');
    EXPECT_EQ(sound.log.back().kind, 'e');
    // A fader ignores vertical movement; a knob takes up as much as right.
    TableSound knobSound(23);
    panel::Model knobModel(knobSound);
    const auto& rate = control("phaserRate");
    const auto k = at(rate, 46.0f, 46.0f);
    // Compared as a share of the travel instead of in the parameter's units, so the test holds
    // even where the scale is not linear.
    const auto start = panel::proportionOf(params::phaserRate, knobSound.values[params::phaserRate]);
    knobModel.press(k.x, k.y);
    // Moving 24 pixels up adds 0.1 of the travel, so the whole range takes 240 pixels.
    knobModel.drag(k.x, k.y - 24.0f);
    knobModel.release(k.x, k.y - 24.0f);
    EXPECT_NEAR(panel::proportionOf(params::phaserRate, knobSound.values[params::phaserRate]), start + 0.1,
                1e-6);
    // A press alone, with no movement, changes nothing a host would notice.
    TableSound still(5);
    panel::Model stillModel(still);
    const auto c = at(control("cutoff"), 38.0f, 38.0f);
    stillModel.press(c.x, c.y);
    stillModel.release(c.x, c.y);
    // Compared exactly, so even a tiny rounding change from turning the value into a position and
    // back would fail.
    EXPECT_EQ(still.values, params::kPresets[5].values);
}

TEST(PanelModelTest, BrassInterlockOnlyOnSwitchingOn)
{
    const auto& trumpet = control("trumpet");
    const auto cap = at(trumpet, 56.0f, 54.0f);
    struct Case
    {
        float trumpetBefore, hornBefore, trumpetAfter, hornAfter;
        std::vector<TableSound::Event> log;
    };
    // The logs fix the order as well as the result: the trumpet's gesture is complete before the
    // horn's begins. In the second case the horn is already off and gets no gesture at all.
    const std::vector<Case> cases{
        {0.0f,
         1.0f,
         1.0f,
         0.0f,
         {{'b', params::trumpet, 0},
          {'v', params::trumpet, 1},
          {'e', params::trumpet, 0},
          {'b', params::horn, 0},
          {'v', params::horn, 0},
          {'e', params::horn, 0}}},
        {0.0f,
         0.0f,
         1.0f,
         0.0f,
         {{'b', params::trumpet, 0}, {'v', params::trumpet, 1}, {'e', params::trumpet, 0}}},
        // Switching trumpet off leaves horn on, as a program may have set both.
        {1.0f,
         1.0f,
         0.0f,
         1.0f,
         {{'b', params::trumpet, 0}, {'v', params::trumpet, 0}, {'e', params::trumpet, 0}}},
    };
    for (const auto& c : cases)
    {
        TableSound sound;
        // Written straight into the table, so the log holds nothing but what the press causes.
        sound.values[params::trumpet] = c.trumpetBefore;
        sound.values[params::horn] = c.hornBefore;
        panel::Model model(sound);
        model.press(cap.x, cap.y);
        // The value changes on the press, so the frame is checked while the button is held. Frame
        // 1 is on, 2 is off but held down, and 0 is off and released. In the third case the
        // trumpet goes from on to 2, and then to 0 on release.
        EXPECT_EQ(model.frameOf(panel::findControl("trumpet")), c.trumpetAfter > 0.5f ? 1 : 2);
        model.release(cap.x, cap.y);
        EXPECT_EQ(sound.values[params::trumpet], c.trumpetAfter);
        EXPECT_EQ(sound.values[params::horn], c.hornAfter);
        EXPECT_EQ(sound.log, c.log);
        EXPECT_EQ(model.frameOf(panel::findControl("trumpet")), c.trumpetAfter > 0.5f ? 1 : 0);
    }
}

TEST(PanelModelTest, StepKeysWrapAndStepOnlyWhenReleasedOverThem)
{
    const auto& next = control("next");
    const auto& previous = control("previous");
    // The two extreme cases are computed in a wider type because adding or subtracting 1 would
    // overflow an int. With 50 programs, INT_MAX + 1 leaves 48. INT_MIN - 1 leaves -49, which the
    // added 50 turns into 1.
    const struct
    {
        int program;
        const panel::Control* key;
        float releaseX;
        int expected;
    } cases[]{
        {49, &next, 18.0f, 0},
        {0, &previous, 18.0f, 49},
        {23, &next, 18.0f, 24},
        {23, &next, 60.0f, 23},
        // A state may hold any program number; stepping still lands in the list.
        {INT_MAX, &next, 18.0f,
         static_cast<int>((static_cast<long long>(INT_MAX) + 1) % params::numPrograms)},
        {INT_MIN, &previous, 18.0f,
         static_cast<int>(
             ((static_cast<long long>(INT_MIN) - 1) % params::numPrograms + params::numPrograms) %
             params::numPrograms)},
    };
    for (const auto& c : cases)
    {
        TableSound sound(0);
        // The number is replaced after construction, so the sound has the values of program 0
        // whatever number it reports.
        sound.current = c.program;
        panel::Model model(sound);
        const auto p = at(*c.key, 18.0f, 18.0f);
        model.press(p.x, p.y);
        EXPECT_EQ(model.frameOf(panel::findControl(c.key->name)), 1);
        // The press is at 18 within the key, so this turns releaseX into editor pixels. For 60 the
        // pointer ends 42 to the right of the press, off the key, and the program must stay at 23.
        model.drag(p.x + c.releaseX - 18.0f, p.y);
        model.release(p.x + c.releaseX - 18.0f, p.y);
        EXPECT_EQ(sound.current, c.expected) << c.program << " " << c.key->name;
        EXPECT_EQ(model.frameOf(panel::findControl(c.key->name)), 0);
    }
}

TEST(PanelModelTest, DoubleClickAndAltClickReturnToTheDefault)
{
    for (const auto& c : panel::controls())
    {
        if (!panel::isSlider(c))
            continue;
        SCOPED_TRACE(c.name);
        const auto parameter = static_cast<params::Index>(c.parameter);
        // The table of controls stores its own copy of the default, and this keeps the two from
        // drifting apart.
        EXPECT_EQ(c.doubleClickValue, params::spec(parameter).defaultValue);
        const auto p = at(c, static_cast<float>(c.bounds.width / 2), static_cast<float>(c.bounds.height / 2));
        for (const bool alt : {false, true})
        {
            TableSound sound;
            const auto& spec = params::spec(parameter);
            // The starting value has to differ from the default, or a reset that did nothing would
            // pass. It is the minimum, unless the default is the minimum, in which case it is the
            // maximum.
            sound.values[static_cast<size_t>(parameter)] =
                spec.defaultValue > spec.minimum ? spec.minimum : spec.maximum;
            panel::Model model(sound);
            if (alt)
            {
                model.press(p.x, p.y, true);
                // The Alt-click is no drag: moving afterwards changes nothing.
                model.drag(p.x + 50.0f, p.y);
            }
            else
            {
                // Sent without a press before it, so the model must begin the gesture by itself.
                // The log checks below show that it is also ended.
                model.doubleClick(p.x, p.y);
            }
            model.release(p.x, p.y);
            EXPECT_NEAR(sound.values[static_cast<size_t>(parameter)], spec.defaultValue,
                        1e-6 * (spec.maximum - spec.minimum));
            EXPECT_EQ(sound.log.front().kind, 'b');
            EXPECT_EQ(sound.log.back().kind, 'e');
        }
    }
    // A double-click on a switch is no more than its two presses.
    TableSound sound(23);
    panel::Model model(sound);
    const auto cap = at(control("cello"), 56.0f, 54.0f);
    model.press(cap.x, cap.y);
    model.release(cap.x, cap.y);
    model.press(cap.x, cap.y);
    model.doubleClick(cap.x, cap.y);
    model.release(cap.x, cap.y);
    // Two presses switch the cello over and back. If the double-click acted too, the switch would
    // end on the other side.
    EXPECT_EQ(sound.values[params::cello], params::kPresets[23].values[params::cello]);
}

TEST(PanelModelTest, WheelMovesKnobsAndFadersByTheirTravel)
{
    EXPECT_FLOAT_EQ(panel::wheelDeltaOfWindows(120), 60.0f / 256.0f);
    EXPECT_FLOAT_EQ(panel::wheelDeltaOfWindows(-120), -60.0f / 256.0f);
    TableSound sound(23);
    panel::Model model(sound);
    const auto& volume = control("volume");
    const auto p = at(volume, 110.0f, 46.0f);
    const auto before = sound.values[params::volume];
    EXPECT_TRUE(model.wheel(p.x, p.y, 0.0f, 1.0f));
    // A delta of 1 moves the fader by 0.15 of its travel. This needs a starting volume of at most
    // 0.85, or the end stop would cut the step short.
    EXPECT_NEAR(sound.values[params::volume], before + 0.15f, 1e-6);
    // Sideways the other way round; reversed turns it back.
    EXPECT_TRUE(model.wheel(p.x, p.y, 1.0f, 0.0f));
    EXPECT_NEAR(sound.values[params::volume], before, 1e-6);
    // A delta of 100 would be 15 times the whole travel, and has to stop at 1.
    EXPECT_TRUE(model.wheel(p.x, p.y, 0.0f, 100.0f));
    EXPECT_EQ(sound.values[params::volume], 1.0f);
    // Not over a slider: nobody takes it.
    const auto cap = at(control("cello"), 56.0f, 54.0f);
    EXPECT_FALSE(model.wheel(cap.x, cap.y, 0.0f, 1.0f));
    // While a button is held the slider takes the wheel and ignores it.
    model.press(cap.x, cap.y);
    // Copied after the press, because the press itself has already switched the cello.
    const auto held = sound.values;
    // The answer true means the wheel was taken, even though no value changes.
    EXPECT_TRUE(model.wheel(p.x, p.y, 0.0f, -1.0f));
    EXPECT_EQ(sound.values, held);
}

TEST(PanelModelTest, FramesFollowValuesAndPresses)
{
    TableSound sound(23);
    panel::Model model(sound);
    // The second argument is the brightness handed in for a lamp, and the other controls here are
    // asked without one.
    const auto frame = [&model](const char* name, float display = 0.0f)
    { return model.frameOf(panel::findControl(name), display); };
    sound.values[params::cutoff] = 40.0f;
    EXPECT_EQ(frame("cutoff"), 0);
    sound.values[params::cutoff] = 20000.0f;
    EXPECT_EQ(frame("cutoff"), panel::knobFrames - 1);
    sound.values[params::volume] = 0.5f;
    EXPECT_EQ(frame("volume"), static_cast<int>(std::lround(0.5 * (panel::faderFrames - 1))));
    sound.values[params::phaser] = 0.0f;
    // With the phaser off the lamp stays dark even at full brightness. Once it is on, the frame
    // runs from 7, which is 0.35 times 20, up to the last one.
    EXPECT_EQ(frame("phaser-lamp", 1.0f), 0);
    sound.values[params::phaser] = 1.0f;
    EXPECT_EQ(frame("phaser-lamp", 0.0f), 7); // 35 % of twenty steps
    EXPECT_EQ(frame("phaser-lamp", 1.0f), panel::lampFrames - 1);
    sound.values[params::cello] = 1.0f;
    // The cello's lamp is fully lit although the brightness passed is 0, so it follows its switch
    // and not that argument.
    EXPECT_EQ(frame("cello-lamp", 0.0f), panel::lampFrames - 1);
    sound.values[params::phaserColor] = 1.0f;
    EXPECT_EQ(frame("phaserColor"), 1);
    sound.current = 5;
    // Frame 0 is kept for numbers outside the list, so program 5 has frame 6, while 50 and -1 both
    // fall back to 0.
    EXPECT_EQ(frame("program"), 6);
    sound.current = params::numPrograms;
    EXPECT_EQ(frame("program"), 0);
    sound.current = -1;
    EXPECT_EQ(frame("program"), 0);
    EXPECT_EQ(model.frameOf(panel::noControl), 0);
    // One past the last index must give frame 0 as well, just like the value that means no
    // control.
    EXPECT_EQ(model.frameOf(panel::numControls), 0);
}

TEST(PanelModelTest, ProgramListTexts)
{
    EXPECT_EQ(panel::programListText(0).substr(0, 3), "01 ");
    // The texts count from 1 with two digits, so program 49 begins with "50 ". The name starts at
    // the fourth character, which is why the loop below cuts off three.
    EXPECT_EQ(panel::programListText(49).substr(0, 3), "50 ");
    EXPECT_EQ(panel::programListText(-1), "");
    EXPECT_EQ(panel::programListText(params::numPrograms), "");
    for (int i = 0; i < params::numPrograms; ++i)
        EXPECT_EQ(panel::programListText(i).substr(3),
                  juce::String(params::kPresets[static_cast<size_t>(i)].name).toUpperCase().toStdString());
    // Choosing outside the list does nothing.
    TableSound sound(3);
    panel::Model model(sound);
    // Read after construction, which has already made one call, so the comparison covers just the
    // two choices below.
    const auto calls = sound.programCalls;
    model.chooseProgram(-1);
    model.chooseProgram(params::numPrograms);
    EXPECT_EQ(sound.programCalls, calls);
    model.chooseProgram(params::numPrograms - 1);
    EXPECT_EQ(sound.current, params::numPrograms - 1);
}
} // namespace
