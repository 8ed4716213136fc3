/*
 * Presents the instrument to a VST3 host as one reference-counted object that answers for the
 * component, audio processor, unit and instance interfaces. A VST3 host calls initialize() first,
 * then setupProcessing() while the component is inactive, then setActive(), and only then
 * process(), normally on its audio thread. The engine, its feed and the block's events are direct
 * members and live exactly as long as the processor, while the Instance is held by a counted
 * reference and handed out through IInstanceSource.
 */
#pragma once

#include "engine/Engine.h"
#include "shell/EngineFeed.h"
#include "vst3/BlockEvents.h"
#include "vst3/Instance.h"
#include "vst3/InstanceLink.h"
#include "vst3/Units.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/vstcomponent.h"

namespace vst3
{
/** The component and its audio processor: the instrument's buses, its state, and the engine driven
    from the host's blocks as the framework's wrapper drives the Linux plug-in's processor. */
class Processor final : public Steinberg::Vst::Component,
                        public Steinberg::Vst::IAudioProcessor,
                        public Steinberg::Vst::IProcessContextRequirements,
                        public UnitAnswers,
                        public IInstanceSource
{
public:
    Processor();

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;

    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& info) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type,
                                              Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                              Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arrangement) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    // Zero tells the host that it has no delay to compensate for on this plug-in's output.
    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return 0; }
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    // Accepts the host's start and stop of processing without changing anything here.
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool) override { return Steinberg::kResultTrue; }
    // A VST3 host may call this with no samples, just to deliver parameter changes.
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    // IInstanceSource
    Instance* PLUGIN_API getInstance() override { return instance.get(); }

    // The interface map decides what queryInterface() answers; IUnitInfo is reached through
    // UnitAnswers, and ids not listed go on to Component. REFCOUNT_METHODS sends the addRef() and
    // release() of every base to Component's, so that all interfaces share one count.
    OBJ_METHODS(Processor, Steinberg::Vst::Component)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Vst::IAudioProcessor)
    DEF_INTERFACE(Steinberg::Vst::IProcessContextRequirements)
    DEF_INTERFACE(Steinberg::Vst::IUnitInfo)
    DEF_INTERFACE(IInstanceSource)
    END_DEFINE_INTERFACES(Steinberg::Vst::Component)
    REFCOUNT_METHODS(Steinberg::Vst::Component)

private:
    void readParameterChanges(Steinberg::Vst::IParameterChanges& changes);
    void readEvents(Steinberg::Vst::IEventList& list);
    void render(Steinberg::Vst::ProcessData& data);
    int outputChannels() const;

    Steinberg::IPtr<Instance> instance;
    qs::Engine engine;
    shell::EngineFeed engineFeed;
    BlockEvents events;
    // Starting values, so the setup is defined before the host sends its own: real time, 32-bit
    // samples, blocks of up to 1024 samples at 44100 Hz.
    Steinberg::Vst::ProcessSetup processSetup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 1024,
                                              44100.0};
    bool midiInputActive = true;
};
} // namespace vst3
