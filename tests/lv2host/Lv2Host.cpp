/*
 * Loads LV2 plug-ins through lilv and runs them block by block in the caller's thread.
 * Constructing an instance checks the required features, instantiates the plug-in, connects its
 * ports to host buffers and opens an event sequence on the first atom input. The queuing methods
 * append to that sequence; run() closes it, processes the block, hands over the worker's answers
 * and opens the next one. The forge keeps the open sequence between calls, so queuing and running
 * must not overlap. Presets and saved states pass through lilv, which reaches the control values
 * by callbacks.
 */
#include "Lv2Host.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <cstring>

namespace lv2host
{
namespace
{
/** A lilv node freed when it goes out of scope. */
struct Node
{
    // The node is owned here; copying is deleted because two owners would free it twice.
    Node(LilvWorld* world, const char* uri) : node(lilv_new_uri(world, uri)) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    LilvNode* node;
};
} // namespace

std::string bundleUnderTest(const char* built)
{
    const char* installed = std::getenv("QS_HOSTED_LV2");
    // A variable that is set but empty counts as unset.
    return installed != nullptr && *installed != 0 ? installed : built;
}

LV2_URID UridMap::map(const char* uri)
{
    const std::lock_guard<std::mutex> held(lock);
    // IDs start at 1 because LV2 reserves 0 for "no URID". The first URI gets 1 and sits in
    // uris[0], the second gets 2 and sits in uris[1]; a URI seen before keeps its ID. One lock
    // covers both containers, so they stay in step.
    const auto [found, added] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    if (added)
        uris.emplace_back(uri);
    return found->second;
}

const char* UridMap::unmap(LV2_URID urid) const
{
    const std::lock_guard<std::mutex> held(lock);
    // With three URIs mapped, 3 reads uris[2], while 0 and 4 give null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

World::World(const std::string& bundleFolder) : world(lilv_world_new())
{
    // LV2 bundle URIs end in a slash, so "/x/a.lv2" becomes "/x/a.lv2/".
    const std::string folder =
        bundleFolder.empty() || bundleFolder.back() == '/' ? bundleFolder : bundleFolder + '/';
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, folder.c_str());
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
}

World::World() : world(lilv_world_new())
{
    lilv_world_load_all(world);
}

World::~World()
{
    lilv_world_free(world);
}

// The plug-in found belongs to the world, which therefore has to outlive the instances made from
// it.
const LilvPlugin* World::find(const char* uri) const
{
    const Node node(world, uri);
    return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node.node);
}

// Failure is reported through the failure text and a null instance, not by an exception, so
// callers check loaded() before anything else.
Instance::Instance(const World& worldToUse, const LilvPlugin* pluginToRun, double sampleRate,
                   uint32_t samplesPerBlock)
    : world(worldToUse), plugin(pluginToRun), blockLength(samplesPerBlock)
{
    if (plugin == nullptr)
    {
        failure = "the plug-in is not installed";
        return;
    }
    // The options below carry pointers to these members, not copies, so the values live as long as
    // the instance. A block length of 512 gives a minimum of 0 and a maximum and nominal length of
    // 512.
    minBlock = 0;
    maxBlock = nominalBlock = static_cast<int32_t>(blockLength);
    sequenceSize = static_cast<int32_t>(eventCapacity);
    rate = static_cast<float>(sampleRate);
    const LV2_URID atomInt = urids.map(LV2_ATOM__Int);
    const auto option = [this](const char* key, uint32_t size, LV2_URID type, const void* value)
    { return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urids.map(key), size, type, value}; };
    options[0] = option(LV2_BUF_SIZE__minBlockLength, sizeof(int32_t), atomInt, &minBlock);
    options[1] = option(LV2_BUF_SIZE__maxBlockLength, sizeof(int32_t), atomInt, &maxBlock);
    options[2] = option(LV2_BUF_SIZE__nominalBlockLength, sizeof(int32_t), atomInt, &nominalBlock);
    options[3] = option(LV2_BUF_SIZE__sequenceSize, sizeof(int32_t), atomInt, &sequenceSize);
    options[4] = option(LV2_PARAMETERS__sampleRate, sizeof(float), urids.map(LV2_ATOM__Float), &rate);
    // The zeroed entry marks the end of the options.
    options[5] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    mapFeature = {LV2_URID__map, &urids.mapFeature};
    unmapFeature = {LV2_URID__unmap, &urids.unmapFeature};
    optionsFeature = {LV2_OPTIONS__options, options};
    boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    scheduleFeature = {LV2_WORKER__schedule, &schedule};
    // The null pointer ends the list, as LV2 requires. The same list is passed again when state is
    // saved or restored.
    features = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, &scheduleFeature, nullptr};

    // A plug-in that needs more than a plain host gives is refused by name rather than by a crash.
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH(nodes, i, required)
    {
        const char* uri = lilv_node_as_uri(lilv_nodes_get(required, i));
        // hardRTCapable needs no data from the host, so it is accepted without an entry in the
        // list.
        bool given = std::strcmp(uri, LV2_CORE__hardRTCapable) == 0;
        for (const LV2_Feature* feature : features)
            given = given || (feature != nullptr && std::strcmp(feature->URI, uri) == 0);
        // All missing features are gathered before giving up, giving text such as "it needs A, B".
        if (!given)
            failure += (failure.empty() ? "it needs " : ", ") + std::string(uri);
    }
    lilv_nodes_free(required);
    if (!failure.empty())
        return;

    instance = lilv_plugin_instantiate(plugin, sampleRate, features.data());
    if (instance == nullptr)
    {
        failure = "it does not instantiate";
        return;
    }
    // Stays null for a plug-in without a worker interface; scheduling and delivery both test for
    // that.
    worker = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
    // Room taken in advance, so that answers up to this total cause no allocation during a block.
    responses.reserve(eventCapacity);

    chunk = urids.map(LV2_ATOM__Chunk);
    sequence = urids.map(LV2_ATOM__Sequence);
    midiEvent = urids.map(LV2_MIDI__MidiEvent);
    patchSetType = urids.map(LV2_PATCH__Set);
    patchGetType = urids.map(LV2_PATCH__Get);
    patchProperty = urids.map(LV2_PATCH__property);
    patchValue = urids.map(LV2_PATCH__value);
    lv2_atom_forge_init(&forge, &urids.mapFeature);
    connectPorts();
    // connectPorts() frees the instance and nulls it when it meets a port it cannot serve.
    if (instance != nullptr)
        startInput();
}

// Deactivation comes before freeing, and only after an activate(). The port buffers are members,
// so they still exist while the plug-in shuts down.
Instance::~Instance()
{
    if (instance == nullptr)
        return;
    if (active)
        lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

void Instance::connectPorts()
{
    LilvWorld* lilv = world.world;
    const Node audioClass(lilv, LILV_URI_AUDIO_PORT), controlClass(lilv, LILV_URI_CONTROL_PORT),
        cvClass(lilv, LILV_URI_CV_PORT), atomClass(lilv, LV2_ATOM__AtomPort),
        inputClass(lilv, LILV_URI_INPUT_PORT), optional(lilv, LV2_CORE__connectionOptional);
    const auto numPorts = lilv_plugin_get_num_ports(plugin);
    // The outer vectors get their final size before any address is handed out; resizing them later
    // would leave the plug-in with dangling pointers.
    controls.assign(numPorts, 0.0f);
    signals.assign(numPorts, {});
    atomBuffers.assign(numPorts, {});
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool input = lilv_port_is_a(plugin, port, inputClass.node);
        void* buffer = nullptr;
        if (lilv_port_is_a(plugin, port, atomClass.node))
        {
            // Elements of 64 bits give the 8-byte alignment atoms need: 65536 bytes make 8192
            // elements.
            atomBuffers[i].assign(eventCapacity / sizeof(uint64_t), 0);
            (input ? atomInputs : atomOutputs).push_back(i);
            buffer = atomBuffers[i].data();
        }
        else if (lilv_port_is_a(plugin, port, audioClass.node) || lilv_port_is_a(plugin, port, cvClass.node))
        {
            signals[i].assign(blockLength, 0.0f);
            // CV outputs get a buffer too but are not listed, so they stay out of lastOutput().
            if (!input && lilv_port_is_a(plugin, port, audioClass.node))
                audioOutputs.push_back(i);
            buffer = signals[i].data();
        }
        else if (lilv_port_is_a(plugin, port, controlClass.node))
        {
            LilvNode* value = nullptr;
            // Only the default is asked for; a control port without one starts at 0.
            lilv_port_get_range(plugin, port, &value, nullptr, nullptr);
            controls[i] = value != nullptr ? lilv_node_as_float(value) : 0.0f;
            lilv_node_free(value);
            buffer = &controls[i];
        }
        else if (!lilv_port_has_property(plugin, port, optional.node))
        {
            // Only a port marked connectionOptional may be of an unknown kind, and it is connected
            // to null. Any other such port ends the loading.
            failure = "port " + std::string(lilv_node_as_string(lilv_port_get_symbol(plugin, port))) +
                      " is of a kind this host does not connect";
            lilv_instance_free(instance);
            instance = nullptr;
            return;
        }
        lilv_instance_connect_port(instance, i, buffer);
    }
}

void Instance::activate()
{
    lilv_instance_activate(instance);
    active = true;
}

// Rewinds the forge to the start of the buffer, which discards the events of the block just run,
// and leaves the new sequence open in inputFrame. The unit 0 means time stamps in frames.
void Instance::startInput()
{
    if (atomInputs.empty())
        return;
    auto& buffer = atomBuffers[atomInputs.front()];
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(buffer.data()), eventCapacity);
    lv2_atom_forge_sequence_head(&forge, &inputFrame, 0);
}

// An event is a time stamp, an atom header and the body: 8 + 8 + 3 bytes, which the forge pads to
// 24. All queued events carry frame 0, so the plug-in meets them in the order of the calls.
void Instance::midi(uint8_t status, uint8_t data1, uint8_t data2)
{
    const uint8_t bytes[]{status, data1, data2};
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_atom(&forge, sizeof(bytes), midiEvent);
    lv2_atom_forge_write(&forge, bytes, sizeof(bytes));
}

// The object is written as keys, each followed by its value. The pop closes the object only; the
// surrounding sequence stays open for further events.
void Instance::patchSet(LV2_URID property, float value)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &frame, 0, patchSetType);
    lv2_atom_forge_key(&forge, patchProperty);
    lv2_atom_forge_urid(&forge, property);
    lv2_atom_forge_key(&forge, patchValue);
    lv2_atom_forge_float(&forge, value);
    lv2_atom_forge_pop(&forge, &frame);
}

void Instance::patchGet(LV2_URID property)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &frame, 0, patchGetType);
    // Leaving the property key out is what turns the request into one for all properties.
    if (property != 0)
    {
        lv2_atom_forge_key(&forge, patchProperty);
        lv2_atom_forge_urid(&forge, property);
    }
    lv2_atom_forge_pop(&forge, &frame);
}

void Instance::run()
{
    // Closes the sequence startInput() opened; whatever is queued from here on belongs to the next
    // block.
    if (!atomInputs.empty())
        lv2_atom_forge_pop(&forge, &inputFrame);
    // The other inputs carry nothing: an empty sequence each.
    for (std::size_t i = 1; i < atomInputs.size(); ++i)
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(atomBuffers[atomInputs[i]].data());
        // The size counts what follows the atom header, so an empty sequence has the 8 bytes of
        // its body header and not 0.
        in->atom = {static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body)), sequence};
        in->body = {0, 0};
    }
    for (const auto port : atomOutputs)
    {
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(atomBuffers[port].data());
        // An output port announces its room as a Chunk: 65536 less the 8-byte header is 65528. The
        // plug-in writes its own header over this one, so it is set anew for each block.
        out->atom.type = chunk;
        out->atom.size = eventCapacity - static_cast<uint32_t>(sizeof(LV2_Atom));
    }
    lilv_instance_run(instance, blockLength);
    deliverWorkerResponses();
    // Only the input is reset here, so events() and lastOutput() can be read until the next run().
    startInput();
}

// Walks the records that respond() appended, each a 4-byte length followed by its data. A 5-byte
// answer takes 9 bytes, so the next length starts at offset 9; being possibly unaligned, it is
// read with memcpy.
void Instance::deliverWorkerResponses()
{
    if (worker == nullptr)
        return;
    std::size_t at = 0;
    while (at + sizeof(uint32_t) <= responses.size())
    {
        uint32_t size = 0;
        std::memcpy(&size, responses.data() + at, sizeof(size));
        at += sizeof(size);
        worker->work_response(lilv_instance_get_handle(instance), size, responses.data() + at);
        at += size;
    }
    responses.clear();
    // end_run is optional in the extension, and is called after every block, even one without
    // answers.
    if (worker->end_run != nullptr)
        worker->end_run(lilv_instance_get_handle(instance));
}

// The work is done at once, in the caller's thread, as jalv does when it runs without a worker
// thread; its answers reach the plug-in after the block, as the extension asks.
LV2_Worker_Status Instance::scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    auto& self = *static_cast<Instance*>(handle);
    // While the plug-in is still instantiating, both pointers are null, so work scheduled that
    // early is refused.
    if (self.worker == nullptr || self.instance == nullptr)
        return LV2_WORKER_ERR_UNKNOWN;
    ++self.jobs;
    return self.worker->work(lilv_instance_get_handle(self.instance), respond, &self, size, data);
}

// Copies the answer, because the plug-in's data need not outlive this call. No lock is taken,
// since work() runs in the thread that scheduled it.
LV2_Worker_Status Instance::respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    auto& responses = static_cast<Instance*>(handle)->responses;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto* length = reinterpret_cast<const uint8_t*>(&size);
    responses.insert(responses.end(), length, length + sizeof(size));
    responses.insert(responses.end(), bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

const LV2_Atom_Sequence* Instance::events() const
{
    return atomOutputs.empty()
               ? nullptr
               : reinterpret_cast<const LV2_Atom_Sequence*>(atomBuffers[atomOutputs.front()].data());
}

// Two outputs with blocks of 256 give 512 samples, the second channel starting at index 256.
std::vector<float> Instance::lastOutput() const
{
    std::vector<float> samples;
    for (const auto port : audioOutputs)
        samples.insert(samples.end(), signals[port].begin(), signals[port].end());
    return samples;
}

const float* Instance::firstOutput() const
{
    return audioOutputs.empty() ? nullptr : signals[audioOutputs.front()].data();
}

// Gives -1 for a symbol the plug-in does not have, which both state callbacks check.
int Instance::portIndex(const char* symbol) const
{
    LilvNode* name = lilv_new_string(world.world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, name);
    lilv_node_free(name);
    return port == nullptr ? -1 : static_cast<int>(lilv_port_get_index(plugin, port));
}

// Called by lilv for port values while a state is restored. Type and size both have to match
// before the value is read, and it is then converted to float, the format of control ports.
// Unknown symbols and other types leave the controls as they were. The plug-in sees the new value
// at its next run, as its port points into controls.
void Instance::setPortValue(const char* symbol, void* handle, const void* value, uint32_t size, uint32_t type)
{
    auto& self = *static_cast<Instance*>(handle);
    const int index = self.portIndex(symbol);
    if (index < 0)
        return;
    auto& control = self.controls[static_cast<std::size_t>(index)];
    if (type == self.urids.map(LV2_ATOM__Float) && size == sizeof(float))
        control = *static_cast<const float*>(value);
    else if (type == self.urids.map(LV2_ATOM__Double) && size == sizeof(double))
        control = static_cast<float>(*static_cast<const double*>(value));
    else if ((type == self.urids.map(LV2_ATOM__Int) || type == self.urids.map(LV2_ATOM__Bool)) &&
             size == sizeof(int32_t))
        control = static_cast<float>(*static_cast<const int32_t*>(value));
    else if (type == self.urids.map(LV2_ATOM__Long) && size == sizeof(int64_t))
        control = static_cast<float>(*static_cast<const int64_t*>(value));
}

// The counterpart for saving: returns the address of the control value and describes it as a
// float, or null with size and type 0 for an unknown symbol.
const void* Instance::portValue(const char* symbol, void* handle, uint32_t* size, uint32_t* type)
{
    auto& self = *static_cast<Instance*>(handle);
    const int index = self.portIndex(symbol);
    if (index < 0)
    {
        *size = 0;
        *type = 0;
        return nullptr;
    }
    *size = sizeof(float);
    *type = self.urids.map(LV2_ATOM__Float);
    return &self.controls[static_cast<std::size_t>(index)];
}

bool Instance::applyPreset(const std::string& label)
{
    LilvWorld* lilv = world.world;
    const Node presetClass(lilv, LV2_PRESETS__Preset), labelProperty(lilv, LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass.node);
    const auto labelled = [&](const LilvNode* preset)
    {
        LilvNode* name = lilv_world_get(lilv, preset, labelProperty.node, nullptr);
        const bool found = name != nullptr && label == lilv_node_as_string(name);
        lilv_node_free(name);
        return found;
    };
    // Most bundles name their presets in the manifest, so only the preset wanted is read in full;
    // the others' labels stand in the presets' own files.
    const LilvNode* wanted = nullptr;
    // The first pass looks only at what is already loaded; the second reads each preset's file
    // before comparing labels.
    for (const bool readAll : {false, true})
    {
        LILV_FOREACH(nodes, i, presets)
        {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            if (readAll)
                lilv_world_load_resource(lilv, preset);
            // The first match wins where several presets share a label.
            if (wanted == nullptr && labelled(preset))
                wanted = preset;
        }
        if (wanted != nullptr)
            break;
    }
    bool applied = false;
    if (wanted != nullptr)
    {
        lilv_world_load_resource(lilv, wanted);
        // A preset whose state cannot be built leaves applied false, just like a missing one.
        if (LilvState* state = lilv_state_new_from_world(lilv, &urids.mapFeature, wanted))
        {
            restore(state);
            lilv_state_free(state);
            applied = true;
        }
    }
    // wanted points into this collection, so it is freed only after the last use.
    lilv_nodes_free(presets);
    return applied;
}

// The caller owns the result and frees it with lilv_state_free. The null arguments are the folders
// for files, none of which are given here.
LilvState* Instance::save()
{
    return lilv_state_new_from_instance(plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr,
                                        nullptr, portValue, this, 0, features.data());
}

// lilv hands the port values to setPortValue and the rest to the plug-in's own state interface,
// where it has one.
void Instance::restore(const LilvState* state)
{
    lilv_state_restore(state, instance, setPortValue, this, 0, features.data());
}
} // namespace lv2host
