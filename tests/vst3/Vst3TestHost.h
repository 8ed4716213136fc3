#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <vector>

// The few host objects the shell's tests hand it: parameter changes, an event list and a component
// handler that records what the controller tells the host.
/** The objects live on the test's stack: no reference counting, no other interfaces. */
#define QS_TEST_UNKNOWN                                                                                      \
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override                 \
    {                                                                                                        \
        *obj = nullptr;                                                                                      \
        return Steinberg::kNoInterface;                                                                      \
    }                                                                                                        \
    Steinberg::uint32 PLUGIN_API addRef() override                                                           \
    {                                                                                                        \
        return 1;                                                                                            \
    }                                                                                                        \
    Steinberg::uint32 PLUGIN_API release() override                                                          \
    {                                                                                                        \
        return 1;                                                                                            \
    }

namespace vst3test
{
using namespace Steinberg;

/** Allocations of this test program so far (every operator new is counted). */
extern std::atomic<long> allocations;

class ValueQueue final : public Vst::IParamValueQueue
{
public:
    Vst::ParamID id = 0;
    std::vector<std::pair<int32, Vst::ParamValue>> points;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kResultFalse;
        offset = points[static_cast<size_t>(index)].first;
        value = points[static_cast<size_t>(index)].second;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back(offset, value);
        return kResultTrue;
    }
    QS_TEST_UNKNOWN
};

class Changes final : public Vst::IParameterChanges
{
public:
    std::vector<ValueQueue> queues;

    void add(Vst::ParamID id, int32 offset, double value)
    {
        for (auto& q : queues)
            if (q.id == id)
            {
                q.points.emplace_back(offset, value);
                return;
            }
        queues.emplace_back();
        queues.back().id = id;
        queues.back().points.emplace_back(offset, value);
    }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t>(index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override
    {
        return nullptr;
    }
    QS_TEST_UNKNOWN
};

class Events final : public Vst::IEventList
{
public:
    std::vector<Vst::Event> events;

    void noteOn(int32 offset, int16 pitch, float velocity)
    {
        Vst::Event e{};
        e.type = Vst::Event::kNoteOnEvent;
        e.sampleOffset = offset;
        e.noteOn.pitch = pitch;
        e.noteOn.velocity = velocity;
        e.noteOn.noteId = -1;
        events.push_back(e);
    }
    int32 PLUGIN_API getEventCount() override { return static_cast<int32>(events.size()); }
    tresult PLUGIN_API getEvent(int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return kResultFalse;
        e = events[static_cast<size_t>(index)];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Vst::Event& e) override
    {
        events.push_back(e);
        return kResultOk;
    }
    QS_TEST_UNKNOWN
};

/** What a controller told the host, in order. */
struct Edit
{
    enum Kind
    {
        begin,
        perform,
        end
    } kind;
    Vst::ParamID id;
    Vst::ParamValue value;
};

class Handler final : public Vst::IComponentHandler
{
public:
    std::vector<Edit> edits;
    int restarts = 0;

    tresult PLUGIN_API beginEdit(Vst::ParamID id) override
    {
        edits.push_back({Edit::begin, id, 0.0});
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override
    {
        edits.push_back({Edit::perform, id, value});
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID id) override
    {
        edits.push_back({Edit::end, id, 0.0});
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32) override
    {
        ++restarts;
        return kResultOk;
    }
    QS_TEST_UNKNOWN
};
} // namespace vst3test
