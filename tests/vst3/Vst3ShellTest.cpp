/*
 * Drives the plug-in through its factory as a host would and checks what comes back: class data,
 * parameters and their texts, programs, MIDI mapping, audio, buses and saved states. A fixture
 * makes the component and the controller, links them on request and hands out audio blocks and
 * saved states as plain vectors that can be compared. Parameter changes take two roads, straight
 * to the controller or inside a block to the component, and the state tests check how the two
 * halves agree. The event list and the state framing are also tested alone.
 */
#include "Vst3TestHost.h"

#include "params/FactoryPrograms.h"
#include "params/ParameterTable.h"
#include "state/StateDocument.h"
#include "tuning/Tuning.h"
#include "vst3/BlockEvents.h"
#include "vst3/Controller.h"
#include "vst3/Identity.h"
#include "vst3/StateFraming.h"
#include "vst3/TuningMenu.h"
#include "vst3/Utf16.h"
#include "vst3/WideText.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

using namespace Steinberg;

namespace
{
std::string text(const Vst::TChar* utf16)
{
    return vst3::toUtf8(utf16);
}

/** A component and a controller made through the factory, initialised and connected as hosts do. */
struct Plugin
{
    // With connect false the two halves are not introduced to each other, which the state tests
    // use to check that the controller can work from the state alone.
    Plugin(bool connect = true)
    {
        factory = owned(GetPluginFactory());
        PClassInfo info;
        // Class 0 is the component and class 1 the controller, the order the factory test checks.
        factory->getClassInfo(0, &info);
        factory->createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&component));
        factory->getClassInfo(1, &info);
        factory->createInstance(info.cid, Vst::IEditController::iid, reinterpret_cast<void**>(&controller));
        component->initialize(host);
        controller->initialize(host);
        // queryInterface adds a reference of its own, which the destructor gives back before the
        // component is terminated.
        component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        controller->setComponentHandler(&handler);
        if (connect)
        {
            FUnknownPtr<Vst::IConnectionPoint> a(component);
            FUnknownPtr<Vst::IConnectionPoint> b(controller);
            a->connect(b);
            b->connect(a);
        }
    }
    // The interfaces are raw pointers, so their references are released by hand. Both halves are
    // terminated before either is released, while the host they were initialised with still
    // exists.
    ~Plugin()
    {
        processor->release();
        controller->terminate();
        component->terminate();
        controller->release();
        component->release();
    }

    // Keeps the order of a host: arrangement, setup, activation, processing. A failed ASSERT in
    // here ends this function and not the test that called it.
    void prepare(double rate, int32 block, Vst::SpeakerArrangement arrangement = Vst::SpeakerArr::kStereo)
    {
        Vst::SpeakerArrangement out = arrangement;
        ASSERT_EQ(processor->setBusArrangements(nullptr, 0, &out, 1), kResultTrue);
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, block, rate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultTrue);
        ASSERT_EQ(component->setActive(true), kResultOk);
        processor->setProcessing(true);
    }

    /** One block; returns the left and right channels (one of them for a mono bus). */
    std::vector<std::vector<float>> process(int32 n, vst3test::Events* events = nullptr,
                                            vst3test::Changes* changes = nullptr, int channels = 2)
    {
        // The buffers start at 1.0 and not 0, so a block the plug-in fails to write shows up as
        // sound where silence is expected.
        std::vector<std::vector<float>> out(static_cast<size_t>(channels),
                                            std::vector<float>(static_cast<size_t>(n), 1.0f));
        std::vector<float*> pointers;
        for (auto& c : out)
            pointers.push_back(c.data());
        Vst::AudioBusBuffers bus{};
        bus.numChannels = channels;
        bus.channelBuffers32 = pointers.data();
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numOutputs = 1;
        data.outputs = &bus;
        data.inputEvents = events;
        data.inputParameterChanges = changes;
        // EXPECT is used because an ASSERT returns without a value, which this function cannot do.
        EXPECT_EQ(processor->process(data), kResultTrue);
        return out;
    }

    std::vector<std::uint8_t> state()
    {
        auto stream = owned(new MemoryStream());
        EXPECT_EQ(component->getState(stream), kResultOk);
        return std::vector<std::uint8_t>(stream->getData(), stream->getData() + stream->getSize());
    }

    IPtr<IPluginFactory> factory;
    IPtr<Vst::HostApplication> host = owned(new Vst::HostApplication());
    vst3test::Handler handler;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};

double normalisedOf(Vst::IEditController& controller, Vst::ParamID id)
{
    return controller.getParamNormalized(id);
}

std::string textOf(Vst::IEditController& controller, Vst::ParamID id, double value)
{
    Vst::String128 s{};
    EXPECT_EQ(controller.getParamStringByValue(id, value, s), kResultOk);
    return text(s);
}

// The range is half open: 0 to 100 and 100 to 512 share no sample, so a note's first sample
// belongs to the second.
bool anyNonZero(const std::vector<float>& samples, size_t from, size_t to)
{
    return std::any_of(samples.begin() + static_cast<long>(from), samples.begin() + static_cast<long>(to),
                       [](float x) { return x != 0.0f; });
}
} // namespace

TEST(Vst3Factory, ClassesAndIdentity)
{
    auto factory = owned(GetPluginFactory());
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Osterlynn");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16);
    ASSERT_EQ(factory->countClasses(), 3);

    FUnknownPtr<IPluginFactory2> factory2(factory);
    ASSERT_TRUE(factory2);
    struct Expected
    {
        const char* category;
        int32 flags;
        const char* subCategories;
        std::array<unsigned char, 16> cid;
    };
    // The class IDs as they are stored (COM layout), from the plug-in's identity.
    const std::array<Expected, 3> expected{{
        {"Audio Module Class",
         2,
         "Instrument|Synth",
         {0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 'O', 's', 't', 'l', 'Q', 's', '8', '1'}},
        {"Component Controller Class",
         2,
         "Instrument|Synth",
         {0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 'O', 's', 't', 'l', 'Q', 's', '8', '1'}},
        {"Plugin Compatibility Class",
         0,
         "",
         {0x01, 0xEF, 0xCD, 0xAB, 0xDE, 0xC0, 0x0D, 0xF0, 'O', 's', 't', 'l', 'Q', 's', '8', '1'}},
    }};
    for (int32 i = 0; i < 3; ++i)
    {
        PClassInfo2 c;
        ASSERT_EQ(factory2->getClassInfo2(i, &c), kResultOk);
        const auto& e = expected[static_cast<size_t>(i)];
        // A class ID is 16 raw bytes that may hold zeros, so it is compared by length and not as a
        // string.
        EXPECT_EQ(std::memcmp(c.cid, e.cid.data(), 16), 0) << i;
        EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(c.category, e.category);
        EXPECT_STREQ(c.name, "Quorvel Strings 81");
        EXPECT_EQ(c.classFlags, static_cast<uint32>(e.flags));
        EXPECT_STREQ(c.subCategories, e.subCategories);
        EXPECT_STREQ(c.vendor, "Osterlynn");
        EXPECT_STREQ(c.version, "1.2.0");
        EXPECT_STREQ(c.sdkVersion, "VST 3.7.12");
    }
    PClassInfo none;
    EXPECT_NE(factory->getClassInfo(3, &none), kResultOk);
    void* obj = nullptr;
    // The text is longer than 16 characters, so reading it as a class ID stays inside it.
    EXPECT_NE(factory->createInstance("not a class id at all", Vst::IComponent::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
}

TEST(Vst3Parameters, PublishedAsTheWrapperDoes)
{
    Plugin plugin;
    auto& controller = *plugin.controller;
    // The seventeen, the bypass, the program selector and 16 channels of 130 MIDI controllers.
    ASSERT_EQ(controller.getParameterCount(), params::numParameters + 2 + 16 * 130);

    // Short titles hold at most eight characters and are not trimmed, which is why "Sustain " ends
    // in a space.
    struct Row
    {
        Vst::ParamID id;
        const char* shortTitle;
        const char* units;
        int32 stepCount;
        double defaultNormalised;
    };
    // Numbers from the hash of each ID string; defaults as hosts read them from the Linux VST3.
    const std::array<Row, params::numParameters> rows{{
        {0x00367ff8, "Tune", "", 0, 0.5},
        {0x2f96ebed, "Cutoff", "", 0, 1.0},
        {0x0962884e, "Resonanc", "", 0, 0.0},
        {0x38aef6d9, "Volume B", "", 0, 0.7},
        {0x4172429a, "Crescend", "", 0, 0.36979},
        {0x119e6223, "Sustain ", "", 0, 0.56255},
        {0x4faae71a, "Volume", "", 0, 0.7},
        {0x25346740, "Contraba", "", 1, 0.0},
        {0x05a2a34d, "Cello", "", 1, 1.0},
        {0x06b03e91, "Viola", "", 1, 1.0},
        {0x4f5794f5, "Violin", "", 1, 1.0},
        {0x417f4bc9, "Trumpet", "", 1, 0.0},
        {0x0030f583, "Horn", "", 1, 0.0},
        {0x00c3c909, "Ensemble", "", 1, 1.0},
        {0x45062657, "Phaser", "", 1, 0.0},
        {0x5f3b774c, "Phaser C", "", 1, 0.0},
        {0x6e73e3d7, "Phaser R", "Hz", 0, 0.28467},
    }};
    for (int32 i = 0; i < params::numParameters; ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ(controller.getParameterInfo(i, info), kResultOk);
        const auto& row = rows[static_cast<size_t>(i)];
        EXPECT_EQ(info.id, row.id) << i;
        EXPECT_EQ(text(info.title), params::specs[static_cast<size_t>(i)].name);
        EXPECT_EQ(text(info.shortTitle), row.shortTitle);
        EXPECT_EQ(text(info.units), row.units);
        EXPECT_EQ(info.stepCount, row.stepCount);
        // The expected defaults are rounded to five decimals, and the tolerance covers the
        // rounding.
        EXPECT_NEAR(info.defaultNormalizedValue, row.defaultNormalised, 1e-5) << i;
        EXPECT_EQ(info.flags, Vst::ParameterInfo::kCanAutomate);
        EXPECT_EQ(info.unitId, Vst::kRootUnitId);
    }

    Vst::ParameterInfo bypass{};
    ASSERT_EQ(controller.getParameterInfo(params::numParameters, bypass), kResultOk);
    EXPECT_EQ(bypass.id, 0x62797073u);
    EXPECT_EQ(text(bypass.title), "Bypass");
    EXPECT_EQ(bypass.stepCount, 1);
    EXPECT_EQ(bypass.flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);

    Vst::ParameterInfo program{};
    ASSERT_EQ(controller.getParameterInfo(params::numParameters + 1, program), kResultOk);
    EXPECT_EQ(program.id, 0x70727374u);
    EXPECT_EQ(text(program.title), "Program");
    // Fifty programs make 49 steps: program n sits at n / 49, from 0 to 1.
    EXPECT_EQ(program.stepCount, 49);
    EXPECT_EQ(program.defaultNormalizedValue, 0.0);
    EXPECT_EQ(program.flags, Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kCanAutomate);

    Vst::ParameterInfo last{};
    ASSERT_EQ(controller.getParameterInfo(controller.getParameterCount() - 1, last), kResultOk);
    // The last ID is offset 2079, which is 15 * 130 + 129: channels count from 0, and the title
    // shows the same pair.
    EXPECT_EQ(last.id, 0x6d636d00u + 16 * 130 - 1);
    EXPECT_EQ(text(last.title), "MIDI CC 15|129");
    EXPECT_EQ(last.flags, 0);
}

TEST(Vst3Parameters, TextsBothWays)
{
    Plugin plugin;
    auto& c = *plugin.controller;
    struct Case
    {
        Vst::ParamID id;
        double normalised;
        const char* expected;
    };
    // Switch texts turn at one half: 0.49 reads Off for the cello, 0.5 On for the bypass. Tune is
    // centred at 0.5, and 0.41 lies 0.09 below it for -18 ct, or 2 ct for each hundredth.
    const Case cases[] = {
        {0x2f96ebed, 1.0, "20.0 kHz"},
        {0x2f96ebed, 0.0, "40 Hz"},
        {0x00367ff8, 0.5, "+0 ct"},
        {0x00367ff8, 0.41, "-18 ct"},
        {0x4faae71a, 0.7, "70%"},
        {0x4172429a, 1.0, "4.00 s"},
        {0x4172429a, 0.0, "5 ms"},
        {0x05a2a34d, 1.0, "On"},
        {0x05a2a34d, 0.49, "Off"},
        {0x6e73e3d7, 1.0, "8.0000000"},
        {0x62797073, 0.5, "On"},
        {0x70727374, 1.0, "Velvet Ensemble"},
        {0x70727374, 0.0, "Seventies Strings"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(textOf(c, k.id, k.normalised), k.expected) << k.id << " " << k.normalised;

    // Reads a text back to a normalised value. The start value of -1 lies outside 0 to 1, so a
    // call that leaves it alone cannot pass for a real reading.
    const auto valueOf = [&](Vst::ParamID id, const char* s)
    {
        Vst::String128 t{};
        vst3::toString128(s, t);
        Vst::ParamValue v = -1.0;
        EXPECT_EQ(c.getParamValueByString(id, t, v), kResultOk) << s;
        return v;
    };
    // The framework reads a float parameter's leading number as a plain value.
    EXPECT_NEAR(valueOf(0x2f96ebed, "40"), 0.0, 1e-7);
    EXPECT_NEAR(valueOf(0x0962884e, "0.25"), 0.25, 1e-7);
    // Volume shows 0.7 as 70%, but reading takes the leading 70 as the plain value, which ends at
    // the top of the range, 1.0. Shown and typed texts are therefore not inverse here.
    EXPECT_EQ(valueOf(0x4faae71a, "70%"), 1.0);
    EXPECT_EQ(valueOf(0x05a2a34d, "YES"), 1.0);
    EXPECT_EQ(valueOf(0x05a2a34d, "off"), 0.0);
    EXPECT_EQ(valueOf(0x05a2a34d, "2"), 1.0);
    EXPECT_NEAR(valueOf(0x70727374, "Velvet Ensemble"), 1.0, 1e-12);
}

TEST(Vst3Programs, ListAndSelection)
{
    Plugin plugin;
    FUnknownPtr<Vst::IUnitInfo> units(plugin.controller);
    ASSERT_TRUE(units);
    ASSERT_EQ(units->getUnitCount(), 1);
    Vst::UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultTrue);
    // The list's ID is the same number as the program selector's parameter ID.
    EXPECT_EQ(unit.programListId, 0x70727374);
    Vst::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultTrue);
    EXPECT_EQ(text(list.name), "Factory Presets");
    EXPECT_EQ(list.programCount, 50);
    Vst::String128 name{};
    ASSERT_EQ(units->getProgramName(list.id, 49, name), kResultTrue);
    EXPECT_EQ(text(name), "Velvet Ensemble");
    EXPECT_NE(units->getProgramName(list.id, 50, name), kResultTrue);
    EXPECT_NE(units->getProgramName(list.id, -1, name), kResultTrue);

    // Choosing "Squelch Brass" writes every parameter as one gesture each, in the programs' order.
    plugin.handler.edits.clear();
    // With 49 steps, 44 / 49 is program 44. The edits were cleared first so that the indices below
    // start at this selection.
    ASSERT_EQ(plugin.controller->setParamNormalized(0x70727374, 44.0 / 49.0), kResultOk);
    ASSERT_EQ(plugin.handler.edits.size(), 3u * params::numParameters);
    for (size_t i = 0; i < params::programWriteOrder.size(); ++i)
    {
        // Entries come in threes, begin, value, end, so the write at place i fills 3i to 3i + 2:
        // the third parameter written has 6, 7 and 8. The ID is read from the middle one.
        const auto id = vst3::parameterId(static_cast<int>(params::programWriteOrder[i]));
        EXPECT_EQ(plugin.handler.edits[3 * i].kind, vst3test::Edit::begin);
        EXPECT_EQ(plugin.handler.edits[3 * i + 1].id, id);
        EXPECT_EQ(plugin.handler.edits[3 * i + 2].kind, vst3test::Edit::end);
    }
    // The program's values can be read from the controller as soon as setParamNormalized returns,
    // with no block processed.
    EXPECT_EQ(normalisedOf(*plugin.controller, 0x00c3c909), 0.0); // ensemble off
    EXPECT_EQ(textOf(*plugin.controller, 0x2f96ebed, normalisedOf(*plugin.controller, 0x2f96ebed)), "900 Hz");
    EXPECT_EQ(textOf(*plugin.controller, 0x0962884e, normalisedOf(*plugin.controller, 0x0962884e)), "75%");
}

TEST(Vst3MidiMapping, EveryControllerOnEveryChannel)
{
    Plugin plugin;
    FUnknownPtr<Vst::IMidiMapping> mapping(plugin.controller);
    ASSERT_TRUE(mapping);
    Vst::ParamID id = 0;
    // The arguments are bus, channel and controller, counted from 0; the ID is the base plus
    // channel * 130 plus controller.
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, 123, id), kResultTrue);
    EXPECT_EQ(id, 0x6d636d00u + 123);
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 15, Vst::kPitchBend, id), kResultTrue);
    EXPECT_EQ(id, 0x6d636d00u + 15 * 130 + 129);
    // Channel 16 and controller 130 are the first past the ends. By the ID formula, controller 130
    // on channel 0 would collide with controller 0 on channel 1.
    EXPECT_NE(mapping->getMidiControllerAssignment(0, 16, 0, id), kResultTrue);
    EXPECT_NE(mapping->getMidiControllerAssignment(0, 0, 130, id), kResultTrue);
}

TEST(Vst3Processing, NotesStartAtTheirSampleAndBypassSilences)
{
    for (const auto arrangement : {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono})
    {
        const int channels = arrangement == Vst::SpeakerArr::kStereo ? 2 : 1;
        Plugin plugin;
        plugin.prepare(44100.0, 512, arrangement);
        vst3test::Events events;
        events.noteOn(100, 60, 0.8f);
        const auto out = plugin.process(512, &events, nullptr, channels);
        for (const auto& channel : out)
        {
            // The first 100 samples must be written as zeros, since the buffers went in filled
            // with 1.0.
            EXPECT_FALSE(anyNonZero(channel, 0, 100));
            EXPECT_TRUE(anyNonZero(channel, 100, 512));
        }

        vst3test::Changes bypass;
        bypass.add(0x62797073, 0, 1.0);
        // No note-off was sent, so the silence has to come from the bypass, and from the block's
        // first sample on.
        const auto bypassed = plugin.process(512, nullptr, &bypass, channels);
        for (const auto& channel : bypassed)
            EXPECT_FALSE(anyNonZero(channel, 0, 512));
    }
}

TEST(Vst3Processing, VelocityRoundingToZeroIsANoteOff)
{
    // The framework turns a velocity below half a MIDI step into a note-on of velocity 0, which
    // the engine takes as a note-off: the key never sounds.
    Plugin plugin;
    plugin.prepare(48000.0, 256);
    vst3test::Events events;
    // 0.5 / 127 - 0.0001 is about 0.00384; times 127 that is 0.487, which rounds to 0.
    events.noteOn(0, 60, 0.5f / 127.0f - 1e-4f);
    const auto out = plugin.process(256, &events);
    EXPECT_FALSE(anyNonZero(out[0], 0, 256));
}

TEST(Vst3Processing, TailAndLatency)
{
    Plugin plugin;
    plugin.prepare(96000.0, 1000);
    // 960000 samples are ten seconds at 96000 Hz.
    EXPECT_EQ(plugin.processor->getTailSamples(), 960000u);
    EXPECT_EQ(plugin.processor->getLatencySamples(), 0u);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(Vst::kSample64), kResultFalse);
    Vst::SpeakerArrangement surround = Vst::SpeakerArr::k51;
    EXPECT_EQ(plugin.processor->setBusArrangements(nullptr, 0, &surround, 1), kResultFalse);
}

TEST(Vst3Events, OrderedByPositionThenArrival)
{
    vst3::BlockEvents events;
    // Positions go in as 10, 5, 10, -3 and come out as -3, 5, 10, 10. The two at 10 keep their
    // arrival order, note-on before note-off; swapped, the note would be left sounding. The
    // negative position is kept as it is, not raised to 0.
    events.add(10, 0x90, 60, 100, 3);
    events.add(5, 0xB0, 123, 0, 3);
    events.add(10, 0x80, 60, 0, 3);
    events.add(-3, 0x90, 61, 1, 3);
    const auto& sorted = events.sorted();
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0].samplePosition, -3);
    EXPECT_EQ(sorted[1].data[0], 0xB0);
    EXPECT_EQ(sorted[2].data[0], 0x90);
    EXPECT_EQ(sorted[3].data[0], 0x80);

    events.clear();
    // Ten more than the list has room for: the surplus is dropped and the size stops at the
    // capacity.
    for (size_t i = 0; i < vst3::BlockEvents::capacity + 10; ++i)
        events.add(0, 0x90, 60, 1, 3);
    EXPECT_EQ(events.sorted().size(), vst3::BlockEvents::capacity);
}

TEST(Vst3StateFraming, PrivateDataAsTheWrapperWritesIt)
{
    std::vector<std::uint8_t> state{'V', 'C', '2', '!'};
    vst3::framing::appendPrivateData(state, true);
    // Eight zero bytes, the value tree "JUCEPrivateData" {Bypass: true}, its size, the identifier.
    const std::string tree = std::string("JUCEPrivateData\0\x01\x01"
                                         "Bypass\0\x01\x01\x02\x00",
                                         29);
    // The tree holds zero bytes, so its length is passed: 16 for the name with its zero, 2, 7 for
    // Bypass with its zero, and 4 make 29. The literal is split before Bypass because \x01
    // followed by B would read as one longer hex escape.
    std::vector<std::uint8_t> expected{'V', 'C', '2', '!', 0, 0, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), tree.begin(), tree.end());
    // The size 29 as eight bytes, lowest first. The appended data is thus 8 + 29 + 8 + 15 = 60
    // bytes, the 60 that the state tests count back from the end.
    for (const std::uint8_t b : {29, 0, 0, 0, 0, 0, 0, 0})
        expected.push_back(b);
    for (const char ch : std::string("JUCEPrivateData"))
        expected.push_back(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(state, expected);

    const auto split = vst3::framing::split(state.data(), state.size());
    EXPECT_FALSE(split.malformed);
    EXPECT_EQ(split.stateSize, 4u);
    ASSERT_TRUE(split.bypassed.has_value());
    EXPECT_TRUE(*split.bypassed);

    // A size pointing before the start is refused, not followed.
    auto hostile = state;
    // The size field is the eight bytes before the 15 of the identifier, and this is its lowest
    // byte, at index 64 - 23 = 41. 29 becomes 255, far more than the bytes in front of it.
    hostile.at(hostile.size() - 15 - 8) = 0xFF;
    EXPECT_TRUE(vst3::framing::split(hostile.data(), hostile.size()).malformed);

    // Bytes without the identifier at the end are the processor's state whole.
    const std::vector<std::uint8_t> plain{'V', 'C', '2', '!', 1, 2, 3};
    const auto whole = vst3::framing::split(plain.data(), plain.size());
    EXPECT_EQ(whole.stateSize, plain.size());
    EXPECT_FALSE(whole.bypassed.has_value());
}

namespace
{
// Writing leaves the stream's position at its end, so it is moved back to 0 for the reader.
// Callers make a new stream for each reading, as reading moves the position too.
IPtr<MemoryStream> streamOf(const std::vector<std::uint8_t>& bytes)
{
    auto stream = owned(new MemoryStream());
    int32 written = 0;
    stream->write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}
} // namespace

TEST(Vst3State, MovesBetweenInstancesWithProgramBypassAndValues)
{
    // The program goes in at the controller and the changes at the component, so the saved state
    // has to bring both together.
    Plugin first;
    first.prepare(44100.0, 512);
    // Program 13, then the cutoff moved by the host, and bypass on.
    ASSERT_EQ(first.controller->setParamNormalized(0x70727374, 13.0 / 49.0), kResultOk);
    vst3test::Changes changes;
    changes.add(0x2f96ebed, 0, 0.5);
    changes.add(0x62797073, 0, 1.0);
    first.process(64, nullptr, &changes);
    const auto saved = first.state();

    // The document, then the wrapper's data with the bypass on at the very end.
    ASSERT_GT(saved.size(), 9u + 60u);
    EXPECT_EQ(std::memcmp(saved.data(), "VC2!", 4), 0);
    EXPECT_EQ(std::memcmp(saved.data() + saved.size() - 15, "JUCEPrivateData", 15), 0);
    // In front are 8 bytes, the mark VC2! and a four-byte size; behind are a zero byte and the 60
    // bytes of private data. The length check above keeps this range from turning inside out.
    const std::string document(saved.begin() + 8, saved.end() - 60 - 1);
    EXPECT_NE(document.find("<QuorvelStrings81 program=\"13\""), std::string::npos) << document;

    for (const bool connected : {true, false})
    {
        Plugin second(connected);
        // Each half gets the state through a stream of its own, the component first.
        ASSERT_EQ(second.component->setState(streamOf(saved)), kResultTrue);
        ASSERT_EQ(second.controller->setComponentState(streamOf(saved)), kResultOk);
        // What the program set, as the first controller shows it; what the host sent the component,
        // as the component holds it.
        for (const auto id : {0x00367ff8u, 0x6e73e3d7u, 0x70727374u, 0x45062657u})
            EXPECT_EQ(normalisedOf(*second.controller, id), normalisedOf(*first.controller, id))
                << std::hex << id << (connected ? " connected" : " alone");
        EXPECT_NEAR(normalisedOf(*second.controller, 0x2f96ebed), 0.5, 1e-6);
        EXPECT_EQ(normalisedOf(*second.controller, 0x62797073), 1.0);
        // For the linked pair, loading and saving again must give the same bytes.
        if (connected)
            EXPECT_EQ(second.state(), saved);
    }
}

TEST(Vst3State, RefusedStatesChangeNothing)
{
    Plugin plugin;
    const auto before = plugin.state();
    std::vector<std::vector<std::uint8_t>> hostile;
    hostile.push_back({'V', 'C', '2', '!'});
    hostile.push_back({'X', 'C', '2', '!', 5, 0, 0, 0, '<', 'a', '/', '>', 0});
    // A document nested deeper than a state may be.
    std::string deep = "<QuorvelStrings81>";
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    for (int i = 0; i < 100; ++i)
        deep += "</a>";
    deep += "</QuorvelStrings81>";
    std::vector<std::uint8_t> wrapped{'V', 'C', '2', '!'};
    // The document's size, lowest byte first: 737 characters are 0x2E1, written as E1 02 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        wrapped.push_back(static_cast<std::uint8_t>(deep.size() >> shift));
    wrapped.insert(wrapped.end(), deep.begin(), deep.end());
    wrapped.push_back(0);
    hostile.push_back(wrapped);
    // The wrapper's data whose size points before the state's start.
    auto badSize = before;
    // This is the highest of the size field's eight bytes, where the framing test changes the
    // lowest. 0x7F leaves the top bit clear, so the huge size stays positive even when read as
    // signed.
    badSize.at(badSize.size() - 15 - 1) = 0x7F;
    hostile.push_back(badSize);

    for (const auto& bytes : hostile)
    {
        // The return values are not looked at; what counts is the state saved afterwards. One
        // plug-in takes the refused states in turn, so a trace left by an earlier one would show
        // too.
        plugin.component->setState(streamOf(bytes));
        plugin.controller->setComponentState(streamOf(bytes));
        EXPECT_EQ(plugin.state(), before);
    }
}

TEST(Vst3State, TuningIsKeptAndPlayed)
{
    // A state holding a twelve-tone just scale, written by the one document the Linux plug-in uses.
    const auto reading = tuning::read(
        {"just.scl",
         "! just.scl\nJust\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n"});
    ASSERT_TRUE(reading.tuning.has_value()) << reading.problem;
    state::Document document;
    // Default parameters and program 0, so the tuning is what sets this state apart. It carries no
    // private data, and setState takes it all the same.
    const auto bytes = document.save(state::treeDefaults(), 0, *reading.tuning);

    Plugin plugin;
    plugin.prepare(44100.0, 512);
    ASSERT_EQ(plugin.component->setState(streamOf(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))),
              kResultTrue);
    const auto saved = plugin.state();
    // The document comes back as it went in, the wrapper's data after it.
    ASSERT_EQ(saved.size(), bytes.size() + 60);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), saved.begin()));

    // The just scale's E is lower than the dividers' one: a held E sounds at another pitch.
    vst3test::Events events;
    events.noteOn(0, 64, 1.0f);
    // The plug-in with the scale and a new one without it play the same note from the start of a
    // block, so the difference is put down to the tuning.
    const auto justBlock = plugin.process(512, &events);
    Plugin dividers;
    dividers.prepare(44100.0, 512);
    const auto dividerBlock = dividers.process(512, &events);
    EXPECT_NE(justBlock[0], dividerBlock[0]);
}

TEST(Vst3State, AnUnplayableTuningPlaysTheDividersAndTheMenuSaysWhy)
{
    const std::string justScale =
        "! just.scl\nJust\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";
    const auto just = tuning::read({"just.scl", justScale});
    ASSERT_TRUE(just.tuning.has_value()) << just.problem;
    // A state from elsewhere whose scale repeats at the tritave, which the dividers cannot play.
    tuning::Tuning tritaves;
    tritaves.name = "Tritaves";
    tritaves.scaleText = "Tritaves\n1\n3/1\n";
    const auto stateOf = [](const tuning::Tuning& tuning)
    {
        state::Document document;
        const auto bytes = document.save(state::treeDefaults(), 0, tuning);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    // The reason the Linux plug-in keeps, which its menu shows.
    const auto reason = tuning::fromSaved(tritaves.name, tritaves.scaleText, {}).problem;
    // rfind with position 0 matches at the very start or not at all, so this asks whether the
    // reason begins with the text.
    ASSERT_EQ(reason.rfind("the saved scale: key 12 (C0) is ", 0), 0u) << reason;

    for (const bool connected : {true, false})
    {
        Plugin plugin(connected);
        plugin.prepare(44100.0, 512);
        // A tuning that plays, then the state whose tuning does not: the dividers play, not the last.
        for (const auto& state : {stateOf(*just.tuning), stateOf(tritaves)})
        {
            // An unplayable tuning does not make the state fail: both calls succeed for it as for
            // the playable one.
            ASSERT_EQ(plugin.component->setState(streamOf(state)), kResultTrue);
            ASSERT_EQ(plugin.controller->setComponentState(streamOf(state)), kResultOk);
        }
        // The cast relies on the factory making a vst3::Controller, whose shared values the tuning
        // menu works on.
        auto& values = *static_cast<vst3::Controller*>(plugin.controller)->sharedValues();
        EXPECT_TRUE(values.getTuning().isDividerTuning());

        // The reason follows the divider tuning, greyed, in lines no wider than the menu's other items.
        const auto entries = vst3::TuningMenu::entries(values);
        // At least six entries are needed: the divider tuning at 3, a separator at 4 and the
        // reason from 5 on. It is an ASSERT because the lines below index into the list.
        ASSERT_GT(entries.size(), 5u);
        EXPECT_EQ(entries[3].flags, UINT{MF_STRING | MF_CHECKED});
        EXPECT_EQ(entries[4].flags, UINT{MF_SEPARATOR});
        // The wrapped lines are joined again with single spaces, so the whole text can be compared
        // wherever the breaks fell.
        std::wstring shown;
        for (std::size_t i = 5; i < entries.size(); ++i)
        {
            EXPECT_EQ(entries[i].flags, UINT{MF_STRING | MF_GRAYED});
            EXPECT_LE(entries[i].text.size(), 60u) << vst3::narrow(entries[i].text);
            shown += (shown.empty() ? L"" : L" ") + entries[i].text;
        }
        EXPECT_EQ(vst3::narrow(shown), "The saved tuning is not played: " + reason);
        if (!connected)
            continue;

        // Linked, the dividers are heard; a scale loaded through the menu is heard from the next block
        // and answers the reason.
        Plugin dividers;
        dividers.prepare(44100.0, 512);
        vst3test::Events events;
        events.noteOn(0, 64, 1.0f);
        EXPECT_EQ(plugin.process(512, &events), dividers.process(512, &events));
        const auto file = std::filesystem::temp_directory_path() / "qs-menu-just.scl";
        // The temporary stream is destroyed at the end of this statement, which writes out and
        // closes the file before it is loaded.
        std::ofstream(file, std::ios::binary) << justScale;
        EXPECT_EQ(vst3::TuningMenu::loadScale(nullptr, file.wstring(), values), "");
        std::filesystem::remove(file);
        // No new events are sent: the E from the block before is still held in both plug-ins, so
        // the loaded scale has to change a note that is already sounding.
        EXPECT_NE(plugin.process(512), dividers.process(512));
        // Down from at least six entries to five: the lines of the reason are gone.
        EXPECT_EQ(vst3::TuningMenu::entries(values).size(), 5u);
    }
}

TEST(Vst3Parameters, ValuesThatAreNotNumbersAreIgnored)
{
    Plugin plugin;
    plugin.prepare(44100.0, 128);
    const auto before = plugin.state();
    vst3test::Changes changes;
    changes.add(0x2f96ebed, 0, std::nan(""));
    // Infinity needs a check of its own kind: a plain clamp would turn it into 1 and switch the
    // bypass on.
    changes.add(0x62797073, 0, std::numeric_limits<double>::infinity());
    plugin.process(128, nullptr, &changes);
    EXPECT_EQ(plugin.state(), before);
    // The controller takes values by its own entry, so it is tried too; the cutoff stays at its
    // default of 1.0.
    plugin.controller->setParamNormalized(0x2f96ebed, std::nan(""));
    EXPECT_EQ(normalisedOf(*plugin.controller, 0x2f96ebed), 1.0);
}

TEST(Vst3Processing, ControllerParametersReachTheEngineAsMidi)
{
    // A held chord, then a block in which a MIDI-controller parameter moves: controllers 123 and 120
    // (on any channel) release the notes, others change nothing.
    struct Case
    {
        int channel;
        int controller;
        bool releases;
    };
    const Case cases[] = {{0, 123, true}, {9, 120, true}, {0, 122, false}, {3, Vst::kPitchBend, false}};
    // Each rendering starts a new plug-in and plays the same chord, so two results can be compared
    // sample by sample. A null case is the reference run, with an empty list of changes.
    const auto render = [](const Case* c)
    {
        Plugin plugin;
        plugin.prepare(44100.0, 512);
        vst3test::Events events;
        for (const int16 key : {48, 55, 60, 64})
            events.noteOn(0, key, 0.8f);
        plugin.process(512, &events);
        vst3test::Changes changes;
        if (c != nullptr)
            changes.add(0x6d636d00u + static_cast<Vst::ParamID>(c->channel * 130 + c->controller), 0, 0.0);
        // The change is sent again with each of the 20 blocks, 10240 samples or about 0.23 s, and
        // the block after them is what gets compared.
        for (int block = 0; block < 20; ++block)
            plugin.process(512, nullptr, &changes);
        return plugin.process(512)[0];
    };
    const auto held = render(nullptr);
    // The comparison is exact, so it rests on two runs with the same input giving the same
    // samples.
    for (const auto& c : cases)
        EXPECT_EQ(render(&c) != held, c.releases) << c.channel << " " << c.controller;
}

TEST(Vst3Buses, RefusedArrangementsFallBackAsTheWrapperDoes)
{
    Plugin plugin;
    auto& processor = *plugin.processor;
    // Reads the arrangement back from the processor, since a refused request can still change it.
    const auto output = [&]
    {
        Vst::SpeakerArrangement arrangement = 0;
        EXPECT_EQ(processor.getBusArrangement(Vst::kOutput, 0, arrangement), kResultTrue);
        return arrangement;
    };
    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, surround = Vst::SpeakerArr::k51,
                            stereo[2] = {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo};
    ASSERT_EQ(processor.setBusArrangements(nullptr, 0, &mono, 1), kResultTrue);
    EXPECT_EQ(output(), Vst::SpeakerArr::kMono);
    // No output at all: mono is nearer than stereo, and stays.
    EXPECT_EQ(processor.setBusArrangements(nullptr, 0, nullptr, 0), kResultFalse);
    EXPECT_EQ(output(), Vst::SpeakerArr::kMono);
    // Two outputs, or an input: more buses than there are, refused as they stand.
    EXPECT_EQ(processor.setBusArrangements(nullptr, 0, stereo, 2), kResultFalse);
    EXPECT_EQ(processor.setBusArrangements(stereo, 1, stereo, 1), kResultFalse);
    EXPECT_EQ(output(), Vst::SpeakerArr::kMono);
    // Six channels: the default stereo is nearer than mono.
    EXPECT_EQ(processor.setBusArrangements(nullptr, 0, &surround, 1), kResultFalse);
    // The call answers kResultFalse and yet moves the bus: 6 channels are 4 away from stereo and 5
    // from mono.
    EXPECT_EQ(output(), Vst::SpeakerArr::kStereo);
    Vst::BusInfo info{};
    ASSERT_EQ(plugin.component->getBusInfo(Vst::kAudio, Vst::kOutput, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 2);
}

TEST(Vst3Parameters, TypedTextsReadAsTheLinuxPluginReadsThem)
{
    Plugin plugin;
    auto& c = *plugin.controller;
    // For a text that is not accepted the expected value is -1, the number v starts with, which
    // shows that the call wrote nothing.
    struct Case
    {
        Vst::ParamID id;
        const char* typed;
        bool read;
        double value;
    };
    // 4294967296 is 2 to the 32nd, so a switch that keeps 32 bits sees 0 and turns off. A
    // controller parameter stops at the first character outside the number, so -2e1x is -20, and
    // the result is not clamped to 0 to 1.
    const Case cases[] = {
        {0x05a2a34d, "+6 ct", true, 1.0},      // a switch takes the leading whole number
        {0x05a2a34d, " -0", true, 0.0},        //
        {0x05a2a34d, "4294967296", true, 0.0}, // whose low 32 bits are zero
        {0x62797073, "+1", true, 1.0},         // the bypass alike
        {0x6d636d00, "0.25", true, 0.25},      // a controller parameter takes a number
        {0x6d636d00, "  -2e1x", true, -20.0},  //
        {0x6d636d00, "abc", false, -1.0},      // and nothing else
        {0x6d636d00, "On", false, -1.0},       //
        {0x70727374, "No Such Program", false, -1.0},
    };
    for (const auto& k : cases)
    {
        Vst::String128 t{};
        vst3::toString128(k.typed, t);
        Vst::ParamValue v = -1.0;
        EXPECT_EQ(c.getParamValueByString(k.id, t, v) == kResultTrue, k.read) << k.typed;
        EXPECT_EQ(v, k.value) << k.typed;
    }
}
