#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "params/ParameterTable.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/vsttypes.h"

// Who the plug-in is to a host: the names, codes and class IDs under which hosts store it in their
// projects. They are the Linux VST3's, so a project moves between the two systems.
namespace vst3
{
inline constexpr const char* pluginName = "Quorvel Strings 81";
inline constexpr const char* vendor = "Osterlynn";
inline constexpr const char* vendorUrl = "";
inline constexpr const char* vendorEmail = "";
inline constexpr const char* version = "1.2.0";
inline constexpr const char* subCategories = "Instrument|Synth";

/** The class IDs' last two words: the manufacturer code and the plug-in code, as they read. */
inline constexpr Steinberg::uint32 manufacturerCode = 0x4F73746C; // 'Ostl'
inline constexpr Steinberg::uint32 pluginCode = 0x51733831;       // 'Qs81'

/** The three classes' first two words. */
inline constexpr Steinberg::uint32 classPrefix = 0xABCDEF01;
inline constexpr Steinberg::uint32 componentWord = 0x9182FAEB;
inline constexpr Steinberg::uint32 controllerWord = 0x1234ABCD;
inline constexpr Steinberg::uint32 compatibilityWord = 0xC0DEF00D;

inline const Steinberg::FUID componentUid{classPrefix, componentWord, manufacturerCode, pluginCode};
inline const Steinberg::FUID controllerUid{classPrefix, controllerWord, manufacturerCode, pluginCode};
inline const Steinberg::FUID compatibilityUid{classPrefix, compatibilityWord, manufacturerCode, pluginCode};

/** The parameters the framework's VST3 wrapper adds to every instrument's seventeen, under its own
    four-letter numbers: a bypass switch, the program selector, and 16 channels of MIDI controllers
    (the 128 controllers, aftertouch and pitch bend) through which host automation becomes MIDI. */
inline constexpr Steinberg::Vst::ParamID bypassId = 0x62797073;          // 'byps'
inline constexpr Steinberg::Vst::ParamID programId = 0x70727374;         // 'prst'
inline constexpr Steinberg::Vst::ParamID firstControllerId = 0x6d636d00; // 'mcm\0'
inline constexpr int midiChannels = 16;

/** A parameter's number: the 31 low bits of the 32-bit hash of its ID (h = h * 31 + c per
    character), so that automation stays with the parameter whatever the order of the set. */
constexpr Steinberg::Vst::ParamID hashedId(const char* id)
{
    std::uint32_t h = 0;
    for (const char* c = id; *c != 0; ++c)
        h = h * 31u + static_cast<std::uint32_t>(static_cast<unsigned char>(*c));
    return h & 0x7fffffffu;
}

/** Every parameter's number in the table's order, worked out once by the compiler: the audio thread
    looks up each automated parameter among them. */
inline constexpr auto parameterIds = []
{
    std::array<Steinberg::Vst::ParamID, params::numParameters> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = hashedId(params::specs[i].id);
    return ids;
}();

constexpr Steinberg::Vst::ParamID parameterId(int index)
{
    return parameterIds[static_cast<std::size_t>(index)];
}

/** Whether every parameter's number is its own, and none is one of the wrapper's. */
constexpr bool parameterIdsAreDistinct()
{
    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto id = parameterId(i);
        if (id == bypassId || id == programId ||
            (id >= firstControllerId &&
             id < firstControllerId +
                      midiChannels * static_cast<Steinberg::Vst::ParamID>(Steinberg::Vst::kCountCtrlNumber)))
            return false;
        for (int j = 0; j < i; ++j)
            if (parameterId(j) == id)
                return false;
    }
    return true;
}
static_assert(parameterIdsAreDistinct());
} // namespace vst3
