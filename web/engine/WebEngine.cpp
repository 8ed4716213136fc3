// The engine as the page's audio worklet runs it: a handful of C functions over one instrument
// whose buffers are all sized at start-up, so that playing allocates nothing. The worklet reads and
// writes the parameter values, the event queue and the output through views of the module's memory.

#include "engine/Engine.h"
#include "params/FactoryPrograms.h"
#include "state/StateCheck.h"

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
};

Instrument* instrument = nullptr;

/** A state file being imported, checked here as the plug-ins check every state they are given. */
struct Import
{
    std::array<unsigned char, state::maxStateBytes> bytes{};
    std::string problem;
    std::size_t textLength = 0;
};

Import* import = nullptr;

Import& imported()
{
    if (import == nullptr)
        import = new Import;
    return *import;
}

std::string_view attributeText(int length)
{
    const auto bytes = std::min(static_cast<std::size_t>(length < 0 ? 0 : length), state::maxStateBytes);
    return {reinterpret_cast<const char*>(imported().bytes.data()), bytes};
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

    /** The most bytes a state file may have. */
    __attribute__((export_name("qs_state_capacity"))) int qs_state_capacity()
    {
        return static_cast<int>(state::maxStateBytes);
    }

    /** Where the page puts a state file's bytes (up to qs_state_capacity()) before qs_check_state. */
    __attribute__((export_name("qs_state_buffer"))) unsigned char* qs_state_buffer()
    {
        return imported().bytes.data();
    }

    /** Why the state file of size bytes in the buffer is refused, or "" when its document may be read;
        then the document's text starts at byte 8 and is qs_state_text_length() bytes long. */
    __attribute__((export_name("qs_check_state"))) const char* qs_check_state(int size)
    {
        auto& in = imported();
        const auto bytes = static_cast<std::size_t>(size < 0 ? 0 : size);
        if (bytes > state::maxStateBytes)
            return "too long";
        std::string_view text;
        in.problem = state::whyNotUnwrappable(in.bytes.data(), bytes, text);
        in.textLength = in.problem.empty() ? text.substr(0, text.find('\0')).size() : 0;
        return in.problem.c_str();
    }

    __attribute__((export_name("qs_state_text_length"))) int qs_state_text_length()
    {
        return static_cast<int>(imported().textLength);
    }

    /** The leading number, or integer, of an attribute's text that the page has put into the buffer (once
        the document's text is taken out of it), as the plug-ins read a state's values and program. */
    __attribute__((export_name("qs_read_number"))) double qs_read_number(int length)
    {
        return state::readNumberText(attributeText(length));
    }

    __attribute__((export_name("qs_read_integer"))) int qs_read_integer(int length)
    {
        return state::readIntegerText(attributeText(length));
    }
}
