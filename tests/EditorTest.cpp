/*
 * Drives the plugin editor as a user and a host would, and checks what reaches the processor and
 * the screen. The fixture pairs a processor that counts program changes with an editor that the
 * tests open when their setup is done. Hand-built mouse events go straight to child components,
 * found by stacking index, and timerCallback is called directly, so no real timer is awaited.
 * Later tests hold the editor to the shared panel table, a JSON table of gestures and the panel
 * model. Two tests outside the fixture cover editors under running audio and a painted snapshot.
 */
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "UiTestSupport.h"
#include "ui/PanelModel.h"
#include "ui/SegmentDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

// The message loop's own step; this build has no modal loops, so there is no public way to run the
// loop for a while.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
/** Delivers every message posted so far, as the host's message loop would between events. */
void deliverPendingMessages()
{
    // With true the call returns false on an empty queue instead of waiting, which ends the loop.
    while (juce::detail::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

/** Counts the program changes the editor asks for. */
class CountingProcessor : public QuorvelStringsProcessor
{
public:
    // Counts calls made through the virtual function, as the editor makes them. A test playing the
    // host calls QuorvelStringsProcessor::setCurrentProgram by its qualified name, which goes past
    // this counter.
    void setCurrentProgram(int index) override
    {
        ++programCalls;
        lastProgramCall = index;
        QuorvelStringsProcessor::setCurrentProgram(index);
    }

    int programCalls = 0;
    // Starts at -1 so that "not called yet" differs from a call with program 0.
    int lastProgramCall = -1;
};

/** Records the gestures and value changes the host would see. */
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        events.push_back({'v', index, value});
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back({'b', index, 0.0f});
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back({'e', index, 0.0f});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    struct Event
    {
        // 'b' is a gesture's begin, 'v' a value change and 'e' a gesture's end. The value has a
        // meaning for 'v' alone; the other two store 0.
        char kind;
        int index;
        float value;
    };
    // In order of arrival. Events are appended without a lock, so the log suits changes made on
    // the test's own thread.
    std::vector<Event> events;
};

// Children in stacking order.
constexpr int firstRegisterChild = 7;
// The eight registers fill children 7 to 22 in pairs, switch first and lamp second, so the
// remaining controls start at 23.
constexpr int colourSwitchChild = 23;
constexpr int programBoxChild = 24;
constexpr int prevButtonChild = 25;
constexpr int nextButtonChild = 26;
constexpr int numChildren = 27;
// Positions among the registers, not child indices: trumpet is 4, so its switch is child 7 + 2 x 4
// = 15 and its lamp child 16.
constexpr size_t trumpet = 4, horn = 5, phaser = 7;

// The position is local to the component. It also serves as the press position, with one time for
// both and no drag flagged, so a drag has to be expressed by a sequence of events at different
// points.
juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, now, position, now, clicks, false);
}

// Takes the value in the parameter's own units and converts it, because setValueNotifyingHost
// expects 0 to 1. The id must be one the processor has, since getParameter returns null for
// others.
void setAsHost(QuorvelStringsProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

float plainValue(QuorvelStringsProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

// Puts an arbitrary int into the processor as its program: the current state is saved, the
// "program" attribute of its XML is overwritten, and the result is loaded back. The parameters in
// the state stay as they were.
void restoreStateWithProgram(QuorvelStringsProcessor& processor, int program)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    xml->setAttribute("program", program);
    block.reset();
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

class EditorTest : public testing::Test
{
protected:
    // Left to the tests, so that they can prepare the processor before the constructor reads it.
    // On a second call the new editor is built before the old one is destroyed, so both exist for
    // a moment.
    void open() { editor = std::make_unique<QuorvelStringsEditor>(processor); }

    juce::Component& childAt(int index) { return *editor->getChildComponent(index); }
    // These casts are to references and throw on a mismatch, so a changed stacking order fails the
    // test instead of driving the wrong control.
    juce::ComboBox& box() { return dynamic_cast<juce::ComboBox&>(childAt(programBoxChild)); }
    StepButton& prev() { return dynamic_cast<StepButton&>(childAt(prevButtonChild)); }
    StepButton& next() { return dynamic_cast<StepButton&>(childAt(nextButtonChild)); }
    juce::Slider& slider(int index) { return dynamic_cast<juce::Slider&>(childAt(index)); }
    RedButton& registerButton(size_t index)
    {
        return dynamic_cast<RedButton&>(childAt(firstRegisterChild + 2 * static_cast<int>(index)));
    }
    PanelLed& lamp(size_t index)
    {
        return dynamic_cast<PanelLed&>(childAt(firstRegisterChild + 2 * static_cast<int>(index) + 1));
    }
    // Presses and releases at the same point inside the button, which makes a complete click.
    void click(RedButton& button)
    {
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        button.mouseDown(mouseEventAt(button, centre));
        button.mouseUp(mouseEventAt(button, centre));
    }

    // Must stay declared before the editor: members are destroyed in reverse order, so the editor
    // goes while its processor still exists.
    CountingProcessor processor;
    std::unique_ptr<QuorvelStringsEditor> editor;
};

TEST_F(EditorTest, ProgramBoxListsEveryProgramAndOpensOnTheCurrentOne)
{
    processor.setCurrentProgram(5);
    // Clears the call made by the setup, so that the final check sees the editor's calls alone.
    processor.programCalls = 0;
    open();

    // Item ids are the program number plus one, because a ComboBox uses id 0 for "nothing
    // selected". Program 5 therefore shows as id 6.
    EXPECT_EQ(box().getSelectedId(), 6);
    ASSERT_EQ(box().getNumItems(), 50);
    EXPECT_EQ(box().getItemText(0), "01 SEVENTIES STRINGS");
    EXPECT_EQ(box().getItemText(4), "05 CELLO & VIOLA");
    for (int i = 0; i < box().getNumItems(); ++i)
    {
        const auto text = box().getItemText(i);
        EXPECT_EQ(box().getItemId(i), i + 1);
        EXPECT_TRUE(text.startsWith(juce::String(i + 1).paddedLeft('0', 2) + " ")) << text;
        EXPECT_EQ(text, text.toUpperCase());
        // The number and its space take three characters, so a longer text proves that a name
        // follows.
        EXPECT_GT(text.length(), 3);
    }
    EXPECT_TRUE(box().getItemText(49).startsWith("50 "));
    EXPECT_EQ(processor.programCalls, 0) << "opening the editor must not change the program";
}

TEST_F(EditorTest, PickingAnItemSetsThatProgramOnce)
{
    open();
    // Synchronous notification runs the box's callback before this returns, so the count can be
    // checked without a message loop. Id 12 stands for program 11.
    box().setSelectedId(12, juce::sendNotificationSync);
    EXPECT_EQ(processor.programCalls, 1);
    EXPECT_EQ(processor.lastProgramCall, 11);
    EXPECT_EQ(processor.getCurrentProgram(), 11);
}

TEST_F(EditorTest, HostProgramChangeMovesTheBoxWithinOneTick)
{
    open();
    // The qualified call leaves the counter alone and plays a change that did not come from the
    // editor.
    processor.QuorvelStringsProcessor::setCurrentProgram(20);
    processor.programCalls = 0;
    // The box still shows program 0 here: it catches up in the tick, which compares it with the
    // processor.
    EXPECT_EQ(box().getSelectedId(), 1);
    editor->timerCallback();
    EXPECT_EQ(box().getSelectedId(), 21);
    EXPECT_EQ(processor.programCalls, 0);
}

// One press of a step key: the program before it, which may lie outside the list, the direction,
// and the program expected after it.
struct StepCase
{
    int start;
    bool forward;
    int expected;
};

class ProgramStepping : public EditorTest, public testing::WithParamInterface<StepCase>
{
};

TEST_P(ProgramStepping, LandsOnTheNeighbourWithWrapAround)
{
    const auto& c = GetParam();
    restoreStateWithProgram(processor, c.start);
    ASSERT_EQ(processor.getCurrentProgram(), c.start);
    open();
    const bool listed = c.start >= 0 && c.start < 50;
    // A start outside 0 to 49, such as 50 or -200, has no item, so the box opens with nothing
    // selected.
    EXPECT_EQ(box().getSelectedId(), listed ? c.start + 1 : 0);
    editor->timerCallback();

    processor.programCalls = 0;
    (c.forward ? next() : prev()).onClick();
    // Exactly one call: moving the box to the new program must not come back as a second program
    // change.
    EXPECT_EQ(processor.programCalls, 1);
    // The expected values match a start wrapped into 0 to 49 before the step. INT_MAX leaves 47
    // when divided by 50, giving 48 forward and 46 back; -200 leaves 0, giving 1 and 49. Adding
    // one to INT_MAX before wrapping would overflow.
    EXPECT_EQ(processor.getCurrentProgram(), c.expected);
    // No tick runs between the press and this check, so the step key itself has to move the box.
    EXPECT_EQ(box().getSelectedId(), c.expected + 1);
}

// A restored state may hold any int as its program: the step keys still land on a valid program.
INSTANTIATE_TEST_SUITE_P(Steps, ProgramStepping,
                         testing::Values(StepCase{0, false, 49}, StepCase{49, true, 0},
                                         StepCase{10, true, 11}, StepCase{10, false, 9},
                                         StepCase{-200, true, 1}, StepCase{-200, false, 49},
                                         StepCase{INT_MAX, true, 48}, StepCase{INT_MAX, false, 46},
                                         StepCase{50, true, 1}));

// A program number outside the list selects no item, and the display shows "--" for an empty box:
// no number, however large, is wrapped or offset into another program's item.
TEST_F(EditorTest, OutOfRangeProgramSelectsNothingAndShowsDashes)
{
    struct Case
    {
        int program;
        int expectedId;
    };
    // -1 and 50 lie just outside the list, 0 and 49 just inside. INT_MAX is the hard one, because
    // the usual id of program plus one does not fit in an int.
    const Case cases[] = {{-1, 0}, {50, 0}, {99, 0}, {-200, 0}, {INT_MAX, 0}, {INT_MIN, 0}, {0, 1}, {49, 50}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        restoreStateWithProgram(processor, c.program);
        ASSERT_EQ(processor.getCurrentProgram(), c.program);
        open();
        EXPECT_EQ(box().getSelectedId(), c.expectedId);
        editor->timerCallback();
        EXPECT_EQ(box().getSelectedId(), c.expectedId) << "the tick must agree with the constructor";
        const auto shown = SegmentDisplay::displayText(box().getText());
        // Compares two conditions: the dashes must appear when nothing is selected, and must not
        // appear when a program is.
        EXPECT_EQ(shown == "--", c.expectedId == 0) << shown;
        EXPECT_EQ(processor.getCurrentProgram(), c.program) << "showing a program never selects one";
    }

    // A program selected while the box shows nothing brings its item back within one tick.
    restoreStateWithProgram(processor, 99);
    open();
    processor.QuorvelStringsProcessor::setCurrentProgram(7);
    editor->timerCallback();
    EXPECT_EQ(box().getSelectedId(), 8);
}

struct BrassCase
{
    // Register positions for registerButton; the two ids below name the parameters of the same
    // registers.
    size_t clicked, other;
    const char* clickedID;
    const char* otherID;
};

class BrassInterlock : public EditorTest, public testing::WithParamInterface<BrassCase>
{
};

TEST_P(BrassInterlock, SwitchingOneOnSwitchesTheOtherOffAsOneGesture)
{
    const auto& c = GetParam();
    open();
    setAsHost(processor, c.otherID, 1.0f);
    // Confirms the starting point without a tick. If the other switch were already off, the checks
    // below would prove nothing about the interlock.
    ASSERT_TRUE(registerButton(c.other).on);

    HostLog log;
    // Attached after the setup, so that the host's own change is not recorded, and removed right
    // after the click because the processor keeps a plain pointer to the log.
    processor.addListener(&log);
    click(registerButton(c.clicked));
    processor.removeListener(&log);

    EXPECT_EQ(plainValue(processor, c.clickedID), 1.0f);
    EXPECT_EQ(plainValue(processor, c.otherID), 0.0f);
    EXPECT_FALSE(registerButton(c.other).on);

    const auto otherIndex = processor.apvts.getParameter(c.otherID)->getParameterIndex();
    std::vector<char> otherEvents;
    for (const auto& event : log.events)
        if (event.index == otherIndex)
            otherEvents.push_back(event.kind);
    // The host must see the switch-off as one complete gesture. A value without its begin and end,
    // or a repeated value, would make the list differ.
    EXPECT_EQ(otherEvents, (std::vector<char>{'b', 'v', 'e'}));

    // Switching it off again leaves the other one alone.
    setAsHost(processor, c.otherID, 1.0f);
    // Both registers are on at this point, since a change from the host is not interlocked. The
    // click therefore switches the clicked one off, which must not touch the other.
    click(registerButton(c.clicked));
    EXPECT_EQ(plainValue(processor, c.clickedID), 0.0f);
    EXPECT_EQ(plainValue(processor, c.otherID), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(BothWays, BrassInterlock,
                         testing::Values(BrassCase{trumpet, horn, "trumpet", "horn"},
                                         BrassCase{horn, trumpet, "horn", "trumpet"}));

TEST_F(EditorTest, ProgramOrStateWithBothBrassRegistersKeepsBoth)
{
    open();
    // A state turns both on, as a program or the host could.
    setAsHost(processor, "trumpet", 1.0f);
    setAsHost(processor, "horn", 1.0f);
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    // Both go off after the save, so the checks below can pass only if the restore switches them
    // on again.
    setAsHost(processor, "trumpet", 0.0f);
    setAsHost(processor, "horn", 0.0f);
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // The lamps take their levels in the tick, so it has to run before they are checked.
    editor->timerCallback();

    EXPECT_EQ(plainValue(processor, "trumpet"), 1.0f);
    EXPECT_EQ(plainValue(processor, "horn"), 1.0f);
    EXPECT_TRUE(registerButton(trumpet).on);
    EXPECT_TRUE(registerButton(horn).on);
    EXPECT_EQ(lamp(trumpet).level, 1.0f);
    EXPECT_EQ(lamp(horn).level, 1.0f);
}

// The phaser's switch, the sweep value the processor publishes, and the lamp level that should
// result.
struct LampCase
{
    bool phaserOn;
    float display;
    float expected;
};

class PhaserLamp : public EditorTest, public testing::WithParamInterface<LampCase>
{
};

TEST_P(PhaserLamp, FollowsTheSweepOnlyWhileOn)
{
    const auto& c = GetParam();
    open();
    setAsHost(processor, "phaser", c.phaserOn ? 1.0f : 0.0f);
    // Stored by hand; no audio runs in this test, so nothing else writes the value before the tick
    // reads it.
    processor.phaserDisplay.store(c.display);
    editor->timerCallback();
    // While the phaser is on, the level is 0.35 + 0.65 x display, so a sweep of 0.5 gives 0.675
    // and the lamp stays partly lit at 0. While it is off the level is 0, even with a sweep of
    // 0.8.
    EXPECT_FLOAT_EQ(lamp(phaser).level, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, PhaserLamp,
                         testing::Values(LampCase{false, 0.0f, 0.0f}, LampCase{false, 0.8f, 0.0f},
                                         LampCase{true, 0.0f, 0.35f}, LampCase{true, 1.0f, 1.0f},
                                         LampCase{true, 0.5f, 0.675f}));

TEST_F(EditorTest, LampIgnoresChangesOfOneHundredthOrLess)
{
    open();
    setAsHost(processor, "phaser", 1.0f);
    processor.phaserDisplay.store(0.0f);
    editor->timerCallback();
    // The starting level for the two small steps below; if it were wrong, their distances would
    // mean nothing.
    ASSERT_FLOAT_EQ(lamp(phaser).level, 0.35f);

    // 0.35 + 0.65 x 0.015 is 0.00975 away: the lamp keeps its level (and is not repainted).
    processor.phaserDisplay.store(0.015f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ(lamp(phaser).level, 0.35f);

    // 0.016 is 0.0104 away: now it follows.
    processor.phaserDisplay.store(0.016f);
    editor->timerCallback();
    // The distance is measured from the level last shown, not from the last sweep value, so small
    // steps add up. Going from 0.015 to 0.016 moves the target by just 0.00065, yet the lamp
    // follows because 0.3604 is more than 0.01 from the held 0.35.
    EXPECT_FLOAT_EQ(lamp(phaser).level, 0.35f + 0.65f * 0.016f);

    // The other lamps simply follow their switches.
    setAsHost(processor, "cello", 1.0f);
    setAsHost(processor, "viola", 0.0f);
    editor->timerCallback();
    // Registers 1 and 2 are the cello and the viola.
    EXPECT_EQ(lamp(1).level, 1.0f);
    EXPECT_EQ(lamp(2).level, 0.0f);
}

struct DoubleClickCase
{
    int child;
    const char* id;
    // In the parameter's own units, and different from the value expected afterwards, so that a
    // double click without effect is noticed.
    float before;
    float after; // NaN: the parameter's default
};

TEST_F(EditorTest, DoubleClickSetsCutoffOpenAndResonanceOff)
{
    open();
    // NaN marks "use the default", since an ordinary number could be a real target. It has to be
    // tested with isnan, because NaN does not equal even itself.
    const auto byDefault = std::numeric_limits<float>::quiet_NaN();
    // The other knobs and the faders keep the attachment's own return to the default.
    const DoubleClickCase cases[]{
        {0, "cutoff", 1000.0f, 20000.0f},   {1, "resonance", 0.6f, 0.0f},
        {2, "phaserRate", 3.0f, byDefault}, {3, "bassVolume", 0.3f, byDefault},
        {6, "volume", 0.4f, byDefault},
    };
    for (const auto& c : cases)
    {
        auto* parameter = processor.apvts.getParameter(c.id);
        // The default is stored as 0 to 1 and converted to the parameter's units, so that it can
        // be compared with plainValue.
        const auto expected =
            std::isnan(c.after) ? parameter->convertFrom0to1(parameter->getDefaultValue()) : c.after;
        setAsHost(processor, c.id, c.before);
        auto& s = slider(c.child);
        s.mouseDoubleClick(mouseEventAt(s, s.getLocalBounds().getCentre().toFloat(), 2));
        EXPECT_FLOAT_EQ(plainValue(processor, c.id), expected) << c.id;
    }

    // A single click with Alt held does the same.
    setAsHost(processor, "cutoff", 800.0f);
    auto& cutoff = slider(0);
    const auto centre = cutoff.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // Built by hand because mouseEventAt sets no modifier other than the left button.
    const juce::MouseEvent altClick(
        juce::Desktop::getInstance().getMainMouseSource(), centre,
        juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, &cutoff, &cutoff, now, centre, now, 1, false);
    cutoff.mouseDown(altClick);
    cutoff.mouseUp(altClick);
    EXPECT_FLOAT_EQ(plainValue(processor, "cutoff"), 20000.0f);
}

TEST_F(EditorTest, ClickOnAFaderTrackDoesNotMoveIt)
{
    open();
    // Children 3 to 6 are the four faders.
    for (int child = 3; child <= 6; ++child)
    {
        auto& fader = slider(child);
        // Puts the cap at the left end, so that the press further on lands on bare track.
        fader.setValue(fader.getMinimum(), juce::sendNotificationSync);
        const auto before = fader.getValue();
        // Far right on the track, away from the cap at the left end.
        const juce::Point<float> onTrack(static_cast<float>(fader.getWidth()) - 20.0f,
                                         static_cast<float>(fader.getHeight()) * 0.5f);
        // On a fader 220 wide the press is at x = 200. A slider that jumps to the pointer would go
        // almost to its maximum, so an unchanged value shows that the press was ignored.
        fader.mouseDown(mouseEventAt(fader, onTrack));
        fader.mouseUp(mouseEventAt(fader, onTrack));
        EXPECT_EQ(fader.getValue(), before) << child;
    }
}

juce::Rectangle<int> at(int x, int y, int w, int h)
{
    return {x, y, w, h};
}

TEST_F(EditorTest, ChildrenSitAtTheirPanelPlacesShiftedPastTheCheek)
{
    open();
    // Editor coordinates: panel x + 38.
    std::vector<juce::Rectangle<int>> expected{
        at(56, 156, 76, 76),   at(138, 156, 76, 76),  at(1042, 146, 92, 92), at(86, 282, 220, 92),
        at(348, 282, 220, 92), at(668, 282, 220, 92), at(930, 282, 220, 92),
    };
    // Centres of the eight registers in panel coordinates. The switch is 112 wide, so its left
    // edge is cx + 38 - 56 = cx - 18: the first, at 222, starts at 204. Switch and lamp are added
    // in turn, matching the stacking order.
    for (const auto cx : {222, 304, 400, 482, 564, 646, 752, 852})
    {
        expected.push_back(at(cx - 18, 144, 112, 108));
        expected.push_back(at(cx + 21, 137, 30, 30));
    }
    for (const auto bounds :
         {at(967, 177, 22, 42), at(116, 38, 248, 42), at(74, 41, 36, 36), at(370, 41, 36, 36)})
        expected.push_back(bounds);

    EXPECT_EQ(editor->getWidth(), 1236);
    EXPECT_EQ(editor->getHeight(), 470);
    // Stops the test on a wrong count, because the loop below indexes both the children and the
    // expected list up to numChildren.
    ASSERT_EQ(editor->getNumChildComponents(), numChildren);
    // The second pass runs after another resized(), which must give the same places again and not
    // shift them further.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < numChildren; ++i)
            EXPECT_EQ(childAt(i).getBounds(), expected[static_cast<size_t>(i)])
                << "child " << i << ", pass " << pass;
        editor->resized();
    }
    EXPECT_NE(dynamic_cast<MiniSlide*>(&childAt(colourSwitchChild)), nullptr);
}

TEST(EditorLifecycle, EditorsComeAndGoWhileAudioRuns)
{
    QuorvelStringsProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    setAsHost(processor, "phaser", 1.0f);

    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            int block = 0;
            while (running.load())
            {
                midi.clear();
                // Starts one note per block, from 48 up to 71 and round again. The note released
                // below was started twelve blocks earlier: 48 begins in block 0 and ends in block
                // 12, so the synth always has about a dozen notes to render once it is under way.
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + block % 24, 0.8f), 0);
                midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (block + 12) % 24), 100);
                processor.processBlock(buffer, midi);
                ++block;
            }
        });

    for (int round = 0; round < 12; ++round)
    {
        auto editor = std::make_unique<QuorvelStringsEditor>(processor);
        // Host automation from another thread reaches the controls asynchronously.
        const auto cutoff = 500.0f + 1000.0f * static_cast<float>(round);
        std::thread host([&] { setAsHost(processor, "cutoff", cutoff); });
        // Joining at once means the change has been made, though from a thread other than this
        // one, before the tick and the delivery below.
        host.join();
        editor->timerCallback();
        // Without this the slider could still show its old value, because a change from another
        // thread reaches it through a posted message.
        deliverPendingMessages();
        EXPECT_NEAR(dynamic_cast<juce::Slider&>(*editor->getChildComponent(0)).getValue(), cutoff, 1.0);
        // Rounds 0, 3, 6 and 9 also change the program while audio runs. This comes after the
        // cutoff check because a new program may bring a cutoff of its own.
        if (round % 3 == 0)
            dynamic_cast<StepButton&>(*editor->getChildComponent(nextButtonChild)).onClick();

        // A change posted just before the editor goes must find nothing to call afterwards.
        std::thread lateHost([&]
                             { setAsHost(processor, "resonance", 0.1f * static_cast<float>(round % 5)); });
        lateHost.join();
        // Destroys the editor while the message for the resonance change may still be queued.
        // Delivering messages before this line would remove the case being tested.
        editor.reset();
        deliverPendingMessages();
    }

    // The audio thread uses the processor by reference, so it has to be stopped and joined before
    // the processor goes out of scope.
    running.store(false);
    audio.join();
    EXPECT_TRUE(std::isfinite(processor.phaserDisplay.load()));
}

TEST(EditorSnapshot, PaintsTheBackgroundPixelForPixelAtScaleTwo)
{
    QuorvelStringsProcessor processor;
    processor.setCurrentProgram(1); // phased strings: the phaser lamp glows too
    processor.phaserDisplay.store(0.6f);
    QuorvelStringsEditor editor(processor);
    editor.timerCallback(); // the lamps light on the first tick
    // The editor measures 1236 by 470, so at scale two the image is 2472 by 940 pixels.
    const auto snapshot = editor.createComponentSnapshot(editor.getLocalBounds(), true, 2.0f);
    ASSERT_EQ(snapshot.getWidth(), 2472);
    ASSERT_EQ(snapshot.getHeight(), 940);

    const juce::File dir(QS_TEST_OUTPUT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile("editor.png");
    // FileOutputStream appends to an existing file, so a picture from an earlier run has to go
    // first.
    file.deleteFile();
    {
        // The inner scope closes the stream, which writes out its buffer before the size is read.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE(png.writeImageToStream(snapshot, out));
    }
    EXPECT_GT(file.getSize(), 0);

    // Where no control lies (the logo and the panel's lower edge), the snapshot is the background.
    const auto& background = editor.getBackground();
    // Both areas are in pixels of the doubled image: the first starts at 575, 30 in editor
    // coordinates. The comparison is exact, and the assertion stops at the first differing pixel
    // instead of reporting thousands.
    for (const auto& area :
         {juce::Rectangle<int>(1150, 60, 400, 110), juce::Rectangle<int>(100, 880, 2200, 40)})
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ASSERT_EQ(snapshot.getPixelAt(x, y).getARGB(), background.getPixelAt(x, y).getARGB())
                    << x << ", " << y;
}

// The web page's browser test makes the same gestures with the pointer and expects the same values:
// the table is read by both, so the page is held to what this editor does.
TEST_F(EditorTest, WebPageGestures)
{
    const auto table = juce::JSON::parse(juce::File(QS_SOURCE_DIR "/tests/web/gestures.json"));
    const auto* gestures = table["gestures"].getArray();
    // A missing or malformed file parses to a value that holds no array, so it ends here as a null
    // pointer.
    ASSERT_NE(gestures, nullptr);
    // An empty list would skip the loop and let the test pass without checking a gesture.
    ASSERT_FALSE(gestures->isEmpty());
    const auto point = [](const juce::var& pair)
    { return juce::Point<float>(static_cast<float>(pair[0]), static_cast<float>(pair[1])); };

    for (const auto& g : *gestures)
    {
        const auto control = g["control"].toString();
        const auto gesture = g["gesture"].toString();
        SCOPED_TRACE((gesture + " on " + control).toStdString());
        // The old editor goes before the program changes, so each gesture starts on a new editor
        // that reads the program in its constructor. Nothing carries over from the row before
        // except what the program leaves unset.
        editor.reset();
        processor.setCurrentProgram(static_cast<int>(g["program"]));
        open();
        // In a window, where the step keys can tell a release inside them from one outside.
        const uitest::WindowlessHost window(*editor, editor->getWidth(), editor->getHeight());

        // The child of the control the panel's table names so.
        const auto index = panel::findControl(control.toStdString());
        // An unknown name gives noControl, which must not be used as a child index.
        ASSERT_NE(index, panel::noControl);
        juce::Component* target = &childAt(index);

        if (gesture == "drag")
        {
            // The table's points are local to the control, since they are handed to the child
            // unchanged.
            target->mouseDown(mouseEventAt(*target, point(g["at"])));
            // The whole distance is covered by one drag event, with no points in between.
            target->mouseDrag(mouseEventAt(*target, point(g["to"])));
            target->mouseUp(mouseEventAt(*target, point(g["to"])));
        }
        else if (gesture == "doubleClick")
        {
            const auto at = point(g["at"]);
            // An ordinary click comes first, so a press that changes the value by itself would
            // show in the result.
            target->mouseDown(mouseEventAt(*target, at));
            target->mouseUp(mouseEventAt(*target, at));
            target->mouseDoubleClick(mouseEventAt(*target, at, 2));
        }
        else if (gesture == "click")
        {
            target->mouseDown(mouseEventAt(*target, point(g["at"])));
            target->mouseUp(mouseEventAt(*target, point(g["at"])));
        }
        else if (gesture == "altClick")
        {
            const auto p = point(g["at"]);
            const auto now = juce::Time::getCurrentTime();
            const juce::MouseEvent altClick(
                juce::Desktop::getInstance().getMainMouseSource(), p,
                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier),
                0.0f, 0.0f, 0.0f, 0.0f, 0.0f, target, target, now, p, now, 1, false);
            target->mouseDown(altClick);
            target->mouseUp(altClick);
        }
        else if (gesture == "wheel")
        {
            // In notches of a Windows wheel, away from the user positive.
            const auto p = point(g["at"]);
            juce::MouseWheelDetails wheel{};
            // 120 is the Windows unit for one wheel notch. The horizontal amount changes sign on
            // its way into deltaX, while the vertical one keeps it.
            wheel.deltaX = -panel::wheelDeltaOfWindows(static_cast<int>(g["notches"][0]) * 120);
            wheel.deltaY = panel::wheelDeltaOfWindows(static_cast<int>(g["notches"][1]) * 120);
            const auto now = juce::Time::getCurrentTime();
            // No button is held and the click count is 0, as fits a wheel event.
            target->mouseWheelMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p,
                                                    juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                    target, target, now, p, now, 0, false),
                                   wheel);
        }
        else if (gesture == "pick")
        {
            // The box's pop-up list needs a window; picking an item is what choosing from it does.
            box().setSelectedId(static_cast<int>(g["item"]), juce::sendNotificationSync);
        }
        else
        {
            // A gesture name this chain does not handle fails here; otherwise its row would be
            // checked without anything having been done.
            FAIL() << "no such gesture";
        }

        const auto* expected = g["expect"].getDynamicObject();
        ASSERT_NE(expected, nullptr);
        // Only the names listed in the row are compared, so a side effect on another parameter
        // goes unseen unless the table mentions it.
        for (const auto& [name, value] : expected->getProperties())
        {
            if (name.toString() == "program")
            {
                // The program is not a parameter, so it has no entry in params and is read from
                // the processor.
                EXPECT_EQ(processor.getCurrentProgram(), static_cast<int>(value));
                continue;
            }
            const auto id = name.toString();
            const auto& spec = params::spec(static_cast<params::Index>(params::indexOf(id.toStdString())));
            // The tolerance is a hundred-thousandth of the parameter's range, so wide and narrow
            // ranges are held to the same relative precision: a range of 0 to 1 allows 0.00001.
            // The message prints nine decimals to make such small differences visible.
            EXPECT_NEAR(plainValue(processor, id.toRawUTF8()), static_cast<double>(value),
                        1e-5 * (spec.maximum - spec.minimum))
                << id << " is " << juce::String(plainValue(processor, id.toRawUTF8()), 9);
        }
    }
}

// The editor is built from the panel's table: one child per control, in its order, at its bounds,
// of the kind it names, bound to its parameter; the other faces take the same table.
TEST_F(EditorTest, ChildrenAreThePanelTable)
{
    open();
    const auto& table = panel::controls();
    // Has to hold before the loop, which uses a table index as a child index.
    ASSERT_EQ(editor->getNumChildComponents(), static_cast<int>(table.size()));
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& c = table[i];
        SCOPED_TRACE(c.name);
        auto& child = childAt(static_cast<int>(i));
        EXPECT_EQ(child.getBounds(),
                  juce::Rectangle<int>(c.bounds.x, c.bounds.y, c.bounds.width, c.bounds.height));
        switch (c.kind)
        {
        case panel::Kind::knob:
        case panel::Kind::fader:
        {
            auto* s = dynamic_cast<juce::Slider*>(&child);
            ASSERT_NE(s, nullptr);
            // Knob and fader are both juce::Slider, so the rotary style is what tells them apart.
            EXPECT_EQ(s->isRotary(), c.kind == panel::Kind::knob);
            EXPECT_EQ(s->getMouseDragSensitivity(), c.dragPixels);
            EXPECT_TRUE(s->isDoubleClickReturnEnabled());
            EXPECT_DOUBLE_EQ(s->getDoubleClickReturnValue(), c.doubleClickValue);
            EXPECT_DOUBLE_EQ(s->getMinimum(), params::specs[static_cast<size_t>(c.parameter)].minimum);
            EXPECT_DOUBLE_EQ(s->getMaximum(), params::specs[static_cast<size_t>(c.parameter)].maximum);
            break;
        }
        case panel::Kind::registerSwitch:
        {
            auto* button = dynamic_cast<RedButton*>(&child);
            ASSERT_NE(button, nullptr);
            // The switch takes exactly the presses the table gives it.
            for (int y = 0; y < button->getHeight(); ++y)
                for (int x = 0; x < button->getWidth(); ++x)
                    ASSERT_EQ(button->hitTest(x, y), x >= c.hitArea.x && x < c.hitArea.right() &&
                                                         y >= c.hitArea.y && y < c.hitArea.bottom())
                        << x << ", " << y;
            break;
        }
        case panel::Kind::lamp:
            EXPECT_NE(dynamic_cast<PanelLed*>(&child), nullptr);
            break;
        case panel::Kind::slideSwitch:
            EXPECT_NE(dynamic_cast<MiniSlide*>(&child), nullptr);
            break;
        case panel::Kind::programBox:
        {
            auto* b = dynamic_cast<juce::ComboBox*>(&child);
            ASSERT_NE(b, nullptr);
            // The constant is one more than the number of items: the box's 50 programs go with 51
            // frames.
            EXPECT_EQ(b->getNumItems(), panel::programBoxFrames - 1);
            break;
        }
        case panel::Kind::stepButton:
        {
            auto* step = dynamic_cast<StepButton*>(&child);
            ASSERT_NE(step, nullptr);
            // The sign of the table's step gives the key's direction; a positive one must be the
            // key for the next program.
            EXPECT_EQ(step->next, c.step > 0);
            break;
        }
        }
    }
}

/** The processor's parameters as the panel model reads and sets them, for comparing the two. */
class ProcessorValues final : public panel::Sound
{
public:
    explicit ProcessorValues(QuorvelStringsProcessor& p) : processor(p) {}
    float value(params::Index parameter) const override
    {
        return plainValue(processor, params::spec(parameter).id);
    }
    int program() const override { return processor.getCurrentProgram(); }
    // Gestures are ignored here and in endGesture, because the comparison looks at the resulting
    // values alone.
    void beginGesture(params::Index) override {}
    // Takes the value in the parameter's own units, like value() returns it; setAsHost does the
    // conversion to 0 to 1.
    void setValue(params::Index parameter, float value) override
    {
        setAsHost(processor, params::spec(parameter).id, value);
    }
    void endGesture(params::Index) override {}
    void setProgram(int program) override { processor.setCurrentProgram(program); }

private:
    // Not owned: the processor has to outlive this object and the model that uses it.
    QuorvelStringsProcessor& processor;
};

// Drags beyond the ends and back, diagonal drags and wheel turns on every knob and fader, from
// values across the range: the model lands where the editor's sliders land.
TEST_F(EditorTest, PanelModelMovesKnobsAndFadersAsTheEditorDoes)
{
    // The model works on a processor of its own. If both sides shared one, the second gesture
    // would start from the result of the first and the comparison would mean nothing.
    QuorvelStringsProcessor other;
    ProcessorValues sound(other);
    panel::Model model(sound);
    open();
    const struct
    {
        // Pixels from the press point. The 400-pixel drags are longer than the controls, so they
        // push values against the ends of the range.
        float dx, dy;
    } drags[]{{1.0f, 0.0f},     {-7.0f, 3.0f},  {37.0f, -21.0f},
              {-120.0f, -5.0f}, {400.0f, 0.0f}, {-400.0f, 300.0f}};
    const float wheels[]{60.0f / 256.0f, -60.0f / 256.0f, 50.0f / 256.0f, 3.0f};
    const float starts[]{0.0f, 0.13f, 0.5f, 0.87f, 1.0f};
    // Counted up across the whole test, so that no two wheel events carry the same time.
    juce::int64 wheelTime = juce::Time::currentTimeMillis();
    const auto& table = panel::controls();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& c = table[i];
        // Lamps, switches, the program box and the step keys have no value to drag, so they are
        // passed over.
        if (!panel::isSlider(c))
            continue;
        auto& s = slider(static_cast<int>(i));
        const auto* id = params::specs[static_cast<size_t>(c.parameter)].id;
        const auto parameter = static_cast<params::Index>(c.parameter);
        const juce::Point<float> local(static_cast<float>(c.bounds.width) * 0.5f,
                                       static_cast<float>(c.bounds.height) * 0.5f);
        // The same point for the model, which takes positions on the whole editor where the slider
        // takes local ones. For the cutoff knob at 56, 156 with a size of 76, local 38, 38 becomes
        // 94, 194.
        const juce::Point<float> onPanel(static_cast<float>(c.bounds.x) + local.x,
                                         static_cast<float>(c.bounds.y) + local.y);
        for (const auto start : starts)
        {
            // Turns a fraction of the control's travel into the parameter's own units, so both
            // processors can be given the same start.
            const auto startValue = static_cast<float>(panel::valueAt(parameter, start));
            for (const auto& d : drags)
            {
                SCOPED_TRACE(juce::String(id) + " from " + juce::String(start) + " by " + juce::String(d.dx) +
                             ", " + juce::String(d.dy));
                // Both sides are set back before each gesture, so that a difference cannot build
                // up from one case to the next.
                setAsHost(processor, id, startValue);
                setAsHost(other, id, startValue);
                const auto to = local + juce::Point<float>(d.dx, d.dy);
                s.mouseDown(mouseEventAt(s, local));
                s.mouseDrag(mouseEventAt(s, to));
                s.mouseUp(mouseEventAt(s, to));
                // Repeats the slider's press, drag and release with the same offsets, so both
                // sides see the same movement in one jump.
                model.press(onPanel.x, onPanel.y);
                model.drag(onPanel.x + d.dx, onPanel.y + d.dy);
                model.release(onPanel.x + d.dx, onPanel.y + d.dy);
                EXPECT_FLOAT_EQ(plainValue(other, id), plainValue(processor, id));
            }
            for (const auto w : wheels)
            {
                SCOPED_TRACE(juce::String(id) + " from " + juce::String(start) + " wheel " + juce::String(w));
                setAsHost(processor, id, startValue);
                setAsHost(other, id, startValue);
                juce::MouseWheelDetails wheel{};
                wheel.deltaY = w;
                // No button held, and a time of its own: the slider drops a second wheel event of
                // the same time as a duplicate.
                const juce::Time time(++wheelTime);
                s.mouseWheelMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), local,
                                                  juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &s, &s,
                                                  time, local, time, 0, false),
                                 wheel);
                model.wheel(onPanel.x, onPanel.y, 0.0f, w);
                EXPECT_FLOAT_EQ(plainValue(other, id), plainValue(processor, id));
            }
        }
    }
}
} // namespace
