// The one render loop: a fresh instance plays a MIDI file block by block, as a host plays a track.

#include "Commands.h"
#include "MidiFile.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <algorithm>
#include <cstdio>

using namespace Steinberg;

namespace vst3host
{
namespace
{
/** Hosts hand a note's MIDI velocity over as a proportion of 127. */
float velocity(std::uint8_t byte)
{
    return static_cast<float>(byte) / 127.0f;
}

/** Adds a MIDI message to the block: notes as note events, controllers, pressure and pitch bend as
    changes of the parameters that the plug-in's MIDI mapping names. */
void addMessage(const MidiEvent& message, int32 offset, Vst::IMidiMapping* mapping, EventList& events,
                ParameterChanges& changes)
{
    const auto channel = static_cast<int16>(message.status & 0x0Fu);
    Vst::Event event{};
    event.sampleOffset = offset;
    switch (message.status & 0xF0u)
    {
    case 0x90:
        if (message.data2 > 0)
        {
            event.type = Vst::Event::kNoteOnEvent;
            event.noteOn = {channel, message.data1, 0.0f, velocity(message.data2), 0, -1};
            events.addEvent(event);
            return;
        }
        [[fallthrough]];
    case 0x80:
        event.type = Vst::Event::kNoteOffEvent;
        event.noteOff = {channel, message.data1, velocity(message.data2), -1, 0.0f};
        events.addEvent(event);
        return;
    case 0xA0:
        event.type = Vst::Event::kPolyPressureEvent;
        event.polyPressure = {channel, message.data1, velocity(message.data2), -1};
        events.addEvent(event);
        return;
    default:
        break;
    }
    Vst::CtrlNumber controller = -1;
    double value = 0.0;
    switch (message.status & 0xF0u)
    {
    case 0xB0:
        controller = message.data1, value = message.data2 / 127.0;
        break;
    case 0xD0:
        controller = Vst::kAfterTouch, value = message.data1 / 127.0;
        break;
    case 0xE0:
        controller = Vst::kPitchBend, value = ((message.data2 << 7) | message.data1) / 16383.0;
        break;
    default:
        return; // Program changes: VST3 selects programs through the program parameter.
    }
    Vst::ParamID id = Vst::kNoParamId;
    if (mapping != nullptr && mapping->getMidiControllerAssignment(0, channel, controller, id) == kResultOk &&
        id != Vst::kNoParamId)
        changes.add(id, offset, value);
}

/** The program parameter's normalised value for a program, as a host's program list sets it. */
bool programChange(HostedInstance& instance, int program, Vst::ParamID& id, double& value, std::string& why)
{
    id = instance.programParameter();
    for (int32 i = 0; i < instance.controller().getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (instance.controller().getParameterInfo(i, info) == kResultOk && info.id == id &&
            id != Vst::kNoParamId)
        {
            if (program < 0 || program > info.stepCount || info.stepCount <= 0)
                return why = "no program " + std::to_string(program), false;
            value = static_cast<double>(program) / info.stepCount;
            return true;
        }
    }
    return why = "the plug-in has no program parameter", false;
}

} // namespace

bool selectProgram(HostedInstance& instance, int program, std::string& why)
{
    Vst::ParamID id = Vst::kNoParamId;
    double value = 0.0;
    if (!programChange(instance, program, id, value, why))
        return false;
    instance.controller().setParamNormalized(id, value);
    EventList events;
    ParameterChanges changes;
    changes.add(id, 0, value);
    std::vector<float> left(64), right(64);
    if (!instance.start(48000.0, 64) || !instance.process(64, events, changes, left.data(), right.data()))
        return why = "the plug-in does not process", false;
    instance.stop();
    // The framework's controller learns a program's values from its message thread's timer, which
    // this host does not run; the component's state brings it up to date as a reload would.
    instance.syncController();
    return true;
}

bool render(IPluginFactory& factory, FUnknown& host, const RenderSettings& settings,
            std::vector<float>& interleaved, std::string& why)
{
    const auto messages = readMidiFile(settings.midiFile, settings.rate, why);
    if (messages.empty())
        return why = why.empty() ? settings.midiFile + " has no channel messages" : why, false;
    auto instance = HostedInstance::create(factory, host, why);
    if (!instance)
        return false;
    if (!settings.stateFile.empty())
    {
        std::vector<std::uint8_t> state;
        if (!readFile(settings.stateFile, state))
            return why = "cannot read " + settings.stateFile, false;
        if (instance->loadState(state) != kResultOk)
            return why = "the plug-in refuses the state " + settings.stateFile, false;
    }
    ParameterChanges changes;
    if (settings.program >= 0)
    {
        Vst::ParamID id = Vst::kNoParamId;
        double value = 0.0;
        if (!programChange(*instance, settings.program, id, value, why))
            return false;
        instance->controller().setParamNormalized(id, value);
        changes.add(id, 0, value);
    }
    if (!instance->start(settings.rate, settings.block))
        return why = "the plug-in does not start processing", false;

    auto mapping = U::cast<Vst::IMidiMapping>(&instance->controller());
    const auto length =
        messages.back().sample + static_cast<std::int64_t>(settings.tailSeconds * settings.rate);
    // The render is held in memory: ten minutes of stereo at 192 kHz are 0.9 GB.
    constexpr double maxSeconds = 600.0;
    if (length > static_cast<std::int64_t>(maxSeconds * settings.rate) || settings.tailSeconds < 0.0)
        return why = "the render would last longer than ten minutes", false;
    interleaved.assign(static_cast<std::size_t>(length) * 2, 0.0f);
    std::vector<float> left(static_cast<std::size_t>(settings.block)), right(left.size());
    EventList events;
    auto next = messages.begin();
    for (std::int64_t start = 0; start < length; start += settings.block)
    {
        const auto frames = static_cast<int>(std::min<std::int64_t>(settings.block, length - start));
        events.events.clear();
        for (; next != messages.end() && next->sample < start + frames; ++next)
            addMessage(*next, static_cast<int32>(std::max<std::int64_t>(next->sample - start, 0)), mapping,
                       events, changes);
        if (!instance->process(frames, events, changes, left.data(), right.data()))
            return why = "the plug-in fails a block at sample " + std::to_string(start), false;
        changes.clear();
        for (int i = 0; i < frames; ++i)
        {
            interleaved[static_cast<std::size_t>(start + i) * 2] = left[static_cast<std::size_t>(i)];
            interleaved[static_cast<std::size_t>(start + i) * 2 + 1] = right[static_cast<std::size_t>(i)];
        }
    }
    instance->stop();
    return true;
}

double sceneCost(IPluginFactory& factory, FUnknown& host, BenchScene scene, std::string& why)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto instance = HostedInstance::create(factory, host, why);
    if (!instance)
        return 0.0;
    EventList events;
    ParameterChanges changes;
    if (scene == BenchScene::typicalChord)
    {
        Vst::ParamID id = Vst::kNoParamId;
        double value = 0.0;
        if (!programChange(*instance, 0, id, value, why))
            return 0.0;
        changes.add(id, 0, value);
        for (std::uint8_t key : {48, 52, 55, 60, 64, 67, 72, 76})
            addMessage({0, 0x90, key, 100}, 0, nullptr, events, changes);
    }
    if (!instance->start(rate, block))
        return 0.0;
    std::vector<float> left(block), right(block);
    // A second for the chord to swell, then runs of forty seconds each: Wine counts a thread's time in
    // ticks of 10 ms, and a run takes about fifty of them.
    for (int i = 0; i < 100; ++i)
    {
        instance->process(block, events, changes, left.data(), right.data());
        events.events.clear();
        changes.clear();
    }
    constexpr int blocksPerRun = 3750;
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run)
    {
        const double begin = Module::threadCpuSeconds();
        for (int i = 0; i < blocksPerRun; ++i)
            instance->process(block, events, changes, left.data(), right.data());
        runs.push_back((Module::threadCpuSeconds() - begin) * 1e9 / (blocksPerRun * block));
    }
    instance->stop();
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}
} // namespace vst3host
