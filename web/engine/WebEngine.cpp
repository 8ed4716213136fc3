// The engine as the page's audio worklet runs it: a handful of C functions over one instrument
// whose buffers are all sized at start-up, so that playing allocates nothing. The worklet reads and
// writes the parameter values, the event queue and the output through views of the module's memory.
// The page's own instance of the module reads and writes state files and tuning files with the
// plug-ins' code, hands the worklet the tuning's twelve frequencies, and answers the panel's mouse
// with the panel model the editor and the Windows view share.

#include "engine/Engine.h"
#include "params/FactoryPrograms.h"
#include "state/StateCheck.h"
#include "state/StateDocument.h"
#include "tuning/Tuning.h"
#include "ui/PanelModel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
/** The render quantum of Web Audio; the worklet never asks for more. */
constexpr int maxBlock = 128;
/** Events the worklet may queue for one block; it keeps any more for the blocks after. */
constexpr int maxEvents = 256;

struct QueuedEvent
{
    std::int32_t samplePosition;
    std::uint8_t bytes[4];
};

struct Instrument
{
    qs::Engine engine;
    qs::ParameterValues parameters{};
    std::array<QueuedEvent, maxEvents> queue{};
    std::array<qs::MidiEvent, maxEvents> events{};
    std::array<float, maxBlock> left{};
    std::array<float, maxBlock> right{};
    qs::TopOctave tuning = qs::ToneGenerator::dividerTable();
};

Instrument* instrument = nullptr;

/** The sound as the page keeps it for state files: the document (which keeps a restored state's
    order and unknown children for the next export) and the tuning. Made on first use: the
    worklet's instance never needs it. */
struct Page
{
    /** A state file's bytes on their way in. */
    std::array<unsigned char, state::maxStateBytes> bytes{};
    /** A tuning file's name and text on their way in; one byte more than a file may have, so that
        the tuning module refuses an outsized one by its own check. */
    std::array<char, 4096> fileName{};
    std::array<char, tuning::Limits::maxFileBytes + 1> fileText{};
    state::Document document;
    state::Values values{};
    int program = 0;
    std::vector<unsigned char> saved;
    tuning::Tuning tuning = tuning::dividerTuning();
    /** Why the last state file or tuning file was refused, and why the last state's tuning is not
        played. */
    std::string refusal;
    std::string stateTuningProblem;
};

Page* page = nullptr;

Page& thePage()
{
    if (page == nullptr)
        page = new Page;
    return *page;
}

/** Takes a tuning that was read, or keeps the reason it was refused. */
const char* take(tuning::Reading reading)
{
    auto& in = thePage();
    in.refusal = reading.tuning ? std::string() : reading.problem;
    if (reading.tuning)
        in.tuning = std::move(*reading.tuning);
    return in.refusal.c_str();
}

tuning::File fileIn(int nameLength, int textLength)
{
    auto& in = thePage();
    const auto clamp = [](int length, std::size_t capacity)
    { return std::min(static_cast<std::size_t>(length < 0 ? 0 : length), capacity); };
    return {std::string_view(in.fileName.data(), clamp(nameLength, in.fileName.size())),
            std::string_view(in.fileText.data(), clamp(textLength, in.fileText.size()))};
}

/** The sound as the page's panel sees it: the page writes its values and program here before each
    gesture and reads back what the gesture changed. */
class PanelSound final : public panel::Sound
{
public:
    float value(params::Index parameter) const override
    {
        return values[static_cast<std::size_t>(parameter)];
    }
    int program() const override { return current; }
    // The page tells the worklet each value as it changes; hosts' gestures mean nothing here.
    void beginGesture(params::Index) override {}
    void setValue(params::Index parameter, float value) override
    {
        values[static_cast<std::size_t>(parameter)] = value;
    }
    void endGesture(params::Index) override {}
    /** A program brings its values, as choosing it in the plug-ins does. */
    void setProgram(int program) override
    {
        current = program;
        values = params::kPresets[static_cast<std::size_t>(program)].values;
    }

    std::array<float, params::numParameters> values{};
    int current = 0;
};

struct PagePanel
{
    PanelSound sound;
    panel::Model model{sound};
};

PagePanel* pagePanel = nullptr;

PagePanel& thePanel()
{
    if (pagePanel == nullptr)
        pagePanel = new PagePanel;
    return *pagePanel;
}

/** A block's events, as a range. */
struct EventRange
{
    const qs::MidiEvent* first;
    const qs::MidiEvent* last;
    const qs::MidiEvent* begin() const { return first; }
    const qs::MidiEvent* end() const { return last; }
};
} // namespace

extern "C"
{
    /** Makes the instrument for this rate with the parameters' defaults; returns 0 when it cannot. */
    __attribute__((export_name("qs_create"))) int qs_create(double sampleRate)
    {
        if (instrument == nullptr)
            instrument = new Instrument;
        for (int i = 0; i < params::numParameters; ++i)
            instrument->parameters[static_cast<size_t>(i)] =
                params::specs[static_cast<size_t>(i)].defaultValue;
        instrument->engine.prepare(sampleRate, maxBlock);
        return 1;
    }

    /** The plain parameter values in the table's order, which the worklet writes into. */
    __attribute__((export_name("qs_parameters"))) float* qs_parameters()
    {
        return instrument->parameters.data();
    }

    /** The queue of the next block's events: a sample position (int32) and up to four bytes each. */
    __attribute__((export_name("qs_queue"))) void* qs_queue()
    {
        return instrument->queue.data();
    }

    __attribute__((export_name("qs_max_events"))) int qs_max_events()
    {
        return maxEvents;
    }

    __attribute__((export_name("qs_left"))) float* qs_left()
    {
        return instrument->left.data();
    }

    __attribute__((export_name("qs_right"))) float* qs_right()
    {
        return instrument->right.data();
    }

    /** Renders n samples (up to 128) with the queued events, which must come in time order. */
    __attribute__((export_name("qs_process"))) void qs_process(int n, int numEvents)
    {
        auto& in = *instrument;
        n = n < 0 ? 0 : (n > maxBlock ? maxBlock : n);
        numEvents = numEvents < 0 ? 0 : (numEvents > maxEvents ? maxEvents : numEvents);
        for (int i = 0; i < numEvents; ++i)
        {
            const auto& queued = in.queue[static_cast<size_t>(i)];
            const std::uint8_t status = queued.bytes[0];
            // Note on and off and controllers take three bytes; the engine ignores everything else.
            const int length = (status >= 0x80 && status < 0xC0) ? 3 : 1;
            in.events[static_cast<size_t>(i)] = {queued.bytes, length, queued.samplePosition};
        }
        in.engine.setParameters(in.parameters);
        in.engine.process(in.left.data(), in.right.data(), n,
                          EventRange{in.events.data(), in.events.data() + numEvents});
    }

    __attribute__((export_name("qs_num_parameters"))) int qs_num_parameters()
    {
        return params::numParameters;
    }

    /** A parameter's row of the table: its ID and range. */
    __attribute__((export_name("qs_parameter_id"))) const char* qs_parameter_id(int parameter)
    {
        return parameter >= 0 && parameter < params::numParameters
                   ? params::specs[static_cast<size_t>(parameter)].id
                   : "";
    }

    __attribute__((export_name("qs_parameter_minimum"))) float qs_parameter_minimum(int parameter)
    {
        return params::spec(static_cast<params::Index>(parameter)).minimum;
    }

    __attribute__((export_name("qs_parameter_maximum"))) float qs_parameter_maximum(int parameter)
    {
        return params::spec(static_cast<params::Index>(parameter)).maximum;
    }

    __attribute__((export_name("qs_num_programs"))) int qs_num_programs()
    {
        return params::numPrograms;
    }

    /** A factory program's plain value of one parameter. */
    __attribute__((export_name("qs_program_value"))) float qs_program_value(int program, int parameter)
    {
        if (program < 0 || program >= params::numPrograms || parameter < 0 ||
            parameter >= params::numParameters)
            return 0.0f;
        return params::kPresets[static_cast<size_t>(program)].values[static_cast<size_t>(parameter)];
    }

    /** The tuning the engine plays from the next block: twelve top-octave frequencies written at
        qs_tuning_slot() and the mapped pitch classes as bits. */
    __attribute__((export_name("qs_tuning_slot"))) double* qs_tuning_slot()
    {
        return instrument->tuning.frequency;
    }

    __attribute__((export_name("qs_apply_tuning"))) void qs_apply_tuning(int mapped)
    {
        instrument->tuning.mapped = static_cast<std::uint16_t>(mapped & qs::TopOctave::allMapped);
        instrument->engine.setTuning(instrument->tuning);
    }

    /** The most bytes a state file may have. */
    __attribute__((export_name("qs_state_capacity"))) int qs_state_capacity()
    {
        return static_cast<int>(state::maxStateBytes);
    }

    /** Where the page puts a state file's bytes (up to qs_state_capacity()) before qs_state_restore. */
    __attribute__((export_name("qs_state_buffer"))) unsigned char* qs_state_buffer()
    {
        return thePage().bytes.data();
    }

    /** The parameters' plain values in the table's order: the page writes the sound's values here
        before a restore or a save, and reads a restored state's values from here. */
    __attribute__((export_name("qs_state_values"))) float* qs_state_values()
    {
        return thePage().values.data();
    }

    /** Restores the state file of size bytes in the buffer as the plug-ins do: why it is refused, or
        "" when its values, program and tuning are taken (a parameter it does not mention keeps its
        value, and a tuning that cannot be played leaves the divider tuning, see qs_tuning_problem). */
    __attribute__((export_name("qs_state_restore"))) const char* qs_state_restore(int size)
    {
        auto& in = thePage();
        const auto bytes = static_cast<std::size_t>(size < 0 ? 0 : size);
        state::Restored restored;
        in.refusal =
            in.document.restore(in.bytes.data(), std::min(bytes, state::maxStateBytes), in.values, restored);
        if (!in.refusal.empty())
            return in.refusal.c_str();
        in.values = restored.values;
        in.program = restored.program;
        in.tuning = std::move(restored.tuning);
        in.stateTuningProblem = std::move(restored.tuningProblem);
        return "";
    }

    /** The program number of the state restored last, as the plug-ins take it (no range check). */
    __attribute__((export_name("qs_state_program"))) int qs_state_program()
    {
        return thePage().program;
    }

    /** Writes the values in qs_state_values(), the program and the tuning as a state file, the bytes
        the plug-ins save for them; returns its size, the bytes being at qs_state_saved(). */
    __attribute__((export_name("qs_state_save"))) int qs_state_save(int program)
    {
        auto& in = thePage();
        in.saved = in.document.save(in.values, program, in.tuning);
        return static_cast<int>(in.saved.size());
    }

    __attribute__((export_name("qs_state_saved"))) const unsigned char* qs_state_saved()
    {
        return thePage().saved.data();
    }

    /** Where the page puts a tuning file's name and text (up to the capacities) before loading it. */
    __attribute__((export_name("qs_tuning_file_name"))) char* qs_tuning_file_name()
    {
        return thePage().fileName.data();
    }

    __attribute__((export_name("qs_tuning_file_name_capacity"))) int qs_tuning_file_name_capacity()
    {
        return static_cast<int>(thePage().fileName.size());
    }

    __attribute__((export_name("qs_tuning_file_text"))) char* qs_tuning_file_text()
    {
        return thePage().fileText.data();
    }

    __attribute__((export_name("qs_tuning_file_capacity"))) int qs_tuning_file_capacity()
    {
        return static_cast<int>(thePage().fileText.size());
    }

    /** Loads the scale file in the buffers as the tuning, as the plug-ins' tuning menu does: why it
        is refused, or "". */
    __attribute__((export_name("qs_tuning_load_scale"))) const char* qs_tuning_load_scale(int nameLength,
                                                                                          int textLength)
    {
        return take(tuning::read(fileIn(nameLength, textLength)));
    }

    /** Loads the keyboard mapping in the buffers for the scale in force: why it is refused, or "". */
    __attribute__((export_name("qs_tuning_load_mapping"))) const char* qs_tuning_load_mapping(int nameLength,
                                                                                              int textLength)
    {
        return take(tuning::readMapping(thePage().tuning, fileIn(nameLength, textLength)));
    }

    /** Puts the divider tuning back. */
    __attribute__((export_name("qs_tuning_reset"))) void qs_tuning_reset()
    {
        thePage().tuning = tuning::dividerTuning();
    }

    /** Why the last restored state's tuning is not played (then the divider tuning is); empty
        when it is, or the state had none. */
    __attribute__((export_name("qs_state_tuning_problem"))) const char* qs_state_tuning_problem()
    {
        return thePage().stateTuningProblem.c_str();
    }

    /** The tuning in force: its name, whether it is the divider tuning, and what the engine plays. */
    __attribute__((export_name("qs_tuning_name"))) const char* qs_tuning_name()
    {
        return thePage().tuning.name.c_str();
    }

    __attribute__((export_name("qs_tuning_is_divider"))) int qs_tuning_is_divider()
    {
        return thePage().tuning.isDividerTuning() ? 1 : 0;
    }

    __attribute__((export_name("qs_tuning_frequencies"))) const double* qs_tuning_frequencies()
    {
        return thePage().tuning.topOctave.frequency;
    }

    __attribute__((export_name("qs_tuning_mapped"))) int qs_tuning_mapped()
    {
        return thePage().tuning.topOctave.mapped;
    }

    // ---- the panel: the page hands the model its pointer events in the panel's pixels at 1x

    __attribute__((export_name("qs_panel_num_controls"))) int qs_panel_num_controls()
    {
        return panel::numControls;
    }

    /** A control's name, which also names its pictures; "" outside the table. */
    __attribute__((export_name("qs_panel_control_name"))) const char* qs_panel_control_name(int control)
    {
        return control >= 0 && control < panel::numControls
                   ? panel::controls()[static_cast<std::size_t>(control)].name
                   : "";
    }

    /** The sound's plain values in the table's order: written by the page before a gesture, and
        holding what it set after. */
    __attribute__((export_name("qs_panel_values"))) float* qs_panel_values()
    {
        return thePanel().sound.values.data();
    }

    __attribute__((export_name("qs_panel_set_program"))) void qs_panel_set_program(int program)
    {
        thePanel().sound.current = program;
    }

    __attribute__((export_name("qs_panel_program"))) int qs_panel_program()
    {
        return thePanel().sound.current;
    }

    /** The topmost control that takes a press at the point, or -1 for the background. */
    __attribute__((export_name("qs_panel_control_at"))) int qs_panel_control_at(float x, float y)
    {
        return panel::Model::controlAt(x, y);
    }

    /** A press of the primary button; 1 when the page opens (or closes) its program list. */
    __attribute__((export_name("qs_panel_press"))) int qs_panel_press(float x, float y, int altAlone)
    {
        return thePanel().model.press(x, y, altAlone != 0) == panel::Model::Response::openProgramList ? 1 : 0;
    }

    __attribute__((export_name("qs_panel_drag"))) void qs_panel_drag(float x, float y)
    {
        thePanel().model.drag(x, y);
    }

    __attribute__((export_name("qs_panel_release"))) void qs_panel_release(float x, float y)
    {
        thePanel().model.release(x, y);
    }

    __attribute__((export_name("qs_panel_cancel"))) void qs_panel_cancel()
    {
        thePanel().model.cancel();
    }

    __attribute__((export_name("qs_panel_double_click"))) void qs_panel_double_click(float x, float y)
    {
        thePanel().model.doubleClick(x, y);
    }

    /** A wheel turn in notches, away from the user positive (sideways: to the left); 1 when a knob
        or fader took it. A notch moves it as a notch of a Windows wheel moves the editor's. */
    __attribute__((export_name("qs_panel_wheel"))) int qs_panel_wheel(float x, float y, float notchesX,
                                                                      float notchesY)
    {
        const auto notch = panel::wheelDeltaOfWindows(120);
        return thePanel().model.wheel(x, y, notchesX * notch, notchesY * notch) ? 1 : 0;
    }

    __attribute__((export_name("qs_panel_choose_program"))) void qs_panel_choose_program(int program)
    {
        thePanel().model.chooseProgram(program);
    }

    /** The picture a control shows now; phaserDisplay (0 to 1) lights the phaser's lamp. */
    __attribute__((export_name("qs_panel_frame"))) int qs_panel_frame(int control, float phaserDisplay)
    {
        return thePanel().model.frameOf(control, phaserDisplay);
    }

    /** The program list's line for a program: its number and its name in capitals. */
    __attribute__((export_name("qs_panel_program_text"))) const char* qs_panel_program_text(int program)
    {
        static std::string text;
        text = panel::programListText(program);
        return text.c_str();
    }
}
