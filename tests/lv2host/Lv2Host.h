#pragma once

// A plain LV2 host on lilv, the library that jalv and Ardour host plug-ins with: a world with the
// plug-ins to load, and instances run block by block on the host's own buffers, with the features a
// plain host hands over (URID map and unmap, block-length options, a worker run in place). The hosting
// tests drive the instrument's bundle through it, and the benchmarks the bundle and other plug-ins.

// The LV2 headers' iteration macros declare their variables in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace lv2host
{
/** Bytes on each atom port: the instrument asks for 17 x 72 + 8192. */
constexpr uint32_t eventCapacity = 65536;

/** The folder of the bundle under test: QS_HOSTED_LV2 where set (an installed or another build's
    copy), else the build's own. */
std::string bundleUnderTest(const char* built);

/** The URI map a host hands its plug-ins; a plug-in may map from any of its threads. */
class UridMap
{
public:
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;

    LV2_URID_Map mapFeature{this, [](LV2_URID_Map_Handle self, const char* uri)
                            { return static_cast<UridMap*>(self)->map(uri); }};
    LV2_URID_Unmap unmapFeature{this, [](LV2_URID_Unmap_Handle self, LV2_URID urid)
                                { return static_cast<const UridMap*>(self)->unmap(urid); }};

private:
    mutable std::mutex lock;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** A lilv world: one bundle's plug-ins, or every plug-in installed where LV2 hosts look. */
class World
{
public:
    /** Only the plug-ins of the bundle in this folder. */
    explicit World(const std::string& bundleFolder);
    /** Every installed plug-in (LV2_PATH, else the system's and the user's LV2 folders). */
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /** The plug-in with this URI, or null. */
    const LilvPlugin* find(const char* uri) const;

    LilvWorld* world = nullptr;
};

/** One instance of a plug-in with every port on a buffer of the host's; the first atom input takes
    what is queued (MIDI, patch messages) and the first atom output is handed over empty each block. */
class Instance
{
public:
    Instance(const World& world, const LilvPlugin* plugin, double sampleRate, uint32_t samplesPerBlock);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool loaded() const { return instance != nullptr; }
    /** Why the plug-in could not be instantiated, where it could not. */
    const std::string& whyNotLoaded() const { return failure; }

    void activate();

    LV2_URID map(const char* uri) { return urids.map(uri); }
    const char* unmap(LV2_URID urid) const { return urids.unmap(urid); }

    /** Queues a three-byte MIDI message at the next block's first frame. */
    void midi(uint8_t status, uint8_t data1, uint8_t data2);
    /** Queues a patch:Set of a float property for the next block. */
    void patchSet(LV2_URID property, float value);
    /** Queues a patch:Get for the next block: of one property, or of all where it is 0. */
    void patchGet(LV2_URID property);

    /** One block with what was queued, then the worker's answers, as a host's cycle. */
    void run();

    /** What the first atom output received in the last block. */
    const LV2_Atom_Sequence* events() const;
    /** The audio the last block wrote, the output channels one after another. */
    std::vector<float> lastOutput() const;
    /** The first audio output's buffer. */
    const float* firstOutput() const;

    /** Restores the preset with this label (rdfs:label) through the plug-in's state and its ports;
        false where the plug-in has no such preset. */
    bool applyPreset(const std::string& label);
    /** The state as a host saves it in a project: the ports' values and the plug-in's own. */
    LilvState* save();
    void restore(const LilvState* state);

    /** Jobs the plug-in handed to the worker since it was instantiated. */
    uint64_t workerJobs() const { return jobs; }

private:
    void connectPorts();
    void startInput();
    void deliverWorkerResponses();
    int portIndex(const char* symbol) const;

    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle self, uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle self, uint32_t size, const void* data);

    const World& world;
    const LilvPlugin* plugin;
    uint32_t blockLength;
    LilvInstance* instance = nullptr;
    std::string failure;
    bool active = false;

    UridMap urids;
    int32_t minBlock = 0, maxBlock = 0, nominalBlock = 0, sequenceSize = 0;
    float rate = 0.0f;
    LV2_Options_Option options[6]{};
    LV2_Worker_Schedule schedule{this, scheduleWork};
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{}, scheduleFeature{};
    std::vector<const LV2_Feature*> features;
    const LV2_Worker_Interface* worker = nullptr;
    std::vector<uint8_t> responses;
    uint64_t jobs = 0;

    LV2_URID chunk = 0, sequence = 0, midiEvent = 0, patchSetType = 0, patchGetType = 0, patchProperty = 0,
             patchValue = 0;
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame inputFrame{};
    std::vector<std::vector<uint64_t>> atomBuffers;
    std::vector<uint32_t> atomInputs, atomOutputs, audioOutputs;
    std::vector<float> controls;
    std::vector<std::vector<float>> signals;
};
} // namespace lv2host
