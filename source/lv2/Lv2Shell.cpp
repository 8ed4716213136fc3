// The LV2 plug-in's entry points. The framework's LV2 layer reports a parameter to the host (a
// patch:Set on its output) only when the parameter changes, and ignores a host's patch:Get, so a host
// that starts a fresh instance never learns the values it did not set itself. Its descriptors are
// built under other names (see CMakeLists.txt); these wrap them and, around the framework's run(),
// answer patch:Get and report every parameter after instantiation, activation and every state
// restore. Everything else passes through unchanged.

#include "shell/ProcessorCreationWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wold-style-cast", "-Wcast-align", "-Wsign-conversion",
                                    "-Wzero-as-null-pointer-constant", "-Wconversion", "-Wuseless-cast",
                                    "-Wparentheses")
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

// The framework's own descriptors, renamed when its LV2 layer is compiled.
extern "C" const LV2_Descriptor* juce_lv2_descriptor(uint32_t index);
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor(uint32_t index);

namespace
{
const LV2_Descriptor& framework()
{
    return *juce_lv2_descriptor(0);
}

/** One plug-in instance: the framework's, and what it takes to report the parameters around it. */
class Instance
{
public:
    Instance(LV2_Handle inner, juce::AudioProcessor& processor, const LV2_URID_Map& map) : handle(inner)
    {
        const auto uri = [&](const char* text) { return map.map(map.handle, text); };
        atomSequence = uri(LV2_ATOM__Sequence);
        atomObject = uri(LV2_ATOM__Object);
        atomBlank = uri(LV2_ATOM__Blank);
        atomUrid = uri(LV2_ATOM__URID);
        patchGet = uri(LV2_PATCH__Get);
        patchSet = uri(LV2_PATCH__Set);
        patchProperty = uri(LV2_PATCH__property);
        patchValue = uri(LV2_PATCH__value);
        lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(&map));

        // The framework names each parameter's property after the plug-in and the parameter's ID.
        for (auto* parameter : processor.getParameters())
        {
            const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
            const auto id =
                hosted != nullptr ? hosted->getParameterID() : juce::String(parameter->getParameterIndex());
            properties.push_back(uri((juce::String(framework().URI) + ":" + id).toRawUTF8()));
            parameters.push_back(parameter);
            ranges.push_back(dynamic_cast<const juce::RangedAudioParameter*>(parameter));
        }
        requested.assign(parameters.size(), 0);

        // The framework numbers its ports: the audio channels, inputs first, then its event input
        // and its event output.
        const auto audioPorts = static_cast<uint32_t>(processor.getTotalNumInputChannels() +
                                                      processor.getTotalNumOutputChannels());
        eventInputPort = audioPorts;
        eventOutputPort = audioPorts + 1;

        // Room for one report of every parameter, measured by writing one: a patch:Set with a float
        // takes 72 bytes, the sequence's header 16.
        reports.resize(parameters.size() * 2 * 72 + 16);
        std::fill(requested.begin(), requested.end(), 1);
        reserve = writeReports();
        std::fill(requested.begin(), requested.end(), 0);
    }

    void connect(uint32_t port, void* data)
    {
        if (port == eventInputPort)
            input = static_cast<const LV2_Atom_Sequence*>(data);
        else if (port == eventOutputPort)
            output = static_cast<LV2_Atom_Sequence*>(data);
        framework().connect_port(handle, port, data);
    }

    void activate()
    {
        framework().activate(handle);
        reportAll = true;
    }

    void deactivate() { framework().deactivate(handle); }

    void run(uint32_t frames)
    {
        // Nearly every block has nothing to report: it passes straight through, with no atomic write
        // and no bookkeeping of reports.
        const bool all = reportAll.load(std::memory_order_relaxed) && reportAll.exchange(false);
        if (!readRequests() && !all)
        {
            framework().run(handle, frames);
            return;
        }
        if (all)
            std::fill(requested.begin(), requested.end(), 1);

        // The framework writes its own events into the output less the room the reports need.
        const uint32_t capacity = output != nullptr ? output->atom.size : 0;
        const bool room = capacity >= reserve + sizeof(LV2_Atom_Sequence_Body);
        if (room)
            output->atom.size = capacity - reserve;

        framework().run(handle, frames);

        if (room && output->atom.type == atomSequence)
            prependReports();
        else if (all)
            reportAll = true; // no room this time: again in the next block
        std::fill(requested.begin(), requested.end(), 0);
    }

    /** A restored state may leave some parameters where they were, which the framework then keeps
        to itself. */
    void restored() { reportAll = true; }

    LV2_Handle handle;

private:
    /** Marks the parameters that patch:Get messages in the input ask for; true if there are any. */
    bool readRequests()
    {
        if (input == nullptr || input->atom.type != atomSequence)
            return false;

        bool any = false;
        for (auto* event = lv2_atom_sequence_begin(&input->body);
             !lv2_atom_sequence_is_end(&input->body, input->atom.size, event);
             event = lv2_atom_sequence_next(event))
        {
            if (event->body.type != atomObject && event->body.type != atomBlank)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != patchGet)
                continue;

            const LV2_Atom* property = nullptr;
            lv2_atom_object_get(object, patchProperty, &property, 0);
            if (property == nullptr)
            {
                std::fill(requested.begin(), requested.end(), 1);
                any = true;
            }
            else if (property->type == atomUrid)
            {
                const auto wanted = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
                for (size_t i = 0; i < properties.size(); ++i)
                    if (properties[i] == wanted)
                    {
                        requested[i] = 1;
                        any = true;
                    }
            }
        }
        return any;
    }

    /** Writes a patch:Set with the plain value of every requested parameter into reports, as one
        sequence; returns the size of its events. */
    uint32_t writeReports()
    {
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(reports.data()), reports.size());
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            if (requested[i] == 0)
                continue;
            // The plain value, as the framework reports a change.
            const auto* ranged = ranges[i];
            const float plain =
                ranged != nullptr ? ranged->convertFrom0to1(ranged->getValue()) : parameters[i]->getValue();

            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0, patchSet);
            lv2_atom_forge_key(&forge, patchProperty);
            lv2_atom_forge_urid(&forge, properties[i]);
            lv2_atom_forge_key(&forge, patchValue);
            lv2_atom_forge_float(&forge, plain);
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);
        const auto* written = reinterpret_cast<const LV2_Atom_Sequence*>(reports.data());
        return written->atom.size - static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body));
    }

    /** Puts the reports, at frame 0, before the framework's own events, which keep their order. */
    void prependReports()
    {
        const uint32_t size = writeReports();
        auto* events = reinterpret_cast<uint8_t*>(output + 1);
        const uint32_t existing = output->atom.size - static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body));
        std::memmove(events + size, events, existing);
        std::memcpy(events, reports.data() + sizeof(LV2_Atom_Sequence), size);
        output->atom.size += size;
    }

    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<const juce::RangedAudioParameter*> ranges; // nullptr for a parameter without a range
    std::vector<LV2_URID> properties;
    std::vector<char> requested;
    std::vector<char> reports;
    uint32_t reserve = 0;
    std::atomic<bool> reportAll{true};

    uint32_t eventInputPort = 0, eventOutputPort = 0;
    const LV2_Atom_Sequence* input = nullptr;
    LV2_Atom_Sequence* output = nullptr;

    LV2_Atom_Forge forge{};
    LV2_URID atomSequence = 0, atomObject = 0, atomBlank = 0, atomUrid = 0;
    LV2_URID patchGet = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
};

Instance& instanceOf(LV2_Handle handle)
{
    return *static_cast<Instance*>(handle);
}

const LV2_State_Interface* frameworkState()
{
    return static_cast<const LV2_State_Interface*>(framework().extension_data(LV2_STATE__interface));
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                      uint32_t flags, const LV2_Feature* const* features)
{
    return frameworkState()->save(instanceOf(handle).handle, store, state, flags, features);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         uint32_t flags, const LV2_Feature* const* features)
{
    auto& instance = instanceOf(handle);
    const auto status = frameworkState()->restore(instance.handle, retrieve, state, flags, features);
    instance.restored();
    return status;
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
    if (map == nullptr)
        return nullptr;

    shell::ProcessorCreationWatch watch;
    auto* inner = framework().instantiate(&framework(), sampleRate, bundlePath, features);
    if (inner == nullptr)
        return nullptr;
    if (watch.created() == nullptr)
    {
        framework().cleanup(inner);
        return nullptr;
    }
    return new Instance(inner, *watch.created(), *map);
}

void cleanup(LV2_Handle handle)
{
    std::unique_ptr<Instance> instance(&instanceOf(handle));
    framework().cleanup(instance->handle);
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state{save, restore};
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return frameworkState() != nullptr ? &state : nullptr;
    return framework().extension_data(uri);
}

// The editor reaches the framework's instance through the host's instance-access feature, which
// carries this shell's handle: it gets the framework's own in its place.
LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                           LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features)
{
    const auto& inner = *juce_lv2ui_descriptor(0);
    std::vector<LV2_Feature> copies;
    std::vector<const LV2_Feature*> list;
    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
        copies.push_back(**feature);
    for (auto& feature : copies)
    {
        if (std::strcmp(feature.URI, LV2_INSTANCE_ACCESS_URI) == 0 && feature.data != nullptr)
            feature.data = instanceOf(feature.data).handle;
        list.push_back(&feature);
    }
    list.push_back(nullptr);
    return inner.instantiate(&inner, pluginUri, bundlePath, write, controller, widget, list.data());
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2_Descriptor descriptor{
        framework().URI,
        instantiate,
        [](LV2_Handle handle, uint32_t port, void* data) { instanceOf(handle).connect(port, data); },
        [](LV2_Handle handle) { instanceOf(handle).activate(); },
        [](LV2_Handle handle, uint32_t frames) { instanceOf(handle).run(frames); },
        [](LV2_Handle handle) { instanceOf(handle).deactivate(); },
        cleanup,
        extensionData,
    };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    const auto* inner = juce_lv2ui_descriptor(index);
    if (inner == nullptr || index != 0)
        return inner;
    static const LV2UI_Descriptor descriptor = [&]
    {
        auto copy = *inner;
        copy.instantiate = instantiateUi;
        return copy;
    }();
    return &descriptor;
}
