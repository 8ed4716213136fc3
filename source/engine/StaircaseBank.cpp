/*
 * Entry points that pick, at run time, the per-architecture build of the bank's loops.
 */
#include "engine/StaircaseBank.h"

namespace qs
{
void renderSquares(lanes::Architecture architecture, float* out, const double* phase, double divider,
                   float dt, int count)
{
    lanes::run(
        architecture, [](auto arch, auto... args) { renderSquaresOn(arch, args...); }, out, phase, divider,
        dt, count);
}

void StaircaseBank::render(ToneGenerator& generator, int count, lanes::Architecture architecture)
{
    // The generator travels as a pointer; the lambda turns it back into renderOn's reference.
    lanes::run(
        architecture, [this](auto arch, ToneGenerator* g, int n) { renderOn(arch, *g, n); }, &generator,
        count);
}
} // namespace qs
