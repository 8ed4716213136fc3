/*
 * Holds a block's events and parameter changes in plain vectors that a plug-in reads back by index
 * during its process call. Parameter changes nest: a set of queues, one for each parameter ID
 * added through it, each holding offset and value points. Entries keep the order they were added
 * in and are not sorted by offset, so callers add them in time order.
 */
#include "HostObjects.h"

using namespace Steinberg;

namespace vst3host
{
tresult PLUGIN_API EventList::getEvent(int32 index, Vst::Event& e)
{
    // Checked before the cast, because a negative index would turn into a huge unsigned one.
    if (index < 0 || index >= getEventCount())
        return kInvalidArgument;
    e = events[static_cast<std::size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Vst::Event& e)
{
    events.push_back(e);
    return kResultOk;
}

void EventList::noteOn(int32 offset, int16 pitch, float velocity)
{
    Vst::Event e{};
    e.type = Vst::Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    events.push_back(e);
}

tresult PLUGIN_API ParameterQueue::getPoint(int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;
    offset = points[static_cast<std::size_t>(index)].first;
    value = points[static_cast<std::size_t>(index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParameterQueue::addPoint(int32 offset, Vst::ParamValue value, int32& index)
{
    // Taken before the append, so it is the new point's position: the third point gets 2.
    index = getPointCount();
    points.emplace_back(offset, value);
    return kResultOk;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;
    return queues[static_cast<std::size_t>(index)].get();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
    // A parameter already queued gets its existing queue back, so later points join the earlier
    // ones.
    for (std::size_t i = 0; i < queues.size(); ++i)
        if (queues[i]->id == id)
        {
            index = static_cast<int32>(i);
            return queues[i].get();
        }
    index = getParameterCount();
    queues.push_back(std::make_unique<ParameterQueue>(id));
    return queues.back().get();
}

void ParameterChanges::add(Vst::ParamID parameter, int32 offset, double value)
{
    int32 index = 0;
    // The index receives the queue's position first, then the point's; neither is used here.
    addParameterData(parameter, index)->addPoint(offset, value, index);
}
} // namespace vst3host
