#include "engine/StaircaseBank.h"

namespace qs
{
// Where the machine has wider vector registers, the loader picks a build of this loop that uses
// them; the arithmetic is the same IEEE operations either way, so the samples are too.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
__attribute__((target_clones("avx2", "default")))
#endif
void renderSquares(float* out, const double* phase, double divider, float dt, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = ToneGenerator::squareAt(phase[i] * divider, dt);
}
} // namespace qs
