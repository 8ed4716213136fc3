// The identity table: everything a host learns of the plug-in before it plays a note.

#include "Commands.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/vst/utility/stringconvert.h>

#include <cstring>
#include <iterator>

using namespace Steinberg;
using Steinberg::Vst::StringConvert::convert;

namespace vst3host
{
namespace
{
// Asks a hosted plug-in about itself through its factory, component, processor and controller, and
// writes what it answers as lines of "key = value". printIdentityTable runs the sections one after
// another on one instance, and printParameterValues writes a shorter listing of the present
// values. The print functions share the row writer declared here, and the helpers after it turn
// result codes, class IDs and fixed-length texts into strings. Structures are zeroed before the
// plug-in fills them, so a refused call still gives rows that repeat from run to run. The
// arrangement and processor sections change the instance's setup, so their order shows in the
// output.
class Table
{
public:
    // The file stays the caller's: the table writes to it and neither flushes nor closes it.
    explicit Table(std::FILE* output) : out(output) {}

    // The one place that writes; the other overloads turn their value into text and end here, so
    // the line format is set once.
    void row(const std::string& key, const std::string& value)
    {
        std::fprintf(out, "%s = %s\n", key.c_str(), value.c_str());
    }
    void row(const std::string& key, long long value) { row(key, std::to_string(value)); }
    // Has a name of its own because row with a double would convert to long long and lose the
    // fraction: 0.5 would be written as 0.
    void number(const std::string& key, double value) { row(key, formatNumber(value)); }

    static std::string formatNumber(double value)
    {
        // Nine significant digits tell every float apart, and both C libraries print them alike.
        char text[40];
        // For example 44100.0 gives "44100", and the float 0.1f widened to double gives
        // "0.100000001". The result goes into keys as well as values, so a change of format
        // renames rows too.
        std::snprintf(text, sizeof(text), "%.9g", value);
        return text;
    }

private:
    std::FILE* out;
};

// Names a result code in words because the SDK gives the codes other numbers on Windows, where
// they follow COM, than elsewhere. Tables from two platforms can then be compared as text.
std::string answer(tresult result)
{
    switch (result)
    {
    case kResultOk:
        return "ok";
    case kResultFalse:
        return "false";
    case kNotImplemented:
        return "not implemented";
    case kInvalidArgument:
        return "invalid argument";
    case kNoInterface:
        return "no interface";
    case kNotInitialized:
        return "not initialized";
    case kInternalError:
        return "internal error";
    case kOutOfMemory:
        return "out of memory";
    // A code outside the list keeps its number, so an unusual answer still shows in the table.
    default:
        return "result " + std::to_string(result);
    }
}

/** A class ID as its four 32-bit words in hexadecimal, as hosts write it: the same on every platform,
    while the sixteen bytes are laid out as COM does on Windows only. */
std::string classId(const TUID id)
{
    // Thirty-two hexadecimal digits and the terminator. An ID that was left zeroed comes out as 32
    // zeros.
    char8 text[33]{};
    FUID::fromTUID(id).toString(text);
    return text;
}

// Reads a character array that may be filled to its last element with no terminator, so the search
// for the end stops at size.
std::string fixed(const char8* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

// Takes the length from the array's type, so a field's size need not be repeated at each call and
// cannot drift from the SDK's declaration.
template <std::size_t N> std::string fixed(const char8 (&text)[N])
{
    return fixed(text, N);
}

// Turns the SDK's UTF-16 text into UTF-8 for printing. The limit of 128 is the length of a
// String128, the type that holds the bus, parameter, unit and program names.
std::string wide(const Vst::TChar* text)
{
    return convert(text, 128);
}

// Writes the factory's own data and then its classes in index order, through each generation of
// the class description that the factory offers. The same fields are written again for each
// generation, so a difference between them shows up as differing rows.
void printFactory(IPluginFactory& factory, Table& table)
{
    PFactoryInfo factoryInfo{};
    table.row("factory.info", answer(factory.getFactoryInfo(&factoryInfo)));
    table.row("factory.vendor", fixed(factoryInfo.vendor));
    table.row("factory.url", fixed(factoryInfo.url));
    table.row("factory.email", fixed(factoryInfo.email));
    table.row("factory.flags", factoryInfo.flags);

    // The cast asks the plug-in for the newer interface and gives null when it has none. The rows
    // for that interface are then left out, while the yes or no below still records the fact.
    auto factory2 = U::cast<IPluginFactory2>(&factory);
    auto factory3 = U::cast<IPluginFactory3>(&factory);
    table.row("factory.factory2", factory2 ? "yes" : "no");
    table.row("factory.factory3", factory3 ? "yes" : "no");
    const int32 count = factory.countClasses();
    table.row("factory.classes", count);
    for (int32 i = 0; i < count; ++i)
    {
        const auto key = "class." + std::to_string(i) + ".";
        PClassInfo basic{};
        table.row(key + "info", answer(factory.getClassInfo(i, &basic)));
        table.row(key + "cid", classId(basic.cid));
        table.row(key + "cardinality", basic.cardinality);
        table.row(key + "category", fixed(basic.category));
        table.row(key + "name", fixed(basic.name));
        if (factory2)
        {
            PClassInfo2 info{};
            table.row(key + "info2", answer(factory2->getClassInfo2(i, &info)));
            table.row(key + "info2.cid", classId(info.cid));
            table.row(key + "info2.cardinality", info.cardinality);
            table.row(key + "info2.category", fixed(info.category));
            table.row(key + "info2.name", fixed(info.name));
            table.row(key + "info2.flags", info.classFlags);
            table.row(key + "info2.subCategories", fixed(info.subCategories));
            table.row(key + "info2.vendor", fixed(info.vendor));
            table.row(key + "info2.version", fixed(info.version));
            table.row(key + "info2.sdkVersion", fixed(info.sdkVersion));
        }
        if (factory3)
        {
            PClassInfoW info{};
            table.row(key + "infoW", answer(factory3->getClassInfoUnicode(i, &info)));
            table.row(key + "infoW.cid", classId(info.cid));
            table.row(key + "infoW.cardinality", info.cardinality);
            table.row(key + "infoW.category", fixed(info.category));
            table.row(key + "infoW.name", wide(info.name));
            table.row(key + "infoW.flags", info.classFlags);
            table.row(key + "infoW.subCategories", fixed(info.subCategories));
            table.row(key + "infoW.vendor", wide(info.vendor));
            table.row(key + "infoW.version", wide(info.version));
            table.row(key + "infoW.sdkVersion", wide(info.sdkVersion));
        }
    }
}

// Indexed by the SDK's values: kAudio is 0 and kEvent 1, kInput is 0 and kOutput 1. The order of
// the names must follow them.
const char* const mediaNames[] = {"audio", "event"};
const char* const directionNames[] = {"in", "out"};

// Writes the buses of both media in both directions as they stand at the time of the call. The
// prefix keeps repeated listings apart: "bus." gives "bus.audio.out.count", and
// "arrangement.mono." gives "arrangement.mono.audio.out.count".
void printBuses(HostedInstance& instance, Table& table, const std::string& prefix)
{
    for (Vst::MediaType media : {Vst::kAudio, Vst::kEvent})
        for (Vst::BusDirection direction : {Vst::kInput, Vst::kOutput})
        {
            const auto key = prefix + mediaNames[media] + "." + directionNames[direction];
            const int32 count = instance.component().getBusCount(media, direction);
            table.row(key + ".count", count);
            for (int32 i = 0; i < count; ++i)
            {
                Vst::BusInfo info{};
                const auto bus = key + "." + std::to_string(i);
                table.row(bus + ".info", answer(instance.component().getBusInfo(media, direction, i, info)));
                table.row(bus + ".name", wide(info.name));
                table.row(bus + ".channels", info.channelCount);
                table.row(bus + ".type", info.busType);
                table.row(bus + ".flags", static_cast<long long>(info.flags));
                // Speaker arrangements belong to audio buses; event buses have none, and the
                // processor's query takes no media type to tell them apart.
                if (media == Vst::kAudio)
                {
                    Vst::SpeakerArrangement arrangement = 0;
                    const auto result = instance.processor().getBusArrangement(direction, i, arrangement);
                    // The arrangement is a mask with one bit for each speaker, so an accepted
                    // query on a stereo bus, left being 1 and right 2, gives "ok 3".
                    table.row(bus + ".arrangement", answer(result) + " " + std::to_string(arrangement));
                }
            }
        }
}

// One request to setBusArrangements: the name used in the row's key and the speaker arrangement
// wanted for each bus. An empty list asks for no bus in that direction.
struct Arrangements
{
    const char* name;
    std::vector<Vst::SpeakerArrangement> inputs, outputs;
};

// Proposes several layouts and lists the buses after each, since a plug-in may refuse a layout yet
// still change its buses. The cases share one instance, so each starts from whatever the one
// before left behind.
void printArrangements(HostedInstance& instance, Table& table)
{
    using namespace Vst::SpeakerArr;
    // Plain stereo comes last, so that the sections that follow run after a request for the usual
    // output layout. Moving it changes the state they see.
    const Arrangements cases[] = {
        {"mono", {}, {kMono}},
        {"5.1", {}, {k51}},
        {"none", {}, {}},
        {"stereo and stereo", {}, {kStereo, kStereo}},
        {"stereo in, stereo out", {kStereo}, {kStereo}},
        {"stereo", {}, {kStereo}},
    };
    for (const auto& arrangement : cases)
    {
        // Copies, because the call takes pointers to non-const arrangements and the cases are
        // const.
        auto inputs = arrangement.inputs;
        auto outputs = arrangement.outputs;
        const auto result = instance.processor().setBusArrangements(
            inputs.empty() ? nullptr : inputs.data(), static_cast<int32>(inputs.size()),
            outputs.empty() ? nullptr : outputs.data(), static_cast<int32>(outputs.size()));
        const auto key = std::string("arrangement.") + arrangement.name;
        table.row(key, answer(result));
        printBuses(instance, table, key + ".");
    }
}

// Asks for sample sizes, latency and tail, with the latency read before any setup and again after
// each one, as it may depend on the sample rate. The component must be inactive here, because VST3
// allows setupProcessing only in that state.
void printProcessor(HostedInstance& instance, Table& table)
{
    auto& processor = instance.processor();
    table.row("processor.sample32", answer(processor.canProcessSampleSize(Vst::kSample32)));
    table.row("processor.sample64", answer(processor.canProcessSampleSize(Vst::kSample64)));
    table.row("processor.latency", processor.getLatencySamples());
    for (double rate : {44100.0, 96000.0})
    {
        // Real-time processing of 32-bit samples in blocks of up to 512. The rate goes into the
        // key, as in "processor.at44100.setup".
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, rate};
        const auto key = "processor.at" + Table::formatNumber(rate);
        table.row(key + ".setup", answer(processor.setupProcessing(setup)));
        // An unsigned count, in which the SDK's value for an endless tail is the largest 32-bit
        // number; it is written as 4294967295 and not as a negative one.
        table.row(key + ".tail", static_cast<long long>(processor.getTailSamples()));
        table.row(key + ".latency", processor.getLatencySamples());
    }
    TUID controller{};
    table.row("component.controller",
              answer(instance.component().getControllerClassId(controller)) + " " + classId(controller));
}

/** Normalised values that meet each mapping's ends, middle, defaults and rounding edges. */
constexpr double normalisedPoints[] = {0.0,  0.001, 0.1,   0.125, 0.25, 0.285, 0.3,   0.37,
                                       0.45, 0.5,   0.563, 0.7,   0.75, 0.9,   0.999, 1.0};
/** Texts a user might type into a host's parameter field. */
const char* const typedTexts[] = {"0",      "1",      "0.5",   "50", "50%", "-12", "440 Hz", "1.5 kHz",
                                  "1.20 s", "150 ms", "+6 ct", "On", "Off", "abc", ""};

// Writes each parameter's description and present value, then tests its conversions in two ways:
// at fixed normalised points, and with typed texts. The conversions are queries with the value
// passed in, so no parameter is set here.
void printParameters(HostedInstance& instance, Table& table)
{
    auto& controller = instance.controller();
    const int32 count = controller.getParameterCount();
    table.row("parameters", count);
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info{};
        const auto key = "parameter." + std::to_string(i) + ".";
        table.row(key + "info", answer(controller.getParameterInfo(i, info)));
        table.row(key + "id", static_cast<long long>(info.id));
        table.row(key + "title", wide(info.title));
        table.row(key + "shortTitle", wide(info.shortTitle));
        table.row(key + "units", wide(info.units));
        table.row(key + "stepCount", info.stepCount);
        table.number(key + "default", info.defaultNormalizedValue);
        table.row(key + "unit", info.unitId);
        table.row(key + "flags", info.flags);
        // The later queries name the parameter by its ID and not by the index, as the controller's
        // interface requires; the two need not be equal.
        table.number(key + "value", controller.getParamNormalized(info.id));
        for (double point : normalisedPoints)
        {
            // The point is part of the key, so 0.125 on the first parameter gives rows that begin
            // with "parameter.0.at0.125.".
            const auto at = key + "at" + Table::formatNumber(point) + ".";
            Vst::String128 text{};
            const auto textAnswer = controller.getParamStringByValue(info.id, point, text);
            table.row(at + "text", answer(textAnswer) + " " + wide(text));
            const double plain = controller.normalizedParamToPlain(info.id, point);
            table.number(at + "plain", plain);
            // Takes the plain value back to a normalised one. For a stepped parameter it may
            // differ from the point, which shows how the plug-in rounds.
            table.number(at + "back", controller.plainParamToNormalized(info.id, plain));
            // Lies outside the normalised range of 0 to 1, so a parse that fails without writing a
            // value shows as -1 and cannot be taken for a real result.
            Vst::ParamValue parsed = -1.0;
            // Feeds the plug-in its own display text, so the row shows how much of the value
            // survives the trip through text.
            table.row(at + "parsed", answer(controller.getParamValueByString(info.id, text, parsed)) + " " +
                                         Table::formatNumber(parsed));
        }
        // Texts that need not suit the parameter, such as a frequency typed into a switch. Both
        // the answer and the value are written, so a refusal is recorded as well as a reading.
        for (const char* typed : typedTexts)
        {
            Vst::String128 text{};
            convert(typed, text);
            Vst::ParamValue parsed = -1.0;
            const auto result = controller.getParamValueByString(info.id, text, parsed);
            table.row(key + "typed \"" + typed + "\"", answer(result) + " " + Table::formatNumber(parsed));
        }
    }
}

// Writes the unit tree and the program lists with every program's name. The interface is optional:
// without it the one row "units.interface = no" stands for the whole section.
void printUnits(HostedInstance& instance, Table& table)
{
    auto units = U::cast<Vst::IUnitInfo>(&instance.controller());
    table.row("units.interface", units ? "yes" : "no");
    if (!units)
        return;
    const int32 unitCount = units->getUnitCount();
    table.row("units", unitCount);
    for (int32 i = 0; i < unitCount; ++i)
    {
        Vst::UnitInfo info{};
        const auto key = "unit." + std::to_string(i) + ".";
        table.row(key + "info", answer(units->getUnitInfo(i, info)));
        table.row(key + "id", info.id);
        table.row(key + "parent", info.parentUnitId);
        table.row(key + "name", wide(info.name));
        table.row(key + "programList", info.programListId);
    }
    table.row("units.selected", units->getSelectedUnit());
    const int32 listCount = units->getProgramListCount();
    table.row("programLists", listCount);
    for (int32 i = 0; i < listCount; ++i)
    {
        Vst::ProgramListInfo info{};
        const auto key = "programList." + std::to_string(i) + ".";
        table.row(key + "info", answer(units->getProgramListInfo(i, info)));
        table.row(key + "id", info.id);
        table.row(key + "name", wide(info.name));
        table.row(key + "programs", info.programCount);
        // Programs are asked for by the list's ID and the program's index. The zeroed info gives
        // no programs when the list query fails and leaves it untouched.
        for (int32 p = 0; p < info.programCount; ++p)
        {
            Vst::String128 name{};
            const auto result = units->getProgramName(info.id, p, name);
            table.row(key + "program." + std::to_string(p), answer(result) + " " + wide(name));
        }
        // Indices run from 0, so programCount is the first one that does not exist: with 8
        // programs this asks for number 8, after 0 to 7. The row records how the plug-in answers
        // it.
        Vst::String128 name{};
        table.row(key + "program.past the end",
                  answer(units->getProgramName(info.id, info.programCount, name)));
        table.row(key + "pitchNames", answer(units->hasProgramPitchNames(info.id, 0)));
    }
}

// Writes which parameter each MIDI controller drives, one row for each of the 16 channels on the
// first event bus. The interface is optional, as in printUnits.
void printMidiMapping(HostedInstance& instance, Table& table)
{
    auto mapping = U::cast<Vst::IMidiMapping>(&instance.controller());
    table.row("midiMapping.interface", mapping ? "yes" : "no");
    if (!mapping)
        return;
    for (int16 channel = 0; channel < 16; ++channel)
    {
        std::string assigned;
        // The SDK's numbering goes on past the 128 MIDI controllers with channel pressure and
        // pitch bend, so those are asked for as well.
        for (Vst::CtrlNumber controller = 0; controller < Vst::kCountCtrlNumber; ++controller)
        {
            Vst::ParamID id = Vst::kNoParamId;
            const auto result = mapping->getMidiControllerAssignment(0, channel, controller, id);
            // A plain "false" means no assignment and is left out to keep the row short. Any other
            // answer is kept with its code, so controller 7 on parameter 12 gives "7:ok:12" and an
            // error shows too.
            if (result != kResultFalse)
                assigned +=
                    " " + std::to_string(controller) + ":" + answer(result) + ":" + std::to_string(id);
        }
        table.row("midiMapping.bus0.channel" + std::to_string(channel),
                  assigned.empty() ? "none" : assigned.substr(1));
    }
    // Asks for a second event bus, to record how the plug-in answers for a bus index other than
    // the one listed above.
    Vst::ParamID id = Vst::kNoParamId;
    table.row("midiMapping.bus1.channel0.cc7", answer(mapping->getMidiControllerAssignment(1, 0, 7, id)));
}
} // namespace

// The instance must be created but not started, since the arrangement and processor sections set
// it up anew. The first bus listing comes before them, so it shows the buses as the plug-in made
// them.
void printIdentityTable(IPluginFactory& factory, HostedInstance& instance, std::FILE* out)
{
    Table table(out);
    printFactory(factory, table);
    printBuses(instance, table, "bus.");
    printArrangements(instance, table);
    printProcessor(instance, table);
    printParameters(instance, table);
    printUnits(instance, table);
    printMidiMapping(instance, table);
}

// Lists what the controller holds now, so a change in the component shows here once the controller
// has been given that state. The keys carry the parameter's ID and title, which ties a row to its
// parameter whatever its index.
void printParameterValues(HostedInstance& instance, std::FILE* out)
{
    Table table(out);
    auto& controller = instance.controller();
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        controller.getParameterInfo(i, info);
        const double value = controller.getParamNormalized(info.id);
        Vst::String128 text{};
        controller.getParamStringByValue(info.id, value, text);
        table.row("value." + std::to_string(info.id) + " " + wide(info.title),
                  Table::formatNumber(value) + " " + wide(text));
    }
}
} // namespace vst3host
