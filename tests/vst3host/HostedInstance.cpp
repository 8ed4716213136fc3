/*
 * Runs one plug-in instance the way a host does, from creation through processing to teardown.
 * Creation finds the audio class, initialises the component, obtains its processor and controller,
 * links the two halves when they are separate objects, and copies the component's state to the
 * controller. Processing needs a successful start first, which fixes the sample rate and largest
 * block; each block then advances a shared play position. Teardown undoes these steps in roughly
 * reverse order and also serves an instance whose creation stopped halfway.
 */
#include "HostedInstance.h"

#include <public.sdk/source/common/memorystream.h>

#include <cstring>

using namespace Steinberg;

namespace vst3host
{
std::unique_ptr<HostedInstance> HostedInstance::create(IPluginFactory& factory, FUnknown& host,
                                                       std::string& why)
{
    // Owned from the start, so each early return below destroys it and the destructor releases
    // whatever parts were set by then.
    std::unique_ptr<HostedInstance> instance(new HostedInstance);
    PClassInfo info{};
    bool found = false;
    // Stops at the first audio class, which leaves info describing that class for the creation
    // below.
    for (int32 i = 0; i < factory.countClasses() && !found; ++i)
        found = factory.getClassInfo(i, &info) == kResultOk &&
                std::strcmp(info.category, kVstAudioEffectClass) == 0;
    // The comma expression stores the reason, then returns null.
    if (!found)
        return why = "the factory has no audio module class", nullptr;

    void* object = nullptr;
    if (factory.createInstance(info.cid, Vst::IComponent::iid, &object) != kResultOk || object == nullptr)
        return why = "the factory does not create the audio module", nullptr;
    instance->componentPart = owned(static_cast<Vst::IComponent*>(object));
    if (instance->componentPart->initialize(&host) != kResultOk)
        return why = "the audio module does not initialise", nullptr;
    instance->processorPart = U::cast<Vst::IAudioProcessor>(instance->componentPart);
    if (!instance->processorPart)
        return why = "the audio module has no audio processor", nullptr;

    // The controller is a class of its own, or the component itself.
    TUID controllerClass{};
    // Cleared because it still holds the component's pointer, which would defeat the null test
    // after the next creation.
    object = nullptr;
    if (instance->componentPart->getControllerClassId(controllerClass) == kResultOk &&
        factory.createInstance(controllerClass, Vst::IEditController::iid, &object) == kResultOk && object)
    {
        instance->controllerPart = owned(static_cast<Vst::IEditController*>(object));
        // Set before initialising, so the destructor knows this controller needs its own terminate
        // call.
        instance->separateController = true;
        if (instance->controllerPart->initialize(&host) != kResultOk)
            return why = "the edit controller does not initialise", nullptr;
    }
    else
        instance->controllerPart = U::cast<Vst::IEditController>(instance->componentPart);
    if (!instance->controllerPart)
        return why = "the audio module has no edit controller", nullptr;
    instance->controllerPart->setComponentHandler(&instance->handler);

    if (instance->separateController)
    {
        // The halves exchange messages only if both offer a connection point; otherwise they stay
        // unlinked.
        instance->componentConnection = U::cast<Vst::IConnectionPoint>(instance->componentPart);
        instance->controllerConnection = U::cast<Vst::IConnectionPoint>(instance->controllerPart);
        if (instance->componentConnection && instance->controllerConnection)
        {
            instance->componentConnection->connect(instance->controllerConnection);
            instance->controllerConnection->connect(instance->componentConnection);
        }
    }

    // The controller learns the component's starting state, as it would a project's.
    instance->syncController();
    return instance;
}

void HostedInstance::syncController()
{
    auto stream = owned(new MemoryStream);
    if (componentPart->getState(stream) == kResultOk)
    {
        // Writing left the position at the end, so without the rewind the controller would read
        // nothing.
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        controllerPart->setComponentState(stream);
    }
}

HostedInstance::~HostedInstance()
{
    // Processing ends before the halves are disconnected, and both happen before either is
    // terminated.
    stop();
    if (componentConnection && controllerConnection)
    {
        componentConnection->disconnect(controllerConnection);
        controllerConnection->disconnect(componentConnection);
    }
    if (controllerPart)
        controllerPart->setComponentHandler(nullptr);
    // A controller that is the component itself is skipped here, as the component's terminate
    // below covers it and must run once.
    if (separateController)
        controllerPart->terminate();
    // These references are dropped while the component is still held, so it outlives its other
    // interfaces.
    controllerPart = nullptr;
    processorPart = nullptr;
    if (componentPart)
        componentPart->terminate();
}

bool HostedInstance::start(double rate, int maxBlock)
{
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlock, rate};
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    processorPart->setBusArrangements(nullptr, 0, &stereo, 1);
    // Setup has to come before activation, since a component takes its rate and block size while
    // inactive.
    if (processorPart->setupProcessing(setup) != kResultOk)
        return false;
    componentPart->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    componentPart->activateBus(Vst::kEvent, Vst::kInput, 0, true);
    if (componentPart->setActive(true) != kResultOk)
        return false;
    processorPart->setProcessing(true);
    started = true;
    // A fresh context puts the play position back to sample 0.
    context = {};
    context.sampleRate = rate;
    return true;
}

void HostedInstance::stop()
{
    // Makes a repeated stop, or one after a failed start, do nothing.
    if (!started)
        return;
    processorPart->setProcessing(false);
    componentPart->setActive(false);
    started = false;
}

bool HostedInstance::process(int frames, EventList& events, ParameterChanges& changes, float* left,
                             float* right)
{
    float* channels[] = {left, right};
    Vst::AudioBusBuffers output{};
    output.numChannels = 2;
    output.channelBuffers32 = channels;

    // Zeroed fields mean no audio inputs and no place for output events or output parameter
    // changes.
    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = frames;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputEvents = &events;
    data.inputParameterChanges = &changes;
    data.processContext = &context;
    const bool done = processorPart->process(data) == kResultOk;
    // Moves on even when the call fails. After two blocks of 512 frames the third starts at 1024.
    context.projectTimeSamples += frames;
    return done;
}

std::vector<std::uint8_t> HostedInstance::saveState()
{
    auto stream = owned(new MemoryStream);
    if (componentPart->getState(stream) != kResultOk)
        return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream->getData());
    // Copies the bytes out, because the stream frees its memory on return. A failed read of the
    // state gives an empty vector.
    return {bytes, bytes + stream->getSize()};
}

tresult HostedInstance::loadState(const std::vector<std::uint8_t>& bytes)
{
    auto stream = owned(new MemoryStream);
    int32 written = 0;
    // Empty input skips the write and hands both halves an empty stream.
    if (!bytes.empty())
        stream->write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    // Only the component's answer is returned; the controller's result is ignored.
    const auto answer = componentPart->setState(stream);
    // The controller reads the same bytes, as hosts hand them to both halves.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    controllerPart->setComponentState(stream);
    return answer;
}

// Searches the controller's parameters for the first one flagged as a program change, and gives
// kNoParamId when there is none.
Vst::ParamID HostedInstance::programParameter()
{
    for (int32 i = 0; i < controllerPart->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controllerPart->getParameterInfo(i, info) == kResultOk &&
            (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            return info.id;
    }
    return Vst::kNoParamId;
}
} // namespace vst3host
