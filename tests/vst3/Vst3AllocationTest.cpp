/*
 * Replaces the global new and delete with versions that count into one shared counter, then takes
 * a component through its start-up and several process calls and compares the counter around each
 * call. The counter lives in the test host's namespace, so other tests of the program can read it
 * too. The start-up must raise it, which proves that the plug-in's allocations are seen; the
 * process calls must leave it as it was.
 */
#include "Vst3TestHost.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

// Every allocation of this test program is counted, so a block or a paint that allocates is seen.
std::atomic<long> vst3test::allocations{0};
using vst3test::allocations;

void* operator new(std::size_t size)
{
    ++allocations;
    // malloc(0) may return null, which would look like a failure, so an empty request asks for one
    // byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Memory from malloc must go back through free, so both forms of delete are replaced along with
// new.
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace Steinberg;

TEST(Vst3AudioThread, BlocksDoNotAllocate)
{
    auto host = owned(new Vst::HostApplication());
    auto factory = owned(GetPluginFactory());
    PClassInfo info;
    factory->getClassInfo(0, &info);
    Vst::IComponent* component = nullptr;
    ASSERT_EQ(factory->createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&component)),
              kResultOk);
    component->initialize(host);
    FUnknownPtr<Vst::IAudioProcessor> processor(component);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 1000, 96000.0};
    processor->setupProcessing(setup);
    // Preparing sizes the buffers: the count must see the shell's allocations.
    const auto beforePrepare = allocations.load();
    component->setActive(true);
    ASSERT_GT(allocations.load(), beforePrepare);
    processor->setProcessing(true);

    std::vector<float> left(1000), right(1000);
    float* channels[] = {left.data(), right.data()};
    Vst::AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    vst3test::Events events;
    vst3test::Changes changes;
    events.events.reserve(64);
    changes.queues.reserve(8);
    // 24 notes, keys 48 to 71, start at samples 0 to 23.
    for (int key = 48; key < 72; ++key)
        events.noteOn(key - 48, static_cast<int16>(key), 0.9f);
    changes.add(0x2f96ebed, 0, 0.3);         // cutoff
    changes.add(0x45062657, 0, 1.0);         // phaser on
    changes.add(0x6d636d00 + 123, 500, 0.0); // all notes off on channel 1, mid-block
    changes.add(0x6d636d00 + 5 * 130 + Vst::kPitchBend, 7, 0.75);
    for (auto& q : changes.queues)
        q->points.reserve(4);

    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numOutputs = 1;
    data.outputs = &bus;
    data.inputEvents = &events;
    data.inputParameterChanges = &changes;

    // The same events and changes go in with each size. The change at sample 500 lies outside the
    // block of 32, and a block of 0 has no sample for any of them.
    for (const int n : {1000, 32, 512, 999, 0})
    {
        data.numSamples = n;
        const auto before = allocations.load();
        EXPECT_EQ(processor->process(data), kResultTrue);
        EXPECT_EQ(allocations.load(), before) << "block of " << n;
    }
    component->setActive(false);
    component->terminate();
    component->release();
}
