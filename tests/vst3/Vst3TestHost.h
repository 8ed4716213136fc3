#pragma once

#include "HostObjects.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <vector>

// The host objects the shell's tests hand it: the project's host's events and parameter changes,
// and a component handler that records what the controller tells the host.
namespace vst3test
{
using namespace Steinberg;

/** Allocations of this test program so far (every operator new is counted). */
extern std::atomic<long> allocations;

using Events = vst3host::EventList;
using Changes = vst3host::ParameterChanges;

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
    QS_HOST_OBJECT(Vst::IComponentHandler)
};
} // namespace vst3test
