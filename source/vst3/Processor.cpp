#include "vst3/Processor.h"

#include "params/HostValue.h"
#include "params/ParameterText.h"
#include "vst3/Identity.h"
#include "vst3/StreamReading.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/vstbus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace Steinberg;

namespace vst3
{
namespace
{
constexpr int eventChannels = 16;
constexpr int controllersPerChannel = Vst::kCountCtrlNumber;
constexpr int controllerParameters = midiChannels * controllersPerChannel;

/** A value clamped into the MIDI range as the framework does it for events. */
int clampTo(int low, int high, int value)
{
    return std::clamp(value, low, high);
}

/** The status byte of a message type on a host's channel (0 to 15 wanted, clamped). */
std::uint8_t statusOn(std::uint8_t type, int hostChannel)
{
    return static_cast<std::uint8_t>(type | clampTo(0, 15, hostChannel));
}

/** A host's float (0 to 1) as a MIDI byte, as the framework's VST3 wrapper converts a velocity. */
std::uint8_t midiByteOf(float value)
{
    const float scaled = value * 127.0f;
    const float clamped = scaled < 0.0f ? 0.0f : (127.0f < scaled ? 127.0f : scaled);
    return static_cast<std::uint8_t>(clampTo(0, 127, params::roundToInt(clamped)));
}

/** A controller parameter's value as the framework scales it onto n steps; NaN reads as 0. */
int stepsOf(double value, int steps)
{
    const double scaled = value * steps;
    if (!(scaled >= 0.0))
        return 0;
    return scaled >= steps ? steps : static_cast<int>(scaled);
}

/** A key, controller number or value clamped into 0 to 127, as the framework takes a host's. */
std::uint8_t note(int16 pitch)
{
    return static_cast<std::uint8_t>(clampTo(0, 127, pitch));
}

std::uint8_t low7(int value)
{
    return static_cast<std::uint8_t>(value & 0x7f);
}
} // namespace

Processor::Processor() : instance(Steinberg::owned(new Instance()))
{
    setControllerClass(controllerUid);
}

tresult PLUGIN_API Processor::initialize(FUnknown* context)
{
    const auto result = Component::initialize(context);
    if (result != kResultOk)
        return result;
    audioOutputs.push_back(Steinberg::owned(new Vst::AudioBus(
        STR16("Output"), Vst::kMain, Vst::BusInfo::kDefaultActive, Vst::SpeakerArr::kStereo)));
    eventInputs.push_back(Steinberg::owned(
        new Vst::EventBus(STR16("MIDI Input"), Vst::kMain, Vst::BusInfo::kDefaultActive, eventChannels)));
    return kResultOk;
}

tresult PLUGIN_API Processor::terminate()
{
    return Component::terminate();
}

tresult PLUGIN_API Processor::connect(Vst::IConnectionPoint* other)
{
    const auto result = Component::connect(other);
    if (result == kResultOk)
    {
        // A controller behind a host's proxy learns of the instance this way (see InstanceLink.h).
        if (auto* message = allocateMessage())
        {
            link::describe(*message, *instance);
            sendMessage(message);
            message->release();
        }
    }
    return result;
}

int Processor::outputChannels() const
{
    if (audioOutputs.empty())
        return 2;
    auto* bus = static_cast<Vst::AudioBus*>(audioOutputs.at(0).get());
    return Vst::SpeakerArr::getChannelCount(bus->getArrangement());
}

tresult PLUGIN_API Processor::setActive(TBool state)
{
    if (state != 0)
    {
        engine.prepare(processSetup.sampleRate, static_cast<int>(processSetup.maxSamplesPerBlock));
    }
    return Component::setActive(state);
}

tresult PLUGIN_API Processor::activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                          TBool state)
{
    // MIDI is taken until the host turns the event bus off, whether or not it ever turned it on.
    if (index < 0 || index >= getBusCount(type, dir))
        return kResultFalse;
    if (type == Vst::kEvent && dir == Vst::kInput && index == 0)
        midiInputActive = state != 0;
    return Component::activateBus(type, dir, index, state);
}

tresult PLUGIN_API Processor::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                         Vst::BusInfo& info)
{
    // A bus that does not exist is answered as the Linux VST3 answers it.
    if (index < 0 || index >= getBusCount(type, dir))
        return kResultFalse;
    return Component::getBusInfo(type, dir, index, info);
}

tresult PLUGIN_API Processor::setBusArrangements(Vst::SpeakerArrangement*, int32 numIns,
                                                 Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    // No input; one output, stereo or mono. More buses than there are are refused as they stand.
    if (numIns > 0 || numOuts > 1 || audioOutputs.empty())
        return kResultFalse;
    auto* bus = static_cast<Vst::AudioBus*>(audioOutputs.at(0).get());
    const auto requested = numOuts == 1 && outputs != nullptr ? outputs[0] : Vst::SpeakerArrangement{0};
    if (numOuts == 1 && (requested == Vst::SpeakerArr::kStereo || requested == Vst::SpeakerArr::kMono))
    {
        bus->setArrangement(requested);
        return kResultTrue;
    }
    // Refused, the output takes the nearer of its default (stereo) and its present layout to the
    // request, by number of channels, as the framework's next best layout does.
    const auto wanted = Vst::SpeakerArr::getChannelCount(requested);
    const auto present = Vst::SpeakerArr::getChannelCount(bus->getArrangement());
    const auto stereo = Vst::SpeakerArr::getChannelCount(Vst::SpeakerArr::kStereo);
    if (std::abs(stereo - wanted) < std::abs(present - wanted))
        bus->setArrangement(Vst::SpeakerArr::kStereo);
    return kResultFalse;
}

tresult PLUGIN_API Processor::getBusArrangement(Vst::BusDirection dir, int32 index,
                                                Vst::SpeakerArrangement& arrangement)
{
    if (dir != Vst::kOutput || index != 0 || audioOutputs.empty())
        return kResultFalse;
    arrangement = static_cast<Vst::AudioBus*>(audioOutputs.at(0).get())->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == Vst::kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::setupProcessing(Vst::ProcessSetup& setup)
{
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    processSetup = setup;
    return kResultTrue;
}

uint32 PLUGIN_API Processor::getTailSamples()
{
    if (processSetup.sampleRate <= 0.0)
        return Vst::kNoTail;
    // The framework rounds the tail's samples with a small bias upwards.
    return static_cast<uint32>(params::roundToInt(shell::tailSeconds * processSetup.sampleRate + 1.5e-8));
}

uint32 PLUGIN_API Processor::getProcessContextRequirements()
{
    using R = Vst::IProcessContextRequirements::Flags;
    return R::kNeedSystemTime | R::kNeedContinousTimeSamples | R::kNeedProjectTimeMusic |
           R::kNeedBarPositionMusic | R::kNeedCycleMusic | R::kNeedSamplesToNextClock | R::kNeedTempo |
           R::kNeedTimeSignature | R::kNeedChord | R::kNeedFrameRate | R::kNeedTransportState;
}

void Processor::readParameterChanges(Vst::IParameterChanges& changes)
{
    const auto count = changes.getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        auto* queue = changes.getParameterData(i);
        if (queue == nullptr)
            continue;
        const auto id = queue->getParameterId();
        const auto points = queue->getPointCount();

        // Automation of a MIDI-controller parameter becomes controller events at their samples.
        if (id >= firstControllerId &&
            id - firstControllerId < static_cast<Vst::ParamID>(controllerParameters))
        {
            const auto p = static_cast<int>(id - firstControllerId);
            const int channel = p / controllersPerChannel;
            const int controller = p % controllersPerChannel;
            for (int32 point = 0; point < points; ++point)
            {
                int32 offset = 0;
                Vst::ParamValue value = 0.0;
                if (queue->getPoint(point, offset, value) != kResultTrue)
                    continue;
                if (controller == Vst::kAfterTouch)
                    events.add(offset, statusOn(0xD0, channel),
                               static_cast<std::uint8_t>(clampTo(0, 127, stepsOf(value, 128))), 0, 2);
                else if (controller == Vst::kPitchBend)
                {
                    const int bend = clampTo(0, 0x3fff, stepsOf(value, 0x4000));
                    events.add(offset, statusOn(0xE0, channel), low7(bend), low7(bend >> 7), 3);
                }
                else
                    events.add(offset, statusOn(0xB0, channel), low7(controller),
                               static_cast<std::uint8_t>(clampTo(0, 127, stepsOf(value, 128))), 3);
            }
            continue;
        }

        // Any other parameter takes the last value of the block, once.
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultTrue)
            continue;
        // A value that is not a number would stick in the parameter and in every state saved after.
        if (!std::isfinite(value))
            continue;
        if (id == bypassId)
        {
            if (!params::approximatelyEqual(instance->bypassNormalised(), static_cast<float>(value)))
                instance->setBypassNormalised(static_cast<float>(value));
            continue;
        }
        for (int p = 0; p < params::numParameters; ++p)
            if (parameterId(p) == id)
            {
                instance->setNormalisedIfChanged(p, static_cast<float>(value));
                break;
            }
    }
}

void Processor::readEvents(Vst::IEventList& list)
{
    const auto count = list.getEventCount();
    for (int32 i = 0; i < count; ++i)
    {
        Vst::Event e{};
        if (list.getEvent(i, e) != kResultOk)
            continue;
        switch (e.type)
        {
        case Vst::Event::kNoteOnEvent:
            events.add(e.sampleOffset, statusOn(0x90, e.noteOn.channel), note(e.noteOn.pitch),
                       midiByteOf(e.noteOn.velocity), 3);
            break;
        case Vst::Event::kNoteOffEvent:
            events.add(e.sampleOffset, statusOn(0x80, e.noteOff.channel), note(e.noteOff.pitch),
                       midiByteOf(e.noteOff.velocity), 3);
            break;
        case Vst::Event::kPolyPressureEvent:
            events.add(e.sampleOffset, statusOn(0xA0, e.polyPressure.channel), note(e.polyPressure.pitch),
                       midiByteOf(e.polyPressure.pressure), 3);
            break;
        case Vst::Event::kLegacyMIDICCOutEvent:
        {
            const auto& cc = e.midiCCOut;
            const auto value = note(cc.value);
            if (cc.controlNumber <= 127)
                events.add(e.sampleOffset, statusOn(0xB0, cc.channel), note(cc.controlNumber), value, 3);
            else if (cc.controlNumber == Vst::kAfterTouch)
                events.add(e.sampleOffset, statusOn(0xD0, cc.channel), value, 0, 2);
            else if (cc.controlNumber == Vst::kPitchBend)
                events.add(e.sampleOffset, statusOn(0xE0, cc.channel), low7(cc.value), low7(cc.value2), 3);
            else if (cc.controlNumber == Vst::kCtrlProgramChange)
                events.add(e.sampleOffset, statusOn(0xC0, cc.channel), value, 0, 2);
            else if (cc.controlNumber == Vst::kCtrlPolyPressure)
                events.add(e.sampleOffset, statusOn(0xA0, cc.channel), value, note(cc.value2), 3);
            break;
        }
        default:
            // System exclusive data, note expression, chords and scales: nothing the engine plays.
            break;
        }
    }
}

void Processor::render(Vst::ProcessData& data)
{
    const int n = std::max(0, static_cast<int>(data.numSamples));
    const int channels = outputChannels();
    float* left = nullptr;
    float* right = nullptr;
    if (data.numOutputs > 0 && data.outputs != nullptr)
    {
        auto& bus = data.outputs[0];
        if (bus.numChannels == channels && bus.channelBuffers32 != nullptr)
        {
            left = bus.channelBuffers32[0];
            right = channels > 1 ? bus.channelBuffers32[1] : nullptr;
        }
        else if (bus.channelBuffers32 != nullptr)
        {
            // A layout other than the one agreed: the engine plays on and the host hears silence.
            for (int32 c = 0; c < bus.numChannels; ++c)
                if (bus.channelBuffers32[c] != nullptr)
                    std::fill(bus.channelBuffers32[c], bus.channelBuffers32[c] + n, 0.0f);
        }
        bus.silenceFlags = 0;
    }

    if (instance->isBypassed())
    {
        // Bypassed, the instrument is silent and plays no note.
        for (float* channel : {left, right})
            if (channel != nullptr)
                std::fill(channel, channel + n, 0.0f);
        return;
    }

    engineFeed.beginBlock(engine, instance->tunings(), [this](int i) { return instance->plain(i); });
    engine.process(left, right, n, events.sorted());
    instance->phaserDisplay.store(engine.getPhaserDisplay(), std::memory_order_relaxed);
}

tresult PLUGIN_API Processor::process(Vst::ProcessData& data)
{
    instance->hostIsPlaying.store(data.processContext != nullptr &&
                                  (data.processContext->state & Vst::ProcessContext::kPlaying) != 0);
    events.clear();
    if (data.inputParameterChanges != nullptr)
        readParameterChanges(*data.inputParameterChanges);
    if (midiInputActive && data.inputEvents != nullptr)
        readEvents(*data.inputEvents);

    // A call without samples or buses only flushes parameters.
    if (data.numSamples != 0 || data.numInputs != 0 || data.numOutputs != 0)
        render(data);
    return kResultTrue;
}

tresult PLUGIN_API Processor::getState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    const auto bytes = instance->getState();
    if (bytes.empty())
        return kResultFalse;
    int32 written = 0;
    const auto result =
        state->write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    return result == kResultOk && written == static_cast<int32>(bytes.size()) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Processor::setState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    // A stream that cannot seek is read from where it stands.
    state->seek(0, IBStream::kIBSeekSet, nullptr);
    std::vector<std::uint8_t> bytes;
    if (!readAll(*state, bytes))
        return kResultFalse;
    if (bytes.empty())
        return kResultFalse;
    instance->setState(bytes.data(), bytes.size());
    return kResultTrue;
}
} // namespace vst3
