#include "engine/VoiceLanes.h"

namespace qs
{
namespace
{
struct RenderVoices
{
    template <typename Arch>
    void operator()(Arch arch, Voice* voices, int numVoices, const StaircaseBank* bank,
                    const Registers* registers, float* sum, int count) const
    {
        VoiceLanes::renderOn(arch, voices, numVoices, *bank, *registers, sum, count);
    }
};
} // namespace

void VoiceLanes::render(Voice* voices, int numVoices, const StaircaseBank& bank, const Registers& registers,
                        float* sum, int count)
{
    lanes::run(RenderVoices{}, voices, numVoices, &bank, &registers, sum, count);
}
} // namespace qs
