// qs_vst3host: loads a VST3 bundle through the SDK's interfaces alone and prints its identity
// table, renders a MIDI file, writes and reads component states, creates and destroys instances,
// and times the typical chord. Built for Linux and for Windows, so one program drives both plug-ins.

#include "Commands.h"

#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace Steinberg;

// Runs one command for each start of the program and returns its outcome as the exit status: 0 for
// success, 1 for a failure and 2 for a wrong command line. main hands the arguments to run, which
// picks a branch by the command's name and the number of arguments. Apart from compare, which
// needs two files alone, the branches load the bundle into a Loaded and pass its factory on to
// create instances. Reasons for failure travel back in the string why and are printed by fail.
// Instances must be gone before Loaded lets the module go.
bool vst3host::readFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    auto* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::uint8_t buffer[65536];
    // Appends to what the vector already holds, so callers pass an empty one. An empty file reads
    // as success with no bytes.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return true;
}

namespace
{
constexpr const char* usage =
    "usage: qs_vst3host table BUNDLE\n"
    "       qs_vst3host state BUNDLE [--load FILE]... [--program N] [--save FILE]\n"
    "       qs_vst3host render BUNDLE MIDI OUT.f32 [--rate HZ] [--block N] "
    "[--program N] [--state FILE] [--tail S]\n"
    "       qs_vst3host cycles BUNDLE N\n"
    "       qs_vst3host bench BUNDLE\n"
    "       qs_vst3host compare A.f32 B.f32 TOLERANCE\n"
    "       qs_vst3host view BUNDLE shot OUT.bmp REFERENCE.png [--program N] [--scale S]\n"
    "       qs_vst3host view BUNDLE gestures CASES [--scale S]\n"
    "       qs_vst3host view BUNDLE tuning GOOD.scl BAD.scl\n";

// Returns the exit status, so that a branch can report and leave in one statement.
int fail(const std::string& why)
{
    std::fprintf(stderr, "qs_vst3host: %s\n", why.c_str());
    return 1;
}

/** Options after the positional arguments, each "--name value". */
bool readOptions(int argc, char** argv, int first, std::map<std::string, std::string>& options)
{
    for (int i = first; i < argc; i += 2)
    {
        // A name without a value is refused, so "--rate" as the last argument fails. No options at
        // all is valid.
        if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc)
            return false;
        // A repeated option keeps its last value. The state command therefore goes through argv
        // itself to see every --load.
        options[argv[i] + 2] = argv[i + 1];
    }
    return true;
}

bool writeFile(const std::string& path, const void* data, std::size_t size)
{
    auto* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose writes out what is still buffered, so a full disk may show up only here. It stands
    // first in the condition so that the file is closed even after a short write.
    return std::fclose(file) == 0 && written;
}

// Compares two files of raw 32-bit floats, the form that render writes, value by value. It passes
// when the largest difference is at most the tolerance; a tolerance of 0 asks for equal values.
int compare(const std::string& a, const std::string& b, double tolerance)
{
    std::vector<std::uint8_t> first, second;
    if (!vst3host::readFile(a, first) || !vst3host::readFile(b, second))
        return fail("cannot read " + a + " or " + b);
    // Files of unequal length are not compared over their common part, since a render that ends
    // early is a difference in itself.
    if (first.size() != second.size() || first.size() % sizeof(float) != 0)
        return fail(a + " and " + b + " differ in length: " + std::to_string(first.size()) + " and " +
                    std::to_string(second.size()) + " bytes");
    double largest = 0.0, peak = 0.0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < first.size() / sizeof(float); ++i)
    {
        float x = 0.0f, y = 0.0f;
        // Copied out because the files are held as bytes, and reading them through a float pointer
        // would break the aliasing rules.
        std::memcpy(&x, first.data() + i * sizeof(float), sizeof(float));
        std::memcpy(&y, second.data() + i * sizeof(float), sizeof(float));
        // A NaN or an infinity on either side counts as an infinite difference, even if both files
        // have it at the same place, so it fails any finite tolerance.
        const double difference =
            std::isfinite(x) && std::isfinite(y) ? std::fabs(double(x) - double(y)) : INFINITY;
        // An equal difference does not replace the earlier one, so where is the first place at
        // which the largest occurs.
        if (!(difference <= largest))
            largest = difference, where = i;
        // Taken from the first file alone. A NaN leaves the peak as it was, because std::max keeps
        // its first argument when the comparison is false.
        peak = std::max(peak, std::fabs(double(x)));
    }
    std::printf("largest difference = %.3g at value %zu of %zu, peak %.3g\n", largest, where,
                first.size() / sizeof(float), peak);
    // Two silent renders would agree whatever the plug-ins did.
    if (peak < 1e-3)
        return fail(a + " is silent");
    return largest <= tolerance ? 0 : 1;
}

/** The module and its factory for the length of a command. */
struct Loaded
{
    std::unique_ptr<vst3host::Module> module;
    IPtr<IPluginFactory> factory;

    // The factory's code lies in the module, so its last reference must be released before the
    // module is unloaded.
    ~Loaded()
    {
        factory = nullptr;
        module.reset();
    }
};

bool load(const std::string& bundle, Loaded& loaded, std::string& why)
{
    loaded.module = vst3host::Module::load(bundle, why);
    if (!loaded.module)
        return false;
    // Adopts the reference that createFactory hands over without adding another, so Loaded's
    // release balances it.
    loaded.factory = owned(loaded.module->createFactory());
    if (!loaded.factory)
        return why = "the module gives no factory", false;
    return true;
}

// Each branch tests its own argument count and options. One that does not match falls through to
// the usage text at the end.
int run(const std::string& command, int argc, char** argv)
{
    if (command == "compare" && argc == 5)
        return compare(argv[2], argv[3], std::atof(argv[4]));

    std::string why;
    // Declared before any instance in the branches, and so destroyed after them, while the
    // module's code is still there for their termination.
    Loaded loaded;
    auto host = owned(new Vst::HostApplication);
    std::map<std::string, std::string> options;

    if (command == "table" && argc == 3)
    {
        if (!load(argv[2], loaded, why))
            return fail(why);
        auto instance = vst3host::HostedInstance::create(*loaded.factory, *host, why);
        if (!instance)
            return fail(why);
        vst3host::printIdentityTable(*loaded.factory, *instance, stdout);
        return 0;
    }
    if (command == "state" && argc >= 3 && readOptions(argc, argv, 3, options))
    {
        if (!load(argv[2], loaded, why))
            return fail(why);
        auto instance = vst3host::HostedInstance::create(*loaded.factory, *host, why);
        if (!instance)
            return fail(why);
        // Each --load in turn, so that a refused state can be shown to leave the one before it in place.
        for (int i = 3; i + 1 < argc; i += 2)
        {
            if (std::strcmp(argv[i], "--load") != 0)
                continue;
            std::vector<std::uint8_t> bytes;
            if (!vst3host::readFile(argv[i + 1], bytes))
                return fail(std::string("cannot read ") + argv[i + 1]);
            const auto answer = instance->loadState(bytes);
            // A refused state is a result to print and not a failure, so the command goes on with
            // the next one.
            std::printf("load = %s\n", answer == kResultOk ? "accepted" : "refused");
        }
        // The program is chosen after all states are loaded, wherever --program stands on the
        // command line, and so the values printed and the state saved below include it.
        if (options.count("program") != 0 &&
            !vst3host::selectProgram(*instance, std::atoi(options["program"].c_str()), why))
            return fail(why);
        vst3host::printParameterValues(*instance, stdout);
        if (options.count("save") != 0)
        {
            const auto bytes = instance->saveState();
            // An empty state counts as a failure, so no empty file is written.
            if (bytes.empty() || !writeFile(options["save"], bytes.data(), bytes.size()))
                return fail("cannot save the state to " + options["save"]);
            std::printf("saved = %zu bytes\n", bytes.size());
        }
        return 0;
    }
    if (command == "render" && argc >= 5 && readOptions(argc, argv, 5, options))
    {
        vst3host::RenderSettings settings;
        settings.midiFile = argv[3];
        if (options.count("rate"))
            settings.rate = std::atof(options["rate"].c_str());
        if (options.count("block"))
            settings.block = std::atoi(options["block"].c_str());
        if (options.count("program"))
            settings.program = std::atoi(options["program"].c_str());
        if (options.count("tail"))
            settings.tailSeconds = std::atof(options["tail"].c_str());
        if (options.count("state"))
            settings.stateFile = options["state"];
        // Written as a negated range so that a NaN from atof is refused too, since every
        // comparison with it is false. Text that is no number reads as 0 and falls below both
        // limits. The test comes before the bundle is loaded.
        if (!(settings.rate >= 8000.0 && settings.rate <= 192000.0) || settings.block < 1 ||
            settings.block > 8192)
            return fail("the rate must lie between 8 and 192 kHz and the block between 1 and 8192 samples");
        if (!load(argv[2], loaded, why))
            return fail(why);
        std::vector<float> samples;
        if (!vst3host::render(*loaded.factory, *host, settings, samples, why))
            return fail(why);
        // The samples go out as bare floats in the machine's byte order, with no header; compare
        // reads them in the same form.
        if (!writeFile(argv[4], samples.data(), samples.size() * sizeof(float)))
            return fail(std::string("cannot write ") + argv[4]);
        return 0;
    }
    if (command == "cycles" && argc == 4)
    {
        if (!load(argv[2], loaded, why))
            return fail(why);
        const int count = std::atoi(argv[3]);
        // One whole life of an instance: created, started, given one note in one block, and
        // destroyed when the lambda returns. Memory that remains afterwards was kept across that
        // life.
        const auto cycle = [&]
        {
            auto instance = vst3host::HostedInstance::create(*loaded.factory, *host, why);
            if (!instance || !instance->start(48000.0, 512))
                return false;
            vst3host::EventList events;
            vst3host::ParameterChanges changes;
            Vst::Event note{};
            note.type = Vst::Event::kNoteOnEvent;
            // Channel 0, pitch 60, no detuning, velocity 100 of 127, no length given, and -1 for
            // no note ID.
            note.noteOn = {0, 60, 0.0f, 100.0f / 127.0f, 0, -1};
            events.addEvent(note);
            std::vector<float> left(512), right(512);
            return instance->process(512, events, changes, left.data(), right.data());
        };
        // The first instances fill the allocators' pools and the module's caches.
        for (int i = 0; i < 50; ++i)
            if (!cycle())
                return fail(why.empty() ? "an instance does not process" : why);
        const auto before = vst3host::Module::processMemory();
        for (int i = 0; i < count; ++i)
            if (!cycle())
                return fail(why.empty() ? "an instance does not process" : why);
        const auto after = vst3host::Module::processMemory();
        // The subtraction is signed because memory may shrink: 5000 before and 4000 after gives
        // -1000, where unsigned arithmetic would wrap. The growth is printed and not judged, so it
        // does not change the exit status.
        std::printf("memory.before = %zu\nmemory.after = %zu\nmemory.growth = %lld\n", before, after,
                    static_cast<long long>(after) - static_cast<long long>(before));
        return 0;
    }
    if (command == "view" && argc >= 4)
    {
        std::vector<std::string> arguments;
        int i = 3;
        // The words up to the first "--" are the view command's own arguments, and their number
        // varies. The index then marks where the options begin.
        for (; i < argc && std::strncmp(argv[i], "--", 2) != 0; ++i)
            arguments.emplace_back(argv[i]);
        if (!readOptions(argc, argv, i, options))
        {
            std::fputs(usage, stderr);
            return 2;
        }
        if (!load(argv[2], loaded, why))
            return fail(why);
        return vst3host::runView(*loaded.factory, *host, arguments, options);
    }
    if (command == "bench" && argc == 3)
    {
        if (!load(argv[2], loaded, why))
            return fail(why);
        const double idle = vst3host::sceneCost(*loaded.factory, *host, vst3host::BenchScene::idle, why);
        // The chord is measured only if the idle scene gave a cost. Otherwise 0 stands for it, and
        // why still holds the reason from the first measurement.
        const double typical =
            idle > 0.0 ? vst3host::sceneCost(*loaded.factory, *host, vst3host::BenchScene::typicalChord, why)
                       : 0.0;
        if (typical <= 0.0)
            return fail(why);
        std::printf("idle = %.1f, typical chord = %.1f ns per sample\n", idle, typical);
        return 0;
    }
    std::fputs(usage, stderr);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fputs(usage, stderr);
        return 2;
    }
    return run(argv[1], argc, argv);
}
