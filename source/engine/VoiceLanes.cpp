/*
 * Carries a render call from the architecture known at run time to the renderOn built for it:
 * lanes::run hands the functor an architecture as a type, along with the arguments, which travel
 * as pointers and are dereferenced there.
 */
#include "engine/VoiceLanes.h"

namespace qs
{
namespace
{
struct RenderVoices
{
    template <typename Arch>
    void operator()(Arch arch, Voice* voices, int numVoices, const StaircaseBank* bank,
                    const Registers* registers, float* sum, int count, const VectorMaths* maths) const
    {
        VoiceLanes::renderOn(arch, voices, numVoices, *bank, *registers, sum, count, *maths);
    }
};
} // namespace

void VoiceLanes::render(Voice* voices, int numVoices, const StaircaseBank& bank, const Registers& registers,
                        float* sum, int count, const VectorMaths& maths)
{
    lanes::run(maths.architecture(), RenderVoices{}, voices, numVoices, &bank, &registers, sum, count,
               &maths);
}
} // namespace qs
