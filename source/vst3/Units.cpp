/*
 * Answers a host's questions about units and programs from fixed data: a single root unit, tied to
 * a single list whose entries come from the preset table. The unit and the list description give
 * the same list number, and getProgramName takes no other, so a host can go from unit to list to
 * names. No method keeps state, so the calls may come in any order.
 */
#include "vst3/Units.h"

#include "params/FactoryPrograms.h"
#include "vst3/Identity.h"
#include "vst3/Utf16.h"

#include <cstring>

using namespace Steinberg;

namespace vst3
{
namespace
{
constexpr const char* rootUnitName = "Root Unit";
constexpr const char* programListName = "Factory Presets";
// getUnitInfo, getProgramListInfo and getProgramName must agree on this number, or a host could
// not match the unit with its list.
constexpr auto programListId = static_cast<Vst::ProgramListID>(programId);
} // namespace

int32 PLUGIN_API UnitAnswers::getUnitCount()
{
    return 1;
}

tresult PLUGIN_API UnitAnswers::getUnitInfo(int32 unitIndex, Vst::UnitInfo& info)
{
    if (unitIndex != 0)
        return kResultFalse;
    info.id = Vst::kRootUnitId;
    info.parentUnitId = Vst::kNoParentUnitId;
    info.programListId = programListId;
    toString128(rootUnitName, info.name);
    return kResultTrue;
}

int32 PLUGIN_API UnitAnswers::getProgramListCount()
{
    return 1;
}

tresult PLUGIN_API UnitAnswers::getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info)
{
    if (listIndex != 0)
    {
        // A host that ignores the result then sees a program count of zero instead of leftover
        // memory.
        std::memset(&info, 0, sizeof info);
        return kResultFalse;
    }
    info.id = programListId;
    info.programCount = params::numPrograms;
    toString128(programListName, info.name);
    return kResultTrue;
}

tresult PLUGIN_API UnitAnswers::getProgramName(Vst::ProgramListID listId, int32 programIndex,
                                               Vst::String128 name)
{
    // The casts fold two checks into one: -1 becomes 4294967295 and fails the same comparison as
    // an index equal to numPrograms.
    if (listId != programListId ||
        static_cast<unsigned>(programIndex) >= static_cast<unsigned>(params::numPrograms))
    {
        // The buffer gets its terminator on refusal too.
        toString128("", name);
        return kResultFalse;
    }
    toString128(params::kPresets[static_cast<std::size_t>(programIndex)].name, name);
    return kResultTrue;
}

tresult PLUGIN_API UnitAnswers::getProgramInfo(Vst::ProgramListID, int32, Vst::CString, Vst::String128)
{
    return kNotImplemented;
}

tresult PLUGIN_API UnitAnswers::hasProgramPitchNames(Vst::ProgramListID, int32)
{
    // No key has a name of its own.
    return kResultFalse;
}

tresult PLUGIN_API UnitAnswers::getProgramPitchName(Vst::ProgramListID, int32, int16, Vst::String128)
{
    return kResultFalse;
}

Vst::UnitID PLUGIN_API UnitAnswers::getSelectedUnit()
{
    return Vst::kRootUnitId;
}

tresult PLUGIN_API UnitAnswers::selectUnit(Vst::UnitID)
{
    return kNotImplemented;
}

tresult PLUGIN_API UnitAnswers::getUnitByBus(Vst::MediaType, Vst::BusDirection, int32, int32,
                                             Vst::UnitID& unitId)
{
    // The bus arguments are ignored, since there is no second unit to choose.
    unitId = Vst::kRootUnitId;
    return kResultOk;
}

tresult PLUGIN_API UnitAnswers::setUnitProgramData(int32, int32, IBStream*)
{
    return kNotImplemented;
}
} // namespace vst3
