#pragma once

#include "HostedInstance.h"
#include "Module.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vst3host
{
/** Prints the plug-in's identity as a host sees it, one "key = value" row a line, in an order that
    depends only on the plug-in: the factory and its classes, the buses and their arrangements, the
    parameters (texts, mappings and parsing at fixed points), the units and programs, and the MIDI
    controller assignments. Two plug-ins that a host cannot tell apart print the same table. */
void printIdentityTable(Steinberg::IPluginFactory& factory, HostedInstance& instance, std::FILE* out);

/** Prints each parameter's normalised value and its text as the controller reports them. */
void printParameterValues(HostedInstance& instance, std::FILE* out);

/** The bytes of a file; false when it cannot be read. */
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes);

/** What a render plays and how. */
struct RenderSettings
{
    double rate = 44100.0;
    int block = 512;
    int program = -1;
    double tailSeconds = 2.0;
    std::string midiFile;
    std::string stateFile;
};

/** Renders the settings' MIDI file through a fresh instance into interleaved stereo floats; false
    with why when it cannot. */
bool render(Steinberg::IPluginFactory& factory, Steinberg::FUnknown& host, const RenderSettings& settings,
            std::vector<float>& interleaved, std::string& why);

/** What a block costs: idle, as an instance starts (default values, no key), or the typical chord
    (program 0, eight keys held). */
enum class BenchScene
{
    idle,
    typicalChord
};

/** Nanoseconds of the rendering thread's processor time per sample of a scene at 48 kHz in blocks of
    512, the median of five runs of forty seconds; 0 with why when the plug-in does not play. */
double sceneCost(Steinberg::IPluginFactory& factory, Steinberg::FUnknown& host, BenchScene scene,
                 std::string& why);

/** Sets a program on an instance the way a host's program selector does: the program parameter's
    change reaches the processor in a block, and the controller is told. */
bool selectProgram(HostedInstance& instance, int program, std::string& why);
/** Opens the plug-in's view in a window of the host's and checks it (ViewWindows.cpp): a picture
    against a reference, mouse gestures against the values they set, the tuning menu. Windows only. */
int runView(Steinberg::IPluginFactory& factory, Steinberg::FUnknown& host,
            const std::vector<std::string>& arguments, const std::map<std::string, std::string>& options);
} // namespace vst3host
